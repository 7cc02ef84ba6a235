#include "tools/makedisc/disc.h"
#include "tools/makedisc/versioninfo.h"

#include <cstdlib>
#include <filesystem>

#include "tools/makedisc/aviwriter.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/circuitwriter.h"
#include "tools/makedisc/cockpitwriter.h"
#include "tools/makedisc/configwriter.h"
#include "tools/makedisc/fontwriter.h"
#include "tools/makedisc/loadwriter.h"
#include "tools/makedisc/frontendwriter.h"
#include "tools/makedisc/garagewriter.h"
#include "tools/makedisc/kd3dwriter.h"
#include "tools/makedisc/lowimagewriter.h"
#include "tools/makedisc/palwriter.h"
#include "tools/makedisc/racecarwriter.h"
#include "tools/makedisc/speechwriter.h"
#include "tools/makedisc/stagewriter.h"
#include "tools/makedisc/szddwriter.h"
#include "tools/makedisc/wavwriter.h"

namespace {

// The tests make the disc for nearly every case, each case a process of its own under CTest: there
// BREVANOX_SAMPLE_DISC names the disc the build wrote with these same writers (the sample_disc
// target), and a copy of it stands in for writing it all again. 1 when it was copied.
int CopyBuiltDisc(const std::string& root) {
    const char* built = std::getenv("BREVANOX_SAMPLE_DISC");
    if (!built || !*built) return 0;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(built) / "cd", ec)) return 0;
    std::filesystem::create_directories(root, ec);
    if (ec) return 0;
    std::filesystem::copy(
        built, root,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace

int MakeDisc(const std::string& root) {
    if (CopyBuiltDisc(root)) return 1;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(root) / "install", ec);
    if (ec) return 0;
    std::filesystem::create_directories(std::filesystem::path(root) / "cd", ec);
    if (!WriteSamplePacks(root)) return 0;
    if (!WriteSamplePalettes(root)) return 0;
    if (!WriteSampleModels(root)) return 0;
    if (!WriteSampleCarPack(root)) return 0;
    if (!WriteCockpitPacks(root)) return 0;
    if (!WriteSampleCircuit(root)) return 0;
    if (!WriteSampleDriverDisc(root)) return 0;
    if (!WriteDisplayDriverFiles(root)) return 0;
    if (!WriteSampleWindowsFolder(root)) return 0;
    if (!WriteSamplePictures(root)) return 0;
    if (!WriteSampleFonts(root)) return 0;
    if (!WriteSampleLoadingPacks(root)) return 0;
    if (!WriteFrontEndPack(root)) return 0;
    if (!WriteGaragePacks(root)) return 0;
    if (!WriteSampleLowImage(root)) return 0;
    if (!WriteSoundFiles(root)) return 0;
    if (!WriteSpeechFiles(root)) return 0;
    if (!WriteStagePacks(root)) return 0;
    if (!WriteSampleFilms(root)) return 0;
    return ec ? 0 : 1;
}
