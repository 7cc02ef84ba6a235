// Test controls of the stand-ins: only tests include this. Each platform folder that offers
// controls has its own testing.h, gathered here.
#pragma once
#include "platform/vga/vga.h"
#include "platform/win32/testing.h"
#include "platform/ddraw/testing.h"
#include "platform/d3d/testing.h"
#include "platform/winmm/testing.h"
#include "platform/dinput/testing.h"
#include "platform/sound/testing.h"
#include "platform/dplay/testing.h"
