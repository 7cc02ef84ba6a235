// Test controls of the DirectPlay stand-in: the providers, the virtual network's links, partitions and
// dead machines, failures per call, raw packets, and a trace of calls, messages and drops.
#pragma once
#include <cstdint>

#include "platform/dplay.h"

// Replaces the provider list by `count` virtual-network providers with these names (each its own GUID,
// {5A1E0000-0000-0000-0000-00000000000n}); count 0 brings back the default list (the UDP provider).
void PlatformTestDplaySetProviders(const char* const* names, int count);
const GUID* PlatformTestDplayProviderGuid(int index);

// Every link of the virtual network: latency and jitter in ms, percentages of unreliable packets lost,
// duplicated and held back (reordered); the generator's seed (0: the fixed default).
struct PlatformDplayLinkSettings {
    uint32_t latencyMs;
    uint32_t jitterMs;
    uint32_t lossPercent;
    uint32_t duplicatePercent;
    uint32_t reorderPercent;
    uint64_t seed;
};
void PlatformTestDplaySetLink(const PlatformDplayLinkSettings& settings);
// Virtual machines are numbered from 1 in creation order (each DirectPlay object one machine).
int PlatformTestDplayMachineOf(IDirectPlay3A* dp);   // 0 for an ENet machine
IDirectPlay3A* PlatformTestDplayObject(int machine); // null when no such machine lives
void PlatformTestDplayPartition(int machineA, int machineB, int cut);
void PlatformTestDplayIsolate(int machine, int cut); // cuts (or heals) every link of the machine
void PlatformTestDplayKill(int machine);             // the machine stops: the others time it out
// The time-out of a silent link in ms (PLATFORM_DPLAY_TIMEOUT, else 3000).
void PlatformTestDplaySetTimeout(uint32_t ms);

// EnumSessions as DirectPlay runs it when the callback answers TRUE to its time-out: it waits and lists
// again, up to `rounds` more times, each time-out call carrying the last description listed (0, the
// default: one listing, the time-out call with no description, whatever it answers).
void PlatformTestDplaySetTimedOutRounds(int rounds);

// Calls that can be made to fail: the next `count` calls on any machine answer `result`. A failing
// Enumerate lists no provider (and answers `result`); a failing Create makes no object.
enum class PlatformDplayCall { Open, CreatePlayer, EnumSessions, Send, Receive, Enumerate, Create };
void PlatformTestDplayFail(PlatformDplayCall call, int count, HRESULT result);
// Queues a message of `bytes` bytes (up to 65536) from `from` at the machine's head, as a provider
// that passes larger messages would: Receive answers DPERR_BUFFERTOOSMALL until offered that much.
void PlatformTestDplayQueueOversize(IDirectPlay3A* dp, DPID from, uint32_t bytes);
// Sends raw bytes to every linked machine of the session (reliably or not).
void PlatformTestDplaySendRaw(IDirectPlay3A* dp, const void* bytes, uint32_t size, int reliable);
// The UDP port the machine listens on (0 for a virtual machine or before it listens).
int PlatformTestDplayPort(IDirectPlay3A* dp);
// Messages waiting at the machine.
int PlatformTestDplayQueued(IDirectPlay3A* dp);

// Services every machine while the clock runs `ms` milliseconds (the virtual clock jumps from one
// delivery to the next).
void PlatformTestDplayRun(uint32_t ms);

// The trace: one line per call, message and drop, the newest 4096 kept.
int PlatformTestDplayTraceCount();
const char* PlatformTestDplayTraceLine(int index);
// The first line at or after `from` that holds `text`, or -1.
int PlatformTestDplayTraceFind(const char* text, int from = 0);
void PlatformTestDplayClearTrace();

// Forgets providers, failures, links, partitions and the trace (live objects stay).
void PlatformTestDplayReset();
