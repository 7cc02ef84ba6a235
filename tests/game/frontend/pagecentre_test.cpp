// Texts centred on a page stand at the screen's centre on every page that centres one: the titles of
// the menus, the garage, the track page and the record pages, the track's name and the key prompts.
// Found in the standing frames as the columns the text changed against the empty page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/display/fonts.h"
#include "game/engine/core/texts.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/setupscreens.h"
#include "tests/game/frontend/screen_fixture.h"

namespace {

constexpr int kOriginX = 33, kOriginY = 15;
constexpr int kTitleY = 9;

class PageCentre : public ScreenMachine {
protected:
    void SetUp() override {
        ScreenMachine::SetUp();
        SetLanguage(ENGLISH);
        info->nGameMode = SINGLE_RACE;
        info->nTracksUnlocked = 1;
        info->nTrack = 1;
    }
    void Stand(int32_t id) {
        screen = id;
        SetMenuPageReady(0);
        ASSERT_NO_FATAL_FAILURE(UntilStanding());
        for (int i = 0; i < 3; i++) Frame();
        ASSERT_EQ(screen, id);
    }
    // The first and last columns of rows y .. y + height (from the origin) that differ from the
    // empty page; -1, -1 when none does.
    static std::pair<int, int> Span(const std::vector<uint8_t>& page, const std::vector<uint8_t>& empty,
                                    int y, int height) {
        int left = -1, right = -1;
        for (int row = kOriginY + y; row < kOriginY + y + height; row++)
            for (int x = 0; x < 640; x++) {
                const size_t at = size_t(row) * 640 + size_t(x);
                if (page[at] == empty[at]) continue;
                if (left < 0 || x < left) left = x;
                if (x > right) right = x;
            }
        return {left, right};
    }
    std::vector<uint8_t> EmptyPage() {
        SetRollFrame(0);
        DrawRollFrame(Back());
        return Grab(Back());
    }
};

} // namespace

TEST_F(PageCentre, EveryCentredTextStandsAtTheScreensCentre) {
    struct Line {
        const char* what;
        int y;
        Font* const* font;
    };
    struct Case {
        int32_t screen;
        std::vector<Line> lines;
    };
    Font* const* title = &gFrontEndFonts.pTitle;
    Font* const* label = &gFrontEndFonts.pLabel;
    const Case cases[] = {
        {SCREEN_MAIN_MENU, {{"MAIN MENU", kTitleY, title}}},
        {SCREEN_LAP_RECORDS_1, {{"TIME TRIAL", kTitleY, title}}},
        {SCREEN_LAP_RECORDS_2, {{"TIME TRIAL", kTitleY, title}}},
        {SCREEN_HIGH_SCORES, {{"CHAMPIONSHIP", kTitleY, title}}},
        {SCREEN_CAR_SELECT, {{"SELECT CAR 1", kTitleY, title}}},
        {SCREEN_TRACK_SELECT, {{"SELECT TRACK", kTitleY, title}, {"CALDERWICK", 63, label}}},
        {SCREEN_REDEFINE_KEYS, {{"CHOOSE KEY FOR", 120, label}, {"ACCELERATE", 150, label}}},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Stand(c.screen));
        const std::vector<uint8_t> page = Grab(Back());
        const std::vector<uint8_t> empty = EmptyPage();
        for (const Line& line : c.lines) {
            ASSERT_NE(*line.font, nullptr);
            const auto [left, right] = Span(page, empty, line.y, (*line.font)->Header.nLineHeight);
            ASSERT_GE(left, 0) << line.what << " is not drawn";
            // The text's own columns, less the 2-pixel shadow to its right: its measure, but for the
            // spacing and bearings at its ends.
            const int columns = right - left + 1 - 2, width = MeasureBlitText(line.what, *line.font);
            EXPECT_LE(columns, width + 1) << line.what << ": another text in its rows";
            EXPECT_GE(columns, width - 4) << line.what << ": another text in its rows";
            EXPECT_NEAR((left + right - 2) / 2.0, 319.5, 2.0)
                << line.what << " spans " << left << ".." << right;
        }
        Release();
        ResetSetupState();
    }
}
