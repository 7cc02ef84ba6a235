// The MCI "avivideo" device over our own AVI reader, played on the platform clock as the program
// looks at its messages.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "platform/ddraw/standin.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/paths.h"
#include "platform/winmm.h"
#include "platform/winmm/avi.h"
#include "platform/winmm/testing.h"
#include "platform/win32/hostfiles.h"

namespace {

constexpr int kMaxDevices = 8;
constexpr int kMaxCommands = 256;
constexpr char kDeviceType[] = "avivideo";

// A device in use without driverOnly has both film and file, and the playing code reads film
// without a check. That holds because FilmCommand, where playing gets set, is not reached for a
// driverOnly device. The film's frame offsets point into file, so the two must be replaced
// together.
struct Device {
    int used;
    int driverOnly; // "avivideo" opened by its type: no film
    char name[128];
    std::vector<uint8_t> file;
    std::unique_ptr<AviFilm> film;
    std::vector<uint8_t> rgb; // the frame being shown
    HWND parent;
    HWND window;      // MCI_WINDOW's, else the parent
    int hidden;       // SW_HIDE given
    int shown;        // shown since the first play
    RECT dest;        // left, top, width, height
    int32_t position; // frame, while stopped; the frame play started from, while playing
    int32_t endFrame;
    int playing;
    uint64_t startedAt;
    HWND notifyWindow;  // a play's pending notification, or null
    int32_t shownFrame; // -1: show again
};

std::array<Device, kMaxDevices> gDevices;
std::array<PlatformMciCommand, kMaxCommands> gCommands;
int gCommandCount;
int gHooked;

// Ids are the slot's index plus one, which leaves 0 for "no device". The reference must be to an
// element of gDevices; a local Device would give a meaningless id.
MCIDEVICEID IdOf(const Device& d) {
    return MCIDEVICEID(&d - gDevices.data() + 1);
}

// Null for 0, for an id past the table and for a closed slot. Slots are reused, so an old id can
// later name another film.
Device* DeviceOf(MCIDEVICEID id) {
    if (id < 1 || id > MCIDEVICEID(kMaxDevices) || !gDevices[id - 1].used) return nullptr;
    return &gDevices[id - 1];
}

// Multiplies before dividing, so fractions are dropped once, at the end: 30 frames of 40000
// microseconds are 1200000 microseconds, or 1.2 times the counter frequency.
uint64_t CountsOfFrames(const AviFilm& f, int64_t frames) {
    return uint64_t(frames) * f.nFrameMicroseconds * kPlatformCounterFrequency / 1000000u;
}

// The frame playing now, or the stopped position.
int32_t FrameNow(const Device& d, uint64_t now) {
    if (!d.playing) return d.position;
    // From frame 10 at 40000 microseconds a frame, 100000 microseconds later gives 2 whole frames,
    // so 12. The sum is compared with endFrame in 64 bits, so a long wait cannot overflow the
    // narrower result.
    uint64_t elapsed = now - d.startedAt;
    uint64_t frames = elapsed * 1000000u / kPlatformCounterFrequency / d.film->nFrameMicroseconds;
    uint64_t at = uint64_t(d.position) + frames;
    return at >= uint64_t(d.endFrame) ? d.endFrame : int32_t(at);
}

// The window is cleared before posting, so a play is answered at most once, by whichever comes
// first: its end, an abort or a newer command.
void Notify(Device& d, WPARAM code) {
    if (!d.notifyWindow) return;
    HWND to = d.notifyWindow;
    d.notifyWindow = nullptr;
    PostMessageA(to, MM_MCINOTIFY, code, LPARAM(IdOf(d)));
}

// Draws a frame unless it is the one already on show, which keeps repeated pumps from decoding it
// again; callers set shownFrame to -1 to force a redraw. The end position is one past the last
// frame, so in a film of 100 frames position 100 shows frame 99.
void Show(Device& d, int32_t frame) {
    const AviFilm& f = *d.film;
    if (f.nFrames == 0 || d.hidden || !d.shown) return;
    if (frame >= f.nFrames) frame = f.nFrames - 1;
    if (frame == d.shownFrame) return;
    d.shownFrame = frame;
    d.rgb.resize(size_t(f.nWidth) * size_t(f.nHeight) * 3);
    // A frame that does not decode (another codec, a short chunk) is black.
    if (!DecodeAviFrame(f, d.file.data(), d.file.size(), frame, d.rgb.data()))
        std::fill(d.rgb.begin(), d.rgb.end(), uint8_t(0));
    PlatformShowPicture(d.dest.left, d.dest.top, d.dest.right, d.dest.bottom, d.rgb.data(), f.nWidth,
                        f.nHeight);
}

// Plays on while the program looks at its messages: every look reads the clock, so on the virtual
// clock a program that only spins on its queue still sees the film run.
void Pump() {
    for (Device& d : gDevices) {
        if (!d.used || !d.playing) continue;
        uint64_t now = PlatformClockRead();
        int32_t frame = FrameNow(d, now);
        // Drawn before the end is handled, so a film that ran out between two looks still leaves
        // its closing picture.
        Show(d, frame);
        if (frame >= d.endFrame) {
            d.playing = 0;
            d.position = d.endFrame;
            Notify(d, MCI_NOTIFY_SUCCESSFUL);
        }
    }
}

// Finds the earliest moment a playing film changes its picture; returns 0 with counts untouched
// when nothing plays. Times are measured from the start of the play, not from the last frame, so
// rounding does not add up: started at frame 10 and now at 12, the next is due 3 frames after
// startedAt.
int NextDue(uint64_t* counts) {
    int any = 0;
    uint64_t now = PlatformClockPeek();
    for (const Device& d : gDevices) {
        if (!d.used || !d.playing) continue;
        int32_t frame = FrameNow(d, now);
        uint64_t due = d.startedAt + CountsOfFrames(*d.film, int64_t(frame + 1) - d.position);
        // A film already at its end waits just for Pump to finish it, so it is due at once.
        if (frame >= d.endFrame) due = now;
        if (!any || due < *counts) *counts = due;
        any = 1;
    }
    return any;
}

void Stop(Device& d, uint64_t now) {
    // The position is worked out while playing is still set; afterwards FrameNow would give back
    // the frame the play started from.
    if (d.playing) d.position = FrameNow(d, now);
    d.playing = 0;
}

// A play still pending is dropped without a word: nothing comes for a device that is gone.
void Close(Device& d) {
    // The empty value frees the film and its buffers and marks the slot free.
    d = Device{};
}

// Past 256 commands the caller still gets an entry to fill, but it is a shared spare that is not
// counted. Entries are cleared here because clearing the record just resets the count.
PlatformMciCommand& Record(MCIDEVICEID device, UINT message, DWORD_PTR flags) {
    static PlatformMciCommand spare;
    PlatformMciCommand& c = gCommandCount < kMaxCommands ? gCommands[size_t(gCommandCount++)] : spare;
    c = PlatformMciCommand{};
    c.device = device;
    c.message = message;
    c.flags = DWORD(flags);
    return c;
}

int EndsWithAvi(const char* name) {
    size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".avi") == 0;
}

// Fills the device once the film has been read, so a failure leaves it without a film.
MCIERROR LoadFilm(Device& d, const char* element) {
    char path[4096];
    if (!PlatformResolvePath(element, path, sizeof path)) return MCIERR_FILE_NOT_FOUND;
    FILE* f = PlatformOpenRegularStream(path);
    if (!f) return MCIERR_FILE_NOT_FOUND;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
        // Stops soon after the limit, so a huge file costs at most one block more than
        // kAviMaxFileBytes.
        if (bytes.size() > kAviMaxFileBytes) break;
    }
    std::fclose(f);
    auto film = std::make_unique<AviFilm>();
    if (!ReadAviFilm(bytes.data(), bytes.size(), film.get())) return MCIERR_INVALID_FILE;
    d.file = std::move(bytes);
    // The film's size and frame count are taken before the film is moved into the device.
    d.dest = RECT{0, 0, film->nWidth, film->nHeight};
    d.endFrame = film->nFrames;
    d.film = std::move(film);
    d.shownFrame = -1;
    return 0;
}

MCIERROR Open(DWORD_PTR flags, DWORD_PTR parameters, PlatformMciCommand& c) {
    if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
    auto* p = reinterpret_cast<MCI_OPEN_PARMSA*>(parameters);
    if (flags & MCI_OPEN_TYPE_ID) return MCIERR_INVALID_DEVICE_NAME;
    const char* type = (flags & MCI_OPEN_TYPE) ? p->lpstrDeviceType : nullptr;
    const char* element = (flags & MCI_OPEN_ELEMENT) ? p->lpstrElementName : nullptr;
    const char* alias = (flags & MCI_OPEN_ALIAS) ? p->lpstrAlias : nullptr;
    if ((flags & MCI_OPEN_TYPE) && !type) return MCIERR_MISSING_PARAMETER;
    if ((flags & MCI_OPEN_ELEMENT) && !element) return MCIERR_MISSING_PARAMETER;
    if ((flags & MCI_OPEN_ALIAS) && !alias) return MCIERR_MISSING_PARAMETER;
    if (!type && !element) return MCIERR_MISSING_PARAMETER;
    // Recorded before the checks below, so an open they refuse still shows what it asked for.
    std::snprintf(c.name, sizeof c.name, "%s", element ? element : type);
    if (type && strcasecmp(type, kDeviceType) != 0) return MCIERR_INVALID_DEVICE_NAME;
    if (!type && !EndsWithAvi(element)) return MCIERR_EXTENSION_NOT_FOUND;
    // An alias wins over the file name, and that over the type; this is the name mciGetDeviceIDA
    // finds and duplicates are judged by.
    const char* name = alias ? alias : element ? element : kDeviceType;
    // A long name is refused because a cut one would no longer match what the program looks up.
    if (std::strlen(name) >= sizeof(Device::name)) return MCIERR_INVALID_DEVICE_NAME;
    for (const Device& d : gDevices)
        if (d.used && strcasecmp(d.name, name) == 0) return MCIERR_DEVICE_OPEN;
    Device* free = nullptr;
    for (Device& d : gDevices)
        if (!d.used) {
            free = &d;
            break;
        }
    if (!free) return MCIERR_OUT_OF_MEMORY;
    // Built aside and moved into the table at the end, so a film that fails to load leaves the
    // slot free.
    Device d{};
    d.driverOnly = !element;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    if (element) {
        MCIERROR e = LoadFilm(d, element);
        if (e) return e;
    }
    if (flags & (MCI_DGV_OPEN_WS | MCI_DGV_OPEN_PARENT)) {
        // The digital video block begins with the same fields as the plain open block, so one
        // pointer serves for both; its extra fields are read just when the flags announce them.
        auto* dgv = reinterpret_cast<MCI_DGV_OPEN_PARMSA*>(parameters);
        if (flags & MCI_DGV_OPEN_PARENT) d.parent = dgv->hWndParent;
        c.window = d.parent;
    }
    d.window = d.parent;
    d.used = 1;
    *free = std::move(d);
    // The id comes from the slot's place in the table, so it is taken from the slot and not from
    // d.
    p->wDeviceID = IdOf(*free);
    // The hook is installed once and stays after the last close; Pump and NextDue skip free slots.
    if (!gHooked) {
        PlatformSetPlaybackHook(Pump, NextDue);
        gHooked = 1;
    }
    return 0;
}

// MCI parameter blocks all start with dwCallback, so any of them can be read as the generic one.
HWND CallbackOf(DWORD_PTR parameters) {
    return parameters ? reinterpret_cast<HWND>(reinterpret_cast<MCI_GENERIC_PARMS*>(parameters)->dwCallback)
                      : nullptr;
}

// A command done at once: with MCI_NOTIFY it supersedes a pending play's notification and notifies
// its own success.
void Done(Device& d, DWORD_PTR flags, DWORD_PTR parameters) {
    if (!(flags & MCI_NOTIFY)) return;
    Notify(d, MCI_NOTIFY_SUPERSEDED);
    if (HWND to = CallbackOf(parameters))
        PostMessageA(to, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, LPARAM(IdOf(d)));
}

// Each case checks its parameters before it changes the device, so a refused command leaves the
// film playing or stopped as it was. The clock is read once, and every step of a command works
// from that time.
MCIERROR FilmCommand(Device& d, UINT message, DWORD_PTR flags, DWORD_PTR parameters, PlatformMciCommand& c) {
    uint64_t now = PlatformClockRead();
    AviFilm& f = *d.film;
    switch (message) {
    case MCI_PLAY: {
        auto* p = reinterpret_cast<MCI_PLAY_PARMS*>(parameters);
        if ((flags & (MCI_FROM | MCI_TO)) && !p) return MCIERR_NULL_PARAMETER_BLOCK;
        // Without MCI_FROM the play goes on from the current frame, and without MCI_TO it runs to
        // the end of the film. A value above the int32 range turns negative and is refused below.
        int32_t from = FrameNow(d, now), to = f.nFrames;
        if (flags & MCI_FROM) from = int32_t(p->dwFrom);
        if (flags & MCI_TO) to = int32_t(p->dwTo);
        if (from < 0 || from > f.nFrames || to < from || to > f.nFrames) return MCIERR_OUTOFRANGE;
        // A play without MCI_NOTIFY leaves an earlier request pending, and that window is told
        // when the new play ends.
        if (flags & MCI_NOTIFY) {
            Notify(d, MCI_NOTIFY_SUPERSEDED);
            d.notifyWindow = CallbackOf(parameters);
        }
        // Position and start time change together, since FrameNow adds the time since startedAt to
        // position.
        d.position = from;
        d.endFrame = to;
        d.startedAt = now;
        d.playing = 1;
        d.shown = 1;
        d.shownFrame = -1;
        Pump(); // the first frame at once; a play with nothing left ends here
        return 0;
    }
    case MCI_PAUSE:
    case MCI_STOP:
        // The pending play is told of the abort first, so Done finds nothing left to supersede and
        // posts just this command's success.
        Notify(d, MCI_NOTIFY_ABORTED);
        Stop(d, now);
        Done(d, flags, parameters);
        return 0;
    case MCI_SEEK: {
        auto* p = reinterpret_cast<MCI_SEEK_PARMS*>(parameters);
        // Exactly one target must be given: none is a missing parameter, two or more are
        // incompatible flags.
        DWORD where = flags & (MCI_SEEK_TO_START | MCI_SEEK_TO_END | MCI_TO);
        if (where != MCI_SEEK_TO_START && where != MCI_SEEK_TO_END && where != MCI_TO)
            return where ? MCIERR_FLAGS_NOT_COMPATIBLE : MCIERR_MISSING_PARAMETER;
        if (where == MCI_TO && !p) return MCIERR_NULL_PARAMETER_BLOCK;
        int32_t to = where == MCI_SEEK_TO_START ? 0 : where == MCI_SEEK_TO_END ? f.nFrames : int32_t(p->dwTo);
        if (to < 0 || to > f.nFrames) return MCIERR_OUTOFRANGE;
        Notify(d, MCI_NOTIFY_ABORTED);
        Stop(d, now);
        // Set after Stop, which writes the frame it stopped at into position.
        d.position = to;
        d.endFrame = f.nFrames;
        Show(d, to);
        Done(d, flags, parameters);
        return 0;
    }
    case MCI_WINDOW: {
        auto* p = reinterpret_cast<MCI_DGV_WINDOW_PARMSA*>(parameters);
        if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
        // A null window gives the film back to its parent.
        if (flags & MCI_DGV_WINDOW_HWND) d.window = p->hWnd ? p->hWnd : d.parent;
        if (flags & MCI_DGV_WINDOW_STATE) {
            // Minimising hides the picture too. Any other state lets it appear even before the
            // first play.
            d.hidden = p->nCmdShow == SW_HIDE || p->nCmdShow == SW_MINIMIZE;
            if (!d.hidden) d.shown = 1;
        }
        c.window = d.window;
        // -1 records that the command carried no show state.
        c.show = (flags & MCI_DGV_WINDOW_STATE) ? int(p->nCmdShow) : -1;
        d.shownFrame = -1;
        Show(d, FrameNow(d, now));
        Done(d, flags, parameters);
        return 0;
    }
    case MCI_PUT: {
        auto* p = reinterpret_cast<MCI_DGV_RECT_PARMS*>(parameters);
        if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
        c.rect = p->rc;
        const RECT before = d.dest;
        // Only where the picture goes on the screen; the source is always the whole frame.
        if (flags & MCI_DGV_PUT_SOURCE) return MCIERR_UNSUPPORTED_FUNCTION;
        if (flags & MCI_DGV_PUT_DESTINATION) {
            if (flags & MCI_DGV_RECT) {
                if (p->rc.right <= 0 || p->rc.bottom <= 0) return MCIERR_OUTOFRANGE;
                d.dest = p->rc;
            } else {
                d.dest = RECT{0, 0, f.nWidth, f.nHeight};
            }
        }
        // The picture moved: the place it leaves shows the parent window's black again.
        if (d.shownFrame >= 0 && std::memcmp(&before, &d.dest, sizeof before) != 0) {
            // One black pixel is shown over the old rectangle. This has to come before shownFrame
            // is reset, because that field tells whether a picture was there to cover.
            const uint8_t black[3] = {0, 0, 0};
            PlatformShowPicture(before.left, before.top, before.right, before.bottom, black, 1, 1);
        }
        d.shownFrame = -1;
        Show(d, FrameNow(d, now));
        Done(d, flags, parameters);
        return 0;
    }
    default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

} // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    // Recorded before anything runs, so refused commands and unknown devices are kept too; the
    // result is filled in at the end.
    PlatformMciCommand& c = Record(device, message, flags);
    MCIERROR result;
    if (message == MCI_OPEN) {
        result = Open(flags, parameters, c);
        if (result == 0) c.device = reinterpret_cast<MCI_OPEN_PARMSA*>(parameters)->wDeviceID;
    } else if (Device* d = DeviceOf(device); !d) {
        result = MCIERR_INVALID_DEVICE_ID;
    } else if (message == MCI_CLOSE) {
        // The callback and id are taken before Close empties the slot, and the notice is posted
        // after it.
        HWND callback = (flags & MCI_NOTIFY) ? CallbackOf(parameters) : nullptr;
        MCIDEVICEID id = IdOf(*d);
        Close(*d);
        if (callback) PostMessageA(callback, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, LPARAM(id));
        result = 0;
    } else if (d->driverOnly) {
        // A device opened by type alone has no film to act on, so it takes no command but close.
        result = MCIERR_UNSUPPORTED_FUNCTION;
    } else {
        result = FilmCommand(*d, message, flags, parameters, c);
    }
    c.result = result;
    return result;
}

MCIDEVICEID mciGetDeviceIDA(LPCSTR name) {
    if (!name) return 0;
    for (const Device& d : gDevices)
        if (d.used && strcasecmp(d.name, name) == 0) return IdOf(d);
    return 0;
}

int PlatformTestMciCommandCount() {
    return gCommandCount;
}
const PlatformMciCommand* PlatformTestMciCommand(int index) {
    return index >= 0 && index < gCommandCount ? &gCommands[size_t(index)] : nullptr;
}
// Passing the last index found plus one steps through the commands of one message.
int PlatformTestMciFind(UINT message, int from) {
    for (int i = from < 0 ? 0 : from; i < gCommandCount; i++)
        if (gCommands[size_t(i)].message == message) return i;
    return -1;
}
void PlatformTestClearMciCommands() {
    gCommandCount = 0;
}
int PlatformTestMciOpenDevices() {
    int n = 0;
    for (const Device& d : gDevices) n += d.used;
    return n;
}
// Pending notifications go with the devices. The playback hook stays installed, so gHooked is left
// as it is.
void PlatformTestResetMci() {
    for (Device& d : gDevices) d = Device{};
    gCommandCount = 0;
}
