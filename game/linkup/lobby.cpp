/*
 * Runs the waiting room and the messages that lead from it to the race. PollLobbyMessages sends
 * system messages one way and players' messages another; a player's message is checked for size,
 * range and sender before it changes a lobby entry or a flag. Handlers mostly raise flags, and
 * RunWaitingRoom acts on them when it next runs. The host's select sends the race set-up, and
 * bSetupReceived then takes both host and guest to the start. An abort leaves the session instead.
 */
#include "game/linkup/lobby.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/surfaces.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/garage.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/trackselect.h"
#include "game/linkup/linklayer.h"
#include "game/linkup/linkscreens.h"
#include "game/linkup/linkup.h"
#include "game/linkup/netrace.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {

// The 4 is the type word in front of the fields: they start at offset 4, and the last one, at 32,
// ends at 36.
static_assert(sizeof(LobbyStatusMessage) + 4 == kLobbyStatusSize);
// The grid follows 24 bytes: the type word, three values of 4 bytes and 8 bytes left zero.
static_assert(kRaceSetupSize == 24 + kGridOrderSize);
static_assert(kLobbyQuerySize == 12);

constexpr int32_t kRollStanding = 5;
// These row counts bound the values received from other machines, which later serve as table
// indices.
constexpr int32_t kCarRows = 10;
constexpr int32_t kTrackRows = 10;
constexpr int32_t kWeatherRows = 6;
constexpr int32_t kMostLaps = 20;
// Player lines start at y 82, which is 63 + 19, and follow at 110, 138 and so on.
constexpr int32_t kListX = 30, kListY = 63, kLineGap = 28;
constexpr int32_t kReadyColour = kBlinkColourA;
constexpr int32_t kOwnColours = 256; // the glyphs' own colours
// Counted in calls of BlinkStartText: the colour changes on every eighth.
constexpr int32_t kBlinkPeriod = 8;

// The waiting room's rectangles: the player list and the start text.
struct LobbyRects {
    // The list ends at y 331, which is 63 + 268, just where the start text begins, so restoring
    // one rectangle leaves the other alone.
    Rect16 list{30, 63, 500, 268};
    Rect16 start{161, 331, 400, 30};
};

// The waiting room's rectangles, empty until the link-up screens are registered, and its origin, set
// where it is drawn; the count of dropped messages covers the program's run.
struct LobbyProgram {
    LobbyRects rects{Rect16{}, Rect16{}};
    int32_t originX = 0, originY = 0;
    int32_t nDrops = 0;
};
// The lobby's flags, which ResetLobbyFlags clears whole, beside what the run keeps.
struct LobbyModule {
    LobbyState flags{};
    LobbyProgram program{};
};
LobbyModule s;
// LobbyState sets its own starting value in the header. This holds it equal to the constant that
// RollInWaitingRoom tests for its first frame.
static_assert(LobbyState{}.nRollState == kRollStanding);

// Sets the menu's origin and the copy kept here together, because the drawing below adds the copy
// itself.
void SetOrigin(int32_t toZero) {
    SetMenuOrigin(toZero);
    s.program.originX = toZero ? 0 : 33;
    s.program.originY = toZero ? 0 : 15;
}

// Counts the message and writes one debug line. With size 0 the message is not read and the type
// shows as -1, so a null pointer is allowed then.
void Drop(const char* why, const uint8_t* message, uint32_t size, DPID sender) {
    ++s.program.nDrops;
    char line[128];
    std::snprintf(line, sizeof line, "lobby: dropped type %d size %u from %08X: %s\n",
                  size ? int(message[0]) : -1, unsigned(size), unsigned(sender), why);
    OutputDebugStringA(line);
}

// Both ends belong to the range.
bool InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// The local player's choices as its status carries them.
LobbyStatusMessage OwnStatus(int32_t ready) {
    const GameInfo* info = gpGameInfo;
    LobbyStatusMessage m{};
    m.nCar = info->aCarChoice[0].nCar;
    m.nGearbox = info->aCarChoice[0].nGearbox;
    m.nSensitivity = info->aControlConfig[0].nSensitivity;
    m.bReady = ready;
    m.bStatusValid = 1;
    m.bHost = info->bLinkHost;
    // Only a host that is ready names its track. Otherwise -1 goes out, which DrawHostTrack takes
    // as nothing to show.
    m.nTrack = info->bLinkHost && ready ? info->nTrack : -1;
    m.fFactor = 1.0f;
    return m;
}

// Raises the flag and no more: the session is left by RunWaitingRoom, not in the middle of
// handling a message.
void Abort() {
    s.flags.bAbort = 1;
}

// The set-up comes in several copies, so this can run more than once for one start. Track, laps
// and weather are stored only after both the message and its grid order were accepted.
void ApplyRaceSetup(const uint8_t* message, uint32_t size, DPID sender) {
    RaceSetupMessage m{};
    // A set-up that cannot be raced leaves this machine out, as one that forgot it would.
    if (!ReadRaceSetup(message, size, &m) || !ApplyGridOrder(message + 24)) {
        Drop("set-up out of range or without this machine", message, size, sender);
        Abort();
    } else {
        gpGameInfo->nTrack = m.nTrack;
        gpGameInfo->nLaps = m.nLaps;
        gpGameInfo->nWeather = m.nWeather;
        // This machine's place is looked for among the grid's players, not the first of the lobby's
        // count: the grid is what the race is run by.
        const int32_t count = m.Grid.nCount < kRosterRows ? m.Grid.nCount : kRosterRows;
        int32_t listed = 0;
        for (int32_t p = 0; p < count; p++)
            if (static_cast<DPID>(m.Grid.aDpid[p]) == GetLocalDpid()) listed = 1;
        if (!listed) Abort();
        SetHostDpid(sender);
    }
    // Raised after a refused set-up too. RunWaitingRoom looks at bAbort first, so such a machine
    // leaves and does not start.
    s.flags.bSetupReceived = 1;
    // A guest that last announced itself as not ready is left out of the race.
    if (!s.flags.bOwnReady) Abort();
}

// The lobby entry of a listed player, -1 for anyone else (the player list answers row 0 for them).
int32_t ListedEntry(DPID sender) {
    // The id is compared again because a row alone does not prove a match. The row serves for both
    // lists, since RefreshLobbyPlayers fills the entries in the order of the player list.
    const int32_t row = FindListedPlayer(sender);
    if (row < 0 || row >= gLobby.count || row >= kLobbyEntryRows || GetListedPlayerId(row) != sender)
        return -1;
    return row;
}

Font* HelpFont() {
    return gFrontEndFonts.pHelp;
}

// The first word of a name, for a line of the player list.
void FirstWord(const char* name, char* out, size_t room) {
    // "RED CAR" gives "RED", and a null name gives an empty string. The terminator is written in
    // any case, so room must be at least 1.
    size_t n = 0;
    while (name && name[n] && name[n] != ' ' && n + 1 < room) {
        out[n] = name[n];
        n++;
    }
    out[n] = 0;
}

} // namespace

void WriteLobbyStatus(const LobbyStatusMessage& m, uint8_t out[kLobbyStatusSize]) {
    // Clearing first gives the three bytes after the type byte a fixed value of 0.
    std::memset(out, 0, kLobbyStatusSize);
    out[0] = LOBBY_STATUS;
    StoreU32(out + 4, uint32_t(m.nCar));
    StoreU32(out + 8, uint32_t(m.nGearbox));
    StoreU32(out + 12, uint32_t(m.nSensitivity));
    StoreU32(out + 16, uint32_t(m.bReady));
    StoreU32(out + 20, uint32_t(m.bStatusValid));
    StoreU32(out + 24, uint32_t(m.bHost));
    StoreU32(out + 28, uint32_t(m.nTrack));
    uint32_t bits = 0;
    // The float travels as its 32 bits. ReadLobbyStatus turns them back the same way.
    std::memcpy(&bits, &m.fFactor, 4);
    StoreU32(out + 32, bits);
}

// A query has no content beyond its type byte; the other 11 bytes are zero.
void WriteLobbyQuery(uint8_t out[kLobbyQuerySize]) {
    std::memset(out, 0, kLobbyQuerySize);
    out[0] = LOBBY_QUERY;
}

// Bytes 16 to 23 stay zero, and ReadRaceSetup skips those same 8. The two must change together.
void WriteRaceSetup(const RaceSetupMessage& m, uint8_t out[kRaceSetupSize]) {
    std::memset(out, 0, kRaceSetupSize);
    out[0] = LOBBY_RACE_SETUP;
    StoreU32(out + 4, uint32_t(m.nTrack));
    StoreU32(out + 8, uint32_t(m.nLaps));
    StoreU32(out + 12, uint32_t(m.nWeather));
    WriteGridOrder(m.Grid, out + 24);
}

// The fields are read in one run and the reader is asked once at the end whether they were all
// there. out is written only on success, so a refused message leaves the caller's struct as it
// was.
int32_t ReadLobbyStatus(const uint8_t* bytes, uint32_t size, LobbyStatusMessage* out) {
    ByteReader r(bytes, size);
    uint8_t type = 0;
    LobbyStatusMessage m{};
    uint32_t bits = 0;
    r.U8(type);
    r.Skip(3);
    r.I32(m.nCar);
    r.I32(m.nGearbox);
    r.I32(m.nSensitivity);
    r.I32(m.bReady);
    r.I32(m.bStatusValid);
    r.I32(m.bHost);
    r.I32(m.nTrack);
    r.U32(bits);
    if (!r.ok() || type != LOBBY_STATUS) return 0;
    std::memcpy(&m.fFactor, &bits, 4);
    // Every field later picks a row of a table.
    if (!InRange(m.nCar, 0, kCarRows - 1) || !InRange(m.nGearbox, 1, 2) || !InRange(m.nSensitivity, 1, 3) ||
        !InRange(m.nTrack, -1, kTrackRows - 1))
        return 0;
    // The test is written as a negation so that NaN is caught too, since it fails both
    // comparisons. NaN, 0 and 16 become 1.0, while 0.5 stays. A bad factor does not cost the
    // sender the whole status.
    if (!(m.fFactor > 0.0f && m.fFactor < 16.0f)) m.fFactor = 1.0f;
    // Other non-zero values become 1, so the flags can be compared and stored as plain 0 or 1.
    m.bReady = m.bReady ? 1 : 0;
    m.bStatusValid = m.bStatusValid ? 1 : 0;
    m.bHost = m.bHost ? 1 : 0;
    *out = m;
    return 1;
}

int32_t ReadRaceSetup(const uint8_t* bytes, uint32_t size, RaceSetupMessage* out) {
    ByteReader r(bytes, size);
    uint8_t type = 0;
    RaceSetupMessage m{};
    r.U8(type);
    r.Skip(3);
    r.I32(m.nTrack);
    r.I32(m.nLaps);
    r.I32(m.nWeather);
    // Type word, three values and these 8 bytes make 24, so the reader now stands on the grid
    // order.
    r.Skip(8);
    if (!r.ok() || type != LOBBY_RACE_SETUP || !ReadGridOrder(r.here(), uint32_t(r.left()), &m.Grid))
        return 0;
    // 0 laps are accepted, 21 are not. The grid needs at least one player and at most as many as
    // the roster has rows.
    if (!InRange(m.nTrack, 0, kTrackRows - 1) || !InRange(m.nLaps, 0, kMostLaps) ||
        !InRange(m.nWeather, 0, kWeatherRows - 1) || !InRange(m.Grid.nCount, 1, kRosterRows))
        return 0;
    *out = m;
    return 1;
}

void InitLobbyRects() {
    // The empty braces take the defaults written in LobbyRects, not zeros: the list becomes 30,
    // 63, 500, 268. Before this call both rectangles were given explicitly as empty.
    s.program.rects = {};
}

int32_t CreateLocalPlayer(const char* name) {
    DPID id = 0;
    const int32_t made = CreateDirectPlayPlayer(name, name, &id, nullptr);
    // Done after the creation, so that the list read back can hold the new player. This and
    // InitNetRace run even if the creation failed; the caller learns of that from the result.
    RefreshLobbyPlayers(1);
    InitNetRace(0);
    return made;
}

// Without a joined session nothing is sent and bOwnReady keeps its value. Otherwise the flag
// records what was announced last, and a later query is answered with it.
void SendLobbyStatus(int32_t ready) {
    if (!IsLinkSessionJoined()) return;
    uint8_t out[kLobbyStatusSize];
    WriteLobbyStatus(OwnStatus(ready), out);
    SendLinkMessage(out, kLobbyStatusSize, DPSEND_GUARANTEED, DPID_ALLPLAYERS);
    s.flags.bOwnReady = ready ? 1 : 0;
}

// Asks the others to announce themselves: a machine that receives it answers with SendLobbyStatus.
void SendLobbyQuery() {
    if (!IsLinkSessionJoined()) return;
    uint8_t out[kLobbyQuerySize];
    WriteLobbyQuery(out);
    SendLinkMessage(out, kLobbyQuerySize, DPSEND_GUARANTEED, DPID_ALLPLAYERS);
}

void SendRaceSetup() {
    if (!IsLinkSessionJoined()) return;
    // The host names itself first, then the roster is built, the grid drawn and its bytes copied.
    // The order matters, as the copy has to hold the grid just drawn.
    SetHostDpid(GetLocalDpid());
    BuildRoster();
    DrawGridOrder();
    uint8_t grid[kGridOrderSize];
    CopyGridOrder(grid);
    RaceSetupMessage m{};
    m.nTrack = gpGameInfo->nTrack;
    m.nLaps = gpGameInfo->nLaps;
    m.nWeather = gpGameInfo->nWeather;
    uint8_t out[kRaceSetupSize];
    WriteRaceSetup(m, out);
    // m.Grid was left empty, so WriteRaceSetup put an empty grid at offset 24. The bytes of the
    // drawn grid replace it here.
    std::memcpy(out + 24, grid, kGridOrderSize);
    // Flag 0 sends without guaranteed delivery, unlike the status and the query. Several copies
    // make it likelier that one arrives.
    for (int32_t i = 0; i < kRaceSetupCopies; i++) SendLinkMessage(out, kRaceSetupSize, 0, DPID_ALLPLAYERS);
}

// Fills this machine's row straight from the game's settings, without waiting for a message. It
// does nothing while the local player is not in the list.
void UpdateOwnLobbyEntry() {
    const int32_t row = FindListedPlayer(GetLocalDpid());
    if (row < 0 || row >= kLobbyEntryRows || row >= gLobby.count) return;
    LobbyEntry e = gLobby.entries[row];
    e.bReady = 1;
    e.bStatusValid = 1;
    e.nCar = gpGameInfo->aCarChoice[0].nCar;
    e.nGearbox = gpGameInfo->aCarChoice[0].nGearbox;
    e.nSensitivity = gpGameInfo->aControlConfig[0].nSensitivity;
    e.fFactor = 1.0f;
    SetLobbyEntry(row, e);
}

// With refresh the entries are thrown away and rebuilt, which also forgets what the others had
// announced. The query then brings their statuses back one by one. Without refresh the list is
// merely redrawn, and that only while the room is open.
void RefreshLobbyPlayers(int32_t refresh) {
    if (refresh) {
        ResetLobbyEntries();
        EnumeratePlayers();
        const int32_t listed = GetListedPlayerCount();
        SetLobbyEntryCount(listed);
        // Runs to the stored count and not to the number listed, so the loop stays within what the
        // lobby holds.
        for (int32_t j = 0; j < gLobby.count; j++) {
            const char* name = GetListedPlayerShortName(j);
            LobbyEntry entry = gLobby.entries[j];
            std::snprintf(entry.szName, sizeof entry.szName, "%s", name ? name : "");
            SetLobbyEntry(j, entry);
        }
        SendLobbyQuery();
        // Comes after the names are in place, because it copies the whole entry and writes it
        // back.
        UpdateOwnLobbyEntry();
    }
    if (IsWaitingRoomOpen()) DrawWaitingRoomPlayers();
}

void HandleLobbyMessage(const uint8_t* message, uint32_t size, DPID sender) {
    if (!message || !size) return Drop("empty", message, 0, sender);
    switch (message[0]) {
    // Type 0 is passed over without being counted as dropped.
    case 0:
        return;
    case LOBBY_STATUS: {
        LobbyStatusMessage m{};
        if (!ReadLobbyStatus(message, size, &m))
            return Drop("status short or out of range", message, size, sender);
        // A newcomer's status may come before its arrival: look again once, then give up on it.
        int32_t e = ListedEntry(sender);
        if (e < 0) {
            RefreshLobbyPlayers(1);
            e = ListedEntry(sender);
        }
        if (e < 0) return Drop("status from a player not listed", message, size, sender);
        // The entry is copied whole and then changed, which keeps the name that the status does
        // not carry.
        LobbyEntry entry = gLobby.entries[e];
        entry.bReady = m.bReady;
        entry.bStatusValid = m.bStatusValid;
        entry.nCar = m.nCar;
        entry.nGearbox = m.nGearbox;
        entry.nSensitivity = m.nSensitivity;
        entry.fFactor = m.fFactor;
        SetLobbyEntry(e, entry);
        // Another guest's status leaves the track alone. A host that is no longer ready sends -1,
        // and the track line is then not drawn.
        if (m.bHost) s.flags.nHostTrack = m.nTrack;
        RefreshLobbyPlayers(0);
        // Set after the refresh, because drawing the players clears it. If the room is not open
        // yet, the flag waits for the first pass that finds it open.
        s.flags.bRedrawList = 1;
        return;
    }
    case LOBBY_QUERY:
        if (size < kLobbyQuerySize) return Drop("query short", message, size, sender);
        // Repeats the readiness announced last, so a query changes nothing about this machine's
        // state.
        SendLobbyStatus(s.flags.bOwnReady);
        return;
    case LOBBY_RACE_SETUP:
        if (size < kRaceSetupSize) return Drop("set-up short", message, size, sender);
        // The host sends the set-up; it takes none, and a guest takes only its host's.
        if (gpGameInfo->bLinkHost) return Drop("set-up sent to the host", message, size, sender);
        if (!IsSessionHost(sender)) return Drop("set-up not from the host", message, size, sender);
        ApplyRaceSetup(message, size, sender);
        return;
    default:
        Drop("unknown type", message, size, sender);
        // A guest gives up on a host that speaks a lobby it does not know; nobody else can send it away.
        if (!gpGameInfo->bLinkHost && IsSessionHost(sender)) Abort();
        return;
    }
}

// Handles messages that come from the system and not from a player. Arrivals and departures both
// rebuild the list, and types not named here go on to ApplySessionDescMessage.
void HandleLobbySystemMessage(const uint8_t* message, uint32_t size) {
    ByteReader r(message, size);
    uint32_t type = 0;
    if (!r.U32(type)) return Drop("system message short", message, size, 0);
    switch (type) {
    case DPSYS_CREATEPLAYERORGROUP:
    case DPSYS_DESTROYPLAYERORGROUP:
        RefreshLobbyPlayers(1);
        return;
    case DPSYS_SESSIONLOST:
        LeaveLostSession(TEXT_LINKUP_SESSION_LOST);
        return;
    case DPSYS_HOST:
        // This machine has become the host. The handlers and the room read the flag each time, so
        // it gains the start text and refuses set-ups from now on.
        gpGameInfo->bLinkHost = 1;
        // Elsewhere the header would land on another screen's page; the room draws it on entry.
        if (IsWaitingRoomOpen()) DrawWaitingRoomHeader(0);
        return;
    default:
        ApplySessionDescMessage(message, size);
        return;
    }
}

void PollLobbyMessages() {
    if (!IsLobbyPolling()) return;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    DPID to = 0, from = 0;
    // A message handler may close the link layer (a lost session): the next receive then fails.
    while (IsLobbyPolling() && ReceiveLinkMessage(&data, &size, &to, &from)) {
        // Ends this poll, not just this message. Whatever is still queued waits for the next call.
        if (size < 4) {
            Drop("shorter than a type word", data, size, from);
            break;
        }
        // Sender 0 marks a system message, so no player's message can be taken for one.
        if (from == 0)
            HandleLobbySystemMessage(data, size);
        else
            HandleLobbyMessage(data, size, from);
    }
}

namespace {

// Everything of a session but the message and the next screen.
void LeaveSession() {
    // The lost flag stands while the layer is closed and is lowered right after. Polling is
    // switched off before the close, which also ends the loop in PollLobbyMessages if the call
    // came from there.
    SetLinkSessionLost();
    SetLobbyPolling(0);
    SetLinkSessionJoined(0);
    ClearProviderFlags();
    CloseLinkLayer();
    ClearLinkSessionLost();
    SetLinkSessionOpened(0);
    ResetLobbyFlags();
    // Nothing of the session's players is kept for the next one.
    ResetRoster();
    // The next menu screen has to prepare its own page, whichever one was standing.
    SetMenuPageReady(0);
}

} // namespace

// Polling stops before the message, since ShowLinkMessage blocks until a key is pressed.
// LeaveSession then repeats these first steps and does the rest of the teardown.
void LeaveLostSession(int32_t textRow) {
    SetLinkSessionLost();
    SetLobbyPolling(0);
    SetLinkSessionJoined(0);
    ClearProviderFlags();
    ShowLinkMessage(GetLocalisedText(TextRow(textRow)), 1, gpGameInfo);
    LeaveSession();
    // Set directly because the call can come from a message handler, where no screen number is
    // returned. RunWaitingRoom returns the same screen besides.
    LinkShell().SetCurrentScreen(SCREEN_MAIN_MENU);
}

// Leaves without a message and without changing the screen, and does nothing when no link is in
// use.
void AbandonLinkSession() {
    if (IsLinkLayerInUse()) LeaveSession();
}

// The local player's row counts like any other. The result is exactly 0 or 1, which lets
// RunWaitingRoom compare it with bStartShown.
int32_t AnyReadyEntry() {
    for (int32_t j = 0; j < gLobby.count && j < kLobbyEntryRows; j++)
        if (gLobby.entries[j].bReady && gLobby.entries[j].bStatusValid) return 1;
    return 0;
}

void DrawStartIcon() {
    SetImageTarget(GetMenuSurface());
    DrawMenuIcon(3, 40 + s.program.originX, 312 + s.program.originY, 1);
    // The image target is set for this one icon and released again.
    SetImageTarget(nullptr);
}

void DrawStartText() {
    Font* font = gFrontEndFonts.pLabel;
    SurfaceRecord* target = GetMenuSurface();
    if (!font || !target) return;
    DrawBlitText(int16_t(s.program.rects.start.x + s.program.originX),
                 int16_t(s.program.rects.start.y + s.program.originY), GetLocalisedText(TEXT_START_RACE),
                 font, target, GetBlinkColour());
}

// Counts its own calls. On the eighth the colour flips, the backdrop is put back under the text
// and the text is drawn again; the other seven return at once.
void BlinkStartText() {
    if (++s.flags.nBlinkFrames < kBlinkPeriod) return;
    s.flags.nBlinkFrames = 0;
    SetBlinkColour(GetBlinkColour() == kBlinkColourA ? kBlinkColourB : kBlinkColourA);
    const Rect16 r = {int16_t(s.program.rects.start.x + s.program.originX),
                      int16_t(s.program.rects.start.y + s.program.originY), s.program.rects.start.width,
                      s.program.rects.start.height};
    RestoreBackdropRect(r);
    DrawStartText();
    if (gpDisplayState) ShowBackBuffer(gpDisplayState);
}

void DrawWaitingRoomHeader(int32_t refresh) {
    Font* title = gFrontEndFonts.pTitle;
    SurfaceRecord* target = GetMenuSurface();
    const char* text = GetLocalisedText(TEXT_WAITING_ROOM);
    // The text is centred between 41 and 599 in screen terms. Taking off 33 turns that into a page
    // position, and originX adds the 33 again on the screen but not on a page.
    if (title && target)
        DrawBlitText(int16_t(CentreBlitText(text, title, 41, 599) - 33 + s.program.originX),
                     int16_t(s.program.originY + 9), text, title, target, kOwnColours);
    if (gpGameInfo->bLinkHost) {
        SetBlinkColour(kBlinkColourA);
        // The start icon and text are drawn only if somebody is ready at this moment.
        // RunWaitingRoom watches for a change and has the room drawn again.
        if (AnyReadyEntry()) {
            DrawStartIcon();
            DrawStartText();
        }
    }
    RefreshLobbyPlayers(refresh);
    // Needed beside the refresh, which draws the players only while the room is open; during the
    // roll-in it is not.
    DrawWaitingRoomPlayers();
}

void DrawHostTrack() {
    Font* font = HelpFont();
    SurfaceRecord* target = GetMenuSurface();
    // Negative until a ready host has announced its track. The upper end was checked by
    // ReadLobbyStatus when the status came in.
    if (!font || !target || s.flags.nHostTrack < 0) return;
    char line[80];
    std::snprintf(line, sizeof line, "%s : %s", GetLocalisedText(TEXT_TRACK),
                  GetTrackInfo(s.flags.nHostTrack)->szName);
    DrawBlitTextShadowed(int16_t(40 + s.program.originX), int16_t(300 + s.program.originY), line, font,
                         target, kReadyColour);
}

void DrawWaitingRoomPlayers() {
    s.flags.bRedrawList = 0;
    Font* font = HelpFont();
    SurfaceRecord* target = GetMenuSurface();
    // During the roll-in the list goes onto a newly prepared picture, so the backdrop is restored
    // only once the room is open.
    if (IsWaitingRoomOpen()) {
        const Rect16 r = {int16_t(s.program.rects.list.x + s.program.originX),
                          int16_t(s.program.rects.list.y + s.program.originY), s.program.rects.list.width,
                          s.program.rects.list.height};
        RestoreBackdropRect(r);
        // The list's rectangle reaches into the start icon: it goes back over the cleared rows.
        if (gpGameInfo->bLinkHost && AnyReadyEntry()) DrawStartIcon();
    }
    if (font && target) {
        if (gLobby.count <= 0) {
            DrawBlitTextShadowed(int16_t(kListX + s.program.originX), int16_t(82 + s.program.originY),
                                 "NO PLAYERS", font, target, kBlinkColourB);
        } else {
            // Leaves room for nine of the letter W with eight gaps between them. With a W 12 wide
            // and a spacing of 1, the car column starts at 30 + 108 + 8 = 146.
            const int32_t carX = kListX + 9 * MeasureBlitText("W", font) + 8 * font->Header.nLetterSpacing;
            int32_t y = kListY + 19;
            for (int32_t j = 0; j < gLobby.count && j < kLobbyEntryRows; j++, y += kLineGap) {
                const LobbyEntry& e = gLobby.entries[j];
                const int32_t ready = e.bReady && e.bStatusValid;
                DrawBlitTextShadowed(int16_t(kListX + s.program.originX), int16_t(y + s.program.originY),
                                     e.szName, font, target, ready ? kReadyColour : kPlainColour);
                // A player who is not ready shows just the name, so car and OK appear together.
                if (!ready) continue;
                char car[kMenuTextSize];
                FirstWord(LookUpCarName(e.nCar, 1), car, sizeof car);
                DrawBlitTextShadowed(int16_t(carX + s.program.originX), int16_t(y + s.program.originY), car,
                                     font, target, kReadyColour);
                DrawBlitTextShadowed(int16_t(carX + 200 + s.program.originX), int16_t(y + s.program.originY),
                                     GetLocalisedText(TEXT_OK), font, target, kReadyColour);
            }
        }
        // Only a guest sees this line, as the host chose the track itself.
        if (!gpGameInfo->bLinkHost) DrawHostTrack();
    }
    if (gpDisplayState) ShowBackBuffer(gpDisplayState);
}

namespace {

// One frame of the room rolling in: the page drawn and this machine announced, the roll stepped,
// and once it is over the room drawn on the screen and open.
void RollInWaitingRoom(DisplayState* display, FrontEndImages* images) {
    // First frame: the page is drawn off-screen, then this machine announces itself as ready and
    // asks the others for their state.
    if (s.flags.nRollState == kRollStanding) {
        LinkShell().EnableAttractMode(0);
        SetBlendEnabled(0);
        SetOrigin(1);
        SetMenuSurface(images->pIncomingPage);
        DrawWaitingRoomHeader(0);
        SendLobbyStatus(1);
        // Before the next line, so that the start flag already counts the local player.
        UpdateOwnLobbyEntry();
        s.flags.bStartShown = AnyReadyEntry();
        SendLobbyQuery();
        s.flags.nRollState = 0;
    } else if (s.flags.nRollState == ROLL_OVER) {
        SetBlendEnabled(1);
        DrawRollFrame(&display->Back);
        SetMenuSurface(&display->Back);
        SetOrigin(0);
        DrawWaitingRoomHeader(0);
        ShowBackBuffer(display);
        if (images->pOutgoingPage) ClearSurface(images->pOutgoingPage);
        if (images->pIncomingPage) ClearSurface(images->pIncomingPage);
        // Opened only after the last drawing, so that DrawWaitingRoomPlayers does not restore the
        // backdrop over the page just drawn.
        SetWaitingRoomOpen(1);
        s.flags.nRollState = kRollStanding;
    } else {
        s.flags.nRollState = StepScreenTransition(&display->Back);
        ShowBackBuffer(display);
    }
}

// The room's answer to a key: the host's select starts the race once someone is ready, any other
// select draws the room afresh; back leaves for the host's track choice or the guest's garage.
int32_t AnswerWaitingRoomKey(GameInfo* info, FrontEndImages* images) {
    switch (ReadMenuInput(info, -1)) {
    case MENU_SELECT:
        if (info->bLinkHost && AnyReadyEntry()) {
            // Closed to newcomers before the roster and the grid are built, so that nobody joins
            // after the set-up has gone out.
            SetSessionJoinable(0);
            SendRaceSetup();
            // The host takes no set-up message, so it raises the flag itself. RunWaitingRoom
            // starts the race from it on the next pass.
            s.flags.bSetupReceived = 1;
        } else {
            // With the room closed, the next pass of RunWaitingRoom rolls it in and draws it anew.
            SetWaitingRoomOpen(0);
        }
        return SCREEN_WAITING_ROOM;
    case MENU_BACK:
        // The room is drawn once more onto the outgoing page, at the origin of a page, so the roll
        // backwards has a picture of it.
        SetOrigin(1);
        SetMenuSurface(images->pOutgoingPage);
        SetBlendEnabled(0);
        DrawWaitingRoomHeader(0);
        SetTransitionDirection(-1);
        // Withdraws this machine's readiness for the others and clears bOwnReady, so a set-up that
        // arrives afterwards leads to an abort.
        SendLobbyStatus(0);
        SetWaitingRoomOpen(0);
        return info->bLinkHost ? SCREEN_TRACK_SELECT : SCREEN_CAR_SELECT;
    default:
        return SCREEN_WAITING_ROOM;
    }
}

} // namespace

// Closed, the room spends its calls on rolling in. Open, it deals in turn with a change in
// readiness, a redraw, an abort or a start, and comes to the keys only if none of these returned
// first. Without a display it stays closed and keeps answering with its own number.
int32_t RunWaitingRoom(GameInfo* info) {
    DisplayState* display = gpDisplayState;
    FrontEndImages* images = GetFrontEndImages();
    if (!IsWaitingRoomOpen()) {
        if (display) RollInWaitingRoom(display, images);
        return SCREEN_WAITING_ROOM;
    }
    if (info->bLinkHost) {
        if (AnyReadyEntry() != s.flags.bStartShown) {
            s.flags.bStartShown = AnyReadyEntry();
            // The start text has to appear or vanish. Closing the room makes the next passes draw
            // it whole again.
            SetWaitingRoomOpen(0);
            return SCREEN_WAITING_ROOM;
        }
        BlinkStartText();
    }
    if (s.flags.bRedrawList) DrawWaitingRoomPlayers();
    // A message of an unknown type aborts as a set-up without this machine does.
    if (s.flags.bSetupReceived || s.flags.bAbort) {
        // Tested first, because a refused set-up raises both flags and must not lead into the
        // race.
        if (s.flags.bAbort) {
            LeaveLostSession(TEXT_THE_RACE_HAS_STARTED_WITHOUT_YOU);
            return SCREEN_MAIN_MENU;
        }
        // A guest holds back until the counter reaches kGuestStartFrames, while the host goes on
        // at once. The flag stays up meanwhile, so keys are not read during the wait.
        if (!info->bLinkHost && ++s.flags.nGuestFrames < kGuestStartFrames) return SCREEN_WAITING_ROOM;
        s.flags.nGuestFrames = 0;
        // Built again on host and guest alike just before the start.
        BuildRoster();
        s.flags.bSetupReceived = 0;
        SetWaitingRoomOpen(0);
        return SCREEN_START_RACE;
    }
    return AnswerWaitingRoomKey(info, images);
}

// The reference shows the live flags, so its values change with later messages and resets.
const LobbyState& GetLobbyState() {
    return s.flags;
}

void ResetLobbyFlags() {
    // Clears ready, set-up, abort and roll state in one step. The rectangles, the origin and the
    // drop count lie outside and stay.
    s.flags = LobbyState{};
}

// Closing does not leave the screen: RunWaitingRoom reads a closed room as one that has yet to
// roll in.
void SetWaitingRoomOpen(int32_t open) {
    s.flags.bRoomOpen = open ? 1 : 0;
}

int32_t IsWaitingRoomOpen() {
    return s.flags.bRoomOpen;
}

// Counts over the whole run, as no reset touches it.
int32_t GetLobbyDropCount() {
    return s.program.nDrops;
}
