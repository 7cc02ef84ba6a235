// The front-end pack DATA\FRONTEND.BFP as its readers share it: opened streamed from the CD folder,
// its items numbered from 1 as they are read (names are never compared), and the refusal of a
// missing or wrong item as a fatal error that names the pack and the item, the pack closed first.
#pragma once
#include <cstdint>

extern const char kFrontEndPack[]; // "DATA\\FRONTEND.BFP"

constexpr int32_t kFrontEndPackItems = 69;
constexpr int32_t kFirstSchemeItem = 30;
constexpr int32_t kSchemeItems = 5;

// Opens the pack (fatal when it is missing or damaged); the next item read is item 1.
void OpenFrontEndPack();
void CloseFrontEndPack(); // closes the file and frees its item buffer
// Closed, and the item number and the refusal's message as the process starts (ForgetFrontEndHeap).
void ForgetFrontEndPack();

// The number the next item read will have; readers that place themselves in the pack set it.
void SetFrontEndItemNumber(int32_t item);
int32_t GetFrontEndItemNumber();
// The next item and its size; a pack that has no more is refused.
const void* NextFrontEndItem(uint32_t* size);
void SkipFrontEndItems(int32_t count);
// Refuses the item read last: "DATA\FRONTEND.BFP has <what> (item N)".
[[noreturn]] void RefuseFrontEndItem(const char* what);
