// The editors (X11 UIs) of the faulty test instruments. Like most real LV2 editors, they open their own
// X connection, make a window inside the host's parent window and expect the host to call them only
// with the handle their instantiate gave back.
//
//   no-widget-ui         instantiate fails: it returns no handle and leaves the widget empty
//   resize-on-close-ui   asks the host for a new size on every idle call, and once more while it is
//                        being closed: its cleanup has let go of its window and X connection when it
//                        asks, so a host that answers by resizing the editor through it crashes it
//   crash-in-editor-ui   crashes (SIGSEGV) in instantiate
//   asks-size-ui         makes its window 880 x 360 and asks the host for that size (ui:resize), as
//                        most toolkits do; grows to 960 x 400 in the same way when its gain is turned
//                        up to 0.75 or more
//   resizes-itself-ui    makes its window 840 x 300 without asking (the host finds the size in the
//                        window's geometry); grows to 920 x 380 when its gain is turned up, again
//                        through X alone
//   narrow-ui            makes its window 520 x 200, narrower than the functions' strip, and asks for
//                        that size; grows to 560 x 220 in the same way when its gain is turned up. It
//                        lets go of what it draws with when its window is given any size it did not
//                        ask for (through X or the ui:resize extension), and crashes (SIGSEGV) when it
//                        next draws, which it does on every expose and port event, as a toolkit that
//                        frees its font on a resize and uses it next
//   knows-its-plugin-ui  lays itself out for the plug-in URI that instantiate names, as an editor that
//                        serves several plug-ins of its bundle: 600 x 260 for its own plug-in, asked for
//                        through ui:resize, and growing to 640 x 300 when its gain is turned up; for any
//                        other URI it knows no layout and stays 1 x 1
//   crash-on-instantiate-ui, unmapped-ports-ui  plain editors
//
// Every editor draws a frame along the edges of its window, so a picture of the host's window shows
// whether the whole editor is in view.

#include "TesselFaults.h"

#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace
{
using tessel_faults::Fault;

constexpr uint32_t gainPort = 3;

struct Editor
{
    Fault fault = Fault::none;
    Display* display = nullptr;
    Window window = 0;
    GC gc {};
    const LV2UI_Resize* resize = nullptr;
    int width = 320, height = 200;
    unsigned idleCalls = 0, portEvents = 0;
    bool grown = false;
    bool lostDrawing = false; // narrow-ui: its window was given a size it did not ask for

    // narrow-ui lets go of what it draws with when its window gets a size it did not ask for.
    void sizeGiven (int givenWidth, int givenHeight)
    {
        if (fault == Fault::narrow && (givenWidth != width || givenHeight != height))
            lostDrawing = true;
        else
        {
            width = givenWidth;
            height = givenHeight;
        }
    }

    void drawFrame()
    {
        if (lostDrawing)
            std::raise (SIGSEGV);

        XClearWindow (display, window);
        XSetForeground (display, gc, 0xf0c020);
        XSetLineAttributes (display, gc, 4, LineSolid, CapButt, JoinMiter);
        XDrawRectangle (display, window, gc, 2, 2, (unsigned) width - 4, (unsigned) height - 4);
    }

    void askForSize (int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        XResizeWindow (display, window, (unsigned) width, (unsigned) height);
        XFlush (display);

        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize (resize->handle, width, height);
    }
};

const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp (features[i]->URI, uri) == 0)
            return features[i]->data;

    return nullptr;
}

LV2UI_Handle instantiate (const LV2UI_Descriptor* descriptor, const char* pluginUri, const char*, LV2UI_Write_Function,
                          LV2UI_Controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const auto fault = tessel_faults::faultOf (descriptor->URI);

    if (fault == Fault::noWidget)
        return nullptr;

    if (fault == Fault::crashInEditor)
        std::raise (SIGSEGV);

    const auto* parent = findFeature (features, LV2_UI__parent);

    if (parent == nullptr)
        return nullptr;

    auto* editor = new (std::nothrow) Editor();

    if (editor == nullptr)
        return nullptr;

    editor->fault = fault;
    editor->resize = static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize));
    editor->display = XOpenDisplay (nullptr);

    if (editor->display == nullptr)
    {
        delete editor;
        return nullptr;
    }

    if (fault == Fault::asksSize)
    {
        editor->width = 880;
        editor->height = 360;
    }
    else if (fault == Fault::narrow)
    {
        editor->width = 520;
        editor->height = 200;
    }
    else if (fault == Fault::knowsItsPlugin)
    {
        const auto known = pluginUri != nullptr && std::strcmp (pluginUri, tessel_faults::knowsItsPluginUri) == 0;
        editor->width = known ? 600 : 1;
        editor->height = known ? 260 : 1;
    }
    else if (fault == Fault::resizesItself)
    {
        editor->width = 840;
        editor->height = 300;
    }

    editor->window = XCreateSimpleWindow (editor->display, (Window) reinterpret_cast<std::uintptr_t> (parent), 0, 0,
                                          (unsigned) editor->width, (unsigned) editor->height, 0, 0, 0x404040);
    editor->gc = XCreateGC (editor->display, editor->window, 0, nullptr);
    XStoreName (editor->display, editor->window, descriptor->URI);
    XSelectInput (editor->display, editor->window, ExposureMask | StructureNotifyMask);
    XMapWindow (editor->display, editor->window);
    XSync (editor->display, False); // the window and its size exist before the host looks at them

    *widget = reinterpret_cast<LV2UI_Widget> (static_cast<std::uintptr_t> (editor->window));

    if (fault != Fault::resizesItself && editor->resize != nullptr && editor->resize->ui_resize != nullptr)
        editor->resize->ui_resize (editor->resize->handle, editor->width, editor->height);

    return editor;
}

void cleanup (LV2UI_Handle handle)
{
    auto* editor = static_cast<Editor*> (handle);
    XFreeGC (editor->display, editor->gc);
    XDestroyWindow (editor->display, editor->window);
    XCloseDisplay (editor->display);
    editor->display = nullptr;
    editor->window = 0;

    // As a toolkit that reports a last change of size while it is torn down.
    if (editor->fault == Fault::resizeOnClose && editor->resize != nullptr && editor->resize->ui_resize != nullptr)
        editor->resize->ui_resize (editor->resize->handle, editor->width + 40, editor->height + 20);

    delete editor;
}

// The host sets the editor's size (the ui:resize extension). It uses the editor's window as it is:
// called during the editor's cleanup, it crashes.
int hostResized (LV2UI_Feature_Handle handle, int width, int height)
{
    auto& editor = *static_cast<Editor*> (handle);
    editor.sizeGiven (width, height);
    XResizeWindow (editor.display, editor.window, (unsigned) width, (unsigned) height);
    XFlush (editor.display);
    return 0;
}

// Both callbacks use the handle without checking it, as real editors do: a host that calls them with
// the empty handle of a failed instantiate crashes here.
void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    auto& editor = *static_cast<Editor*> (handle);
    ++editor.portEvents;

    if (editor.fault == Fault::narrow)
        editor.drawFrame();

    // Laid out anew when its gain is turned up, as a toolkit that shows a further panel: it grows, once.
    const auto gainUp = port == gainPort && format == 0 && size == sizeof (float) && *static_cast<const float*> (buffer) >= 0.75f;

    if (! gainUp || std::exchange (editor.grown, true))
        return;

    if (editor.fault == Fault::asksSize)
        editor.askForSize (960, 400);
    else if (editor.fault == Fault::narrow)
        editor.askForSize (560, 220);
    else if (editor.fault == Fault::knowsItsPlugin)
        editor.askForSize (640, 300);
    else if (editor.fault == Fault::resizesItself)
    {
        editor.width = 920;
        editor.height = 380;
        XResizeWindow (editor.display, editor.window, (unsigned) editor.width, (unsigned) editor.height);
        XFlush (editor.display);
    }
}

int idle (LV2UI_Handle handle)
{
    auto& editor = *static_cast<Editor*> (handle);
    ++editor.idleCalls;

    while (XPending (editor.display) > 0)
    {
        XEvent event;
        XNextEvent (editor.display, &event);

        if (event.type == ConfigureNotify)
        {
            editor.sizeGiven (event.xconfigure.width, event.xconfigure.height);
        }
        else if (event.type == Expose && event.xexpose.count == 0)
        {
            editor.drawFrame();
        }
    }

    XFlush (editor.display);

    if (editor.fault == Fault::resizeOnClose)
        editor.askForSize (320 + (int) (editor.idleCalls % 8) * 10, 200 + (int) (editor.idleCalls % 5) * 10);

    return 0;
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    static const LV2UI_Resize resizeInterface { nullptr, hostResized };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;

    return std::strcmp (uri, LV2_UI__resize) == 0 ? &resizeInterface : nullptr;
}

const LV2UI_Descriptor descriptors[] {
    { "http://corvel.invalid/plugins/tessel-faults#no-widget-ui", instantiate, cleanup, portEvent, extensionData },
    { "http://corvel.invalid/plugins/tessel-faults#resize-on-close-ui", instantiate, cleanup, portEvent, extensionData },
    { "http://corvel.invalid/plugins/tessel-faults#crash-on-instantiate-ui", instantiate, cleanup, portEvent, extensionData },
    { "http://corvel.invalid/plugins/tessel-faults#crash-in-editor-ui", instantiate, cleanup, portEvent, extensionData },
    { "http://corvel.invalid/plugins/tessel-faults#unmapped-ports-ui", instantiate, cleanup, portEvent, extensionData },
    { "http://corvel.invalid/plugins/tessel-faults#asks-size-ui", instantiate, cleanup, portEvent, extensionData },
    { "http://corvel.invalid/plugins/tessel-faults#resizes-itself-ui", instantiate, cleanup, portEvent, extensionData },
    { "http://corvel.invalid/plugins/tessel-faults#narrow-ui", instantiate, cleanup, portEvent, extensionData },
    { "http://corvel.invalid/plugins/tessel-faults#knows-its-plugin-ui", instantiate, cleanup, portEvent, extensionData },
};
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index < sizeof (descriptors) / sizeof (descriptors[0]) ? &descriptors[index] : nullptr;
}
