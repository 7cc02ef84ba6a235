// What the players of a link-up race see of the link: who has not answered the start or not yet
// finished, who left, who paused, that the host or the session was lost or that this machine became
// the host, the other players' names over their cars and a bar for the send level. The notices
// share the race link's 4-second timer; they decide nothing about the race, only clear the flags they
// showed.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kNameTagRange = 40 << 16; // 40.0
constexpr uint32_t kRaceEndWaitMs = 60000;
constexpr int32_t kPeerNameChars = 15;

// Race text lines of the notices.
constexpr int32_t kTextPaused = 24;
constexpr int32_t kTextRetired = 91;
constexpr int32_t kTextStillRacing = 114;
constexpr int32_t kTextPlayerLeft = 115;
constexpr int32_t kTextSessionLost = 116;
constexpr int32_t kTextHostLost = 118;
constexpr int32_t kTextNewHost = 121;
constexpr int32_t kTextHost = 122;

void ShowHostLostNotice();
void ShowSessionLostNotice();
void ShowNewHostNotice();
int32_t ShowPlayerLeftNotice(); // 1
void DrawPlayerLeftLine(int32_t row);
void DrawPausedByText();
// Lists the rows that have not answered the start (before the local car finished) or have no place
// (after); 1 when the host's row was listed. out, when given, takes the y below the last line.
int32_t DrawPlayersStillRacing(int32_t* outY);
void DrawToFinishList();
void DrawRaceEndCountdown();
void DrawPlayerNameTags();
int32_t HasLocalPlayerFinished();

// The bar of the row's send level (measuring the bar's second while it is drawn).
void DrawSendLevelBar(int32_t row);

// Race text 115 with its one "%s" taken by the name (at most 15 characters); every other '%' stays
// as it is. Never a printf format: the line is disc data and the name a peer's.
void FormatPlayerLeftLine(char* out, size_t size, const char* line, const char* name);
