// The reward codes and the rude words a typed name is held against: 22 codes stored scrambled, each
// switching the reward toggle of its own index, and the toggles each kind of game allows.
#pragma once
#include <cstdint>

struct GameInfo;

constexpr int32_t kRewardCodeCount = 22;
constexpr int32_t kRudeWordCount = 10;
constexpr int32_t kNameLetters = 9;
constexpr int32_t kCheatSpecialCars = 15; // cars 8 and 9 selectable
constexpr int32_t kCheatRelock = 14;
constexpr int32_t kCheatUnlockSpecialCars = 20;
constexpr int32_t kCheatUnlockShowdown = 21;
constexpr int32_t kCheatNeverAllowed = 12;

// The stored (scrambled) form of code i, 0-21; null outside.
const char* GetStoredRewardCode(int32_t index);
// The index 0-21 of the code whose clear form is the text exactly, -1 for none.
int32_t FindRewardCode(const char* text);
int32_t IsRudeWord(const char* text);
// By the game's mode: 12 never; a championship only 0-3, 10 and 19; a link-up game only 0-3, 10, 15
// and 18; any other game every toggle.
int32_t IsCheatAllowed(int32_t index, const GameInfo* info);
void ClearDisallowedCheats(GameInfo* info);
// Every cheat toggle off.
void ClearCheatToggles(GameInfo* info);
// The confirmation of the game's language (front-end sample 5-9; 0 for a language outside 0-4).
void PlayCheatSound(const GameInfo* info);
// Switches toggle i and does what it unlocks or relocks; the confirmation plays when it is now on.
void ApplyRewardCode(int32_t index, GameInfo* info);
// The race menu's showdown item, shown when its code is typed (registered by the front end's start).
void SetShowShowdownCall(void (*show)(int32_t on));

// Cars 8 and 9 by their unlock flags, or toggle 15 for either; 0 for every other car.
int32_t IsSpecialCarUnlocked(int32_t car, const GameInfo* info);
void SetSpecialCarUnlocked(int32_t car, int32_t on, GameInfo* info);
// "PLAYER n" with n = player + 1, in the game's language.
void DefaultPlayerName(char* buffer, int32_t size, int32_t player);
