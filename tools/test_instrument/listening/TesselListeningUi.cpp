// The editor (an X11 UI) of the listening test instrument. It makes a plain window inside the host's
// parent window and records, per control port, how often the host called its port_event with a value
// and the last value it was given. A test that hosts the instrument in its own process reads that record
// through tessel_listening_port_events, looked up in this library once the host has loaded it.
// It lays itself out for its gain, as a toolkit that shows a further row: 240 x 160 while the gain is
// 0.75 or more, 240 x 120 below, each size given to its window and asked of the host (ui:resize) when
// the host tells it a new gain, whether or not its window is showing.

#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t portCount = 5;
constexpr uint32_t gainPort = 3;
constexpr int editorWidth = 240, editorHeight = 120, grownEditorHeight = 160;

// Written by port_event on the host's message thread; read by the test, possibly from another thread.
std::atomic<unsigned> portEvents[portCount] {};
std::atomic<float> lastValues[portCount] {};

struct Editor
{
    Display* display = nullptr;
    Window window = 0;
    const LV2UI_Resize* resize = nullptr;
    int height = editorHeight;

    void setHeight (int newHeight)
    {
        if (newHeight == height)
            return;

        height = newHeight;
        XResizeWindow (display, window, (unsigned) editorWidth, (unsigned) height);
        XFlush (display);

        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize (resize->handle, editorWidth, height);
    }
};

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function, LV2UI_Controller,
                          LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const void* parent = nullptr;
    const LV2UI_Resize* resize = nullptr;

    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
    {
        if (std::strcmp (features[i]->URI, LV2_UI__parent) == 0)
            parent = features[i]->data;
        else if (std::strcmp (features[i]->URI, LV2_UI__resize) == 0)
            resize = static_cast<const LV2UI_Resize*> (features[i]->data);
    }

    if (parent == nullptr)
        return nullptr;

    auto* editor = new (std::nothrow) Editor();

    if (editor == nullptr || (editor->display = XOpenDisplay (nullptr)) == nullptr)
    {
        delete editor;
        return nullptr;
    }

    editor->resize = resize;
    editor->window = XCreateSimpleWindow (editor->display, (Window) reinterpret_cast<std::uintptr_t> (parent), 0, 0,
                                          editorWidth, editorHeight, 0, 0, 0x305060);
    XMapWindow (editor->display, editor->window);
    XFlush (editor->display);
    *widget = reinterpret_cast<LV2UI_Widget> (static_cast<std::uintptr_t> (editor->window));

    if (resize != nullptr && resize->ui_resize != nullptr)
        resize->ui_resize (resize->handle, editorWidth, editorHeight);

    return editor;
}

void cleanup (LV2UI_Handle handle)
{
    auto* editor = static_cast<Editor*> (handle);
    XDestroyWindow (editor->display, editor->window);
    XCloseDisplay (editor->display);
    delete editor;
}

// A control port's value comes as one float, with the format 0 (the float protocol).
void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (port >= portCount || format != 0 || size != sizeof (float) || buffer == nullptr)
        return;

    float value;
    std::memcpy (&value, buffer, sizeof (value));
    lastValues[port].store (value);
    portEvents[port].fetch_add (1);

    if (port == gainPort)
        static_cast<Editor*> (handle)->setHeight (value >= 0.75f ? grownEditorHeight : editorHeight);
}

int idle (LV2UI_Handle handle)
{
    auto& editor = *static_cast<Editor*> (handle);

    while (XPending (editor.display) > 0)
    {
        XEvent event;
        XNextEvent (editor.display, &event);
    }

    return 0;
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

const LV2UI_Descriptor descriptor { "http://corvel.invalid/plugins/tessel-listening-ui", instantiate, cleanup, portEvent,
                                    extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index) { return index == 0 ? &descriptor : nullptr; }

/** How often the host has told an editor of this instrument a value of the control port, and (when it
    has) the last value it told. */
extern "C" LV2_SYMBOL_EXPORT unsigned tessel_listening_port_events (uint32_t port, float* lastValue)
{
    if (port >= portCount)
        return 0;

    if (lastValue != nullptr)
        *lastValue = lastValues[port].load();

    return portEvents[port].load();
}
