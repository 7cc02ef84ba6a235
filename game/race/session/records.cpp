/*
 * Enters finished results into the high scores and lap records of the game state, and makes the
 * text code stored with a lap record. EnterHallOfFame is the way in: a championship goes through
 * InsertHighScore, a time trial's lap is packed into four bytes, mixed with a key by EncodeRecord,
 * spelled as letters by FormatRecordCode and offered to UpdateLapRecord. The insert and update
 * functions decide whether a result earns a row, while the store functions write the row without
 * comparing anything.
 */
#include "game/race/session/records.h"

#include <cstdio>
#include <cstring>
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"

namespace {

// The record-code keys of kinds 0-4 and the data word of the others.
constexpr const char* kRecordKeys[5] = {"VORLANDEK", "TUM", "SKERVO", "BRIMVESTAL", "HALDRUN"};
// Spelled letter by letter so that there is no terminator and sizeof gives exactly the six letters
// that are mixed.
constexpr char kRecordDataWord[6] = {'Q', '7', 'Z', 'M', 'E', 'R'};

// Zeroes the field first and copies at most N - 1 characters, so the result is terminated and has
// no leftovers of an older text. A null text gives an empty field; text must not lie inside the
// field, which is wiped before the copy.
template <size_t N> void CopyBounded(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

} // namespace

void EnterHallOfFame() {
    GameInfo* info = gpGameInfo;
    if (info->abCheat[kCheatNoRecords]) return;
    // One byte longer than the player's name field, so the copy is terminated even when the name
    // fills the field.
    char name[sizeof info->aszPlayerName[0] + 1] = {};
    std::memcpy(name, info->aszPlayerName[0], sizeof info->aszPlayerName[0]);
    if (info->nGameMode == CHAMPIONSHIP) {
        const int32_t car =
            gRace.playerCar[0] >= 0 && gRace.playerCar[0] < kDriverRows ? gRace.playerCar[0] : 0;
        InsertHighScore(info->aHighScores, name, info->ChampInfo.anChampPoints[car], info->nChampRace - 1);
    } else if (info->nGameMode == TIME_TRIAL) {
        const int32_t make = info->aCarChoice[0].nCar;
        const int16_t* lap = gDriverRecord[0].Time; // the lap just completed
        // Car 3 on circuit 4 with a lap of 1:23.45 gives the bytes 34, 61, 23 and 45. The lap
        // holds hundredths, hence the times ten when it is stored as milliseconds below.
        uint8_t message[kLapRecordMessage] = {static_cast<uint8_t>(make * 10 + info->nTrack),
                                              static_cast<uint8_t>(lap[0] + 60), static_cast<uint8_t>(lap[1]),
                                              static_cast<uint8_t>(lap[2])};
        EncodeRecord(kLapRecordKind, message, kLapRecordMessage, message);
        char code[kRecordCodeSize];
        FormatRecordCode(message, kLapRecordMessage, code);
        UpdateLapRecord(info->nTrack, name, make, lap[0], lap[1], lap[2] * 10, code);
    }
}

int64_t CompareLapTimes(const LapRecordEntry& a, const LapRecordEntry& b) {
    const int64_t minutes = int64_t{a.nMinutes} - b.nMinutes;
    const int64_t seconds = int64_t{a.nSeconds} - b.nSeconds;
    // 1:23.450 against 1:24.000 gives 83450 - 84000 = -550; negative means a is faster.
    return (minutes * 60 + seconds) * 1000 + (int64_t{a.nMilliseconds} - b.nMilliseconds);
}

int32_t UpdateLapRecord(int32_t circuit, const char* name, int32_t car, int32_t minutes, int32_t seconds,
                        int32_t ms, const char* code) {
    if (circuit < 0 || circuit >= kLapRecordCount) return 0;
    GameInfo* info = gpGameInfo;
    LapRecordEntry lap{};
    lap.nMinutes = minutes;
    lap.nSeconds = seconds;
    lap.nMilliseconds = ms;
    // The standing record must be slower by at least a millisecond; an equal lap leaves it in
    // place.
    if (CompareLapTimes(info->aLapRecords[circuit], lap) <= 0) return 0;
    StoreLapRecord(info->aLapRecords, circuit, name, car, minutes, seconds, ms, code);
    info->bNewLapRecord = 1;
    return 1;
}

void StoreLapRecord(LapRecordEntry* table, int32_t circuit, const char* name, int32_t car, int32_t minutes,
                    int32_t seconds, int32_t ms, const char* code) {
    if (circuit < 0 || circuit >= kLapRecordCount) return;
    LapRecordEntry& row = table[circuit];
    CopyBounded(row.szName, name);
    row.nCar = car;
    row.nMinutes = minutes;
    row.nSeconds = seconds;
    row.nMilliseconds = ms;
    CopyBounded(row.szCode, code);
}

int32_t InsertHighScore(HighScoreEntry* table, const char* name, int32_t points, int32_t races) {
    // Climbs from the bottom past each row the score equals or beats, which relies on the table
    // being sorted best first. With 40, 30 and 20 at the end, a score of 30 stops just below the
    // 40.
    int32_t row = kHighScoreCount;
    while (row > 0 && points >= table[row - 1].nPoints) --row;
    if (row == kHighScoreCount) return -1;
    // Moves the rows below down by one and overwrites the last. Entering at row 6 of nine moves
    // two rows; at row 8 it moves none.
    std::memmove(&table[row + 1], &table[row], sizeof(HighScoreEntry) * size_t(kHighScoreCount - 1 - row));
    StoreHighScore(table, row, name, points, races);
    return row;
}

void StoreHighScore(HighScoreEntry* table, int32_t row, const char* name, int32_t points, int32_t races) {
    if (row < 0 || row >= kHighScoreCount) return;
    HighScoreEntry& entry = table[row];
    CopyBounded(entry.szName, name);
    entry.nPoints = points;
    entry.nRounds = races;
    uint32_t icons = static_cast<uint32_t>(entry.nIcons) & ~0xFFu;
    // Two bits a stage, the first stage lowest: rewards 3, 2, 1, 0 give 3 + 8 + 16 + 0 = 27.
    for (int32_t stage = 0; stage < 4; ++stage)
        icons |= (gpGameInfo->ChampInfo.abyStageReward[stage] & 3u) << (2 * stage);
    entry.nIcons = static_cast<int32_t>(icons);
}

void EncodeRecord(int32_t kind, const uint8_t* data, int32_t length, uint8_t* output) {
    RecordKey key;
    GetRecordKey(&key, kind);
    MixWithKey(0, key, data, length, output);
}

void MixWithKey(int32_t mode, const RecordKey& key, const uint8_t* data, int32_t length, uint8_t* output) {
    if (!data || !output || length <= 0) return;
    // A key length outside 1 to kRecordKeyMax counts as no key, which also keeps the modulo below
    // from dividing by zero.
    const int32_t k = key.nLength > 0 && key.nLength <= kRecordKeyMax ? key.nLength : 0;
    auto keyAt = [&](int32_t i) { return k ? key.abyKey[i % k] : uint8_t{0}; };
    if (mode == 0) {
        // Ascending, each byte reads its follower before the follower is written: output may be data.
        for (int32_t j = 0; j < length; ++j) {
            // The last byte has no follower and stays whole, which gives decoding its starting
            // point. With no key, 5, 3, 10 becomes 2, 249, 10, wrapping at 256.
            const uint8_t value = j + 1 < length ? uint8_t(data[j] - data[j + 1]) : data[j];
            output[j] = uint8_t(value + keyAt(j));
        }
        return;
    }
    for (int32_t i = 0; i < length; ++i) output[i] = uint8_t(data[i] - keyAt(i));
    // Runs backwards because each byte needs its follower already restored: 2, 249, 10 gives 10,
    // then 259 wrapped to 3, then 5.
    if (mode == 1)
        for (int32_t j = length - 2; j >= 0; --j) output[j] = uint8_t(output[j] + output[j + 1]);
}

void GetRecordKey(RecordKey* output, int32_t kind) {
    *output = RecordKey{};
    if (kind >= 0 && kind < 5) {
        const size_t length = std::strlen(kRecordKeys[kind]);
        // Copied without a terminator: the longest word fills all ten bytes, and nLength marks the
        // end.
        std::memcpy(output->abyKey, kRecordKeys[kind], length);
        output->nLength = static_cast<int32_t>(length);
        return;
    }
    char digits[16];
    const int written = std::snprintf(digits, sizeof digits, "%d", kind);
    // For kind 12 the characters 1 and 2 become a two-letter key, used in turn across the six
    // letters of the data word.
    RecordKey decimal{};
    decimal.nLength = written;
    std::memcpy(decimal.abyKey, digits, size_t(written));
    MixWithKey(0, decimal, reinterpret_cast<const uint8_t*>(kRecordDataWord), sizeof kRecordDataWord,
               output->abyKey);
    output->nLength = sizeof kRecordDataWord;
}

int32_t FormatRecordCode(const uint8_t* data, int32_t length, char (&text)[kRecordCodeSize]) {
    text[0] = 0;
    if (length < 0 || length > kRecordCodeMaxData || (length > 0 && !data)) return 0;
    uint8_t values[2 + 2 * kRecordCodeMaxData];
    int32_t sum = 0;
    // Only the low byte of the sum is kept, so reading the bytes as signed does not change the
    // checksum.
    for (int32_t i = 0; i < length; ++i) sum += static_cast<int8_t>(data[i]);
    SplitNibbles(static_cast<uint8_t>(sum), &values[0], &values[1]);
    for (int32_t i = 0; i < length; ++i) SplitNibbles(data[i], &values[2 + 2 * i], &values[3 + 2 * i]);
    const int32_t count = 2 + 2 * length;
    // Bytes 0x12 and 0xF3 sum to 5, so the nibbles 0 5, 1 2, 15 3 are spelled APBMPN. Six bytes
    // make 14 letters, which with the terminator still fit; seven would not.
    for (int32_t p = 0; p < count; ++p) text[p] = static_cast<char>((p % 2 ? 'K' : 'A') + values[p]);
    text[count] = 0;
    return count;
}

void SplitNibbles(uint8_t value, uint8_t* high, uint8_t* low) {
    *low = value & 15;
    *high = (value >> 4) & 15;
}

// Undoes SplitNibbles for values 0-15.
uint8_t JoinNibbles(uint8_t high, uint8_t low) {
    return static_cast<uint8_t>(high * 16 + low);
}
