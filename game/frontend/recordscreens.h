// The record screens: the lap records of every circuit and the championship high scores.
#pragma once

#include "game/engine/core/gameinfo.h"
#include "game/frontend/recordtables.h" // the lap times as the tables show them

struct Font;

constexpr uint32_t kHighScoreFileSize = kHighScoreCount * sizeof(HighScoreEntry);
static_assert(kHighScoreFileSize == 216);
// The high-score table's file, in the installation folder.
constexpr const char* kHighScoreFileName = "HI_SC_C.TAB";

// The time one character at a time, each centred in a cell as wide as the font's '0' (':' and '.' in
// one as wide as ':') plus the letter spacing, so the digits of every row line up. On the menu
// surface, x and y relative to the menu origin.
void DrawTimeDigits(int32_t x, int32_t y, const char* text, Font* font, int32_t colour);
// The circuit's name as the lap-record pages show it, in at most size bytes.
void ShortCircuitName(int32_t circuit, char* out, int32_t size);

// Screen handlers: the lap records of circuits 0-4 (44) and 5-9 (45), the high scores (46).
int32_t RunLapRecords1(GameInfo* info);
int32_t RunLapRecords2(GameInfo* info);
int32_t RunHighScores(GameInfo* info);
// The high-score page's top row colour as it stands (40, 97 or 93).
int32_t GetHighScoreTopColour();

// The 216-byte little-endian image of the nine rows; a read takes only an image of that size and
// ends every name within its field.
void WriteHighScoreTable(const HighScoreEntry* table, uint8_t* out);
int32_t ReadHighScoreTable(const uint8_t* bytes, uint32_t size, HighScoreEntry* table);
// HI_SC_C.TAB written into the installation folder, or read by that bare name: 1 when done.
int32_t SaveHighScoreFile(const GameInfo* info);
int32_t LoadHighScoreFile(GameInfo* info);

// The record screens as a front-end start leaves them.
void ResetRecordScreens();
// The record pages were opened by the front end's start after a race (not from the menus).
int32_t IsRecordsAfterRace();
void SetRecordsAfterRace(int32_t on);
void ClearRecordsAfterRace();
