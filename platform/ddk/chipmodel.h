// The graphics-chip model behind ChipRead32/ChipWrite32: the register block, the input FIFO fed through
// the write aperture (pairs and tag-group packets), the core registers by tag, the output FIFO with its
// filter, the free-entry count and the beam registers. The chip works instantly: everything written is
// executed before the next access. Tests read back every (tag, value) written and the faults it saw.
#pragma once
#include "platform/win32/types.h"

#include <vector>

constexpr DWORD kChipBlockBytes = 0x1000;
constexpr int kChipTagCount = 0x200; // core registers +0x800 .. +0xFFC

struct ChipWrite {
    WORD tag;
    WORD direct; // 1: written to the core register directly, 0: through the input FIFO
    DWORD value;
};

// Places a fresh chip (all registers 0, FIFOs empty) and answers its register block's address; the
// primitive hook stays as it was.
DWORD ChipModelReset(DWORD fifoCapacity = 64);
// The whole model as a new process has it: a fresh chip with no frame buffer, the primitive engine as
// the hook, and the engine's triangle and pixel faults cleared.
void ChipModelResetAll();
DWORD ChipModelBase();
void ChipModelSetFrameBuffer(BYTE* base, DWORD bytes);
BYTE* ChipModelFrameBuffer();
DWORD ChipModelFrameBufferBytes();

DWORD ChipModelRegister(int tag);
const std::vector<ChipWrite>& ChipModelTrace(); // every (tag, value) in the order the chip took them
const std::vector<DWORD>& ChipModelStream();    // the raw words written to the aperture
void ChipModelClearTrace();

// Free entries: the next reads of +0x020 answer these values in turn, then the capacity again.
void ChipModelScriptFree(const std::vector<DWORD>& values);
int ChipModelFreeReads();
// A tight FIFO: the free count climbs by one on each read from 0 after every write, so a wait for n
// entries ends with exactly n free and any word beyond them is an overflow.
void ChipModelSetTightFifo(int on);
// Faults: a write for which the driver had not seen a free entry; an aperture write past +0x78F or a
// packet that restarted at the aperture's start before it was complete; a packet left unfinished.
int ChipModelOverflows();
int ChipModelApertureFaults();
int ChipModelPacketOpen();
// The output FIFO: words a test queues ahead of the driver's requests.
void ChipModelPushOutput(DWORD word);
DWORD ChipModelOutputWords();

// The depth-test result the visibility read-back reports (set by the primitive engine).
void ChipModelNotePixelPassed();
int ChipModelAnyPixelPassed();

// The beam follows the virtual clock (testing.h): the line counter at +0x434 runs through totalLines
// lines refreshHz times a second of performance-counter ticks; each read moves the clock on.
void ChipModelSetBeam(DWORD startLine, DWORD totalLines, DWORD refreshHz = 60);
// A stopped beam: the line counter answers line until the beam runs again (kBeamRunning).
constexpr DWORD kBeamRunning = 0xFFFFFFFF;
void ChipModelStopBeam(DWORD line);
// The screen base (+0x438) last written, and the one displayed: a written base is taken at the start
// of the next vertical blank (line 0, where a frame of the virtual clock begins). The displayed picture
// starts at byte screen base * 4 * dwScreenBaseUnit of the frame buffer.
DWORD ChipModelScreenBase();
DWORD ChipModelDisplayedBase();

// The primitive engine (chipengine.h) runs when tag 7 (start) or tag 10 (continue) is written; a test
// may put another hook in its place, or none.
typedef void (*ChipPrimitiveHook)(int tag);
void ChipModelSetPrimitiveHook(ChipPrimitiveHook hook);
