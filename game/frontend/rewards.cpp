/*
 * Matches typed words against a table of scrambled codes and flips the toggle at the matched
 * index. FindRewardCode unscrambles the stored codes to compare them with the text, and the index
 * it returns is what IsCheatAllowed judges and ApplyRewardCode acts on. Toggles and unlock flags
 * live in GameInfo; the one thing kept here is the showdown callback, which must be registered
 * before the showdown code can reveal its menu item. ApplyRewardCode does not consult
 * IsCheatAllowed, so a caller that wants the mode's limits has to ask first.
 */
#include "game/frontend/rewards.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/frontend/menu.h"
#include "game/race/session/results.h"

namespace {

// One more than the key, so a code as long as the key still ends in a zero byte.
constexpr int32_t kStoredRoom = kScrambleKeyLength + 1;
typedef std::array<char, kStoredRoom> StoredCode;

constexpr int32_t Length(const char* text) {
    int32_t n = 0;
    while (text[n]) n++;
    return n;
}

// The stored form of a code the stage screens show in the clear: the scrambler's rule run at build
// time, so the table holds only stored forms.
constexpr StoredCode Stored(const char* clear) {
    // Zero-filled, so the letters written below stay terminated and data() can serve as a C string
    // in kRewardCodes.
    StoredCode out{};
    const int32_t n = Length(clear);
    for (int32_t i = 0; i < n && i < kScrambleKeyLength; i++) {
        // Letters add as 1-26: 'Y' (89) under a key letter 'C' (67) gives 92, past 'Z' (90), so 26
        // comes off and 'B' (66) is stored.
        int32_t c = clear[i] + kScrambleKey[i] - 64;
        if (c > 'Z') c -= 26;
        out[size_t(i)] = char(c);
    }
    return out;
}

constexpr StoredCode kStoredCar8 = Stored(kCar8Code);
constexpr StoredCode kStoredTracks = Stored(kTracksCode);

// Code i switches toggle i. The stage screens' codes come from the race's own table.
constexpr const char* kRewardCodes[kRewardCodeCount] = {
    kStageCodes[0][0],    // 0 overhead chase view
    kStageCodes[0][1],    // 1 no cockpit
    kStageCodes[0][2],    // 2 sky A
    kStageCodes[1][0],    // 3 sky B
    "NASPPIN",            // 4 flat out
    kStageCodes[1][1],    // 5 low gravity
    kStageCodes[1][2],    // 6 rising rain
    kStageCodes[2][0],    // 7 animal rain
    kStageCodes[2][1],    // 8 no collisions
    kStageCodes[2][2],    // 9 upside down
    kStageCodes[3][0],    // 10 wide wiper
    kStageCodes[3][1],    // 11 player names on the cars
    "AZQIPRYU",           // 12 never allowed
    "BKLKXSL",            // 13 TV cameras
    "ZTDKDY",             // 14 relock
    kStoredCar8.data(),   // 15 special cars selectable
    "AZQSBFX",            // 16 airborne view, few circuits
    "VDLWCZY",            // 17 no records, half rate
    kStoredTracks.data(), // 18 every circuit
    kMirrorCodes[0],      // 19 fast drivers
    "OPJWHS",             // 20 unlock the special cars
    kMirrorCodes[1],      // 21 unlock the showdown
};

// FindRewardCode unscrambles into a buffer of the key's length plus one. A longer code would not
// fit it, so the build stops on one, and on an empty code as well.
constexpr bool AllWithinKey() {
    for (const char* code : kRewardCodes)
        if (Length(code) < 1 || Length(code) > kScrambleKeyLength) return false;
    return true;
}
static_assert(AllWithinKey(), "every reward code lies within the scrambler's key");

constexpr const char* kRudeWords[kRudeWordCount] = {"BUM",     "PRAT",    "TWIT",  "NUMPTY", "DIPSTICK",
                                                    "PILLOCK", "PLONKER", "WALLY", "NITWIT", "DIMWIT"};

constexpr bool RudeWordsFit() {
    for (const char* word : kRudeWords)
        if (Length(word) < 1 || Length(word) > kNameLetters) return false;
    return true;
}
static_assert(RudeWordsFit());

constexpr int32_t kChampionshipCheats[] = {0, 1, 2, 3, 10, 19};
constexpr int32_t kLinkUpCheats[] = {0, 1, 2, 3, 10, 15, 18};

template <size_t N> int32_t Among(int32_t index, const int32_t (&list)[N]) {
    for (int32_t i : list)
        if (i == index) return 1;
    return 0;
}

} // namespace

const char* GetStoredRewardCode(int32_t index) {
    return index >= 0 && index < kRewardCodeCount ? kRewardCodes[index] : nullptr;
}

int32_t FindRewardCode(const char* text) {
    if (!text) return -1;
    // Codes are compared in index order, so if two ever shared a clear form the lower index would
    // be returned.
    for (int32_t i = 0; i < kRewardCodeCount; i++) {
        char clear[kStoredRoom];
        UnscrambleCode(kRewardCodes[i], int32_t(std::strlen(kRewardCodes[i])), clear);
        if (std::strcmp(clear, text) == 0) return i;
    }
    return -1;
}

int32_t IsRudeWord(const char* text) {
    if (!text) return 0;
    for (const char* word : kRudeWords)
        if (std::strcmp(word, text) == 0) return 1;
    return 0;
}

int32_t IsCheatAllowed(int32_t index, const GameInfo* info) {
    if (index < 0 || index >= kRewardCodeCount || index == kCheatNeverAllowed) return 0;
    // Without a GameInfo the mode counts as a single race, which is open to every toggle but 12.
    const int32_t mode = info ? info->nGameMode : SINGLE_RACE;
    if (mode == CHAMPIONSHIP) return Among(index, kChampionshipCheats);
    if (mode == LINK_UP) return Among(index, kLinkUpCheats);
    return 1;
}

void ClearCheatToggles(GameInfo* info) {
    for (int32_t& cheat : info->abCheat) cheat = 0;
}

void ClearDisallowedCheats(GameInfo* info) {
    // The limits come from info->nGameMode, so the new mode has to be in place before this runs.
    for (int32_t i = 0; i < kCheatCount; i++)
        if (info->abCheat[i] && !IsCheatAllowed(i, info)) info->abCheat[i] = 0;
}

void PlayCheatSound(const GameInfo* info) {
    const int32_t language = info ? info->nLanguage : 0;
    // The samples lie in language order: language 3 plays FE_SOUND_CONFIRM + 3.
    const int32_t sample = language >= 0 && language <= 4 ? FE_SOUND_CONFIRM + language : 0;
    PlayFrontEndSound(sample, nullptr, kFrontEndPan, info);
}

namespace {
// The main menu's showdown item, registered by the front end's start.
struct RewardCalls {
    void (*showShowdown)(int32_t on) = nullptr;
};
RewardCalls sCalls;
} // namespace

void SetShowShowdownCall(void (*show)(int32_t on)) {
    sCalls.showShowdown = show;
}

void ApplyRewardCode(int32_t index, GameInfo* info) {
    if (index < 0 || index >= kRewardCodeCount) return;
    int32_t& toggle = info->abCheat[index];
    // The switch below runs on either flip. Typing the relock code a second time turns toggle 14
    // off, without the sound, yet locks everything again.
    toggle = toggle ? 0 : 1;
    if (toggle) PlayCheatSound(info);
    switch (index) {
    case kCheatRelock:
        // Toggle 15 is not touched here: while it is on, IsSpecialCarUnlocked still answers 1 for
        // cars 8 and 9.
        info->bMirrorChampUnlocked = 0;
        info->bSpecialCar8Unlocked = 0;
        info->bSpecialCar9Unlocked = 0;
        info->nTracksUnlocked = 1;
        break;
    case kCheatUnlockSpecialCars:
        SetSpecialCarUnlocked(8, 1, info);
        SetSpecialCarUnlocked(9, 1, info);
        break;
    case kCheatUnlockShowdown:
        info->bMirrorChampUnlocked = 1;
        // The unlock flag is set even when no callback has been registered; only the immediate
        // showing of the item is lost.
        if (sCalls.showShowdown) sCalls.showShowdown(1);
        break;
    }
}

int32_t IsSpecialCarUnlocked(int32_t car, const GameInfo* info) {
    if (car == 8) return info->bSpecialCar8Unlocked || info->abCheat[kCheatSpecialCars] ? 1 : 0;
    if (car == 9) return info->bSpecialCar9Unlocked || info->abCheat[kCheatSpecialCars] ? 1 : 0;
    return 0;
}

void SetSpecialCarUnlocked(int32_t car, int32_t on, GameInfo* info) {
    if (car == 8) info->bSpecialCar8Unlocked = on ? 1 : 0;
    if (car == 9) info->bSpecialCar9Unlocked = on ? 1 : 0;
}

void DefaultPlayerName(char* buffer, int32_t size, int32_t player) {
    if (!buffer || size <= 0) return;
    std::snprintf(buffer, size_t(size), "%s %d", GetLocalisedText(TEXT_PLAYER_SECOND), player + 1);
}
