// One race tick's messages from peers, fed to the in-race link protocol over a built roster of four
// players (this machine a client): whatever they say, the roster keeps its rows, the levels stay in
// range and the flags stay 0 or 1.
// Input: records of [sender][size][bytes]; sender 0 is DirectPlay, 1 this machine, 2-4 the other
// players (2 the host), 5 a stranger. A car state or player-gone message whose named player at +4
// is 0-5 names that sender, so that a corpus can name the session's players. The cars' panel nodes
// are meshes of two to four alternatives: received damage and car states leave every drawn mesh and
// every lean in range.
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/link_session.h"
#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/linkup/linkup.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/scenenode.h"
#include "game/race/car/damage.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/race/state/testing.h"
#include "platform/bytes.h"
#include "platform/testing.h"

namespace {

DPID gPlayers[3];
MeshHeader gMeshes[2][kPanelSlots][kDamageCars];
SceneNode gNodes[2][kPanelSlots][kDamageCars];

void MakePanelNodes() {
    for (int32_t set = 0; set < 2; set++)
        for (int32_t j = 0; j < kPanelSlots; j++)
            for (int32_t car = 0; car < kDamageCars; car++) {
                MeshHeader& m = gMeshes[set][j][car];
                m = MeshHeader{};
                m.byCount = static_cast<uint8_t>(2 + (j + car + set) % 3);
                SceneNode& n = gNodes[set][j][car];
                n = SceneNode{};
                n.nKind = NODE_MESH;
                n.pContent = &m;
                if (set)
                    SetPartNodes(j, car, gDamageState.partNodeHigh[j][car], &n);
                else
                    SetPartNodes(j, car, &n, gDamageState.partNodeMedium[j][car]);
            }
}

void Meet() {
    const char* players[] = {"Bob", "Cid", "Dee"};
    JoinRemoteSession(players, 3, gPlayers);
    DPID id = 0;
    CreateDirectPlayPlayer("Ann", "Ann", &id, nullptr);
    PlatformTestDplayRun(50);
    EnumeratePlayers();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool met = false;
    if (!met) {
        Meet();
        met = true;
    }
    ResetRoster();
    GameInfo* info = gpGameInfo;
    info->nGameMode = LINK_UP;
    info->bLinkHost = 0;
    info->ChampInfo.nState = END_RACE;
    SetLobbyEntryCount(GetListedPlayerCount());
    for (int32_t j = 0; j < gLobby.count && j < kRosterRows; j++) {
        LobbyEntry e{};
        e.nCar = j;
        e.bReady = 1;
        SetLobbyEntry(j, e);
    }
    SetHostDpid(gPlayers[0]);
    SetLinkSessionJoined(1);
    GridOrder g{4,
                {int32_t(gPlayers[0]), int32_t(GetLocalDpid()), int32_t(gPlayers[1]), int32_t(gPlayers[2])},
                {3, 2, 1, 0}};
    uint8_t wire[kGridOrderSize];
    WriteGridOrder(g, wire);
    FUZZ_CHECK(ApplyGridOrder(wire) == 1);
    BuildRoster();
    FUZZ_CHECK(GetPlayerCount() == 4);
    SetRaceData(RaceData{});
    SetRaceCars(4);
    for (int32_t row = 0; row < 4; row++) {
        SetPlayerCar(row, GetPlayerGridIndex(row));
        SetCarPlayer(GetPlayerGridIndex(row), row);
    }
    MakePanelNodes();
    for (CarDrivetrain& d : gCarDrivetrain) d = CarDrivetrain{};
    InitNetRace(1);
    SendStartHandshake();
    ArmLinkRecords();

    const DPID senders[6] = {0, GetLocalDpid(), gPlayers[0], gPlayers[1], gPlayers[2], 0x5151};
    size_t at = 0;
    for (int n = 0; n < kNetMessagesPerTick && at + 2 <= size; n++) {
        const DPID from = senders[data[at] % 6];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        std::vector<uint8_t> m(data + at, data + at + length);
        if (length >= 8 && (m[0] == NET_CAR_STATE || m[0] == NET_PLAYER_GONE) && LoadU32(m.data() + 4) < 6)
            StoreU32(m.data() + 4, senders[LoadU32(m.data() + 4)]);
        if (from == 0)
            HandleNetSystemMessage(m.data(), static_cast<uint32_t>(length));
        else
            HandleNetMessage(m.data(), static_cast<uint32_t>(length), from);
        at += length;
    }
    FUZZ_CHECK(GetPlayerCount() == 4);
    for (int32_t row = 0; row < kRosterRows; row++) {
        FUZZ_CHECK(GetSendLevel(row).nLevel >= 0 && GetSendLevel(row).nLevel <= kSendLevelMax);
        FUZZ_CHECK(IsPlayerPaused(row) == 0 || IsPlayerPaused(row) == 1);
        FUZZ_CHECK(IsStartAnswered(row) == 0 || IsStartAnswered(row) == 1);
    }
    FUZZ_CHECK(IsRosterDpid(GetHostDpid()) || GetHostDpid() == GetLocalDpid());
    FUZZ_CHECK(IsAnyPlayerPaused() == 0 || IsAnyPlayerPaused() == 1);
    for (int32_t car = 0; car < kCarRows; car++) {
        FUZZ_CHECK(gCarDrivetrain[car].nLeanRoll >= -20 && gCarDrivetrain[car].nLeanRoll <= 20);
        FUZZ_CHECK(gCarDrivetrain[car].nLeanPitch >= -20 && gCarDrivetrain[car].nLeanPitch <= 20);
    }
    for (const auto& set : gMeshes)
        for (const auto& panel : set)
            for (const MeshHeader& mesh : panel) FUZZ_CHECK(mesh.byDrawn < mesh.byCount);
    return 0;
}
