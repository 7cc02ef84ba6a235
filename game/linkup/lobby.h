// The lobby: the three messages the machines of a session exchange between joining and the race
// (each player's status, a request for everybody's status, the host's race set-up), the waiting
// room's entries and the waiting room, screen 51, where the host starts the race.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"
#include "game/linkup/roster.h"
#include "platform/dplay.h"

struct GameInfo;

enum LobbyMessageType : int32_t {
    LOBBY_STATUS = 1,
    LOBBY_QUERY = 2,
    LOBBY_RACE_SETUP = 3,
};

constexpr uint32_t kLobbyStatusSize = 36;
constexpr uint32_t kLobbyQuerySize = 12;
constexpr uint32_t kRaceSetupSize = 68;
constexpr int32_t kRaceSetupCopies = 5; // sent without a guarantee
constexpr int32_t kGuestStartFrames = 5;

// On the wire (36 bytes, little-endian): +0 type, +4 car, +8 gearbox, +12 sensitivity, +16 ready,
// +20 valid, +24 host flag, +28 track (-1 unless the sender is the ready host), +32 float 1.0.
struct LobbyStatusMessage {
    int32_t nCar;
    int32_t nGearbox;
    int32_t nSensitivity;
    int32_t bReady;
    int32_t bStatusValid;
    int32_t bHost;
    int32_t nTrack;
    float fFactor;
};

// On the wire (68 bytes): +0 type, +4 track, +8 laps, +12 weather, +16 eight unread bytes, +24 the
// grid order.
struct RaceSetupMessage {
    int32_t nTrack;
    int32_t nLaps;
    int32_t nWeather;
    GridOrder Grid;
};

void WriteLobbyStatus(const LobbyStatusMessage& m, uint8_t out[kLobbyStatusSize]);
void WriteLobbyQuery(uint8_t out[kLobbyQuerySize]);
void WriteRaceSetup(const RaceSetupMessage& m, uint8_t out[kRaceSetupSize]);
// 1 when the bytes hold a whole message whose fields are in range; 0 leaves out untouched.
int32_t ReadLobbyStatus(const uint8_t* bytes, uint32_t size, LobbyStatusMessage* out);
int32_t ReadRaceSetup(const uint8_t* bytes, uint32_t size, RaceSetupMessage* out);

// The waiting room's rectangles: the player list and the start text.
void InitLobbyRects();

// Name entry's step: the local player under that name; 1 created, 0 not.
int32_t CreateLocalPlayer(const char* name);
void SendLobbyStatus(int32_t ready);
void SendLobbyQuery();
void SendRaceSetup();
void RefreshLobbyPlayers(int32_t refresh);
void UpdateOwnLobbyEntry();

void PollLobbyMessages();
void HandleLobbyMessage(const uint8_t* message, uint32_t size, DPID sender);
void HandleLobbySystemMessage(const uint8_t* message, uint32_t size);
// Shows the message, closes DirectPlay and goes to the main menu.
void LeaveLostSession(int32_t textRow);
// The same without a message and without choosing the next screen: for the shell when the idle
// time-out takes the player out of the link-up screens. Nothing happens while no link layer is open.
void AbandonLinkSession();

int32_t RunWaitingRoom(GameInfo* info);
void DrawWaitingRoomHeader(int32_t refresh);
void DrawWaitingRoomPlayers();
void DrawHostTrack();
void DrawStartIcon();
void DrawStartText();
void BlinkStartText();
int32_t AnyReadyEntry();

// The lobby's flags, for the link screens' reset and the tests.
struct LobbyState {
    int32_t nHostTrack = -1; // -1 none
    int32_t bOwnReady = 0;
    int32_t bSetupReceived = 0;
    int32_t bAbort = 0;
    int32_t bStartShown = 0; // the start availability last seen on the host
    int32_t bRedrawList = 0;
    int32_t nGuestFrames = 0;
    int32_t nRollState = 5; // the page stands
    int32_t nBlinkFrames = 0;
    int32_t bRoomOpen = 0;
};
const LobbyState& GetLobbyState();
void ResetLobbyFlags();
// Lobby messages dropped as malformed in the program's run.
int32_t GetLobbyDropCount();
