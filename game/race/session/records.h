// Lap records and the championship hall of fame in the game-state record, and the lap-record code:
// the record's values turned into a short check text through a keyed mixer and a letter encoding.
// A lap record's time is minutes, seconds and milliseconds; its code has 10 letters, at even
// places 'A'-'P' and at odd places 'K'-'Z', two for a checksum byte and two for each data byte.
#pragma once
#include <cstdint>

#include "game/engine/core/gameinfo.h"

constexpr int32_t kCheatNoRecords = 17;   // abCheat flag: nothing enters the tables
constexpr int32_t kLapRecordKind = 3;     // record-code kind of lap records
constexpr int32_t kLapRecordMessage = 4;  // bytes of a lap-record message
constexpr int32_t kRecordKeyMax = 10;     // longest record-code key
constexpr int32_t kRecordCodeSize = 16;   // szCode of a lap record, terminator included
constexpr int32_t kRecordCodeMaxData = 6; // data bytes whose code still fits that text

struct RecordKey {
    uint8_t abyKey[kRecordKeyMax];
    int32_t nLength;
};

// Championship: player 1's name, points and races into the high scores; time trial: car 0's last
// lap, with its code, offered to the circuit's lap record. Nothing while the no-records toggle is on.
void EnterHallOfFame();

// Difference of two lap times in milliseconds, a minus b (64-bit: a loaded table may hold any value).
int64_t CompareLapTimes(const LapRecordEntry& a, const LapRecordEntry& b);
// Stores the lap in the circuit's row of gpGameInfo's table when strictly faster and sets
// bNewLapRecord. Answers 1 when stored, 0 when the record stands or the circuit is not 0-9.
int32_t UpdateLapRecord(int32_t circuit, const char* name, int32_t car, int32_t minutes, int32_t seconds,
                        int32_t ms, const char* code);
// Name and code are copied bounded and terminated; nothing for a circuit outside 0-9.
void StoreLapRecord(LapRecordEntry* table, int32_t circuit, const char* name, int32_t car, int32_t minutes,
                    int32_t seconds, int32_t ms, const char* code);
// Enters the score into the nine rows (best first; equal points above the older row), dropping the
// last. Answers the row 0-8, or -1 when the score is below the last row (the table is unchanged).
int32_t InsertHighScore(HighScoreEntry* table, const char* name, int32_t points, int32_t races);
// Fills the row; its icons are the stage rewards of gpGameInfo, their upper 24 bits kept.
void StoreHighScore(HighScoreEntry* table, int32_t row, const char* name, int32_t points, int32_t races);

// output := the length bytes of data mixed with the kind's key (mode 0). output may be data.
void EncodeRecord(int32_t kind, const uint8_t* data, int32_t length, uint8_t* output);
// Mode 0 encodes (neighbour differences, then + key); every other mode subtracts the key, and mode 1
// then undoes the differences. Key letters are used cyclically; output may be data.
void MixWithKey(int32_t mode, const RecordKey& key, const uint8_t* data, int32_t length, uint8_t* output);
// Kinds 0-4 have their own words (9, 3, 6, 10 and 7 letters); any other kind k the data word mixed
// with the decimal text of k.
void GetRecordKey(RecordKey* output, int32_t kind);
// The letters of the checksum and data nibbles, terminated. Answers the letter count, or 0 with an
// empty text when length is not 0-6 (the letters would not fit).
int32_t FormatRecordCode(const uint8_t* data, int32_t length, char (&text)[kRecordCodeSize]);
void SplitNibbles(uint8_t value, uint8_t* high, uint8_t* low);
uint8_t JoinNibbles(uint8_t high, uint8_t low);
