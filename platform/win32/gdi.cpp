/*
 * Simulates GDI in memory: drawing calls end as reads and writes of COLORREF pixels held in
 * vectors. One process-wide state holds fixed tables of contexts and objects, and a handle is the
 * address of a table entry, turned back into a slot index by comparing addresses. A drawing call
 * finds the context's slot, then the picture that context draws into, then the colours of its
 * selected pen and brush, and plots with clipping. Window and screen pictures are looked up again
 * on each call, so they follow the window's client size and the capabilities. Contexts and objects
 * are counted when taken and when given back, and the Platform functions set or read this same
 * state.
 */
#include "platform/win32/gdi.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/win32/window.h"

namespace {

// Bounds every capability index; the highest one the header names is 116.
constexpr int kCapsCount = 128;
constexpr int kMaxContexts = 64;
constexpr int kMaxObjects = 512;
constexpr int kMaxWindowPictures = 64;
constexpr int kMaxPictureSide = 4096;
// Doubles as the mask of the 24 colour bits: x & kWhite drops the top byte.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

struct Picture {
    int width = 0, height = 0;
    int mono = 0;
    std::vector<COLORREF> pixels;
    // Throws the old pixels away and leaves mono as it was. Sides are clamped, so Resize(-5, 5000,
    // fill) gives 0 x 4096 and no pixels.
    void Resize(int w, int h, COLORREF fill) {
        width = w < 0 ? 0 : w > kMaxPictureSide ? kMaxPictureSide : w;
        height = h < 0 ? 0 : h > kMaxPictureSide ? kMaxPictureSide : h;
        pixels.assign(size_t(width) * size_t(height), fill);
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Unchecked, so callers test Inside first. Rows follow one another from the top: in a picture
    // 10 wide, At(3, 2) is element 23.
    COLORREF& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// OBJ_FREE must stay 0, because the value-initialised state then starts with every slot free.
enum ObjectKind { OBJ_FREE = 0, OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN };
struct GdiObject {
    // Only the address matters; the value is never read.
    int tag; // what the handle points at
    ObjectKind kind;
    Picture picture; // bitmaps
    COLORREF colour; // brushes and pens
    int hollow;      // pens of PS_NULL
    int selectedIn;  // bitmaps: the context holding it, -1 none
};

enum ContextKind { DC_SCREEN = 0, DC_WINDOW, DC_MEMORY };
struct Context {
    ContextKind kind;
    HWND window;
    int bitmap; // memory contexts: the selected bitmap's slot, -1 the built-in 1 x 1 one
    // May be a stock or a created object. DeleteObject looks through these two fields before it
    // frees anything.
    HGDIOBJ brush;
    HGDIOBJ pen;
    COLORREF background, text;
    int mapMode;
    POINT position;
};

struct WindowPicture {
    HWND window;
    Picture picture;
};

struct GdiState {
    std::array<int, kCapsCount> caps;
    std::array<PALETTEENTRY, 256> palette;
    std::array<HDC__, kMaxContexts> contexts; // handles point into this table
    std::array<bool, kMaxContexts> inUse;
    std::array<Context, kMaxContexts> state;
    int openCount;
    PlatformEscapeHandler escape;
    std::array<GdiObject, kMaxObjects> objects; // handles point at each one's tag
    int objectCount;
    Picture screen;
    // 1 once a picture has been supplied, which stops ScreenPicture from following the
    // capabilities.
    int screenSet;
    std::array<Picture, kMaxContexts> builtIn; // each memory context's 1 x 1 monochrome bitmap
    std::vector<WindowPicture> windows;
};

// The stock objects: brushes of fixed colours, not counted and never deleted.
constexpr int kStockCount = 20;
// Handles are the addresses of these elements; the values mean nothing. The last element stands
// for the built-in bitmap of every memory context, and GetStockObject does not hand it out.
std::array<int, kStockCount> gStock;
// Indexed by WHITE_BRUSH (0) to BLACK_BRUSH (4), so the order has to match those numbers.
constexpr COLORREF kStockColours[5] = {kWhite, 0xC0C0C0, 0x808080, 0x404040, kBlack};

// A 640x480 screen of 256 colours at 60 Hz until a display model says otherwise.
void DefaultScreen(GdiState& s) {
    // Clearing first makes indexes not set below answer 0, also when a reset runs this over
    // changed values.
    s.caps.fill(0);
    s.caps[HORZRES] = 640;
    s.caps[VERTRES] = 480;
    s.caps[BITSPIXEL] = 8;
    s.caps[PLANES] = 1;
    s.caps[RASTERCAPS] = RC_PALETTE;
    s.caps[SIZEPALETTE] = 256;
    s.caps[NUMRESERVED] = 20;
    s.caps[VREFRESH] = 60;
    // A grey ramp: entry i has red, green and blue all equal to i.
    for (int i = 0; i < 256; ++i) s.palette[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
}

// Built on the first call and never destroyed, so it can be used during static initialisation and
// shutdown. The initialiser hands the new object to DefaultScreen directly, since calling State()
// there would re-enter the unfinished static.
GdiState& State() {
    static GdiState* s = [] {
        auto* init = new GdiState{};
        DefaultScreen(*init);
        return init;
    }();
    return *s;
}

// The handle is compared and never dereferenced, so null or a foreign pointer gives -1. A released
// handle gives -1 too, until its slot is taken again and the same address becomes valid for the
// new context.
int ContextIndex(HDC dc) {
    GdiState& s = State();
    for (int i = 0; i < kMaxContexts; ++i)
        if (dc == &s.contexts[i]) return s.inUse[i] ? i : -1;
    return -1;
}

// Takes the first free slot and overwrites its whole Context, so nothing selected by an earlier
// user carries over. Null when all 64 are in use.
HDC TakeContext(ContextKind kind, HWND window) {
    GdiState& s = State();
    for (int i = 0; i < kMaxContexts; ++i) {
        if (s.inUse[i]) continue;
        s.inUse[i] = true;
        s.state[i] = Context{kind,   window,  -1,    &gStock[WHITE_BRUSH], &gStock[BLACK_PEN], kWhite,
                             kBlack, MM_TEXT, {0, 0}};
        ++s.openCount;
        return &s.contexts[i];
    }
    return nullptr;
}

// The kind has to match as well: a pen's handle asked for as OBJ_BRUSH gives -1, and so does the
// handle of a freed slot.
int ObjectIndex(HGDIOBJ object, ObjectKind kind) {
    GdiState& s = State();
    for (int i = 0; i < kMaxObjects; ++i)
        if (object == &s.objects[i].tag) return s.objects[i].kind == kind ? i : -1;
    return -1;
}

int StockIndex(HGDIOBJ object) {
    for (int i = 0; i < kStockCount; ++i)
        if (object == &gStock[i]) return i;
    return -1;
}

// Reuses the first free slot and counts it; null when the table is full. The field hollow is not
// reset here, so CreatePen has to set it each time.
GdiObject* NewObject(ObjectKind kind) {
    GdiState& s = State();
    for (GdiObject& o : s.objects) {
        if (o.kind != OBJ_FREE) continue;
        o.kind = kind;
        o.picture = Picture{};
        o.colour = 0;
        o.selectedIn = -1;
        ++s.objectCount;
        return &o;
    }
    return nullptr;
}

// Window pictures of windows that no longer exist go; a window's picture follows its client size.
Picture* WindowPictureOf(HWND window) {
    GdiState& s = State();
    // Runs before the limit check below, so that entries of destroyed windows make room for new
    // ones.
    std::erase_if(s.windows, [](const WindowPicture& w) { return !IsWindow(w.window); });
    RECT client{};
    if (!window || !GetClientRect(window, &client)) return nullptr;
    int w = client.right - client.left, h = client.bottom - client.top;
    for (WindowPicture& p : s.windows)
        if (p.window == window) {
            // A changed size starts the picture again in white: going from 100 x 50 to 120 x 50
            // loses what was drawn.
            if (p.picture.width != w || p.picture.height != h) p.picture.Resize(w, h, kWhite);
            return &p.picture;
        }
    if (static_cast<int>(s.windows.size()) >= kMaxWindowPictures) return nullptr;
    s.windows.push_back({window, {}});
    s.windows.back().picture.Resize(w, h, kWhite);
    return &s.windows.back().picture;
}

Picture& ScreenPicture() {
    GdiState& s = State();
    // Until a picture is supplied, a change of HORZRES or VERTRES gives a new black picture the
    // next time the screen is used.
    if (!s.screenSet && (s.screen.width != s.caps[HORZRES] || s.screen.height != s.caps[VERTRES]))
        s.screen.Resize(s.caps[HORZRES], s.caps[VERTRES], kBlack);
    return s.screen;
}

// What a context draws into.
Picture* PictureOf(int context) {
    GdiState& s = State();
    Context& c = s.state[context];
    switch (c.kind) {
    case DC_SCREEN:
        return &ScreenPicture();
    case DC_WINDOW:
        // Null once the window is gone, although the context stays open and counted until it is
        // released.
        return WindowPictureOf(c.window);
    case DC_MEMORY:
        // The built-in bitmap is found by the context's own slot, so no two contexts share one.
        return c.bitmap >= 0 ? &s.objects[c.bitmap].picture : &s.builtIn[context];
    }
    return nullptr;
}

Picture* PictureOf(HDC dc) {
    int i = ContextIndex(dc);
    return i < 0 ? nullptr : PictureOf(i);
}

// A pen's colour; ok 0 for the null pen or something that is no pen.
COLORREF PenColour(HGDIOBJ pen, int* ok) {
    *ok = 1;
    // Stock pens are not in the object table and are recognised by address. The stock null pen
    // matches neither test nor any table slot, and so ends with ok 0.
    if (pen == &gStock[WHITE_PEN]) return kWhite;
    if (pen == &gStock[BLACK_PEN]) return kBlack;
    int i = ObjectIndex(pen, OBJ_PEN);
    if (i >= 0 && !State().objects[i].hollow) return State().objects[i].colour;
    *ok = 0;
    return 0;
}

// Unlike PenColour this accepts the null pens, which have no colour but can still be selected.
int IsPen(HGDIOBJ object) {
    return ObjectIndex(object, OBJ_PEN) >= 0 || object == &gStock[WHITE_PEN] ||
           object == &gStock[BLACK_PEN] || object == &gStock[NULL_PEN];
}

COLORREF BrushColour(HBRUSH brush, int* ok) {
    *ok = 1;
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    // Small values are system colour indexes plus one, not addresses: 6 means GetSysColor(5), the
    // white of COLOR_WINDOW.
    if (v > 0 && v <= 32) return GetSysColor(int(v - 1));
    int stock = StockIndex(brush);
    // Stock slots from 5 up, among them the null brush and the pens, fail this test and the table
    // lookup, and end with ok 0.
    if (stock >= 0 && stock < 5) return kStockColours[stock];
    int i = ObjectIndex(brush, OBJ_BRUSH);
    if (i >= 0) return State().objects[i].colour;
    *ok = 0;
    return 0;
}

// One source pixel as the target sees it.
COLORREF Converted(COLORREF value, const Picture& from, const Context& source, const Picture& to,
                   const Context& target) {
    // The two directions take their colours from different contexts. A monochrome 1 becomes the
    // target's background. A colour pixel becomes 1 only on an exact match with the source's
    // background: with white set there, 0xFFFFFF gives 1 and 0xC0C0C0 gives 0.
    if (from.mono && !to.mono) return value ? target.background : target.text;
    if (!from.mono && to.mono) return (value & kWhite) == (source.background & kWhite) ? 1 : 0;
    return value;
}

COLORREF Combined(COLORREF target, COLORREF source, DWORD rop, COLORREF mask) {
    switch (rop) {
    case SRCCOPY:
        return source;
    case SRCAND:
        return target & source;
    case SRCPAINT:
        return target | source;
    case NOTSRCCOPY:
        // The mask keeps the inverted value within the picture's range: 0x0000FF becomes 0xFFFF00
        // in colour, and 0 becomes 1 in monochrome.
        return ~source & mask;
    }
    return target;
}

void ReleaseContext(int i) {
    GdiState& s = State();
    Context& c = s.state[i];
    // Frees the bitmap for selection elsewhere or deletion. Brushes and pens need no such step,
    // because DeleteObject only looks at contexts in use.
    if (c.kind == DC_MEMORY && c.bitmap >= 0) s.objects[c.bitmap].selectedIn = -1;
    s.inUse[i] = false;
    --s.openCount;
}

} // namespace

HDC GetDC(HWND window) {
    if (window && !IsWindow(window)) return nullptr;
    // Each call takes a slot of its own, even for the same window, so each needs its own release.
    return TakeContext(window ? DC_WINDOW : DC_SCREEN, window);
}
int ReleaseDC(HWND, HDC dc) {
    int i = ContextIndex(dc);
    // Memory contexts are refused here and go through DeleteDC, which takes every kind.
    if (i < 0 || State().state[i].kind == DC_MEMORY) return 0;
    ReleaseContext(i);
    return 1;
}
HDC CreateDCA(LPCSTR, LPCSTR, LPCSTR, const void*) {
    return TakeContext(DC_SCREEN, nullptr);
}
BOOL DeleteDC(HDC dc) {
    int i = ContextIndex(dc);
    if (i < 0) return FALSE;
    ReleaseContext(i);
    return TRUE;
}

HDC CreateCompatibleDC(HDC dc) {
    // A null context is accepted; one that is not open is not.
    if (dc && ContextIndex(dc) < 0) return nullptr;
    HDC made = TakeContext(DC_MEMORY, nullptr);
    if (made) {
        Picture& built = State().builtIn[ContextIndex(made)];
        // The slot may have served an earlier memory context whose built-in pixel was drawn on, so
        // it is made black again.
        built.Resize(1, 1, 0);
        built.mono = 1;
    }
    return made;
}

int GetDeviceCaps(HDC dc, int index) {
    if (ContextIndex(dc) < 0 || index < 0 || index >= kCapsCount) return 0;
    return State().caps[index];
}

UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, LPPALETTEENTRY entries) {
    if (ContextIndex(dc) < 0 || !entries || first >= 256) return 0;
    // Compares against what is left instead of adding, as first + count could wrap around. With
    // first 250 and count 10, 6 entries are copied.
    if (count > 256 - first) count = 256 - first;
    for (UINT i = 0; i < count; ++i) entries[i] = State().palette[first + i];
    return count;
}

// A bitmap goes into a memory context (and into one context at a time); a brush into any. The
// answer is what was selected before, for the caller to put back. Other objects are answered as
// they are, so that a restore puts them back.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    int c = ContextIndex(dc);
    if (c < 0 || !object) return nullptr;
    GdiState& s = State();
    Context& context = s.state[c];
    int bitmap = ObjectIndex(object, OBJ_BITMAP);
    // The last stock slot is what a caller got when the built-in bitmap was replaced. It is no
    // table object, so bitmap is -1 here, and storing that below brings the built-in bitmap back.
    if (bitmap >= 0 || object == &gStock[kStockCount - 1]) {
        if (context.kind != DC_MEMORY) return nullptr;
        // Selecting a bitmap again into the context that already holds it is allowed.
        if (bitmap >= 0 && s.objects[bitmap].selectedIn >= 0 && s.objects[bitmap].selectedIn != c)
            return nullptr;
        HGDIOBJ previous =
            context.bitmap >= 0 ? HGDIOBJ(&s.objects[context.bitmap].tag) : HGDIOBJ(&gStock[kStockCount - 1]);
        // Has to come before the new mark is set: when the same bitmap is selected again, the
        // reverse order would leave it marked as free while still in use.
        if (context.bitmap >= 0) s.objects[context.bitmap].selectedIn = -1;
        context.bitmap = bitmap;
        if (bitmap >= 0) s.objects[bitmap].selectedIn = c;
        return previous;
    }
    if (IsPen(object)) {
        HGDIOBJ previous = context.pen;
        context.pen = object;
        return previous;
    }
    int ok = 0;
    BrushColour(static_cast<HBRUSH>(object), &ok);
    // System colour values (1 to 32) have a colour but are not stored; they fall through to the
    // last return. The null brush has no colour and needs its own test.
    if ((ok && reinterpret_cast<uintptr_t>(object) > 32) || object == &gStock[NULL_BRUSH]) {
        HGDIOBJ previous = context.brush;
        context.brush = object;
        return previous;
    }
    return object;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    GdiState& s = State();
    for (ObjectKind kind : {OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN}) {
        int i = ObjectIndex(object, kind);
        if (i < 0) continue;
        if (kind == OBJ_BITMAP && s.objects[i].selectedIn >= 0) return FALSE;
        // Brushes and pens carry no selected mark and may be in several contexts at once, so every
        // open context is searched.
        for (int c = 0; c < kMaxContexts; ++c)
            if (s.inUse[c] && (s.state[c].brush == object || s.state[c].pen == object)) return FALSE;
        s.objects[i].kind = OBJ_FREE;
        // Gives the pixel memory back now rather than when the slot is next used.
        s.objects[i].picture = Picture{};
        --s.objectCount;
        return TRUE;
    }
    return TRUE; // stock and foreign objects are not ours to count
}

HGDIOBJ GetStockObject(int which) {
    return which >= 0 && which < kStockCount - 1 ? &gStock[which] : nullptr;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    int c = ContextIndex(dc);
    // Too large a size is refused here, where Resize would silently clamp it.
    if (c < 0 || width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return nullptr;
    // A memory context makes bitmaps like the one it holds, as on Windows.
    int mono = State().state[c].kind == DC_MEMORY && PictureOf(c)->mono;
    GdiObject* o = NewObject(OBJ_BITMAP);
    if (!o) return nullptr;
    o->picture.Resize(width, height, 0);
    o->picture.mono = mono;
    return reinterpret_cast<HBITMAP>(&o->tag);
}

// Monochrome bits are rows of bytes, most significant bit first, each row padded to 16 bits;
// 24- and 32-bit rows hold blue, green, red (and a spare byte), padded to 16 bits.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide || planes != 1 ||
        (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    GdiObject* o = NewObject(OBJ_BITMAP);
    if (!o) return nullptr;
    o->picture.Resize(width, height, 0);
    o->picture.mono = bitsPerPixel == 1;
    if (bits) {
        const auto* p = static_cast<const uint8_t*>(bits);
        // Bits rounded up to whole 16-bit words, in bytes: 10 pixels of 1 bit take 2 bytes, 3
        // pixels of 24 bits take 10.
        size_t row = (size_t(width) * bitsPerPixel + 15) / 16 * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* r = p + size_t(y) * row;
                if (bitsPerPixel == 1) {
                    // Pixel 10 is bit 5 of byte 1. The result, 0 or 1, is already the stored form
                    // of a monochrome pixel.
                    o->picture.At(x, y) = (r[x / 8] >> (7 - x % 8)) & 1;
                } else {
                    const uint8_t* px = r + size_t(x) * (bitsPerPixel / 8);
                    o->picture.At(x, y) = RGB(px[2], px[1], px[0]);
                }
            }
    }
    return reinterpret_cast<HBITMAP>(&o->tag);
}

namespace {

// Target pixel (x + i, y + j) takes source pixel (sourceX + i x sourceWidth / width, sourceY + j x
// sourceHeight / height); only the parts of both rectangles inside their pictures are copied.
BOOL Blit(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
          int sourceWidth, int sourceHeight, DWORD rop) {
    int t = ContextIndex(target), s = ContextIndex(source);
    if (t < 0 || s < 0) return FALSE;
    // Refused before anything is drawn, so Combined only meets the four operations it handles.
    if (rop != SRCCOPY && rop != SRCAND && rop != SRCPAINT && rop != NOTSRCCOPY) return FALSE;
    Picture* to = PictureOf(t);
    Picture* from = PictureOf(s);
    if (!to || !from) return FALSE;
    GdiState& st = State();
    // A copy within one picture reads what was there before.
    Picture copy;
    // Compares pictures, not handles, because two contexts of one window or of the screen share a
    // picture. Without the copy, overlapping areas would read pixels this loop has already
    // written.
    if (to == from) {
        copy = *from;
        from = &copy;
    }
    COLORREF mask = to->mono ? 1 : kWhite;
    for (int dy = 0; dy < height; ++dy)
        for (int dx = 0; dx < width; ++dx) {
            const int tx = x + dx, ty = y + dy;
            // The product is taken in 64 bits so that large sizes do not overflow. Stretching 2
            // source pixels to 4 reads offsets 0, 0, 1, 1. A zero width never gets here, as the
            // loop does not run.
            const int sx = sourceX + int(int64_t(dx) * sourceWidth / width);
            const int sy = sourceY + int(int64_t(dy) * sourceHeight / height);
            if (!to->Inside(tx, ty) || !from->Inside(sx, sy)) continue;
            COLORREF value = Converted(from->At(sx, sy), *from, st.state[s], *to, st.state[t]);
            // The last mask holds the stored value to 1 bit or 24 bits whatever the operation
            // produced.
            to->At(tx, ty) = Combined(to->At(tx, ty), value, rop, mask) & mask;
        }
    return TRUE;
}

} // namespace

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    // Zero sizes pass and copy nothing, giving TRUE if the contexts and the operation are valid.
    if (width < 0 || height < 0) return FALSE;
    return Blit(target, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return FALSE;
    return Blit(target, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

namespace {

void Plot(Picture* p, int x, int y, COLORREF colour) {
    // Shapes may reach past the picture; those pixels are dropped one by one.
    if (!p->Inside(x, y)) return;
    // In monochrome only exact white sets a pixel: 0xFFFFFE is stored as 0.
    p->At(x, y) = p->mono ? ((colour & kWhite) == kWhite ? 1 : 0) : colour & kWhite;
}

// The pen's and brush's colours of a context; ok flags 0 for the null ones.
void DrawingColours(int c, COLORREF* pen, int* penOk, COLORREF* brush, int* brushOk) {
    const Context& context = State().state[c];
    *pen = PenColour(context.pen, penOk);
    *brushOk = 0;
    *brush =
        context.brush == &gStock[NULL_BRUSH] ? 0 : BrushColour(static_cast<HBRUSH>(context.brush), brushOk);
}

} // namespace

HPEN CreatePen(int style, int, COLORREF colour) {
    GdiObject* o = NewObject(OBJ_PEN);
    if (!o) return nullptr;
    o->colour = colour & kWhite;
    o->hollow = style == PS_NULL;
    return reinterpret_cast<HPEN>(&o->tag);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    int c = ContextIndex(dc);
    Picture* p = c < 0 ? nullptr : PictureOf(c);
    // An empty rectangle is refused, which also keeps the radii below from being zero.
    if (!p || right <= left || bottom <= top) return FALSE;
    COLORREF pen, brush;
    int penOk, brushOk;
    DrawingColours(c, &pen, &penOk, &brush, &brushOk);
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    auto inside = [&](int x, int y) {
        if (x < left || x >= right || y < top || y >= bottom) return false;
        // Measures from the pixel's centre. In a 4 x 4 rectangle at the origin, (0, 0) gives
        // 0.5625 + 0.5625 = 1.125 and is outside, while (1, 0) gives 0.0625 + 0.5625 = 0.625 and
        // is inside.
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            if (!inside(x, y)) continue;
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            // With a null pen the edge pixels go to the brush, so the shape keeps its full size.
            if (edge && penOk)
                Plot(p, x, y, pen);
            else if (brushOk)
                Plot(p, x, y, brush);
        }
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    int c = ContextIndex(dc);
    Picture* p = c < 0 ? nullptr : PictureOf(c);
    if (!p || right <= left || bottom <= top) return FALSE;
    COLORREF pen, brush;
    int penOk, brushOk;
    DrawingColours(c, &pen, &penOk, &brush, &brushOk);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            // A rectangle one or two pixels wide or high is all edge; a 3 x 3 one has a single
            // inner pixel.
            const bool edge = x == left || y == top || x == right - 1 || y == bottom - 1;
            if (edge && penOk)
                Plot(p, x, y, pen);
            else if (brushOk)
                Plot(p, x, y, brush);
        }
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    int c = ContextIndex(dc);
    if (c < 0) return FALSE;
    if (previous) *previous = State().state[c].position;
    State().state[c].position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    int c = ContextIndex(dc);
    Picture* p = c < 0 ? nullptr : PictureOf(c);
    if (!p) return FALSE;
    COLORREF pen, brush;
    int penOk, brushOk;
    DrawingColours(c, &pen, &penOk, &brush, &brushOk);
    POINT& at = State().state[c].position;
    int x0 = at.x, y0 = at.y;
    // Bresenham's line: dx is the distance across and dy the negated distance down, so one error
    // value serves all directions. From (0, 0) to (3, 1), dx is 3, dy is -1 and the error starts
    // at 2; the pixels drawn are (0, 0), (1, 0) and (2, 1).
    const int dx = x > x0 ? x - x0 : x0 - x, dy = y > y0 ? y0 - y : y - y0;
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int error = dx + dy;
    while (x0 != x || y0 != y) {
        // Drawing before stepping leaves the end point out. With a null pen the loop draws
        // nothing, but the position still moves.
        if (penOk) Plot(p, x0, y0, pen);
        const int twice = 2 * error;
        if (twice >= dy) error += dy, x0 += sx;
        if (twice <= dx) error += dx, y0 += sy;
    }
    // The next LineTo starts by drawing this point, so joined lines have no gap.
    at = POINT{x, y};
    return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    int c = ContextIndex(dc);
    if (c < 0) return CLR_INVALID;
    COLORREF previous = State().state[c].background;
    // The stored colour never has its top byte set, so an earlier colour cannot be mistaken for
    // CLR_INVALID.
    State().state[c].background = colour & kWhite;
    return previous;
}
COLORREF GetBkColor(HDC dc) {
    int c = ContextIndex(dc);
    return c < 0 ? CLR_INVALID : State().state[c].background;
}
COLORREF SetTextColor(HDC dc, COLORREF colour) {
    int c = ContextIndex(dc);
    if (c < 0) return CLR_INVALID;
    COLORREF previous = State().state[c].text;
    State().state[c].text = colour & kWhite;
    return previous;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    int i = ObjectIndex(object, OBJ_BITMAP);
    if (i < 0) return 0;
    // A null buffer asks for the size needed.
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    const Picture& p = State().objects[i].picture;
    BITMAP bm{};
    bm.bmWidth = p.width;
    bm.bmHeight = p.height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = p.mono ? 1 : 24;
    // The same row rule as in CreateBitmap, so a width of 3 at 24 bits answers 10.
    bm.bmWidthBytes = (p.width * bm.bmBitsPixel + 15) / 16 * 2;
    *static_cast<BITMAP*>(out) = bm;
    return sizeof(BITMAP);
}

int SetMapMode(HDC dc, int mode) {
    int c = ContextIndex(dc);
    // Valid modes start at 1, which leaves 0 free to mean failure.
    if (c < 0 || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    int previous = State().state[c].mapMode;
    State().state[c].mapMode = mode;
    return previous;
}
int GetMapMode(HDC dc) {
    int c = ContextIndex(dc);
    return c < 0 ? 0 : State().state[c].mapMode;
}
BOOL DPtoLP(HDC dc, LPPOINT points, int count) {
    // The points stay as they are, since each mode maps one unit to one pixel.
    return ContextIndex(dc) >= 0 && (points || count == 0);
}
BOOL LPtoDP(HDC dc, LPPOINT points, int count) {
    return ContextIndex(dc) >= 0 && (points || count == 0);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    GdiObject* o = NewObject(OBJ_BRUSH);
    if (!o) return nullptr;
    o->colour = colour & kWhite;
    return reinterpret_cast<HBRUSH>(&o->tag);
}

// The rectangle's right and bottom edges are not filled.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Picture* p = PictureOf(dc);
    int ok = 0;
    COLORREF colour = BrushColour(brush, &ok);
    if (!p || !rect || !ok) return 0;
    // Written straight to the pixels below, so the colour is first reduced to the 0 or 1 a
    // monochrome picture holds.
    if (p->mono) colour = colour == kWhite ? 1 : 0;
    for (LONG y = rect->top; y < rect->bottom; ++y)
        for (LONG x = rect->left; x < rect->right; ++x)
            if (p->Inside(x, y)) p->At(x, y) = colour;
    return 1;
}

DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT:
        return kWhite;
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT:
        return 0x808080;
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
        return kBlack;
    case COLOR_BTNFACE:
        return 0xC0C0C0;
    default:
        return 0;
    }
}

COLORREF GetPixel(HDC dc, int x, int y) {
    Picture* p = PictureOf(dc);
    if (!p || !p->Inside(x, y)) return CLR_INVALID;
    COLORREF v = p->At(x, y);
    // Monochrome pixels are answered as colours, not as the stored 0 or 1.
    return p->mono ? (v ? kWhite : kBlack) : v;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    Picture* p = PictureOf(dc);
    if (!p || !p->Inside(x, y)) return CLR_INVALID;
    p->At(x, y) = p->mono ? ((colour & kWhite) == kWhite ? 1 : 0) : colour & kWhite;
    // Answers what was really stored: 0x808080 set in a monochrome picture comes back as black.
    return GetPixel(dc, x, y);
}

int ExtEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out) {
    // -1 marks a context that is not open; 0 is the answer when no handler is set.
    if (ContextIndex(dc) < 0) return -1;
    PlatformEscapeHandler handler = State().escape;
    return handler ? handler(escape, inSize, in, outSize, out) : 0;
}

void PlatformSetDeviceCaps(int index, int value) {
    if (index >= 0 && index < kCapsCount) State().caps[index] = value;
}

void PlatformSetSystemPalette(UINT first, UINT count, const PALETTEENTRY* entries) {
    if (!entries || first >= 256) return;
    if (count > 256 - first) count = 256 - first;
    for (UINT i = 0; i < count; ++i) State().palette[first + i] = entries[i];
}

void PlatformResetGdi() {
    GdiState& s = State();
    DefaultScreen(s);
    // Every handle given out earlier stops matching. The old Context values and built-in bitmaps
    // can stay, because they are written anew when a slot is taken for that use.
    s.inUse.fill(false);
    s.openCount = 0;
    s.escape = nullptr;
    for (GdiObject& o : s.objects) o.kind = OBJ_FREE, o.picture = Picture{};
    s.objectCount = 0;
    s.screen = Picture{};
    s.screenSet = 0;
    s.windows.clear();
}

int PlatformOpenDCCount() {
    return State().openCount;
}
void PlatformSetEscapeHandler(PlatformEscapeHandler handler) {
    State().escape = handler;
}

void PlatformSetScreenPicture(int width, int height, const COLORREF* pixels) {
    GdiState& s = State();
    s.screen.Resize(width, height, kBlack);
    // Set even when no pixels are given, so the black picture keeps this size whatever the
    // capabilities say later.
    s.screenSet = 1;
    if (pixels)
        for (size_t i = 0; i < s.screen.pixels.size(); ++i) s.screen.pixels[i] = pixels[i] & kWhite;
}

int PlatformGdiObjectCount() {
    return State().objectCount;
}

COLORREF* PlatformWindowPicture(HWND window, int* width, int* height) {
    Picture* p = WindowPictureOf(window);
    if (width) *width = p ? p->width : 0;
    if (height) *height = p ? p->height : 0;
    // Points into the stored picture, so what is written there is what later calls read. It holds
    // only until the picture is resized or dropped. A client area with no pixels gives null,
    // though one of the sizes may not be 0.
    return p && !p->pixels.empty() ? p->pixels.data() : nullptr;
}
