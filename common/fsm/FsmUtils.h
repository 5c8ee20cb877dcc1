#pragma once

// The state-machine kit of the device link: engine, logger and the tree events.
#include "common/fsm/Events.h"
#include "common/fsm/FSMLogger.h"
#include "common/fsm/StateMachine.h"
#include "common/fsm/TypeName.h"
