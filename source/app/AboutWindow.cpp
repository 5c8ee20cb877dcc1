#include "app/AboutWindow.h"

#include "look/TesselLookAndFeel.h"
#include "platform/EmbeddedResources.h"
#include "vocabulary/Identifiers.h"

namespace
{
std::unique_ptr<juce::Drawable> loadEmblem()
{
    const auto svg = EmbeddedResources::find ("CorvelEmblem.svg");

    if (! svg.exists())
        return {};

    if (auto xml = juce::parseXML (svg.asText()))
        return juce::Drawable::createFromSVG (*xml);

    return {};
}

void layOutRow (juce::Label& caption, juce::Label& value, juce::Rectangle<int> row)
{
    caption.setBounds (row.removeFromLeft (row.getWidth() / 2));
    value.setBounds (row);
}
} // namespace

AboutWindow::Row::Row (const juce::String& captionText, const juce::String& valueText)
    : caption ({}, captionText)
    , value ({}, valueText)
{
    caption.setJustificationType (juce::Justification::centredLeft);
    value.setJustificationType (juce::Justification::centredLeft);
}

//==============================================================================
AboutWindow::AboutWindow (const juce::ValueTree& state)
{
    emblem = loadEmblem();

    title.setFont (juce::Font (25.0f, juce::Font::plain));
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    addRow (version);
    addRow (company);

    if (state.hasProperty (ID::virtual_midi_driver_version))
    {
        driverVersion =
            std::make_unique<Row> ("Virtual MIDI driver version: ", state[ID::virtual_midi_driver_version].toString());
        addRow (*driverVersion);
    }

    for (const auto& slot : state.getChildWithName (ID::DEVICES))
    {
        if (! slot.hasType (ID::ZERRA))
            continue;

        rings.push_back (std::make_unique<ZerraDisplay> (slot));
        addAndMakeVisible (*rings.back());
    }

    setSize (width, heightFor (driverVersion != nullptr, static_cast<int> (rings.size())));
}

AboutWindow::~AboutWindow() = default;

int AboutWindow::heightFor (bool hasDriverVersion, int numberOfRings)
{
    return (hasDriverVersion ? 185 : 165) + 65 * numberOfRings;
}

void AboutWindow::addRow (Row& row)
{
    addAndMakeVisible (row.caption);
    addAndMakeVisible (row.value);
}

void AboutWindow::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    if (emblem != nullptr)
        emblem->drawWithin (g, emblemBounds.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void AboutWindow::resized()
{
    auto area = getLocalBounds();
    const auto take = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };

    take (20);

    auto band = take (50);
    const auto difference = std::abs (band.getWidth() - band.getHeight()) / 2;
    emblemBounds = band.getWidth() > band.getHeight() ? band.reduced (difference, 0) : band.reduced (0, difference);

    title.setBounds (take (30));
    take (20);

    layOutRow (version.caption, version.value, take (20));
    layOutRow (company.caption, company.value, take (20));

    if (driverVersion != nullptr)
        layOutRow (driverVersion->caption, driverVersion->value, take (20));

    for (auto& ring : rings)
    {
        take (5);
        ring->setBounds (take (60));
    }
}

juce::DialogWindow* AboutWindow::launch (const juce::ValueTree& state, juce::Component* centreAround)
{
    auto content = std::make_unique<AboutWindow> (state);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "About";
    options.dialogBackgroundColour = TesselLookAndFeel::functionBox;
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = true; // as the other dialogs close on Escape
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.content.setOwned (content.release());
    return options.launchAsync();
}

//==============================================================================
AboutWindow::ZerraDisplay::ZerraDisplay (const juce::ValueTree& ring)
    : name (ring[ID::name].toString(), {})
    , firmware ("Firmware version: ", ring[ID::firmware_version].toString())
    , serial ("Serial number: ", ring[ID::serial_number].toString())
{
    for (auto* row : { &name, &firmware, &serial })
    {
        addAndMakeVisible (row->caption);
        addAndMakeVisible (row->value);
    }

    lookAndFeelChanged();
}

AboutWindow::ZerraDisplay::~ZerraDisplay() = default;

void AboutWindow::ZerraDisplay::lookAndFeelChanged()
{
    // The ring's name stands out in the application's bold typeface where that look is in use.
    if (auto* tessel = dynamic_cast<TesselLookAndFeel*> (&getLookAndFeel()))
        name.caption.setFont (tessel->boldFont);
}

void AboutWindow::ZerraDisplay::resized()
{
    auto area = getLocalBounds();
    const auto third = getHeight() / 3;

    for (auto* row : { &name, &firmware, &serial })
        layOutRow (row->caption, row->value, area.removeFromTop (juce::jmin (third, area.getHeight())));
}
