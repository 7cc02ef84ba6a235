#include "tools/makedisc/fontwriter.h"

#include "tools/makedisc/bmpwriter.h"

#include "platform/bytes.h"
#include "tools/makedisc/bfpwriter.h"

std::vector<uint8_t> EncodeFontFile(const FontSpec& font) {
    BmpPicture picture = font.picture;
    picture.bits = 8;
    picture.palette.resize(256, 0);
    ByteWriter w;
    w.Append(EncodeBmp(picture));
    w.U8(0);
    w.U8(static_cast<uint8_t>(font.glyphs.size()));
    w.Zeros(2);
    w.I32(font.lineHeight);
    w.I32(font.spaceWidth);
    w.I32(font.letterSpacing);
    w.Zeros(8);
    for (const FontGlyphSpec& g : font.glyphs) {
        w.U8(static_cast<uint8_t>(g.code));
        w.U8(0);
        w.I16(g.x);
        w.I16(g.y);
        w.I16(g.width);
        w.I16(g.height);
        for (int8_t k : g.after) w.U8(static_cast<uint8_t>(k));
        for (int8_t k : g.before) w.U8(static_cast<uint8_t>(k));
    }
    return w.out;
}

FontSpec SampleFont(int cell) {
    static const char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.,:!?-'/";
    FontSpec font;
    font.lineHeight = cell;
    font.spaceWidth = cell / 2;
    font.letterSpacing = 1;
    const int columns = 16, pitch = cell + 2;
    const int count = int(sizeof kCharacters) - 1;
    const int rows = (count + columns - 1) / columns;
    font.picture = MakeBmpPicture(columns * pitch, rows * pitch, 8, {0x000000, 0xFFFFFF}, [&](int x, int y) {
        const int k = (y / pitch) * columns + x / pitch;
        if (k >= count) return 0u;
        const int gx = x % pitch, gy = y % pitch;
        const int width = cell / 2 + k % 3;
        // A box with a gap in its middle row, so glyphs are told apart from solid blocks.
        return uint32_t(gx < width && gy < cell && !(gy == cell / 2 && gx > 0 && gx < width - 1));
    });
    for (int k = 0; k < count; k++)
        font.glyphs.push_back({kCharacters[k], int16_t((k % columns) * pitch), int16_t((k / columns) * pitch),
                               int16_t(cell / 2 + k % 3), int16_t(cell)});
    return font;
}

int WriteSampleFonts(const std::string& root) {
    // The race's image pack: 23 effect and car-light pictures, overlay fonts A and B, the start
    // gantry and its lamps, nine HUD sheets, the sun (colour, 64 x 64 alpha, plain), seven flares and
    // the presentation's four images.
    for (const auto& [pack, cell] :
         {std::pair{"cd/DATA/IMAGE640.BFP", 16}, std::pair{"cd/DATA/IMAGE320.BFP", 8}}) {
        std::vector<BfpItem> items;
        auto picture = [&](const std::string& name, int size, uint32_t colour) {
            items.push_back(
                {name, EncodeBmp(MakeBmpPicture(size, size, 8, {0x000000, colour},
                                                [](int x, int y) { return uint32_t((x + y) & 1); }))});
        };
        for (int i = 0; i < 23; i++) picture("EFFECT" + std::to_string(i), 16, 0xFFC040);
        items.push_back({"FONT", EncodeFontFile(SampleFont(cell))});
        items.push_back({"SMALLFNT", EncodeFontFile(SampleFont(cell / 2 + 2))});
        for (int i = 0; i < 3; i++) picture("GANTRY" + std::to_string(i), 32, 0xC00000);
        for (int i = 0; i < 9; i++) picture("HUD" + std::to_string(i), 32, 0x40C0FF);
        picture("SUN", 64, 0xFFFF80);
        picture("SUNALPHA", 64, 0xFFFFFF);
        picture("SUNPLAIN", 64, 0xFFFF80);
        for (int i = 0; i < 7; i++) picture("FLARE" + std::to_string(i), 32, 0xFFE0A0);
        for (int i = 0; i < 4; i++) picture("IMAGE" + std::to_string(i), 32, 0x808080);
        if (!WriteBfpPack(root, pack, items)) return 0;
    }
    return 1;
}
