/*
 * Plays the chip's register block in software, with its state in one global record. Words written
 * to the aperture pass through a stream parser that matches them to tags, while core register
 * writes skip it; both end in TakeValue, which stores and traces the value and may queue output or
 * call the primitive hook at once. A reset has to come first: until it sets a base, register
 * accesses go to real memory addresses.
 */
#include "platform/ddk/chipmodel.h"
#include "platform/ddk/chipbus.h"
#include "platform/ddk/chipengine.h"
#include "platform/ddk/chipregs.h"
#include "platform/ddk/kernel.h"
#include "platform/ddk/kerneltesting.h"

#include <array>
#include <deque>

namespace {

constexpr DWORD kRegInFifoFree = 0x020;
constexpr DWORD kRegOutFifoWords = 0x024;
constexpr DWORD kRegVideoStartLine = 0x41C;
constexpr DWORD kRegVideoLine = 0x434;
constexpr DWORD kRegScreenBase = 0x438;
constexpr DWORD kApertureStart = 0x600;
constexpr DWORD kApertureEnd = 0x790;
constexpr DWORD kCoreRegisters = 0x800;

// Inside the block only the offset matters: reads and writes are turned into work on gChip, and
// these bytes are not touched.
alignas(16) BYTE gBlock[kChipBlockBytes]; // the address space the register block occupies
struct Chip {
    DWORD base = 0;
    DWORD capacity = 64;
    std::array<DWORD, kChipTagCount> regs{};
    std::vector<ChipWrite> trace;
    std::vector<DWORD> stream;
    std::deque<DWORD> freeScript;
    std::deque<DWORD> output;
    long credit = 0; // entries the driver has been told are free and not yet used
    int freeReads = 0, overflows = 0, apertureFaults = 0;
    // Stream parser: a pair's tag waiting for its value, or a group's remaining mask.
    int pendingTag = -1;
    DWORD groupBase = 0, groupMask = 0;
    // A lower offset than this on the next aperture write means the driver has gone back towards
    // the start.
    DWORD lastApertureOffset = 0;
    int anyPassed = 0;
    int tight = 0;
    DWORD tightFree = 0;
    DWORD screenBase = 0, shownBase = 0;
    uint64_t screenBaseFrame = 0; // the frame in which it was written
    DWORD stoppedLine = kBeamRunning;
    DWORD startLine = 0, totalLines = 525, refresh = 60;
    BYTE* frameBuffer = nullptr;
    DWORD frameBufferBytes = 0;
    ChipPrimitiveHook hook = ChipEngineRun;
};
Chip gChip;

bool InBlock(DWORD address) {
    // The subtraction is unsigned, so an address below the base wraps to a huge number and one
    // comparison covers both ends.
    return gChip.base && address - gChip.base < kChipBlockBytes;
}

// Charges one entry for a written word. An overflow is only counted and the word is still taken:
// after a read that answered 2, a third write adds one overflow. Clearing tightFree makes a tight
// FIFO count up from 0 again.
void UseEntry() {
    gChip.tightFree = 0;
    if (gChip.credit <= 0)
        gChip.overflows++;
    else
        gChip.credit--;
}

// The value is stored before the hook runs, because the hook reads its set-up back through
// ChipModelRegister. A tag outside the register array is dropped without a trace entry.
void TakeValue(int tag, DWORD value, int direct) {
    if (tag < 0 || tag >= kChipTagCount) return;
    gChip.regs[tag] = value;
    gChip.trace.push_back({WORD(tag), WORD(direct), value});
    DWORD filter = gChip.regs[kTagOutputFilter];
    if (tag == kTagSync && (filter & OF_SYNC)) gChip.output.push_back(kTagSync);
    if (tag == kTagVisibilityRead && (filter & OF_VISIBILITY)) {
        // The echoed tag goes first and the result second, so the reader pops them in that order.
        gChip.output.push_back(kTagVisibilityRead);
        gChip.output.push_back(gChip.anyPassed ? 1 : 0);
    }
    if (tag == kTagVisibilityEnd) gChip.anyPassed = 0;
    if ((tag == kTagRenderCommand || tag == kTagSecondHalfLines) && gChip.hook) gChip.hook(tag);
}

// A waiting tag or an unfinished group claims the word before it can count as a header. For
// example, 0x00058040 opens a group at tag 64 with mask 5, so the next two words go to tags 64 and
// 66. A word below 0x8000 is a single tag, and a larger one with bit 15 clear opens nothing.
void TakeStreamWord(DWORD word) {
    gChip.stream.push_back(word);
    if (gChip.pendingTag >= 0) {
        int tag = gChip.pendingTag;
        gChip.pendingTag = -1;
        TakeValue(tag, word, 0);
        return;
    }
    if (gChip.groupMask) {
        int bit = __builtin_ctz(gChip.groupMask);
        // Drops the lowest set bit, so values land on rising tags and the packet closes when the
        // mask reaches 0.
        gChip.groupMask &= gChip.groupMask - 1;
        TakeValue(int(gChip.groupBase) + bit, word, 0);
        return;
    }
    if (word < 0x8000)
        gChip.pendingTag = int(word);
    else if (word & 0x8000) {
        gChip.groupBase = word & 0x7FFF;
        gChip.groupMask = word >> 16;
    }
}

bool PacketOpen() {
    return gChip.pendingTag >= 0 || gChip.groupMask != 0;
}

// An empty queue answers 0, the same as a queued 0; the word count tells them apart.
DWORD PopOutput() {
    if (gChip.output.empty()) return 0;
    DWORD w = gChip.output.front();
    gChip.output.pop_front();
    return w;
}

} // namespace

DWORD ChipModelReset(DWORD fifoCapacity) {
    ChipPrimitiveHook hook = gChip.hook;
    // This also clears the frame buffer, beam settings, script and tight mode, so set them after
    // the reset.
    gChip = Chip{};
    gChip.hook = hook;
    gChip.capacity = fifoCapacity;
    gChip.base = DWORD(reinterpret_cast<uintptr_t>(gBlock));
    return gChip.base;
}

void ChipModelResetAll() {
    // A fresh Chip brings back the default hook, which ChipModelReset then carries over; without
    // this line a test's hook would survive.
    gChip = Chip{};
    ChipModelReset();
    ChipEngineReset();
}

DWORD ChipModelBase() {
    return gChip.base;
}
void ChipModelSetFrameBuffer(BYTE* base, DWORD bytes) {
    gChip.frameBuffer = base;
    gChip.frameBufferBytes = bytes;
}
BYTE* ChipModelFrameBuffer() {
    return gChip.frameBuffer;
}
DWORD ChipModelFrameBufferBytes() {
    return gChip.frameBufferBytes;
}
DWORD ChipModelRegister(int tag) {
    return tag >= 0 && tag < kChipTagCount ? gChip.regs[tag] : 0;
}
const std::vector<ChipWrite>& ChipModelTrace() {
    return gChip.trace;
}
const std::vector<DWORD>& ChipModelStream() {
    return gChip.stream;
}
void ChipModelClearTrace() {
    gChip.trace.clear();
    gChip.stream.clear();
}
void ChipModelScriptFree(const std::vector<DWORD>& values) {
    gChip.freeScript.assign(values.begin(), values.end());
}
int ChipModelFreeReads() {
    return gChip.freeReads;
}
void ChipModelSetTightFifo(int on) {
    gChip.tight = on;
    gChip.tightFree = 0;
}
int ChipModelOverflows() {
    return gChip.overflows;
}
int ChipModelApertureFaults() {
    return gChip.apertureFaults;
}
int ChipModelPacketOpen() {
    return PacketOpen() ? 1 : 0;
}
void ChipModelPushOutput(DWORD word) {
    gChip.output.push_back(word);
}
DWORD ChipModelOutputWords() {
    return DWORD(gChip.output.size());
}
void ChipModelNotePixelPassed() {
    gChip.anyPassed = 1;
}
int ChipModelAnyPixelPassed() {
    return gChip.anyPassed;
}
void ChipModelSetBeam(DWORD startLine, DWORD totalLines, DWORD refreshHz) {
    gChip.startLine = startLine;
    // Zero is raised to 1 because the line counter takes a remainder by this value.
    gChip.totalLines = totalLines ? totalLines : 1;
    gChip.refresh = refreshHz ? refreshHz : 1;
}
void ChipModelStopBeam(DWORD line) {
    gChip.stoppedLine = line;
}
namespace {
uint64_t Frame() {
    // Multiplying before dividing keeps parts of a second: half a second at 60 Hz is frame 30.
    return DdkClockTicks() * gChip.refresh / kPerformanceFrequency;
}
} // namespace
DWORD ChipModelScreenBase() {
    return gChip.screenBase;
}
// The switch is worked out on demand: a base written in frame 3 shows from frame 4 on. While the
// beam is stopped, the shown base stays as it was.
DWORD ChipModelDisplayedBase() {
    if (gChip.stoppedLine == kBeamRunning && Frame() > gChip.screenBaseFrame)
        gChip.shownBase = gChip.screenBase;
    return gChip.shownBase;
}
void ChipModelSetPrimitiveHook(ChipPrimitiveHook hook) {
    gChip.hook = hook;
}

DWORD ChipRead32(DWORD address) {
    if (!InBlock(address)) return *reinterpret_cast<volatile DWORD*>(uintptr_t(address));
    DWORD offset = address - gChip.base;
    switch (offset) {
    case kRegInFifoFree: {
        gChip.freeReads++;
        DWORD value = gChip.capacity;
        // Tight mode wins over a script. The count is answered before it is raised, so reads after
        // a write give 0, 1, 2 and so on up to the capacity.
        if (gChip.tight)
            value = gChip.tightFree < gChip.capacity ? gChip.tightFree++ : gChip.capacity;
        else if (!gChip.freeScript.empty()) {
            value = gChip.freeScript.front();
            gChip.freeScript.pop_front();
        }
        // The credit is replaced, not added to, as the answer is the whole free count.
        gChip.credit = long(value);
        return value;
    }
    case kRegOutFifoWords:
        return DWORD(gChip.output.size());
    case kRegVideoStartLine:
        return gChip.startLine;
    case kRegVideoLine: {
        if (gChip.stoppedLine != kBeamRunning) return gChip.stoppedLine;
        // With 525 lines at 60 Hz, a clock reading of 1/120 second gives 262.
        uint64_t lines = DdkClockRead() * gChip.refresh * gChip.totalLines / kPerformanceFrequency;
        return DWORD(lines % gChip.totalLines);
    }
    // Both addresses pop the same queue, so each read uses up a word.
    case kApertureStart:
    case kApertureStart + 4:
        return PopOutput();
    }
    // InBlock keeps the offset below 0x1000, so the index ends at 0x1FF, the last register.
    if (offset >= kCoreRegisters) return gChip.regs[(offset - kCoreRegisters) / 4];
    return 0;
}

void ChipWrite32(DWORD address, DWORD value) {
    if (!InBlock(address)) {
        *reinterpret_cast<volatile DWORD*>(uintptr_t(address)) = value;
        return;
    }
    DWORD offset = address - gChip.base;
    if (offset >= kApertureStart && offset < kCoreRegisters) {
        if (offset >= kApertureEnd) {
            // The word is discarded here: it uses no entry and never reaches the parser.
            gChip.apertureFaults++;
            return;
        }
        // The driver restarts at the aperture's start only between packets.
        if (offset < gChip.lastApertureOffset && PacketOpen()) gChip.apertureFaults++;
        gChip.lastApertureOffset = offset;
        UseEntry();
        TakeStreamWord(value);
        return;
    }
    if (offset >= kCoreRegisters) {
        UseEntry();
        TakeValue(int((offset - kCoreRegisters) / 4), value, 1);
        return;
    }
    if (offset == kRegScreenBase) {
        ChipModelDisplayedBase(); // a base written earlier may have been taken already
        gChip.screenBase = value;
        gChip.screenBaseFrame = Frame();
    }
}
