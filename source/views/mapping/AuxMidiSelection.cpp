#include "views/mapping/AuxMidiSelection.h"

#include "platform/EmbeddedResources.h"
#include "platform/ThreadChecks.h"
#include "views/mapping/RecolouredIcon.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/StoredText.h"

namespace
{
bool isContinuousGesture (int type) { return type >= 16 && type <= 19; }

std::uint8_t statusOf (std::uint32_t packed) { return static_cast<std::uint8_t> (packed & 0xff); }
std::uint8_t dataOf (std::uint32_t packed) { return static_cast<std::uint8_t> ((packed >> 8) & 0xff); }

// Statuses that carry a channel: the only messages an extra MIDI message can be. A system status has
// no channel to put in, so such a stored text is shown and left as it is.
bool isChannelVoice (std::uint8_t status) { return status >= 0x80 && status < 0xf0; }

template <typename Function>
void forEachItem (juce::PopupMenu& menu, Function&& function)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        function (it.getItem());
}
} // namespace

void AuxMidiSelection::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& textButton, bool highlighted,
                                                    bool)
{
    const auto on = textButton.getToggleState();
    const auto colour = on            ? textButton.findColour (juce::TextButton::textColourOnId)
                        : highlighted ? findColour (juce::Label::textColourId)
                                      : textButton.findColour (juce::TextButton::textColourOffId);
    TesselLookAndFeel::drawButtonText (g, textButton, colour, juce::Justification::centred, false, true);
}

AuxMidiSelection::AuxMidiSelection (juce::ValueTree mapping)
    : state (std::move (mapping))
    , model (state)
{
    initializeButton();

    const auto type = model.getType();
    menu.addItem (noneId, "None");

    if (isContinuousGesture (type))
        menu.addItem (pitchBendId, "Pitch Bend");

    juce::PopupMenu controllers;

    for (int n = 0; n < 128; ++n)
        controllers.addItem (controllerBaseId + n, juce::String (n));

    menu.addSubMenu ("CC", controllers);

    if (! isContinuousGesture (type))
    {
        juce::PopupMenu notes;

        for (const auto& [note, name] : Util::getMidiNotes())
            notes.addItem (noteBaseId + (int) note, name);

        menu.addSubMenu ("Note", notes);
    }

    menu.addItem (learnId, "Learn");

    const auto packed = Util::decodeAuxMidi (state);
    tickOnly (model.hasAuxMidi() && packed != 0 ? itemIdFor (packed) : 0);

    forEachItem (menu, [this] (juce::PopupMenu::Item& item)
                 {
                     if (item.itemID == noneId)
                         item.isEnabled = model.hasAuxMidi();
                 });

    state.addListener (this);

    if (model.isLearningMidi())
        pulsing = std::make_unique<PulsingComponent> (*this);
}

AuxMidiSelection::~AuxMidiSelection() { state.removeListener (this); }

int AuxMidiSelection::itemIdFor (std::uint32_t packed)
{
    return ((statusOf (packed) & 0xf0) << 8) | (dataOf (packed) & 0x7f);
}

std::unique_ptr<juce::Button> AuxMidiSelection::createButton (const juce::ValueTree& mapping)
{
    const auto packed = Util::decodeAuxMidi (mapping);

    if (mapping.hasProperty (ID::aux_midi) && packed != 0)
    {
        const auto status = statusOf (packed);
        const auto data = dataOf (packed) & 0x7f;
        juce::String text;

        switch (status & 0xf0)
        {
            case 0x90:
                text = Util::getMidiNotes()[(size_t) data].second;
                break;
            case 0xb0:
                text = juce::String (data);
                break;
            case 0xe0:
                text = "PB";
                break;
            default:
                break;
        }

        return std::make_unique<juce::TextButton> (text);
    }

    auto icon = std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    Util::setIconImages (*icon, EmbeddedResources::find ("MIDI-new.svg").asText(), TesselLookAndFeel::brown,
                         TesselLookAndFeel::white);
    return icon;
}

void AuxMidiSelection::initializeButton()
{
    if (button != nullptr)
        removeChildComponent (button.get());

    button = createButton (state);
    addAndMakeVisible (*button);
    button->setLookAndFeel (&lookAndFeel);
    button->setColour (juce::TextButton::textColourOffId, TesselLookAndFeel::white);
    button->onClick = [this] { showMenu(); };
}

void AuxMidiSelection::resized()
{
    if (button != nullptr)
        button->setBounds (getLocalBounds());
}

void AuxMidiSelection::showMenu()
{
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMaximumNumColumns (1)
                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards),
                        [safe = juce::WeakReference<AuxMidiSelection> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->applyMenuResult (result);
                        });
}

void AuxMidiSelection::tickOnly (int itemId)
{
    forEachItem (menu, [itemId] (juce::PopupMenu::Item& item) { item.isTicked = itemId != 0 && item.itemID == itemId; });
}

void AuxMidiSelection::applyMenuResult (int itemId)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (itemId == 0)
        return;

    if (itemId == learnId)
    {
        model.setLearningMidi (! model.isLearningMidi());
        return;
    }

    if (itemId == noneId)
    {
        tickOnly (0);
        model.clearAuxMidi();
        model.setLearningMidi (false);
        forEachItem (menu, [] (juce::PopupMenu::Item& item)
                     {
                         if (item.itemID == noneId)
                             item.isEnabled = false;
                     });
        return;
    }

    tickOnly (itemId);
    const auto channel = juce::jlimit (0, 15, static_cast<int> (state.getParent()[ID::midi_channel]));
    const auto status = static_cast<std::uint8_t> (((itemId >> 8) | channel) & 0xff);
    const auto data = static_cast<std::uint8_t> (itemId & 0xff);
    model.setAuxMidi (Util::encodeAuxMidi (status, data, 0));
    model.setLearningMidi (false);
    forEachItem (menu, [] (juce::PopupMenu::Item& item)
                 {
                     if (item.itemID == noneId)
                         item.isEnabled = true;
                 });
}

void AuxMidiSelection::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (tree != state)
        return;

    if (property == ID::aux_midi)
    {
        initializeButton();

        if (model.hasAuxMidi())
        {
            const auto packed = Util::decodeAuxMidi (state);

            if (isChannelVoice (statusOf (packed)))
                applyMenuResult (itemIdFor (packed));
            else
                model.setLearningMidi (false);
        }

        resized();
        repaint();
    }
    else if (property == ID::midi_learn)
    {
        pulsing.reset();

        if (model.isLearningMidi())
            pulsing = std::make_unique<PulsingComponent> (*this);
    }
}
