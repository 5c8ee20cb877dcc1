// The editor (an X11 UI) of the listening test instrument. It makes a plain window inside the host's
// parent window and records, per control port, how often the host called its port_event with a value
// and the last value it was given. A test that hosts the instrument in its own process reads that record
// through tessel_listening_port_events, looked up in this library once the host has loaded it.
// It lays itself out for its gain, as a toolkit that shows a further row: 240 x 160 while the gain is
// 0.75 or more, 240 x 120 below, each size given to its window and asked of the host (ui:resize) when
// the host tells it a new gain, whether or not its window is showing.
// At its top sits a text field, a window of its own that takes the keys as a toolkit without the
// embedding protocol (XEmbed) does: a click into it gives it X's input focus. It edits a line of text
// (letters and digits go in at the cursor, BackSpace and Delete take one out, Left, Right, Home and End
// move the cursor, Return enters the text, Escape takes it back to the text entered last); a test reads
// both texts through tessel_listening_text.

#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace
{
constexpr uint32_t portCount = 5;
constexpr uint32_t gainPort = 3;
constexpr int editorWidth = 240, editorHeight = 120, grownEditorHeight = 160;

constexpr int fieldX = 12, fieldY = 12, fieldWidth = 216, fieldHeight = 26;
constexpr size_t maximumTextLength = 64;

// Written by port_event on the host's message thread; read by the test, possibly from another thread.
std::atomic<unsigned> portEvents[portCount] {};
std::atomic<float> lastValues[portCount] {};

/** The text field's texts, edited on the host's message thread (the editor's idle) and read by the test. */
struct FieldText
{
    std::mutex lock;
    std::string shown, entered;
    size_t cursor = 0;
    unsigned entries = 0;
    bool focused = false; // the field shows that it takes the keys (a blue frame and the cursor)
} fieldText;

struct Editor
{
    Display* display = nullptr;
    Window window = 0, field = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr; // the server's "fixed" font, which every X server has
    bool fieldFocused = false;
    const LV2UI_Resize* resize = nullptr;
    int height = editorHeight;

    void drawField()
    {
        std::string text;
        size_t cursor = 0;

        {
            const std::lock_guard<std::mutex> hold (fieldText.lock);
            text = fieldText.shown;
            cursor = fieldText.cursor;
            fieldText.focused = fieldFocused;
        }

        XSetForeground (display, gc, 0xffffff);
        XFillRectangle (display, field, gc, 0, 0, fieldWidth, fieldHeight);
        XSetForeground (display, gc, fieldFocused ? 0x3080f0 : 0x808080);
        XDrawRectangle (display, field, gc, 0, 0, fieldWidth - 1, fieldHeight - 1);
        XSetForeground (display, gc, 0x000000);
        XDrawString (display, field, gc, 6, 18, text.c_str(), (int) text.size());

        if (fieldFocused)
        {
            const auto x = 6 + (font != nullptr ? XTextWidth (font, text.c_str(), (int) cursor) : 6 * (int) cursor);
            XDrawLine (display, field, gc, x, 5, x, fieldHeight - 6);
        }

        XFlush (display);
    }

    void typeInField (XKeyEvent& key)
    {
        char chars[8] = {};
        KeySym keySym = NoSymbol;
        const auto length = XLookupString (&key, chars, sizeof (chars), &keySym, nullptr);

        if ((key.state & ControlMask) != 0)
            return;

        {
            const std::lock_guard<std::mutex> hold (fieldText.lock);
            auto& text = fieldText.shown;
            auto& cursor = fieldText.cursor;

            switch (keySym)
            {
                case XK_BackSpace: if (cursor > 0) text.erase (--cursor, 1); break;
                case XK_Delete:    if (cursor < text.size()) text.erase (cursor, 1); break;
                case XK_Left:      if (cursor > 0) --cursor; break;
                case XK_Right:     if (cursor < text.size()) ++cursor; break;
                case XK_Home:      cursor = 0; break;
                case XK_End:       cursor = text.size(); break;
                case XK_Return:
                case XK_KP_Enter:  fieldText.entered = text; ++fieldText.entries; break;
                case XK_Escape:    text = fieldText.entered; cursor = text.size(); break;
                default:
                    if (length == 1 && chars[0] >= 0x20 && chars[0] < 0x7f && text.size() < maximumTextLength)
                        text.insert (cursor++, 1, chars[0]);
                    break;
            }
        }

        drawField();
    }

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
    editor->field = XCreateSimpleWindow (editor->display, editor->window, fieldX, fieldY, fieldWidth, fieldHeight, 0, 0,
                                         0xffffff);
    XSelectInput (editor->display, editor->field, ExposureMask | ButtonPressMask | KeyPressMask | FocusChangeMask);
    editor->gc = XCreateGC (editor->display, editor->field, 0, nullptr);
    editor->font = XLoadQueryFont (editor->display, "fixed");

    if (editor->font != nullptr)
        XSetFont (editor->display, editor->gc, editor->font->fid);

    XMapWindow (editor->display, editor->field);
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
    if (editor->font != nullptr)
        XFreeFont (editor->display, editor->font);

    XFreeGC (editor->display, editor->gc);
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

        if (event.xany.window != editor.field)
            continue;

        switch (event.type)
        {
            case Expose:
                if (event.xexpose.count == 0)
                    editor.drawField();
                break;

            case ButtonPress:
                XSetInputFocus (editor.display, editor.field, RevertToParent, event.xbutton.time);
                XFlush (editor.display);
                break;

            case FocusIn:
            case FocusOut:
                if (event.xfocus.detail != NotifyPointer)
                {
                    editor.fieldFocused = event.type == FocusIn;
                    editor.drawField();
                }
                break;

            case KeyPress:
                editor.typeInField (event.xkey);
                break;

            default:
                break;
        }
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

/** Whether the editor's text field shows that it takes the keys: it has X's input focus. */
extern "C" LV2_SYMBOL_EXPORT int tessel_listening_field_focused()
{
    const std::lock_guard<std::mutex> hold (fieldText.lock);
    return fieldText.focused ? 1 : 0;
}

/** The editor's text field: the text it shows (entered 0) or the text last entered with Return (entered
    not 0), copied into the buffer, cut to its size, with a terminating zero. Returns how often Return
    entered a text. */
extern "C" LV2_SYMBOL_EXPORT unsigned tessel_listening_text (int entered, char* buffer, unsigned size)
{
    const std::lock_guard<std::mutex> hold (fieldText.lock);
    const auto& text = entered != 0 ? fieldText.entered : fieldText.shown;

    if (buffer != nullptr && size > 0)
    {
        const auto length = std::min<size_t> (text.size(), size - 1);
        std::memcpy (buffer, text.data(), length);
        buffer[length] = 0;
    }

    return fieldText.entries;
}
