// The game's front end and link-up screens as one machine, driven by the shell's main tick on the
// sample disc: the keyboard is scripted key by key, the other machines of the session are DirectPlay
// objects of the virtual network that the test drives, and every wait for a button is answered by a
// key the shell's message pump presses.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/app/shell.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/display/vgapalette.h"
#include "game/frontend/frontend.h"
#include "game/frontend/language.h"
#include "game/frontend/menu.h"
#include "game/linkup/linkscreens.h"
#include "game/linkup/linkup.h"
#include "game/linkup/lobby.h"
#include "game/app/testing.h"
#include "platform/bytes.h"
#include "platform/ddraw/png.h"
#include "platform/dplay.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/game/linkup/remote_machines.h"
#include "tools/makedisc/disc.h"

// One other machine of the session: its own DirectPlay object and player.
struct Peer {
    IDirectPlay3A* dp = nullptr;
    DPID player = 0;

    void Create() { CreateVirtualDirectPlay(&dp); }
    void Host(const char* session) {
        ASSERT_NO_FATAL_FAILURE(Create());
        ASSERT_NO_FATAL_FAILURE(CreateGameSession(dp, session));
    }
    // Joins the first session of the game listed.
    void Join() {
        Create();
        DPSESSIONDESC2 d{};
        d.dwSize = sizeof d;
        d.guidApplication = kBrevanoxApplicationGuid;
        GUID found{};
        auto cb = [](LPCDPSESSIONDESC2 s, LPDWORD, DWORD flags, LPVOID ctx) -> BOOL {
            if (flags & DPESC_TIMEDOUT) return FALSE;
            *static_cast<GUID*>(ctx) = s->guidInstance;
            return FALSE;
        };
        ASSERT_EQ(dp->EnumSessions(&d, 0, cb, &found, DPENUMSESSIONS_AVAILABLE), DP_OK);
        d.guidInstance = found;
        ASSERT_EQ(dp->Open(&d, DPOPEN_JOIN), DP_OK);
    }
    void Add(const char* name) {
        DPNAME n{sizeof n, 0, const_cast<char*>(name), const_cast<char*>(name)};
        ASSERT_EQ(dp->CreatePlayer(&player, &n, nullptr, nullptr, 0, 0), DP_OK);
    }
    void Send(const std::vector<uint8_t>& m, DWORD flags = DPSEND_GUARANTEED) {
        ASSERT_EQ(dp->Send(player, 0, flags, const_cast<uint8_t*>(m.data()), static_cast<DWORD>(m.size())),
                  DP_OK);
    }
    // The game's messages that reached this machine (system messages left out).
    std::vector<std::vector<uint8_t>> Drain() {
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> buffer(kDirectPlayMaxMessage);
        for (int i = 0; i < 4000; i++) {
            DPID from = 0, to = 0;
            DWORD size = kDirectPlayMaxMessage;
            if (dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size) != DP_OK) break;
            if (from == DPID_SYSMSG) continue;
            out.emplace_back(buffer.begin(), buffer.begin() + size);
        }
        return out;
    }
    int Machine() const { return PlatformTestDplayMachineOf(dp); }
    void Release() {
        if (dp) dp->Release();
        dp = nullptr;
        player = 0;
    }
};

inline std::vector<uint8_t> StatusBytes(int32_t car, int32_t gearbox, int32_t sensitivity, int32_t ready,
                                        int32_t host, int32_t track) {
    LobbyStatusMessage m{car, gearbox, sensitivity, ready, 1, host, track, 1.0f};
    std::vector<uint8_t> out(kLobbyStatusSize);
    WriteLobbyStatus(m, out.data());
    return out;
}

inline std::vector<uint8_t> SetupBytes(int32_t track, int32_t laps, int32_t weather,
                                       std::vector<DPID> order) {
    RaceSetupMessage m{};
    m.nTrack = track;
    m.nLaps = laps;
    m.nWeather = weather;
    m.Grid.nCount = int32_t(order.size());
    for (size_t p = 0; p < order.size() && p < 8; p++) {
        m.Grid.aDpid[p] = int32_t(order[p]);
        m.Grid.aGridSlot[p] = uint8_t(p);
    }
    std::vector<uint8_t> out(kRaceSetupSize);
    WriteRaceSetup(m, out.data());
    return out;
}

class LinkFrontEnd : public testing::Test {
protected:
    void SetUp() override {
        PlatformTestClockSetVirtual(1, 0);
        PlatformTestDplayReset();
        PlatformTestResetWindows();
        const char* names[] = {"virtual link of the tests"};
        PlatformTestDplaySetProviders(names, 1);
        SetApplicationGuid(&kBrevanoxApplicationGuid);
        CloseLinkLayer();
        ResetRoster();
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder =
            std::filesystem::path(BREVANOX_BUILD_DIR) / "state" / "linkfront" / test->name();
        std::filesystem::remove_all(folder);
        ASSERT_EQ(MakeDisc(folder.string()), 1);
        std::filesystem::remove_all(folder / "cd" / "video");
        SetHardDrivePath((folder.string() + "/install/").c_str());
        SetCdPath((folder.string() + "/cd").c_str());
        if (!GetHeapStart()) InitMemoryHeap(8362286);
        ResetShellState();
        ResetGameInfo();
        gpGameInfo->dwMagic = kGameInfoMagic;
        gpGameInfo->nTracksUnlocked = 1;
        InstallSubsystemHooks();
        gWaits = 0;
        SetFrontEndShellHooks(&kAnsweringShell);
        SetFirstStart(0);
        LeaveLanguageFirstMode();
        RunMainTick();
        StopFramePacing();
        ASSERT_EQ(gShell.frontEndReady, 1);
        info = gpGameInfo;
        info->bEffectsOn = 0;
    }
    void TearDown() override {
        ReleaseKeys();
        for (Peer* p : {&host, &guest}) p->Release();
        CloseLinkLayer();
        PlatformTestDplayReset();
        ResetLobbyState();
        ResetRoster();
        SetShuttingDown();
        UnwindAllCleanups();
        // The program's own shell services again, for the cases that follow in this process.
        InstallSubsystemHooks();
        PlatformTestResetWindows();
        PlatformTestClockSetVirtual(0, 0);
    }

    // Waits for input: the pump presses Q on its second call of each wait, and the next tick lets go.
    static inline int gWaits = 0;
    static inline int gPumps = 0;
    // A wait's screen is pinned when a name is given.
    static inline std::string gShotAtWait;
    static inline uint32_t gShotSum = 0;
    static void AnsweringPump() {
        PumpMessages();
        if (++gPumps == 2) {
            if (!gShotAtWait.empty()) gShotSum = Shot(gShotAtWait);
            keybd_event('Q', 0, 0, 0);
            gWaits++;
        }
    }
    static void ResetIdle() { ResetIdleTimers(); }
    static void HideCursor() { HideMouseCursor(); }
    static void SetHandler(void (*handler)()) { SetActivateHandler(handler); }
    static int32_t NoQuit() { return 0; }
    static inline const FrontEndShellHooks kAnsweringShell = {ResetIdle, AnsweringPump, HideCursor,
                                                              SetHandler, NoQuit};

    void ReleaseKeys() {
        for (int vk : {VK_RETURN, VK_ESCAPE, VK_DOWN, VK_UP, int('Q')})
            keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
    }
    // One main tick; the network carries what was sent.
    void Tick(int n = 1) {
        for (int i = 0; i < n; i++) {
            keybd_event('Q', 0, KEYEVENTF_KEYUP, 0);
            gPumps = 0;
            RunMainTick();
            PlatformTestDplayRun(20);
            if (std::getenv("LINKFRONT_TRACE"))
                std::printf(
                    "tick: loaded %d current %d ready %d room %d waits %d host %d entries %d lost %d\n",
                    gShell.screens.loaded, gShell.screens.current, gMenuPageReady, IsWaitingRoomOpen(),
                    gWaits, gpGameInfo->bLinkHost, gLobby.count, IsLinkSessionLost());
        }
    }
    void Tap(int vk) {
        keybd_event(BYTE(vk), 0, 0, 0);
        Tick();
        keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
        Tick();
    }
    // Ticks until the screen stands (its page, or the waiting room open) and has read one frame of
    // input with nothing held; false after `limit` ticks.
    bool RunTo(int32_t screen, int limit = 80) {
        for (int i = 0; i < limit; i++) {
            if (gShell.screens.loaded == screen && gShell.screens.current == screen &&
                (screen == SCREEN_WAITING_ROOM ? IsWaitingRoomOpen() : gMenuPageReady)) {
                Tick();
                return gShell.screens.current == screen;
            }
            Tick();
        }
        return false;
    }
    void Go(int32_t screen) {
        SetCurrentScreen(screen);
        SetMenuPageReady(0);
    }

    // This machine in the peer's session as a guest ("ANN"), or the host of its own with the peer
    // joined; the player made as name entry makes it, lobby polling on.
    void MeetAsGuest() {
        ShowAMenuPage();
        host.Host("BOB'S RACE");
        host.Add("BOB");
        ASSERT_EQ(EnumerateProviders(), DP_OK);
        ASSERT_EQ(OpenProvider(0), 1);
        ASSERT_EQ(EnumerateSessions(), DP_OK);
        ASSERT_EQ(JoinSession(0), 1);
        Enter("ANN", 0);
    }
    void MeetAsHost(bool withGuest) {
        ShowAMenuPage();
        ASSERT_EQ(EnumerateProviders(), DP_OK);
        ASSERT_EQ(OpenProvider(0), 1);
        ASSERT_EQ(HostSession("Ann's race", 8), 1);
        Enter("ANN", 1);
        if (withGuest) {
            guest.Join();
            guest.Add("BOB");
            PlatformTestDplayRun(50);
            Tick(2);
        }
    }
    // The pages fade in with the first menu page that is shown: the language page's.
    void ShowAMenuPage() {
        Go(SCREEN_LANGUAGE);
        ASSERT_TRUE(RunTo(SCREEN_LANGUAGE));
    }
    void Enter(const char* name, int32_t asHost) {
        info->bLinkHost = asHost;
        info->nGameMode = LINK_UP;
        info->aCarChoice[0] = CarChoice{3, 1};
        info->aControlConfig[0].nSensitivity = 2;
        info->nTrack = 4;
        SetLinkSessionOpened(1);
        ASSERT_EQ(CreateLocalPlayer(name), 1);
        SetLobbyPolling(1);
        SetLinkSessionJoined(1);
        PlatformTestDplayRun(50);
    }
    // The lobby messages of a type that reached a peer.
    static std::vector<std::vector<uint8_t>> OfType(Peer& p, int type) {
        std::vector<std::vector<uint8_t>> out;
        for (auto& m : p.Drain())
            if (!m.empty() && m[0] == type) out.push_back(m);
        return out;
    }
    // The virtual machine of the game's own link layer (0 once it is closed).
    int LocalMachine() {
        for (int m = 1; m <= 4; m++) {
            IDirectPlay3A* dp = PlatformTestDplayObject(m);
            if (dp && dp != host.dp && dp != guest.dp) return m;
        }
        return 0;
    }

    static uint32_t Checksum(SurfaceRecord* r) {
        uint32_t h = 2166136261u;
        for (int y = 0; y < r->Rect.height; y++)
            for (int x = 0; x < r->Rect.width; x++)
                h = (h ^ uint8_t(PlatformSurfacePixel(r->pSurface, x, y))) * 16777619u;
        return h;
    }
    // The back buffer through the display's palette, into the build folder's shots/.
    static uint32_t Shot(const std::string& name) {
        SurfaceRecord* back = &gpDisplayState->Back;
        const int w = back->Rect.width, h = back->Rect.height;
        std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const PALETTEENTRY& c =
                    gpDisplayState->aPalette[uint8_t(PlatformSurfacePixel(back->pSurface, x, y))];
                uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                p[0] = c.peRed;
                p[1] = c.peGreen;
                p[2] = c.peBlue;
            }
        const std::string folder = std::string(BREVANOX_BUILD_DIR) + "/shots";
        std::filesystem::create_directories(folder);
        EXPECT_EQ(WritePngFile((folder + "/" + name + ".png").c_str(), rgb.data(), w, h), 1);
        return Checksum(back);
    }

    GameInfo* info = nullptr;
    Peer host, guest;
};
