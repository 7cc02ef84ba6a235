// A race on the sample disc started with the HUD switched off once the first frames are shown, the
// shown frame's pixels counted by colour, and the race left: the set-up of the effect and light frames.
#pragma once
#include <functional>

#include "game/presentation/views/raceviews.h"
#include "game/race/state/racestate.h"
#include "game/presentation/views/testing.h"
#include "platform/testing.h"
#include "tests/game/race/fixtures/race_harness.h"

class SettledRace : public RaceHarness {
protected:
    // settleFrames: the frames run without the HUD before a case looks.
    explicit SettledRace(int settleFrames) : nSettleFrames(settleFrames) {}

    // Pixels of the shown frame's rectangle that pass the test.
    static int Count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& test) {
        PlatformFrame f = PlatformLastFrame();
        int n = 0;
        for (int y = y0; y < y1 && y < f.nHeight; y++)
            for (int x = x0; x < x1 && x < f.nWidth; x++) {
                const uint8_t* p = f.pRgb + (y * f.nWidth + x) * 3;
                n += test(p[0], p[1], p[2]);
            }
        return n;
    }
    void StartAndSettle(const RaceSettings& s) {
        Start(s);
        Frames(3);
        SetHudShown(0);
        Frames(nSettleFrames);
    }
    void Leave() {
        RequestLeaveRace();
        Frame();
    }

private:
    int nSettleFrames;
};
