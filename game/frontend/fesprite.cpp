/*
 * Builds small sprites from a pack item or a picture file and copies them to the back buffer. Both
 * loaders end in Fill, which pairs the picture with a work surface of equal size, and the draw
 * functions share Copy. DrawSpriteAt sets the position that DrawSprite and DrawSpriteKeyed reuse,
 * so it normally comes first.
 */
#include "game/frontend/fesprite.h"

#include "game/engine/core/files.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/surfaces.h"
#include "game/frontend/feimages.h"
#include "game/frontend/fepack.h"
#include "game/frontend/pixels.h"

namespace {

// Takes over the picture: it ends up in the sprite, or is released when the work surface cannot be
// made. The sprite is overwritten without a release, so a loaded one must go through
// ReleaseFrontEndSprite first.
int32_t Fill(FrontEndSprite* sprite, SurfaceRecord* picture, int32_t fromFile) {
    *sprite = FrontEndSprite{};
    if (!picture) return 0;
    const int32_t w = picture->Rect.width, h = picture->Rect.height;
    SurfaceRecord* work = CreateFrontEndSurface(w, h);
    if (!work) {
        ReleaseSurface(picture);
        return 0;
    }
    sprite->pPicture = picture;
    sprite->pWork = work;
    sprite->Source = Rect16{0, 0, int16_t(w), int16_t(h)};
    sprite->bFromFile = fromFile;
    return 1;
}

void Copy(FrontEndSprite* sprite, SurfaceRecord* from, int32_t keyed) {
    if (!sprite || !from || !gpDisplayState) return;
    CopyPixels(from, sprite->Source, &gpDisplayState->Back, sprite->nX, sprite->nY, keyed);
}

} // namespace

int32_t LoadPackSprite(FrontEndSprite* sprite) {
    uint32_t size = 0;
    const void* item = NextFrontEndItem(&size);
    BmpInfo info;
    if (!ReadBmpInfo(item, size, &info) || info.nBits == 24) RefuseFrontEndItem("a damaged picture");
    return Fill(sprite, LoadSurfaceFromBmp(nullptr, item, size, BMP_CREATE_SYSTEM), 0);
}

int32_t LoadFileSprite(FrontEndSprite* sprite, const char* name) {
    return Fill(sprite, LoadFrontEndPicture(name, PATH_CD), 1);
}

void ReleaseFrontEndSprite(FrontEndSprite* sprite) {
    if (sprite->pPicture) ReleaseSurface(sprite->pPicture);
    if (sprite->pWork) ReleaseSurface(sprite->pWork);
    *sprite = FrontEndSprite{};
}

void DrawSpriteAt(FrontEndSprite* sprite, int32_t x, int32_t y) {
    sprite->nX = x;
    sprite->nY = y;
    Copy(sprite, sprite->pPicture, 0);
}

void DrawSprite(FrontEndSprite* sprite) {
    // Nothing here fills the work surface, so the caller has to draw into it beforehand.
    Copy(sprite, sprite->pWork, 0);
}

void DrawSpriteKeyed(FrontEndSprite* sprite) {
    Copy(sprite, sprite->pPicture, 1);
}
