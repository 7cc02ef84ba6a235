// The garage: a wide picture of the cars side by side that scrolls column by column from one car to
// the next, with the car's data beside it; each local player chooses a car and its gearbox here.
#pragma once
#include <cstdint>

struct GameInfo;

constexpr int32_t kGarageCars = 10;
constexpr int32_t kGarageColumns = 68;      // GAR1: the whole garage
constexpr int32_t kSpecialPackColumns = 22; // GAR2-4: columns 46-67
constexpr int32_t kSpecialPackFirstColumn = 46;
constexpr int32_t kStripColumns = 9;
constexpr int32_t kColumnWidth = 64, kColumnHeight = 360;

struct CarInfo {
    char szName[16];
    int32_t nDrive; // 0 FWD, 1 RWD, 2 4WD
    int32_t nValves;
    const char* pszBhp;
    int32_t nRpm; // of the stated power; 0 no figure
    int32_t nReserved;
};
void UseCarInfoTable();

// The garage packs, by the prefix of their columns' names.
enum GaragePack : int32_t { GARAGE_GAR1 = 0, GARAGE_GAR2 = 1, GARAGE_GAR3 = 2, GARAGE_GAR4 = 3 };
const char* GaragePackName(int32_t pack); // "FE\IMAGES\GAR1.BFP" ...
int32_t GaragePackColumns(int32_t pack);

// The column where car 0-9 stands: 0, 7, 14, 20, 27, 33, 40, 46, 53, 59.
int32_t CarPosition(int32_t car);
// The pack for the car being shown: a special one only for cars 7-9, by which specials are unlocked.
int32_t ChooseGaragePack(int32_t car, const GameInfo* info);
// The column-name prefix of the current pack: "gar_", "gart_", "garf_" or "garb_".
const char* GaragePrefix();

// At the front-end start: the strip, the column and the icon background, then the strip built; 0
// when a surface cannot be made (the later ones are not).
int32_t CreateGarageSurfaces();
int32_t ReleaseGarageSurfaces();
// Columns scroll position .. + 8 of the current pack into the strip.
void BuildGarageStrip();
int32_t IsCarSelectable(const GameInfo* info);
int32_t CanScrollLeft(const GameInfo* info);
int32_t CanScrollRight(const GameInfo* info);
// The car's name, or "???" when it is not known.
const char* LookUpCarName(int32_t car, int32_t known);
// Each gives "???" for a special car that is locked.
void DriveText(char* out, int32_t size, int32_t car, const GameInfo* info);
void ValvesText(char* out, int32_t size, int32_t car, const GameInfo* info);
void OutputText(char* out, int32_t size, int32_t car, const GameInfo* info);
void SpecialText(char* out, int32_t size, int32_t car, const GameInfo* info);

// The difficulty page's choice, stored when the garage opens for a single race of one player
// (registered by the front end's start).
void SetStoreDifficultyCall(void (*store)(GameInfo* info));
int32_t RunCarSelect(GameInfo* info);
void DrawGarage(const GameInfo* info);

// The car shown, the scroll position and whether a scroll is under way (tests and the screen).
int32_t GetGarageCar();
int32_t GetScrollPosition();
int32_t IsGarageScrolling();
void ResetCarSelect();
// The first word of the name leads: the car's row of the car table, or "???" for a car not known.
const char* LookUpCarName(int32_t car, int32_t known);
