#include "processor/PluginWindow.h"

#include "look/TesselLookAndFeel.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"
#include "platform/ThreadChecks.h"

#include <algorithm>

namespace
{
constexpr int minimumContentWidth = 800;
constexpr int maximumButtonWidth = 200;
constexpr int buttonInset = 4;
constexpr int textLeft = 30;

/** The frame a window manager gives a window with a native title bar, as it gave it to the first such
    window it has framed (the main window); none while there is none. */
juce::BorderSize<int> frameOfTitledWindows()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->isUsingNativeTitleBar())
            if (auto* peer = window->getPeer())
                if (const auto frame = peer->getFrameSizeIfPresent(); frame && ! (*frame).isEmpty())
                    return *frame;

    return {};
}

/** The application's main window, when it is the first top-level window and not a plug-in window. */
juce::Component* getMainWindowContent()
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (juce::TopLevelWindow::getTopLevelWindow (0));

    if (window == nullptr || dynamic_cast<PluginWindow*> (window) != nullptr)
        return nullptr;

    return window->getContentComponent();
}

/** The framework's keyboard traverser without a default component, and without the stops that would
    show the focus mark where the one around them shows it: a component that takes the focus and covers
    the same area as a component around it that takes it as well (the framework's list of parameters is
    a tree that takes the focus, filled by a scrolling view that takes it too). */
class TraverserWithoutDefault final : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }

    juce::Component* getNextComponent (juce::Component* current) override
    {
        return skipCovered (current, [this] (juce::Component* c) { return KeyboardFocusTraverser::getNextComponent (c); });
    }

    juce::Component* getPreviousComponent (juce::Component* current) override
    {
        return skipCovered (current, [this] (juce::Component* c) { return KeyboardFocusTraverser::getPreviousComponent (c); });
    }

    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        auto all = KeyboardFocusTraverser::getAllComponents (parent);
        all.erase (std::remove_if (all.begin(), all.end(), [] (juce::Component* c) { return coversAStopAround (*c); }), all.end());
        return all;
    }

private:
    /** Whether a component around it that takes the focus covers the same area. */
    static bool coversAStopAround (juce::Component& component)
    {
        const auto area = component.getScreenBounds();

        for (auto* around = component.getParentComponent(); around != nullptr; around = around->getParentComponent())
            if (around->getWantsKeyboardFocus() && around->getScreenBounds() == area)
                return true;

        return false;
    }

    template <typename Step>
    static juce::Component* skipCovered (juce::Component* current, Step&& step)
    {
        auto* next = step (current);

        while (next != nullptr && next != current && coversAStopAround (*next))
            next = step (next);

        return next;
    }
};
} // namespace

//==============================================================================
PluginWindow::WindowComponent::WindowComponent (juce::AudioProcessorEditor* editorToOwn,
                                                const juce::ValueTree& presetToShow)
    : editor (editorToOwn)
    , preset (presetToShow)
    , editorFillsWidth (dynamic_cast<juce::GenericAudioProcessorEditor*> (editorToOwn) != nullptr)
{
    addAndMakeVisible (*editor);
    addMouseListener (&clickListener, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    preset.addListener (this);
    editor->addComponentListener (this);
    setSize (juce::jmax (editor->getWidth(), minimumContentWidth), editor->getHeight() + stripHeight);
    buttons = std::make_unique<MappingButtons> (*this, preset);
    resized();
}

PluginWindow::WindowComponent::~WindowComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    focusMark.reset();
    removeMouseListener (&clickListener);
    preset.removeListener (this);
    editor->removeComponentListener (this);

    // The plug-in forgets this editor before it goes; then the buttons go, last first, then the look.
    editor->processor.editorBeingDeleted (editor.get());
    editor.reset();
}

//==============================================================================
PluginWindow::WindowComponent::MappingButtons::MappingButtons (WindowComponent& ownerToUse, const juce::ValueTree& presetToMirror)
    : ChildrenList (presetToMirror)
    , owner (ownerToUse)
{
    rebuild();
}

bool PluginWindow::WindowComponent::MappingButtons::isSuitableType (const juce::ValueTree& child) const
{
    return child.hasType (ID::MAPPING);
}

std::unique_ptr<juce::DrawableButton>
    PluginWindow::WindowComponent::MappingButtons::createObject (const juce::ValueTree& child)
{
    return owner.createMappingButton (child);
}

void PluginWindow::WindowComponent::MappingButtons::objectAdded (juce::DrawableButton& button, int)
{
    owner.addAndMakeVisible (button);
    owner.resized();
}

void PluginWindow::WindowComponent::MappingButtons::objectAboutToBeRemoved (juce::DrawableButton& button)
{
    owner.removeChildComponent (&button);
}

void PluginWindow::WindowComponent::MappingButtons::objectRemoved() { owner.resized(); }

void PluginWindow::WindowComponent::MappingButtons::objectOrderChanged() { owner.resized(); }

std::unique_ptr<juce::DrawableButton>
    PluginWindow::WindowComponent::createMappingButton (const juce::ValueTree& mapping)
{
    auto button =
        std::make_unique<juce::DrawableButton> (mapping[ID::parameter_name].toString(), juce::DrawableButton::ImageRaw);
    button->setComponentID (mapping[ID::id].toString());
    button->setClickingTogglesState (true);
    button->setToggleState (mapping[ID::speed_mapping], juce::dontSendNotification);

    if (const auto icon = action_icons.find (static_cast<int> (mapping[ID::type])); icon != action_icons.end())
    {
        if (auto drawable = Util::loadSVG (icon->second))
        {
            button->setImages (drawable.get());
            button->setLookAndFeel (&lookAndFeel);
        }
    }

    auto* raw = button.get();
    button->onClick = [this, raw] { buttonClicked (*raw); };
    return button;
}

juce::DrawableButton* PluginWindow::WindowComponent::getButton (const juce::ValueTree& mapping) const
{
    return buttons->getObjectFor (mapping);
}

void PluginWindow::WindowComponent::resized()
{
    const auto width = getWidth();
    const auto strip = juce::jmin (getHeight(), stripHeight);

    if (buttons != nullptr && ! buttons->isEmpty())
    {
        const auto slotWidth =
            (int) juce::jmin ((float) maximumButtonWidth, (float) width * (1.0f / (float) buttons->size()));
        auto x = 0;

        for (auto* button : buttons->getObjects())
        {
            const auto slot = juce::jmax (0, juce::jmin (slotWidth, width - x));
            button->setBounds (x + buttonInset, buttonInset, juce::jmax (slot - 2 * buttonInset, 0),
                               juce::jmax (strip - 2 * buttonInset, 0));
            x += slot;
        }
    }

    // A plug-in's own editor keeps the size it asked for, also in a content widened for the strip: an
    // editor given another size redraws at it, and some break on that (an LV2 UI that drops its font
    // when its window is resized, then draws with it). The generic editor lays itself out for any size.
    if (editorFillsWidth)
        editor->setBounds (0, strip, width, getHeight() - strip);
    else
        editor->setTopLeftPosition (0, strip);
}

void PluginWindow::WindowComponent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    setSize (editor->getWidth(), editor->getHeight() + stripHeight);

    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<WindowComponent> (this)]
        {
            if (safe != nullptr)
                safe->resized();
        });
}

void PluginWindow::WindowComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    if (! tree.hasType (ID::MAPPING) || ! tree.isAChildOf (preset))
        return;

    auto* button = getButton (tree);

    if (button == nullptr)
        return;

    if (property == ID::parameter_name)
    {
        const auto text = tree[ID::parameter_name].toString();

        if (button->getButtonText() != text)
        {
            button->setButtonText (text);
            button->repaint();
        }
    }
    else if (property == ID::speed_mapping)
    {
        button->setToggleState (tree[ID::speed_mapping], juce::dontSendNotification);
    }
}

void PluginWindow::WindowComponent::buttonClicked (juce::DrawableButton& button)
{
    const auto mapping = buttons->getTree (buttons->indexOf (&button));

    if (! mapping.isValid())
        return;

    // One function is armed at a time.
    for (auto child : preset)
        if (child != mapping && child.hasType (ID::MAPPING))
            child.setProperty (ID::speed_mapping, false, nullptr);

    auto armed = mapping;
    armed.setProperty (ID::speed_mapping, button.getToggleState(), nullptr);
}

bool PluginWindow::WindowComponent::keyPressed (const juce::KeyPress& key)
{
    // Tab and Shift+Tab move the focus here rather than in the framework, which moves it after every
    // component has passed the key on, so that the component reached is known to have come by Tab.
    if (key.isKeyCode (juce::KeyPress::tabKey)
        && ! key.getModifiers().withoutMouseButtons().withoutFlags (juce::ModifierKeys::shiftModifier).isAnyModifierKeyDown())
    {
        moveFocusByTab (! key.getModifiers().isShiftDown());
        return true;
    }

    // Keys the editor leaves alone play on in the main window (its computer keyboard, for instance).
    if (auto* content = getMainWindowContent())
        return content->keyPressed (key);

    return false;
}

bool PluginWindow::WindowComponent::keyStateChanged (bool isKeyDown)
{
    if (auto* content = getMainWindowContent())
        return content->keyStateChanged (isKeyDown);

    return false;
}

std::unique_ptr<juce::ComponentTraverser> PluginWindow::WindowComponent::createKeyboardFocusTraverser()
{
    // Asked for by every component inside that is no keyboard focus container of its own. Without a
    // default component, a click on a background, a caption or a slider goes on up to the editor (when
    // it takes the focus), a list around it, or the window, instead of to the first control inside the
    // part clicked, which Return would then trigger.
    return std::make_unique<TraverserWithoutDefault>();
}

void PluginWindow::WindowComponent::moveFocusByTab (bool forwards)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && isParentOf (focused))
    {
        focused->moveKeyboardFocusToSibling (forwards);
    }
    else if (auto* window = getTopLevelComponent(); focused == window)
    {
        // The window itself holds the focus (its title bar was clicked): Tab enters its controls.
        const auto all = TraverserWithoutDefault().getAllComponents (window);

        if (! all.empty())
            (forwards ? all.front() : all.back())->grabKeyboardFocus();
    }

    focused = juce::Component::getCurrentlyFocusedComponent();
    marked = focused != nullptr && isParentOf (focused) ? focused : nullptr;
    updateFocusMark();
}

void PluginWindow::WindowComponent::ClickListener::mouseDown (const juce::MouseEvent& event)
{
    if (event.originalComponent == nullptr)
        return;

    owner.takeFocusFromControlsBeside (*event.originalComponent);

    // A click on a control, or on a part of it that takes no focus of its own (the text of a list
    // box), marks it; a click beside the controls (the editor's background or a list's rows) marks
    // nothing, wherever it leaves the focus.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto onControl = focused != nullptr && focused != owner.editor.get() && owner.isParentOf (focused)
                           && (focused == event.originalComponent || event.originalComponent->getParentComponent() == focused);
    owner.marked = onControl ? focused : nullptr;
    owner.updateFocusMark();
}

void PluginWindow::WindowComponent::globalFocusChanged (juce::Component*) { updateFocusMark(); }

void PluginWindow::WindowComponent::updateFocusMark()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || focused != marked.getComponent() || ! focused->isShowing())
    {
        focusMark.reset();
        return;
    }

    if (focusMark != nullptr && markOwner == focused)
        return;

    focusMark = focused->getLookAndFeel().createFocusOutlineForComponent (*focused);
    markOwner = focused;

    if (focusMark != nullptr)
        focusMark->setOwner (focused);
}

void PluginWindow::WindowComponent::takeFocusFromControlsBeside (juce::Component& clicked)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // The focus is with the component clicked, one around it, or outside the content.
    if (focused == nullptr || ! isParentOf (focused) || focused == &clicked || focused->isParentOf (&clicked))
        return;

    // The framework leaves the focus with a control inside the part clicked, when one has it: a click
    // beside a switch of a parameter list, in the list.
    auto* target = &clicked;
    while (target != this && target != nullptr && ! target->getWantsKeyboardFocus())
        target = target->getParentComponent();

    if (target == this || target == nullptr)
        target = getTopLevelComponent();

    target->grabKeyboardFocus();
}

void PluginWindow::WindowComponent::CustomLookAndFeel::drawDrawableButton (juce::Graphics& g,
                                                                           juce::DrawableButton& button,
                                                                           bool isMouseOver, bool isButtonDown)
{
    g.fillAll (button.getToggleState() ? TesselLookAndFeel::brown
                                       : (isMouseOver ? TesselLookAndFeel::darkgrey : TesselLookAndFeel::black));
    g.setColour (findColour (isButtonDown ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.drawFittedText (button.getButtonText(), textLeft, 0, juce::jmax (0, button.getWidth() - textLeft),
                      button.getHeight(), juce::Justification::centredLeft, 1, 1.0f);
}

std::unique_ptr<juce::FocusOutline>
    PluginWindow::WindowComponent::CustomLookAndFeel::createFocusOutlineForComponent (juce::Component&)
{
    return TesselLookAndFeel::createFocusMark (TesselLookAndFeel::white);
}

//==============================================================================
PluginWindow::PluginWindow (Node::Ptr nodeToShow, const juce::ValueTree& preset)
    : juce::DocumentWindow (
        nodeToShow->getProcessor()->getName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
    , node (std::move (nodeToShow))
    , nodeId (node->nodeID)
{
    if (const auto plugin = preset.getChildWithName (ID::PLUGIN); plugin.hasProperty (ID::name))
        setName (plugin[ID::name].toString());

    auto* processor = node->getProcessor();
    auto* editor = processor->createEditorIfNeeded();

    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (*processor);

    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (new WindowComponent (editor, preset), true);

    auto& random = juce::Random::getSystemRandom();
    const auto x = random.nextInt (500);
    setTopLeftPosition (x, random.nextInt (500));
}

PluginWindow::~PluginWindow() { clearContentComponent(); }

std::optional<juce::BorderSize<int>> PluginWindow::getFrameOfFramedWindow() const
{
    if (const auto* peer = getPeer())
        if (const auto known = peer->getFrameSizeIfPresent(); known && ! (*known).isEmpty())
            return *known;

    return std::nullopt;
}

juce::Point<int> PluginWindow::getFramePosition() const
{
    // A window that has been framed knows its frame, and its position is that of its own area inside
    // the frame, also while it is hidden. A window manager puts the top-left corner of the frame of a
    // window not framed yet where the window asks to be.
    if (const auto frame = getFrameOfFramedWindow())
        return getPosition() - juce::Point<int> (frame->getLeft(), frame->getTop());

    return getPosition();
}

void PluginWindow::placeInsideWorkArea()
{
    // A window not framed yet gets the frame the other titled windows have.
    const auto framedBefore = getFrameOfFramedWindow();
    const auto frame = framedBefore ? *framedBefore : frameOfTitledWindows();
    const auto framePosition = getFramePosition();

    const auto framed = juce::Rectangle<int> (getWidth() + frame.getLeftAndRight(), getHeight() + frame.getTopAndBottom())
                            .withPosition (framePosition);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (framed);

    if (display == nullptr)
        return;

    setTopLeftPosition (getPosition() + framed.constrainedWithin (display->userArea).getPosition() - framePosition);
}

void PluginWindow::setFramePosition (juce::Point<int> framePosition)
{
    setTopLeftPosition (getPosition() + framePosition - getFramePosition());
}

juce::ValueTree PluginWindow::getPreset() const
{
    if (auto* content = getWindowComponent())
        return content->getPreset();

    return {};
}

PluginWindow::WindowComponent* PluginWindow::getWindowComponent() const noexcept
{
    return dynamic_cast<WindowComponent*> (getContentComponent());
}

void PluginWindow::closeButtonPressed() { setVisible (false); }

bool PluginWindow::keyPressed (const juce::KeyPress& key)
{
    // With the focus inside the content the key has passed the content on its way up already.
    if (auto* content = getWindowComponent(); content != nullptr && ! content->hasKeyboardFocus (true))
        return content->keyPressed (key);

    return DocumentWindow::keyPressed (key);
}

bool PluginWindow::keyStateChanged (bool isKeyDown)
{
    if (auto* content = getWindowComponent(); content != nullptr && ! content->hasKeyboardFocus (true))
        return content->keyStateChanged (isKeyDown);

    return DocumentWindow::keyStateChanged (isKeyDown);
}
