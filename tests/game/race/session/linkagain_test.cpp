// A link-up race after a link-up race in one process: this machine hosts, the remote players answer
// its start and keep in touch, and the race runs from its load 100 frames into the racing. The
// second race's table (every car where it stands, its lap and speed, every player's place), its trace
// and its frames come out exactly as the same race run first, whether the race before it was in the
// same session or in one of its own, so nothing a link-up race leaves behind reaches the next.
//
// What the Parts carry from race to race is set alike before every run: the game's random numbers (the
// settings' seed, which the host's grid draws from), the calendar's second (the host's seed of the race),
// the clock on a whole second as the race loads, the collision lift cycle and the damage cycle (0), the
// player's chosen view (the chase view), the player at the wheel until the lights, each message type's
// buffer (the bytes a sender does not write stay from race to race: all zero but the type) and each
// row's stored controls (a race's start sets only their start hold: cleared). The front end's start that
// lies between two races of the program clears the link flags (the grid drawn); the harness has no front
// end, so the run does it. What reached the other machines is part of the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/race/car/damage.h"
#include "game/race/car/testing.h"
#include "game/race/field/testing.h"
#include "game/race/field/carcollide.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/car/viewhooks.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/link_harness.h"

namespace {

constexpr int kRacingFrames = 100;
constexpr int kShotEvery = 20;

struct LinkOptions {
    const char* what;
    int others;
    std::vector<int32_t> makes;
    unsigned seed;
    int32_t weather;
};
const LinkOptions kFirst = {"three machines, cars 1 3 5, seed 7, rain", 2, {1, 3, 5}, 7, 3};
const LinkOptions kSecond = {"three machines, cars 4 2, seed 3, dry", 2, {4, 2}, 3, 1};
const LinkOptions kSmaller = {"two machines, car 6, seed 11, dry", 1, {6}, 11, 1};

// No pixel of these races is looked at for itself, so they are drawn at 320x240 under the sanitizers.
class LinkAgain : public LinkRaceHarness {
protected:
    void SetUp() override {
        LinkRaceHarness::SetUp();
        ConfigureMachine(320, 240);
        alignAfterJoin = true;
        // One trace per case: ctest runs the cases side by side.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        log = (std::filesystem::path(BREVANOX_BUILD_DIR) / ("linkagain-" + name + ".log")).string();
        const char* was = std::getenv("PLATFORM_LOG");
        if (was) savedLog = was;
        hadLog = was != nullptr;
        setenv("PLATFORM_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        if (hadLog)
            setenv("PLATFORM_LOG", savedLog.c_str(), 1);
        else
            unsetenv("PLATFORM_LOG");
        std::filesystem::remove(log);
        LinkRaceHarness::TearDown();
    }

    // One race of the options to some frames into the racing and back to the front end: its table,
    // its trace (the DirectPlay stand-in's own lines left out, each player's id by name) and the
    // checksums of its frames.
    std::string RaceOnce(const LinkOptions& o, bool sameSession);

    std::string log, savedLog;
    bool hadLog = false;
};

// The trace's lines as the race wrote them, the players' ids by their names.
std::string Named(std::string line, const std::vector<std::pair<DPID, std::string>>& ids) {
    for (const auto& [id, name] : ids) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", unsigned(id));
        for (size_t at = line.find(hex); at != std::string::npos; at = line.find(hex, at))
            line.replace(at, 8, name);
    }
    return line;
}

std::string LinkAgain::RaceOnce(const LinkOptions& o, bool sameSession) {
    std::filesystem::remove(log);
    SetAutopilot(0); // the player drives until the lights
    arrived.clear();
    PlatformTestSetCalendarTime(912345678);
    SetDamageCycle(0);
    SetLiftCycle(0);
    for (int32_t type = NET_GO; type <= NET_CAR_STATE; type++)
        if (uint8_t* m = NetMessageBuffer(type)) std::memset(m + 1, 0, NetMessageLength(type) - 1);
    for (int32_t row = 0; row < kRosterRows; row++) ClearStoredControls(row);
    ResetLinkRosterFlags(); // as every front end's start does
    RaceSettings race = OneLap();
    race.nSeed = o.seed;
    race.nWeather = o.weather;
    StartLinkRace(o.others, true, o.makes, {}, race, sameSession);
    ViewService().SetPlayerView(0, VIEW_CHASE);
    std::ostringstream out;
    out << o.what << "\n";
    if (!RunUntilPhase(TRAFFIC_LIGHTS, 20)) return out.str() + "(no lights)\n";
    // The others answer the start; their controls keep them in the race while this machine's
    // computer drives their cars.
    const auto keepInTouch = [&] {
        Collect();
        if (frames % 10 == 0)
            for (DPID p : remote.players) remote.Send(p, 0, NetBytes(NET_CONTROLS).bytes);
    };
    if (!RunUntil(
            [&] {
                AnswerHandshake();
                return AllPeersAnswered() && GetLinkRecord(1).bEnabled;
            },
            100))
        return out.str() + "(no handshake)\n";
    SetAutopilot(1);
    if (!RunUntil(
            [&] {
                keepInTouch();
                return Phase() == RACE_ON;
            },
            400))
        return out.str() + "(no race)\n";
    out << "racing at frame " << frames << "\nframes:";
    for (int i = 0; i < kRacingFrames; i++) {
        Frame();
        keepInTouch();
        if (frames % kShotEvery == 0) out << " " << BackBufferChecksum();
    }
    out << "\n";
    for (int32_t car = 0; car < gRace.raceData.nCars; car++) {
        const CarBody& b = gCarBody[car];
        const DriverRecord& r = gDriverRecord[car];
        out << "car " << car << " at " << b.vPosition[0] << " " << b.vPosition[1] << " " << b.vPosition[2]
            << " lap " << r.Lap << " speed " << b.nSpeed << " gear " << int(gCarDrivetrain[car].Gear)
            << " control " << int(r.Control) << "\n";
    }
    for (int32_t row = 0; row < GetPlayerCount(); row++)
        out << "row " << row << " car " << GetPlayerGridIndex(row) << " slot " << GetPlayerGridSlot(row)
            << " place " << int(gRaceOrder.playerFinishPlace[row]) << " level "
            << int(GetSendLevel(row).nLevel) << "\n";
    // What reached the other machines: the count of each type, and the bytes in order (a car state's
    // player id left out).
    Collect();
    uint32_t sent = 2166136261u;
    int32_t count[256] = {};
    for (const LinkMessage& m : arrived) {
        count[m.bytes[0]]++;
        for (size_t i = 0; i < m.bytes.size(); i++)
            if (!(m.bytes[0] == NET_CAR_STATE && i >= 4 && i < 8)) sent = (sent ^ m.bytes[i]) * 16777619u;
    }
    out << "sent";
    for (int32_t type = NET_GO; type <= NET_CAR_STATE; type++) out << " " << count[type];
    out << " bytes " << sent << "\n";
    std::vector<std::pair<DPID, std::string>> ids = {{GetLocalDpid(), "<Ann>"}};
    const char* names[] = {"<Bob>", "<Cid>", "<Dee>"};
    for (size_t i = 0; i < remote.players.size() && i < 3; i++) ids.emplace_back(remote.players[i], names[i]);
    ReturnToFrontEnd();
    std::ifstream in(log);
    long firstSound = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("dplay", 0) == 0) continue;
        // The sound's lines stamp the clock, which runs on from race to race: from its first line on.
        long ms = 0;
        int at = 0;
        if (std::sscanf(line.c_str(), "sound: %ld ms %n", &ms, &at) == 1 && at > 0) {
            if (firstSound < 0) firstSound = ms;
            line = "sound: +" + std::to_string(ms - firstSound) + " ms " + line.substr(size_t(at));
        }
        out << Named(line, ids) << "\n";
    }
    return out.str();
}

// The run's record beside the build, for a diff when two differ.
void Keep(const std::string& name, const std::string& record) {
    std::ofstream(std::filesystem::path(BREVANOX_BUILD_DIR) / ("linkagain-" + name + ".txt")) << record;
}

// The second race in the session of the first: the remote players stay, this machine joins again.
TEST_F(LinkAgain, ARaceAfterARaceInTheSameSessionComesOutAsItAlone) {
    const std::string alone = RaceOnce(kSecond, false);
    ASSERT_NE(alone.find("racing at frame"), std::string::npos) << alone;
    const std::string first = RaceOnce(kFirst, false);
    ASSERT_NE(first.find("racing at frame"), std::string::npos) << first;
    EXPECT_NE(first, alone);
    const std::string second = RaceOnce(kSecond, true);
    Keep("same-alone", alone);
    Keep("same-second", second);
    EXPECT_TRUE(second == alone) << "the second race differs: see linkagain-same-*.txt in the build";
}

// The second race in a session of its own, with a machine more than the first.
TEST_F(LinkAgain, ARaceAfterARaceInANewSessionComesOutAsItAlone) {
    const std::string alone = RaceOnce(kSecond, false);
    ASSERT_NE(alone.find("racing at frame"), std::string::npos) << alone;
    const std::string first = RaceOnce(kSmaller, false);
    ASSERT_NE(first.find("racing at frame"), std::string::npos) << first;
    const std::string second = RaceOnce(kSecond, false);
    Keep("new-alone", alone);
    Keep("new-second", second);
    EXPECT_TRUE(second == alone) << "the second race differs: see linkagain-new-*.txt in the build";
}

} // namespace
