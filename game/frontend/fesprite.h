// Small pictures of the front end: a picture surface with a work surface of the same size, read from
// the next item of the open front-end pack or from FE\IMAGES, and copied to the back buffer opaque
// or colour-keyed.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

struct FrontEndSprite {
    SurfaceRecord* pPicture;
    SurfaceRecord* pWork;
    Rect16 Source; // (0, 0, width, height)
    int32_t nX, nY;
    int32_t bFromFile; // 1 from FE\IMAGES, 0 from the pack
};

// 1 with the sprite filled; 0 (and the sprite empty) when a surface cannot be made. A damaged pack
// item is fatal, as every pack picture is.
int32_t LoadPackSprite(FrontEndSprite* sprite);
// FE\IMAGES\<name>.BMP from the CD folder (a missing file is fatal, as the disc's files are); 0 when
// it cannot be decoded or no surface can be made.
int32_t LoadFileSprite(FrontEndSprite* sprite, const char* name);
void ReleaseFrontEndSprite(FrontEndSprite* sprite);
// The picture, opaque, at (x, y), which becomes the sprite's position.
void DrawSpriteAt(FrontEndSprite* sprite, int32_t x, int32_t y);
// The work surface, opaque, at the sprite's position.
void DrawSprite(FrontEndSprite* sprite);
// The picture at the sprite's position, its colour 0 left out.
void DrawSpriteKeyed(FrontEndSprite* sprite);
