// Hostile discs: every file a race reads on the sample disc, corrupted in a few ways (cut short, a run
// of random bytes, extreme words in its header and inside the items that hold coordinates), each copy
// on a disc of its own and run through the race runner under the sanitizers, each copy a case of its
// own so that CTest runs them side by side. Every run must end within its bound with the race's results or
// with a refusal box that names the file, never with a sanitizer report, a crash or a race that does not end.
// The files the front end's start reads (the films, the track models, the palettes) go the same way through
// the game itself: a film that cannot be played is passed over, anything else reaches the language page or is
// refused by name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/e2e/gamerun.h"

using namespace e2e;

namespace {

constexpr int kParallel = 6;      // the front end's runs at once
constexpr int kWallSeconds = 600; // a run its own clock limit does not end (a hang) is killed
constexpr uint32_t kExtremes[] = {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0, 0x40000000u, 0xC0000000u};

enum Kind { CUT, RANDOM_RUN, HEADER_WORDS, ITEM_WORDS, EMPTY, RIFF_WORD };
const char* const kKindNames[] = {"cut short",          "a random run", "extreme header words",
                                  "extreme item words", "empty",        "a damaged RIFF word"};

// A file the race reads, from the CD folder, and the render mode and screen size that read it. The
// races run at 320x240 where the file allows, a quarter of the pixels to draw under the sanitizers.
struct RaceFile {
    const char* path;
    const char* mode;
    bool pack;
    std::vector<int> coordinateItems; // the items holding coordinates; empty: any item
    const char* resolution = "0";     // 320x240
};

const std::vector<RaceFile>& RaceFiles() {
    static const std::vector<RaceFile> files = {
        {"DATA/HARLKEEP.BFP", "4", true, {0, 1, 2, 3}}, // surface, AI line, pit line, grid
        {"DATA/HARLFREE.BFP", "4", true, {}},
        {"DATA/HARLHOR.BFP", "4", true, {}},
        {"DATA/ALLCARS.BFP", "4", true, {}},
        {"DATA/CONFIG.BFP", "4", true, {0}},
        {"DATA/IMAGE640.BFP", "4", true, {}, "1"}, // read by screens wider than 320
        {"DATA/IMAGE320.BFP", "4", true, {}},
        {"DATA/LOWIMAGE.BFP", "4", true, {}},
        {"DATA/SOUNDDRY.BFP", "4", true, {}},
        {"IMAGES/GAMEPAL.PAL", "1", false, {}}, // read by the 8-bit display only
    };
    return files;
}

std::string Name(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

void PutWord(std::string& bytes, size_t at, uint32_t word) {
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = char(word >> (8 * i));
}
uint32_t GetWord(const std::string& bytes, size_t at) {
    uint32_t w = 0;
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) w |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return w;
}

// An item's place in a pack: after the 12-byte header, 24-byte index entries (a 16-byte name, the
// offset from the data area's start, the size), then the data area.
bool PackItem(const std::string& pack, int item, size_t* start, size_t* size) {
    const uint32_t count = GetWord(pack, 0);
    if (item < 0 || uint32_t(item) >= count || 12 + 24 * size_t(count) > pack.size()) return false;
    const size_t entry = 12 + 24 * size_t(item);
    *start = 12 + 24 * size_t(count) + GetWord(pack, entry + 16);
    *size = GetWord(pack, entry + 20);
    return *size >= 4 && *start + *size <= pack.size();
}

std::string Corrupt(const RaceFile& file, const std::string& clean, Kind kind, int item,
                    std::mt19937& random) {
    std::string bytes = clean;
    auto below = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    auto extreme = [&] { return kExtremes[below(std::size(kExtremes))]; };
    switch (kind) {
    case CUT:
        bytes.resize(below(bytes.size()));
        break;
    case EMPTY:
        bytes.clear();
        break;
    case RIFF_WORD:
        bytes[0] = 'X';
        break;
    case RANDOM_RUN: {
        const size_t length = 16 + below(2048);
        for (size_t at = below(bytes.size()), end = std::min(bytes.size(), at + length); at < end; ++at)
            bytes[at] = char(random());
        break;
    }
    case HEADER_WORDS: {
        // The pack's three header words and its index's offsets and sizes; the palette's RIFF sizes.
        std::vector<size_t> words;
        if (file.pack) {
            words = {0, 4, 8};
            const uint32_t count = GetWord(clean, 0);
            for (uint32_t i = 0; i < count && 12 + 24 * size_t(i + 1) <= clean.size(); ++i)
                words.insert(words.end(), {12 + 24 * size_t(i) + 16, 12 + 24 * size_t(i) + 20});
        } else {
            words = {4, 16, 20};
        }
        for (int n = 0; n < 2; ++n) PutWord(bytes, words[below(words.size())], extreme());
        break;
    }
    case ITEM_WORDS: {
        size_t start = 24, size = bytes.size() > 24 ? bytes.size() - 24 : 0; // the palette's entries
        if (file.pack) {
            const uint32_t count = GetWord(clean, 0);
            if (item < 0) item = int(below(count));
            if (!PackItem(clean, item, &start, &size)) return bytes;
        }
        for (int n = 0; n < 12; ++n) PutWord(bytes, start + 4 * below(size / 4), extreme());
        break;
    }
    }
    return bytes;
}

// The refusal box a run printed, on one line: its text goes on below its first line, the file's name
// among it.
std::string BoxLine(const std::string& err) {
    const size_t box = err.find("[Run-Time Error!]");
    if (box == std::string::npos) return "";
    const size_t end = err.find("\n\n", box);
    std::string shown = err.substr(box, end == std::string::npos ? std::string::npos : end - box);
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    return shown;
}

struct Copy {
    const RaceFile* file = nullptr; // none: the race's files alone, uncorrupted
    std::string what;               // for the failure messages
    fs::path disc;
    Child child;
    std::chrono::steady_clock::time_point started;
    int exitCode = -1;
    bool killed = false;
};

// A disc holding the race's files alone, linked to the clean disc's, with one file replaced.
fs::path MakeRaceDisc(const fs::path& clean, const fs::path& root, const RaceFile* replaced,
                      const std::string& bytes) {
    fs::create_directories(root / "install");
    for (const RaceFile& f : RaceFiles()) {
        const fs::path to = root / "cd" / f.path;
        fs::create_directories(to.parent_path());
        if (&f != replaced) {
            fs::create_hard_link(clean / "cd" / f.path, to);
            continue;
        }
        std::ofstream out(to, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    return root;
}

// A run's own folders beside its logs, as environment words: the runtime folder (the owner's alone, as
// a runtime folder must be) and the state folder.
std::vector<std::string> RunFolders(const Sandbox& box, const std::string& name) {
    const fs::path runtime = box.root / (name + ".runtime"), state = box.root / (name + ".state");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(state);
    return {"XDG_RUNTIME_DIR=" + runtime.string(), "XDG_STATE_HOME=" + state.string()};
}

void StartCopy(const Sandbox& box, Copy& c, int index) {
    const std::string name = "run" + std::to_string(index);
    const std::vector<std::string> folders = RunFolders(box, name);
    // The after-race list skipped as a player does, at its pair of presses after the list stands, or
    // at a later pair when the copy's race runs longer.
    const fs::path keys = box.root / (name + ".keys");
    std::ofstream(keys) << SkipTheList(1790, 240 * 30);
    const fs::path outPath = box.root / (name + ".out");
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    c.child = Start(box, name,
                    {(c.disc / "install").string() + "/", (c.disc / "cd").string() + "/",
                     c.file ? c.file->mode : "4", "--laps", "1", "--seed", "5", "--resolution",
                     c.file ? c.file->resolution : "0"},
                    {"PLATFORM_SECONDS=240", "PLATFORM_INPUT=" + keys.string(), folders[0], folders[1]}, -1,
                    out, "racerun");
    if (out >= 0) close(out);
    c.started = std::chrono::steady_clock::now();
}

// Runs the copies side by side, kParallel at a time, each until it ends or its wall bound kills it.
template <typename CopyT, typename StartFn>
void RunSideBySide(const std::vector<CopyT*>& copies, int wallSeconds, StartFn start) {
    size_t next = 0;
    std::vector<CopyT*> active;
    while (next < copies.size() || !active.empty()) {
        while (next < copies.size() && active.size() < size_t(kParallel)) {
            start(*copies[next], int(next));
            active.push_back(copies[next++]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (size_t k = 0; k < active.size();) {
            CopyT& c = *active[k];
            int code = ::child::Wait(c.child.pid, 0);
            if (code < 0 && ::child::Running(c.child.pid)) {
                if (std::chrono::steady_clock::now() - c.started <= std::chrono::seconds(wallSeconds)) {
                    ++k;
                    continue;
                }
                code = ::child::Kill(c.child.pid);
                c.killed = true;
            }
            c.exitCode = code;
            const auto took = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - c.started);
            std::printf("%s: ran %lld s\n", c.what.c_str(), static_cast<long long>(took.count()));
            active.erase(active.begin() + long(k));
        }
    }
}

void RunCopy(const Sandbox& box, Copy& c) {
    RunSideBySide(std::vector<Copy*>{&c}, kWallSeconds,
                  [&](Copy& copy, int index) { StartCopy(box, copy, index); });
}

void CheckCopy(const Copy& c) {
    SCOPED_TRACE(c.what);
    const std::string err = ReadAll(c.child.errPath);
    fs::path outPath = c.child.errPath;
    const std::string out = ReadAll(outPath.replace_extension(".out"));
    const std::string tail = err.size() > 3000 ? err.substr(err.size() - 3000) : err;
    std::printf("%-48s exit %3d  %s\n", c.what.c_str(), c.exitCode, BoxLine(err).c_str());
    EXPECT_FALSE(c.killed) << "did not end within " << kWallSeconds << " s\n" << tail;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << tail;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << tail;
    if (!c.file) {
        EXPECT_EQ(c.exitCode, 0) << tail;
        EXPECT_NE(out.find("place car driver"), std::string::npos) << out;
        return;
    }
    if (c.exitCode == 0) {
        EXPECT_NE(out.find("place car driver"), std::string::npos) << out;
        return;
    }
    EXPECT_EQ(c.exitCode, 1) << tail;
    const size_t box = err.find("[Run-Time Error!]");
    ASSERT_NE(box, std::string::npos) << tail;
    EXPECT_NE(err.find(Name(c.file->path), box), std::string::npos) << "the refusal names no file\n" << tail;
}

// A corrupted copy of a race file: the file, how it is corrupted, and the item for ITEM_WORDS (-1:
// any).
struct Plan {
    size_t file;
    Kind kind;
    int item;
};

// Every copy, file by file in the list's order: cut short, a random run, extreme header words, and
// extreme words in each coordinate item (or in any one item).
const std::vector<Plan>& Plans() {
    static const std::vector<Plan> plans = [] {
        std::vector<Plan> all;
        for (size_t n = 0; n < RaceFiles().size(); ++n) {
            const RaceFile& f = RaceFiles()[n];
            all.insert(all.end(), {{n, CUT, -1}, {n, RANDOM_RUN, -1}, {n, HEADER_WORDS, -1}});
            if (f.coordinateItems.empty()) all.push_back({n, ITEM_WORDS, -1});
            for (int item : f.coordinateItems) all.push_back({n, ITEM_WORDS, item});
        }
        return all;
    }();
    return plans;
}

// The gtest name of a copy: the file's name, the dot an underscore, and the corruption.
std::string CaseName(const testing::TestParamInfo<size_t>& info) {
    static const char* const kKindWords[] = {"Cut",       "RandomRun", "HeaderWords",
                                             "ItemWords", "Empty",     "RiffWord"};
    static_assert(std::size(kKindWords) == std::size(kKindNames));
    const Plan& plan = Plans()[info.param];
    std::string name = Name(RaceFiles()[plan.file].path) + "_" + kKindWords[plan.kind];
    if (plan.item >= 0) name += std::to_string(plan.item);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

} // namespace

// The race's files alone are enough for the race: the list holds every file it needs.
TEST(CorruptDisc, TheRaceFilesAloneRunToTheResults) {
    Sandbox box;
    Copy c;
    c.what = "the race's files alone";
    c.disc = MakeRaceDisc(box.root / "disc", box.root / "d0", nullptr, {});
    RunCopy(box, c);
    CheckCopy(c);
}

// Every copy's bytes, drawn in the plans' order from one generator up to the last copy asked for, so
// that each copy is the same whichever copies a run takes.
std::vector<std::string> CorruptedCopies(const fs::path& clean, size_t last) {
    std::mt19937 random(20261218);
    std::vector<std::string> copies;
    for (size_t n = 0; n <= last; ++n) {
        const Plan& plan = Plans()[n];
        const RaceFile& f = RaceFiles()[plan.file];
        const std::string bytes = ReadAll(clean / "cd" / f.path);
        EXPECT_GT(bytes.size(), 64u) << f.path;
        copies.push_back(Corrupt(f, bytes, plan.kind, plan.item, random));
    }
    return copies;
}

Copy PrepareCopy(const fs::path& clean, const fs::path& root, size_t n, const std::string& corrupted) {
    const Plan& plan = Plans()[n];
    Copy c;
    c.file = &RaceFiles()[plan.file];
    c.what = std::string(c.file->path) + ", " + kKindNames[plan.kind] +
             (plan.item >= 0 ? " in item " + std::to_string(plan.item) : "");
    c.disc = MakeRaceDisc(clean, root, c.file, corrupted);
    return c;
}

// Each copy is a case of its own, so that CTest runs the race files' copies side by side. A run of the
// whole program runs the copies it selected side by side before their cases, which then check them.
class CorruptRaceFile : public testing::TestWithParam<size_t> {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite() {
        Ran().clear();
        Box().reset();
    }
    static std::map<size_t, Copy>& Ran() {
        static std::map<size_t, Copy> ran;
        return ran;
    }
    static std::unique_ptr<Sandbox>& Box() {
        static std::unique_ptr<Sandbox> box;
        return box;
    }
};

void CorruptRaceFile::SetUpTestSuite() {
    std::vector<size_t> selected;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (std::string(suite.name()) != "CorruptDisc/CorruptRaceFile") continue;
        for (int j = 0; j < suite.total_test_count(); ++j)
            if (suite.GetTestInfo(j)->should_run())
                selected.push_back(std::stoul(suite.GetTestInfo(j)->value_param()));
    }
    if (selected.size() < 2) return;
    Box() = std::make_unique<Sandbox>("CorruptDisc.CorruptRaceFile.ahead");
    const fs::path clean = Box()->root / "disc";
    const std::vector<std::string> bytes =
        CorruptedCopies(clean, *std::max_element(selected.begin(), selected.end()));
    std::vector<Copy*> copies;
    for (size_t n : selected) {
        Ran()[n] = PrepareCopy(clean, Box()->root / ("d" + std::to_string(n)), n, bytes[n]);
        copies.push_back(&Ran()[n]);
    }
    RunSideBySide(copies, kWallSeconds, [](Copy& c, int index) { StartCopy(*Box(), c, index); });
}

TEST_P(CorruptRaceFile, EndsWithResultsOrARefusalNamingIt) {
    if (const auto ran = Ran().find(GetParam()); ran != Ran().end()) {
        CheckCopy(ran->second);
        return;
    }
    Sandbox box;
    const fs::path clean = box.root / "disc";
    Copy c = PrepareCopy(clean, box.root / "d1", GetParam(), CorruptedCopies(clean, GetParam())[GetParam()]);
    RunCopy(box, c);
    CheckCopy(c);
}

INSTANTIATE_TEST_SUITE_P(CorruptDisc, CorruptRaceFile, testing::Range(size_t(0), Plans().size()), CaseName);

namespace {

constexpr int kFrontEndWallSeconds = 240;

// A file the front end's start reads from the CD folder, and the ways it is corrupted.
struct FrontEndFile {
    const char* path;
    bool pack;
    std::vector<Kind> kinds;
};

const std::vector<FrontEndFile>& FrontEndFiles() {
    const std::vector<Kind> film = {EMPTY, CUT, RIFF_WORD, HEADER_WORDS, RANDOM_RUN};
    const std::vector<Kind> palette = {CUT, HEADER_WORDS, RANDOM_RUN};
    static const std::vector<FrontEndFile> files = {
        {"video/lumvex.avi", false, film},
        {"video/pc1-qvb.avi", false, film},
        {"DATA/LILTRAX.BFP", true, {CUT, RANDOM_RUN, HEADER_WORDS, ITEM_WORDS}},
        {"FE/IMAGES/TITLE.PAL", false, palette},
        {"FE/IMAGES/CPYRIGHT.PAL", false, palette},
        // The colour scheme's palette: one of the eight, drawn at the start.
        {"FE/IMAGES/ORLA.PAL", false, {CUT}},
        {"FE/IMAGES/DELAUNE.PAL", false, {CUT}},
        {"FE/IMAGES/KESTA.PAL", false, {CUT}},
        {"FE/IMAGES/HALDE.PAL", false, {CUT}},
        {"FE/IMAGES/ROVEL.PAL", false, {CUT}},
        {"FE/IMAGES/TAKARI.PAL", false, {CUT}},
        {"FE/IMAGES/CORVIAS.PAL", false, {CUT}},
        {"FE/IMAGES/VANTA.PAL", false, {CUT}},
    };
    return files;
}

struct FrontEndCopy {
    const FrontEndFile* file;
    std::string what;
    fs::path disc;
    Child child;
    std::chrono::steady_clock::time_point started;
    int exitCode = -1;
    bool killed = false;
};

// The whole disc: the CD folder linked to the clean one's but for the replaced file, the installation
// folder a copy of its own.
fs::path MakeFrontEndDisc(const fs::path& clean, const fs::path& root, const FrontEndFile* replaced,
                          const std::string& bytes) {
    fs::create_directories(root);
    fs::copy(clean / "install", root / "install", fs::copy_options::recursive);
    fs::copy(clean / "cd", root / "cd", fs::copy_options::recursive | fs::copy_options::create_hard_links);
    if (replaced) {
        const fs::path to = root / "cd" / replaced->path;
        fs::remove(to); // a link to the clean disc's file: never written through
        std::ofstream out(to, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    return root;
}

void StartFrontEndCopy(const Sandbox& box, FrontEndCopy& c, int index) {
    const std::string name = "fe" + std::to_string(index);
    const std::vector<std::string> folders = RunFolders(box, name);
    c.child = Start(box, name, {(c.disc / "install").string() + "/", (c.disc / "cd").string() + "/", "4"},
                    {"PLATFORM_SECONDS=20", folders[0], folders[1]});
    c.started = std::chrono::steady_clock::now();
}

} // namespace

TEST(CorruptDisc, EveryFrontEndStartFileCorruptedIsPassedOverOrRefusedByName) {
    Sandbox box;
    const fs::path clean = box.root / "disc";
    std::mt19937 random(20261219);
    std::vector<FrontEndCopy> copies;
    auto add = [&](const FrontEndFile* file, const std::string& what, const std::string& bytes) {
        FrontEndCopy c;
        c.file = file, c.what = what;
        c.disc = MakeFrontEndDisc(clean, box.root / ("fe-disc" + std::to_string(copies.size())), file, bytes);
        copies.push_back(c);
    };
    add(nullptr, "the clean disc", {});
    for (const FrontEndFile& f : FrontEndFiles()) {
        const std::string bytes = ReadAll(clean / "cd" / f.path);
        ASSERT_GT(bytes.size(), 64u) << f.path;
        const RaceFile as = {f.path, "4", f.pack, {}};
        for (Kind kind : f.kinds)
            add(&f, std::string(f.path) + ", " + kKindNames[kind], Corrupt(as, bytes, kind, -1, random));
    }

    std::vector<FrontEndCopy*> run;
    for (FrontEndCopy& c : copies) run.push_back(&c);
    RunSideBySide(run, kFrontEndWallSeconds,
                  [&](FrontEndCopy& c, int index) { StartFrontEndCopy(box, c, index); });

    for (const FrontEndCopy& c : copies) {
        SCOPED_TRACE(c.what);
        const std::string err = ReadAll(c.child.errPath), log = ReadAll(c.child.logPath);
        const std::string tail = err.size() > 3000 ? err.substr(err.size() - 3000) : err;
        const size_t box = err.find("[Run-Time Error!]");
        std::printf("%-48s exit %3d  %s\n", c.what.c_str(), c.exitCode, BoxLine(err).c_str());
        EXPECT_FALSE(c.killed) << "did not end within " << kFrontEndWallSeconds << " s\n" << tail;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << tail;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << tail;
        const bool film = c.file && std::string(c.file->path).rfind("video/", 0) == 0;
        if (!c.file || film || c.exitCode == 0) {
            EXPECT_EQ(c.exitCode, 0) << tail;
            EXPECT_NE(log.find("screen 0 -> 35\n"), std::string::npos) << "the language page never came";
            continue;
        }
        EXPECT_EQ(c.exitCode, 1) << tail;
        ASSERT_NE(box, std::string::npos) << tail;
        EXPECT_NE(err.find(Name(c.file->path), box), std::string::npos) << "the refusal names no file\n"
                                                                        << tail;
    }
}
