// The championship's packs of the CD folder, each read whole: DATA\CSCREENS.BFP, the stage screen's
// backdrops (COVER, FLAME, HILL and START, each 640, 512 and 320 wide, in that order), and
// DATA\CHAMPFIN.BFP, the finale's two car models, a model per team and its text pages. Every item is
// checked before anything is made from it; a missing pack, a missing item or a refused one is fatal
// with the pack's name, as for every race pack.
#pragma once
#include <cstdint>

struct SurfaceRecord;

constexpr int32_t kBackdropStages = 4;
constexpr int32_t kBackdropPictures = 12;
constexpr int32_t kFinaleCarModels = 2;
constexpr int32_t kFinaleTeamModels = 8;
constexpr int32_t kFinaleModels = kFinaleCarModels + kFinaleTeamModels;
constexpr int32_t kFinaleItems = kFinaleModels + 1;

extern const char kBackdropPack[];
extern const char kFinalePack[];

// The item of stage 0-3's backdrop for the display width (640, 512, any other the 320 one); -1 for
// another stage.
int32_t BackdropItem(int32_t stage, int32_t width);
// The item's name as the game keeps it, "BACKDRPS\COVER640.BMP"; "" for an item outside 0-11.
const char* BackdropName(int32_t item);
// The stage's backdrop decoded into each surface given (either may be null).
void LoadStageBackdrop(int32_t stage, int32_t width, SurfaceRecord* front, SurfaceRecord* back);

struct FinalePack {
    void* pBuffer;                   // the pack's data, holding the models; FreeMemory when done
    uint8_t* apModel[kFinaleModels]; // items 1-10, each a sound model image
    uint32_t anModelSize[kFinaleModels];
    char* pText; // item 11 in a heap block of its own, zero-terminated
};
void ReadFinalePack(FinalePack* out);
