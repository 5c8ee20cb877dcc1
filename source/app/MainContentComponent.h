#pragma once

#include "app/StandaloneFilterWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** The main window's content: the processor's editor, filling it, and a hidden computer-keyboard MIDI
    input whose notes reach the processor through the player's MIDI message collector.

    Keys a, w, s, e, d, f, t, g, y, h, u, j, k, o, l, p and ; play the 17 notes from the base octave on
    (octave 4 at start, so a plays note 48); z and x move the octave down and up within 0..10. The keys
    of the settings command (Ctrl+,) open Audio/MIDI Settings; they reach the content from a plug-in
    window too, which passes on the keys its editor leaves alone. */
class StandaloneFilterWindow::MainContentComponent final
    : public juce::Component
    , private juce::Value::Listener
    , private juce::ComponentListener
{
public:
    explicit MainContentComponent (StandaloneFilterWindow& window);
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    int getKeyMappingOctave() const noexcept { return keyMappingOctave; }
    juce::MidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }

private:
    void valueChanged (juce::Value&) override {}
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    StandaloneFilterWindow& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
    int keyMappingOctave = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
