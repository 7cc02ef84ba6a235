// The name-entry screen: each local player types a name (or a reward code) before choosing a car; in
// a link-up game the host's name also names the session, and the local player is created from it.
#pragma once
#include <cstdint>

struct GameInfo;

// The link layer as name entry reaches it, registered by the program.
struct NameEntryLinkHooks {
    int32_t (*HostSession)(const char* name, int32_t playerLimit); // 1 when the session is open
    int32_t (*IsSessionCreated)();
    int32_t (*CreateLocalPlayer)(const char* name); // 1 when the player is made
    void (*DestroyLocalPlayer)();
    void (*SetLobbyPolling)(int32_t on);
    void (*SetLinkSessionJoined)(int32_t on);
    void (*ShowLinkMessage)(const char* text); // waits for a key
};
void SetNameEntryLinkHooks(const NameEntryLinkHooks* hooks);

constexpr int32_t kSessionPlayerLimit = 8;

enum NameEntryState : int32_t {
    NAME_CONFIRMED = 0,
    NAME_CANCELLED = 1,
    NAME_TYPING = 2,
    NAME_DONE = 3,
};

int32_t RunNameEntry(GameInfo* info);
// The local player who names himself and chooses a car, 0-3; the garage moves it on.
int32_t GetCurrentPlayer();
void SetCurrentPlayer(int32_t player);
// The screen's own state as at a front-end start (the current player stays).
void ResetNameEntry();
