// The start-up the link-up runs share: a sandbox with a host (HOSTA) and a guest (GUESTB) in their
// quick configurations and any further guests, the host's provider on a free port of 127.0.0.1 (or on
// the address and port a run sets) that the guests seek, all of them from the first start to the
// lobby by live input, and the race started from the host's track page. A run's suite is this fixture
// under its own name (using LinkRun = LinkSession).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "tests/game/e2e/linkflow.h"

namespace e2e {

class LinkSession : public ::testing::Test {
protected:
    // (A run that may be skipped decides so before this: the configurations take a game's start.)
    void SetUp() override {
        host = MakeMachine(box, "host", LinkConfig(box, 1, "HOSTA"));
        guest = MakeMachine(box, "guest", LinkConfig(box, 0, "GUESTB"));
    }

    Sandbox box;
    Machine host, guest;
    std::string address = "127.0.0.1"; // the host's provider listens here
    std::string port;                  // and here: a free one unless the run sets it

    // A further guest machine with its player's name.
    Machine& AddGuest(const std::string& name, const std::string& player) {
        return more.emplace_back(MakeMachine(box, name, LinkConfig(box, 0, player)));
    }

    // Starts the host on its port (a free one when the run set none); false when there is none.
    bool StartHost(int seconds, std::vector<std::string> env = {}, const std::string& program = "brevanox",
                   const std::vector<std::string>& leading = {}) {
        if (port.empty()) port = FreePort(address);
        if (port.empty()) return false;
        env.insert(env.begin(), "PLATFORM_DPLAY_PORT=" + port);
        StartMachine(box, host, seconds, env, program, leading);
        return true;
    }

    // Starts a guest that seeks the host's session.
    void StartGuest(Machine& m, int seconds, std::vector<std::string> env = {},
                    const std::string& program = "brevanox", const std::vector<std::string>& leading = {}) {
        env.insert(env.begin(),
                   "PLATFORM_DPLAY_SEEK=" + (address == "127.0.0.1" ? port : address + ":" + port));
        StartMachine(box, m, seconds, env, program, leading);
    }

    // Side by side, the host hosts up to the car choice and chooses its car while each guest comes
    // to the link-up device; then the joining guests, in order, join up to the waiting room.
    void ToLobby(const std::vector<Machine*>& joining, const std::vector<Machine*>& toDevice = {}) {
        std::vector<std::function<void()>> steps = {[this] {
            EXPECT_EQ(HostToCars(host, address), port);
            Step(host, "screen 17 -> 4\n", {"RETURN"});
        }};
        for (const std::vector<Machine*>* list : {&joining, &toDevice})
            for (Machine* m : *list) steps.emplace_back([m] { ToHostOrJoin(*m); });
        SideBySide(steps);
        for (Machine* m : joining) JoinToRoom(*m);
    }

    // The host's track, up to its waiting room; the position past its entry to the room.
    size_t HostToRoom() {
        Step(host, "screen 4 -> 6\n", {"RETURN"});
        return WaitFor(host, "screen 6 -> 51\n", kStepMs);
    }

    // START RACE from the host's waiting room; each racer loads and, when throttle, holds the throttle
    // for the lights.
    void StartRace(const std::vector<Machine*>& racers, bool throttle = true) {
        Keys(host, {"RETURN"}, kFramesToStand);
        for (Machine* m : racers) {
            WaitFor(*m, "screen 51 -> 7\n", kStepMs);
            if (throttle) Live(*m, "+0 key DOWN UP\n");
        }
    }

    // Leaves the race through the pause menu (see LeaveRace) and quits from the main menu.
    static void LeaveAndQuit(const Machine& m, size_t from = 0) {
        Quit(m, LeaveRace(m, from) - std::strlen("screen 0 -> 2\n"));
    }

private:
    std::list<Machine> more; // their addresses stay as more are added
};

} // namespace e2e
