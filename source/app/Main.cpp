#include "app/StandaloneFilterApp.h"

START_JUCE_APPLICATION (StandaloneFilterApp)
