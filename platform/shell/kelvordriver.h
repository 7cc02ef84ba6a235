// The Kelvor display driver as the control panel extension sees it: the private escape 0x80DE on a
// screen device context, keyed by two command letters. Answers are set per test; every call is
// logged with its sizes, and a request or reply buffer of the wrong size is answered -1 untouched.
// SM applies the registry's refresh setting for the screen's mode; SC applies its CRTC values.
#pragma once
#include <cstdint>

#define KELVOR_ESCAPE 0x80DE

// Chip identifiers the driver answers in ID's second word.
constexpr uint16_t kKelvorChipQvrn = 0x5156;
constexpr uint16_t kKelvorChipKx41 = 0x4B41;
constexpr uint16_t kKelvorChipKx52 = 0x4B52;
constexpr uint16_t kKelvorChipKx3r = 0x4B33;

struct KelvorDriverConfig {
    int icAnswer; // > 0 present, 0 command unknown, < 0 error
    uint8_t qdReply[2];
    int msAnswer; // low byte: memory in 64 KB units
    uint8_t bvReply[4];
    uint16_t idFirst, chipId;
    int vgAnswer; // 0 not implemented, < 0 error (with vgError as last error), > 0 valid
    uint32_t vgError;
    uint8_t boardFlag;
    int16_t rates[16]; // the modes' refresh rates; 255 ends the list early
    int rateCount;
    int16_t overrideRates[16]; // offered instead when the mode's override is "1"
    int overrideRateCount;
    int currentRate;    // QR's answer until SM changes it
    int answerCommands; // 0: every command is unknown to the driver (answers 0, no reply)
};

KelvorDriverConfig KelvorDefaultDriver();                   // a KX52 with 2 MB answering every command
void KelvorDriverInstall(const KelvorDriverConfig& config); // becomes the screen's driver
void KelvorDriverRemove();
KelvorDriverConfig* KelvorDriver(); // the installed configuration, changeable between calls

struct KelvorEscapeCall {
    char command[3];
    int escape;
    int inSize, outSize;
    int answer;
    int badSize; // the sizes did not match the command
};
int KelvorEscapeCallCount();
const KelvorEscapeCall* KelvorEscapeCalls();
void KelvorClearEscapeLog();
