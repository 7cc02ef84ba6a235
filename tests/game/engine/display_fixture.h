// A machine for the display tests: a temporary disc and heap, a command line with a render mode,
// and the DirectDraw stand-in and the display module reset to nothing open.
#pragma once
#include <string>

#include "game/engine/cleanup.h"
#include "game/engine/cmdline.h"
#include "game/engine/display.h"
#include "game/engine/displayenum.h"
#include "platform/testing.h"
#include "temp_disc.h"
#include "tools/makedisc/palwriter.h"

class DisplayMachine : public TempDisc {
protected:
    void SetUp() override {
        TempDisc::SetUp();
        PlatformDDrawReset();
        ResetDisplayModule();
        RenderMode("0");
    }
    void TearDown() override {
        ResetDisplayModule();
        PlatformDDrawReset();
        TempDisc::TearDown();
    }
    void RenderMode(const char* mode) {
        FreeCommandTokens();
        SplitCommandLine((std::string("c:\\game c:\\cd ") + mode).c_str());
    }
public:
    // A machine of the given drivers, all empty; add modes to machine.aDrivers[i].
    static PlatformDisplayMachine Machine(int drivers, uint32_t videoMemory = 2u << 20) {
        PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
        m.nDrivers = 0;
        for (int i = 0; i < drivers; ++i) {
            std::string name = "Driver " + std::to_string(i);
            PlatformAddDisplayDriver(m, name.c_str(), "drv", i == 0, videoMemory, 0);
        }
        return m;
    }
    static void StandardModes(PlatformDisplayDriver& d, int bits) {
        PlatformAddDisplayMode(d, 640, 480, bits, {60});
        PlatformAddDisplayMode(d, 512, 384, bits, {60});
        PlatformAddDisplayMode(d, 320, 240, bits, {60});
    }
protected:
    void PutPalette(const std::string& relative, const std::array<PalColour, 256>& colours) {
        Put(relative, BuildRiffPalette(colours));
    }
};
