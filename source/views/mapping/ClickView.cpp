#include "views/mapping/ClickView.h"

#include "platform/EmbeddedResources.h"
#include "views/mapping/RecolouredIcon.h"
#include "views/mapping/ViewLayout.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/StoredText.h"

ClickView::ClickView (juce::ValueTree mapping, juce::UndoManager& undo, const std::optional<juce::StringArray>& parameterNames)
    : ViewBase (std::move (mapping), undo, parameterNames)
{
    for (auto* control : std::initializer_list<juce::Component*> { &buttonPrevious, &buttonNext, &kindPrevious,
                                                                    &kindLabel, &kindNext, &clickTypeSelector,
                                                                    &keyCommand })
        addAndMakeVisible (control);

    if (isRingPresetMapping())
    {
        zerraSelector.setVisible (false);
        parameterSelector.setVisible (false);
        keyCommand.setVisible (false);
    }

    kindLabel.setJustificationType (juce::Justification::centred);
    kindLabel.setColour (juce::Label::textColourId, TesselLookAndFeel::brown);
    kindLabel.setMinimumHorizontalScale (1.0f);

    const auto back = EmbeddedResources::find ("Arrow-back-thick-16px.svg").asText();
    const auto forward = EmbeddedResources::find ("Arrow-forward-thick-16px.svg").asText();

    for (auto* button : { &buttonPrevious, &kindPrevious })
        Util::setIconImages (*button, back, TesselLookAndFeel::white, TesselLookAndFeel::lightergrey);

    for (auto* button : { &buttonNext, &kindNext })
        Util::setIconImages (*button, forward, TesselLookAndFeel::white, TesselLookAndFeel::lightergrey);

    buttonPrevious.onClick = [this] { stepButton (-1); };
    buttonNext.onClick = [this] { stepButton (1); };
    kindPrevious.onClick = [this] { stepKind (-1); };
    kindNext.onClick = [this] { stepKind (1); };

    updateButtonDisplay();

    clickTypeSelector.addItem ("Trigger", 1);
    clickTypeSelector.addItem ("Latching", 2);
    clickTypeSelector.onChange = [this]
    {
        if (const auto id = clickTypeSelector.getSelectedId(); id != 0 && id != model.getClickType())
            model.setClickType (id, &undoManager);
    };
    clickTypeSelector.setSelectedId (model.getClickType(), juce::dontSendNotification);
    clickTypeSelector.setLookAndFeel (&buttonRowLookAndFeel);

    displayMuted (isSilenced());
    state.addListener (this);
}

ClickView::~ClickView()
{
    state.removeListener (this);
    clickTypeSelector.setLookAndFeel (nullptr);
}

int ClickView::steppedButton (int button, int direction)
{
    if (button < 0 || button > 2)
        return 0;

    return (button + direction + 3) % 3;
}

int ClickView::steppedKind (int kind, int direction)
{
    const auto count = (int) Events.size();

    for (int i = 0; i < count; ++i)
        if (Events[(size_t) i].kind == kind)
            return Events[(size_t) ((i + direction + count) % count)].kind;

    // A kind this view does not know (a bank from elsewhere): the arrows lead into the table, to its
    // first entry going forward and its last going back, so the function never stays stuck on it.
    return direction > 0 ? Events.front().kind : Events.back().kind;
}

void ClickView::stepButton (int direction)
{
    const auto event = Util::decodeButtonEvent (model.getButtonEventText());
    model.setButtonEvent (steppedButton (event.button, direction), event.kind, &undoManager);
}

void ClickView::stepKind (int direction)
{
    const auto event = Util::decodeButtonEvent (model.getButtonEventText());
    model.setButtonEvent (event.button, steppedKind (event.kind, direction), &undoManager);
}

void ClickView::updateButtonDisplay()
{
    if (buttonIcon != nullptr)
        removeChildComponent (buttonIcon.get());

    buttonIcon.reset();
    const auto event = Util::decodeButtonEvent (model.getButtonEventText());

    if (const auto icon = button_icons.find (static_cast<Zerra::ButtonId> (event.button)); icon != button_icons.end())
    {
        buttonIcon = Util::recolouredIcon (icon->second, TesselLookAndFeel::brown);
        addAndMakeVisible (*buttonIcon);
    }

    juce::String name;

    for (const auto& entry : Events)
        if (entry.kind == event.kind)
            name = entry.name;

    kindLabel.setText (name, juce::dontSendNotification);
    clickTypeSelector.setVisible (event.kind != 1 && event.kind != 3);
    resized();
}

std::vector<juce::Component*> ClickView::getMutedControls()
{
    return { &keyCommand, &clickTypeSelector, &buttonPrevious, &buttonNext, &kindPrevious, &kindNext };
}

void ClickView::functionPropertyChanged (const juce::Identifier& property)
{
    if (property == ID::button_event)
    {
        updateButtonDisplay();
    }
    else if (property == ID::click_type)
    {
        // Undo and edits elsewhere show in the selector too.
        clickTypeSelector.setSelectedId (model.getClickType(), juce::dontSendNotification);
    }
}

void ClickView::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A ring joining a slot refreshes the badge, as a ring leaving does.
    ViewBase::valueTreeChildAdded (parent, child);
}

void ClickView::handleAsyncUpdate()
{
    level = 0.7f * static_cast<float> (model.getDisplayValue());
    repaint();
}

void ClickView::paint (juce::Graphics& g)
{
    g.fillAll (TesselLookAndFeel::functionBox);
    const auto alpha = juce::jlimit (0, 255, juce::roundToInt ((float) TesselLookAndFeel::white.getAlpha() * level));
    g.setColour (TesselLookAndFeel::white.withAlpha ((juce::uint8) alpha));
    g.fillRect (levelArea);
}

void ClickView::resized()
{
    std::vector<juce::Component*> leading;

    if (! isOutputModuleMapping() && ! isRingPresetMapping())
        leading.push_back (&keyCommand);

    const auto frame = layOutFrame (bottomRow (std::move (leading)));

    const auto left = frame.rest.getX();
    clickTypeSelector.setBounds (left + 6, frame.bottomTop + 4, juce::jmax (0, juce::jmin (frame.nextRight - (left + 6), 100)),
                                 juce::jmax (0, frame.controlSize));

    levelArea = frame.middle;
    const auto& m = frame.middle;
    const auto W = m.getWidth(), H = m.getHeight();
    const auto T = (int) (H * 0.5);
    const auto buttonRowHeight = juce::jmin (T, 30);
    const auto buttonRowTop = m.getY() + T - buttonRowHeight;
    const auto kindRowHeight = juce::jmin (H - T, 30);
    const auto kindRowTop = m.getY() + T;

    const auto L = (int) (W * 0.29);
    const auto c1 = juce::jmin (L, W - 8);
    const auto c2 = juce::jmin (W - 8 - c1, W - 2 * L);
    const auto c3 = juce::jmin (W - 8 - c1 - c2, L);
    const auto x0 = m.getX() + 4;

    const auto placeRow = [&] (juce::Component& previous, juce::Component& next, int y, int r)
    {
        previous.setBounds (x0 + c1 + 2 - juce::jmin (c1, 30), y + 6, juce::jmax (0, juce::jmin (c1, 30) - 4),
                            juce::jmax (0, r - 12));
        next.setBounds (x0 + c1 + 2 + c2, y + 6, juce::jmax (0, juce::jmin (c3, 30) - 4), juce::jmax (0, r - 12));
    };

    placeRow (buttonPrevious, buttonNext, buttonRowTop, buttonRowHeight);
    placeRow (kindPrevious, kindNext, kindRowTop, kindRowHeight);

    buttonIconArea = { x0 + c1 + 2, buttonRowTop + 6, c2 - 4, buttonRowHeight - 12 };

    if (buttonIcon != nullptr && buttonIconArea.getWidth() > 0 && buttonIconArea.getHeight() > 0)
        buttonIcon->setTransformToFit (buttonIconArea.toFloat(), juce::RectanglePlacement::centred);

    kindLabel.setBounds (x0 + c1, kindRowTop + 4, juce::jmax (0, c2), juce::jmax (0, kindRowHeight - 8));
}
