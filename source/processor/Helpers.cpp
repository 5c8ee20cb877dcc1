#include "processor/Helpers.h"

#include "model/NewPreset.h"

juce::ValueTree Helpers::createNewPreset (const juce::String& name) { return Model::createNewPreset (name); }
