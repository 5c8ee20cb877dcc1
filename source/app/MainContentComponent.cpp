#include "app/MainContentComponent.h"

#include "look/TesselLookAndFeel.h"

StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& window)
    : owner (window)
{
    auto* holder = owner.getPluginHolder();
    auto* processor = holder->getProcessor();

    if (processor != nullptr)
        editor.reset (processor->createEditorIfNeeded());

    keyboard.setMidiChannel (1);
    keyboard.setVelocity (1.0f, false);

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (editor.get());
    }
    else
    {
        setSize (defaultWidth, defaultHeight);
    }

    if (holder->getProcessorHasPotentialFeedbackLoop())
        holder->getMuteInputValue().addListener (this);

    // Notes of the hidden keyboard are queued on the message thread into the player's collector,
    // which guards its queue with its own lock; the audio callback takes them out once per block.
    keyboardState.addListener (&holder->getPlayer().getMidiMessageCollector());
    keyboard.setKeyPressBaseOctave (keyMappingOctave);

    setWantsKeyboardFocus (true);
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    auto* holder = owner.getPluginHolder();
    holder->getMuteInputValue().removeListener (this);
    keyboardState.removeListener (&holder->getPlayer().getMidiMessageCollector());

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);

        if (auto* processor = holder->getProcessor())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

void StandaloneFilterWindow::MainContentComponent::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();
    g.setColour (TesselLookAndFeel::sideBar);
    g.fillRect (area.removeFromLeft (juce::jmin (getWidth(), 235)));
    g.setColour (TesselLookAndFeel::presetView);
    g.fillRect (area);
}

bool StandaloneFilterWindow::MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    const auto plain = key.getModifiers().withoutMouseButtons() == juce::ModifierKeys();
    const auto character = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    const auto code = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));

    if (plain && (character == 'z' || code == 'z') && keyMappingOctave > 0)
    {
        keyboard.setKeyPressBaseOctave (--keyMappingOctave);
        return true;
    }

    if (plain && (character == 'x' || code == 'x') && keyMappingOctave <= 9)
    {
        keyboard.setKeyPressBaseOctave (++keyMappingOctave);
        return true;
    }

    if (keyboard.keyPressed (key))
        return true;

    // The keys a plug-in window's editor leaves alone come here too (the main window's own command keys
    // listen to the main window only): the settings command's keys open Audio/MIDI Settings from a
    // plug-in window as from the main window, a dialog of the plug-in window then. In the main window
    // they reach the same command here.
    return owner.invokeForKeyPress (openSettings, key);
}

bool StandaloneFilterWindow::MainContentComponent::keyStateChanged (bool isKeyDown)
{
    return keyboard.keyStateChanged (isKeyDown);
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component& component, bool,
                                                                            bool wasResized)
{
    if (wasResized && &component == editor.get())
        setSize (editor->getWidth(), editor->getHeight());
}
