#pragma once

/** The whole `ID` vocabulary: every node type, property, value, command node, settings key,
    analytics event name and instrument parameter id, as `juce::Identifier` constants whose texts
    are their own names. Code never spells such a name as a literal; it uses the constant.

    The constants are declared in five groups; a file that needs only one group may include that
    group's header alone. */
#include "vocabulary/AdapterIdentifiers.h"
#include "vocabulary/ApplicationIdentifiers.h"
#include "vocabulary/DrumIdentifiers.h"
#include "vocabulary/FirmwareAnalyticsIdentifiers.h"
#include "vocabulary/SynthIdentifiers.h"
