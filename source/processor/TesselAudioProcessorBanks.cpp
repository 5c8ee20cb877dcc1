// Preset bank files: replacing the bank in use after the user confirms, saving it to an XML file,
// and the default bank embedded in the application. Everything here runs on the message thread.

#include "processor/BankFile.h"
#include "processor/Helpers.h"
#include "processor/TesselAudioProcessor.h"

#include "platform/EmbeddedResources.h"
#include "platform/Logging.h"

juce::ValueTree TesselAudioProcessor::createDefaultPresetBank()
{
    const auto resource = EmbeddedResources::find ("default.xml");
    auto [result, bank] = BankFile::parse (resource.data, (size_t) resource.size);

    if (result.failed())
    {
        // Only a broken build gets here; the application still needs a bank to work on.
        Logging::logMessage ("The embedded default preset bank is unreadable: {}", result.getErrorMessage());
        bank = juce::ValueTree (ID::PRESET_BANK);
        bank.setProperty (ID::name, "Default Preset Bank", nullptr);
        bank.appendChild (Helpers::createNewPreset ("Preset"), nullptr);
    }

    return bank;
}

bool TesselAudioProcessor::refuseBank (const juce::ValueTree& bank, const juce::String& title)
{
    auto check = BankFile::checkBank (bank);

    if (check.wasOk() && bank.getNumChildren() == 0)
        check = juce::Result::fail ("The preset bank holds no presets.");

    if (check.wasOk() && ! getPresetBank().getParent().isValid())
        check = juce::Result::fail ("There is no preset bank in use to replace.");

    if (check.wasOk())
        return false;

    reportFailure (title, "The preset bank was not replaced. " + check.getErrorMessage(), true);
    return true;
}

void TesselAudioProcessor::promptAndSetPresetBank (const juce::ValueTree& bank, juce::StringRef title)
{
    if (refuseBank (bank, title))
        return;

    alertPresenter->showOkCancel (
        title,
        "This will overwrite the current preset bank. Please make sure you've saved your progress.",
        getActiveEditor(),
        [weakThis = juce::WeakReference<TesselAudioProcessor> (this), bank] (bool confirmed)
        {
            if (confirmed && weakThis != nullptr)
                weakThis->replacePresetBank (bank);
        });
}

void TesselAudioProcessor::loadBankFile (const juce::File& file)
{
    constexpr auto title = "Load a Preset Bank";
    auto [result, bank] = BankFile::read (file);

    if (result.failed())
    {
        reportFailure (title, "The preset bank was not replaced. " + file.getFullPathName()
                                  + " is not a preset bank file: " + result.getErrorMessage(), true);
        return;
    }

    promptAndSetPresetBank (bank, title);
}

void TesselAudioProcessor::replacePresetBank (const juce::ValueTree& bank)
{
    auto oldBank = getPresetBank();
    auto parent = oldBank.getParent();

    if (! parent.isValid())
        return;

    parent.removeChild (oldBank, nullptr);
    parent.appendChild (bank.getParent().isValid() ? bank.createCopy() : bank, nullptr);
}

void TesselAudioProcessor::showSaveFileDialog()
{
    const auto name = getPresetBank()[ID::name].toString();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    saveChooser = std::make_unique<juce::FileChooser> ("Save the session", home.getChildFile (name), "*.xml", true);
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [weakThis = juce::WeakReference<TesselAudioProcessor> (this)] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();

                                  if (weakThis != nullptr && file != juce::File())
                                      weakThis->saveBankToFile (file.withFileExtension ("xml"));
                              });
}

bool TesselAudioProcessor::saveBankToFile (const juce::File& file)
{
    const auto bank = getPresetBank();

    for (const auto& preset : bank)
        storePluginState (preset);

    const auto stripped = stripRuntimeSettings (bank);
    const auto text = BankFile::toText (stripped);

    Logging::logMessage ("Saving bank to file (" + file.getFullPathName() + "): \n" + text);

    const auto result = stripped.isValid() ? BankFile::write (text, file)
                                           : juce::Result::fail ("There is no preset bank to save.");

    if (result.failed())
    {
        reportFailure ("Couldn't save the preset bank", result.getErrorMessage(), true);
        return false;
    }

    properties->setValue ("lastSaveFile", file.getFullPathName());
    return true;
}
