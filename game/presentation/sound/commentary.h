// Speech commentary: the phrase code of each commentary moment, the phrase index of the language
// (FILELEN.DAT, the length of every recorded phrase under a 3-byte hash of its code) and the speech
// stream of the phrase file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/race/track/soundhooks.h"

// The moments that ask for a phrase; the values PlayCommentary reads by kind, in order:
// team (the car index halved) for every kind that names a team, then
//   PHRASE_ROUND_INTRO     raceCounter (nChampRace) in place of the team
//   PHRASE_QUAL_SUMMARY    team, pole car, qualifying position, close flag, first-pole flag
//   PHRASE_RACE1/2_INTRO   team, race-report flag
//   PHRASE_RACE_END        team, finishing position, winning car, close finish, first win
//   PHRASE_STANDINGS       team, leading car, standings situation
//   PHRASE_SEASON_END, PHRASE_GAME_OVER  team, situation
enum PhraseKind : int32_t {
    PHRASE_CHAMP_INTRO = 1,
    PHRASE_TEAM_INTRO = 2,
    PHRASE_ROUND_INTRO = 3,
    PHRASE_QUAL1_INTRO = 4,
    PHRASE_QUAL2_INTRO = 5,
    PHRASE_QUAL_SUMMARY = 6,
    PHRASE_RACE1_INTRO = 7,
    PHRASE_RACE2_INTRO = 8,
    PHRASE_RACE_END = 9,
    PHRASE_POST_RACE = 10,
    PHRASE_STANDINGS_INTRO = 11,
    PHRASE_STANDINGS = 12,
    PHRASE_SEASON_END = 13,
    PHRASE_GAME_OVER = 14,
    PHRASE_EXTRAS = 15,
    PHRASE_FINALE = 16,
};

constexpr int32_t kCommentaryValues = kPhraseValues;
constexpr int32_t kPhraseCodeSize = 16;
constexpr int32_t kPhraseRowSize = 4;
constexpr int32_t kPhraseSearchProbes = 500;
constexpr int32_t kTeamCodes = 8;
constexpr int32_t kRoundCodes = 12;
constexpr int32_t kDriverCodes = 16;
constexpr int32_t kCommentaryLanguages = 5;
constexpr int32_t kSpeechVolume = 127;
constexpr int32_t kSpeechPan = 64;

extern const char* const kTeamCodeNames[kTeamCodes];
extern const char* const kRoundCodeNames[kRoundCodes];
extern const int32_t kRoundVariants[kRoundCodes];
extern const char* const kDriverCodeNames[kDriverCodes];
extern const char* const kCommentaryLanguageFolders[kCommentaryLanguages];
// By kind 1-16; 0 is no kind.
extern const char* const kPhraseFolders[17];

// The loaded FILELEN.DAT: the file image (freed by the clean-up), its rows and their count. A count
// the file cannot hold leaves the index empty.
struct PhraseIndex {
    uint8_t* pImage;
    const uint8_t* pRows;
    int32_t nCount;
};
extern const PhraseIndex& gPhraseIndex;

// What a kind and its values make: the code, its folder and the root it lies under.
struct PhraseChoice {
    char szCode[kPhraseCodeSize];
    const char* pszFolder;
    int32_t nRootKind; // PATH_HARD_DRIVE or PATH_CD
};

// Answers 1 and the started stream, 0 when nothing plays.
int32_t PlayCommentary(int32_t kind, const intptr_t values[kCommentaryValues]);
void SetCommentaryLanguage(int32_t language);
// FILELEN.DAT of the language from the CD folder, fatal when missing; its release is pushed.
void LoadPhraseIndex(uint8_t language);
int32_t FreePhraseIndex();
// The rows of an index image of size bytes: 1 with the count and rows, 0 (an empty index) when the
// count is negative or its rows do not fit.
int32_t ReadPhraseIndex(const uint8_t* image, uint32_t size, const uint8_t** rows, int32_t* count);

// The three hash bytes of a code.
void PhraseHash(const char* code, uint8_t hash[3]);
// The length in tenths of a second of the hash's row, 0 when there is none.
int32_t FindPhraseLength(const uint8_t* rows, int32_t count, const uint8_t hash[3]);
// The code of a kind; 1 when it is to be played (0 for an unknown kind, an empty code, a value with
// no code and the finale).
int32_t BuildPhrase(int32_t kind, const intptr_t values[kCommentaryValues], PhraseChoice* out);
// root + "speech\pc\" + language folder + folder + code + ".raw" into out; 0 when it does not fit.
int32_t FormatPhrasePath(char* out, size_t size, const char* root, const PhraseChoice& choice);

// The variants are drawn with RandomOneTo; tests draw their own (null restores it).
void SetPhraseRandom(int32_t (*draw)(int32_t n));
