// Championship saves: saves.dat in the hard-drive folder, ten slots of 396 bytes, five for each
// championship kind (slot n of kind k is record 5k + n). The end-of-stage dialog saves into a slot;
// the front end's championship page lists the used slots of the current kind and loads one.
// The file is the user's to edit: a slot counts only when it is signed and every field is in range.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameInfo;

constexpr int32_t kSaveSlotsPerKind = 5;
constexpr int32_t kSaveKinds = 2;
constexpr int32_t kSaveRecordSize = 396;
constexpr int32_t kSaveFileSize = kSaveKinds * kSaveSlotsPerKind * kSaveRecordSize; // 3960
constexpr const char* kSaveFileName = "saves.dat";
constexpr int32_t kSaveNameSize = 12;
constexpr int32_t kSaveNameLength = 9; // characters kept of a name, as the player's name holds them
constexpr int32_t kSavePoints = 16;
constexpr int32_t kSlotTextSize = 64;

// One slot as the file lays it out, little-endian; read and written field by field.
struct ChampSaveRecord {
    char szSig[4]; // "SAV"
    uint32_t nStamp;
    char szName[kSaveNameSize];
    int32_t nChampKind;
    int32_t bFullChamp;
    int8_t nRound;
    int8_t nChampRace; // -1: the slot is empty
    int8_t nChampTrack;
    uint8_t byUnused31;
    int32_t aPoints[kSavePoints];
    int8_t nCar;
    uint8_t abyUnused97[3];
    int32_t nGearbox;
    uint8_t byPodium[3]; // wins, second places, third places
    uint8_t abyStageReward[4];
    uint8_t byUnused111;
    int32_t bPlayerHadPole;
    int32_t bPlayerHadWin;
    uint8_t abyZero[272];
    uint32_t nStampCheck; // ~nStamp; never tested
};
static_assert(sizeof(ChampSaveRecord) == kSaveRecordSize);
static_assert(offsetof(ChampSaveRecord, nStamp) == 4);
static_assert(offsetof(ChampSaveRecord, szName) == 8);
static_assert(offsetof(ChampSaveRecord, nChampKind) == 20);
static_assert(offsetof(ChampSaveRecord, bFullChamp) == 24);
static_assert(offsetof(ChampSaveRecord, nRound) == 28);
static_assert(offsetof(ChampSaveRecord, nChampRace) == 29);
static_assert(offsetof(ChampSaveRecord, nChampTrack) == 30);
static_assert(offsetof(ChampSaveRecord, aPoints) == 32);
static_assert(offsetof(ChampSaveRecord, nCar) == 96);
static_assert(offsetof(ChampSaveRecord, nGearbox) == 100);
static_assert(offsetof(ChampSaveRecord, byPodium) == 104);
static_assert(offsetof(ChampSaveRecord, abyStageReward) == 107);
static_assert(offsetof(ChampSaveRecord, bPlayerHadPole) == 112);
static_assert(offsetof(ChampSaveRecord, bPlayerHadWin) == 116);
static_assert(offsetof(ChampSaveRecord, abyZero) == 120);
static_assert(offsetof(ChampSaveRecord, nStampCheck) == 392);

// The slot buffer, a copy of saves.dat; all zero as the process starts.
extern const uint8_t* const gpSaveSlots;

// The record of 396 bytes, and back; bytes without meaning are written as 0.
void ReadChampSaveRecord(const uint8_t* bytes, ChampSaveRecord* record);
void WriteChampSaveRecord(const ChampSaveRecord& record, uint8_t* bytes);

// A missing file is written with ten empty slots; a file of exactly 3960 bytes is read into the
// buffer, any other size leaves the buffer as it was.
uint8_t* LoadSaveSlots();
void MakeEmptySaveSlots();
// Through KdSaveFile, which keeps the old file whole and warns when the write fails. 1 when written.
int32_t WriteSaveFile();
// Slot n 0-4 of kind 0-1 in the buffer; null for any other.
uint8_t* GetSaveSlot(int32_t n, int32_t kind);
int32_t SlotHasSignature(const uint8_t* record);
// Signed, not marked empty, and every field in range for a slot of that kind.
int32_t IsSaveSlotUsed(int32_t n, int32_t kind);
// The running championship with a fresh stamp into slot n of its kind; 1 when saves.dat was written.
int32_t SaveChampionshipToSlot(int32_t n, GameInfo* info);
// Re-reads saves.dat, puts the record into slot n of the record's own kind and writes the file whole,
// so the other nine slots keep what the file holds. 1 when written.
int32_t WriteSaveSlot(const ChampSaveRecord* record, int32_t n);
// Slot n of the current kind back into the game state; 0 (nothing changed) for a slot not used.
int32_t LoadSaveSlot(int32_t n, GameInfo* info);
// The second lines of the saved-games page for the current kind, and line n of them.
void BuildSaveSlotTexts();
const char* GetSlotText(int32_t n);
// The slot's name (of the current kind) when it is used, else empty.
const char* SlotLabel(int32_t n);
// "savgam0<n + 1>.svt" (flag set) or ".svr" into a buffer of at least 13 bytes.
void FormatSlotFileName(char* buffer, int32_t n, int32_t flag);

// The screens: the championship page (NEW GAME, LOAD GAME), the saved-games page or the
// no-saved-games page, and the load of the chosen slot.
int32_t RunChampionshipPage(GameInfo* info);
int32_t RunSavedGames(GameInfo* info);
int32_t LoadChosenSlot(GameInfo* info);
// The two pages' texts in the current language, for the rebuild of every page text; the screens also
// build them on entry.
void BuildChampionshipPageTexts(GameInfo* info);
void BuildNoSavedGamesTexts(GameInfo* info);
struct MenuPage;
MenuPage* GetChampionshipPage();
MenuPage* GetSavedGamesPage();
MenuPage* GetNoSavedGamesPage();

// As the process starts: the buffer all zero, the lines empty, the pages empty on their first items
// and the saved-games page to be built afresh.
void ResetChampSaves();
