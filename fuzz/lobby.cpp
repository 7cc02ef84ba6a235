// The lobby's messages from the peers of a session of three players (this machine a guest): whatever
// they say, the lobby count stays within the entries, every status taken is in range and the race
// settings stay in range.
// Input: records of [sender][size][bytes]; sender 0 is DirectPlay, 1-2 the other players (1 the
// host), 3 a stranger.
#include <cstring>

#include "fuzz/harness.h"
#include "fuzz/link_session.h"
#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/linkup/linkup.h"
#include "game/linkup/lobby.h"
#include "platform/testing.h"

namespace {

DPID gPlayers[2];

void Meet() {
    const char* players[] = {"Bob", "Cid"};
    JoinRemoteSession(players, 2, gPlayers);
    SetLinkSessionJoined(1);
    CreateLocalPlayer("Ann");
    PlatformTestDplayRun(50);
}

bool InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool met = false;
    if (!met) {
        Meet();
        met = true;
    }
    GameInfo* info = gpGameInfo;
    info->bLinkHost = 0;
    info->nTrack = 1;
    info->nLaps = 3;
    info->nWeather = 0;
    info->aCarChoice[0] = CarChoice{1, 1};
    info->aControlConfig[0].nSensitivity = 2;
    ResetLobbyFlags();
    RefreshLobbyPlayers(1);
    SendLobbyStatus(1);

    const DPID senders[4] = {0, gPlayers[0], gPlayers[1], 0x5151};
    size_t at = 0;
    for (int n = 0; n < 16 && at + 2 <= size; n++) {
        const DPID from = senders[data[at] % 4];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        // A system message that loses the session would wait for a button.
        const bool lost =
            length >= 4 && data[at] == 0x31 && data[at + 1] == 0 && data[at + 2] == 0 && data[at + 3] == 0;
        if (from == 0 && !lost)
            HandleLobbySystemMessage(data + at, static_cast<uint32_t>(length));
        else if (from != 0 && length > 0)
            HandleLobbyMessage(data + at, static_cast<uint32_t>(length), from);
        at += length;
    }
    FUZZ_CHECK(gLobby.count >= 0 && gLobby.count <= kLobbyEntryRows);
    for (int32_t j = 0; j < gLobby.count; j++) {
        const LobbyEntry& e = gLobby.entries[j];
        FUZZ_CHECK(e.nCar == -1 || InRange(e.nCar, 0, 9));
        FUZZ_CHECK(InRange(e.nGearbox, 0, 2));
        FUZZ_CHECK(InRange(e.nSensitivity, 1, 3));
        FUZZ_CHECK(e.szName[sizeof e.szName - 1] == 0);
    }
    FUZZ_CHECK(InRange(GetLobbyState().nHostTrack, -1, 9));
    FUZZ_CHECK(InRange(info->nTrack, 0, 9));
    FUZZ_CHECK(InRange(info->nLaps, 0, 20));
    FUZZ_CHECK(InRange(info->nWeather, 0, 5));
    return 0;
}
