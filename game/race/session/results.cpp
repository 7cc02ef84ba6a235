/*
 * Turns the state at the end of a race into a full finishing order with times, then into
 * championship points, standings and the stage reward texts. The order of calls matters:
 * ComputeRaceResults completes the order, AwardPoints pays by it, and SortStandings ranks the new
 * totals for GetStandingsCar and GetStandingValue. Finish times are in hundredths of a second and
 * belong to the cars' records, while the finish order maps places to cars. LayOutStageTexts works
 * from the podium counts AwardPoints keeps, and sets unlock flags as well as drawing.
 */
#include "game/race/session/results.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/fonts.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/field/playercontrols.h"
#include "game/race/session/racecontrol.h"
#include "game/race/car/hudhooks.h"
#include "game/race/state/racestate.h"

namespace {
// The championship's standing and the last reward line formatted; both stand until made again.
struct ResultsState {
    // Zero until SortStandings first runs, so before that each position names car 0.
    uint8_t standings[16]{};
    char rewardLine[kRewardLineSize]{};
};
ResultsState s;
} // namespace
constinit const uint8_t (&gStandings)[16] = s.standings;
constinit const char (&gRewardLine)[kRewardLineSize] = s.rewardLine;

namespace {

constexpr int32_t kPlacePoints[kPointsPlaces] = {15, 12, 10, 8, 6, 5, 4, 3, 2, 1};
constexpr int32_t kRepairGap = 3000;    // 30 s a place
constexpr int32_t kGapFactor = 0x20CCC; // 2.05
constexpr int32_t kGapOffset = 0x10CCC; // 1.05

// The cars and places of this race: every loop runs over the first nCars rows.
int32_t RacingCars() {
    const int32_t n = gRace.raceData.nCars;
    return n < 1 ? 1 : n > kRacePositions ? kRacePositions : n;
}

int32_t PlayerCar() {
    const int32_t car = gRace.playerCar[0];
    return car >= 0 && car < kDriverRows ? car : 0;
}

// The reference leads into the car's record: assigning through it changes that car's time, never
// the order.
int32_t& TimeAt(int32_t place) {
    return gDriverRecord[gRaceOrder.finishOrder[place]].nFinishTime;
}

// Completes the result when the player was not disqualified. Cars still on the road get the
// remaining places by their current position and an estimated time; the times are then adjusted
// until they agree with the places.
void CompleteNormalFinish() {
    const int32_t n = RacingCars();
    for (int32_t place = gRaceOrder.counts.finishedCount; place < n; ++place)
        for (int32_t car = 0; car < n; ++car)
            if (gDriverRecord[car].nCurrentPos == place + 1) SetFinishOrder(place, car);
    // Current positions may repeat or leave a place unfilled, so the order is made whole before
    // cars are looked up through it.
    RepairFinishOrder();

    DriverRecord& winner = gDriverRecord[gRaceOrder.finishOrder[0]];
    if (winner.nFinishTime == 0) {
        winner.nFinishTime = kDefaultWinnerTime;
        winner.nBestLapTime = kDefaultWinnerTime;
    }

    const DriverRecord& player = gDriverRecord[PlayerCar()];
    const int64_t best = player.nBestLapTime / 1000 * 100; // whole seconds, in hundredths
    for (int32_t car = 0; car < n; ++car) {
        DriverRecord& r = gDriverRecord[car];
        if (r.nFinishTime != 0) continue;
        // The estimate adds to the player's time the laps the car is behind and the unfinished
        // part of its lap. With a best lap of 8300, one lap behind and half way round, a player's
        // time of 30000 gives 30000 + 8300 + 4150 = 42450.
        const int64_t laps = player.Lap > r.Lap ? player.Lap - r.Lap : 0;
        // The share of the lap already covered, in 16.16; widened to 64 bits before the shift. A
        // line without a length counts as nothing covered.
        const int64_t fraction =
            gPreparedLine.lapLength > 0 ? (int64_t{r.DistRoundTrack} << 16) / gPreparedLine.lapLength : 0;
        const int64_t rest = ((0x10000 - fraction) * best) >> 16;
        r.nFinishTime = static_cast<int32_t>(player.nFinishTime + laps * best + rest);
    }

    // A car placed behind the winner with a smaller time takes one from its neighbours.
    const int32_t winnerTime = winner.nFinishTime;
    for (int32_t car = 0; car < n; ++car) {
        if (car == gRaceOrder.finishOrder[0] || gDriverRecord[car].nFinishTime >= winnerTime) continue;
        int32_t place = 0;
        while (place < n && gRaceOrder.finishOrder[place] != car) ++place;
        if (place == n) continue;
        // Neighbours that also beat the winner's time are passed over, since their times are no
        // better a guide. The search towards the front stops at the winner at the latest.
        int32_t before = place - 1, after = place + 1;
        while (before >= 0 && TimeAt(before) < winnerTime) --before;
        while (after < n && TimeAt(after) < winnerTime) ++after;
        int32_t& time = gDriverRecord[car].nFinishTime;
        // Between 40000 and 44000 the car gets 42000. With nobody usable behind it and the nearest
        // good time of 40000 two places ahead, it gets 40000 + 2 * 3000 = 46000.
        if (before >= 0 && after < n)
            time = static_cast<int32_t>((int64_t{TimeAt(before)} + TimeAt(after)) / 2);
        else if (before >= 0)
            time = TimeAt(before) + kRepairGap * (place - before);
        else if (after < n)
            time = TimeAt(after) + kRepairGap * (after - place);
    }

    // Sorts the times, not the cars: places stand, and the finish times are handed round until
    // none is smaller than the one ahead of it.
    for (int32_t pass = 0; pass < n; ++pass)
        for (int32_t place = 0; place + 1 < n; ++place)
            if (TimeAt(place) > TimeAt(place + 1)) {
                const int32_t t = TimeAt(place);
                TimeAt(place) = TimeAt(place + 1);
                TimeAt(place + 1) = t;
            }
}

// Puts the disqualified player last and makes up the times of the cars ahead. With 8 cars and the
// player third, cars 4-8 move up to 3-7 and the player becomes 8th.
void CompleteDisqualification() {
    const int32_t n = RacingCars();
    const int32_t pc = PlayerCar();
    DriverRecord& player = gDriverRecord[pc];
    if (player.nCurrentPos != n) {
        for (int32_t car = 0; car < n; ++car)
            if (gDriverRecord[car].nCurrentPos > player.nCurrentPos) --gDriverRecord[car].nCurrentPos;
        // Set only after the loop, which compares the other cars with the player's old position.
        player.nCurrentPos = static_cast<int8_t>(n);
    }
    for (int32_t car = 0; car < n; ++car) {
        const int32_t position = gDriverRecord[car].nCurrentPos;
        if (position >= 1 && position <= n) SetFinishOrder(position - 1, car);
    }
    RepairFinishOrder();

    const int32_t laps = gRace.raceData.nRaceLaps;
    const int16_t* qual = gDriverRecord[gRaceOrder.finishOrder[0]].anQualTime;
    const int32_t seconds = qual[0] * 60 + qual[1];
    // Each lap is taken at the winner's qualifying time in whole seconds plus a random few: 5 laps
    // at 80 seconds with a draw of 3 give 5 * 83 * 100 = 41500.
    int32_t running = laps * (seconds + RandomOneTo(5)) * 100;
    // About 2.05 a lap less 1.05: 1 lap gives 1 and 5 laps give 9, so longer races spread the
    // field more.
    const int32_t spread = (laps * kGapFactor - kGapOffset) >> 16;
    // Stops before the last place, where the player was just moved, and writes no time there.
    for (int32_t place = 0; place + 1 < n; ++place) {
        running += RandomOneTo(100 * spread);
        gDriverRecord[gRaceOrder.finishOrder[place]].nFinishTime = running;
    }
}

int32_t PointsOf(int32_t car) {
    return gpGameInfo->ChampInfo.anChampPoints[car];
}

} // namespace

void ComputeRaceResults() {
    if (gDriverRecord[PlayerCar()].nWarnings < kDisqualifyWarnings)
        CompleteNormalFinish();
    else
        CompleteDisqualification();
}

// Makes the finish order name each racing car exactly once, changing only the places that are
// wrong. With four cars, 2, 0, 2, 1 becomes 2, 0, 3, 1: the later 2 gives way to the lowest car
// not yet placed.
void RepairFinishOrder() {
    const int32_t n = RacingCars();
    int32_t count[kRacePositions] = {};
    for (int32_t place = 0; place < n; ++place)
        if (gRaceOrder.finishOrder[place] < n) ++count[gRaceOrder.finishOrder[place]];
    // From the last place back, so a car's last occurrence goes; a car not in the race goes too.
    for (int32_t place = n - 1; place >= 0; --place) {
        const int32_t car = gRaceOrder.finishOrder[place];
        if (car < n && count[car] == 1) continue;
        if (car < n) --count[car];
        int32_t missing = 0;
        while (missing < n && count[missing] != 0) ++missing;
        if (missing == n) continue;
        SetFinishOrder(place, missing);
        count[missing] = 1;
    }
}

// Adds the points of this race to the totals, so it must run once per race, after the finish order
// is complete. The player's podium count for the place goes up too, whatever the penalty.
void AwardPoints() {
    ChampInfo& champ = gpGameInfo->ChampInfo;
    const int32_t pc = PlayerCar();
    const int32_t before = champ.anChampPoints[pc];
    const int32_t n = RacingCars();
    for (int32_t place = 0; place < kPointsPlaces && place < n; ++place) {
        int16_t& points = champ.anChampPoints[gRaceOrder.finishOrder[place]];
        points = static_cast<int16_t>(points + kPlacePoints[place]);
    }
    for (int32_t place = 0; place < 3 && place < n; ++place)
        if (gRaceOrder.finishOrder[place] == pc) ++champ.byPodium[place];
    int32_t total = champ.anChampPoints[pc] - gDriverRecord[pc].nPenalty;
    // A penalty can cost no more than this race earned. From 40 points, a win's 15 less a penalty
    // of 6 gives 49; less a penalty of 20 it would be 35 and stays at 40.
    if (total < before) total = before;
    champ.anChampPoints[pc] = static_cast<int16_t>(total);
}

void SortStandings() {
    const int32_t n = RacingCars();
    // Starts again from car order each time, so rows beyond the racing cars hold their own number.
    // The strict comparison below keeps cars with equal points in that order.
    for (int32_t i = 0; i < 16; ++i) s.standings[i] = static_cast<uint8_t>(i);
    for (int32_t pass = 0; pass < n; ++pass)
        for (int32_t i = 0; i + 1 < n; ++i)
            if (PointsOf(s.standings[i + 1]) > PointsOf(s.standings[i])) {
                const uint8_t t = s.standings[i];
                s.standings[i] = s.standings[i + 1];
                s.standings[i + 1] = t;
            }
}

int32_t IsCloseFinish() {
    return gRaceTicks.winMargin < kCloseFinishTicks;
}

int32_t GetWinnerCar() {
    return gRaceOrder.finishOrder[0] < RacingCars() ? gRaceOrder.finishOrder[0] : 0;
}

// Counts from 1; 0 means the player's car is not in the finish order.
int32_t GetPlayerPlace() {
    const int32_t pc = PlayerCar();
    for (int32_t place = 0; place < RacingCars(); ++place)
        if (gRaceOrder.finishOrder[place] == pc) return place + 1;
    return 0;
}

int32_t GetStandingsCar(int32_t position) {
    return position >= 0 && position < 16 ? s.standings[position] : 0;
}

// Grades the player's standing and needs SortStandings to have run. The leader answers 5, or 6
// when 26 or more points clear, and the car in the sixteenth row answers 4. For the others it is
// the leader's margin over second that counts, not their own: up to 7 gives 1, up to 19 gives 2,
// more gives 3.
int32_t GetStandingValue() {
    const int32_t c = PlayerCar();
    const int32_t leader = s.standings[0], second = s.standings[1];
    if (c == leader) return PointsOf(c) - PointsOf(second) < 26 ? 5 : 6;
    if (c == s.standings[15]) return 4;
    const int32_t d = PointsOf(leader) - PointsOf(second);
    return d <= 7 ? 1 : d <= 19 ? 2 : 3;
}

void ApplyPlayer1Controls() {
    ApplyPlayerInput(&gCarDrivetrain[PlayerCar()], 0);
}

int32_t CheckStage() {
    const GameInfo* info = gpGameInfo;
    const bool firstRace = info->ChampInfo.nRound == RACE_1;
    // Both races of a meeting share one target of 20 points per meeting so far. Championship race
    // numbers 5 and 6 both give meeting 2 and a target of 60: the first race passes with 44
    // points, the second needs all 60.
    const int32_t meeting = (info->nChampRace - (firstRace ? 1 : 2)) / 2;
    const int32_t deficit = 20 * (meeting + 1) - PointsOf(PlayerCar());
    return firstRace ? deficit <= 16 : deficit <= 0;
}

// Shifts each capital by the key letter at its place, A by one, wrapping past Z: C with key letter
// B gives 67 + 66 - 64 = 69, an E. A length outside the key gives an empty text; destination needs
// length + 1 bytes.
void ScrambleCode(const char* source, int32_t length, char* destination) {
    if (length < 0 || length > kScrambleKeyLength) length = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t r = static_cast<uint8_t>(source[i] + kScrambleKey[i] - 64);
        if (r > 'Z') r = static_cast<uint8_t>(r - 26);
        destination[i] = static_cast<char>(r);
    }
    destination[length] = 0;
}

// The reverse shift: E with key letter B gives 69 - 66 + 64 = 67, a C again. Results below A wrap
// back up by 26.
void UnscrambleCode(const char* source, int32_t length, char* destination) {
    if (length < 0 || length > kScrambleKeyLength) length = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t r = static_cast<uint8_t>(source[i] - kScrambleKey[i] + 64);
        if (r < 'A') r = static_cast<uint8_t>(r + 26);
        destination[i] = static_cast<char>(r);
    }
    destination[length] = 0;
}

// Better places count towards the lower levels too: 3 wins and 1 second give level 2, while 2
// wins, 1 second and 1 third give level 1. With fewer than four podiums the current level stands.
int32_t StageRewardLevel(const uint8_t podium[3], int32_t current) {
    const int32_t wins = podium[0], seconds = podium[1], thirds = podium[2];
    if (wins >= 4) return 3;
    if (wins + seconds >= 4) return 2;
    if (wins + seconds + thirds >= 4) return 1;
    return current;
}

namespace {

constexpr int32_t kStageFailedY = 27525; // 0.42
constexpr int32_t kTitleY = 3932;        // 0.06
// 0.18, 0.25 and 0.32 in 16.16.
constexpr int32_t kPodiumY[3] = {11796, 0x4000, 20971};
constexpr int32_t kNoRewardY = 40960; // 0.625
constexpr int32_t kHeadlineY = 29491; // 0.45
// 0.06, 0.14 and 0.22 in 16.16, added to the position the headline's draw call returns.
constexpr int32_t kCodeLineGap[3] = {3932, 9174, 14416};
constexpr int32_t kCentred = -1;
// Answers null when the bank is absent or has too few fonts.
Font* OverlayFont(int32_t index) {
    return index < gFonts.overlayFontBank.nCount && gFonts.overlayFontBank.pFonts
               ? &gFonts.overlayFontBank.pFonts[index]
               : nullptr;
}

int32_t DrawCentred(int32_t y, const char* text, int32_t font) {
    return DrawOverlayText(kCentred, y, text, OverlayFont(font), nullptr, 1);
}

const char* TextLine(int32_t line) {
    const char* text = HudService().GetRaceTextLine(line);
    return text ? text : "";
}

// The line with its first "%d" replaced by the number; the line comes from the disc, so it is never
// used as a format.
void WithNumber(char (&out)[kRewardLineSize], const char* line, int32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    size_t n = 0;
    bool done = false;
    // Room for the terminator is held back throughout, so a long line is cut. Only the first
    // marker is replaced; a later one is copied as it stands.
    for (const char* c = line; *c && n + 1 < sizeof out; ++c) {
        if (!done && c[0] == '%' && c[1] == 'd') {
            for (const char* d = digits; *d && n + 1 < sizeof out; ++d) out[n++] = *d;
            done = true;
            ++c;
            continue;
        }
        out[n++] = *c;
    }
    out[n] = 0;
}

void DrawNumbered(StageLineDrawer draw, int32_t y, int32_t line, int32_t number, int32_t font) {
    char text[kRewardLineSize];
    WithNumber(text, TextLine(line), number);
    draw(y, text, font);
}

// Builds the line in the shared reward line, which the next code line overwrites, so draw has to
// use the text during the call. A scrambled code must fit kRewardCodeMax letters, since it is not
// cut as a plain one is.
void DrawCodeLine(StageLineDrawer draw, int32_t y, const char* code, int32_t kind, int32_t scrambled) {
    char shown[kRewardCodeMax + 1] = {};
    const int32_t length = static_cast<int32_t>(std::strlen(code));
    if (scrambled)
        UnscrambleCode(code, length, shown);
    else
        std::snprintf(shown, sizeof shown, "%s", code);
    AppendRewardLine(shown, kind);
    draw(y, s.rewardLine, 1);
}

} // namespace

void DrawStageFailedMessage(const char* text) {
    if (GetRacePaused()) return;
    DrawCentred(kStageFailedY, text, 1);
}

// Replaces the stored line rather than adding to it. Kind 0 puts its text before the code, the
// other kinds after it. code must not point into the reward line, which is emptied first.
void AppendRewardLine(const char* code, int32_t kind) {
    s.rewardLine[0] = 0;
    if (!code) code = "";
    if (kind == 0)
        std::snprintf(s.rewardLine, sizeof s.rewardLine, "- %s %s", TextLine(kTextCodePrefix), code);
    else
        std::snprintf(s.rewardLine, sizeof s.rewardLine, "- %s %s", code,
                      TextLine(kind == 1 ? kTextCodeSuffix1 : kTextCodeSuffix2));
}

void LayOutStageTexts(StageLineDrawer draw) {
    GameInfo* info = gpGameInfo;
    ChampInfo& champ = info->ChampInfo;
    // Race 13 gives stage 2; races before the seventh would give 0 and are raised to 1.
    int32_t stage = (info->nChampRace - 1) / 6; // race 7 ends stage 1
    if (stage < 1) stage = 1;
    if (stage > kRewardStages) stage = kRewardStages;
    const int32_t reward = StageRewardLevel(champ.byPodium, champ.abyStageReward[stage - 1]);

    DrawNumbered(draw, kTitleY, kTextStageTitle, stage, 0);
    const int32_t podiumLines[3] = {kTextStageWins, kTextStageSeconds, kTextStageThirds};
    for (int32_t i = 0; i < 3; ++i) DrawNumbered(draw, kPodiumY[i], podiumLines[i], champ.byPodium[i], 1);
    if (reward <= 0) {
        draw(kNoRewardY, TextLine(kTextNoReward), 1);
        return;
    }

    const bool mirrored = info->nChampKind == 1;
    // A mirrored championship pays only for the top level; below it, the title and podium counts
    // are all that is shown.
    if (mirrored && reward != 3) return;
    char headline[kRewardLineSize];
    WithNumber(headline, TextLine(mirrored ? kTextMirrorHeadline : kTextRewardHeadline[reward - 1]), stage);
    const int32_t below = draw(kHeadlineY, headline, 0);

    if (mirrored) {
        const int32_t y = below + kCodeLineGap[0];
        switch (stage) {
        case 1:
        case 3:
            // Stages 1 and 3 pick entries 0 and 1.
            DrawCodeLine(draw, y, kMirrorCodes[stage / 2], 0, 1);
            break;
        case 2:
            DrawCodeLine(draw, y, kCar9Code, 0, 0);
            // The unlock happens while the text is laid out, so it takes effect on each call,
            // whichever drawer is passed.
            info->bSpecialCar9Unlocked = 1;
            break;
        default:
            DrawCodeLine(draw, y, kCar8Code, 0, 0);
            info->bSpecialCar8Unlocked = 1;
            break;
        }
        return;
    }
    // One code for each level reached, so level 3 shows all three. The line number also serves as
    // the kind that picks the wording around the code.
    for (int32_t line = 0; line < reward; ++line) {
        const int32_t y = below + kCodeLineGap[line];
        // The third line of the last stage shows a plain code in place of a scrambled one and
        // raises the number of unlocked tracks.
        if (stage == kRewardStages && line == 2) {
            DrawCodeLine(draw, y, kTracksCode, line, 0);
            info->nTracksUnlocked = kHiddenCircuit;
        } else {
            DrawCodeLine(draw, y, kStageCodes[stage - 1][line], line, 1);
        }
    }
}

void DrawStageTexts() {
    LayOutStageTexts(DrawCentred);
}
