/*
 * Imitates an audio CD from a folder: a manifest gives the tracks their places on the disc, and a
 * track may name a WAV to be heard. gCd holds the one disc, and its handle is valid while it is
 * open. Play time is measured on the platform clock, apart from the sound, so a track without a
 * readable file still plays for its full length in silence. The mixer reads straight from
 * gCd.sound, so Stop has to run before those bytes are changed or freed.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "platform/sound/mixer.h"
#include "platform/sound/testing.h"
#include "platform/sound/wav.h"
#include "platform/win32/clock.h"
#include "platform/win32/hostfiles.h"

struct REDBOOK {
    int32_t unused;
};

namespace {

constexpr int kMaxTracks = 99;
constexpr size_t kMaxLine = 512;
constexpr long kMaxTrackFileBytes = 64L << 20;

struct Track {
    uint32_t number;
    uint32_t start, end; // milliseconds from the start of the disc
    std::string file;
};

// playStart and playEnd are disc positions in milliseconds, both 0 when stopped. sound must
// outlive the mixer's use of it.
struct Cd {
    int32_t open;
    REDBOOK handle;
    std::string folder;
    std::vector<Track> tracks;
    int32_t volume;
    uint32_t playStart, playEnd;
    uint64_t startedAt; // clock counts
    int32_t playing;
    std::vector<uint8_t> sound; // the playing track's WAV image
};
Cd gCd;

uint64_t NowMs() {
    return PlatformMillisecondsFromCounts(PlatformClockPeek());
}

// TRACKS.TXT: "NUMBER MILLISECONDS [FILE]" a line, numbers rising; '#' lines and blanks skipped. A line
// that does not read ends the list there.
void ReadManifest(const std::string& folder) {
    FILE* f = PlatformOpenRegularStream((folder + "/TRACKS.TXT").c_str());
    if (!f) return;
    char line[kMaxLine];
    uint32_t position = 0;
    while (std::fgets(line, sizeof line, f) && gCd.tracks.size() < size_t(kMaxTracks)) {
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r') continue;
        char* end = nullptr;
        long number = std::strtol(line, &end, 10);
        if (end == line) break;
        char* lengthEnd = nullptr;
        long length = std::strtol(end, &lengthEnd, 10);
        // At most 80 minutes a line and 99 tracks add up to 475,200,000 ms, so position stays
        // within 32 bits.
        if (lengthEnd == end || number < 1 || number > kMaxTracks || length < 0 || length > 80L * 60 * 1000)
            break;
        // A repeated or falling number ends the list.
        if (!gCd.tracks.empty() && uint32_t(number) <= gCd.tracks.back().number) break;
        char name[kMaxLine] = "";
        // The name ends at the first blank. Its array is as large as the line, so 511 characters
        // and the terminator fit. A missing or refused name keeps the track, without sound.
        if (std::sscanf(lengthEnd, "%511s", name) != 1) name[0] = 0;
        if (std::strchr(name, '/') || std::strstr(name, "..")) name[0] = 0; // files of the folder only
        // Tracks lie end to end: lengths of 1000 and 2000 give 0-1000 and 1000-3000. A skipped
        // number takes up no time.
        gCd.tracks.push_back(Track{uint32_t(number), position, position + uint32_t(length), name});
        position += uint32_t(length);
    }
    std::fclose(f);
}

// Leaves gCd.sound empty when the file is missing, empty, over the size limit or cut short in
// reading. Call it after Stop, because clearing and resizing invalidate the pointer the mixer
// held.
void LoadTrackSound(const Track& t) {
    gCd.sound.clear();
    if (t.file.empty()) return;
    FILE* f = PlatformOpenRegularStream((gCd.folder + "/" + t.file).c_str());
    if (!f) return;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0 && size <= kMaxTrackFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
            gCd.sound.resize(size_t(size));
            if (std::fread(gCd.sound.data(), 1, gCd.sound.size(), f) != gCd.sound.size()) gCd.sound.clear();
        }
    }
    std::fclose(f);
}

void Stop() {
    gCd.playing = 0;
    gCd.playStart = gCd.playEnd = 0;
    MixerCdStop();
}

bool Valid(HREDBOOK cd) {
    return cd == &gCd.handle && gCd.open;
}

} // namespace

HREDBOOK AIL_redbook_open(uint32_t drive) {
    const char* folder = std::getenv("PLATFORM_CDAUDIO");
    if (drive != 0 || !folder || !*folder) return nullptr;
    // A second open answers the same handle and leaves the disc and its playback as they are.
    if (gCd.open) return &gCd.handle;
    gCd = Cd{};
    gCd.folder = folder;
    ReadManifest(gCd.folder);
    // With no tracks open stays 0, so a later call reads the manifest again.
    if (gCd.tracks.empty()) return nullptr;
    gCd.open = 1;
    gCd.volume = 127;
    return &gCd.handle;
}

void AIL_redbook_close(HREDBOOK cd) {
    if (!Valid(cd)) return;
    Stop();
    gCd = Cd{};
}

// A bad handle or unknown track gives 0 for both.
void AIL_redbook_track_info(HREDBOOK cd, uint32_t track, uint32_t* start, uint32_t* end) {
    uint32_t s = 0, e = 0;
    if (Valid(cd)) {
        for (const Track& t : gCd.tracks)
            if (t.number == track) {
                s = t.start;
                e = t.end;
            }
    }
    if (start) *start = s;
    if (end) *end = e;
}

uint32_t AIL_redbook_play(HREDBOOK cd, uint32_t start, uint32_t end) {
    if (!Valid(cd) || end <= start) return 0;
    // What is due of the old track is mixed before Stop takes it away.
    MixerAdvance();
    Stop();
    gCd.playStart = start;
    gCd.playEnd = end;
    gCd.startedAt = PlatformClockPeek();
    gCd.playing = 1;
    for (const Track& t : gCd.tracks) {
        // end is exclusive, so a position on the border belongs to the later track.
        if (start >= t.start && start < t.end) {
            LoadTrackSound(t);
            WavInfo info;
            if (!gCd.sound.empty() && ParseWav(gCd.sound.data(), gCd.sound.size(), &info))
                MixerCdPlay(info.data, info, start - t.start);
            break;
        }
    }
    MixerCdVolume(gCd.volume);
    return 1;
}

uint32_t AIL_redbook_stop(HREDBOOK cd) {
    if (!Valid(cd)) return 0;
    MixerAdvance();
    Stop();
    return 1;
}

uint32_t AIL_redbook_status(HREDBOOK cd) {
    if (!Valid(cd)) return REDBOOK_ERROR;
    MixerAdvance();
    // The end of play is noticed here, when the status is asked for: a play from 2000 to 5000 is
    // over once 3000 ms have passed since startedAt.
    if (gCd.playing && NowMs() - PlatformMillisecondsFromCounts(gCd.startedAt) >= gCd.playEnd - gCd.playStart)
        Stop();
    return gCd.playing ? REDBOOK_PLAYING : REDBOOK_STOPPED;
}

int32_t AIL_redbook_set_volume(HREDBOOK cd, int32_t volume) {
    if (!Valid(cd)) return 0;
    MixerAdvance();
    // The clamped value is kept in gCd, and the next play hands it to the mixer again.
    gCd.volume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
    MixerCdVolume(gCd.volume);
    return gCd.volume;
}

void RedbookReset() {
    gCd = Cd{};
}

void PlatformTestCdState(PlatformCdState* out) {
    if (!out) return;
    // Asked first, because the status call may stop a finished play and so set playStart and
    // playEnd to 0.
    uint32_t status = gCd.open ? AIL_redbook_status(&gCd.handle) : REDBOOK_ERROR;
    *out = PlatformCdState{gCd.open, gCd.volume, gCd.playStart, gCd.playEnd, status};
}
