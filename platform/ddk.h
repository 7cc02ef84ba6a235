// What the card driver sees of its system, in one public header: the Windows types, the driver-kit
// records and callbacks of DirectDraw and Direct3D, the record shared with the 16-bit display driver,
// the kernel calls the driver makes (MapSLFix, the heaps, GDI's screen queries), the chip's bus and
// its register names. The stand-ins' test controls are in platform/ddk/testing.h.
#pragma once
#include "platform/win32/types.h"
#include "platform/ddk/chipbus.h"
#include "platform/ddk/chipregs.h"
#include "platform/ddk/d3dhal.h"
#include "platform/ddk/hal.h"
#include "platform/ddk/kernel.h"
#include "platform/ddk/shared.h"
