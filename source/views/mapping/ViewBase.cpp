#include "views/mapping/ViewBase.h"

#include "platform/EmbeddedResources.h"
#include "platform/ThreadChecks.h"
#include "views/mapping/RecolouredIcon.h"
#include "views/mapping/ViewLayout.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <cmath>

namespace
{
juce::ValueTree devicesOf (const juce::ValueTree& mapping)
{
    auto root = mapping;

    while (root.getParent().isValid())
        root = root.getParent();

    return root.getChildWithName (ID::DEVICES);
}

juce::String iconFile (const char* name) { return EmbeddedResources::find (name).asText(); }

} // namespace

ViewBase::ViewBase (juce::ValueTree mapping, juce::UndoManager& undo, const std::optional<juce::StringArray>& parameterNames)
    : state (std::move (mapping))
    , devices (devicesOf (state))
    , undoManager (undo)
    , model (state)
    , typeSelector (model.getType())
    , auxMidiSelection (state)
    , keyCommand (state, undo)
    , quintorOutput (model.getOutput())
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    const auto type = model.getType();

    for (auto* control : std::initializer_list<juce::Component*> { &typeSelector, &zerraSelector, &nameLabel,
                                                                    &parameterSelector, &deleteButton, &directionButton,
                                                                    &muteButton, &soloButton, &auxMidiSelection,
                                                                    &quintorOutput })
        addAndMakeVisible (control);

    if (isRingPresetMapping() || isOutputModuleMapping())
    {
        zerraSelector.setVisible (false);
        parameterSelector.setVisible (false);
    }
    else
    {
        if (parameterNames.has_value())
            setUpParameters (*parameterNames);
        else
            setUpName();

        initZerraSelection (devices);
    }

    devices.addListener (this);

    deleteButton.onClick = [this] { model.remove (&undoManager); };
    Util::setIconImages (deleteButton, iconFile ("delete.svg"), TesselLookAndFeel::lightgrey, TesselLookAndFeel::white);

    for (auto* control : std::initializer_list<juce::Component*> { &zerraSelector, &directionButton, &curveButton,
                                                                    &muteButton, &soloButton, &auxMidiSelection,
                                                                    &keyCommand, &quintorOutput })
        control->setLookAndFeel (&buttonRowLookAndFeel);

    for (auto* button : std::initializer_list<juce::Button*> { &curveButton, &muteButton, &soloButton })
        button->setClickingTogglesState (true);

    if (type >= 16 && type <= 19)
    {
        const auto icon = direction_icons.find (type);
        Util::setIconImages (directionButton, icon != direction_icons.end() ? icon->second : juce::String(),
                             TesselLookAndFeel::brown, TesselLookAndFeel::white);
        directionButton.setTooltip (juce::String (type == 19 ? "Vibrato" : "Movement") + " direction");
    }

    if (type >= 16 && type <= 18)
    {
        Util::setIconImages (curveButton, iconFile ("Curve-newer-01.svg"), TesselLookAndFeel::brown,
                             TesselLookAndFeel::white, TesselLookAndFeel::white);
        curveButton.onClick = [this] { model.setCurveViewVisible (curveButton.getToggleState(), &undoManager); };
        // Only the button's state: the stored value is already what it shows.
        curveButton.setToggleState (model.isCurveViewVisible(), juce::dontSendNotification);
    }

    muteButton.onClick = [this] { model.setMuted (muteButton.getToggleState()); };
    muteButton.setToggleState (model.isMuted(), juce::dontSendNotification);

    typeSelector.onTypeSelected = [this] (int newType)
    {
        if (newType != model.getType())
            model.setType (newType, &undoManager);
    };
    typeSelector.onExpandedChanged = [this] (bool expanded)
    {
        if (! isRingPresetMapping() && ! isOutputModuleMapping())
            zerraSelector.setVisible (! expanded);
    };

    soloButton.onClick = [this] { soloClicked(); };
    soloButton.setToggleState (model.isSolo(), juce::dontSendNotification);

    quintorOutput.setVisible (isOutputModuleMapping());
    auxMidiSelection.setVisible (! quintorOutput.isVisible());
    quintorOutput.onOutputChanged = [this] (int output)
    {
        if (output != model.getOutput())
            model.setOutput (output, &undoManager);
    };

    typeSelector.setTooltip ("Click to change the type of this function");
    deleteButton.setTooltip ("Delete this function");
    parameterSelector.setTooltip ("Choose a plugin parameter to link this function to");
    nameLabel.setTooltip ("Click to rename this function");
    zerraSelector.setTooltip ("Select which Zerra is controlling this function");
    curveButton.setTooltip ("Switch to movement curve view to edit input/output range");
    muteButton.setTooltip ("Mute movement");
    soloButton.setTooltip ("Solo function");
    auxMidiSelection.setTooltip ("Choose MIDI message for this function");
    keyCommand.setTooltip ("Choose a key command for this function. Click the button and then press a key or key "
                           "combination on your keyboard.");
    quintorOutput.setTooltip ("Choose which Quintor output this function will be routed to");
}

ViewBase::~ViewBase()
{
    devices.removeListener (this);

    for (auto* control : std::initializer_list<juce::Component*> { &zerraSelector, &directionButton, &curveButton,
                                                                    &muteButton, &soloButton, &auxMidiSelection,
                                                                    &keyCommand, &quintorOutput })
        control->setLookAndFeel (nullptr);
}

bool ViewBase::isRingPresetMapping() const
{
    return state.getParent().hasType (ID::PRESET) && Util::hasParentOfType (state, ID::ZERRA);
}

bool ViewBase::isOutputModuleMapping() const { return state.getParent().hasType (ID::QUINTOR); }

void ViewBase::setUpParameters (const juce::StringArray& names)
{
    // A preset that hosts a plug-in names its functions by their parameters. A name the user gave the
    // function before stays in the tree, unseen (building a view writes nothing: a rebuild must not
    // make an undo step, which would also drop what could be redone).
    nameLabel.setVisible (false);
    parameterSelector.setTextWhenNoChoicesAvailable ("No parameters available");
    parameterSelector.setTextWhenNothingSelected ("Select parameter");

    if (! names.isEmpty())
    {
        parameterSelector.addItem ("None", 1);

        for (int i = 0; i < names.size(); ++i)
            parameterSelector.addItem (names[i], i + 2);

        parameterSelector.setItemEnabled (1, model.getParameterIndex().has_value());
    }

    parameterSelector.onChange = [this] { parameterChosen(); };

    if (const auto index = model.getParameterIndex())
    {
        parameterSelector.setColour (juce::ComboBox::textColourId, TesselLookAndFeel::white);
        parameterSelector.setSelectedId (parameterSelector.getItemId (*index + 1), juce::dontSendNotification);
    }
}

void ViewBase::setUpName()
{
    const auto custom = model.getCustomName();
    const auto name = action_names.find (model.getType());
    nameLabel.setText (custom.has_value()           ? *custom
                       : name != action_names.end() ? juce::String (name->second)
                                                    : juce::String(),
                       juce::dontSendNotification);
    nameLabel.setVisible (true);
    nameLabel.setEditable (true, false, false);
    nameLabel.onTextChange = [this] { model.setCustomName (nameLabel.getText(), &undoManager); };
    parameterSelector.setVisible (false);
}

void ViewBase::parameterChosen()
{
    const auto index = parameterSelector.getSelectedItemIndex();

    if (index < 0)
        return;

    if (index == 0)
        model.clearParameter (&undoManager);
    else
        model.setParameter (index - 1, parameterSelector.getText(), &undoManager);
}

void ViewBase::soloClicked()
{
    const auto keepOthers = juce::ModifierKeys::getCurrentModifiers().isCommandDown();
    model.setSolo (soloButton.getToggleState(), keepOthers);
}

void ViewBase::initZerraSelection (const juce::ValueTree& slots)
{
    if (! model.hasZerraIndex() && slots.isValid() && slots.getNumChildren() > 0)
        model.setZerraIndex (0);

    updateZerraSelection (model.getZerraIndex());
    zerraSelector.onClick = [this] { badgeClicked(); };
}

void ViewBase::badgeClicked()
{
    const auto ring = getZerra();
    const auto parent = ring.getParent();
    const auto next = ring.isValid() && parent.isValid() && parent.indexOf (ring) % 2 == 0 ? 1 : 0;
    updateZerraSelection (next);
    model.setZerraIndex (next);
}

void ViewBase::updateZerraSelection (int index)
{
    // A stored ring number that names no slot (a bank from elsewhere) shows A in grey: no ring drives the
    // function until the badge is clicked, which chooses A.
    const auto known = index == 0 || index == 1;
    const auto normal = ! known ? TesselLookAndFeel::lightgrey : index == 0 ? TesselLookAndFeel::brown : TesselLookAndFeel::white;
    const auto over = ! known ? TesselLookAndFeel::white : index == 0 ? TesselLookAndFeel::white : TesselLookAndFeel::brown;
    Util::setIconImages (zerraSelector, letter_icons[index == 1 ? 1u : 0u], normal, over);
}

juce::ValueTree ViewBase::getZerra() const
{
    if (isRingPresetMapping())
        return Util::getParentWithType (state, ID::ZERRA);

    const auto index = model.getZerraIndex();

    if (devices.isValid() && index >= 0 && index < devices.getNumChildren())
        return devices.getChild (index);

    return {};
}

bool ViewBase::isCommonProperty (const juce::Identifier& id)
{
    return id == ID::parameter_id || id == ID::aux_midi || id == ID::mapping || id == ID::solo
           || id == ID::quintor_output_id;
}

void ViewBase::handlePropertyChange (const juce::ValueTree& tree, const juce::Identifier& id)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (id == ID::parameter_id)
    {
        if (tree.hasProperty (ID::parameter_id))
        {
            parameterSelector.setColour (juce::ComboBox::textColourId, TesselLookAndFeel::white);
            const auto index = static_cast<int> (tree[ID::parameter_id]);
            parameterSelector.setSelectedId (parameterSelector.getItemId (index + 1), juce::dontSendNotification);

            // A parameter reached by a road that did not take it from the siblings (an edit made
            // elsewhere). Undo and redo restore every function as it was, so they are left alone.
            if (! undoManager.isPerformingUndoRedo())
                model.takeParameterFromSiblings();
        }
        else
        {
            parameterSelector.setSelectedId (0, juce::dontSendNotification);
        }

        if (parameterSelector.getNumItems() > 0)
            parameterSelector.setItemEnabled (1, tree.hasProperty (ID::parameter_id));
    }
    else if (id == ID::solo)
    {
        soloButton.setToggleState (static_cast<bool> (tree[ID::solo]), juce::dontSendNotification);
    }
    else if (id == ID::quintor_output_id)
    {
        const auto output = model.getOutput();
        quintorOutput.currentOutput = output;
        quintorOutput.updateButtonIcon (output);
    }
}

void ViewBase::updateInvertIcon (juce::DrawableButton& button)
{
    const auto type = model.getType();
    const auto points = model.getPoints();
    constexpr auto pi = juce::MathConstants<float>::pi;
    float angle = 0.0f;

    switch (type)
    {
        case 19:
            angle = model.isVibratoInverted() ? 1.5f * pi : 0.5f * pi;
            break;
        case 18:
            angle = points.y0 > points.y3 ? 1.75f * pi : 0.25f * pi;
            break;
        case 17:
            angle = points.y0 > points.y3 ? 1.5f * pi : 0.5f * pi;
            break;
        case 16:
            angle = points.y3 < points.y0 ? pi : 0.0f;
            break;
        default:
            break;
    }

    const auto cx = (float) (button.getX() + button.getWidth() / 2);
    const auto cy = (float) (button.getY() + button.getHeight() / 2);
    button.setTransform (juce::AffineTransform::rotation (angle, cx, cy));
}

void ViewBase::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (tree != state)
    {
        otherPropertyChanged (tree, property);
        return;
    }

    if (isCommonProperty (property))
    {
        handlePropertyChange (tree, property);
    }
    else if (property == ID::display_norm_t)
    {
        // Live values come many times a second: a burst of them costs one refresh.
        triggerAsyncUpdate();
    }
    else if (property == ID::mute)
    {
        displayMuted (isSilenced());
        muteButton.setToggleState (model.isMuted(), juce::dontSendNotification);
    }
    else
    {
        functionPropertyChanged (property);
    }
}

void ViewBase::displayMuted (bool muted)
{
    setAlpha (muted ? 0.5f : 1.0f);

    for (auto* control : std::initializer_list<juce::Component*> { &typeSelector, &parameterSelector, &nameLabel,
                                                                    &zerraSelector, &auxMidiSelection })
        control->setEnabled (! muted);

    for (auto* control : getMutedControls())
        control->setEnabled (! muted);
}

std::vector<juce::Component*> ViewBase::bottomRow (std::vector<juce::Component*> leading,
                                                   std::initializer_list<juce::Component*> trailing)
{
    auto cells = std::move (leading);

    if (isOutputModuleMapping())
        cells.push_back (&quintorOutput);
    else
        cells.insert (cells.end(), { &auxMidiSelection, &soloButton, &muteButton });

    cells.insert (cells.end(), trailing);
    return cells;
}

ViewBase::Strips ViewBase::layOutStrips (const std::vector<juce::Component*>& cells)
{
    auto rest = Layout::centredSquare (getLocalBounds());
    auto left = rest.removeFromLeft (juce::jmin (30, rest.getWidth()));
    typeSelector.setBounds (left);
    zerraSelector.setBounds (left.removeFromBottom (juce::jmin (30, left.getHeight())));

    auto top = rest.removeFromTop (juce::jmin (30, rest.getHeight()));
    deleteButton.setBounds (top.removeFromRight (juce::jmin (30, top.getWidth())).reduced (6));
    nameLabel.setBounds (top.reduced (4));
    parameterSelector.setBounds (top.reduced (4));

    auto bottom = rest.removeFromBottom (juce::jmin (30, rest.getHeight())).reduced (6, 4);
    const auto cellSize = bottom.getHeight();

    for (auto* control : cells)
        control->setBounds (bottom.removeFromRight (juce::jmin (cellSize + 4, bottom.getWidth())).reduced (2, 0));

    rest.removeFromRight (juce::jmin (30, rest.getWidth()));
    return { bottom, rest };
}

Layout::Frame ViewBase::layOutFrame (const std::vector<juce::Component*>& cells)
{
    auto frame = Layout::frameLayout (getLocalBounds(), typeSelector, zerraSelector, nameLabel, parameterSelector,
                                      deleteButton);

    for (auto* control : cells)
        control->setBounds (frame.nextSlot());

    return frame;
}

void ViewBase::paint (juce::Graphics& g)
{
    g.setColour (TesselLookAndFeel::functionBox);
    g.fillRect (Layout::centredSquare (getLocalBounds()));
}

void ViewBase::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent.hasType (ID::DEVICES) && child.hasType (ID::ZERRA) && ! isRingPresetMapping() && ! isOutputModuleMapping())
        initZerraSelection (parent);
}

void ViewBase::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent.hasType (ID::DEVICES) && child.hasType (ID::ZERRA) && ! isRingPresetMapping() && ! isOutputModuleMapping())
        initZerraSelection (parent);
}
