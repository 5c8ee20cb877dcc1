#pragma once

#include "look/TesselLookAndFeel.h"
#include "model/ChildrenList.h"
#include "views/main/OverlayLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The device picker over the whole editor: one row per remembered or discovered ring of the state
    tree's BLUETOOTH_DEVICES. Clicking a row marks the ring for automatic connection, its "X" unmarks
    it; the processor connects and disconnects, and the rows follow `is_available` and `is_connected`.
    "Close" clears the root's `bluetooth_overlay_visible`, which makes the main view take the overlay
    away. Every flag is written without undo. Message thread only. */
class BluetoothOverlay final : public juce::Component
{
public:
    /** Buttons without a background until the mouse is over them. */
    class LookAndFeel final : public OverlayLook::ButtonLookAndFeel
    {
    };

    /** The rows, 40 pixels each, mirroring the children of BLUETOOTH_DEVICES. */
    class BluetoothDeviceList final : public juce::Component, private juce::AsyncUpdater
    {
    public:
        /** One device: its name (with " - Connected" while connected) and, while marked, an "X". */
        class Button final : public juce::Component, private juce::ValueTree::Listener, private juce::AsyncUpdater
        {
        public:
            /** Draws no button backgrounds: the row paints its own hover background. */
            class LookAndFeel final : public TesselLookAndFeel
            {
            public:
                void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
            };

            explicit Button (juce::ValueTree device);
            ~Button() override;

            void paint (juce::Graphics&) override;
            void resized() override;
            void mouseEnter (const juce::MouseEvent&) override { repaint(); }
            void mouseExit (const juce::MouseEvent&) override { repaint(); }

            /** Refreshes the name text, the enabled state and the opacity from the device node. */
            void updateButton();

            juce::TextButton& getNameButton() noexcept { return nameButton; }
            juce::TextButton& getForgetButton() noexcept { return forgetButton; }
            const juce::ValueTree& getDevice() const noexcept { return device; }

        private:
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
            void handleAsyncUpdate() override { updateButton(); }

            juce::ValueTree device;
            LookAndFeel lookAndFeel;
            juce::TextButton nameButton;
            juce::TextButton forgetButton { "X" };
        };

        explicit BluetoothDeviceList (const juce::ValueTree& root);
        ~BluetoothDeviceList() override;

        void resized() override;

        int getNumRows() const noexcept { return rows.size(); }
        Button* getRow (int index) const noexcept { return rows.getObject (index); }

    private:
        struct Rows final : Model::ChildrenList<Button>
        {
            Rows (BluetoothDeviceList& owner, juce::ValueTree devices);
            ~Rows() override { clear(); }

            bool isSuitableType (const juce::ValueTree& child) const override;
            std::unique_ptr<Button> createObject (const juce::ValueTree& child) override;
            void objectAdded (Button&, int) override { list.triggerAsyncUpdate(); }
            void objectAboutToBeRemoved (Button& row) override { list.removeChildComponent (&row); }
            void objectRemoved() override { list.triggerAsyncUpdate(); }
            void objectOrderChanged() override { list.triggerAsyncUpdate(); }

            BluetoothDeviceList& list;
        };

        /** Sets the height to 40 per row and lays the rows out: coalesced, however many changes came. */
        void handleAsyncUpdate() override;

        Rows rows;
    };

    explicit BluetoothOverlay (juce::ValueTree root);
    ~BluetoothOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    BluetoothDeviceList& getList() noexcept { return *list; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    LookAndFeel lookAndFeel;
    juce::ValueTree root;
    juce::Label title { {}, "Select your device..." };
    juce::Viewport viewport;
    juce::TextButton closeButton { "Close" };
    BluetoothDeviceList* list = nullptr; // owned by the viewport

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BluetoothOverlay)
};
