// What a test of the card driver drives besides the driver's own callbacks: the stand-in kernel's
// controls, the chip model and its primitive engine, the simulated display driver and the test's
// DirectDraw/Direct3D caller. Only tests include this.
#pragma once
#include "platform/ddk/chipengine.h"
#include "platform/ddk/chipmodel.h"
#include "platform/ddk/displaydriver.h"
#include "platform/ddk/halcaller.h"
#include "platform/ddk/kerneltesting.h"

// Every stand-in back to where a new process finds it, each through its own reset: the test's
// DirectDraw, the display driver, the kernel and the chip model.
inline void ResetStandIns() {
    HalCallerStop();
    DisplayDriverStop();
    DdkResetKernel();
    ChipModelResetAll();
}
