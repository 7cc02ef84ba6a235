// Results, points and championship standings: when the last human has finished (or is disqualified)
// the finishing order is completed for the cars still running, their times estimated, the points of
// the first ten places given and the standings sorted; between meetings the stage check decides
// whether the championship goes on. Also the letter scrambler in which reward codes are stored.
// Finishing times are hundredths since the race start; only the first nCars places and cars race.
#pragma once
#include <cstdint>

constexpr int32_t kPointsPlaces = 10;
constexpr int32_t kDisqualifyWarnings = 6;
constexpr int32_t kDefaultWinnerTime = 60000; // 600.00 s
constexpr int32_t kCloseFinishTicks = 100;
constexpr int32_t kScrambleKeyLength = 9;
inline constexpr char kScrambleKey[kScrambleKeyLength + 1] = "HORVANTIK";

extern const uint8_t (&gStandings)[16]; // car at each championship position, 0 the leader

// Completes order and times: a normal finish by positions and estimates, a disqualified player 1
// last behind invented gaps.
void ComputeRaceResults();
// Makes the first nCars places a permutation of the racing cars.
void RepairFinishOrder();
void AwardPoints();
void SortStandings();
int32_t IsCloseFinish();
int32_t GetWinnerCar();
// Player 1's finishing place 1-16, 0 when the car is not placed.
int32_t GetPlayerPlace();
int32_t GetStandingsCar(int32_t position);
// Player 1's championship situation: 1-3 chasing a leader 0-7, 8-19 or 20+ points ahead of the second,
// 4 last, 5 leading by less than 26 points, 6 leading by more.
int32_t GetStandingValue();
void ApplyPlayer1Controls();
// 1 when the championship may go on: after the first race of a meeting 16 points short of the
// target (20 a meeting) is allowed, after the second none.
int32_t CheckStage();
// Reward level 0-3 of a stage from its podium counts (wins, seconds, thirds): four wins give 3, four
// wins and seconds 2, four podiums 1; otherwise the level stays current.
int32_t StageRewardLevel(const uint8_t podium[3], int32_t current);

// In-race text lines of the stage screen; "%d" in a line takes the number drawn with it.
constexpr int32_t kTextStageFailed = 10;
constexpr int32_t kTextStageTitle = 98;
constexpr int32_t kTextStageWins = 99;
constexpr int32_t kTextStageSeconds = 100;
constexpr int32_t kTextStageThirds = 101;
constexpr int32_t kTextNoReward = 102;
constexpr int32_t kTextRewardHeadline[3] = {103, 104, 107}; // levels 1-3
constexpr int32_t kTextMirrorHeadline = 108;
constexpr int32_t kTextCodePrefix = 109;
constexpr int32_t kTextCodeSuffix1 = 110;
constexpr int32_t kTextCodeSuffix2 = 111;
constexpr int32_t kRewardLineSize = 84;
constexpr int32_t kRewardCodeMax = 10; // the longest code, a plain one

// The line AppendRewardLine formats; empty until then.
extern const char (&gRewardLine)[kRewardLineSize];

// Centred at 0.42 of the screen height in the second overlay font, unless the race is paused.
void DrawStageFailedMessage(const char* text);
// The stage screen's texts of the stage just ended, queued every frame: title, podium counts, and the
// reward headline with the codes earned (showing a code may unlock what it names).
void DrawStageTexts();
// As DrawStageTexts, each line drawn centred at height y (16.16 of the screen) through draw with font
// 0 (the first overlay font) or 1, which answers the height below the line.
typedef int32_t (*StageLineDrawer)(int32_t y, const char* text, int32_t font);
void LayOutStageTexts(StageLineDrawer draw);
// gRewardLine := "- PREFIX CODE" (kind 0), "- CODE SUFFIX1" (kind 1) or "- CODE SUFFIX2" (kind 2).
void AppendRewardLine(const char* code, int32_t kind);

// destination gets length letters and a terminating zero; nothing but the zero for a length outside
// 0-9 (the key's letters).
void ScrambleCode(const char* source, int32_t length, char* destination);
void UnscrambleCode(const char* source, int32_t length, char* destination);

// The codes the stage screens show, which the front end's name entry takes: each stage's codes for
// reward levels 1, 2 and 3 and the showdown's codes of stages 1 and 3, stored scrambled; the plain
// ones are shown as they stand (the car-9 code is longer than a name and cannot be typed).
constexpr int32_t kRewardStages = 4;
constexpr int32_t kStageCodeLetters = 8;
inline constexpr char kStageCodes[kRewardStages][3][kStageCodeLetters + 1] = {
    {"STJXTWXN", "OGAZMCWT", "IEWTMWHN"},
    {"PPANQWH", "KWAYBBY", "AAALTHLV"},
    {"XXLHBBY", "BDONPDY", "ZTVHJBY"},
    {"OGSRUFUY", "ETLOMWWT", ""},
};
inline constexpr char kMirrorCodes[2][kStageCodeLetters + 1] = {"JPUGXOLM", "UXJNPFYM"};
inline constexpr char kTracksCode[] = "MOSSGRIT";
inline constexpr char kCar9Code[] = "DRANTOVISK";
inline constexpr char kCar8Code[] = "QUIB";
