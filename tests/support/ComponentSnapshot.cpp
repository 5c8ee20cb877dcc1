#include "ComponentSnapshot.h"

#include "TestSupport.h"
#include "platform/InputClock.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace tessel::test
{
namespace
{
// Where snapshot windows open on the (virtual) screen, and where the pointer goes when it leaves.
constexpr int windowLeft = 40;
constexpr int windowTop = 40;

juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers,
                                 int numberOfClicks)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             position,
             now,
             numberOfClicks,
             false };
}

juce::Point<float> localPoint (const juce::Component& target, std::optional<juce::Point<int>> localPosition)
{
    return localPosition.value_or (target.getLocalBounds().getCentre()).toFloat();
}

/** The window a snapshot shows its component in. It counts its paints: each paint of the window draws
    every area asked for until then, so the first paint after an area was asked shows whatever was
    asked before it. */
class SnapshotWindow final : public juce::Component
{
public:
    SnapshotWindow() : juce::Component ("snapshot window") {}

    // Called last in every paint of the window, whatever area it draws.
    void paintOverChildren (juce::Graphics&) override { ++paints; }

    int paints = 0;
};
} // namespace

bool waitUntilShown (juce::Component& inWindow)
{
    auto* window = dynamic_cast<SnapshotWindow*> (inWindow.getTopLevelComponent());

    if (window == nullptr || window->getPeer() == nullptr)
    {
        ADD_FAILURE() << "waitUntilShown needs a component shown in a snapshot's window";
        return false;
    }

    // The window paints its areas on a timer of its own, and not while the display has yet to take the
    // last image it was sent: a pixel asked for now is drawn together with every area asked before.
    const auto before = window->paints;
    window->repaint (0, 0, 1, 1);

    if (pumpUntil ([window, before] { return window->paints != before; }, 5000))
        return true;

    ADD_FAILURE() << "the window did not paint within 5 s";
    return false;
}

juce::int64 pressTimeNow()
{
    const auto asked = InputClock::now();
    auto now = asked;

    // Within a millisecond; the cap only keeps a clock that stood still from hanging the test.
    for (int tries = 0; tries < 100000 && ! InputClock::isBefore (asked, now); ++tries)
    {
        juce::Thread::yield();
        now = InputClock::now();
    }

    return now.toMilliseconds();
}

bool hasDisplay()
{
    static const bool available = []
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        XCloseDisplay (display);
        return true;
    }();

    return available;
}

juce::File writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = outputFolder().getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const auto written = stream.openedOk() && image.isValid() && png.writeImageToStream (image, stream);
    EXPECT_TRUE (written) << "could not write " << file.getFullPathName();
    return file;
}

juce::Image renderComponent (juce::Component& component, float scale)
{
    if (component.getWidth() <= 0 || component.getHeight() <= 0)
        return {};

    // createComponentSnapshot paints the component as it would be drawn in its window, children
    // and effects included, but without the parents' backgrounds.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::Image renderPopupMenu (const juce::PopupMenu& menu, juce::LookAndFeel& lookAndFeel, int width,
                             int highlightedItemId, int standardItemHeight)
{
    struct Row
    {
        const juce::PopupMenu::Item* item;
        int height;
    };

    std::vector<Row> rows;
    auto idealWidth = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        auto itemWidth = 0;
        auto itemHeight = 0;

        if (item.customComponent != nullptr)
            item.customComponent->getIdealSize (itemWidth, itemHeight);
        else
            lookAndFeel.getIdealPopupMenuItemSize (item.text, item.isSeparator, standardItemHeight, itemWidth, itemHeight);

        idealWidth = juce::jmax (idealWidth, itemWidth);
        rows.push_back ({ &item, itemHeight });
    }

    const auto menuWidth = width > 0 ? width : idealWidth + 2 * lookAndFeel.getPopupMenuBorderSize();
    auto menuHeight = 2 * lookAndFeel.getPopupMenuBorderSize();

    for (const auto& row : rows)
        menuHeight += row.height;

    if (menuWidth <= 0 || menuHeight <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, menuWidth, menuHeight, true);
    juce::Graphics g (image);
    lookAndFeel.drawPopupMenuBackground (g, menuWidth, menuHeight);

    auto y = lookAndFeel.getPopupMenuBorderSize();
    const auto x = lookAndFeel.getPopupMenuBorderSize();

    for (const auto& row : rows)
    {
        const auto& item = *row.item;
        const auto area = juce::Rectangle<int> (x, y, menuWidth - 2 * x, row.height);
        const auto highlighted = item.itemID != 0 && item.itemID == highlightedItemId && item.isEnabled;

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);

        if (item.isSectionHeader)
        {
            lookAndFeel.drawPopupMenuSectionHeader (g, area, item.text);
        }
        else if (item.customComponent != nullptr)
        {
            auto& custom = *item.customComponent;
            custom.setBounds (area.withZeroOrigin());
            g.setOrigin (area.getPosition());
            custom.paintEntireComponent (g, true);
        }
        else
        {
            lookAndFeel.drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, highlighted, item.isTicked,
                                           item.subMenu != nullptr, item.text, item.shortcutKeyDescription,
                                           item.image.get(), item.colour == juce::Colour() ? nullptr : &item.colour);
        }

        y += row.height;
    }

    return image;
}

//==============================================================================
ComponentSnapshot::ComponentSnapshot (juce::Component& contentToShow, int width, int height, Mode mode)
    : content (contentToShow)
{
    if (mode == Mode::windowIfPossible && hasDisplay())
    {
        window = std::make_unique<SnapshotWindow>();
        window->addAndMakeVisible (content);
        window->setBounds (windowLeft, windowTop, juce::jmax (1, width), juce::jmax (1, height));
        window->addToDesktop (0);
        window->setVisible (true);
        window->toFront (false);
    }

    setSize (width, height);

    if (window != nullptr)
    {
        pumpUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }, 2000);

        // Take the keyboard focus, as an application window would: pop-up menus close themselves
        // at once while no window of the process is active.
        window->toFront (true);
        pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 1000);
    }

    pump();
}

ComponentSnapshot::ComponentSnapshot (std::unique_ptr<juce::Component> contentToShow, int width, int height, Mode mode)
    : ComponentSnapshot (*contentToShow, width, height, mode)
{
    owned = std::move (contentToShow);
}

ComponentSnapshot::~ComponentSnapshot()
{
    dismissPopupMenus();

    if (window != nullptr)
    {
        if (buttonDown)
            release();

        moveMouseAway();
        window->removeChildComponent (&content);
        window->removeFromDesktop();
        window.reset();
        pump (10);
    }
}

void ComponentSnapshot::setSize (int width, int height)
{
    if (window != nullptr)
        window->setSize (juce::jmax (1, width), juce::jmax (1, height));

    content.setBounds (0, 0, width, height);
    pump();
}

void ComponentSnapshot::pump (int milliseconds) const
{
    pumpMessages (milliseconds);
}

juce::Image ComponentSnapshot::capture (float scale) const
{
    return renderComponent (content, scale);
}

juce::File ComponentSnapshot::save (const juce::String& name, float scale) const
{
    return writePng (capture (scale), name);
}

//==============================================================================
juce::Point<float> ComponentSnapshot::peerPositionOf (juce::Component& target,
                                                      std::optional<juce::Point<int>> localPosition) const
{
    return window->getLocalPoint (&target, localPoint (target, localPosition));
}

void ComponentSnapshot::sendMouse (juce::Point<float> peerPosition, juce::ModifierKeys modifiers)
{
    auto* peer = window->getPeer();

    if (peer == nullptr)
    {
        ADD_FAILURE() << "the snapshot window has no peer";
        return;
    }

    // Keep the real pointer where the events say it is: JUCE polls it for pop-up menus and for
    // the fake mouse moves it sends after layout changes. A warp to the same spot makes no event.
    if (! lastPeerPosition.has_value() || *lastPeerPosition != peerPosition)
        juce::Desktop::setMousePosition (peer->localToGlobal (peerPosition).roundToInt());

    lastPeerPosition = peerPosition;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons()
                                               .withFlags (modifiers.getRawFlags());

    // Stamped as the system's events are, on the display's clock.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peerPosition,
                            juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, pressTimeNow());
}

void ComponentSnapshot::hover (juce::Component& target, std::optional<juce::Point<int>> localPosition)
{
    if (window != nullptr)
    {
        sendMouse (peerPositionOf (target, localPosition), {});
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&target))
    {
        button->setState (juce::Button::buttonOver);
    }
    else
    {
        const auto event = makeMouseEvent (target, localPoint (target, localPosition), {}, 0);
        target.mouseEnter (event);
        target.mouseMove (event);
    }

    pump();
}

void ComponentSnapshot::moveMouseAway()
{
    if (window != nullptr)
    {
        // A point below and right of the window, still on the screen.
        sendMouse ({ (float) window->getWidth() + 30.0f, (float) window->getHeight() + 30.0f }, {});
    }
    else
    {
        std::function<void (juce::Component&)> leave = [&leave] (juce::Component& c)
        {
            if (auto* button = dynamic_cast<juce::Button*> (&c))
                button->setState (juce::Button::buttonNormal);

            for (auto* child : c.getChildren())
                leave (*child);
        };

        leave (content);
    }

    pump();
}

void ComponentSnapshot::click (juce::Component& target, std::optional<juce::Point<int>> localPosition,
                               juce::ModifierKeys modifiers)
{
    if (window != nullptr)
    {
        const auto position = peerPositionOf (target, localPosition);
        sendMouse (position, modifiers.withoutMouseButtons());
        pump (10);
        waitUntilShown (*window);
        sendMouse (position, modifiers.withoutMouseButtons().withFlags (juce::ModifierKeys::leftButtonModifier));
        sendMouse (position, modifiers.withoutMouseButtons());
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&target))
    {
        button->triggerClick();
    }
    else
    {
        const auto point = localPoint (target, localPosition);
        const auto down = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
        target.mouseDown (makeMouseEvent (target, point, down, 1));
        target.mouseUp (makeMouseEvent (target, point, down, 1));
    }

    pump();
}

void ComponentSnapshot::press (juce::Component& target, std::optional<juce::Point<int>> localPosition)
{
    if (window == nullptr)
    {
        ADD_FAILURE() << "press() needs a window (no X display)";
        return;
    }

    const auto position = peerPositionOf (target, localPosition);
    sendMouse (position, {});
    pump (20); // let the pointer warp's own motion event arrive before the button goes down
    waitUntilShown (*window);
    sendMouse (position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    buttonDown = true;
    pump();
}

void ComponentSnapshot::release()
{
    if (window == nullptr || ! buttonDown)
        return;

    sendMouse (lastPeerPosition.value_or (juce::Point<float>()), {});
    buttonDown = false;
    pump();
}

//==============================================================================
juce::Component* ComponentSnapshot::findOpenPopupMenu()
{
    auto& desktop = juce::Desktop::getInstance();

    for (auto i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
            return c;

    return nullptr;
}

juce::Image ComponentSnapshot::capturePopupMenu (int timeoutMilliseconds) const
{
    if (! pumpUntil ([] { return findOpenPopupMenu() != nullptr; }, timeoutMilliseconds))
        return {};

    pump (50);

    if (auto* menu = findOpenPopupMenu())
        return renderComponent (*menu);

    return {};
}

juce::Image ComponentSnapshot::capturePopupMenu (const juce::PopupMenu& menu, juce::Component& target,
                                                 int highlightedItemId)
{
    if (window != nullptr)
    {
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));

        if (pumpUntil ([] { return findOpenPopupMenu() != nullptr; }, 2000))
        {
            auto* menuWindow = findOpenPopupMenu();

            if (highlightedItemId != 0)
            {
                // The menu's rows are its children, one per item, in the menu's order.
                auto index = 0;

                for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
                {
                    if (it.getItem().itemID == highlightedItemId && index < menuWindow->getNumChildComponents())
                    {
                        auto* row = menuWindow->getChildComponent (index);
                        juce::Desktop::setMousePosition (row->localPointToGlobal (row->getLocalBounds().getCentre()));
                        break;
                    }
                }
            }

            pump (150); // the menu follows the pointer from its own timer
            juce::Image image;

            if (auto* stillOpen = findOpenPopupMenu())
                image = renderComponent (*stillOpen);
            else
                ADD_FAILURE() << "the pop-up menu closed by itself";

            dismissPopupMenus();
            moveMouseAway();
            return image;
        }
    }

    return renderPopupMenu (menu, target.getLookAndFeel(), 0, highlightedItemId);
}

void ComponentSnapshot::dismissPopupMenus()
{
    if (juce::PopupMenu::dismissAllActiveMenus())
        pumpUntil ([] { return findOpenPopupMenu() == nullptr; }, 1000);
}
} // namespace tessel::test
