// The link-up screens before the lobby: the device page (16), host or join (19, 20), the session
// list (23) and joining (21), the idle screen 22, the full-screen link message and the reset of all
// lobby state. The front end's screen table reaches them through the handlers registered here.
#pragma once
#include <cstdint>

#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"

struct GameInfo;

constexpr int32_t kLinkItemLabel = 28; // characters of a provider's or session's label

// The screens' pages and origin, kept for the program's run.
struct LinkScreens {
    MenuPage devicePage = {"", SCREEN_LINK_DEVICES, SCREEN_RACE_MENU, 0, 0, 0, {}};
    MenuPage hostJoinPage = {"", SCREEN_HOST_JOIN, SCREEN_LINK_DEVICES, 2, 0, 0, {}};
    MenuPage sessionPage = {"", SCREEN_SESSIONS, SCREEN_HOST_JOIN, 0, 0, 0, {}};
    int32_t originX = 0, originY = 0;
};
// Read-only: the screens fill it.
extern const LinkScreens& gLinkScreens;

// The shell's services the link screens need, registered by the program.
struct LinkScreenShellHooks {
    int32_t (*GetPreviousScreen)();
    void (*SetCurrentScreen)(int32_t screen);
    void (*EnableAttractMode)(int32_t on);
};
void SetLinkScreenShellHooks(const LinkScreenShellHooks* hooks);
const LinkScreenShellHooks& LinkShell();

int32_t RunLinkDevices(GameInfo* info);
int32_t RunHostJoin(GameInfo* info);
int32_t ChooseHost(GameInfo* info);
int32_t RunJoinScreen(GameInfo* info);
// Screen 22 only answers itself (IdleScreen is screen 10's).
int32_t LinkIdleScreen(GameInfo* info);
int32_t RunSessionList(GameInfo* info);

// The text on a cleared back buffer; with wait, "PRESS A BUTTON" under it and a wait for input.
void ShowLinkMessage(const char* text, int32_t wait, GameInfo* info);
void ResetLobbyState();
void ResetLobby(GameInfo* info);
int32_t FillLinkDevicePage(GameInfo* info);
void InitHostJoinPageTexts(GameInfo* info);
int32_t FillSessionPage(GameInfo* info);
int32_t ShowSearchingPage();
void DrawSearchingPage();
void RestoreLobbyPaletteEntry();

// The label of a provider's or a session's name: up to its first blank when firstWord, at most
// 28 characters, upper case, printable only.
void MakeLinkLabel(const char* name, int32_t firstWord, char* out, int32_t room);

// The session-opened flag: this machine created or joined a session (name entry sets it on a host).
void SetLinkSessionOpened(int32_t on);
int32_t IsLinkSessionOpened();
// A DirectPlay object or a session is open.
int32_t IsLinkLayerInUse();
// The provider-chosen and device-list-built flags go: the next device page starts afresh.
void ClearProviderFlags();

// The link screens' table rows, registered with the front end (the page builders go with the
// program's link hooks).
void RegisterLinkUpScreens();
