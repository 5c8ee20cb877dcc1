#pragma once

#include "platform/DelayedCalls.h"
#include "processor/ProcessorFace.h"
#include "views/main/BankLoadStrip.h"
#include "views/main/BluetoothAlert.h"
#include "views/main/Browser.h"
#include "views/main/HeaderView.h"
#include "views/main/ProcessorHolder.h"
#include "views/main/SidebarView.h"
#include "views/main/TooltipArea.h"
#include "views/mapping/MappingListView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The one component in the processor's editor: the collapsible sidebar on the left, the header bar
    of the current preset at the top right with its function grid below, the tooltip strip (or, while
    a bank's instruments are being made, how far that has come) and the maker's logo along the
    bottom, and one overlay over everything (what a quit waits for, the usage-statistics question or
    the device picker). It owns no model: it follows the state tree and rebuilds the header bar and the
    grid whenever the node they show changes (another preset or ring slot selected, a ring's editing
    mode, a broadcast of the processor or of the known-plug-in list). It also raises the Bluetooth
    alert while the adapter is off or missing (not while the program quits).

    The overlay shown is worked out from the flags on every change of one: while `is_quitting` is set
    what the quit waits for (QuitOverlay, modal: the window takes no more edits), else the question
    while `analytics_enabled` is absent, else the picker while `bluetooth_overlay_visible` is set, else
    none. Message thread only. */
class MainView final : public juce::Component,
                       public ProcessorHolder,
                       private juce::ChangeListener,
                       private juce::ComponentListener,
                       private juce::ValueTree::Listener
{
public:
    using TooltipArea = ::TooltipArea;

    /** An adapter status: Schema::BluetoothStatus. */
    using AdapterStatus = int;

    MainView (ProcessorFace& processor, juce::ValueTree root, juce::UndoManager& undoManager);
    ~MainView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    ProcessorFace& getProcessor() override { return processor; }

    /** Builds the header bar and the function grid anew for the node, and lets the sidebar follow
        the node's bank (a ring's own bank while its presets are edited) or dims its bank controls
        (while a ring's output module is edited). */
    void refresh (const juce::ValueTree& currentPreset);

    /** The alert for an adapter that is off (1) or missing (other); one at a time. */
    void showBluetoothAlertWindow (AdapterStatus status);

    void updateSidebarButton (bool sidebarVisible);

    SidebarView& getSidebar() noexcept { return *sidebar; }
    HeaderView& getHeader() noexcept { return *header; }
    MappingListView& getContent() noexcept { return *content; }
    juce::DrawableButton& getSidebarToggle() noexcept { return sidebarToggle; }
    juce::DrawableButton& getLogoButton() noexcept { return logoButton; }
    TooltipArea& getTooltipStrip() noexcept { return tooltipStrip; }
    BankLoadStrip& getLoadStrip() noexcept { return loadStrip; }
    BluetoothAlert& getBluetoothAlert() noexcept { return bluetoothAlert; }

    /** The overlay shown, or null. */
    juce::Component* getOverlay() const noexcept { return overlay.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    void updateOverlay();
    void setOverlay (std::unique_ptr<juce::Component> newOverlay);
    void sidebarVisibilityChanged();
    void showAlertForCurrentStatus();
    int getSidebarWidth() const;

    /** Gives the processor's alert presenter while this view lives: a page that no browser opens is
        told to the user through it. */
    Browser::PresenterSource alertsWhileShown();

    ProcessorFace& processor;
    juce::ValueTree root;
    juce::UndoManager& undoManager;
    juce::DrawableButton sidebarToggle { "sidebarToggle", juce::DrawableButton::ImageFitted };
    std::unique_ptr<SidebarView> sidebar;
    std::unique_ptr<HeaderView> header;
    std::unique_ptr<MappingListView> content;
    juce::DrawableButton logoButton { "logo", juce::DrawableButton::ImageFitted };
    TooltipArea tooltipStrip;
    BankLoadStrip loadStrip { processor }; // over the tooltip strip while a bank's instruments are made
    std::unique_ptr<juce::Component> overlay;
    BluetoothAlert bluetoothAlert;
    DelayedCalls delayedCalls; // last: cancelled before any other member goes

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainView)
};
