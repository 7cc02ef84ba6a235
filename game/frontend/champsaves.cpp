/*
 * Keeps championship saves in one fixed-size file and builds the menu pages that offer them. The
 * whole file is mirrored in a memory buffer: LoadSaveSlots fills it, the slot functions parse and
 * check records in it, and a save patches one record and writes the whole buffer back. Slots are
 * grouped by championship kind, and the pages list the kind held in the game info. Reading a slot,
 * its label or its text does not touch the disk, so LoadSaveSlots has to run first. RunSavedGames
 * does this before it builds its page.
 */
#include "game/frontend/champsaves.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/texts.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"
#include "platform/bytes.h"
#include "platform/extensions.h"

namespace {

constexpr int32_t kSlotCount = kSaveKinds * kSaveSlotsPerKind;
constexpr int32_t kEmptyRace = -1;
constexpr int32_t kLastChampRace = 25;
constexpr int32_t kLastRound = 5;      // DRIVE
constexpr int32_t kLastChampTrack = 8; // the hidden circuit is never a meeting
constexpr int32_t kLastChampCar = 7;   // the special cars are not offered in a championship
constexpr int32_t kLastGearbox = 2;
constexpr int32_t kLastStageReward = 3;
constexpr int32_t kSlotIcon = 30;
constexpr int32_t kNewGameIcon = 34;
constexpr int32_t kBackIcon = 16;
constexpr uint32_t kStampMark = 0xAA000000u;

// The copy of saves.dat, the saved-games page's lines and the three pages, as the process starts.
struct ChampSavesState {
    // All zero until LoadSaveSlots or MakeEmptySaveSlots runs, so no slot carries a signature and
    // each one counts as unused.
    std::array<uint8_t, kSaveFileSize> saveBuffer{};
    char slotTexts[kSaveSlotsPerKind][kSlotTextSize] = {};
    char slotLabels[kSaveSlotsPerKind][kSaveNameLength + 1] = {};
    MenuPage championshipPage = {"", SCREEN_CHAMP_NEW_LOAD, SCREEN_RACE_MENU, 2, 0, 0, {}};
    MenuPage savedGamesPage = {"", SCREEN_SAVED_GAMES, SCREEN_CHAMP_NEW_LOAD, kSaveSlotsPerKind, 0, 0, {}};
    MenuPage noSavedGamesPage = {"", SCREEN_SAVED_GAMES, SCREEN_CHAMP_NEW_LOAD, 1, 0, 0, {}};
    // Set while the saved-games page may be shown again without reading the file and rebuilding
    // the items.
    int32_t savedGamesBuilt = 0;
    // Points at one of the two pages above once RunSavedGames has built them; null before that.
    MenuPage* savedGamesShown = nullptr;
};
ChampSavesState s;

constexpr TextRow kSlotHelps[kSaveSlotsPerKind] = {
    TEXT_LOAD_GAME_FROM_SLOT_1, TEXT_LOAD_GAME_FROM_SLOT_2, TEXT_LOAD_GAME_FROM_SLOT_3,
    TEXT_LOAD_GAME_FROM_SLOT_4, TEXT_LOAD_GAME_FROM_SLOT_5,
};

int32_t InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// The name as the player's name row holds it: at most nine characters, whatever the file has.
void CopySlotName(const ChampSaveRecord& record, char* out) {
    // The name in the file may lack a terminator, so the search is bounded. The out buffer needs
    // kSaveNameLength + 1 bytes.
    const size_t length = strnlen(record.szName, kSaveNameLength);
    std::memcpy(out, record.szName, length);
    out[length] = 0;
}

// Guards the values that later code uses as indices or choices, such as nCar in the points table.
// The kind must also match the group the slot lies in, so a record copied into another kind's
// group is refused.
int32_t IsRecordValid(const ChampSaveRecord& r, int32_t kind) {
    if (r.nChampRace == kEmptyRace || !InRange(r.nChampRace, 1, kLastChampRace)) return 0;
    if (r.nChampKind != kind || !InRange(r.bFullChamp, 0, 1)) return 0;
    if (!InRange(r.nRound, 1, kLastRound) || !InRange(r.nChampTrack, 0, kLastChampTrack)) return 0;
    if (!InRange(r.nCar, 0, kLastChampCar) || !InRange(r.nGearbox, 0, kLastGearbox)) return 0;
    for (uint8_t reward : r.abyStageReward)
        if (reward > kLastStageReward) return 0;
    return 1;
}

// The slot's record when it counts as used; null otherwise.
const ChampSaveRecord* UsedRecord(int32_t n, int32_t kind, ChampSaveRecord* record) {
    // The order matters: the signature is tested on the raw bytes, and the range checks need the
    // parsed record. The pointer returned is the caller's own record, which is filled even when
    // the checks then fail.
    const uint8_t* slot = GetSaveSlot(n, kind);
    if (!slot || !SlotHasSignature(slot)) return nullptr;
    ReadChampSaveRecord(slot, record);
    return IsRecordValid(*record, kind) ? record : nullptr;
}

uint32_t DrawStamp() {
    // Three separate statements fix the order of the draws; inside one expression the compiler
    // could choose it.
    const uint32_t r1 = uint32_t(crt::rand());
    const uint32_t r2 = uint32_t(crt::rand());
    const uint32_t r3 = uint32_t(crt::rand());
    // The shifts bind before the XOR, which spreads the three draws over the word. The mark then
    // forces bits 31, 29, 27 and 25 on, so a stamp is not zero.
    return (r1 << 20 ^ r2 << 10 ^ r3) | kStampMark;
}

void EmptySlot(uint8_t* slot) {
    // An emptied slot still carries the signature. It is the race number of -1 that makes
    // UsedRecord refuse it, so the signature alone does not show that a slot is used.
    ChampSaveRecord record{};
    std::memcpy(record.szSig, "SAV", 4);
    record.nChampRace = kEmptyRace;
    WriteChampSaveRecord(record, slot);
}

// The saved-games page for the current kind; 0 when no slot is used.
int32_t BuildSavedGamesPage(const GameInfo* info) {
    MenuPage& page = s.savedGamesPage;
    std::snprintf(page.szTitle, sizeof page.szTitle, "%s", GetLocalisedText(TEXT_LOAD_GAME));
    page.nScreen = SCREEN_SAVED_GAMES;
    page.nBackScreen = SCREEN_CHAMP_NEW_LOAD;
    page.nItems = kSaveSlotsPerKind;
    // Ends as the highest used slot, which becomes the selected item: with slots 0 and 3 used, the
    // page opens on 3. If it stays -1 the caller shows the other page.
    int32_t last = -1;
    for (int32_t n = 0; n < kSaveSlotsPerKind; n++) {
        // Without game info there is no kind to look under, so each slot counts as unused.
        const int32_t used = info ? IsSaveSlotUsed(n, info->nChampKind) : 0;
        MenuItem& item = page.aItems[n];
        item = MenuItem{};
        std::snprintf(item.szLabel, sizeof item.szLabel, "%s", SlotLabel(n));
        item.bEnabled = used;
        item.nTarget = SCREEN_LOAD_CHAMPIONSHIP;
        item.nIcon = kSlotIcon;
        item.bVisible = used;
        item.pszHelp = GetLocalisedText(kSlotHelps[n]);
        if (used) last = n;
    }
    if (last < 0) return 0;
    page.nSelected = int8_t(last);
    return 1;
}

} // namespace

// Stays valid for the whole run, because the buffer is a member of static state and a reset
// assigns over it in place.
constinit const uint8_t* const gpSaveSlots = s.saveBuffer.data();

// Reads field by field in file order, so the file does not depend on how the compiler lays out the
// structure. Every skip here has a run of zeros of the same length in WriteChampSaveRecord; a
// change to one must be made in both.
void ReadChampSaveRecord(const uint8_t* bytes, ChampSaveRecord* record) {
    ByteReader r(bytes, kSaveRecordSize);
    ChampSaveRecord& out = *record;
    // Clears the fields that are skipped below, such as abyZero, which would otherwise keep the
    // caller's old bytes.
    out = ChampSaveRecord{};
    r.Bytes(out.szSig, sizeof out.szSig);
    r.U32(out.nStamp);
    r.Bytes(out.szName, sizeof out.szName);
    r.I32(out.nChampKind);
    r.I32(out.bFullChamp);
    r.I8(out.nRound);
    r.I8(out.nChampRace);
    r.I8(out.nChampTrack);
    r.Skip(1);
    for (int32_t& points : out.aPoints) r.I32(points);
    r.I8(out.nCar);
    r.Skip(3);
    r.I32(out.nGearbox);
    r.Bytes(out.byPodium, sizeof out.byPodium);
    r.Bytes(out.abyStageReward, sizeof out.abyStageReward);
    r.Skip(1);
    r.I32(out.bPlayerHadPole);
    r.I32(out.bPlayerHadWin);
    r.Skip(sizeof out.abyZero);
    r.U32(out.nStampCheck);
}

void WriteChampSaveRecord(const ChampSaveRecord& record, uint8_t* bytes) {
    ByteWriter w;
    w.Bytes(record.szSig, sizeof record.szSig);
    w.U32(record.nStamp);
    // Nothing of a name after its terminator reaches the file.
    char name[kSaveNameSize + 1] = {};
    // The local array is one byte longer than the field, so a name that fills the field still ends
    // in a zero.
    std::memcpy(name, record.szName, strnlen(record.szName, kSaveNameSize));
    w.Text(name, kSaveNameSize);
    w.I32(record.nChampKind);
    w.I32(record.bFullChamp);
    w.U8(uint8_t(record.nRound));
    w.U8(uint8_t(record.nChampRace));
    w.U8(uint8_t(record.nChampTrack));
    w.Zeros(1);
    for (int32_t points : record.aPoints) w.I32(points);
    w.U8(uint8_t(record.nCar));
    w.Zeros(3);
    w.I32(record.nGearbox);
    w.Bytes(record.byPodium, sizeof record.byPodium);
    w.Bytes(record.abyStageReward, sizeof record.abyStageReward);
    w.Zeros(1);
    w.I32(record.bPlayerHadPole);
    w.I32(record.bPlayerHadWin);
    w.Zeros(sizeof record.abyZero);
    w.U32(record.nStampCheck);
    // Copies a full record whatever was written, so the fields above must add up to
    // kSaveRecordSize.
    std::memcpy(bytes, w.out.data(), kSaveRecordSize);
}

uint8_t* LoadSaveSlots() {
    // A negative size is taken as no file: a new one is made from empty slots, which replace what
    // the buffer held. If the write fails, the buffer still holds those empty slots.
    if (KdGetFileSize(kSaveFileName, PATH_HARD_DRIVE) < 0) {
        MakeEmptySaveSlots();
        WriteSaveFile();
    }
    // The size is asked for again, so a file made just above is read back too. A file of another
    // size is left alone and the buffer keeps its former contents.
    if (KdGetFileSize(kSaveFileName, PATH_HARD_DRIVE) == kSaveFileSize) {
        void* block = LoadWholeFile(kSaveFileName, PATH_HARD_DRIVE);
        // The loaded size is tested as well, because the copy takes a fixed number of bytes from
        // the block.
        if (block && GetLastLoadedSize() == uint32_t(kSaveFileSize))
            std::memcpy(s.saveBuffer.data(), block, kSaveFileSize);
        if (block) FreeMemory(block);
    }
    return s.saveBuffer.data();
}

void MakeEmptySaveSlots() {
    // Covers the slots of all kinds, and in memory only; the file changes with the next
    // WriteSaveFile.
    for (int32_t i = 0; i < kSlotCount; i++) EmptySlot(s.saveBuffer.data() + i * kSaveRecordSize);
}

int32_t WriteSaveFile() {
    return KdSaveFile(kSaveFileName, PATH_HARD_DRIVE, gpSaveSlots, kSaveFileSize) ? 1 : 0;
}

uint8_t* GetSaveSlot(int32_t n, int32_t kind) {
    if (!InRange(kind, 0, kSaveKinds - 1) || !InRange(n, 0, kSaveSlotsPerKind - 1)) return nullptr;
    // Slots of one kind lie together: kind 0 takes records 0 to kSaveSlotsPerKind - 1 and the next
    // kind starts right after.
    return s.saveBuffer.data() + (kind * kSaveSlotsPerKind + n) * kSaveRecordSize;
}

int32_t SlotHasSignature(const uint8_t* record) {
    // Four bytes are compared, so the zero after the letters counts too: a record starting with
    // "SAVE" fails.
    return record && std::memcmp(record, "SAV", 4) == 0 ? 1 : 0;
}

int32_t IsSaveSlotUsed(int32_t n, int32_t kind) {
    ChampSaveRecord record;
    return UsedRecord(n, kind, &record) ? 1 : 0;
}

int32_t SaveChampionshipToSlot(int32_t n, GameInfo* info) {
    if (!info || !InRange(n, 0, kSaveSlotsPerKind - 1)) return 0;
    // Starting from zeros pads the name, which is copied without its terminator.
    ChampSaveRecord record{};
    std::memcpy(record.szSig, "SAV", 4);
    record.nStamp = DrawStamp();
    // The check is the stamp with every bit flipped: 0xAA000001 gives 0x55FFFFFE.
    record.nStampCheck = ~record.nStamp;
    std::memcpy(record.szName, info->aszPlayerName[0], strnlen(info->aszPlayerName[0], kSaveNameLength));
    record.nChampKind = info->nChampKind;
    record.bFullChamp = info->bFullChamp;
    // Bytes of the file: the low byte of each value.
    record.nRound = int8_t(info->ChampInfo.nRound);
    record.nChampRace = int8_t(info->nChampRace);
    record.nChampTrack = int8_t(info->ChampInfo.nChampTrack);
    for (int32_t i = 0; i < kSavePoints; i++) record.aPoints[i] = info->ChampInfo.anChampPoints[i];
    record.nCar = int8_t(info->aCarChoice[0].nCar);
    record.nGearbox = info->aCarChoice[0].nGearbox;
    std::memcpy(record.byPodium, info->ChampInfo.byPodium, sizeof record.byPodium);
    std::memcpy(record.abyStageReward, info->ChampInfo.abyStageReward, sizeof record.abyStageReward);
    record.bPlayerHadPole = info->ChampInfo.bPlayerHadPole;
    record.bPlayerHadWin = info->ChampInfo.bPlayerHadWin;
    return WriteSaveSlot(&record, n);
}

int32_t WriteSaveSlot(const ChampSaveRecord* record, int32_t n) {
    // The kind and the slot number are tested before the file is read, so a bad request changes
    // neither buffer nor disk.
    if (!record || !GetSaveSlot(n, record->nChampKind)) return 0;
    // Must come before the record is written: loading overwrites the buffer and would wipe out the
    // new record. It also takes the other slots from the file as it now stands.
    LoadSaveSlots();
    WriteChampSaveRecord(*record, GetSaveSlot(n, record->nChampKind));
    // A save the file did not take answers 0, not 1.
    return WriteSaveFile();
}

int32_t LoadSaveSlot(int32_t n, GameInfo* info) {
    if (!info) return 0;
    ChampSaveRecord record;
    // Nothing in info has been changed up to here, so an unused slot leaves the current game as it
    // was.
    if (!UsedRecord(n, info->nChampKind, &record)) return 0;
    const ChampSaveRecord& r = record;
    ChampInfo& champ = info->ChampInfo;
    // The whole row is cleared first, so no tail of a longer earlier name remains behind the new
    // one.
    std::memset(info->aszPlayerName[0], 0, sizeof info->aszPlayerName[0]);
    CopySlotName(r, info->aszPlayerName[0]);
    info->nChampKind = r.nChampKind;
    info->bFullChamp = r.bFullChamp;
    champ.nRound = r.nRound;
    info->nChampRace = r.nChampRace;
    champ.nChampTrack = r.nChampTrack;
    // Together with bChampInProgress below, this marks the championship as under way and not
    // waiting to start.
    champ.bChampStartPending = 0;
    for (int32_t i = 0; i < kSavePoints; i++) champ.anChampPoints[i] = int16_t(r.aPoints[i]);
    info->aCarChoice[0].nCar = r.nCar;
    info->aCarChoice[0].nGearbox = r.nGearbox;
    champ.bChampInProgress = 1;
    // The first race of a stage starts the stage's podium counts afresh.
    const int32_t newStage = r.nChampRace == 7 || r.nChampRace == 13 || r.nChampRace == 19;
    // A save at race 7 comes back with podium counts of 0, one at race 8 with the saved counts.
    // The stage rewards are restored in both cases.
    for (int32_t i = 0; i < 3; i++) champ.byPodium[i] = newStage ? 0 : r.byPodium[i];
    std::memcpy(champ.abyStageReward, r.abyStageReward, sizeof champ.abyStageReward);
    champ.bPlayerHadPole = r.bPlayerHadPole;
    champ.bPlayerHadWin = r.bPlayerHadWin;
    return 1;
}

void BuildSaveSlotTexts() {
    // Cleared up front so that a slot no longer used does not show the line of an earlier build.
    for (char* line : s.slotTexts) line[0] = 0;
    const GameInfo* info = gpGameInfo;
    if (!info) return;
    for (int32_t n = 0; n < kSaveSlotsPerKind; n++) {
        ChampSaveRecord record;
        const ChampSaveRecord* r = UsedRecord(n, info->nChampKind, &record);
        // A slot without a signature leaves its own line empty, not the later slots' lines too.
        if (!r) continue;
        // The points table is read at twice the car number: car 3 takes entry 6. The record has
        // passed IsRecordValid, so the car is at most 7 and the entry at most 14.
        std::snprintf(s.slotTexts[n], sizeof s.slotTexts[n], "%s, %s: %d, %s: %d",
                      GetLocalisedText(r->bFullChamp ? TEXT_FULL : TEXT_SHORT), GetLocalisedText(TEXT_ROUND),
                      int32_t(r->nChampRace), GetLocalisedText(TEXT_POINTS), r->aPoints[2 * r->nCar]);
    }
}

const char* GetSlotText(int32_t n) {
    // A number out of range gives an empty string, so the caller can print the answer without a
    // null test.
    return InRange(n, 0, kSaveSlotsPerKind - 1) ? s.slotTexts[n] : "";
}

const char* SlotLabel(int32_t n) {
    if (!InRange(n, 0, kSaveSlotsPerKind - 1)) return "";
    // The label is made anew on each call in a buffer kept per slot. The pointer stays usable, but
    // its text changes when the same slot is asked for again.
    char* label = s.slotLabels[n];
    label[0] = 0;
    ChampSaveRecord record;
    if (gpGameInfo && UsedRecord(n, gpGameInfo->nChampKind, &record)) CopySlotName(record, label);
    return label;
}

void FormatSlotFileName(char* buffer, int32_t n, int32_t flag) {
    if (!buffer) return;
    buffer[0] = 0;
    // The buffer must hold 13 bytes: n = 0 gives "savgam01.svr", 12 characters and the terminator.
    // For n out of range it is left as an empty string.
    if (InRange(n, 0, kSaveSlotsPerKind - 1))
        std::snprintf(buffer, 13, "savgam0%d.%s", n + 1, flag ? "svt" : "svr");
}

MenuPage* GetChampionshipPage() {
    return &s.championshipPage;
}

MenuPage* GetSavedGamesPage() {
    return &s.savedGamesPage;
}

MenuPage* GetNoSavedGamesPage() {
    return &s.noSavedGamesPage;
}

// Handed to RunMenuScreen as the page's text builder. It leaves nSelected alone, so rebuilding the
// texts does not move the player's choice.
void BuildChampionshipPageTexts(GameInfo*) {
    MenuPage& page = s.championshipPage;
    std::snprintf(page.szTitle, sizeof page.szTitle, "%s", GetLocalisedText(TEXT_CHAMPIONSHIP));
    page.nItems = 2;
    struct Row {
        TextRow label;
        int32_t icon, target;
        TextRow help;
    };
    const Row rows[2] = {
        {TEXT_NEW_GAME, kNewGameIcon, SCREEN_NEW_CHAMPIONSHIP, TEXT_START_A_NEW_CHAMPIONSHIP},
        {TEXT_LOAD_GAME, kSlotIcon, SCREEN_SAVED_GAMES, TEXT_LOAD_A_SAVED_CHAMPIONSHIP_POSITION},
    };
    for (int32_t i = 0; i < 2; i++) {
        MenuItem& item = page.aItems[i];
        // Resets each field not set below, so nothing of an earlier build stays in the item.
        item = MenuItem{};
        std::snprintf(item.szLabel, sizeof item.szLabel, "%s", GetLocalisedText(rows[i].label));
        item.bEnabled = 1;
        item.nTarget = rows[i].target;
        item.nIcon = rows[i].icon;
        item.bVisible = 1;
        item.pszHelp = GetLocalisedText(rows[i].help);
    }
}

void BuildNoSavedGamesTexts(GameInfo*) {
    MenuPage& page = s.noSavedGamesPage;
    std::snprintf(page.szTitle, sizeof page.szTitle, "%s", GetLocalisedText(TEXT_LOAD_GAME));
    page.nItems = 1;
    // The page has a single item, which leads back to the previous screen.
    page.nSelected = 0;
    MenuItem& item = page.aItems[0];
    item = MenuItem{};
    std::snprintf(item.szLabel, sizeof item.szLabel, "%s", GetLocalisedText(TEXT_NO_SAVED_GAMES));
    item.bEnabled = 1;
    item.nTarget = SCREEN_CHAMP_NEW_LOAD;
    item.nIcon = kBackIcon;
    item.bVisible = 1;
    item.pszHelp = GetLocalisedText(TEXT_RETURN_TO_PREVIOUS_MENU);
}

int32_t RunChampionshipPage(GameInfo* info) {
    // The saved-games screen is only reached from here: whatever way it was left, the next visit lists
    // the file afresh (a race may have saved since).
    s.savedGamesBuilt = 0;
    return RunMenuScreen(&s.championshipPage, info, BuildChampionshipPageTexts);
}

int32_t RunSavedGames(GameInfo* info) {
    // When the menu answers with this same screen, the next call skips the build, so the file is
    // not read again and the selected slot is kept.
    if (!s.savedGamesBuilt) {
        // Has to precede the page build, which decides from the buffer which slots are used.
        LoadSaveSlots();
        BuildNoSavedGamesTexts(info);
        SetNoSavedGamesPage(&s.noSavedGamesPage);
        SetTwoLinePage(&s.savedGamesPage, BuildSaveSlotTexts, GetSlotText);
        s.savedGamesShown = BuildSavedGamesPage(info) ? &s.savedGamesPage : &s.noSavedGamesPage;
        s.savedGamesBuilt = 1;
    }
    // No text builder is passed, because the texts were made along with the page.
    const int32_t next = RunMenuScreen(s.savedGamesShown, info, nullptr);
    if (next != SCREEN_SAVED_GAMES) s.savedGamesBuilt = 0;
    return next;
}

int32_t LoadChosenSlot(GameInfo* info) {
    // Items were built in slot order, so the selected item's number is also the slot number.
    LoadSaveSlot(s.savedGamesPage.nSelected, info);
    return SCREEN_START_RACE;
}

void ResetChampSaves() {
    // Puts the pages back to their starting form and zeroes the buffer, so LoadSaveSlots must run
    // again before a slot can be found; the file on disk is not touched.
    s = ChampSavesState{};
}
