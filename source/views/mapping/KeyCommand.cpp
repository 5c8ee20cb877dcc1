#include "views/mapping/KeyCommand.h"

#include "keyboard/Listener.h"
#include "platform/ThreadChecks.h"
#include "vocabulary/Identifiers.h"

namespace
{
bool hasLucidaGrande()
{
    static const auto installed = juce::Font::findAllTypefaceNames().contains ("Lucida Grande");
    return installed;
}
} // namespace

juce::Font KeyCommand::LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    const auto height = juce::jlimit (0.1f, 10000.0f, juce::jmin (0.6f * (float) buttonHeight, 16.0f));

    if (hasLucidaGrande())
        return juce::Font ("Lucida Grande", height, juce::Font::plain);

    return juce::Font (getTypefaceBook()).withHeight (height);
}

KeyCommand::KeyCommand (juce::ValueTree mapping, juce::UndoManager& undo)
    : state (std::move (mapping))
    , model (state)
    , undoManager (undo)
{
    addAndMakeVisible (button);
    button.onClick = [this] { clicked(); };
    button.setLookAndFeel (&lookAndFeel);
    showKey();

    state.addListener (this);

    // Learning that went on while the view was built again (the grid rebuilds on a solo, for example)
    // goes on here, so the flag never stays set without a selector that ends it.
    if (model.isLearningKey())
        valueTreePropertyChanged (state, ID::key_learn);
}

KeyCommand::~KeyCommand()
{
    listenToClicksElsewhere (false);
    state.removeListener (this);
    button.setLookAndFeel (nullptr);
}

void KeyCommand::resized() { button.setBounds (getLocalBounds()); }

void KeyCommand::showKey()
{
    const auto description = model.getKeyCommand();
    const auto hasKey = state.hasProperty (ID::key_command);
    button.setButtonText (hasKey ? juce::KeyPress::createFromDescription (description).getTextDescriptionWithIcons()
                                 : juce::String ("Key"));
    button.setColour (juce::TextButton::textColourOffId, hasKey ? TesselLookAndFeel::white : TesselLookAndFeel::brown);
}

void KeyCommand::clicked()
{
    if (model.isLearningKey())
    {
        model.setLearningKey (false);
        model.clearKeyCommand (nullptr);
    }
    else
    {
        model.setLearningKey (true);
    }
}

void KeyCommand::listenToClicksElsewhere (bool shouldListen)
{
    // Only while learning: a click anywhere else ends it. Registering with the desktop asks the X
    // server where the mouse is, which is too dear to do for every selector a grid builds.
    if (shouldListen == listeningToClicksElsewhere)
        return;

    listeningToClicksElsewhere = shouldListen;

    if (shouldListen)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void KeyCommand::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != &button && model.isLearningKey())
        model.setLearningKey (false);
}

void KeyCommand::keyLearned (const juce::KeyPress& key)
{
    model.setLearningKey (false);
    model.setKeyCommand (key.getTextDescription(), &undoManager);
}

void KeyCommand::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (tree != state)
        return;

    if (property == ID::key_command)
    {
        showKey();
        button.repaint();
    }
    else if (property == ID::key_learn)
    {
        listenToClicksElsewhere (model.isLearningKey());

        if (model.isLearningKey())
        {
            pulsing = std::make_unique<PulsingComponent> (*this);

            if (keyListener == nullptr)
                keyListener = std::make_unique<keyboard::Listener> (
                    [safe = juce::WeakReference<KeyCommand> (this)] (const juce::KeyPress& key)
                    {
                        // The listener calls back from inside its own event handling; the tree is written
                        // on a later turn, and only while the selector still exists.
                        juce::MessageManager::callAsync (
                            [safe, key]
                            {
                                if (safe != nullptr)
                                    safe->keyLearned (key);
                            });
                        return true;
                    });
        }
        else
        {
            keyListener.reset();
            pulsing.reset();
            button.setColour (juce::TextButton::textColourOffId,
                              state.hasProperty (ID::key_command) ? TesselLookAndFeel::white : TesselLookAndFeel::brown);
        }
    }
}
