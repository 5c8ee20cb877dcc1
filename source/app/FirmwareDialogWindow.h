#pragma once

#include "processor/FirmwareDialogPresenter.h"

#include <memory>

/** The firmware dialog as a window: "Firmware update available", modal, launched asynchronously,
    centred on the processor's editor (on the screen without one), not closed by Escape, with the
    native title bar, not resizable, holding a FirmwareUpdateView. The window deletes itself when
    dismissed. */
std::unique_ptr<FirmwareDialogPresenter> createFirmwareDialogWindow();
