// The processor's ring connections, one per ring address. The connection object of the device link
// comes with its own branch; until it is merged no ring connects, and every ring operation finds no
// connection for its address.

#include "processor/TesselAudioProcessor.h"

void TesselAudioProcessor::openConnection (const juce::ValueTree&) {}

void TesselAudioProcessor::closeConnection (const juce::String&) {}

void TesselAudioProcessor::closeAllConnections() {}

bool TesselAudioProcessor::hasConnection (const juce::String&) const { return false; }

std::vector<juce::String> TesselAudioProcessor::getConnectedAddresses() const { return {}; }

juce::ValueTree TesselAudioProcessor::getConnectedRing (const juce::String&) const { return {}; }

bool TesselAudioProcessor::sendToRing (const juce::String&, const Zerra::OutgoingMessage&) { return false; }

bool TesselAudioProcessor::isFirmwareUpdateShown() const { return false; }
