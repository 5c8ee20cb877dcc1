#pragma once

#include "model/ModelNode.h"

#include <optional>

namespace Model
{
/** The root of the state tree (TESSEL): the window-wide flags the main view follows and the user's
    answer to the usage-statistics question. */
class Root : public Node
{
public:
    Root() = default;
    explicit Root (const juce::ValueTree& node);

    /** `sidebar_visible`; the sidebar toggle writes it through the undo manager. */
    bool isSidebarVisible() const;
    void setSidebarVisible (bool visible, juce::UndoManager* undoManager);

    /** `bluetooth_overlay_visible`: the device picker is asked for. Overlay flags never make undo steps. */
    bool isBluetoothOverlayVisible() const;
    void setBluetoothOverlayVisible (bool visible);

    /** `analytics_enabled`: absent until the user has answered the usage-statistics question. */
    bool hasAnsweredAnalytics() const;
    void answerAnalytics (bool agreed);

    /** `bluetooth_status` (Schema::BluetoothStatus), absent until the adapter first reports. */
    std::optional<int> getBluetoothStatus() const;

    /** The DEVICES node with the two ring slots, or an invalid tree. */
    juce::ValueTree getDevices() const;

    /** `is_quitting`: the program quits once the rings have taken their last edits and closed. */
    bool isQuitting() const;

    /** The names of the rings (in the slots, or connected and not placed) marked `is_sending_edits`:
        those a quit still waits for, in the order of the tree. */
    juce::StringArray getRingsSendingEdits() const;

    /** Closes the settings panel of every ring in a slot (`settings_visible` false, without undo). */
    void closeRingSettings();
};
} // namespace Model
