// The processor's reactions to the state tree: property changes, added and removed children and the
// command nodes that other parts of the application add to the tree. Everything here runs on the
// message thread; structural work that must not run inside a listener callback is posted and holds
// the tree handles it needs (and a weak reference when it needs the processor).

#include "model/Bank.h"
#include "model/Preset.h"
#include "processor/Helpers.h"
#include "processor/TesselAudioProcessor.h"

#include "platform/Logging.h"
#include "vocabulary/StoredText.h"
#include "platform/ThreadChecks.h"

#include <optional>

namespace
{
bool isSelectable (const juce::ValueTree& preset) { return preset.isValid() && ! Model::Preset (preset).isUnreadable(); }

/** Whether the bank holds a preset that can be current: a bank of a ring's presets that could not be
    read alone is as good as empty. */
bool holdsSelectablePreset (const juce::ValueTree& bank)
{
    for (const auto& preset : bank)
        if (isSelectable (preset))
            return true;

    return false;
}

/** The index of the preset that a step of +1 (next) or -1 (previous) selects, wrapping around and
    passing over a ring's presets that could not be read; none when the bank has no preset to select.
    A current preset that is not in the bank steps to the first preset (next) or the last one
    (previous). */
std::optional<int> steppedPresetIndex (const juce::ValueTree& bank, const juce::ValueTree& current, int step)
{
    const auto count = bank.getNumChildren();
    const auto from = current.isValid() ? bank.indexOf (current) : -1;
    auto index = from < 0 ? (step > 0 ? count - 1 : 0) : from;

    for (int tried = 0; tried < count; ++tried)
    {
        index = (index + step + count) % count;

        if (isSelectable (bank.getChild (index)))
            return index;
    }

    return std::nullopt;
}

/** The preset to select in place of one removed at `formerIndex`: the one now there, else the nearest
    before it that can be selected. */
juce::ValueTree presetInPlaceOf (const juce::ValueTree& bank, int formerIndex)
{
    const auto count = bank.getNumChildren();
    const auto start = formerIndex < 0 ? 0 : juce::jmin (formerIndex, count - 1);

    for (int i = start; i < count; ++i)
        if (isSelectable (bank.getChild (i)))
            return bank.getChild (i);

    for (int i = start; --i >= 0;)
        if (isSelectable (bank.getChild (i)))
            return bank.getChild (i);

    return {};
}

} // namespace

//==============================================================================
void TesselAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    if (tree.hasType (ID::TESSEL) && property == ID::bluetooth_overlay_visible)
    {
        if (static_cast<bool> (tree[property]))
            logAnalyticsEvent (ID::page_view, { { "page", "bluetooth_connection_overlay" } }, AnalyticsEventType::pageView);
    }
    else if (tree.hasType (ID::TESSEL) && property == ID::sidebar_visible)
    {
        logAnalyticsEvent (ID::sidebar_visible,
                           { { "value", static_cast<bool> (tree[property]) ? "1" : "0" } },
                           AnalyticsEventType::event);
    }
    else if (tree.hasType (ID::PRESET) && property == ID::midi_channel)
    {
        postChannelReencoding (tree);
    }
    else if (tree.hasType (ID::BLUETOOTH_ADAPTER))
    {
        adapterStatusChanged (tree);
    }
    else if (tree.hasType (ID::PRESET_BANK) && property == ID::selected_id)
    {
        // Only a new current preset switches what sounds. Another bank's selection (a ring's stored
        // bank filling while it is read, a ring bank stepped while its output module is edited)
        // leaves the graph, the windows and the notes that sound alone.
        if (tree == getSelectingBank())
            presetSwitched();
    }
    else if (tree.hasType (ID::PRESET_BANK) && property == ID::preset_count_given_up)
    {
        // The ring's loader has stopped asking for its count: told once, with what to do.
        if (const Model::Bank ringBank (tree); ringBank.isPresetCountGivenUp())
            reportFailure ("Ring presets not read", ringBank.describeCountGivenUp(), true);
    }
    else if (tree.hasType (ID::ZERRA) && property == ID::editing)
    {
        editingSwitched (tree);
    }
    else if (tree.hasType (ID::ZERRA) && property == ID::is_sending_slots)
    {
        recomputeSlotsBusy();
    }
    else if (tree.hasType (ID::ZERRA) && property == ID::settings_visible)
    {
        if (static_cast<bool> (tree[property]))
            logAnalyticsEvent (ID::page_view, { { "page", "zerra_settings" } }, AnalyticsEventType::pageView);
    }
    else if (tree.hasType (ID::BLUETOOTH_DEVICE) && tree.getParent().hasType (ID::BLUETOOTH_ADAPTER) && property == ID::last_seen
             && Dfu::isBootloaderName (tree[ID::name].toString()) && ! isFirmwareDialogOpen()
             && ! wasBootloaderNotOffered (tree))
    {
        // A device waiting in its DFU bootloader, seen by the adapter (its remembered entry follows
        // the same sighting): the prompt opens on the next turn (once, however many sightings come
        // before it).
        juce::MessageManager::callAsync ([weak = juce::WeakReference<TesselAudioProcessor> (this), device = tree]
        {
            if (weak != nullptr)
                weak->promptForBootloader (device);
        });
    }

    if (tree.hasType (ID::BLUETOOTH_DEVICE))
    {
        // An adapter device updates its remembered entry; a remembered entry opens or closes its ring.
        if (tree.getParent().hasType (ID::BLUETOOTH_ADAPTER))
            handleBluetoothDeviceUpdate (tree);

        if (property == ID::last_seen || property == ID::autoconnect)
            rememberedDeviceChanged (tree, property);
    }

    recordChange (property);
}

void TesselAudioProcessor::presetSwitched()
{
    slotsBusy = true;
    gestureHandler.releaseHeldKeys();
    pluginHost.hidePluginWindows();
    pluginHost.requestPatch();

    const auto preset = getCurrentPreset();

    if (static_cast<bool> (preset[ID::open_by_default]))
    {
        selectPluginWindow (preset, false);
        logAnalyticsEvent (ID::page_view,
                           { { "page", "plugin_window" },
                             { "label", preset.getChildWithName (ID::PLUGIN)[ID::name].toString() } },
                           AnalyticsEventType::event);
    }

    setDefaultActiveState();
    logAnalyticsEvent (ID::page_view, { { "page", "Preset" } }, AnalyticsEventType::pageView);
}

void TesselAudioProcessor::editingSwitched (const juce::ValueTree& ring)
{
    setDefaultActiveState();
    pluginHost.requestPatch();

    const auto editing = ring[ID::editing].toString();

    if (editing == ID::STANDALONE.toString())
        logAnalyticsEvent (ID::page_view, { { "page", "standalone_edit" } }, AnalyticsEventType::pageView);
    else if (editing == ID::QUINTOR.toString())
        logAnalyticsEvent (ID::page_view, { { "page", "quintor_edit" } }, AnalyticsEventType::pageView);
}

void TesselAudioProcessor::recomputeSlotsBusy()
{
    slotsBusy = false;

    for (const auto& slot : state.getChildWithName (ID::DEVICES))
        if (static_cast<bool> (slot[ID::is_sending_slots]))
            slotsBusy = true;
}

void TesselAudioProcessor::postChannelReencoding (const juce::ValueTree& preset)
{
    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<TesselAudioProcessor> (this), preset]() mutable
        {
            if (weakThis == nullptr)
                return;

            // A channel outside 0..15 from a bank file is kept at the nearest one, not cut to its low bits.
            const auto channel = static_cast<std::uint32_t> (juce::jlimit (0, 15, static_cast<int> (preset[ID::midi_channel])));

            for (auto mapping : preset)
            {
                if (! mapping.hasType (ID::MAPPING) || ! mapping.hasProperty (ID::aux_midi))
                    continue;

                // Only a valid message (a status byte and two data bytes) carries a channel.
                const auto packed = Util::decodeAuxMidi (mapping);

                if (packed == 0)
                    continue;

                const auto text = Util::encodeAuxMidi ((packed & ~0x0fu) | channel);

                if (mapping[ID::aux_midi].toString() != text)
                    mapping.setProperty (ID::aux_midi, text, &weakThis->undoManager);
            }
        });
}

//==============================================================================
void TesselAudioProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    if (child.hasType (ID::BLUETOOTH_DEVICE) && parent.hasType (ID::BLUETOOTH_ADAPTER))
        handleBluetoothDeviceUpdate (child);

    if (child.hasType (ID::PRESET_BANK))
        bankAdded (child);

    if (child.hasType (ID::PRESET))
        presetAdded (child);

    if (child.hasType (ID::PLUGIN))
    {
        if (auto description = getPluginDescription (child))
        {
            addPluginAndPatch (*description, parent);
            logAnalyticsEvent (ID::new_plugin, { { "label", description->name } }, AnalyticsEventType::event);
        }
    }

    if (child.hasType (ID::ZERRA) && parent.hasType (ID::AVAILABLE_DEVICES))
    {
        // Moved into a free slot on the next turn, outside this callback; a processor gone by then
        // places nothing.
        juce::MessageManager::callAsync (
            [weakThis = juce::WeakReference<TesselAudioProcessor> (this), ring = child]
            {
                if (weakThis != nullptr)
                    weakThis->placeRing (ring);
            });
    }

    if (child.hasType (ID::ZERRA))
    {
        child.setProperty (ID::active, getCurrentPreset()[ID::active_by_default], nullptr);
        logAnalyticsEvent (ID::zerra_connected, {}, AnalyticsEventType::event);
    }

    if (child.hasType (ID::ZERRA) && parent.hasType (ID::DEVICES))
        sendSlots();

    if (child.hasType (ID::NEW_DEVICE))
        moveNewRing (child);

    if (child.hasType (ID::UPDATE_FIRMWARE))
    {
        juce::MessageManager::callAsync ([weak = juce::WeakReference<TesselAudioProcessor> (this),
                                          ring = child.getChildWithName (ID::ZERRA)]
        {
            if (weak != nullptr)
                weak->promptForRing (ring);
        });
    }

    if (parent.hasType (ID::FIRMWARE_UPDATE))
    {
        if (child.hasType (ID::START_UPDATE))
        {
            logAnalyticsEvent (ID::firmware_update_started, {}, AnalyticsEventType::event);
        }
        else if (child.hasType (ID::UPDATE_FINISHED))
        {
            logAnalyticsEvent (ID::firmware_update_finished, {}, AnalyticsEventType::event);

            // The finished dialog stays a second, then closes, unless the user closed it already
            // (or another update is shown by then).
            delayedCalls.callAfterDelay (1000, [this, update = parent]
            {
                if (firmwareUpdater != nullptr && firmwareUpdater->getNode() == update)
                    firmwareDialog->close();
            });
        }
    }

    if (child.hasType (ID::INCREMENT_PRESET) || child.hasType (ID::DECREMENT_PRESET))
        stepPreset (child.hasType (ID::INCREMENT_PRESET) ? 1 : -1, false);

    recordChange (child.getType());
}

void TesselAudioProcessor::bankAdded (juce::ValueTree bank)
{
    for (auto preset : bank)
        fixPreset (preset);

    // The selection's patch comes before the instruments are made: they are listed first, so that it
    // counts the first preset's as on its way instead of logging that it has none.
    if (pluginGraph.hasIoNodes())
        pluginHost.expectNodes();

    if (! bank.hasProperty (ID::selected_id))
        bank.setProperty (ID::selected_id, bank.getChildWithName (ID::PRESET)[ID::id], nullptr);

    if (pluginGraph.hasIoNodes())
        addNodes();

    postMessage (new ResetView());
    logAnalyticsEvent (ID::preset_bank_loaded, {}, AnalyticsEventType::event);
}

void TesselAudioProcessor::presetAdded (juce::ValueTree preset)
{
    fixPreset (preset);

    if (auto description = getPluginDescription (preset.getChildWithName (ID::PLUGIN)))
        addPluginAndPatch (*description, preset);

    auto bank = preset.getParent();

    // A ring's preset that could not be read only holds its place: the selection stays where it was.
    if (isSelectable (preset))
        bank.setProperty (ID::selected_id, preset[ID::id], nullptr);

    logAnalyticsEvent (ID::new_preset, { { "value", juce::String (bank.indexOf (preset)) } }, AnalyticsEventType::event);
}

void TesselAudioProcessor::moveNewRing (juce::ValueTree& command)
{
    auto ring = command.getChildWithName (ID::ZERRA);

    if (! ring.isValid())
        return;

    command.removeChild (ring, nullptr);

    auto available = state.getChildWithName (ID::AVAILABLE_DEVICES);

    if (available.isValid())
        available.appendChild (ring, nullptr);
}

void TesselAudioProcessor::stepPreset (int step, bool userAskedThroughWindow)
{
    const auto bank = getPresetBank();
    const auto index = steppedPresetIndex (bank, getCurrentPreset(), step);

    if (! index)
    {
        reportFailure (step > 0 ? "Can't select the next preset" : "Can't select the previous preset",
                       bank.isValid() ? "The preset bank holds no presets." : "There is no preset bank.",
                       userAskedThroughWindow);
        return;
    }

    if (userAskedThroughWindow)
    {
        selectPresetIndex (*index);
        return;
    }

    // A ring's button: the step is computed now, from the bank and preset at the moment of the
    // command, and written on the next turn of the message loop, outside the command's callback.
    juce::MessageManager::callAsync (
        [bank = juce::ValueTree (bank), index = *index]() mutable
        { bank.setProperty (ID::selected_id, bank.getChild (index)[ID::id], nullptr); });
}

void TesselAudioProcessor::selectPresetIndex (int index)
{
    auto bank = getPresetBank();

    // An index past the end clears the selection; a ring's preset that could not be read is passed by.
    if (bank.isValid() && ! Model::Preset (bank.getChild (index)).isUnreadable())
        bank.setProperty (ID::selected_id, bank.getChild (index)[ID::id], nullptr);
}

//==============================================================================
void TesselAudioProcessor::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)
{
    if (child.hasType (ID::PRESET_BANK))
    {
        // The graph lets all of the bank's nodes go at once, with one pass when the batch closes.
        const PluginGraph::Batch batch (pluginGraph);

        for (const auto& preset : child)
        {
            const auto plugin = preset.getChildWithName (ID::PLUGIN);

            if (plugin.isValid())
                removePlugin (plugin);
        }
    }

    if (child.hasType (ID::PRESET) && parent == getPresetBank())
        presetRemoved (parent, child, formerIndex);

    if (child.hasType (ID::PLUGIN))
        pluginRemoved (parent, child);

    if (child.hasType (ID::BLUETOOTH_DEVICE))
    {
        juce::MessageManager::callAsync (
            [weakThis = juce::WeakReference<TesselAudioProcessor> (this), address = child[ID::address].toString(),
             formerParent = juce::ValueTree (parent)]
            {
                if (weakThis != nullptr)
                    weakThis->deviceRemoved (address, formerParent);
            });
    }

    // A key held by a function that has left the tree has nobody left to let go of it.
    if (child.hasType (ID::MAPPING) || child.hasType (ID::PRESET) || child.hasType (ID::PRESET_BANK)
        || child.hasType (ID::ZERRA))
        gestureHandler.releaseKeysOutside (state);

    recordChange (child.getType());
}

void TesselAudioProcessor::presetRemoved (const juce::ValueTree& constBank, const juce::ValueTree& preset, int formerIndex)
{
    auto bank = constBank;
    const auto plugin = preset.getChildWithName (ID::PLUGIN);

    if (plugin.isValid())
        removePlugin (plugin);

    if (! holdsSelectablePreset (bank))
    {
        // The bank in use is never left without a preset to play: a fresh preset takes the place of the
        // last one, also beside a ring's presets that could not be read, which cannot be current. It is
        // added on the next loop turn, not inside this callback, so that a caller that removes every
        // child in a loop (removeAllChildren) is not handed a new child to remove for ever. It takes the
        // place the removal freed, so a ring's bank has room for it.
        juce::MessageManager::callAsync (
            [weakThis = juce::WeakReference<TesselAudioProcessor> (this), bank]() mutable
            {
                if (weakThis == nullptr || holdsSelectablePreset (bank) || bank != weakThis->getPresetBank()
                    || Model::Bank (bank).getFreePlaces() <= 0)
                    return;

                auto fresh = Helpers::createNewPreset ({});
                bank.appendChild (fresh, nullptr);
                bank.setProperty (ID::selected_id, fresh[ID::id], nullptr);
            });
    }

    if (bank.getNumChildren() > 0 && bank[ID::selected_id] == preset[ID::id])
    {
        if (const auto next = presetInPlaceOf (bank, formerIndex); next.isValid())
            bank.setProperty (ID::selected_id, next[ID::id], nullptr);
    }

    logAnalyticsEvent (ID::delete_preset, { { "value", juce::String (formerIndex) } }, AnalyticsEventType::event);
}

void TesselAudioProcessor::pluginRemoved (juce::ValueTree& formerParent, const juce::ValueTree& plugin)
{
    removePlugin (plugin);

    for (auto sibling : formerParent)
    {
        sibling.removeProperty (ID::parameter_id, &undoManager);
        sibling.removeProperty (ID::parameter_name, &undoManager);
    }

    logAnalyticsEvent (ID::delete_plugin, { { "label", plugin[ID::name].toString() } }, AnalyticsEventType::event);
}

void TesselAudioProcessor::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    recordChange (parent.getType());
}
