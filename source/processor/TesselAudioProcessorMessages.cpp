// Requests posted to the processor by the user interface and the application shell, handled on the
// message thread in posting order.

#include "processor/ProcessorMessages.h"
#include "processor/TesselAudioProcessor.h"

void TesselAudioProcessor::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const RecenterZerra*> (&message) != nullptr)
    {
        // Ring connections arrive with the device link; until then no address has a connection,
        // and a request for a ring without one is dropped.
        return;
    }

    if (dynamic_cast<const ShowPluginWindowMessage*> (&message) != nullptr)
    {
        const auto preset = getCurrentPreset();
        selectPluginWindow (preset, true);
        logAnalyticsEvent (ID::page_view,
                           { { "page", "plugin_window" },
                             { "label", preset.getChildWithName (ID::PLUGIN)[ID::name].toString() } },
                           AnalyticsEventType::event);
        return;
    }

    if (const auto* addPlugin = dynamic_cast<const AddPluginMessage*> (&message))
    {
        // The preset's plug-in gives way only once the chosen one has been created.
        pluginHost.choosePlugin (addPlugin->itemId, addPlugin->identifier);
        return;
    }

    if (dynamic_cast<const IdentifyZerraMessage*> (&message) != nullptr)
        return; // As for RecenterZerra: no ring connection can answer yet.

    if (dynamic_cast<const DecrementPreset*> (&message) != nullptr)
    {
        stepPreset (-1, true);
        return;
    }

    if (dynamic_cast<const IncrementPreset*> (&message) != nullptr)
    {
        stepPreset (1, true);
        return;
    }

    if (const auto* select = dynamic_cast<const SelectPreset*> (&message))
    {
        selectPresetIndex (select->index);
        return;
    }

    if (dynamic_cast<const ResetView*> (&message) != nullptr)
    {
        // The editor builds its view anew; an editor without such a view ignores the command.
        if (auto* editor = getActiveEditor())
            editor->handleCommandMessage (resetViewCommandId);

        return;
    }

    if (const auto* load = dynamic_cast<const LoadNewPresetBank*> (&message))
    {
        promptAndSetPresetBank (load->bank, "Load a Preset Bank");
        return;
    }

    if (const auto* loadFile = dynamic_cast<const LoadPresetBankFile*> (&message))
    {
        loadBankFile (loadFile->file);
        return;
    }

    if (dynamic_cast<const ShowSaveFileDialog*> (&message) != nullptr)
        showSaveFileDialog();
}
