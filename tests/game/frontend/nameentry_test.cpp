// The name-entry screen run on the sample disc: typing into the field, what a confirmed name becomes
// (the default name, "BAD BOY", a reward code), where cancelling and confirming lead, and the
// link-up host's session and player on the virtual network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/engine/display/fonts.h"
#include "game/frontend/garage.h"
#include "game/frontend/nameentry.h"
#include "game/frontend/rewards.h"
#include "game/frontend/textfield.h"
#include "game/linkup/linklayer.h"
#include "game/linkup/roster.h"
#include "platform/dplay.h"
#include "platform/dplay/testing.h"
#include "tests/game/fixtures/virtual_link.h"
#include "tests/game/frontend/screen_fixture.h"

namespace {

struct LinkRecord {
    int hosted = 0, created = 0, destroyed = 0;
    int polling = -1, joined = -1;
    int hostOk = 1, playerOk = 1, session = 0;
    std::vector<std::string> messages;
};
LinkRecord gRecord;

// A link layer that does what it is told and remembers what it was asked.
const NameEntryLinkHooks kFakeLink = {
    [](const char*, int32_t) {
        gRecord.hosted++;
        gRecord.session = gRecord.hostOk;
        return int32_t(gRecord.hostOk);
    },
    [] { return int32_t(gRecord.session); },
    [](const char*) {
        gRecord.created++;
        return int32_t(gRecord.playerOk);
    },
    [] { gRecord.destroyed++; },
    [](int32_t on) { gRecord.polling = on; },
    [](int32_t on) { gRecord.joined = on; },
    [](const char* text) { gRecord.messages.push_back(text); },
};

// The game's own link layer, with the messages remembered.
const NameEntryLinkHooks kRealLink = {
    HostSession,
    IsLinkSessionOpen,
    [](const char* name) { return CreateDirectPlayPlayer(name, name, nullptr, nullptr); },
    [] { DestroyLocalPlayer(GetLocalDpid()); },
    SetLobbyPolling,
    SetLinkSessionJoined,
    [](const char* text) { gRecord.messages.push_back(text); },
};

class NameEntry : public ScreenMachine {
protected:
    void SetUp() override {
        ScreenMachine::SetUp();
        gRecord = LinkRecord{};
        SetNameEntryLinkHooks(&kFakeLink);
        SetTransitionDirection(1);
    }
    void TearDown() override {
        SetNameEntryLinkHooks(nullptr);
        ScreenMachine::TearDown();
    }
    // Name entry entered afresh for a player whose name stands in the field.
    void Enter(int32_t player, const char* name) {
        SetCurrentPlayer(player);
        std::snprintf(info->aszPlayerName[player], sizeof info->aszPlayerName[player], "%s", name);
        screen = SCREEN_NAME_ENTRY;
        SetMenuPageReady(0);
        UntilStanding();
        Played();
    }
    // A link-up host's name entry over the real link layer, its provider open on the virtual network.
    void HostOnVirtualLink() {
        UseVirtualLink();
        ResetRoster();
        ASSERT_EQ(EnumerateProviders(), DP_OK);
        ASSERT_EQ(OpenProvider(0), 1);
        info->nGameMode = LINK_UP;
        info->bLinkHost = 1;
    }
    std::string Field() const { return gNameField.szText; }
    // Return pressed and let go: the field confirms in the first frame, the screen answers in the next.
    int32_t Confirm() { return Press(VK_RETURN); }
};

} // namespace

TEST_F(NameEntry, TypingKeepsNineLettersAndTheFirstKeyClearsThePrefilledName) {
    Enter(0, "ANN");
    EXPECT_EQ(Field(), "ANN");
    Press('B');
    EXPECT_EQ(Field(), "B") << "the first name character replaces the pre-filled name";
    EXPECT_EQ(Played(), std::multiset<int>{FE_SOUND_TYPE});
    Type("CDEFGHIJK");
    EXPECT_EQ(Field(), "BCDEFGHIJ") << "ten letters keep nine";
    EXPECT_EQ(Played().count(FE_SOUND_TYPE), 8u) << "the tenth letter is not taken and plays nothing";
    // Keys that are not name characters, from 32-90 and beyond.
    for (int vk : {VK_DELETE, VK_LEFT, VK_MULTIPLY, VK_F1, VK_OEM_MINUS, 0x3A}) Press(vk);
    EXPECT_EQ(Field(), "BCDEFGHIJ");
    for (int i = 0; i < 9; i++) Press(VK_BACK);
    EXPECT_EQ(Field(), "");
    EXPECT_EQ(Played().count(FE_SOUND_TYPE), 9u);
    Press(VK_BACK);
    EXPECT_TRUE(Played().empty()) << "Backspace on an empty field plays nothing";
    Type("A 1");
    EXPECT_EQ(Field(), "A 1");

    Enter(0, "ANN");
    Press(VK_BACK);
    EXPECT_EQ(Field(), "AN") << "Backspace as the first key edits the pre-filled name";
    Press('E');
    EXPECT_EQ(Field(), "ANE");

    // A name of the settings file that does not end within its ten bytes shows its first nine letters.
    std::memset(info->aszPlayerName, 'Q', sizeof info->aszPlayerName);
    SetMenuPageReady(0);
    UntilStanding();
    EXPECT_EQ(Field(), "QQQQQQQQQ");
}

// The field 600 wide centred on (320, 236); its text centred within 0-600 and moved by the origin's
// x less 33 (so 20 left of the field's middle), its shadow 2 right and down, the cursor at the text's
// end less 32. A capital typed with Shift or Ctrl held counts as its letter.
TEST_F(NameEntry, TheFieldsTextAndCursorStandWhereTheyShould) {
    Enter(0, "");
    const Font* font = gFrontEndFonts.pLabel;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(gNameField.x, 20);
    EXPECT_EQ(gNameField.width, 600);
    EXPECT_EQ(gNameField.height, font->Header.nLineHeight + 3 + 10);
    EXPECT_EQ(gNameField.y, 236 - gNameField.height / 2);
    for (int modifier : {VK_SHIFT, VK_CONTROL, VK_RSHIFT}) {
        SCOPED_TRACE(modifier);
        Enter(0, "");
        Hold({modifier});
        Frame();
        for (int vk : {'Z', 'O', 'E'}) {
            Hold({modifier, vk});
            Frame();
            Hold({modifier});
            Frame();
        }
        Release();
        Frame();
        EXPECT_EQ(Field(), "ZOE");
    }
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    const int width = MeasureBlitText("ZOE", font);
    const int left = (600 - width) / 2 + ox - 33, top = gNameField.y + oy;
    EXPECT_EQ(gNameField.nCursorX, (600 - width) / 2 + width - 32);
    // The leftmost pixel of a colour on the text's rows; the letters' ink starts where the same text
    // drawn at x 100 lower down starts, less 100.
    auto leftmost = [&](int colour, int y0) {
        for (int x = 0; x < 640; x++)
            for (int y = y0; y < y0 + font->Header.nLineHeight; y++)
                if (Pixel(Back(), x, y) == colour) return x;
        return -1;
    };
    EXPECT_EQ(Pixel(Back(), gNameField.nCursorX + ox + 2, top - 4 + 2), kCursorColour);
    const int textAt = leftmost(kBlinkColourA, top), shadowAt = leftmost(kShadowColour, top);
    DrawBlitText(100, 330, "ZOE", gFrontEndFonts.pLabel, Back(), 200);
    const int ink = leftmost(200, 330) - 100;
    EXPECT_EQ(textAt, left + ink);
    EXPECT_EQ(shadowAt, left + ink + 2);
}

// The prompt "ENTER NAME PLAYER 1" stands in the help bar and 146 below the origin, the latter over
// its shadow in colour 1 two pixels right and down: a shadow as the frames show it, darker than
// anything the page lays under it.
TEST_F(NameEntry, ThePromptOverTheFieldHasItsShadowTwoPixelsRightAndDown) {
    Enter(0, "ANN");
    const Font* font = gFrontEndFonts.pHelp;
    ASSERT_NE(font, nullptr);
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    // The leftmost and topmost pixel of a colour within rows y0 .. y0 + the line height.
    auto corner = [&](int colour, int y0) {
        int left = 640, top = 480;
        for (int y = y0; y < y0 + font->Header.nLineHeight + 2; y++)
            for (int x = 0; x < 640; x++)
                if (Pixel(Back(), x, y) == colour) left = std::min(left, x), top = std::min(top, y);
        return std::pair{left, top};
    };
    const auto text = corner(kPlainColour, 146 + oy), shadow = corner(kShadowColour, 146 + oy);
    ASSERT_LT(text.first, 640);
    EXPECT_EQ(shadow.first, text.first + 2);
    EXPECT_EQ(shadow.second, text.second + 2);
    // The help bar's copy has no shadow.
    EXPECT_LT(corner(kPlainColour, 425 + oy).first, 640);
    EXPECT_EQ(corner(kShadowColour, 425 + oy).first, 640);
    const PALETTEENTRY& dark = gpDisplayState->aPalette[kShadowColour];
    EXPECT_LE(dark.peRed + dark.peGreen + dark.peBlue, 3 * 16);
}

TEST_F(NameEntry, TheCursorBlinksEveryTenFrames) {
    Enter(0, "ANN");
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    const int x = gNameField.nCursorX + ox + 2, y = gNameField.y + gNameField.nTextY + oy - 4 + 2;
    std::vector<int> shown;
    for (int f = 0; f < 30; f++) {
        Frame();
        shown.push_back(Pixel(Back(), x, y) == kCursorColour ? 1 : 0);
    }
    std::vector<int> expected;
    for (int f = 1; f <= 30; f++) expected.push_back((f / 10) % 2 ? 0 : 1);
    EXPECT_EQ(shown, expected);
}

TEST_F(NameEntry, AnEmptyNameIsPlayerOneAndARudeWordIsBadBoy) {
    Enter(0, "ANN");
    Press(VK_BACK), Press(VK_BACK), Press(VK_BACK);
    Played();
    EXPECT_EQ(Confirm(), SCREEN_CAR_SELECT);
    EXPECT_STREQ(info->aszPlayerName[0], "PLAYER 1");
    EXPECT_EQ(Played(), std::multiset<int>{FE_SOUND_FORWBACK});
    EXPECT_EQ(Field(), "");

    Enter(0, "ANN");
    Type("PRAT");
    Played();
    EXPECT_EQ(Confirm(), SCREEN_CAR_SELECT);
    EXPECT_STREQ(info->aszPlayerName[0], "BAD BOY");
    EXPECT_EQ(Played(), (std::multiset<int>{FE_SOUND_FORWBACK, FE_SOUND_BAD}));

    Enter(1, "BOB");
    Type("");
    EXPECT_EQ(Confirm(), SCREEN_CAR_SELECT);
    EXPECT_STREQ(info->aszPlayerName[1], "BOB") << "an untouched name is kept";
}

TEST_F(NameEntry, ACodeSwitchesItsToggleAndTheNameIsAskedAgain) {
    info->nGameMode = SINGLE_RACE;
    Enter(0, "ANN");
    Type("KERBSIDE");
    Played();
    EXPECT_EQ(Confirm(), SCREEN_NAME_ENTRY);
    EXPECT_EQ(info->abCheat[0], 1);
    EXPECT_STREQ(info->aszPlayerName[0], "");
    EXPECT_EQ(Played(), (std::multiset<int>{FE_SOUND_FORWBACK, FE_SOUND_CONFIRM}));
    // The page rolls in again and the same code switches the toggle off, without the confirmation.
    UntilStanding();
    Type("KERBSIDE");
    Played();
    EXPECT_EQ(Confirm(), SCREEN_NAME_ENTRY);
    EXPECT_EQ(info->abCheat[0], 0);
    EXPECT_EQ(Played(), std::multiset<int>{FE_SOUND_FORWBACK});

    // In a championship a code it does not allow is a plain name.
    info->nGameMode = CHAMPIONSHIP;
    Enter(0, "ANN");
    Type("PITLANE");
    EXPECT_EQ(Confirm(), SCREEN_CAR_SELECT);
    EXPECT_EQ(info->abCheat[7], 0);
    EXPECT_STREQ(info->aszPlayerName[0], "PITLANE");
    EXPECT_EQ(info->nChampRace, 1);
}

TEST_F(NameEntry, RoutingOnCancelAndConfirm) {
    struct Case {
        const char* what;
        int32_t mode, players, player, host, confirm;
        const char* typed;
        int32_t next, playerAfter;
    };
    const Case cases[] = {
        {"single race, one player, back", SINGLE_RACE, 1, 0, 0, 0, "", SCREEN_DIFFICULTY, 0},
        {"single race, two players, back", SINGLE_RACE, 2, 0, 0, 0, "", SCREEN_RACE_OPTIONS, 0},
        {"player 2 back to player 1's car", SINGLE_RACE, 2, 1, 0, 0, "", SCREEN_CAR_SELECT, 0},
        {"championship back", CHAMPIONSHIP, 1, 0, 0, 0, "", SCREEN_NEW_CHAMPIONSHIP, 0},
        {"time trial back", TIME_TRIAL, 1, 0, 0, 0, "", SCREEN_TIME_TRIAL, 0},
        {"link-up back", LINK_UP, 1, 0, 1, 0, "", SCREEN_HOST_JOIN, 0},
        {"single race name", SINGLE_RACE, 2, 1, 0, 1, "ANN", SCREEN_CAR_SELECT, 1},
        {"time trial name", TIME_TRIAL, 1, 0, 0, 1, "ANN", SCREEN_CAR_SELECT, 0},
        {"championship name", CHAMPIONSHIP, 1, 0, 0, 1, "ANN", SCREEN_CAR_SELECT, 0},
        {"link-up host name", LINK_UP, 1, 0, 1, 1, "ANN", SCREEN_LINK_OPTIONS, 0},
        {"link-up guest name", LINK_UP, 1, 0, 0, 1, "ANN", SCREEN_CAR_SELECT, 0},
        {"single race code", SINGLE_RACE, 1, 0, 0, 1, "TOWROPE", SCREEN_NAME_ENTRY, 0},
        {"link-up code", LINK_UP, 1, 0, 1, 1, "KERBSIDE", SCREEN_NAME_ENTRY, 0},
        {"link-up disallowed code", LINK_UP, 1, 0, 0, 1, "TOWROPE", SCREEN_CAR_SELECT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gRecord = LinkRecord{};
        info->nGameMode = c.mode;
        info->nLocalPlayers = c.players;
        info->bLinkHost = c.host;
        Enter(c.player, "ANN");
        if (c.confirm) {
            Press(VK_BACK), Press(VK_BACK), Press(VK_BACK);
            Type(c.typed);
            EXPECT_EQ(Confirm(), c.next);
            EXPECT_EQ(GetTransitionDirection(), 1);
        } else {
            EXPECT_EQ(Press(VK_ESCAPE), c.next);
            EXPECT_EQ(GetTransitionDirection(), -1);
        }
        EXPECT_EQ(GetCurrentPlayer(), c.playerAfter);
        const bool linked = c.mode == LINK_UP && c.confirm && c.next != SCREEN_NAME_ENTRY;
        EXPECT_EQ(gRecord.created, linked ? 1 : 0);
        EXPECT_EQ(gRecord.hosted, linked && c.host ? 1 : 0);
        if (linked) {
            EXPECT_EQ(gRecord.polling, 1);
            EXPECT_EQ(gRecord.joined, 1);
        }
        for (int32_t& cheat : info->abCheat) cheat = 0;
    }
    // A joystick's button 4 cancels on the player's own device.
    info->nGameMode = TIME_TRIAL;
    info->aControlConfig[0].nDevice = 5;
    Enter(0, "ANN");
    Hold({}, 8);
    Frame();
    Release();
    EXPECT_EQ(Frame(), SCREEN_TIME_TRIAL);
}

TEST_F(NameEntry, LinkUpHostSessionAndPlayerOnTheVirtualNetwork) {
    SetNameEntryLinkHooks(&kRealLink);
    PlatformTestClockSetVirtual(1, 5000000);
    ASSERT_NO_FATAL_FAILURE(HostOnVirtualLink());

    // The session cannot be made: its message, the flags off, back to host/join.
    SetLobbyPolling(1);
    SetLinkSessionJoined(1);
    PlatformTestDplayFail(PlatformDplayCall::Open, 1, DPERR_GENERIC);
    Enter(0, "ANN");
    Type("RACER");
    EXPECT_EQ(Confirm(), SCREEN_HOST_JOIN);
    EXPECT_EQ(gRecord.messages, std::vector<std::string>{"CANNOT CREATE LINK SESSION"});
    EXPECT_EQ(IsLinkSessionOpen(), 0);
    EXPECT_EQ(IsLobbyPolling(), 0);
    EXPECT_EQ(IsLinkSessionJoined(), 0);
    EXPECT_STREQ(info->aszPlayerName[0], "RACER") << "the typed name stays";

    // The session is made but the player is not.
    gRecord = LinkRecord{};
    SetLobbyPolling(1);
    SetLinkSessionJoined(1);
    PlatformTestDplayFail(PlatformDplayCall::CreatePlayer, 1, DPERR_CANTCREATEPLAYER);
    Enter(0, "ANN");
    Type("RACER");
    EXPECT_EQ(Confirm(), SCREEN_HOST_JOIN);
    EXPECT_EQ(gRecord.messages, std::vector<std::string>{"CANNOT CREATE PLAYER"});
    EXPECT_EQ(IsLinkSessionOpen(), 1);
    EXPECT_EQ(IsLobbyPolling(), 0);
    EXPECT_EQ(IsLinkSessionJoined(), 0);

    // Both made: the session keeps its name though the field is cleared, and it is not made twice.
    gRecord = LinkRecord{};
    Enter(0, "ANN");
    Type("HOSTNAME");
    EXPECT_EQ(Confirm(), SCREEN_LINK_OPTIONS);
    EXPECT_EQ(Field(), "");
    EXPECT_TRUE(gRecord.messages.empty());
    EXPECT_STREQ(GetLinkSessionDesc().lpszSessionNameA, "RACER") << "the session made first stays";
    EXPECT_EQ(GetLinkSessionDesc().dwMaxPlayers, 8u); // a session admits eight players
    ASSERT_EQ(EnumeratePlayers(), DP_OK);
    ASSERT_EQ(GetListedPlayerCount(), 1);
    EXPECT_STREQ(GetListedPlayerShortName(0), "HOSTNAME");
    EXPECT_EQ(IsLobbyPolling(), 1);
    EXPECT_EQ(IsLinkSessionJoined(), 1);

    // Backing out of the garage into name entry: the player goes, polling and joined with it.
    SetTransitionDirection(-1);
    Enter(0, "HOSTNAME");
    ASSERT_EQ(EnumeratePlayers(), DP_OK);
    EXPECT_EQ(GetListedPlayerCount(), 0);
    EXPECT_EQ(IsLobbyPolling(), 0);
    EXPECT_EQ(IsLinkSessionJoined(), 0);
    CloseLinkLayer();
    PlatformTestDplayReset();
}

TEST_F(NameEntry, FreshSessionNamedByTheTypedTextAfterTheFieldIsCleared) {
    SetNameEntryLinkHooks(&kRealLink);
    ASSERT_NO_FATAL_FAILURE(HostOnVirtualLink());
    Enter(0, "ANN");
    Type("RACER");
    EXPECT_EQ(Confirm(), SCREEN_LINK_OPTIONS);
    EXPECT_EQ(Field(), "");
    EXPECT_STREQ(GetLinkSessionDesc().lpszSessionNameA, "RACER");
    CloseLinkLayer();
    PlatformTestDplayReset();
}

TEST_F(NameEntry, ThePageWithItsCursor) {
    Enter(1, "ANN");
    Type("ZOE");
    Shot("nameentry_cursor");
    EXPECT_EQ(Checksum(Back()), 3326085390u)
        << "looked at: ENTER NAME, the player line twice, ZOE a little left of the middle (centred "
           "within 0-600, moved 33 left) with the cursor after it";
}
