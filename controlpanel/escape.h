// The display driver's private escape: two-letter commands sent to KELVOR.DRV through ExtEscape
// on the screen's device context, the chip check with its sequencer fallback, the driver and
// program facts gathered into gDriverInfo, the refresh-rate query and the debug trace.
#pragma once
#include <cstddef>
#include <cstdint>

#define DRIVER_ESCAPE 0x80DE

// Requests, little-endian, as sent.
constexpr int kEscapeCommandSize = 3;       // EscapeCommand: two letters and a zero
constexpr int kModeEscapeRequestSize = 8;   // ModeEscapeRequest: wCommand "SM", wArgument, dwValue
constexpr int kRefreshQueryRequestSize = 8; // RefreshQueryRequest: "QR" and six zeros

// Replies.
constexpr int kRefreshRateCount = 8;
constexpr int16_t kRefreshListEnd = 255;
constexpr int16_t kRefreshInterlaced = 43;
struct RefreshRateList {
    int16_t anRates[kRefreshRateCount];
};
static_assert(sizeof(RefreshRateList) == 16);
constexpr int kBiosVersionReplySize = 4; // major, minor, sub-version, build
constexpr int kChipIdReplySize = 4;      // first word, chip identifier
constexpr int kBoardReplySize = 12;      // byte 0 the board flag
constexpr int kQdReplySize = 2;

struct DriverInfoRecord {
    uint16_t wIdFirst;
    uint16_t wChipId;
    uint32_t dwMemoryBytes;
    uint8_t bDriverQueried;
    uint8_t abBios[4];
    uint16_t awProgramVersion[4];
    uint16_t awDriverVersion[3]; // major, minor, build
    uint32_t dwBoardFlag;
};

extern DriverInfoRecord gDriverInfo;
extern RefreshRateList gRefreshRates;
extern int32_t gnCurrentRefresh;
extern uint8_t gQdReply[kQdReplySize];
constexpr int kSystemDirectoryMax = 126;
extern char gSystemDirectory[kSystemDirectoryMax + 2]; // with its backslash

// Chip identifiers in the second word of the ID reply, one per chip model.
constexpr uint16_t kChipIdQvrn = 0x5156;
constexpr uint16_t kChipIdKx41 = 0x4B41;
constexpr uint16_t kChipIdKx52 = 0x4B52;
constexpr uint16_t kChipIdKx3r = 0x4B33;

// The two letters the family answers in sequencer registers 0x11 and 0x12.
constexpr uint8_t kChipSignature1 = 'K';
constexpr uint8_t kChipSignature2 = 'V';

int DetectChip(); // > 0 when the chip is present
void QueryRefreshRates();
void ApplyDriverMode(uint16_t argument, uint32_t value = 0);
void ApplyDriverCentering();
void QueryDriverQD();
void ReadDriverInfo();
void QueryFileAndChipInfo(DriverInfoRecord* record, const char* path);
int BuildSystemPaths();  // 0 when the system folder's name does not fit: gSystemDirectory empty
int CountRefreshRates(); // entries of gRefreshRates before the end marker, at most 8

// The driver's little-endian replies. A reply shorter than its record fails (0): rates it does
// not reach read as the end marker, and a short chip reply leaves the record as it was.
int ParseRefreshReply(const uint8_t* reply, size_t size, RefreshRateList* out);
int ParseChipIdReply(const uint8_t* reply, size_t size, DriverInfoRecord* record);
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
