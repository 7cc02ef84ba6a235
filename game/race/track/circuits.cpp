/*
 * Makes the folder and pack names of a circuit from two tables indexed by circuit number. Each
 * public getter passes its own slot to one shared formatter, so names of different kinds can be
 * held side by side, while a second call of the same kind overwrites the first.
 */
#include "game/race/track/circuits.h"

#include <cstdio>

namespace {

constexpr const char* kPrefixes[kCircuits] = {"HARL", "CALD", "BRAX", "TALL", "WYBE",
                                              "HARS", "TOLL", "BALL", "PELL", "MOSS"};
constexpr const char* kFolders[kCircuits] = {"HARTLEIG\\", "CALDBGP\\",  "BRAXHOLM\\", "TALLOW\\",
                                             "WYBERN\\",   "HARSHORT\\", "TOLLY\\",    "BALLANTO\\",
                                             "PELLINGT\\", "MOSSGRIT\\"};

// The last name made of each kind; a caller holds its pointer until the next call of that kind.
struct TrackNames {
    char names[4][kTrackNameSize]{};
};
TrackNames s;

// A null kind asks for the folder, otherwise kind is the pack's suffix: circuit 0 with KEEP gives
// DATA\HARLKEEP.BFP. The range test comes first because both tables are indexed unchecked.
const char* TrackName(int32_t slot, int32_t circuit, const char* kind) {
    char* out = s.names[slot];
    if (circuit < 0 || circuit >= kCircuits)
        std::snprintf(out, kTrackNameSize, "bad track number=%d", circuit);
    else if (!kind)
        std::snprintf(out, kTrackNameSize, "%s", kFolders[circuit]);
    else
        std::snprintf(out, kTrackNameSize, "DATA\\%s%s.BFP", kPrefixes[circuit], kind);
    return out;
}

} // namespace

const char* GetTrackFolderName(int32_t circuit) {
    return TrackName(0, circuit, nullptr);
}
const char* GetKeepPackName(int32_t circuit) {
    return TrackName(1, circuit, "KEEP");
}
const char* GetFreePackName(int32_t circuit) {
    return TrackName(2, circuit, "FREE");
}
const char* GetHorizonPackName(int32_t circuit) {
    return TrackName(3, circuit, "HOR");
}
