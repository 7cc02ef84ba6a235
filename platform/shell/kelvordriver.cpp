/*
 * Emulates a display driver behind the platform's escape hook. Installing copies a configuration
 * into one shared state and registers the handler. From then on each escape is matched to a
 * command row, checked for size, answered from that configuration and recorded in the log.
 * Mode-dependent commands build a registry value name from the screen's current size and depth, so
 * a reply can depend on the configuration, the registry and an earlier SM call.
 */
#include "platform/shell/kelvordriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vga/kelvorchip.h"
#include "platform/win32/core.h"
#include "platform/win32/gdi.h"
#include "platform/win32/registry.h"

namespace {

struct DriverState {
    bool installed;
    KelvorDriverConfig config;
    std::vector<KelvorEscapeCall> log;
};

// The function-local static is built on first use, and every function here shares this one
// instance.
DriverState& State() {
    static DriverState s{};
    return s;
}

const char kDriverKey[] = "Software\\Orvane Semiconductor\\Vistrel\\Vistrel Driver\\";

// Sizes must match exactly, because Answer writes its fixed-length replies without checking
// outSize, QR excepted. A new row needs an outSize at least as large as what its branch writes.
struct CommandSizes {
    char letters[3];
    int inSize, outSize;
};
const CommandSizes kSizes[] = {{"IC", 3, 0}, {"QD", 3, 2}, {"SM", 8, 0}, {"SC", 3, 0}, {"QR", 8, 16},
                               {"MS", 3, 0}, {"BV", 3, 4}, {"ID", 3, 4}, {"VG", 3, 12}};

// The driver's own reading of a registry text: up to 79 characters, "" when missing.
void ReadText(const char* section, const char* name, char (&out)[80]) {
    out[0] = 0;
    HKEY key;
    std::string path = std::string(kDriverKey) + section;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD size = sizeof out - 1;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size) == ERROR_SUCCESS)
        out[size < sizeof out ? size : sizeof out - 1] = 0;
    else
        out[0] = 0;
    RegCloseKey(key);
}

// Builds the registry value name for the current mode, such as "1024x768x16", or "1024x768x16x60"
// with the rate appended.
void ModeName(char (&out)[64], bool withRate) {
    HDC dc = GetDC(nullptr);
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES), bpp = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    if (withRate)
        std::snprintf(out, sizeof out, "%dx%dx%ux%u", w, h, unsigned(bpp),
                      unsigned(State().config.currentRate));
    else
        std::snprintf(out, sizeof out, "%dx%dx%d", w, h, bpp);
}

bool OverrideOn() {
    char mode[64], text[80];
    ModeName(mode, false);
    ReadText("Override Refresh Rates", mode, text);
    return std::strcmp(text, "1") == 0;
}

void ApplyMode() {
    char mode[64], text[80];
    ModeName(mode, false);
    ReadText("Current Refresh Rates", mode, text);
    // Missing or non-numeric text gives 0, which leaves the current rate as it was.
    int rate = std::atoi(text);
    if (rate > 0) State().config.currentRate = rate;
}

// The value name includes currentRate, so SM has to come before SC when the registers for a newly
// chosen rate are wanted.
void ApplyCentering() {
    char mode[64], text[80];
    ModeName(mode, true);
    ReadText("CRTC Registers", mode, text);
    unsigned v[5];
    // All five fields must parse before any register is written, so a missing or short value
    // changes nothing.
    if (std::sscanf(text, "%2x,%2x,%2x,%2x,%2x", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5) return;
    const int kRegs[5] = {0x04, 0x05, 0x07, 0x10, 0x11};
    for (int i = 0; i < 5; ++i) KelvorSetCrtcRegister(kRegs[i], static_cast<uint8_t>(v[i]));
}

int Answer(const char* c, int outSize, char* out) {
    KelvorDriverConfig& k = State().config;
    if (!k.answerCommands) return 0;
    if (!std::strcmp(c, "IC")) return k.icAnswer;
    if (!std::strcmp(c, "QD")) {
        std::memcpy(out, k.qdReply, 2);
        return 1;
    }
    if (!std::strcmp(c, "SM")) {
        ApplyMode();
        return 1;
    }
    if (!std::strcmp(c, "SC")) {
        ApplyCentering();
        return 1;
    }
    if (!std::strcmp(c, "QR")) {
        bool over = OverrideOn();
        const int16_t* list = over ? k.overrideRates : k.rates;
        int count = over ? k.overrideRateCount : k.rateCount;
        // Stops at the end of the list or of the buffer: 16 bytes hold 8 rates. Each goes low byte
        // first, so 75 becomes 4B 00. Bytes past the last rate keep what the caller had there.
        for (int i = 0; i < count && (i + 1) * 2 <= outSize; ++i) {
            out[i * 2] = static_cast<char>(list[i] & 0xFF);
            out[i * 2 + 1] = static_cast<char>((list[i] >> 8) & 0xFF);
        }
        return k.currentRate;
    }
    if (!std::strcmp(c, "MS")) return k.msAnswer;
    if (!std::strcmp(c, "BV")) {
        std::memcpy(out, k.bvReply, 4);
        return 1;
    }
    if (!std::strcmp(c, "ID")) {
        out[0] = static_cast<char>(k.idFirst & 0xFF), out[1] = static_cast<char>(k.idFirst >> 8);
        out[2] = static_cast<char>(k.chipId & 0xFF), out[3] = static_cast<char>(k.chipId >> 8);
        return 1;
    }
    if (!std::strcmp(c, "VG")) {
        // The last error is set only for a negative answer, and the reply byte is written only for
        // a positive one.
        if (k.vgAnswer < 0) SetLastError(k.vgError);
        if (k.vgAnswer > 0) out[0] = static_cast<char>(k.boardFlag);
        return k.vgAnswer;
    }
    return 0;
}

// Every path logs exactly one record, after its answer is known. An unknown escape or command
// returns 0, while a known command with wrong sizes returns -1, even when answerCommands is 0.
int Escape(int escape, int inSize, const char* in, int outSize, char* out) {
    KelvorEscapeCall call{};
    call.escape = escape;
    call.inSize = inSize;
    call.outSize = outSize;
    // The record starts zeroed, so the two letters are already terminated for strcmp. A null or
    // too short request leaves the command empty, which matches no row.
    if (in && inSize >= 2) call.command[0] = in[0], call.command[1] = in[1];
    DriverState& s = State();
    if (escape != KELVOR_ESCAPE) {
        s.log.push_back(call);
        return 0;
    }
    const CommandSizes* sizes = nullptr;
    for (const CommandSizes& c : kSizes)
        if (!std::strcmp(c.letters, call.command)) sizes = &c;
    if (!sizes) {
        s.log.push_back(call);
        return 0;
    }
    if (inSize != sizes->inSize || outSize != sizes->outSize || (outSize && !out)) {
        call.badSize = 1;
        call.answer = -1;
        s.log.push_back(call);
        return -1;
    }
    call.answer = Answer(call.command, outSize, out);
    s.log.push_back(call);
    return call.answer;
}

} // namespace

KelvorDriverConfig KelvorDefaultDriver() {
    KelvorDriverConfig k{};
    k.icAnswer = 1;
    k.qdReply[0] = 1;
    // 0x20 is 32 units of 64 KB, which makes 2 MB.
    k.msAnswer = 0x20;
    k.bvReply[0] = 1, k.bvReply[1] = 2, k.bvReply[2] = 0, k.bvReply[3] = 7;
    k.idFirst = 0x0100;
    k.chipId = kKelvorChipKx52;
    k.vgAnswer = 1;
    k.boardFlag = 1;
    const int16_t rates[] = {60, 72, 75};
    for (int i = 0; i < 3; ++i) k.rates[i] = rates[i];
    k.rateCount = 3;
    const int16_t more[] = {43, 60, 70, 72, 75, 85};
    for (int i = 0; i < 6; ++i) k.overrideRates[i] = more[i];
    k.overrideRateCount = 6;
    k.currentRate = 60;
    k.answerCommands = 1;
    return k;
}

void KelvorDriverInstall(const KelvorDriverConfig& config) {
    DriverState& s = State();
    s.installed = true;
    s.config = config;
    s.log.clear();
    PlatformSetEscapeHandler(Escape);
}

// Only unhooks the handler: the configuration and the log stay readable until the next install.
void KelvorDriverRemove() {
    State().installed = false;
    PlatformSetEscapeHandler(nullptr);
}

// The pointer stays valid across installs, which overwrite the configuration in place.
KelvorDriverConfig* KelvorDriver() {
    return &State().config;
}
int KelvorEscapeCallCount() {
    return static_cast<int>(State().log.size());
}
// The next logged escape may reallocate the log, so fetch this pointer again after one.
const KelvorEscapeCall* KelvorEscapeCalls() {
    return State().log.data();
}
void KelvorClearEscapeLog() {
    State().log.clear();
}
