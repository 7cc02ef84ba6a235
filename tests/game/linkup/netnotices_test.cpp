// The link-up notices and overlays, read back from the overlay queues: a test font whose every glyph
// sits at its character code times 8 in the picture turns the queued sprites back into text, and
// the filled rectangles give the send-level bar's frame and bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/hud/racetext.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/state/carrecords.h"
#include "platform/win32/clock.h"
#include "tests/game/linkup/linkup_fixture.h"

namespace {

// Texture stride, screen width and space width are all this one number, so dividing a sprite's
// texel x by it gives the character code, and a gap between glyphs divides evenly into spaces.
constexpr int kGlyphWidth = 8;

// One run of glyphs read back from the sprite queue; x and y are the screen pixels of its first
// glyph, as no later glyph changes them.
struct DrawnLine {
    int x, y;
    std::string text;
    bool main; // gRaceFontMain, else gRaceFontSecond
};

// SetUp swaps the global display, race fonts and race text for ones with simple known numbers. A
// test then sets the clock with At, calls a drawing function and takes its text with Drawn.
// TearDown restores the saved globals, because they outlive the fixture object.
class Notices : public LinkRace {
protected:
    void SetUp() override {
        LinkRace::SetUp();
        savedDisplay = gpDisplayState;
        gpDisplayState = &display;
        Screen(640, 480);
        // Codes 33 to 126 make the 94 glyphs, each at index code - 33. The space has no glyph,
        // only the header's width, so it leaves a gap between sprites and no sprite of its own.
        for (int c = 33; c < 127; c++) {
            FontGlyph& g = glyphs[c - 33];
            g = FontGlyph{};
            g.nCode = static_cast<int8_t>(c);
            g.nX = static_cast<int16_t>(c * kGlyphWidth);
            g.nWidth = kGlyphWidth;
            g.nHeight = 10;
        }
        // Both fonts share the glyphs and metrics and differ only in their texture, which is what
        // Drawn looks at to tell main from second.
        for (Font* f : {&fontMain, &fontSecond}) {
            *f = Font{};
            f->Header.nGlyphs = 94;
            f->Header.nLineHeight = 10;
            f->Header.nSpaceWidth = kGlyphWidth;
            f->pGlyphs = glyphs;
        }
        fontMain.pTexture = &textureMain;
        fontSecond.pTexture = &textureSecond;
        savedMain = gRaceFontMain, savedSecond = gRaceFontSecond;
        SetRaceFonts(&fontMain, &fontSecond);
        // Drawn joins glyphs only at whole multiples of 8 pixels, so pair adjustments would break
        // a line into pieces.
        DisableKerning();
        std::string text;
        // A line is found by its position in the text, so each index needs an entry. Those not
        // named below read "L" and their number, which makes a wrong index show up in the drawn
        // text.
        for (int i = 0; i < kRaceTextLines; i++) {
            std::string line = "L" + std::to_string(i);
            if (i == kTextPaused) line = "PAUSED";
            if (i == kTextRetired) line = "RETIRED";
            if (i == kTextStillRacing) line = "WAITING FOR";
            // Only the "%s" stands for the name. The bare '%' and the "%d" after it must reach the
            // screen unchanged, which shows that the line is not used as a printf format.
            if (i == kTextPlayerLeft) line = "%s HAS LEFT 100% %d";
            if (i == kTextSessionLost) line = "SESSION LOST";
            if (i == kTextHostLost) line = "HOST LOST";
            if (i == kTextNewHost) line = "NEW HOST";
            if (i == kTextHost) line = "HOST";
            text += line + "\r\n";
        }
        InitMemoryHeap(1 << 16); // the race text's block
        ASSERT_EQ(SetRaceText(text.data(), static_cast<uint32_t>(text.size())), 1);
        // The queue starts empty here, in step with `mark`, which is 0 in the new fixture object
        // gtest makes for each test.
        InitOverlayQueues();
        SetTvCameraMode(0);
        gpGameInfo->abCheat[0] = 0;
        gpGameInfo->ChampInfo.nState = RACE_ON;
        ClearPlayerFinishPlaces();
    }
    void TearDown() override {
        // The text's block lives in the heap, so it is given back before the heap goes.
        FreeRaceText();
        ReleaseMemoryHeap();
        SetRaceFonts(savedMain, savedSecond);
        gpDisplayState = savedDisplay;
        SetRaceScreenSize(0, 0);
        // The name tag test points the camera rig at nodes on its own stack, which are gone by
        // now; no pointer to them may stay behind.
        for (int32_t p = 0; p < kLocalPlayers; p++)
            for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(p, v, nullptr);
        const float none[16] = {};
        SetWorldViewProjMatrix(none);
        ClearPlayerFinishPlaces();
        LinkRace::TearDown();
    }
    void Screen(int w, int h) {
        display.nWidth = w, display.nHeight = h;
        // The centre is held in 16.16: a width of 640 gives 320 << 16.
        display.nCentreX = (w / 2) << 16, display.nCentreY = (h / 2) << 16;
        SetRaceScreenSize(static_cast<int16_t>(w), static_cast<int16_t>(h));
    }
    // The tick count stands at `ms` until the next call: every reading gives exactly that.
    void At(uint64_t ms) {
        // Adding 999 rounds the counter up to the first count that is not below `ms`. Rounded
        // down, it could read back as the millisecond before, and the tests here check limits to
        // the millisecond.
        PlatformTestClockSetVirtual(1, (ms * kPlatformCounterFrequency + 999) / 1000);
        PlatformTestClockSetStep(0);
        // A fatal gtest assertion in a helper leaves only the helper, so the calling test runs on
        // after a failure here.
        ASSERT_EQ(GetTickCount(), ms);
    }
    // The lines queued since the last call, each from its first glyph.
    std::vector<DrawnLine> Drawn() {
        std::vector<DrawnLine> lines;
        int nextX = 0; // read once a line has begun
        for (int i = mark; i < GetNearSpriteCount(); i++) {
            const SpriteEntry& s = *GetNearSprite(i);
            const bool main = s.pTextureEntry == &textureMain;
            // For example, 'A' is code 65 and sits at texel 520; 520 / 8 gives 65 again.
            const char c = static_cast<char>(s.TexelRect.x / kGlyphWidth);
            const int x = s.ScreenRect.x, y = s.ScreenRect.y;
            const int gap = x - nextX;
            // A glyph continues the line if it has the same y and font and starts 0 to 4 whole
            // widths after the last one ended. In "NEW HOST" the H starts 8 pixels past the end of
            // the W, which becomes one space. Anything else, a step to the left included, begins a
            // new line.
            if (!lines.empty() && lines.back().y == y && lines.back().main == main && gap >= 0 &&
                gap % kGlyphWidth == 0 && gap <= 4 * kGlyphWidth) {
                lines.back().text += std::string(static_cast<size_t>(gap / kGlyphWidth), ' ') + c;
            } else {
                lines.push_back({x, y, std::string(1, c), main});
            }
            nextX = x + kGlyphWidth;
        }
        // Moving the mark consumes what was read, so a second call with nothing drawn in between
        // returns no lines.
        mark = GetNearSpriteCount();
        return lines;
    }
    static std::string Texts(const std::vector<DrawnLine>& lines) {
        std::string out;
        for (const DrawnLine& l : lines) out += (out.empty() ? "" : "|") + l.text;
        return out;
    }
    // Pixels of a 16.16 fraction of the screen, as the overlay text places them.
    static int Px(int32_t fraction, int size) { return MulFixed(fraction, size); }
    // "NEW HOST" has 8 characters, 64 pixels, so on a 640 screen it starts at (640 - 64) / 2 =
    // 288.
    static int Centred(const std::string& text, int width) {
        return (width - static_cast<int>(text.size()) * kGlyphWidth) / 2;
    }

    DisplayState display{};
    DisplayState* savedDisplay = nullptr;
    FontGlyph glyphs[94]{};
    Font fontMain{}, fontSecond{};
    TextureEntry textureMain{}, textureSecond{};
    Font *savedMain = nullptr, *savedSecond = nullptr;
    int mark = 0;
};

TEST_F(Notices, ASecondNoticeRestartsTheSharedTimer) {
    Meet(2, false);
    Handshake();
    const uint64_t t = 10000000;
    At(t);
    const int32_t cid = 2;
    ASSERT_EQ(Deliver(NetBytes(NET_PLAYER_GONE).I32(4, static_cast<int32_t>(Dpid(cid))), GetHostDpid()), 1);
    ASSERT_EQ(HasPlayerLeft(), 1);
    At(t + 3000);
    uint8_t host[4];
    StoreU32(host, DPSYS_HOST);
    ASSERT_EQ(HandleNetSystemMessage(host, 4), 1);
    ASSERT_EQ(IsNewHostNotice(), 1);
    // This is 6999 ms after the first notice but only 3999 after the second. A notice lasts 4000
    // ms, so with a timer of its own the first would have ended at t + 4000.
    At(t + 6999);
    EXPECT_EQ(ShowPlayerLeftNotice(), 1);
    ShowNewHostNotice();
    EXPECT_EQ(HasPlayerLeft(), 1) << "the second notice restarted the timer";
    EXPECT_EQ(IsNewHostNotice(), 1);
    auto lines = Drawn();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, std::string(GetPlayerName(cid)) + " HAS LEFT 100% %d");
    EXPECT_EQ(lines[0].x, Px(15728, 640));
    // The line's height follows the player's row: for row 2 the fraction is 11796 + 6552 = 18348,
    // which is pixel 134 of 480.
    EXPECT_EQ(lines[0].y, Px(11796 + 3276 * cid, 480));
    EXPECT_FALSE(lines[0].main);
    EXPECT_EQ(lines[1].text, "NEW HOST");
    EXPECT_EQ(lines[1].x, Centred("NEW HOST", 640));
    EXPECT_EQ(lines[1].y, Px(0x8000, 480));
    EXPECT_FALSE(lines[1].main);
    At(t + 7000);
    ShowPlayerLeftNotice();
    ShowNewHostNotice();
    EXPECT_EQ(HasPlayerLeft(), 0);
    EXPECT_EQ(IsNewHostNotice(), 0);
    // These two notices run out without ending the race, unlike the host-lost and session-lost
    // ones.
    EXPECT_EQ(IsNetRaceAborted(), 0);
}

TEST_F(Notices, HostLostAbortsAndStaysSessionLostClearsItselfAndAborts) {
    Meet(2, false);
    Handshake();
    const uint64_t t = 20000000;
    At(t);
    SetHostLost();
    At(t + 3999);
    ShowHostLostNotice();
    EXPECT_EQ(IsNetRaceAborted(), 0);
    auto lines = Drawn();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "HOST LOST");
    EXPECT_TRUE(lines[0].main);
    EXPECT_EQ(lines[0].x, Centred("HOST LOST", 640));
    At(t + 4000);
    ShowHostLostNotice();
    EXPECT_EQ(IsNetRaceAborted(), 1);
    EXPECT_EQ(IsHostLost(), 1);
    // Only the abort flag is cleared. The lost host is still recorded, so the next call finds the
    // time long past and raises the flag again.
    ClearNetRaceAborted();
    At(t + 9000);
    ShowHostLostNotice();
    EXPECT_EQ(IsNetRaceAborted(), 1) << "raised again while the host stays lost";
    EXPECT_EQ(IsHostLost(), 1);
    ClearNetRaceAborted();

    At(t + 10000);
    uint8_t lost[4];
    StoreU32(lost, DPSYS_SESSIONLOST);
    ASSERT_EQ(HandleNetSystemMessage(lost, 4), 1);
    At(t + 13999);
    // Throws away whatever the host-lost calls queued since the last read, so that the next check
    // sees the session notice alone.
    Drawn();
    ShowSessionLostNotice();
    EXPECT_EQ(Texts(Drawn()), "SESSION LOST");
    EXPECT_EQ(IsSessionLost(), 1);
    EXPECT_EQ(IsNetRaceAborted(), 0);
    At(t + 14000);
    ShowSessionLostNotice();
    // The call that raises the abort also drops the session-lost state, so here the abort is
    // raised once, not again on each call.
    EXPECT_EQ(IsSessionLost(), 0);
    EXPECT_EQ(IsNetRaceAborted(), 1);
}

TEST_F(Notices, TheCountdownShowsTheWholeSecondsLeftOfTheWait) {
    Meet(1, true);
    const uint64_t t = 30000000;
    At(t);
    StartRaceEndTimer();
    // The number is the rest of 60000 ms divided by 1000 and rounded down: after 1 ms 59999 are
    // left, which shows 59, and after 59001 ms 999 are left, which shows 0. At exactly 60000 the 0
    // is still drawn; one millisecond later nothing is.
    const struct {
        uint64_t elapsed;
        const char* shown; // null: nothing
    } cases[] = {{0, "60"},    {1, "59"},    {999, "59"},  {1000, "59"},     {1001, "58"},
                 {59000, "1"}, {59001, "0"}, {60000, "0"}, {60001, nullptr}, {90000, nullptr}};
    for (auto c : cases) {
        At(t + c.elapsed);
        UpdateRaceEndTimer();
        DrawRaceEndCountdown();
        auto lines = Drawn();
        if (!c.shown) {
            EXPECT_TRUE(lines.empty()) << c.elapsed;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.elapsed;
        EXPECT_EQ(lines[0].text, c.shown) << c.elapsed;
        EXPECT_EQ(lines[0].x, 320) << "the left edge at the middle";
        EXPECT_EQ(lines[0].y, Px(6553, 480));
        EXPECT_TRUE(lines[0].main);
    }
}

TEST_F(Notices, SendLevelBarGeometryAndItsSecond) {
    Meet(1, true);
    // x, y, w, h of a queued rectangle's two triangles (top-left first, bottom-right fifth).
    auto rects = [](int from) {
        std::vector<std::vector<int>> out;
        // Six vertices make one rectangle; the bound keeps an incomplete group from being read.
        for (int i = from; i + 6 <= GetFilledRectVertexCount(); i += 6) {
            const D3DTLVERTEX& tl = *GetFilledRectVertex(i);
            const D3DTLVERTEX& br = *GetFilledRectVertex(i + 4);
            out.push_back({int(tl.sx), int(tl.sy), int(br.sx - tl.sx), int(br.sy - tl.sy), int(tl.color)});
        }
        return out;
    };
    const int frame = int(0xFF101010u), yellow = int(0xFFFFFF00u);
    // The frame is one pixel larger than the bar on each side. Level 0 fills the bar and a higher
    // level shortens it from the right: level 16 leaves 103 of 200 pixels. At 512x384 everything
    // is 0.8 of its 640x480 size, and row 1 sits 35 pixels below row 0.
    const struct {
        int w, h, level, row;
        std::vector<std::vector<int>> shown;
    } cases[] = {
        {640, 480, 0, 0, {{399, 49, 202, 32, frame}, {400, 50, 200, 30, yellow}}},
        {512, 384, 0, 0, {{319, 39, 162, 26, frame}, {320, 40, 160, 24, yellow}}},
        {640, 480, 16, 0, {{399, 49, 202, 32, frame}, {400, 50, 103, 30, yellow}}},
        {512, 384, 32, 0, {{319, 39, 162, 26, frame}, {320, 40, 4, 24, yellow}}},
        {640, 480, 0, 1, {{399, 84, 202, 32, frame}, {400, 85, 200, 30, yellow}}},
    };
    for (const auto& c : cases) {
        Screen(c.w, c.h);
        // ChangeSendLevel takes a change, not a level, so the row is first brought down to 0 and
        // then raised to the level wanted. Without this, levels would add up from case to case.
        ChangeSendLevel(c.row, -kSendLevelMax);
        ChangeSendLevel(c.row, c.level);
        // The rectangle queue is not emptied between cases, so each one reads from where its own
        // drawing began.
        const int from = GetFilledRectVertexCount();
        DrawSendLevelBar(c.row);
        EXPECT_EQ(rects(from), c.shown) << c.w << " level " << c.level << " row " << c.row;
    }
    // The bar shows for the second after a level change, measured while it is drawn.
    EXPECT_EQ(IsSendLevelBarVisible(), 0);
    const uint64_t t = 40000000;
    At(t);
    // Raising the level starts the bar's second; the ChangeSendLevel calls above left it hidden.
    RaiseSendLevel();
    EXPECT_EQ(IsSendLevelBarVisible(), 1);
    At(t + 999);
    DrawSendLevelBar(0);
    EXPECT_EQ(IsSendLevelBarVisible(), 1);
    At(t + 1000);
    EXPECT_EQ(IsSendLevelBarVisible(), 1);
    // Asking whether the bar is visible does not end it, even at 1000 ms. The drawing call does,
    // once it finds the second over.
    DrawSendLevelBar(0);
    EXPECT_EQ(IsSendLevelBarVisible(), 0);
    InitNetRace(0);
    EXPECT_EQ(IsSendLevelBarVisible(), 0);
}

// Left players on the lines of their own rows; a peer's name with '%' in it drawn as it is.
TEST_F(Notices, PlayerLeftLinesKeepTheirRowsAndNamesAreNeverFormats) {
    const char* names[] = {"Bob", "%n%s%x", "Dee"};
    Meet(3, true, 0, names);
    Handshake();
    ASSERT_STREQ(GetPlayerName(2), "%n%s%x");
    MarkPlayerInactive(1);
    MarkPlayerInactive(2);
    EXPECT_EQ(ShowPlayerLeftNotice(), 1);
    auto lines = Drawn();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Bob HAS LEFT 100% %d");
    EXPECT_EQ(lines[1].text, "%n%s%x HAS LEFT 100% %d");
    EXPECT_EQ(lines[0].y, Px(11796 + 3276, 480));
    EXPECT_EQ(lines[1].y, Px(11796 + 3276 * 2, 480));
    // With row 2 back and row 3 gone, the lines must stay at rows 1 and 3 and not close up.
    MarkPlayerActive(2);
    MarkPlayerInactive(3);
    ShowPlayerLeftNotice();
    lines = Drawn();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "Dee HAS LEFT 100% %d");
    EXPECT_EQ(lines[1].y, Px(11796 + 3276 * 3, 480)) << "a gap where row 2 is";

    // The substitution itself: the first "%s" only, the name cut at 15 characters.
    const struct {
        const char* line;
        const char* name;
        const char* out;
    } forms[] = {
        {"%s LEFT", "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO LEFT"},
        {"%s %s %d %n %%", "X", "X %s %d %n %%"},
        {"NO NAME %", "X", "NO NAME %"},
        {"%", "X", "%"},
        {"", "X", ""},
        {"%s", nullptr, ""},
    };
    // The edge cases are a line without "%s", a '%' as the last character, an empty line and a
    // null name, which counts as empty. A second "%s" stays as text.
    for (auto f : forms) {
        char out[96];
        FormatPlayerLeftLine(out, sizeof out, f.line, f.name);
        EXPECT_STREQ(out, f.out) << f.line;
    }
    // Room for five characters and the terminator: the result is cut to fit and still ends
    // properly.
    char small[6];
    FormatPlayerLeftLine(small, sizeof small, "%s LEFT", "ABCDEFG");
    EXPECT_STREQ(small, "ABCDE");

    // "Paused by" names the first paused row from 1 up, whatever the name holds.
    SetPlayerPaused(2, 1);
    SetPlayerPaused(3, 1);
    DrawPausedByText();
    lines = Drawn();
    ASSERT_EQ(lines.size(), 2u);
    // The race text set up here holds only "PAUSED", so " BY" is added by the drawing code. Rows 2
    // and 3 are both paused, yet only row 2's name follows.
    EXPECT_EQ(lines[0].text, "PAUSED BY");
    EXPECT_EQ(lines[0].y, Px(0x8000, 480));
    EXPECT_EQ(lines[1].text, "%n%s%x");
    EXPECT_EQ(lines[1].x, Centred("%n%s%x", 640));
    EXPECT_EQ(lines[1].y, Px(39321, 480));
    EXPECT_TRUE(lines[1].main);
}

TEST_F(Notices, StillRacingListsTheUnansweredAndThenTheUnplacedRows) {
    Meet(2, false); // the host is row 1
    ASSERT_EQ(Dpid(1), GetHostDpid());
    SendStartHandshake();
    int32_t y = 0;
    // In the calls of this test the result is 1 exactly when the host's row is among those listed,
    // not whenever somebody is.
    EXPECT_EQ(DrawPlayersStillRacing(&y), 1);
    auto lines = Drawn();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "WAITING FOR");
    EXPECT_EQ(lines[0].x, Px(13107, 640));
    EXPECT_EQ(lines[0].y, Px(6553, 480));
    EXPECT_EQ(lines[1].text, "Bob - HOST");
    EXPECT_EQ(lines[1].x, Px(15728, 640));
    EXPECT_EQ(lines[1].y, Px(11796, 480));
    EXPECT_EQ(lines[2].text, "Cid");
    EXPECT_EQ(lines[2].y, Px(11796 + 3276, 480));
    // The caller gets back the fraction of the next free line, here past two names.
    EXPECT_EQ(y, 11796 + 2 * 3276);
    // The host answered: only Cid waits, on the first line.
    Deliver(NetBytes(NET_GO), Dpid(1));
    EXPECT_EQ(DrawPlayersStillRacing(nullptr), 0);
    lines = Drawn();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "Cid");
    EXPECT_EQ(lines[1].y, Px(11796, 480));
    // Once this car is placed: the rows without a place, then "TO FINISH" below them.
    PlaceCarAtFinish(0, -1, 1, 0);
    // Cid never answered the handshake but has a place now, while Bob answered and has none. That
    // Bob alone is listed shows that places decide once this car has finished.
    PlaceCarAtFinish(2, -1, 2, 0);
    EXPECT_EQ(HasLocalPlayerFinished(), 1);
    DrawToFinishList();
    lines = Drawn();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].text, "Bob - HOST");
    EXPECT_EQ(lines[2].text, "TO FINISH");
    EXPECT_EQ(lines[2].x, Px(13107, 640));
    EXPECT_EQ(lines[2].y, Px(11796 + 3276 + 1967, 480));
    // An unplaced row that left is listed, but alone it asks for no list.
    MarkPlayerInactive(1);
    DrawToFinishList();
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(DrawPlayersStillRacing(nullptr), 1);
    EXPECT_EQ(Texts(Drawn()), "WAITING FOR|Bob - HOST");
    // Everyone placed: nothing at all.
    PlaceCarAtFinish(1, -1, 3, 0);
    EXPECT_EQ(DrawPlayersStillRacing(&y), 0);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(Notices, NameTagsWithinFortyUnitsAndInsideTheScreen) {
    Meet(2, true);
    Handshake();
    // The nodes must outlive each drawing call below, since the camera rig keeps pointers to them.
    SceneNode eye[kCameraViews]{};
    for (int v = 0; v < kCameraViews; v++) SetCameraRigNode(0, v, &eye[v]); // all at the origin
    SetPlayerView(0, VIEW_CHASE);
    // Puts every car 100 units from the eye, out of range, so that only Bob's car, moved below,
    // can bring up a tag.
    for (int32_t row = 0; row < 3; row++) gCarBody[GetPlayerGridIndex(row)].vPosition[0] = -0x640000;
    const int32_t bobCar = GetPlayerGridIndex(1);
    // The projection puts every point at (sx, sy): w = 2.0 and the screen offsets in the last row.
    auto project = [](int sx, int sy) {
        // All other entries stay zero, so the car's position has no effect on where its tag lands,
        // and distance and screen place can be tested apart. The offsets are doubled to cancel the
        // division by w.
        float m[16] = {};
        m[15] = 2.0f;
        const int cx = gpDisplayState->nCentreX >> 16, cy = gpDisplayState->nCentreY >> 16;
        // For sx = 627, d is 307: 307 * 65536 / 320 is 62873.6. Rounded up, 62874 scales back to
        // just over 307 pixels; 62873 would fall just short and land on 306.
        auto q = [](int d, int c) { // the least 16.16 step that lands on d pixels from the centre
            const int64_t n = int64_t{d} * 65536;
            return n >= 0 ? (n + c - 1) / c : n / c;
        };
        m[12] = static_cast<float>(2 * q(sx - cx, cx)) / 65536.0f;
        m[13] = static_cast<float>(-2 * q(sy - cy, cy)) / 65536.0f;
        SetWorldViewProjMatrix(m);
    };
    // Forty units is still in range, along x as along z, while a tenth more (0x1999) is not. The
    // later cases keep the car one unit away and move only the projected point.
    const struct {
        const char* name;
        int32_t x, z; // Bob's car from the eye
        int sx, sy;
        bool drawn;
    } cases[] = {
        {"40.0 away", 40 << 16, 0, 420, 240, true},
        {"40.1 away", (40 << 16) + 0x1999, 0, 420, 240, false},
        {"40.0 along z", 0, 40 << 16, 420, 240, true},
        {"near", 0x10000, 0, 420, 240, true},
        {"right edge inside", 0x10000, 0, 627, 240, true},
        {"right edge crossed", 0x10000, 0, 628, 240, false},
        {"left edge at 0", 0x10000, 0, 12, 240, true},
        {"left edge crossed", 0x10000, 0, 11, 240, false},
        {"top inside", 0x10000, 0, 420, 10, true},
        {"top out", 0x10000, 0, 420, 9, false},
        {"bottom inside", 0x10000, 0, 420, 441, true},
        {"bottom out", 0x10000, 0, 420, 442, false},
    };
    for (auto c : cases) {
        gCarBody[bobCar].vPosition[0] = c.x;
        gCarBody[bobCar].vPosition[2] = c.z;
        project(c.sx, c.sy);
        DrawPlayerNameTags();
        auto lines = Drawn();
        if (!c.drawn) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].text, "Bob") << c.name;
        EXPECT_FALSE(lines[0].main);
        // "Bob" is 24 pixels wide and centred on the point. At 627 it covers 615 up to 639 and is
        // drawn; at 628 it would reach 640 and is left out. On the left, 12 starts it at 0 and 11
        // at -1.
        const int x = c.sx - 12;
        EXPECT_EQ(lines[0].x, Px(static_cast<int32_t>((int64_t{x} << 16) / 640), 640)) << c.name;
        // The tag is lifted by 1310, about 9.6 pixels. For sy = 10 that leaves 1365 - 1310 = 55,
        // still on the screen; for sy = 9 it is 1228 - 1310, below zero. The pixel goes through a
        // truncated fraction and back, so the expected value takes the same steps.
        EXPECT_EQ(lines[0].y, Px(static_cast<int32_t>((int64_t{c.sy} << 16) / 480) - 1310, 480)) << c.name;
    }
    gCarBody[bobCar].vPosition[0] = 0x10000;
    gCarBody[bobCar].vPosition[2] = 0;
    project(420, 240);
    // A row that left shows its state while racing.
    MarkPlayerInactive(1);
    DrawPlayerNameTags();
    EXPECT_EQ(Texts(Drawn()), "Bob - RETIRED");
    gpGameInfo->ChampInfo.nState = END_RACE;
    DrawPlayerNameTags();
    EXPECT_EQ(Texts(Drawn()), "Bob");
    MarkPlayerActive(1);
    // The overhead-view option in the high chase view hides them; in another view it does not.
    gpGameInfo->abCheat[0] = 1;
    SetPlayerView(0, VIEW_HIGH_CHASE);
    DrawPlayerNameTags();
    EXPECT_TRUE(Drawn().empty());
    SetPlayerView(0, VIEW_CHASE);
    DrawPlayerNameTags();
    EXPECT_EQ(Texts(Drawn()), "Bob");
    // The same view with the option off shows the tag again, so it takes both together to hide it.
    gpGameInfo->abCheat[0] = 0;
    SetPlayerView(0, VIEW_HIGH_CHASE);
    DrawPlayerNameTags();
    EXPECT_EQ(Texts(Drawn()), "Bob");
    // Nothing while a notice or a pause is up, or once this car has a place.
    Deliver(NetBytes(NET_PAUSE).I32(4, 1), Dpid(1));
    ASSERT_EQ(IsAnyPlayerPaused(), 1);
    DrawPlayerNameTags();
    EXPECT_TRUE(Drawn().empty());
    // The pause is lifted before the place is given, so that the next empty result has a single
    // cause.
    Deliver(NetBytes(NET_PAUSE).I32(4, 0), Dpid(1));
    PlaceCarAtFinish(0, -1, 1, 0);
    DrawPlayerNameTags();
    EXPECT_TRUE(Drawn().empty());
    ClearPlayerFinishPlaces();
    DrawPlayerNameTags();
    EXPECT_EQ(Texts(Drawn()), "Bob");
    ClearStartHandshake();
    DrawPlayerNameTags();
    EXPECT_TRUE(Drawn().empty()) << "before every peer answered";
}

TEST_F(Notices, SpectatingStepsEveryFiveSecondsThroughTheRows) {
    Meet(2, true);
    const uint64_t t = 50000000;
    At(t);
    InitNetRace(0);
    At(t + 5000);
    EXPECT_EQ(IsFiveSecondTick(), 0);
    // The tick needs more than 5000 ms since InitNetRace. Reading it uses it up, so the second
    // call at the same time gives 0, and t + 10002 is 5001 ms after this one.
    At(t + 5001);
    EXPECT_EQ(IsFiveSecondTick(), 1);
    EXPECT_EQ(IsFiveSecondTick(), 0);
    At(t + 10002);
    EXPECT_EQ(IsFiveSecondTick(), 1);
    // Two peers and this machine make three rows, so the count wraps after row 2.
    const int32_t rows[] = {0, 1, 2, 0, 1};
    for (int32_t row : rows) EXPECT_EQ(NextRosterRow(), row);
    // The next row would have been 2; getting 0 shows that InitNetRace starts the walk over.
    InitNetRace(0);
    EXPECT_EQ(NextRosterRow(), 0);
}

} // namespace
