#include "app/XErrorReporting.h"

#include "platform/Logging.h"

// The framework's X11 declarations (its window system and the display it opened).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace XErrorReporting
{
namespace
{
    // Xlib calls the handlers on whichever thread made the failing call (the message thread, or the
    // keyboard bridge's threads on their own connections): the counts are atomic, and the log sink
    // serialises its lines itself.
    std::atomic<int> errorCount { 0 };
    std::atomic<bool> connectionLossReported { false };

    int logError (::Display* display, XErrorEvent* event)
    {
        const auto count = ++errorCount;

        if (count <= loggedErrorLimit)
            Logging::logMessage (describeError (display, event->error_code, event->request_code, event->minor_code,
                                                event->resourceid));

        if (count == loggedErrorLimit)
            Logging::logMessage ("Further X errors are not logged");

        return 0;
    }

    void quitAfterConnectionLoss()
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
        else
            juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    int reportConnectionLoss (::Display*)
    {
        // Xlib holds the broken connection's lock here: the quit (which saves the state) runs on the
        // next turn of the message loop, where the connection's calls return at once.
        if (! connectionLossReported.exchange (true))
        {
            Logging::logMessage ("The connection to the X display was lost; Tessel saves its state and quits");
            juce::MessageManager::callAsync (quitAfterConnectionLoss);
        }

        return 0;
    }

    // Called after reportConnectionLoss for the framework's own connection: returning, instead of
    // Xlib's exit (1), leaves the connection marked broken and lets the quit above run.
    void keepRunningAfterConnectionLoss (::Display*, void*) {}
} // namespace

juce::String describeError (::Display* display, int errorCode, int requestCode, int minorCode, unsigned long resourceId)
{
    char errorText[128] = {};
    char requestText[128] = {};

    if (display != nullptr)
    {
        XGetErrorText (display, errorCode, errorText, (int) sizeof (errorText));
        XGetErrorDatabaseText (display, "XRequest", juce::String (requestCode).toRawUTF8(), "", requestText,
                               (int) sizeof (requestText));
    }

    auto line = "X error: " + (errorText[0] != 0 ? juce::String (errorText) : "code " + juce::String (errorCode))
                + " in request " + juce::String (requestCode);

    if (requestText[0] != 0)
        line << " (" << requestText << ")";

    return line + ", minor " + juce::String (minorCode) + ", resource 0x"
           + juce::String::toHexString ((juce::int64) resourceId);
}

void install()
{
    // The framework installs its own handlers when it opens the display: that happens first.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return;

    XSetErrorHandler (logError);
    XSetIOErrorHandler (reportConnectionLoss);
    XSetIOErrorExitHandler (display, keepRunningAfterConnectionLoss, nullptr);
}
} // namespace XErrorReporting
