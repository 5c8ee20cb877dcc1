#pragma once

#include "common/zerra/Query.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Shows the firmware update dialog: the prompt with the versions and the start button, then the
    update's status and progress, all read from the FIRMWARE_UPDATE node. The processor owns one; the
    application installs the one that opens a window, while tests and headless runs keep the default,
    which shows nothing and is closed by close() alone.

    Message thread only. */
class FirmwareDialogPresenter
{
public:
    virtual ~FirmwareDialogPresenter() = default;

    /** Opens the dialog for the update (its FIRMWARE_UPDATE node) of the device (a ZERRA ring node or a
        BLUETOOTH_DEVICE node), which will install newVersion, centred on the component when there is
        one. onClosed runs once, when the user closes it or close() is called. */
    virtual void open (const juce::ValueTree& firmwareNode, const juce::ValueTree& device, Zerra::Version newVersion,
                       juce::Component* centreAround, std::function<void()> onClosed) = 0;

    virtual bool isOpen() const = 0;

    /** Closes the open dialog (its modal state ends with -1); nothing when none is open. */
    virtual void close() = 0;

    /** The presenter without a window. */
    static std::unique_ptr<FirmwareDialogPresenter> createHeadless();
};
