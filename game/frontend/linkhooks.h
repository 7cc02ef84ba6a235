// The link layer's services the front end calls, registered by the program (the front end does not
// call the link-up layer itself): the start opens the layer and the lobby, every page text's rebuild
// refills the link-up screens' pages.
#pragma once
#include <cstdint>

#include "platform/dplay.h"

struct GameInfo;

struct FrontEndLinkHooks {
    void (*InitLinkLayer)();
    void (*SetApplicationGuid)(const GUID* guid);
    void (*ResetLinkRosterFlags)();
    void (*SetLobbyPolling)(int32_t on);
    void (*SetLinkSessionJoined)(int32_t on);
    void (*SetWaitingRoomOpen)(int32_t open);
    // The link-up screens' page texts and state, refilled with every other page text; may be null.
    void (*InitHostJoinPageTexts)(GameInfo* info);
    void (*ResetLobby)(GameInfo* info);
};
// Null puts back the services that do nothing.
void SetFrontEndLinkHooks(const FrontEndLinkHooks* hooks);
const FrontEndLinkHooks& LinkHooks();
