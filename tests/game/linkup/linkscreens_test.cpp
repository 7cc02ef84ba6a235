// The link-up screens and the waiting room run by the shell's main tick on the sample disc, with the
// other machines of the session on the virtual network: device labels, host or join and backing out,
// the session search, the waiting room's statuses, start and aborts, the session's changes while the
// room stands, and the idle switch that leaves a session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/core/texts.h"
#include "game/frontend/pageroll.h"
#include "game/app/testing.h"
#include "tests/game/linkup/linkfront_fixture.h"

namespace {

// A message too short to hold the value gives -99, which no test here expects, so a truncated
// message fails its comparison instead of being read past its end.
int32_t Word(const std::vector<uint8_t>& m, size_t at) {
    return at + 4 <= m.size() ? LoadI32(m.data() + at) : -99;
}

} // namespace

// Each case installs its own provider list, enters the screen, checks the page built from it and
// leaves by the race menu. Between them the cases fix the label rules: the first word in capitals,
// at most 28 characters of it, at most five lines, and no merging of equal words.
TEST_F(LinkFrontEnd, DeviceLabelsTakeTheFirstWordOfFiveProviders) {
    struct Case {
        std::vector<const char*> providers;
        int32_t linkProvider;
        std::vector<std::string> labels;
        int32_t highlighted;
    };
    const Case kCases[] = {
        {{"Internet TCP/IP Connection For DirectPlay", "ipx"}, 1, {"INTERNET", "IPX"}, 1},
        {{"Modem Connection", "Modem Link Two"}, 0, {"MODEM", "MODEM"}, 0},
        {{"A one", "B two", "C three", "D four", "E five", "F six", "G seven"},
         4,
         {"A", "B", "C", "D", "E"},
         4},
        {{"serial link", "tcp link"}, 3, {"SERIAL", "TCP"}, 0},
        {{"averyveryveryveryverylongwordofaname and more"}, 0, {"AVERYVERYVERYVERYVERYLONGWOR"}, 0},
    };
    for (const Case& c : kCases) {
        PlatformTestDplaySetProviders(c.providers.data(), int(c.providers.size()));
        // The remembered provider has to be set before the screen is entered, because the page
        // takes its selection from it while it is built.
        info->nLinkProvider = c.linkProvider;
        Go(SCREEN_LINK_DEVICES);
        ASSERT_TRUE(RunTo(SCREEN_LINK_DEVICES)) << c.providers[0];
        EXPECT_EQ(info->nGameMode, LINK_UP);
        EXPECT_EQ(gShell.attractEnabled, 0);
        ASSERT_EQ(gLinkScreens.devicePage.nItems, c.labels.size()) << c.providers[0];
        for (size_t i = 0; i < c.labels.size(); i++) {
            EXPECT_EQ(std::string(gLinkScreens.devicePage.aItems[i].szLabel), c.labels[i]);
            EXPECT_EQ(gLinkScreens.devicePage.aItems[i].nTarget, SCREEN_HOST_JOIN);
            EXPECT_EQ(gLinkScreens.devicePage.aItems[i].nIcon, 50);
        }
        EXPECT_EQ(gLinkScreens.devicePage.nSelected, c.highlighted) << c.providers[0];
        // The checksum belongs to one particular list of labels, so only the first case is
        // compared as a picture.
        if (&c == &kCases[0]) {
            EXPECT_EQ(Shot("link_devices"), 3420826110u);
        }
        // Back to the race menu: the next visit builds the list again.
        Tap(VK_ESCAPE);
        ASSERT_EQ(gShell.screens.loaded, SCREEN_RACE_MENU);
    }
    // The message counter covers the whole loop: no visit to a filled device list may have stopped
    // for a message.
    EXPECT_EQ(gWaits, 0);
}

TEST_F(LinkFrontEnd, NoProviderShowsTheMessageThenTheRaceMenu) {
    // The forced result is DP_OK, so no error code tells the screen that something is wrong. It
    // has to go by the empty provider list.
    PlatformTestDplayFail(PlatformDplayCall::Enumerate, 10, DP_OK);
    Go(SCREEN_LINK_DEVICES);
    Tick(3);
    EXPECT_EQ(gWaits, 1) << "one message, waited for";
    EXPECT_EQ(gShell.screens.loaded, SCREEN_RACE_MENU);
    EXPECT_EQ(LocalMachine(), 0);
}

// One walk through the screens, where each step starts from the state the last one left.
// LocalMachine() tells whether DirectPlay is open, and the two session flags tell whether a
// session is, so closing the session and closing the device are checked apart.
TEST_F(LinkFrontEnd, HostJoinOpensTheDeviceAndEveryWayBackClosesWhatItShould) {
    Go(SCREEN_LINK_DEVICES);
    ASSERT_TRUE(RunTo(SCREEN_LINK_DEVICES));
    Tap(VK_RETURN);
    ASSERT_TRUE(RunTo(SCREEN_HOST_JOIN));
    EXPECT_NE(LocalMachine(), 0) << "the device is open";
    EXPECT_EQ(std::string(gLinkScreens.hostJoinPage.szTitle), "VIRTUAL");
    EXPECT_EQ(gLinkScreens.hostJoinPage.nSelected, 1) << "join, while this machine was not the host";
    EXPECT_EQ(std::string(gLinkScreens.hostJoinPage.aItems[0].szLabel), "HOST A NEW GAME");
    EXPECT_EQ(std::string(gLinkScreens.hostJoinPage.aItems[1].szLabel), "JOIN GAME");
    EXPECT_EQ(Shot("link_host_join"), 1931254031u);

    // Back to the devices closes DirectPlay.
    Tap(VK_ESCAPE);
    ASSERT_TRUE(RunTo(SCREEN_LINK_DEVICES));
    EXPECT_EQ(LocalMachine(), 0);

    // Host: name entry hosts and creates the player; going back from it closes the session only.
    Tap(VK_RETURN);
    ASSERT_TRUE(RunTo(SCREEN_HOST_JOIN));
    Tap(VK_UP);
    Tap(VK_RETURN);
    Tick(3);
    ASSERT_EQ(gShell.screens.loaded, SCREEN_NAME_ENTRY);
    EXPECT_EQ(info->bLinkHost, 1);
    // The test makes the calls of the name entry itself, without typing a name, so that there is
    // an open session with a player for the way back to close.
    ASSERT_EQ(HostSession("Ann's race", 8), 1);
    SetLinkSessionOpened(1);
    ASSERT_EQ(CreateLocalPlayer("ANN"), 1);
    EXPECT_EQ(IsLinkSessionOpen(), 1);
    // The direction must be set before the screen is entered: -1 marks the move as a step back,
    // which is the case that closes the session and clears bLinkHost.
    SetTransitionDirection(-1);
    Go(SCREEN_HOST_JOIN);
    ASSERT_TRUE(RunTo(SCREEN_HOST_JOIN));
    EXPECT_EQ(IsLinkSessionOpen(), 0);
    EXPECT_EQ(IsLinkSessionOpened(), 0);
    EXPECT_EQ(info->bLinkHost, 0);
    EXPECT_NE(LocalMachine(), 0) << "the device stays open";
    EXPECT_EQ(gLinkScreens.hostJoinPage.nSelected, 0) << "left as the host chose it";

    // A device that cannot be opened: the message, then the devices again.
    Tap(VK_ESCAPE);
    ASSERT_TRUE(RunTo(SCREEN_LINK_DEVICES));
    // The failure is set up for a single call and only after the device list is back, so it hits
    // the opening that the next Return asks for.
    PlatformTestDplayFail(PlatformDplayCall::Create, 1, DPERR_UNAVAILABLE);
    Tap(VK_RETURN);
    ASSERT_TRUE(RunTo(SCREEN_LINK_DEVICES));
    EXPECT_EQ(gWaits, 1);
    EXPECT_EQ(LocalMachine(), 0);
}

// The three searches build on each other: the first rolls the page in and finds nothing, the
// second skips the roll, and the third finds a session. gWaits is never reset, so each expected
// count includes the messages before it.
TEST_F(LinkFrontEnd, SessionSearchListsJoinsAndRestoresThePalette) {
    Go(SCREEN_LINK_DEVICES);
    ASSERT_TRUE(RunTo(SCREEN_LINK_DEVICES));
    Tap(VK_RETURN);
    ASSERT_TRUE(RunTo(SCREEN_HOST_JOIN));

    // No session: the searching page rolls in, the search finds nothing, back to host or join.
    gShotAtWait = "link_message";
    Tap(VK_RETURN);
    uint8_t dac[kDacBytes];
    ReadDac(dac);
    EXPECT_EQ(dac[0], 230) << "the busy cue while the search is under way";
    // The limit of 60 makes a search that never ends fail the assertion on gWaits below instead of
    // hanging the test.
    int ticks = 2;
    while (gWaits == 0 && ticks < 60) Tick(), ticks++;
    ASSERT_EQ(gWaits, 1);
    EXPECT_GT(ticks, 6) << "the searching page rolled in first";
    EXPECT_EQ(gShotSum, 4162676557u);
    gShotAtWait.clear();
    ASSERT_TRUE(RunTo(SCREEN_HOST_JOIN));

    // Again: the search starts in the first frame, with no roll of the searching page.
    Tap(VK_RETURN);
    EXPECT_EQ(gWaits, 2);
    ASSERT_TRUE(RunTo(SCREEN_HOST_JOIN));

    // A session listed under its upper-cased name; palette entry 0 back once the search is over.
    host.Host("Bob's race");
    host.Add("BOB");
    Tap(VK_RETURN);
    ASSERT_TRUE(RunTo(SCREEN_SESSIONS));
    EXPECT_EQ(gWaits, 2);
    ASSERT_EQ(gLinkScreens.sessionPage.nItems, 1);
    EXPECT_EQ(std::string(gLinkScreens.sessionPage.aItems[0].szLabel), "BOB'S RACE");
    EXPECT_EQ(gLinkScreens.sessionPage.aItems[0].nTarget, SCREEN_JOIN);
    // The colour is compared with the display's own palette entry rather than a fixed value, so
    // the check holds whatever palette the screen uses. It would fail if the busy cue's 230 were
    // left in the red component.
    ReadDac(dac);
    const PALETTEENTRY& c = gpDisplayState->aPalette[0];
    EXPECT_EQ(dac[0], c.peRed);
    EXPECT_EQ(dac[1], c.peGreen);
    EXPECT_EQ(dac[2], c.peBlue);
    EXPECT_EQ(Shot("link_sessions"), 1816473734u);

    // A join that fails: the message and the list again; then a join that works goes to name entry.
    PlatformTestDplayFail(PlatformDplayCall::Open, 1, DPERR_UNAVAILABLE);
    Tap(VK_RETURN);
    EXPECT_EQ(gWaits, 3);
    ASSERT_TRUE(RunTo(SCREEN_SESSIONS));
    EXPECT_EQ(IsLinkSessionOpened(), 0);
    Tap(VK_RETURN);
    Tick(2);
    EXPECT_EQ(gShell.screens.loaded, SCREEN_NAME_ENTRY);
    EXPECT_EQ(IsLinkSessionOpened(), 1);
    EXPECT_EQ(IsLinkSessionOpen(), 1);
    EXPECT_EQ(info->bLinkHost, 0);
}

// ShowSearchingPage is called directly, once a frame, until it reports that the page stands. The
// normal path goes straight on to the search, which leaves no quiet frame to take a picture of.
// The limit of 40 ends the loop if the page never settles.
TEST_F(LinkFrontEnd, SearchingPageStandsWithTheDeviceAsTitle) {
    Go(SCREEN_LINK_DEVICES);
    ASSERT_TRUE(RunTo(SCREEN_LINK_DEVICES));
    int frames = 0;
    while (!ShowSearchingPage() && frames < 40) frames++;
    ASSERT_LT(frames, 40);
    EXPECT_EQ(Shot("link_searching"), 1095358541u);
}

TEST_F(LinkFrontEnd, GuestEntersReadyLeavesNotReadyAndShowsTheHostsTrack) {
    MeetAsGuest();
    // Emptying the host's queue first means that the statuses read below were sent after this
    // point, by entering the room, and not while the machines met.
    host.Drain();
    Go(SCREEN_WAITING_ROOM);
    ASSERT_TRUE(RunTo(SCREEN_WAITING_ROOM));
    EXPECT_EQ(gShell.attractEnabled, 0);
    Tick();
    auto statuses = OfType(host, LOBBY_STATUS);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().size(), kLobbyStatusSize);
    // Offsets in a status: the car is at 4, the ready flag at 16 and the track at 28. Only the
    // last status is read, since an earlier one may have been sent before the entry was complete.
    EXPECT_EQ(Word(statuses.back(), 4), 3);
    EXPECT_EQ(Word(statuses.back(), 16), 1) << "ready";
    EXPECT_EQ(Word(statuses.back(), 28), -1) << "a guest names no track";
    EXPECT_EQ(GetLobbyState().bStartShown, 1) << "the own entry is ready";

    // The host's status: its track is shown under the list.
    host.Send(StatusBytes(7, 2, 3, 1, 1, 6));
    Tick(3);
    ASSERT_EQ(gLobby.count, 2);
    // The row is looked up by player id, because the order of the list is not something the test
    // can count on.
    const int32_t bob = FindListedPlayer(host.player);
    EXPECT_EQ(gLobby.entries[bob].nCar, 7);
    EXPECT_EQ(gLobby.entries[bob].bReady, 1);
    EXPECT_EQ(GetLobbyState().nHostTrack, 6);
    EXPECT_EQ(Shot("waiting_room_guest"), 3494845112u);

    // Leaving must send one more status with the ready flag at 0. Without it the host would go on
    // counting this guest as ready and could seat it in a race.
    Tap(VK_ESCAPE);
    EXPECT_EQ(gShell.screens.loaded, SCREEN_CAR_SELECT);
    statuses = OfType(host, LOBBY_STATUS);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(Word(statuses.back(), 16), 0) << "not ready";
}

TEST_F(LinkFrontEnd, HostAloneIsOfferedStartAndAnswersStartRaceTheNextFrame) {
    MeetAsHost(false);
    Go(SCREEN_WAITING_ROOM);
    ASSERT_TRUE(RunTo(SCREEN_WAITING_ROOM));
    EXPECT_EQ(GetLobbyState().bStartShown, 1);
    EXPECT_EQ(AnyReadyEntry(), 1);
    EXPECT_EQ(Shot("waiting_room_host"), 1559997904u);
    // The key is pressed and released by hand, not with Tap, so that the frame in between can be
    // checked: the room still stands after the frame that sees the key, and the next frame answers
    // with the start.
    keybd_event(VK_RETURN, 0, 0, 0);
    Tick();
    EXPECT_EQ(gShell.screens.current, SCREEN_WAITING_ROOM);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    gPumps = 0;
    RunMainTick();
    EXPECT_EQ(gShell.screens.current, SCREEN_START_RACE);
    // With nobody else ready the roster holds this machine alone, and it is still named as the
    // host.
    EXPECT_EQ(GetPlayerCount(), 1);
    EXPECT_EQ(GetHostDpid(), GetLocalDpid());
}

TEST_F(LinkFrontEnd, HostStartSendsFiveSetUpsAndClosesTheSession) {
    MeetAsHost(true);
    ASSERT_EQ(gLobby.count, 2);
    // The guest's status must arrive before the start: its ready flag of 1 gives it a place on the
    // grid, and so the count of 2 below.
    guest.Send(StatusBytes(5, 1, 2, 1, 0, -1));
    Go(SCREEN_WAITING_ROOM);
    ASSERT_TRUE(RunTo(SCREEN_WAITING_ROOM));
    // Whatever reached the guest up to here is thrown away, so the five set-ups counted below all
    // come from the start.
    guest.Drain();
    keybd_event(VK_RETURN, 0, 0, 0);
    Tick();
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    gPumps = 0;
    RunMainTick();
    EXPECT_EQ(gShell.screens.current, SCREEN_START_RACE);
    // The set-ups are still on the virtual network when the screen changes. Running it for 50 ms
    // delivers them to the guest.
    PlatformTestDplayRun(50);
    const auto setups = OfType(guest, LOBBY_RACE_SETUP);
    ASSERT_EQ(setups.size(), 5u);
    RaceSetupMessage m{};
    ASSERT_EQ(ReadRaceSetup(setups[0].data(), uint32_t(setups[0].size()), &m), 1);
    EXPECT_EQ(m.nTrack, 4);
    EXPECT_EQ(m.Grid.nCount, 2);
    EXPECT_EQ(DPID(m.Grid.aDpid[0]), GetLocalDpid()) << "the host first";
    // The session is closed to newcomers along with the start, since a player who joined now would
    // have no place in the grid already sent.
    EXPECT_EQ(GetLinkSessionDesc().dwFlags & DPSESSION_JOINDISABLED, DWORD(DPSESSION_JOINDISABLED));
}

TEST_F(LinkFrontEnd, GuestStartsInTheFifthFrameThatFindsOneSetUp) {
    MeetAsGuest();
    host.Send(StatusBytes(7, 2, 3, 1, 1, 8));
    Go(SCREEN_WAITING_ROOM);
    ASSERT_TRUE(RunTo(SCREEN_WAITING_ROOM));
    // A single copy is sent, though a host sends five. The guest must get by with any one of them
    // and start from its own count of frames, not from a count of copies.
    host.Send(SetupBytes(8, 5, 3, {host.player, GetLocalDpid()}), 0);
    // In frames 1 to 4 the set-up is known but the room stays; the fifth frame, run after the
    // loop, leaves for the race.
    for (int frame = 1; frame <= 4; frame++) {
        Tick();
        EXPECT_EQ(gShell.screens.current, SCREEN_WAITING_ROOM) << frame;
        EXPECT_EQ(GetLobbyState().bSetupReceived, 1) << frame;
    }
    gPumps = 0;
    RunMainTick();
    EXPECT_EQ(gShell.screens.current, SCREEN_START_RACE);
    // Track 8, 5 laps and weather 3 come from the set-up message, so the guest races with the
    // host's settings and not its own.
    EXPECT_EQ(info->nTrack, 8);
    EXPECT_EQ(info->nLaps, 5);
    EXPECT_EQ(info->nWeather, 3);
    EXPECT_EQ(GetHostDpid(), host.player);
    EXPECT_EQ(GetPlayerCount(), 2);
}

// Three different causes must end the same way: one message, then the main menu with the device,
// the polling, the session flag and the room all closed. Each turn meets a new host, so anything
// left over from one cause would disturb the next.
TEST_F(LinkFrontEnd, AbortsEndInTheMessageAndTheMainMenuWithDirectPlayClosed) {
    enum Kind { NotReady, NotInOrder, UnknownType };
    for (Kind kind : {NotReady, NotInOrder, UnknownType}) {
        MeetAsGuest();
        if (kind == NotReady) {
            // Still choosing the car when the set-up comes.
            Go(SCREEN_CAR_SELECT);
            host.Send(SetupBytes(2, 3, 1, {host.player, GetLocalDpid()}), 0);
            Tick(2);
            // The unusable set-up does not interrupt the car choice. The message comes only after
            // the waiting room is entered.
            EXPECT_EQ(gShell.screens.loaded, SCREEN_CAR_SELECT);
            Go(SCREEN_WAITING_ROOM);
        } else {
            Go(SCREEN_WAITING_ROOM);
            ASSERT_TRUE(RunTo(SCREEN_WAITING_ROOM));
            // The set-up for this case names the host alone, so this machine has no place in the
            // grid. The other branch sends type 4, which is none of the lobby's message types.
            if (kind == NotInOrder)
                host.Send(SetupBytes(2, 3, 1, {host.player}), 0);
            else
                host.Send(std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        }
        for (int i = 0; i < 60 && gWaits == 0; i++) Tick();
        EXPECT_EQ(gWaits, 1) << kind;
        Tick();
        EXPECT_EQ(gShell.screens.loaded, SCREEN_MAIN_MENU) << kind;
        EXPECT_EQ(LocalMachine(), 0) << kind;
        EXPECT_EQ(IsLobbyPolling(), 0) << kind;
        EXPECT_EQ(IsLinkSessionJoined(), 0) << kind;
        EXPECT_EQ(IsWaitingRoomOpen(), 0) << kind;
        // The host must be released and the message count cleared here, or the next turn's loop
        // would see gWaits already set and run no frame.
        host.Release();
        gWaits = 0;
    }
}

TEST_F(LinkFrontEnd, JoinsLeavesAndAHostChangeRedrawTheRoom) {
    MeetAsGuest();
    Go(SCREEN_WAITING_ROOM);
    ASSERT_TRUE(RunTo(SCREEN_WAITING_ROOM));
    Tick(2);
    host.Drain();
    // The pictures are compared with each other rather than with a stored checksum, since all that
    // matters is that the room was drawn again when the list changed.
    const uint32_t two = Checksum(&gpDisplayState->Back);

    guest.Join();
    guest.Add("CID");
    Tick(4);
    EXPECT_EQ(gLobby.count, 3);
    EXPECT_FALSE(OfType(host, LOBBY_QUERY).empty()) << "everybody is asked for a status";
    const uint32_t three = Checksum(&gpDisplayState->Back);
    EXPECT_NE(three, two);

    // The host goes: this machine, the first to have joined, takes over and gets the start controls.
    ASSERT_EQ(info->bLinkHost, 0);
    PlatformTestDplayKill(host.Machine());
    // A killed machine does not sign off, so the clock runs 3.5 seconds for its silence to be
    // noticed. The guest released further down is gone after 50 ms.
    PlatformTestDplayRun(3500);
    Tick(2);
    // Losing the host is not losing the session: no message may appear, and the two players left
    // stay in the room.
    EXPECT_EQ(gWaits, 0);
    EXPECT_EQ(info->bLinkHost, 1);
    EXPECT_EQ(gLobby.count, 2);
    ASSERT_TRUE(RunTo(SCREEN_WAITING_ROOM));
    EXPECT_EQ(GetLobbyState().bStartShown, 1);
    EXPECT_EQ(Shot("waiting_room_new_host"), 1787119358u);

    // Cid leaves: the list is one line shorter.
    const uint32_t before = Checksum(&gpDisplayState->Back);
    guest.Release();
    PlatformTestDplayRun(50);
    Tick(4);
    EXPECT_EQ(gLobby.count, 1);
    EXPECT_NE(Checksum(&gpDisplayState->Back), before);
}

TEST_F(LinkFrontEnd, SessionLostShowsItsMessageAndGoesToTheMainMenu) {
    MeetAsGuest();
    Go(SCREEN_WAITING_ROOM);
    ASSERT_TRUE(RunTo(SCREEN_WAITING_ROOM));
    // The list must hold somebody now, or the count of 0 at the end would prove nothing.
    ASSERT_GT(gLobby.count, 0);
    // This machine is cut off rather than the host killed, so no other player is left to carry the
    // session on and it counts as lost.
    PlatformTestDplayIsolate(LocalMachine(), 1);
    PlatformTestDplayRun(3500);
    for (int i = 0; i < 10 && gWaits == 0; i++) Tick();
    EXPECT_EQ(gWaits, 1);
    Tick();
    EXPECT_EQ(gShell.screens.loaded, SCREEN_MAIN_MENU);
    EXPECT_EQ(LocalMachine(), 0);
    EXPECT_EQ(IsLinkSessionLost(), 0) << "cleared once left";
    // Nothing of the session's players is left for the next one.
    EXPECT_EQ(GetHostDpid(), 0u);
    EXPECT_EQ(gLobby.count, 0);
    EXPECT_EQ(GetPlayerCount(), 0);
}

TEST_F(LinkFrontEnd, IdleSwitchOnTheGarageLeavesTheSessionWithoutAMessage) {
    MeetAsGuest();
    Go(SCREEN_CAR_SELECT);
    Tick(2);
    // The garage keeps the idle switch enabled, while the waiting room and the device list turn it
    // off. Without this the counter set below would have no effect.
    ASSERT_EQ(gShell.attractEnabled, 1);
    // Putting the counter at its limit lets the very next tick fire the switch, without running
    // all the idle frames.
    SetIdleTicks(kIdleLimitElsewhere);
    Tick();
    EXPECT_EQ(gShell.screens.loaded, SCREEN_MAIN_MENU);
    EXPECT_EQ(LocalMachine(), 0);
    EXPECT_EQ(IsLobbyPolling(), 0);
    EXPECT_EQ(IsLinkSessionJoined(), 0);
    EXPECT_EQ(IsLinkSessionOpened(), 0);
    EXPECT_EQ(gWaits, 0);

    // Without a session the switch touches nothing of the link.
    Go(SCREEN_CAR_SELECT);
    Tick(2);
    SetIdleTicks(kIdleLimitElsewhere);
    Tick();
    EXPECT_EQ(gShell.screens.loaded, SCREEN_MAIN_MENU);
}
