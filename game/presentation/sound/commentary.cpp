/*
 * Turns a commentary moment and its values into a short phrase code and streams the recording of
 * that name. PlayCommentary runs the chain: BuildPhrase picks code, folder and root, PhraseHash
 * and FindPhraseLength look up the length, and FormatPhrasePath makes the path for the stream. The
 * language and the random draw live in sSettings, the loaded index in sIndex. LoadPhraseIndex and
 * SetCommentaryLanguage are independent, so a change of language needs both calls.
 */
#include "game/presentation/sound/commentary.h"

#include <cstdio>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/sound/sound.h"
#include "platform/bytes.h"

const char* const kTeamCodeNames[kTeamCodes] = {"HO", "AU", "VA", "VO", "FO", "NI", "PE", "RE"};
const char* const kRoundCodeNames[kRoundCodes] = {"DO", "S1", "T1", "B1", "OP", "DS",
                                                  "CR", "KN", "SN", "T2", "B2", "S2"};
// Runs parallel to kRoundCodeNames and bounds the draw for each round: "DO" takes variants 1 to 8,
// "S2" 1 to 3. A number above the recorded variants would name a file that does not exist.
const int32_t kRoundVariants[kRoundCodes] = {8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3};
// One per car index; the recorded "%s1" phrases that name a driver carry them.
const char* const kDriverCodeNames[kDriverCodes] = {"AB", "BE", "CA", "DU", "EL", "FI", "GO", "HA",
                                                    "IV", "JO", "KE", "LU", "MO", "NA", "OR", "PA"};
const char* const kCommentaryLanguageFolders[kCommentaryLanguages] = {"ENGLISH", "FRENCH", "GERMAN",
                                                                      "ITALIAN", "SPANISH"};
const char* const kPhraseFolders[17] = {"",         "sintro",  "pintro",   "rndintro", "q1intro", "q2intro",
                                        "qsummary", "r1intro", "r2intro",  "rend",     "fpintro", "champ",
                                        "champ",    "send",    "gameover", "extras",   "extras"};

namespace {

// What the index's load fills and its forgetting clears.
struct PhraseIndexState {
    PhraseIndex index{};
};
PhraseIndexState sIndex;

} // namespace

// A read-only view of the state above. Loading and freeing assign into the same object, so the
// reference stays valid, but a copied pRows does not outlive FreePhraseIndex.
constinit const PhraseIndex& gPhraseIndex = sIndex.index;

namespace {

// Part of the hash that the index rows are stored under, so a changed value makes lookups miss.
constexpr int8_t kHashMultipliers[8] = {4, -3, 2, -1, 1, -2, 3, -4};
constexpr const char* kRaceReportFolder = "racereps";
constexpr const char* kIndexPaths[kCommentaryLanguages] = {
    "SPEECH\\PC\\ENGLISH\\FILELEN.DAT", "SPEECH\\PC\\FRENCH\\FILELEN.DAT", "SPEECH\\PC\\GERMAN\\FILELEN.DAT",
    "SPEECH\\PC\\ITALIAN\\FILELEN.DAT", "SPEECH\\PC\\SPANISH\\FILELEN.DAT"};

// For the program: the commentary's language and the draw that picks a phrase's variant (tests put their
// own).
struct CommentarySettings {
    int32_t language = 0;
    int32_t (*draw)(int32_t) = RandomOneTo;
};
CommentarySettings sSettings;

int32_t Draw(int32_t n) {
    return sSettings.draw(n);
}

// Codes outside their tables name nothing; the phrase is then not built.
const char* TeamCode(intptr_t team) {
    return team >= 0 && team < kTeamCodes ? kTeamCodeNames[team] : nullptr;
}
const char* DriverCode(intptr_t car) {
    return car >= 0 && car < kDriverCodes ? kDriverCodeNames[car] : nullptr;
}

// Answers 1 when the whole code fitted. snprintf returns the length it wanted, so 16 or more means
// the text was cut. Formats without a number are passed a 0, which is ignored.
int32_t Put(PhraseChoice* out, const char* format, int32_t number) {
    const int n = std::snprintf(out->szCode, sizeof out->szCode, format, number);
    return n > 0 && n < kPhraseCodeSize;
}
int32_t Put(PhraseChoice* out, const char* format, const char* code, int32_t number) {
    if (!code) return 0;
    const int n = std::snprintf(out->szCode, sizeof out->szCode, format, code, number);
    return n > 0 && n < kPhraseCodeSize;
}
int32_t Put(PhraseChoice* out, const char* format, const char* code) {
    if (!code) return 0;
    const int n = std::snprintf(out->szCode, sizeof out->szCode, format, code);
    return n > 0 && n < kPhraseCodeSize;
}

// The tests run from the special cases down, which leaves positions 6 to 11 for the last three
// returns. There the phrase is about the pole car: position 8, not close, with pole car 3 gives
// "QSMNDU1".
int32_t QualifyingSummary(PhraseChoice* out, const intptr_t* v) {
    const char* team = TeamCode(v[0]);
    const intptr_t position = v[2];
    const bool close = v[3] != 0, firstPole = v[4] != 0;
    if (position == 1 && firstPole) return Put(out, "QSPF%s%d", team, Draw(3));
    if (position == 1) return Put(out, "QSPN%s%d", team, Draw(5));
    if (position >= 2 && position <= 5) return Put(out, "QSTF%s%d", team, Draw(5));
    if (position >= 12) return Put(out, "QSBF%s%d", team, Draw(5));
    if (!close) return Put(out, "QSMN%s1", DriverCode(v[1]));
    // Draws of 1 and 4 are thrown back, leaving 2, 3 and 5; 5 stands for the phrase that names the
    // driver.
    int32_t r = Draw(5);
    while (r == 1 || r == 4) r = Draw(5);
    if (r == 5) return Put(out, "QSMC%s1", DriverCode(v[1]));
    return Put(out, "QSMC%d", r);
}

int32_t RaceEnd(PhraseChoice* out, const intptr_t* v) {
    const char* team = TeamCode(v[0]);
    const intptr_t place = v[1];
    const bool close = v[3] != 0, firstWin = v[4] != 0;
    if (place == 1 && firstWin) return Put(out, "ERF%s%d", team, Draw(3));
    if (place == 1) return Put(out, "ERN%s%d", team, Draw(5));
    if (!close) return Put(out, "ERE%s1", DriverCode(v[2]));
    // A 4 is drawn again, so 1 to 3 give the numbered phrases and 5 the one naming the winning
    // driver.
    int32_t r = Draw(5);
    while (r == 4) r = Draw(5);
    if (r == 5) return Put(out, "ERC%s1", DriverCode(v[2]));
    return Put(out, "ERC%d", r);
}

// In situations 2 and 3 the fourth draw stands for the phrase with the leading driver's code, and
// in situation 5 the third draw stands for the one without a team. An unknown situation builds
// nothing.
int32_t Standings(PhraseChoice* out, const intptr_t* v) {
    const char* team = TeamCode(v[0]);
    int32_t r = 0;
    switch (v[2]) {
    case 1:
        return Put(out, "CTIC%d", Draw(4));
    case 2:
        r = Draw(4);
        return r == 4 ? Put(out, "CTIS%s1", DriverCode(v[1])) : Put(out, "CTIS%d", r);
    case 3:
        r = Draw(4);
        return r == 4 ? Put(out, "CTIB%s1", DriverCode(v[1])) : Put(out, "CTIB%d", r);
    case 4:
        return Put(out, "CTPL%s%d", team, Draw(3));
    case 5:
        r = Draw(3);
        return r == 3 ? Put(out, "CTPR1", 0) : Put(out, "CTPR%s%d", team, r);
    case 6:
        return Put(out, "CTPB%s%d", team, Draw(3));
    default:
        return 0;
    }
}

// Draws are made as arguments, before Put checks the team, so the random sequence moves on even
// when a missing code stops the phrase.
int32_t BuildCode(int32_t kind, const intptr_t* v, PhraseChoice* out) {
    const char* team = TeamCode(v[0]);
    int32_t r = 0;
    switch (kind) {
    case PHRASE_CHAMP_INTRO:
        return gpGameInfo && gpGameInfo->nChampKind == 1 ? Put(out, "SIT%d", Draw(2))
                                                         : Put(out, "SI%d", Draw(5));
    case PHRASE_TEAM_INTRO:
        r = Draw(6);
        return r == 6 ? Put(out, "PI1", 0) : Put(out, "PI%s%d", team, r);
    case PHRASE_ROUND_INTRO: {
        // Two counter values share a meeting: 4 and 5 both give 2, "T1", with variants 1 to 7. The
        // sign is tested on the counter itself because -1 / 2 is 0 and would pass as the first
        // meeting.
        const intptr_t meeting = v[0] / 2;
        if (v[0] < 0 || meeting >= kRoundCodes) return 0;
        return Put(out, "SR%s%d", kRoundCodeNames[meeting], Draw(kRoundVariants[meeting]));
    }
    case PHRASE_QUAL1_INTRO:
        return Put(out, "QI1%d", Draw(9));
    case PHRASE_QUAL2_INTRO:
        return Put(out, "QI2%d", Draw(9));
    case PHRASE_QUAL_SUMMARY:
        return QualifyingSummary(out, v);
    case PHRASE_RACE1_INTRO:
        return v[1] ? Put(out, "RIR%s%d", team, Draw(5)) : Put(out, "RI1%d", Draw(5));
    case PHRASE_RACE2_INTRO:
        return v[1] ? Put(out, "RIR%s%d", team, Draw(5)) : Put(out, "RI2%d", Draw(5));
    case PHRASE_RACE_END:
        return RaceEnd(out, v);
    case PHRASE_POST_RACE:
        return Put(out, "FPI%d", Draw(7));
    case PHRASE_STANDINGS_INTRO:
        return Put(out, "CTIN%d", Draw(5));
    case PHRASE_STANDINGS:
        return Standings(out, v);
    case PHRASE_SEASON_END:
        return Put(out, "ES%s%d", team, Draw(3));
    case PHRASE_GAME_OVER:
        return v[1] == 99 ? Put(out, "GOC%s1", team) : Put(out, "GO%s%d", team, Draw(4));
    case PHRASE_FINALE:
        // The code is written but 0 is still answered, so PlayCommentary starts nothing;
        // BuildPhrase leaves this code in place for its caller to read.
        if (sSettings.language == 0) Put(out, "FINAL", 0);
        return 0;
    default:
        return 0;
    }
}

} // namespace

void SetPhraseRandom(int32_t (*draw)(int32_t n)) {
    sSettings.draw = draw ? draw : RandomOneTo;
}

// All sums wrap at 8 bits, and reading s[i + 1] is in bounds because the last step reads the
// terminating zero. "SI1" starts from 252, 3, 3 and ends as 87, 214, 8.
void PhraseHash(const char* code, uint8_t hash[3]) {
    const auto* s = reinterpret_cast<const uint8_t*>(code);
    uint32_t len = 0;
    while (s[len]) ++len;
    const auto m = [](uint32_t i) { return static_cast<uint8_t>(kHashMultipliers[i % 8]); };
    uint8_t x = static_cast<uint8_t>(255 - len), y = static_cast<uint8_t>(len);
    // The fourth character, or the terminating zero of a shorter code.
    const uint8_t fourth = len >= 3 ? s[3] : 0;
    uint8_t z = static_cast<uint8_t>(fourth + len);
    for (uint32_t i = 0; i < len; ++i) {
        const auto p = static_cast<uint8_t>(static_cast<uint32_t>(m(i)) * s[i]);
        x ^= static_cast<uint8_t>(m(i + 1) + s[i + 1] + p);
        z ^= p;
        y = static_cast<uint8_t>(y + p);
    }
    hash[0] = x;
    hash[1] = y;
    hash[2] = z;
}

// Binary search over rows sorted ascending by their three hash bytes, the first weighing most.
// Both bounds are exclusive, so the search ends when the probe falls back onto one. With 4 rows
// and a hash above them all it probes 2, then 3, then stops. The probe limit ends the loop too.
int32_t FindPhraseLength(const uint8_t* rows, int32_t count, const uint8_t hash[3]) {
    if (!rows || count <= 0) return 0;
    int32_t below = -1, above = count;
    int32_t probe = count / 2;
    for (int32_t n = 0; n < kPhraseSearchProbes && probe > below && probe < above; ++n) {
        const uint8_t* row = rows + static_cast<size_t>(probe) * kPhraseRowSize;
        int32_t order = 0;
        for (int32_t k = 0; k < 3 && !order; ++k) order = int32_t{row[k]} - int32_t{hash[k]};
        if (order == 0) return row[3];
        if (order < 0)
            below = probe;
        else
            above = probe;
        probe = below + (above - below) / 2;
    }
    return 0;
}

int32_t ReadPhraseIndex(const uint8_t* image, uint32_t size, const uint8_t** rows, int32_t* count) {
    *rows = nullptr;
    *count = 0;
    if (!image || size < 2) return 0;
    // The count is a signed 16-bit value ahead of the rows. The size is worked out in 64 bits: 10
    // rows need 42 bytes, and bytes left over are accepted.
    const int32_t n = LoadI16(image);
    if (n < 0 || 2 + 4 * static_cast<uint64_t>(n) > size) return 0;
    *rows = image + 2;
    *count = n;
    return 1;
}

// Chooses the folder of the recordings and whether the finale gets its code; the loaded index is
// not touched.
void SetCommentaryLanguage(int32_t language) {
    sSettings.language = language;
}

// Clearing the state after the release means a second call, from a reload or the clean-up, frees
// nothing twice.
int32_t FreePhraseIndex() {
    if (sIndex.index.pImage) FreeMemory(sIndex.index.pImage);
    sIndex = PhraseIndexState{};
    return 1;
}

void LoadPhraseIndex(uint8_t language) {
    FreePhraseIndex();
    // Other languages have no index: every phrase then has length 0.
    if (language >= kCommentaryLanguages) return;
    auto* image = static_cast<uint8_t*>(LoadWholeFile(kIndexPaths[language], PATH_CD));
    if (!image) return;
    sIndex.index.pImage = image;
    // The image is already owned by pImage here, so it is released later even when its count is
    // refused. The size is that of the latest load, so no other file may be loaded in between.
    ReadPhraseIndex(image, GetLastLoadedSize(), &sIndex.index.pRows, &sIndex.index.nCount);
    PushCleanup(FreePhraseIndex);
}

int32_t BuildPhrase(int32_t kind, const intptr_t values[kCommentaryValues], PhraseChoice* out) {
    *out = PhraseChoice{};
    if (kind < PHRASE_CHAMP_INTRO || kind > PHRASE_FINALE) return 0;
    // Without values each one reads as zero, so a kind that names a team takes team 0.
    static constexpr intptr_t kNone[kCommentaryValues] = {};
    const intptr_t* v = values ? values : kNone;
    // These four kinds are looked for under the hard drive path, the rest under the CD path.
    const bool installed = kind == PHRASE_QUAL1_INTRO || kind == PHRASE_QUAL2_INTRO ||
                           kind == PHRASE_RACE1_INTRO || kind == PHRASE_RACE2_INTRO;
    out->nRootKind = installed ? PATH_HARD_DRIVE : PATH_CD;
    const bool report = (kind == PHRASE_RACE1_INTRO || kind == PHRASE_RACE2_INTRO) && v[1];
    out->pszFolder = report ? kRaceReportFolder : kPhraseFolders[kind];
    if (!BuildCode(kind, v, out)) {
        // A failed build may leave a cut-off code behind, so it is emptied.
        if (kind != PHRASE_FINALE) out->szCode[0] = 0;
        return 0;
    }
    return out->szCode[0] != 0;
}

// The root must bring its own closing separator, since none is added after it. On failure out
// holds an empty string, unless it is null or has no room.
int32_t FormatPhrasePath(char* out, size_t size, const char* root, const PhraseChoice& choice) {
    if (!out || !size) return 0;
    out[0] = 0;
    if (!root || !choice.pszFolder || sSettings.language < 0 || sSettings.language >= kCommentaryLanguages)
        return 0;
    const int n =
        std::snprintf(out, size, "%sspeech\\pc\\%s\\%s\\%s.raw", root,
                      kCommentaryLanguageFolders[sSettings.language], choice.pszFolder, choice.szCode);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

int32_t PlayCommentary(int32_t kind, const intptr_t values[kCommentaryValues]) {
    PhraseChoice choice;
    if (!BuildPhrase(kind, values, &choice)) return 0;
    uint8_t hash[3];
    PhraseHash(choice.szCode, hash);
    // A code without a row gives length 0 and the stream is still started. The tenths are
    // multiplied by 100 below, so 35 becomes 3500 milliseconds.
    const int32_t length = FindPhraseLength(gPhraseIndex.pRows, gPhraseIndex.nCount, hash);
    char path[kFullPathSize];
    const char* root = choice.nRootKind == PATH_HARD_DRIVE ? GetHardDrivePath() : GetCdPath();
    if (!FormatPhrasePath(path, sizeof path, root, choice)) return 0;
    return StartSpeechStream(path, length * 100, kSpeechVolume, 0, 0, 0, kSpeechPan) ? 1 : 0;
}
