#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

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
    {
    public:
        static constexpr int stripHeight = 30;

        WindowComponent (juce::AudioProcessorEditor* editorToOwn, const juce::ValueTree& preset);
        ~WindowComponent() override;

        /** A new button for the mapping, owned by the caller; no image when the gesture has no icon. */
        std::unique_ptr<juce::DrawableButton> createMappingButton (const juce::ValueTree& mapping);

        /** The button of the mapping (matched by its id), or null. */
        juce::DrawableButton* getButton (const juce::ValueTree& mapping) const;

        const juce::OwnedArray<juce::DrawableButton>& getButtons() const noexcept { return buttons; }
        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

        void paint (juce::Graphics&) override {}
        bool keyPressed (const juce::KeyPress& key) override;
        bool keyStateChanged (bool isKeyDown) override;
        void resized() override;

    private:
        class CustomLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            ~CustomLookAndFeel() override = default;
            void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool isMouseOver,
                                     bool isButtonDown) override;
        };

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
        void buttonClicked (juce::DrawableButton& button);
        void appendButton (const juce::ValueTree& mapping);

        CustomLookAndFeel lookAndFeel;
        juce::OwnedArray<juce::DrawableButton> buttons;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::ValueTree preset;

        JUCE_DECLARE_WEAK_REFERENCEABLE (WindowComponent)
        JUCE_DECLARE_NON_COPYABLE (WindowComponent)
    };

    /** A hidden window for the node's plug-in, titled after the preset's PLUGIN name (the plug-in's own
        name without one), at a random place. */
    PluginWindow (Node::Ptr node, const juce::ValueTree& preset);
    ~PluginWindow() override;

    Node::Ptr getNode() const noexcept { return node; }
    juce::AudioProcessorGraph::NodeID getNodeId() const noexcept { return nodeId; }
    WindowComponent* getWindowComponent() const noexcept;

    float getDesktopScaleFactor() const override { return 1.0f; }
    void closeButtonPressed() override;

private:
    Node::Ptr node;
    const juce::AudioProcessorGraph::NodeID nodeId;

    JUCE_DECLARE_NON_COPYABLE (PluginWindow)
};
