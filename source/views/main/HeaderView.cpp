#include "views/main/HeaderView.h"

#include "devicelink/RingPresetTree.h"
#include "views/main/Icons.h"
#include "views/main/ProcessorHolder.h"
#include "views/main/RingTextFilter.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"
#include "vocabulary/TreeHelpers.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float labelFontHeight = 22.0f;
constexpr int buttonColumnWidth = 30;
constexpr int buttonSize = 26;
constexpr int margin = 4;

/** The record of a ring's default stored preset, named "New Preset". */
Zerra::action::Standalone defaultRingPreset()
{
    Zerra::action::Standalone record;
    std::strncpy (record.name, Schema::newPresetDisplayName, sizeof (record.name) - 1);
    record.accumulative_movements = true;
    record.active_by_default = true;
    record.midi_channel = 0;
    record.tap_settings = Zerra::action::DefaultTapSettings;
    record.slots = Zerra::action::DefaultSlots;
    return record;
}

/** The record of the default output-module configuration: the default slots without extra MIDI
    messages (the output module drives its outputs, not MIDI). */
Zerra::quintor defaultOutputModule()
{
    Zerra::quintor record;
    record.accumulative_movements = true;
    record.active_by_default = true;
    record.tap_settings = Zerra::action::DefaultTapSettings;
    record.slots = Zerra::action::DefaultSlots;

    for (auto& slot : record.slots)
        std::visit (
            [] (auto& action)
            {
                using Action = std::decay_t<decltype (action)>;

                if constexpr (std::is_same_v<Action, std::pair<Zerra::action::movement, float>>)
                    action.first.aux_midi = {};
                else if constexpr (! std::is_same_v<Action, Zerra::action::none>)
                    action.aux_midi = {};
            },
            slot);

    return record;
}

int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

HeaderView::HeaderView (juce::ValueTree nodeToEdit, juce::UndoManager& undo, const juce::KnownPluginList& knownPlugins)
    : node (std::move (nodeToEdit))
    , undoManager (undo)
    , edited (node)
    , midiStuff (node, undo)
{
    const auto isPreset = node.hasType (ID::PRESET);
    const auto kind = edited.getKind();
    const auto heldByRing = edited.isHeldByRing();

    for (auto* child : std::initializer_list<juce::Component*> { &numberLabel, &nameLabel, &pluginChooser,
                                                                  &pluginWindowButton, &autoOpenButton, &midiStuff,
                                                                  &autoActivateButton, &relAbsButton, &resetButton })
        addAndMakeVisible (child);

    // What each kind of node shows; an invalid node shows what an application preset shows.
    pluginChooser.setVisible (! heldByRing);
    pluginWindowButton.setVisible (! heldByRing);
    autoOpenButton.setVisible (! heldByRing);
    midiStuff.setVisible (kind != Model::EditedNode::Kind::outputModule);
    resetButton.setVisible (heldByRing);

    for (auto* control : std::initializer_list<juce::Component*> { &pluginChooser, &pluginWindowButton,
                                                                    &autoOpenButton, &midiStuff, &autoActivateButton,
                                                                    &relAbsButton, &resetButton })
        control->setLookAndFeel (&lookAndFeel);

    for (auto* label : { &numberLabel, &nameLabel })
    {
        label->setFont (juce::Font (labelFontHeight));
        label->setBorderSize ({});
        label->setMinimumHorizontalScale (1.0f);
    }

    numberLabel.setText (numberText(), juce::dontSendNotification);
    nameLabel.setText (getDisplayName(), juce::dontSendNotification);

    if (isPreset)
    {
        nameLabel.setEditable (true, false, false);

        nameLabel.onEditorShow = [this]
        {
            if (auto* editor = nameLabel.getCurrentTextEditor(); editor != nullptr && edited.isHeldByRing())
                editor->setInputFilter (new MainViews::RingTextFilter(), true);
        };

        nameLabel.onTextChange = [this] { edited.setCustomName (nameLabel.getText(), &undoManager); };
    }

    relAbsButton.setColour (juce::TextButton::textColourOffId, TesselLookAndFeel::white);
    resetButton.setColour (juce::TextButton::textColourOffId, TesselLookAndFeel::white);
    pluginChooser.setColour (juce::ComboBox::outlineColourId, TesselLookAndFeel::presetView);

    pluginChooser.setEnabled (isPreset);
    pluginChooser.setTextWhenNothingSelected ("Select plugin");

    if (isPreset)
        buildPluginMenu (knownPlugins);

    pluginChooser.onChange = [this] { pluginChosen(); };

    Icons::setImages (pluginWindowButton, "OpenPlugin.svg", TesselLookAndFeel::white, TesselLookAndFeel::lightgrey);
    Icons::setImages (autoOpenButton, "AutoOpenPlugin.svg", TesselLookAndFeel::white, TesselLookAndFeel::lightgrey);
    Icons::setImages (autoActivateButton, "AutoActivatePreset.svg", TesselLookAndFeel::white,
                      TesselLookAndFeel::lightgrey);

    autoOpenButton.setToggleState (edited.opensPluginByDefault(), juce::dontSendNotification);
    autoActivateButton.setToggleState (edited.isActiveByDefault(), juce::dontSendNotification);
    relAbsButton.setButtonText (edited.isRelative() ? "Rel" : "Abs");

    autoOpenButton.setClickingTogglesState (true);
    autoActivateButton.setClickingTogglesState (true);

    pluginWindowButton.onClick = [this] { post (new ShowPluginWindow()); };
    autoOpenButton.onClick = [this] { edited.setOpensPluginByDefault (autoOpenButton.getToggleState(), &undoManager); };
    autoActivateButton.onClick = [this]
    { edited.setActiveByDefault (autoActivateButton.getToggleState(), &undoManager); };
    relAbsButton.onClick = [this] { edited.setRelative (! edited.isRelative(), &undoManager); };
    resetButton.onClick = [this] { askThenReset(); };

    nameLabel.setTooltip ("Click to change the name of this preset");
    pluginWindowButton.setTooltip ("Open plugin window");
    autoOpenButton.setTooltip ("Open current plugin automatically");
    autoActivateButton.setTooltip (juce::String ("Auto activate ") + "this preset");
    relAbsButton.setTooltip ("Relative/Absolute ring movements");
    midiStuff.setTooltip ("Midi stuff");
    resetButton.setTooltip ("Reset the functions to their default state");

    node.addListener (this);

    if (isPreset && node.getParent().isValid())
        bankListener = std::make_unique<BankListener> (node.getParent(), [this] { placeChanged(); });
}

HeaderView::~HeaderView()
{
    node.removeListener (this);

    for (auto* control : std::initializer_list<juce::Component*> { &pluginChooser, &pluginWindowButton,
                                                                    &autoOpenButton, &midiStuff, &autoActivateButton,
                                                                    &relAbsButton, &resetButton })
        control->setLookAndFeel (nullptr);
}

HeaderView::BankListener::BankListener (juce::ValueTree bankToWatch, std::function<void()> onReorder)
    : bank (std::move (bankToWatch)), onChange (std::move (onReorder))
{
    bank.addListener (this);
}

HeaderView::BankListener::~BankListener() { bank.removeListener (this); }

void HeaderView::BankListener::changed (const juce::ValueTree& parent)
{
    if (parent == bank)
        onChange();
}

juce::String HeaderView::numberText() const
{
    return node.hasType (ID::PRESET) ? juce::String (edited.getNumber()) + ". " : juce::String();
}

void HeaderView::placeChanged()
{
    const auto number = numberText();

    if (number == numberLabel.getText())
        return;

    // The number column is as wide as its text, and "10. " is wider than "9. ".
    numberLabel.setText (number, juce::dontSendNotification);
    resized();
    repaint();
}

juce::String HeaderView::getDisplayName() const
{
    return node.hasType (ID::PRESET) ? Util::getPresetName (node) : juce::String ("Quintor");
}

void HeaderView::buildPluginMenu (const juce::KnownPluginList& knownPlugins)
{
    pluginChooser.addItem ("None", noneItemId);
    pluginChooser.setItemEnabled (noneItemId, false);

    const auto types = knownPlugins.getTypes();
    auto* menu = pluginChooser.getRootMenu();
    juce::KnownPluginList::addToMenu (*menu, types, juce::KnownPluginList::defaultOrder);

    for (int i = 0; i < types.size(); ++i)
        pluginIdentifiers[AddPlugin::firstMenuItemId + i] = types.getReference (i).createIdentifierString();

    const auto plugin = node.getChildWithName (ID::PLUGIN);

    if (! plugin.isValid() || ! plugin.hasProperty (ID::name))
        return;

    const auto wanted = plugin[ID::id].toString();

    for (juce::PopupMenu::MenuItemIterator items (*menu); items.next();)
    {
        const auto found = pluginIdentifiers.find (items.getItem().itemID);

        if (found != pluginIdentifiers.end() && found->second == wanted)
        {
            pluginChooser.setSelectedId (found->first, juce::dontSendNotification);
            break;
        }
    }

    pluginChooser.setItemEnabled (noneItemId, true);
}

void HeaderView::pluginChosen()
{
    if (pluginChooser.getSelectedId() == noneItemId)
        pluginChooser.setSelectedId (0, juce::dontSendNotification);

    const auto chosen = pluginChooser.getSelectedId();
    pluginChooser.setItemEnabled (noneItemId, chosen > 0);
    resized();

    const auto identifier = pluginIdentifiers.find (chosen);
    post (new AddPlugin (chosen, identifier != pluginIdentifiers.end() ? identifier->second : juce::String()));
}

void HeaderView::post (juce::Message* request)
{
    std::unique_ptr<juce::Message> message (request);

    if (auto* processor = ProcessorHolder::find (*this))
        processor->post (message.release());
}

void HeaderView::askThenReset()
{
    if (edited.getKind() == Model::EditedNode::Kind::outputModule)
    {
        resetToDefault();
        return;
    }

    if (edited.getKind() != Model::EditedNode::Kind::ringPreset)
        return;

    // The reset replaces every preset the ring stores, not only this one: it asks first.
    auto* processor = ProcessorHolder::find (*this);

    if (processor == nullptr)
        return;

    processor->getAlertPresenter().showOkCancel (
        "Reset to default",
        "This replaces all presets stored in the ring by one default preset. Continue?", this,
        [self = juce::WeakReference<HeaderView> (this)] (bool ok)
        {
            if (ok && self != nullptr)
                self->resetToDefault();
        });
}

void HeaderView::resetToDefault()
{
    if (edited.getKind() == Model::EditedNode::Kind::outputModule)
    {
        edited.replaceContent (Util::valueTreeFromQuintor (defaultOutputModule()), &undoManager);
        return;
    }

    if (edited.getKind() != Model::EditedNode::Kind::ringPreset)
        return;

    const auto preset = Util::valueTreeFromStandalone (defaultRingPreset());
    juce::ValueTree bank (ID::PRESET_BANK);
    bank.setProperty (ID::name, Schema::ringBankName, nullptr);
    bank.setProperty (ID::selected_id, preset[ID::id], nullptr);
    bank.appendChild (preset, nullptr);
    edited.replaceRingBank (bank, &undoManager);
}

juce::String HeaderView::chooserText() const
{
    return pluginChooser.getSelectedId() != 0 ? pluginChooser.getText() : pluginChooser.getTextWhenNothingSelected();
}

void HeaderView::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto d = (h - 34) / 2;
    const auto isPreset = node.hasType (ID::PRESET);

    using Track = juce::Grid::TrackInfo;
    using Px = juce::Grid::Px;
    using Fr = juce::Grid::Fr;

    juce::Grid grid;
    grid.templateRows = { Track (Fr (1)) };

    if (isPreset)
    {
        grid.templateColumns.add (Track (Px (textWidth (numberLabel.getFont(), numberLabel.getText()))));
        grid.items.add (juce::GridItem());
    }

    grid.templateColumns.add (Track (Px (10)));
    grid.items.add (juce::GridItem());

    grid.templateColumns.add (Track (Fr (5)));
    grid.items.add (juce::GridItem (nameLabel));

    if (isPreset)
    {
        grid.templateColumns.add (Track (Px (0))); // the chooser's width is known once the others are
        grid.items.add (juce::GridItem (pluginChooser).withMargin (margin));
    }

    const auto chooserColumn = grid.templateColumns.size() - 1;

    if (edited.isHeldByRing())
    {
        grid.templateColumns.add (Track (Px (100)));
        grid.items.add (juce::GridItem (resetButton).withMargin (margin));
    }

    for (auto* control : std::initializer_list<juce::Component*> { &pluginWindowButton, &autoOpenButton,
                                                                    &autoActivateButton, &relAbsButton, &midiStuff })
    {
        if (! control->isVisible())
            continue;

        grid.templateColumns.add (Track (Px (buttonColumnWidth)));
        grid.items.add (juce::GridItem (*control).withWidth (buttonSize).withHeight (buttonSize).withMargin (margin));
    }

    const auto area = juce::Rectangle<int> (8, d, juce::jmax (0, w - 16), juce::jmax (0, h - 2 * d));

    if (isPreset)
    {
        // The chooser is as wide as the instrument's name, but a long name must not take the preset's
        // name its room: the chooser gives way down to half of what the two share, and the preset's
        // name keeps at least its own width or that half.
        auto fixed = 0.0f;

        for (int i = 0; i < grid.templateColumns.size(); ++i)
            if (i != chooserColumn && ! grid.templateColumns.getReference (i).isFractional())
                fixed += grid.templateColumns.getReference (i).getSize();

        const auto shared = juce::jmax (0, area.getWidth() - juce::roundToInt (fixed));
        const auto wanted = textWidth (juce::Font (18.0f), chooserText()) + 34;
        const auto nameWidth = textWidth (nameLabel.getFont(), nameLabel.getText());
        const auto chooserWidth = juce::jmin (wanted, juce::jmax (shared / 2, shared - nameWidth));
        grid.templateColumns.getReference (chooserColumn) = Track (Px (chooserWidth));
    }

    grid.performLayout (area);
}

void HeaderView::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto d = (h - 34) / 2;

    const auto font = numberLabel.getFont();
    g.setColour (TesselLookAndFeel::white);
    g.setFont (font);
    g.drawFittedText (numberLabel.getText(),
                      { 18, d, juce::jmin (textWidth (font, numberLabel.getText()), juce::jmax (0, w)), h - 2 * d },
                      numberLabel.getJustificationType(), 1, 0.0f);

    if (Util::hasParentOfType (node, ID::ZERRA))
    {
        g.setColour (TesselLookAndFeel::grey);
        g.fillRect (0, 0, w, juce::jmin (d, h));
        g.setColour (lookAndFeel.findColour (juce::Label::textColourId));
        g.setFont (juce::Font (14.0f));
        g.drawText (node.hasType (ID::QUINTOR) ? "Quintor Mode Editor" : "Standalone Mode Editor",
                    juce::Rectangle<int> (18, 0, juce::jmax (0, w - 18), juce::jmin (h, 20)),
                    juce::Justification::topLeft, false);
    }
}

void HeaderView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != node && ! tree.isAChildOf (node))
        return;

    if (property == ID::accumulative_movements)
        relAbsButton.setButtonText (static_cast<bool> (tree[property]) ? "Rel" : "Abs");
    else if (property == ID::custom_preset_name)
        showName();
}

void HeaderView::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == node && child.hasType (ID::PLUGIN))
        showName();
}

void HeaderView::showName()
{
    nameLabel.setText (getDisplayName(), juce::dontSendNotification);
    resized(); // the name's width shares the row with the plug-in chooser
}
