// Writes the first inputs of every fuzz target from the sample-disc writers, one file each, into
// OUT/TARGET/; tools/fuzz.sh --seed merges them into the corpora.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/kd3dwriter.h"
#include "tools/makedisc/palwriter.h"
#include "tools/makedisc/szddwriter.h"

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed OUT\n");
        return 2;
    }
    gOut = argv[1];
    GameInfo record = {};
    SetDefaultGameInfo(&record);
    BackUpRaceSettings(&record);
    Seed("config", "defaults",
         Bytes(reinterpret_cast<uint8_t*>(&record), reinterpret_cast<uint8_t*>(&record + 1)));

    const Bytes pack = BuildBfpPack({{"FIRST", Text("one")}, {"EMPTY", {}}, {"THIRD", Bytes(40, 7)}});
    Seed("pack", "whole", Prefixed(0, pack));
    Seed("pack", "streamed", Prefixed(1, pack));

    Seed("kd3d", "car-private", Prefixed(0, EncodeKd3d(SampleCarModel(2))));
    Seed("kd3d", "car-shared", Prefixed(1, EncodeKd3d(SampleCarModel(1))));
    Seed("kd3d", "track", Prefixed(2, EncodeKd3d(SampleTrackModel(2, 2))));
    Seed("kd3d", "sky", Prefixed(3, EncodeKd3d(SampleSkyModel())));
    Seed("kd3d", "far", Prefixed(4, EncodeKd3d(SampleCarModel(2))));

    Seed("palette", "sample", BuildRiffPalette(SamplePalette(200, 100, 50)));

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

    Seed("profile", "crlf",
         Prefixed(0, Text("; settings\r\n[a]\r\nk=v\r\nJ = \"two words\" \r\n\r\n[B]\r\nk=1\r\n")));
    Seed("profile", "lf", Prefixed(5, Text("[setup95]\nNewKey=old\nx y=z\n")));
    Seed("profile", "cr", Prefixed(2, Text("[a]\rk=v\r")));

    Seed("registry", "sample",
         Text("[HKEY_LOCAL_MACHINE\\Software\\Tarrasek]\nInstallDir=sz:C:\\TARRASEK\\\nCount=dword:0000002a\n"
              "Blob=hex:01,02,ff\n\n[HKEY_CURRENT_USER\\Control Panel\\Display]\n"));

    Seed("script", "keys",
         Text("# a demonstration\n0 key down RETURN\n2 key up RETURN\n10 key down ESCAPE\n"
              "12 joy 0 axis 100 -100\n13 joy 0 button 1 down\n"));

    const std::string text = "line one of the toolkit\r\nline two of the toolkit\r\n          blanks\r\n";
    Seed("szdd", "expand",
         Prefixed(0, SzddCompress(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 'T')));
    Seed("szdd", "roundtrip", Prefixed(1, Text(text)));
    return 0;
}
