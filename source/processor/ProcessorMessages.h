#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** Requests that the user interface posts to the processor (a juce::MessageListener). Each carries at
    most one value, set when it is made and only read by the processor's handler on the message thread.

    The header bar's and the ring slot's requests are declared here under flat names, because the
    processor handles them before those views exist; the views name them as their nested types
    (HeaderView::AddPlugin, HeaderView::ShowPluginWindow, DeviceSlot::IdentifyZerra) through aliases. */

/** Recenter the movements of the ring at this address. */
struct RecenterZerra final : juce::Message
{
    explicit RecenterZerra (juce::String ringAddress) : address (std::move (ringAddress)) {}
    const juce::String address;
};

/** Make the ring at this address identify itself. */
struct IdentifyZerraMessage final : juce::Message
{
    explicit IdentifyZerraMessage (juce::String ringAddress) : address (std::move (ringAddress)) {}
    const juce::String address;
};

/** Host the plug-in of this plug-in menu item in the current preset; 0 or below removes the plug-in.
    A menu item's id is firstMenuItemId plus the index of its type in the known-plug-in list. The
    chooser also sends the identifier string of the type it showed: when the list changed in between
    and the index now names another type, the type of that identifier is taken, and none when it is
    gone. */
struct AddPluginMessage final : juce::Message
{
    static constexpr int firstMenuItemId = 843383796;

    explicit AddPluginMessage (int menuItemId, juce::String pluginIdentifier = {})
        : itemId (menuItemId), identifier (std::move (pluginIdentifier))
    {
    }

    const int itemId;
    const juce::String identifier;
};

/** Bring up the current preset's plug-in window. */
struct ShowPluginWindowMessage final : juce::Message
{
};

/** Replace the bank in use by this bank, after the user confirms. */
struct LoadNewPresetBank final : juce::Message
{
    explicit LoadNewPresetBank (juce::ValueTree newBank) : bank (std::move (newBank)) {}
    const juce::ValueTree bank;
};

/** Read this bank file and replace the bank in use by its bank, after the user confirms. */
struct LoadPresetBankFile final : juce::Message
{
    explicit LoadPresetBankFile (juce::File bankFile) : file (std::move (bankFile)) {}
    const juce::File file;
};

/** Ask for a file and save the bank in use to it. */
struct ShowSaveFileDialog final : juce::Message
{
};
