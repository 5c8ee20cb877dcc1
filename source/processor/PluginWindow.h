#pragma once

#include "model/ChildrenList.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/** The window of one hosted plug-in: the plug-in's editor below a strip of toggle buttons, one per
    function (MAPPING) of the preset that hosts it. A button arms its function for parameter learning
    (speed_mapping), one function at a time. Made hidden together with its graph node; shown and hidden
    by the processor; the close button only hides it. */
class PluginWindow : public juce::DocumentWindow
{
public:
    using Node = juce::AudioProcessorGraph::Node;

    /** The window's content: the mapping strip and the editor. */
    class WindowComponent
        : public juce::Component
        , private juce::ValueTree::Listener
        , private juce::ComponentListener
        , private juce::FocusChangeListener
    {
    public:
        static constexpr int stripHeight = 30;

        WindowComponent (juce::AudioProcessorEditor* editorToOwn, const juce::ValueTree& preset);
        ~WindowComponent() override;

        /** A new button for the mapping, owned by the caller; no image when the gesture has no icon. */
        std::unique_ptr<juce::DrawableButton> createMappingButton (const juce::ValueTree& mapping);

        /** The button of the mapping, or null. */
        juce::DrawableButton* getButton (const juce::ValueTree& mapping) const;

        /** The buttons in the order of the preset's functions. */
        std::vector<juce::DrawableButton*> getButtons() const { return buttons->getObjects(); }
        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        const juce::ValueTree& getPreset() const noexcept { return preset; }

        void paint (juce::Graphics&) override {}
        bool keyPressed (const juce::KeyPress& key) override;
        bool keyStateChanged (bool isKeyDown) override;
        void resized() override;

        /** The framework's Tab order, without the control it would hand the keyboard focus of a click
            on a part that takes none (the part's first control): such a click leaves the focus to the
            nearest component around the part that takes it, or to the window. */
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    private:
        class CustomLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            ~CustomLookAndFeel() override = default;
            void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool isMouseOver,
                                     bool isButtonDown) override;

            /** A light ring around the function button that holds the keyboard focus. */
            std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;
        };

        /** One button per function, in the functions' order. */
        class MappingButtons final : public Model::ChildrenList<juce::DrawableButton>
        {
        public:
            MappingButtons (WindowComponent& owner, const juce::ValueTree& preset);

        private:
            bool isSuitableType (const juce::ValueTree& child) const override;
            std::unique_ptr<juce::DrawableButton> createObject (const juce::ValueTree& child) override;
            void objectAdded (juce::DrawableButton& button, int index) override;
            void objectAboutToBeRemoved (juce::DrawableButton& button) override;
            void objectRemoved() override;
            void objectOrderChanged() override;

            WindowComponent& owner;
        };

        /** Hears the clicks on the content and everything inside it, after the framework has moved
            the keyboard focus for them. */
        class ClickListener final : public juce::MouseListener
        {
        public:
            explicit ClickListener (WindowComponent& ownerToUse)
                : owner (ownerToUse)
            {
            }

            void mouseDown (const juce::MouseEvent& event) override;

        private:
            WindowComponent& owner;
        };

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void buttonClicked (juce::DrawableButton& button);

        /** Keys reach a control only once it is clicked or reached with Tab: after a click elsewhere a
            control that kept the focus gives it to the nearest component around the click that takes
            it, or to the window. */
        void takeFocusFromControlsBeside (juce::Component& clicked);

        /** Moves the keyboard focus to the next component in the Tab order (the previous one when
            not forwards), from the component inside that has it, or from the window into the first
            (last) one; that component shows the focus mark. */
        void moveFocusByTab (bool forwards);

        void globalFocusChanged (juce::Component* focusedComponent) override;

        /** Shows the focus mark on the component holding the keyboard focus when it is the one marked
            (it took the focus by Tab or by a click on it), drawn by its look-and-feel; hides it
            otherwise (the focus is elsewhere: on the editor or a list after a click beside the
            controls, on the window, outside it). */
        void updateFocusMark();

        CustomLookAndFeel lookAndFeel;
        ClickListener clickListener { *this };
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::ValueTree preset;
        const bool editorFillsWidth; // the generic editor takes the content's width; an own editor keeps its size
        // Made once the editor has given the content its size; from then on every change of the strip
        // lays the content out again.
        std::unique_ptr<MappingButtons> buttons;
        // The component that last took the keyboard focus by Tab or by a click on it, and its mark
        // while it holds the focus. A desktop marks the control whose keys Return and Space reach.
        juce::Component::SafePointer<juce::Component> marked, markOwner;
        std::unique_ptr<juce::FocusOutline> focusMark;

        JUCE_DECLARE_WEAK_REFERENCEABLE (WindowComponent)
        JUCE_DECLARE_NON_COPYABLE (WindowComponent)
    };

    /** A hidden window for the node's plug-in, titled after the preset's PLUGIN name (the plug-in's own
        name without one), at a random place (see placeInsideWorkArea). */
    PluginWindow (Node::Ptr node, const juce::ValueTree& preset);
    ~PluginWindow() override;

    Node::Ptr getNode() const noexcept { return node; }
    juce::AudioProcessorGraph::NodeID getNodeId() const noexcept { return nodeId; }
    WindowComponent* getWindowComponent() const noexcept;

    /** Moves the window as little as needed to have it whole, with the frame a window manager gives
        it, inside the work area of the display it lies on; a window larger than the area goes to the
        area's top-left corner. Meant for a window about to be shown: one not yet on the desktop, whose
        frame's top-left corner a window manager puts where the window asks to be, or a hidden one,
        which stays where it was closed when it lies whole inside the area. */
    void placeInsideWorkArea();

    /** Where the top-left corner of the window's frame lies on the screen: of the frame a window
        manager gave it (also while it is hidden), or, for a window not framed yet, of the frame a
        window manager will give it, which is the window's own position. */
    juce::Point<int> getFramePosition() const;

    /** Moves the window so that the top-left corner of its frame lies there (see getFramePosition). */
    void setFramePosition (juce::Point<int> framePosition);

    /** The preset whose functions the window's strip shows. */
    juce::ValueTree getPreset() const;

    float getDesktopScaleFactor() const override { return 1.0f; }
    void closeButtonPressed() override;

    /** Keys that reach the window itself go to the content, as if they came up from the editor. The
        window holds the focus itself whenever nothing inside it does: after a window manager
        activated it (its title bar clicked), after it was shown, or after a click on a part that
        takes no focus and lies in nothing that does (the strip beside its buttons). */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

private:
    /** The frame a window manager gave the window, when it has framed it. */
    std::optional<juce::BorderSize<int>> getFrameOfFramedWindow() const;

    Node::Ptr node;
    const juce::AudioProcessorGraph::NodeID nodeId;

    JUCE_DECLARE_NON_COPYABLE (PluginWindow)
};
