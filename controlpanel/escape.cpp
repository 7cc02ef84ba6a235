/*
 * Talks to the display driver through ExtEscape on the screen's device context and keeps the
 * answers in globals. Commands of two letters go through SendCommand; the refresh query and the
 * mode change build longer requests and call SendEscape directly. ReadDriverInfo fills gDriverInfo
 * in two passes, one for the driver file and one for the program file, and BuildSystemPaths
 * supplies the folder for both. Replies are preset before each call, so bytes the driver does not
 * write have a known value.
 */
#include "controlpanel/escape.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/vga.h"
#include "platform/shell.h"

DriverInfoRecord gDriverInfo;
RefreshRateList gRefreshRates;
int32_t gnCurrentRefresh;
uint8_t gQdReply[kQdReplySize];
// The two extra bytes hold the backslash BuildSystemPaths may append and the terminator.
char gSystemDirectory[kSystemDirectoryMax + 2];

namespace {

constexpr int kVersionBlockSize = 512;

// Answers 0 when there is no screen context, the same value ExtEscape gives for an escape the
// driver does not support, so callers cannot tell the two apart.
int SendEscape(const void* request, int requestSize, void* reply, int replySize) {
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    int answer = ExtEscape(dc, DRIVER_ESCAPE, requestSize, static_cast<LPCSTR>(request), replySize,
                           static_cast<LPSTR>(reply));
    ReleaseDC(nullptr, dc);
    return answer;
}

int SendCommand(const char* letters, void* reply, int replySize) {
    const char request[kEscapeCommandSize] = {letters[0], letters[1], 0};
    if (reply && replySize) std::memset(reply, 0, static_cast<size_t>(replySize));
    return SendEscape(request, kEscapeCommandSize, reply, replySize);
}

// The index register at 0x3C4 is shared state, so its value is saved first and put back on both
// outcomes. The second signature is looked at only when the first matches.
int SequencerSignature() {
    int kept = inp(0x3C4);
    int present = 0;
    outp(0x3C4, 0x11);
    if (inp(0x3C5) == kChipSignature1) {
        outp(0x3C4, 0x12);
        present = inp(0x3C5) == kChipSignature2;
    }
    outp(0x3C4, kept);
    return present;
}

// The fixed part of a file's version record into info; 0 when the file has none.
int ReadFixedVersion(const char* path, VS_FIXEDFILEINFO& info) {
    DWORD handle = 0;
    if (!GetFileVersionInfoSizeA(path, &handle)) return 0;
    // The size found above only proves that a version resource exists. GetFileVersionInfoA cuts a
    // larger resource to this block, and the fixed part lies near its start.
    alignas(8) uint8_t block[kVersionBlockSize] = {};
    if (!GetFileVersionInfoA(path, handle, sizeof block, block)) return 0;
    void* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, "\\", &fixed, &length) || !fixed || length < sizeof info) return 0;
    std::memcpy(&info, fixed, sizeof info);
    return 1;
}

} // namespace

// Any nonzero answer, negative ones included, is returned as it is; the ports are touched only
// when the escape answers 0.
int DetectChip() {
    int answer = SendCommand("IC", nullptr, 0);
    if (answer != 0) return answer;
    return SequencerSignature();
}

void QueryRefreshRates() {
    for (int16_t& r : gRefreshRates.anRates) r = kRefreshListEnd;
    const uint8_t request[kRefreshQueryRequestSize] = {'Q', 'R', 0, 0, 0, 0, 0, 0};
    uint8_t reply[sizeof(RefreshRateList)];
    // Every entry is preset to the end marker, low byte first, so a driver that fills only some of
    // them still leaves a terminated list.
    for (int i = 0; i < kRefreshRateCount; ++i) {
        reply[i * 2] = static_cast<uint8_t>(kRefreshListEnd & 0xFF);
        reply[i * 2 + 1] = static_cast<uint8_t>(kRefreshListEnd >> 8);
    }
    gnCurrentRefresh = SendEscape(request, sizeof request, reply, sizeof reply);
    ParseRefreshReply(reply, sizeof reply, &gRefreshRates);
}

int ParseRefreshReply(const uint8_t* reply, size_t size, RefreshRateList* out) {
    ByteReader in(reply, size);
    for (int16_t& rate : out->anRates) {
        rate = kRefreshListEnd;
        in.I16(rate);
    }
    return in.ok();
}

// Both words are read before the record is touched, so a reply that is too short leaves the old
// ids in place.
int ParseChipIdReply(const uint8_t* reply, size_t size, DriverInfoRecord* record) {
    ByteReader in(reply, size);
    uint16_t first = 0, chip = 0;
    if (!in.U16(first) || !in.U16(chip)) return 0;
    record->wIdFirst = first;
    record->wChipId = chip;
    return 1;
}

int CountRefreshRates() {
    int n = 0;
    while (n < kRefreshRateCount && gRefreshRates.anRates[n] != kRefreshListEnd) ++n;
    return n;
}

void ApplyDriverMode(uint16_t argument, uint32_t value) {
    ByteWriter request;
    request.Bytes("SM", 2);
    request.U16(argument);
    request.U32(value);
    static_assert(2 + 2 + 4 == kModeEscapeRequestSize);
    SendEscape(request.out.data(), static_cast<int>(request.size()), nullptr, 0);
}

void ApplyDriverCentering() {
    SendCommand("SC", nullptr, 0);
}

void QueryDriverQD() {
    SendCommand("QD", gQdReply, kQdReplySize);
}

// The name is bounded: a system folder longer than the driver's path buffers allow is not used.
int BuildSystemPaths() {
    char folder[kSystemDirectoryMax + 1] = {};
    UINT length = GetSystemDirectoryA(folder, sizeof folder);
    gSystemDirectory[0] = 0;
    // When the buffer is too small the call returns the size it needs, which is above the maximum
    // and is refused here. Refusing 0 also keeps folder[length - 1] below inside the array.
    if (length == 0 || length > kSystemDirectoryMax) return 0;
    std::snprintf(gSystemDirectory, sizeof gSystemDirectory, "%s%s", folder,
                  folder[length - 1] == '\\' ? "" : "\\");
    return 1;
}

void ReadDriverInfo() {
    char driver[MAX_PATH], program[MAX_PATH];
    if (BuildSystemPaths()) {
        std::snprintf(driver, sizeof driver, "%sKELVOR.DRV", gSystemDirectory);
        std::snprintf(program, sizeof program, "%sKV95.DLL", gSystemDirectory);
    } else {
        // No files to look at; the driver's commands still run.
        std::snprintf(driver, sizeof driver, "%s", "?:\\KELVOR.DRV");
        std::snprintf(program, sizeof program, "%s", "?:\\KV95.DLL");
    }
    QueryFileAndChipInfo(&gDriverInfo, driver);
    QueryFileAndChipInfo(&gDriverInfo, program);
}

void QueryFileAndChipInfo(DriverInfoRecord* record, const char* path) {
    if (!record || !path || !*path) return;
    // The last letter, upper case only, decides which half of the record is filled; a leading '?'
    // marks a path with no file to open.
    bool driver = path[std::strlen(path) - 1] == 'V';
    bool usable = path[0] != '?';
    VS_FIXEDFILEINFO info;
    if (!driver) {
        if (usable && ReadFixedVersion(path, info)) {
            record->awProgramVersion[0] = HIWORD(info.dwProductVersionMS);
            record->awProgramVersion[1] = LOWORD(info.dwProductVersionMS);
            record->awProgramVersion[2] = HIWORD(info.dwProductVersionLS);
            record->awProgramVersion[3] = LOWORD(info.dwProductVersionLS);
        }
        return;
    }
    int memory = SendCommand("MS", nullptr, 0);
    // The low byte of the answer counts units of 64 KB: 0x40 becomes 0x400000, which is 4 MB.
    record->dwMemoryBytes = (static_cast<uint32_t>(memory) & 0xFF) << 16;
    uint8_t bios[kBiosVersionReplySize];
    SendCommand("BV", bios, sizeof bios);
    std::memcpy(record->abBios, bios, sizeof bios);
    uint8_t id[kChipIdReplySize];
    SendCommand("ID", id, sizeof id);
    ParseChipIdReply(id, sizeof id, record);
    record->bDriverQueried = 1;
    if (usable && ReadFixedVersion(path, info)) {
        record->awDriverVersion[0] = HIWORD(info.dwProductVersionMS);
        record->awDriverVersion[1] = LOWORD(info.dwProductVersionMS);
        // The third part of the version is skipped: 4.10.1.2026 is stored as 4, 10, 2026.
        record->awDriverVersion[2] = LOWORD(info.dwProductVersionLS);
    }
    uint8_t board[kBoardReplySize];
    int answer = SendCommand("VG", board, sizeof board);
    if (answer == 0) {
        DebugTrace("ExtEscape not implemented.");
    } else if (answer < 0) {
        DebugTrace("Error in ExtEscape.");
        DebugTrace("Error number = %x ", static_cast<unsigned>(GetLastError()));
    } else {
        // The flag changes only on a positive answer; otherwise the record keeps its earlier
        // value.
        record->dwBoardFlag = board[0];
    }
}

void DebugTrace(const char* format, ...) {
    constexpr size_t kLine = 255;
    char line[kLine + 1];
    std::memcpy(line, "KV95: ", 6);
    va_list args;
    va_start(args, format);
    // The size leaves room for the line end: 6 bytes of prefix, at most 247 of text, then CR, LF
    // and the terminator make 256. vsnprintf returns the untruncated length, hence the clamp that
    // follows.
    int n = std::vsnprintf(line + 6, kLine + 1 - 6 - 2, format, args);
    va_end(args);
    size_t used = 6 + (n < 0                                    ? 0
                       : static_cast<size_t>(n) > kLine - 6 - 2 ? kLine - 6 - 2
                                                                : static_cast<size_t>(n));
    line[used] = '\r';
    line[used + 1] = '\n';
    line[used + 2] = 0;
    OutputDebugStringA(line);
}
