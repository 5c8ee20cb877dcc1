#include "views/main/SidebarView.h"

#include "model/NewPreset.h"
#include "platform/BoundedXml.h"
#include "processor/BankFile.h"
#include "processor/ProcessorMessages.h"
#include "views/main/Icons.h"
#include "views/main/PresetImportDialog.h"
#include "vocabulary/Identifiers.h"

SidebarView::NewPresetLookAndFeel::NewPresetLookAndFeel()
{
    setColour (juce::TextButton::buttonColourId, sideBar);
    setColour (juce::TextButton::textColourOnId, grey);
    setColour (juce::Label::textColourId, grey);
}

juce::Font SidebarView::NewPresetLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return boldFont.withHeight (juce::jlimit (0.1f, 10000.0f, (float) juce::jmin (buttonHeight, 30)));
}

void SidebarView::NewPresetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                        bool shouldDrawButtonAsHighlighted, bool)
{
    // Under the mouse the "+" takes the label text colour, which this look-and-feel sets to grey.
    const auto on = button.getToggleState();
    const int colourId = on                              ? int (juce::TextButton::textColourOnId)
                         : shouldDrawButtonAsHighlighted ? int (juce::Label::textColourId)
                                                         : int (juce::TextButton::textColourOffId);
    TesselLookAndFeel::drawButtonText (g, button, findColour (colourId), juce::Justification::centred, false, false);
}

//==============================================================================
SidebarView::SidebarView (const juce::ValueTree& bank, const juce::ValueTree& devices, juce::UndoManager& undo,
                          ProcessorFace& processorFace, bool sidebarVisible)
    : undoManager (undo)
    , processor (processorFace)
    , deviceTree (devices, undo, processorFace)
    , shownBank (bank)
    , presetTree (std::make_unique<PresetTreeView> (bank, undo))
{
    for (auto* child : std::initializer_list<juce::Component*> { &deviceTree, &bankName, presetTree.get(),
                                                                  &newPresetButton, &saveButton, &loadButton })
        addAndMakeVisible (child);

    saveButton.setColour (juce::DrawableButton::backgroundColourId, TesselLookAndFeel::functionBox);
    loadButton.setColour (juce::DrawableButton::backgroundColourId, TesselLookAndFeel::functionBox);

    deviceTree.addComponentListener (this);

    bankName.setText (bank[ID::name].toString(), juce::dontSendNotification);
    bankName.setEditable (true, false, false);
    bankName.setColour (juce::Label::textColourId, TesselLookAndFeel::white);
    bankName.setJustificationType (juce::Justification::centredLeft);
    bankName.setMinimumHorizontalScale (1.0f);
    bankName.onTextChange = [this]
    {
        if (shownBank.isValid())
            shownBank.setProperty (ID::name, bankName.getText(), Model::undoUnlessReplaying (&undoManager));
    };

    newPresetButton.setLookAndFeel (&newPresetLookAndFeel);
    newPresetButton.onClick = [this] { Model::appendNewPreset (shownBank, &undoManager); };

    Icons::setImages (saveButton, "Icon-Save2-01.svg", TesselLookAndFeel::white, TesselLookAndFeel::lightgrey);
    saveButton.onClick = [this] { processor.post (new ShowSaveFileDialog()); };

    Icons::setImages (loadButton, "Icon-Load2-01.svg", TesselLookAndFeel::white, TesselLookAndFeel::lightgrey);
    loadButton.onClick = [this] { showLoadMenu(); };

    setSize (sidebarVisible ? expandedWidth : collapsedWidth, getHeight());

    for (auto* control : std::initializer_list<juce::SettableTooltipClient*> { &bankName, &newPresetButton,
                                                                              &saveButton, &loadButton })
        control->setTooltip ({});
}

SidebarView::~SidebarView()
{
    deviceTree.removeComponentListener (this);
    newPresetButton.setLookAndFeel (nullptr);
}

void SidebarView::showBank (const juce::ValueTree& bank)
{
    bankName.setText (bank[ID::name].toString(), juce::dontSendNotification);
    removeChildComponent (presetTree.get());
    shownBank = bank;
    presetTree = std::make_unique<PresetTreeView> (bank, undoManager);
    addAndMakeVisible (*presetTree);
    resized();
}

void SidebarView::paint (juce::Graphics& g) { g.fillAll (TesselLookAndFeel::sideBar); }

void SidebarView::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto d = juce::jmin (h, juce::jmax (deviceTree.getRowsHeight(), 50) + 25);

    deviceTree.setBounds (0, 0, w, d);
    const auto g = juce::jmin (h - d, 32);
    presetTree->setBounds (0, d + g, w, juce::jmax (0, h - d - g - 40));

    const auto expanded = w >= collapsedWidth + 1;
    bankName.setVisible (expanded);
    saveButton.setVisible (expanded);
    loadButton.setVisible (expanded);

    if (expanded)
    {
        const auto s = juce::jmax (0, g - 6);
        auto left = w > 22 ? w - 22 : 0;

        for (auto* button : std::initializer_list<juce::Button*> { &saveButton, &loadButton, &newPresetButton })
        {
            const auto a = juce::jmin (s, left);
            left -= a;
            button->setBounds (12 + left, d + 5, juce::jmax (0, a - 4), s <= 4 ? 0 : g - 10);
        }

        bankName.setBounds (10, d + 3, left, s);
    }
    else
    {
        const auto r = juce::jmax (0, h - 20);
        const auto e = juce::jmin (r, 30);
        newPresetButton.setBounds (0, r - e, juce::jmax (w, 20), e + 20);
    }
}

void SidebarView::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == &deviceTree && wasResized)
        resized();
}

void SidebarView::showLoadMenu()
{
    juce::PopupMenu menu;
    menu.addItem (loadNew, "Load new");
    menu.addItem (addToBank, "Add to bank");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&loadButton),
                        [self = juce::WeakReference<SidebarView> (this)] (int result)
                        {
                            if (self != nullptr && (result == loadNew || result == addToBank))
                                self->chooseFile (static_cast<LoadChoice> (result));
                        });
}

void SidebarView::chooseFile (LoadChoice choice)
{
    chooser = std::make_unique<juce::FileChooser> (choice == loadNew ? "Load New Preset Bank" : "Add to Preset Bank",
                                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                   "*.xml", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self = juce::WeakReference<SidebarView> (this), choice] (const juce::FileChooser& fc)
                          {
                              if (self != nullptr && fc.getResult() != juce::File())
                                  self->loadFile (choice, fc.getResult());
                          });
}

void SidebarView::loadFile (LoadChoice choice, const juce::File& file)
{
    auto& alerts = processor.getAlertPresenter();
    const auto fileName = file.getFileName();

    if (choice == loadNew)
    {
        // Only a preset bank may replace the bank in use: anything else would leave the application
        // with a bank it cannot work on.
        const auto [result, bank] = BankFile::read (file);

        if (result.failed())
        {
            alerts.showWarning ("Load New Preset Bank",
                                "\"" + fileName + "\" could not be loaded as a preset bank: " + result.getErrorMessage());
            return;
        }

        processor.post (new LoadNewPresetBank (bank));
        return;
    }

    juce::MemoryBlock bytes;
    juce::String error;
    juce::ValueTree tree;

    if (! file.loadFileAsData (bytes))
        error = "the file could not be read";
    else
        tree = BoundedXml::parseTree (bytes.getData(), bytes.getSize(), (size_t) BankFile::maximumFileSize,
                                      BankFile::maximumDepth, error);

    if (! tree.isValid())
    {
        alerts.showWarning ("Add to Preset Bank", "\"" + fileName + "\" could not be read: "
                                                      + (error.isNotEmpty() ? error : juce::String ("it holds no presets")));
        return;
    }

    PresetTreeView_Window::show (file, tree, shownBank, undoManager);
}
