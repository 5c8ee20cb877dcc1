#include "views/main/MainView.h"

#include "model/Root.h"
#include "views/main/AnalyticsOverlay.h"
#include "views/main/BluetoothOverlay.h"
#include "views/main/Icons.h"
#include "views/main/QuitOverlay.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"

namespace
{
constexpr int toggleBand = 30;
constexpr int headerHeight = 65;
constexpr int bottomBand = 30;
constexpr int logoColumn = 117;
constexpr int tooltipInterval = 123;
} // namespace

MainView::MainView (ProcessorFace& processorFace, juce::ValueTree rootNode, juce::UndoManager& undo)
    : processor (processorFace)
    , root (std::move (rootNode))
    , undoManager (undo)
{
    const Model::Root model (root);

    sidebar = std::make_unique<SidebarView> (processor.getPresetBank(), model.getDevices(), undoManager, processor,
                                             model.isSidebarVisible());
    sidebar->setSize (getSidebarWidth(), sidebar->getHeight());

    const auto current = processor.getCurrentPreset();
    header = std::make_unique<HeaderView> (current, undoManager, processor.getKnownPlugins());
    header->setPluginNotice (processor.getPluginNotice());
    content = std::make_unique<MappingListView> (current, undoManager, processor.getPluginParameters());

    addChildComponent (tooltipStrip);
    addChildComponent (loadStrip);

    if (! juce::Desktop::getInstance().getMainMouseSource().isTouch())
        tooltipStrip.startTimer (tooltipInterval);

    for (auto* child : std::initializer_list<juce::Component*> { sidebar.get(), header.get(), content.get(),
                                                                  &sidebarToggle, &logoButton })
        addAndMakeVisible (child);

    processor.getKnownPlugins().addChangeListener (this);
    processor.getRebuildBroadcaster().addChangeListener (this);

    sidebarToggle.onClick = [this]
    {
        Model::Root (root).setSidebarVisible (! Model::Root (root).isSidebarVisible(), &undoManager);
    };
    updateSidebarButton (model.isSidebarVisible());
    sidebarToggle.setTooltip ("Click to collapse/expand the sidebar");

    sidebar->addComponentListener (this);

    logoButton.onClick = [this] { Browser::open (Browser::makerWebSite, alertsWhileShown()); };
    const auto logo = Icons::load ("CorvelLogo.svg", juce::Colours::white);
    logoButton.setImages (logo.get());

    // The alert waits a second for the adapter to settle, and then looks at the status it has by then;
    // the wait is the view's own and ends with it.
    if (const auto status = model.getBluetoothStatus(); status.has_value() && *status != Schema::BluetoothStatus::poweredOn)
        delayedCalls.callAfterDelay (1000, [this] { showAlertForCurrentStatus(); });

    // The question is put one loop turn later, so that the window is up behind it.
    if (model.hasAnsweredAnalytics())
        updateOverlay();
    else
        juce::MessageManager::callAsync ([self = juce::WeakReference<MainView> (this)]
                                         {
                                             if (self != nullptr)
                                                 self->updateOverlay();
                                         });

    root.addListener (this);
}

MainView::~MainView()
{
    root.removeListener (this);
    processor.getKnownPlugins().removeChangeListener (this);
    processor.getRebuildBroadcaster().removeChangeListener (this);

    if (sidebar != nullptr)
        sidebar->removeComponentListener (this);

    masterReference.clear();
    overlay.reset();
}

int MainView::getSidebarWidth() const
{
    // The width follows the flag, not the sidebar's last bounds: a window once narrower than the
    // sidebar gives it its whole width back when it is widened again.
    return Model::Root (root).isSidebarVisible() ? SidebarView::expandedWidth : SidebarView::collapsedWidth;
}

void MainView::updateSidebarButton (bool sidebarVisible)
{
    const auto icon = sidebarVisible ? "collapse_composite-thick-16px.svg" : "expand_composite-thick-16px.svg";
    Icons::setImages (sidebarToggle, icon, TesselLookAndFeel::white, TesselLookAndFeel::grey);
}

void MainView::paint (juce::Graphics& g)
{
    g.fillAll (TesselLookAndFeel::presetView);
    g.setColour (TesselLookAndFeel::sideBar);
    g.fillRect (0, 0, juce::jmin (getSidebarWidth(), getWidth()), getHeight());
}

void MainView::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto S = juce::jmin (getSidebarWidth(), W);
    const auto R = W - S;
    const auto band = juce::jmin (H, toggleBand);

    auto toggleArea = juce::Rectangle<int> (0, 0, S, band);
    sidebarToggle.setBounds (toggleArea.removeFromRight (juce::jmin (S, 45)).reduced (6));
    sidebar->setBounds (0, band, S, H - band);

    const auto h = juce::jmin (H, headerHeight);
    header->setBounds (S, 0, R, h);

    const auto b = juce::jmin (H - h, bottomBand);
    auto bottom = juce::Rectangle<int> (S, H - b, R, b);
    auto logoArea = bottom.removeFromRight (juce::jmin (R, logoColumn));
    logoArea.removeFromRight (12);
    logoArea = logoArea.removeFromRight (juce::jmin (105, logoArea.getWidth()));
    const auto d = (b - 25) / 2;
    logoArea = logoArea.withTrimmedTop (d).withTrimmedBottom (d);
    logoButton.setBounds (logoArea.expanded (6));

    tooltipStrip.setBounds (S + 8, H - b, juce::jmax (0, R - juce::jmin (R, logoColumn) - 8), b);
    loadStrip.setBounds (tooltipStrip.getBounds());
    content->setBounds (S + 8, h + 8, juce::jmax (0, R - 16), juce::jmax (0, H - h - b - 16));

    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());

    repaint();
}

void MainView::refresh (const juce::ValueTree& currentPreset)
{
    removeChildComponent (header.get());
    removeChildComponent (content.get());

    header = std::make_unique<HeaderView> (currentPreset, undoManager, processor.getKnownPlugins());
    header->setPluginNotice (processor.getPluginNotice());
    content = std::make_unique<MappingListView> (currentPreset, undoManager, processor.getPluginParameters());

    addAndMakeVisible (*content, 0);
    addAndMakeVisible (*header, 0);

    const auto editingOutputModule = currentPreset.hasType (ID::QUINTOR);

    for (auto* control : std::initializer_list<juce::Component*> { &sidebar->getPresetTree(), &sidebar->getBankName(),
                                                                    &sidebar->getNewPresetButton(),
                                                                    &sidebar->getLoadButton(), &sidebar->getSaveButton() })
    {
        control->setEnabled (! editingOutputModule);
        control->setAlpha (control->isEnabled() ? 1.0f : 0.5f);
    }

    if (! editingOutputModule)
    {
        const auto bank = currentPreset.getParent();

        if (bank.isValid() && bank != sidebar->getShownBank())
        {
            sidebar->showBank (bank);

            // The new tree takes the state its bank's controls have now.
            sidebar->getPresetTree().setAlpha (sidebar->getPresetTree().isEnabled() ? 1.0f : 0.5f);
        }
    }

    resized();
}

void MainView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.getRebuildBroadcaster() || source == &processor.getKnownPlugins())
        refresh (processor.getCurrentPreset());
}

void MainView::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == sidebar.get() && wasResized)
        resized();
}

void MainView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if ((property == ID::selected && (tree.hasType (ID::ZERRA) || tree.hasType (ID::EMPTY_SLOT)))
        || (property == ID::selected_id && tree.hasType (ID::PRESET_BANK))
        || (property == ID::editing && tree.hasType (ID::ZERRA)))
    {
        refresh (processor.getCurrentPreset());
        return;
    }

    if (tree != root)
        return;

    if (property == ID::sidebar_visible)
    {
        sidebarVisibilityChanged();
    }
    else if (property == ID::bluetooth_overlay_visible || property == ID::analytics_enabled
             || property == ID::is_quitting)
    {
        updateOverlay();
    }
    else if (property == ID::bluetooth_status)
    {
        if (Model::Root (root).getBluetoothStatus() == Schema::BluetoothStatus::poweredOn)
            bluetoothAlert.dismiss();
        else
            juce::MessageManager::callAsync ([self = juce::WeakReference<MainView> (this)]
                                             {
                                                 if (self != nullptr)
                                                     self->showAlertForCurrentStatus();
                                             });
    }
}

void MainView::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (ID::ZERRA) && static_cast<bool> (child[ID::selected]))
        refresh (processor.getCurrentPreset());
}

void MainView::sidebarVisibilityChanged()
{
    Model::Root model (root);
    const auto visible = model.isSidebarVisible();
    model.closeRingSettings();
    sidebar->setSize (getSidebarWidth(), sidebar->getHeight());
    updateSidebarButton (visible);
    resized();
}

void MainView::updateOverlay()
{
    const Model::Root model (root);

    if (model.isQuitting())
    {
        if (dynamic_cast<QuitOverlay*> (overlay.get()) == nullptr)
        {
            setOverlay (std::make_unique<QuitOverlay> (root));
            overlay->enterModalState (false);
        }
    }
    else if (! model.hasAnsweredAnalytics())
    {
        if (dynamic_cast<AnalyticsOverlay*> (overlay.get()) == nullptr)
            setOverlay (std::make_unique<AnalyticsOverlay> (root));
    }
    else if (model.isBluetoothOverlayVisible())
    {
        if (dynamic_cast<BluetoothOverlay*> (overlay.get()) == nullptr)
            setOverlay (std::make_unique<BluetoothOverlay> (root));
    }
    else if (overlay != nullptr)
    {
        setOverlay (nullptr);
    }
}

void MainView::setOverlay (std::unique_ptr<juce::Component> newOverlay)
{
    if (overlay != nullptr)
        removeChildComponent (overlay.get());

    overlay = std::move (newOverlay);

    if (overlay != nullptr)
        addAndMakeVisible (*overlay);

    resized();
}

void MainView::showAlertForCurrentStatus()
{
    // The status is read when the alert is due, not when it was asked for: an adapter that came up
    // in between needs no alert.
    const Model::Root model (root);
    const auto status = model.getBluetoothStatus();

    // Nor during a quit: the window goes, and the alert would stand over what the quit says.
    if (status.has_value() && *status != Schema::BluetoothStatus::poweredOn && ! model.isQuitting())
        showBluetoothAlertWindow (*status);
}

void MainView::showBluetoothAlertWindow (AdapterStatus status)
{
    bluetoothAlert.show (status, this, alertsWhileShown());
}

Browser::PresenterSource MainView::alertsWhileShown()
{
    return [self = juce::WeakReference<MainView> (this)]() -> AlertPresenter*
    {
        return self != nullptr ? &self->processor.getAlertPresenter() : nullptr;
    };
}
