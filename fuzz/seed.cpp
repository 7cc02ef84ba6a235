// Writes the first inputs of every fuzz target from the sample-disc writers, one file each, into
// OUT/TARGET/; tools/fuzz.sh --seed merges them into the corpora.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "controlpanel/settings.h"
#include "platform/bytes.h"
#include "platform/shell/kelvordriver.h"
#include "platform/win32.h"
#include "tools/makedisc/aviwriter.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/circuitwriter.h"
#include "tools/makedisc/configwriter.h"
#include "tools/makedisc/fontwriter.h"
#include "tools/makedisc/frontendwriter.h"
#include "tools/makedisc/garagewriter.h"
#include "tools/makedisc/ghostwriter.h"
#include "tools/makedisc/kd3dwriter.h"
#include "tools/makedisc/lowimagewriter.h"
#include "tools/makedisc/palwriter.h"
#include "tools/makedisc/racecarwriter.h"
#include "tools/makedisc/savewriter.h"
#include "tools/makedisc/speechwriter.h"
#include "tools/makedisc/stagewriter.h"
#include "tools/makedisc/szddwriter.h"
#include "tools/makedisc/wavwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
std::string gOut;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(gOut + "/" + target);
    std::ofstream(gOut + "/" + target + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes Prefixed(uint8_t first, const Bytes& rest) {
    Bytes b{first};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// The configuration record as the game writes its defaults; packs whole and streamed.
void SeedSettingsAndPacks() {
    GameInfo record = {};
    SetDefaultGameInfo(&record);
    BackUpRaceSettings(&record);
    Seed("config", "defaults",
         Bytes(reinterpret_cast<uint8_t*>(&record), reinterpret_cast<uint8_t*>(&record + 1)));

    const Bytes pack = BuildBfpPack({{"FIRST", Text("one")}, {"EMPTY", {}}, {"THIRD", Bytes(40, 7)}});
    Seed("pack", "whole", Prefixed(0, pack));
    Seed("pack", "streamed", Prefixed(1, pack));
    Seed("lowimage", "sample", BuildBfpPack(SampleLowImageItems()));
}

// Models of each kind the game loads, fly-past models among them.
void SeedModels() {
    Seed("kd3d", "car-private", Prefixed(0, EncodeKd3d(SampleCarModel(2))));
    Seed("kd3d", "car-shared", Prefixed(1, EncodeKd3d(SampleCarModel(1))));
    Seed("kd3d", "track", Prefixed(2, EncodeKd3d(SampleTrackModel(2, 2))));
    Seed("kd3d", "sky", Prefixed(3, EncodeKd3d(SampleSkyModel())));
    Seed("kd3d", "far", Prefixed(4, EncodeKd3d(SampleCarModel(2))));
    Seed("kd3d", "racecar-high", Prefixed(1, EncodeKd3d(SampleRaceCarModel(0, 1))));
    Seed("kd3d", "racecar-low", Prefixed(0, EncodeKd3d(SampleRaceCarModel(2, 4))));
    Seed("flyers", "flyer-circuit-0", Prefixed(0, EncodeKd3d(SampleFlyerModel())));
    Seed("flyers", "flyer-circuit-1", Prefixed(1, EncodeKd3d(SampleFlyerModel())));
    Seed("flyers", "path-circuit-8", Prefixed(8, EncodeKd3d(SamplePathFlyerModel())));
    Seed("flyers", "flyer-circuit-6-rain", Prefixed(16 + 6, EncodeKd3d(SampleFlyerModel())));
    Kd3dModel crowded = SampleFlyerModel();
    for (int i = 0; i < 20; ++i) {
        Kd3dNode child;
        child.parent = 0;
        child.slots = {0};
        crowded.nodes.push_back(child);
    }
    Seed("flyers", "flyer-many-children", Prefixed(2, EncodeKd3d(crowded)));
}

void SeedCircuits() {
    // Small circuits: the oval is too large to mutate quickly, so a few sections and walls.
    const SampleCircuit oval = BuildSampleOval();
    std::vector<CircuitSection> sections(oval.sections.begin(), oval.sections.begin() + 33);
    std::vector<CircuitBarrier> walls(oval.barriers.begin(), oval.barriers.begin() + 6);
    walls[2].kind = walls[3].kind = 2, walls[5].kind = 3;
    Seed("ailine", "walls", EncodeAiLineData(sections, walls, std::vector<uint8_t>(33, 1)));
    Seed("gridslots", "oval", EncodeGridSlots(oval.slots));
    {
        // A small file: the tables cut to a few values; the first byte picks block 26, sunshine.
        AiBinImage drivers = SampleAiBin();
        drivers.minus.resize(3), drivers.plus.resize(2), drivers.offset.resize(4);
        Seed("aibin", "sample", Prefixed(uint8_t(26 | 1 << 5), EncodeAiBin(drivers)));
        drivers.storedLengths = {0xFF, 120, 0};
        drivers.plus.resize(120);
        Seed("aibin", "lengths", Prefixed(uint8_t(3 | 5 << 5), EncodeAiBin(drivers)));
    }
    Seed("pitline", "oval",
         EncodePitLine(std::vector<CircuitSection>(oval.pit.begin(), oval.pit.begin() + 4)));
    std::vector<Point3> v;
    std::vector<std::array<uint16_t, 4>> t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v.push_back({(i * 6) << 16, (i + j) << 14, (j * 6) << 16});
    for (uint16_t i = 0; i < 2; ++i)
        for (uint16_t j = 0; j < 2; ++j) {
            const uint16_t a = uint16_t(i * 3 + j);
            t.push_back({a, uint16_t(a + 1), uint16_t(a + 3), 0});
            t.push_back({uint16_t(a + 4), uint16_t(a + 3), uint16_t(a + 1), 0x82});
        }
    Seed("collision_surface", "flat", EncodeCollisionSurface(BuildSurfaceImage(0, 0, 1, 1, v, t, 64)));
    Seed("collision_surface", "split", EncodeCollisionSurface(BuildSurfaceImage(0, 0, 1, 1, v, t, 1)));
}

// Sounds and the CD track list.
void SeedSounds() {
    Seed("wav", "tone", ToneWav(5, 22050, 64));
    Seed("wav", "stereo16", BuildWav(2, 16, 44100, Bytes(64, 0x55)));
    Seed("wav", "odd", BuildWav(1, 8, 11025, Bytes(7, 200)));
    // The race pack's engine loop, a crash and a horn as the disc holds them.
    const std::vector<std::vector<uint8_t>> race = RaceSampleImages(false, true);
    Seed("wav", "engine", race[5]);
    Seed("wav", "crash", race[25]);
    Seed("wav", "horn", race[71]);
    // The race's sound pack: the dry LO pack whole, and the wet LO pack in stereo cut after its
    // wet skids.
    Seed("racesound", "dry-lo", Prefixed(2, BuildBfpPack(RaceSoundPackItems(false, true))));
    std::vector<BfpItem> wet = RaceSoundPackItems(true, true);
    wet.resize(45);
    Seed("racesound", "wet-lo-stereo-cut", Prefixed(1 | 2 | 4, BuildBfpPack(wet)));
    Seed("cdtracks", "tracks", Text("# track milliseconds file\n1 60000\n2 2000 T.WAV\n3 2500\n"));
    Seed("cdtracks", "wav", ToneWav(7, 11025, 200));
}

void SeedInput() {
    // A table as the game saves it: four keyboard sets, the separator, an analogue joystick.
    ByteWriter w;
    for (int i = 0; i < 18; i++) {
        int32_t kind = i < 4 ? 1 : i == 5 ? 2 : -1;
        w.I32(kind), w.U32(0), w.U32(0), w.I32(i == 5 ? 12 : 0), w.I32(i == 5 ? 0 : -1);
        w.Zeros(52);
        for (int b = 0; b < 12; b++) w.I32(i == 5 ? 1 << b : 0);
        const uint8_t keys[16] = {37, 39, 38, 40, 98, 102, 67, 100, 104, 90, 32, 160, 109, 107, 103, 105};
        if (kind == 1)
            w.Bytes(keys, 16);
        else
            w.Zeros(16);
    }
    Seed("controltable", "defaults", w.out);
    Seed("script", "keys",
         Text("# a demonstration\n0 key down RETURN\n2 key up RETURN\n10 key down ESCAPE\n"
              "12 joy 0 axis 100 -100\n13 joy 0 button 1 down\n"));
}

// Palettes, pictures, fonts and films.
void SeedPictures() {
    Seed("palette", "sample", BuildRiffPalette(SamplePalette(200, 100, 50)));
    Seed("palette", "scheme", BuildRiffPalette(SampleSchemePalette(2)));

    const Bytes bmp8 = EncodeBmp(MakeBmpPicture(16, 8, 8, {0x102030, 0xA0B0C0, 0xFF0000},
                                                [](int x, int y) { return uint32_t((x + y) % 3); }));
    const Bytes bmp24 = EncodeBmp(
        MakeBmpPicture(8, 8, 24, {}, [](int x, int y) { return uint32_t(x * 0x201000 + y * 0x20); }));
    for (uint8_t path = 0; path < 4; ++path) {
        Seed("bmp", "8bit-" + std::to_string(path), Prefixed(path, bmp8));
        Seed("bmp", "24bit-" + std::to_string(path), Prefixed(path, bmp24));
    }

    // The caches as the loads of restorecache.cpp leave them: the picture twice; colour then alpha.
    Bytes twice = bmp8;
    twice.insert(twice.end(), bmp8.begin(), bmp8.end());
    Seed("restorecache", "pictures", Prefixed(0, twice));
    const BmpAlphaPair pair =
        EncodeBmpAlphaPair(16, 16, std::vector<uint32_t>(256, 0x4080C0), std::vector<uint8_t>(256, 0x80));
    Bytes both = pair.colour;
    both.insert(both.end(), pair.alpha.begin(), pair.alpha.end());
    Seed("restorecache", "alpha", Prefixed(1, both));

    // The standings' stage-result pictures: a medal and the ring of no reward.
    Seed("scenes", "gold", EncodeBmp(SampleStageResultPicture(0)));
    Seed("scenes", "no-reward", EncodeBmp(SampleStageResultPicture(3)));

    const Bytes font = EncodeFontFile(SampleFont(8));
    Seed("font", "blit", Prefixed(0, font));
    Seed("font", "overlay", Prefixed(1, font));
    Bytes cut(font.begin(), font.end() - 7); // the last glyph record cut short
    Seed("font", "cut", Prefixed(1, cut));

    std::vector<AviRgbFrame> frames = SampleFilmFrames(0);
    frames.resize(2);
    Seed("avi", "rgb24", BuildAvi(kSampleFilmWidth, kSampleFilmHeight, 200000, frames));
    std::vector<AviRgbFrame> intro = SampleFilmFrames(1);
    intro.resize(3);
    Seed("avi", "intro", BuildAvi(kSampleFilmWidth, kSampleFilmHeight, 200000, intro));
    std::vector<AviRgbFrame> small(2, AviRgbFrame(3 * 2 * 3, 90));
    small[1][4] = 200;
    Seed("avi", "rgb16", BuildAvi(3, 2, 40000, small, 16));
    Seed("avi", "palette8", BuildAvi(3, 2, 40000, small, 8));
    Seed("avi", "codec", BuildAvi(3, 2, 100000, small, 24, 0x64697663));
}

// Profile files, the registry file, the control panel's escape answers and compressed files.
void SeedSystemFiles() {
    Seed("profile", "crlf",
         Prefixed(0, Text("; settings\r\n[a]\r\nk=v\r\nJ = \"two words\" \r\n\r\n[B]\r\nk=1\r\n")));
    Seed("profile", "lf", Prefixed(5, Text("[setup95]\nNewKey=old\nx y=z\n")));
    Seed("profile", "cr", Prefixed(2, Text("[a]\rk=v\r")));

    // A registry file as the platform writes it, with values of each kind under the keys the game's
    // installation and the control panel read.
    const std::string file = gOut + "/registry.ini";
    setenv("PLATFORM_REGISTRY", file.c_str(), 1);
    PlatformRegistryReload();
    auto set = [](HKEY root, const char* path, const char* name, DWORD type, const void* value, DWORD bytes) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(value), bytes);
        RegCloseKey(key);
    };
    const DWORD one = 1;
    const uint8_t blob[] = {1, 2, 0xFF, 0};
    set(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "Caption", REG_SZ, "Tellurine 95", 13);
    set(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\Current Refresh Rates", "640x480x16", REG_SZ, "75", 3);
    set(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\Hw Acceleration Settings", "Value", REG_DWORD, &one, 4);
    set(HKEY_CURRENT_CONFIG, "Display\\Settings", "Resolution", REG_SZ, "640,480", 8);
    set(HKEY_CURRENT_CONFIG, "Display\\Settings", "BitsPerPixel", REG_SZ, "16", 3);
    set(HKEY_LOCAL_MACHINE, "Software\\Fuzz", "Blob", REG_BINARY, blob, sizeof blob);
    std::ifstream in(file, std::ios::binary);
    const Bytes saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Seed("registry", "sample", saved);
    Seed("panel_registry", "sample", saved);
    std::filesystem::remove(file);

    // The escape answers of the default driver: a KX52 with 2 MB, BIOS 1.2.3.4, three rates.
    ByteWriter w;
    w.U8(1), w.U8(0), w.U8(0), w.U8(32);
    w.Bytes("\x01\x02\x03\x04", 4), w.U16(0x1234), w.U16(uint16_t(kKelvorChipKx52));
    w.U8(1), w.U32(0), w.U8(1), w.U8(3), w.U8(2), w.U8(0);
    for (int i = 0; i < 16; ++i) w.U16(uint16_t(i < 3 ? 60 + 12 * i : 255));
    for (int i = 0; i < 16; ++i) w.U16(uint16_t(i < 2 ? 85 + i : 255));
    w.U16(72);
    Seed("panel_escape", "kx52", w.out);

    const std::string text = "line one of the toolkit\r\nline two of the toolkit\r\n          blanks\r\n";
    Seed("szdd", "expand",
         Prefixed(0, SzddCompress(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 'T')));
    Seed("szdd", "roundtrip", Prefixed(1, Text(text)));
}

void SeedDriver() {
    // The driver's callbacks: three lit vertices and one triangle record; a few render states. Written
    // as the 32-bit records the callers hand over.
    ByteWriter vertices;
    const float xy[3][2] = {{10, 10}, {600, 40}, {300, 460}};
    for (const auto& p : xy) {
        for (float f : {p[0], p[1], 0.5f, 1.0f}) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            vertices.U32(u);
        }
        vertices.U32(0xFF8040C0u), vertices.U32(0), vertices.U32(0), vertices.U32(0);
    }
    ByteWriter w;
    w.U32(0), w.U32(0);         // record offset, vertex offset
    w.U8(3), w.U8(8), w.U16(1); // a triangle instruction of one 8-byte record
    w.U16(uint16_t(vertices.size()));
    w.Append(vertices.out);
    w.U16(0), w.U16(1), w.U16(2), w.U16(0);
    Seed("driver_execute", "triangle", w.out);
    ByteWriter misaligned = w;
    misaligned.PutU32At(4, 2); // a vertex offset that is not a multiple of 4
    Seed("driver_execute", "misaligned", misaligned.out);

    // Texture handle 0, cull none, z on, Gouraud, alpha blending on, fog on with a colour.
    const uint32_t states[][2] = {{1, 0}, {22, 1}, {7, 1}, {9, 2}, {27, 1}, {28, 1}, {34, 0x00808080}};
    ByteWriter batch;
    batch.U32(0), batch.U32(uint32_t(std::size(states)));
    for (const auto& st : states) batch.U32(st[0]), batch.U32(st[1]);
    Seed("driver_states", "states", batch.out);
}

// The game's own packs and saved files.
void SeedGameFiles() {
    // Small pictures and models: the readers take any sound item.
    std::vector<BfpItem> backdrops;
    for (int i = 0; i < 12; ++i)
        backdrops.push_back({"B" + std::to_string(i),
                             EncodeBmp(MakeBmpPicture(8, 6, 4, {0, 0x203040u},
                                                      [i](int x, int) { return uint32_t((x + i) & 1); }))});
    Seed("stagepacks", "backdrops", Prefixed(0, BuildBfpPack(backdrops)));
    std::vector<BfpItem> finale;
    for (int i = 0; i < 10; ++i) finale.push_back({"M" + std::to_string(i), EncodeKd3d(SampleCarModel(2))});
    finale.push_back({"TEXT", Text(kSampleFinaleText)});
    Seed("stagepacks", "finale", Prefixed(1, BuildBfpPack(finale)));

    // The front-end pack's first items: a bank too small, a damaged bank, and one sound 4-bit bank
    // with nothing after it (the sample pack itself is too large for a corpus).
    auto picture = [](int w, int h) {
        return EncodeBmp(
            MakeBmpPicture(w, h, 4, {0, 0x808080u}, [](int x, int y) { return uint32_t((x ^ y) & 1); }));
    };
    Seed("frontendpack", "small-bank", Prefixed(0, BuildBfpPack({{"ICONSA", picture(8, 8)}})));
    Seed("frontendpack", "damaged-bank", Prefixed(3, BuildBfpPack({{"ICONSA", Bytes(64, 0x42)}})));
    Seed("frontendpack", "one-bank", Prefixed(7, BuildBfpPack({{"ICONSA", picture(267, 456)}})));

    // The garage pack: its first column alone (the next one is missing), and nine pictures of the
    // wrong size.
    std::vector<BfpItem> one = GaragePackItems(1);
    one.resize(1);
    Seed("garagepack", "one-column", BuildBfpPack(one));
    std::vector<BfpItem> small;
    for (int i = 0; i < 9; ++i)
        small.push_back(
            {"gar_" + std::to_string(i),
             EncodeBmp(MakeBmpPicture(2, 2, 8, {0, 0xFFFFFFu}, [](int x, int) { return uint32_t(x); }))});
    Seed("garagepack", "small-pictures", BuildBfpPack(small));

    // A short lap, a lap of another circuit and one sample with the name cut at the file's end.
    Seed("ghostlap", "short", EncodeGhostLap(SampleGhostLap(0, 6)));
    Seed("ghostlap", "other-circuit", EncodeGhostLap(SampleGhostLap(3, 3)));
    GhostLapImage cut = SampleGhostLap(0, 1);
    cut.terminate = false;
    Seed("ghostlap", "unterminated", EncodeGhostLap(cut));

    Seed("savesdat", "empty", EncodeSaveFile(EmptySaveSlots()));
    Seed("savesdat", "two-of-each", EncodeSaveFile(SampleSaveSlots()));
    Seed("savesdat", "unterminated-name", CorruptSaveFile(SaveCorruption::UnterminatedName));

    // The French phrase index of the sample disc.
    std::vector<std::pair<std::string, int>> rows;
    for (const SamplePhrase& p : SamplePhrases(1))
        if (p.indexed) rows.push_back({p.code, p.tenths});
    Seed("phraseindex", "sample-french", EncodePhraseIndex(rows));
}

// A small car for the name-strip loads: the race-number and strip textures (64 rows, makes 0-3), a
// body with four wheels, and the four parts that show them, part 21 with one mesh in both slots.
Kd3dModel StripCarModel() {
    auto picture = [](int w, int h, uint32_t ink) {
        return EncodeBmp(
            MakeBmpPicture(w, h, 8, {0, ink}, [](int x, int y) { return uint32_t((x ^ y) & 1); }));
    };
    Kd3dModel m;
    m.textures = {{"num10", picture(8, 8, 0xFFFFFF)},
                  {"num20", picture(8, 8, 0xFFFF00)},
                  {"ListA", picture(128, 64, 0x4040C0)},
                  {"ListB", picture(128, 64, 0xC04040)}};
    Kd3dMesh body, wheel;
    body.name = "SBODY", wheel.name = "SWHEEL";
    AddKd3dBox(body, 0x10000, 0x8000, 0x20000, -1, 0xC02020);
    AddKd3dBox(wheel, 0x2000, 0x4000, 0x4000, -1, 0x202020);
    m.meshes = {body, wheel};
    // Part 9 shows the number, 15 the number and ListB, 16 the number and ListA, 21 ListA.
    const std::pair<uint32_t, std::vector<int16_t>> parts[] = {
        {9, {0}}, {15, {0, 3}}, {16, {0, 2}}, {21, {2}}};
    Kd3dNode top;
    top.slots = {0};
    m.nodes.push_back(top);
    Kd3dNode bodyNode;
    bodyNode.parent = 0, bodyNode.flags = 300, bodyNode.slots = {0};
    m.nodes.push_back(bodyNode);
    for (uint32_t w = 1; w <= 4; ++w) {
        Kd3dNode n;
        n.parent = 0, n.flags = w, n.slots = {1};
        n.matrix = Kd3dTranslation(w & 1 ? 0x10000 : -0x10000, -0x6000, w <= 2 ? 0x18000 : -0x18000);
        m.nodes.push_back(n);
    }
    for (const auto& [id, textures] : parts) {
        Kd3dMesh part;
        part.name = "SP" + std::to_string(id);
        for (size_t k = 0; k < textures.size(); ++k)
            AddKd3dQuad(part, int32_t(k) * 0x8000, 0, 0x4000, textures[k], 0x808080);
        Kd3dNode n;
        n.parent = 1, n.flags = id;
        const uint16_t slot = uint16_t(m.meshes.size());
        n.slots = id == 21 ? std::vector<uint16_t>{slot, slot} : std::vector<uint16_t>{slot};
        m.meshes.push_back(part);
        m.nodes.push_back(n);
    }
    return m;
}

// The car loaders' name strips: the race byte, the strip picture's length, the picture, the model.
void SeedCarStrips() {
    auto input = [](uint8_t race, const Bytes& picture, const Bytes& model) {
        Bytes b{race, uint8_t(picture.size()), uint8_t(picture.size() >> 8)};
        b.insert(b.end(), picture.begin(), picture.end());
        b.insert(b.end(), model.begin(), model.end());
        return b;
    };
    const Bytes strips = SampleLowImageItems()[3].bytes, car = EncodeKd3d(StripCarModel());
    Seed("carstrips", "championship", input(0x00, strips, car));
    Seed("carstrips", "championship-special-vehicle", input(0x80, strips, car));
    Seed("carstrips", "four-players-one-make", input(0x03, strips, car));
    Seed("carstrips", "two-players-make-2", input(0x21, strips, car));
    Seed("carstrips", "time-trial-narrow", input(0x1C, strips, car));
    // Damaged: a strip picture of fewer rows than the makes take, a model cut in its meshes, and a
    // car without strip textures or strip parts.
    const Bytes shortStrips =
        EncodeBmp(MakeBmpPicture(128, 8, 8, {0, 0xFFFFFF}, [](int x, int) { return uint32_t(x & 1); }));
    Seed("carstrips", "short-strip-picture", input(0x03, shortStrips, car));
    Seed("carstrips", "cut-model", input(0x01, strips, Bytes(car.begin(), car.begin() + car.size() * 3 / 4)));
    Seed("carstrips", "no-strip-parts", input(0x02, strips, EncodeKd3d(SampleCarModel(0))));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed OUT\n");
        return 2;
    }
    gOut = argv[1];
    SeedSettingsAndPacks();
    SeedModels();
    SeedCircuits();
    SeedSounds();
    SeedInput();
    SeedPictures();
    SeedSystemFiles();
    SeedDriver();
    SeedGameFiles();
    SeedCarStrips();
    return 0;
}
