// The effects' shared random tables: two tables of 37 values read at one cursor that every effect
// (particles, debris, flames, wind, weather boxes, lightning) steps after each use, so the order in
// which the effects run within a tick and a frame decides what each one draws.
#pragma once
#include <array>
#include <cstdint>

constexpr int32_t kEffectRandomCount = 37;

struct EffectRandomTables {
    std::array<int32_t, kEffectRandomCount> anA; // 0.1..0.9, 16.16
    std::array<int32_t, kEffectRandomCount> anB; // as A, each with a random sign
    int32_t nCursor;                             // 0-36
};

// Fills both tables from the runtime's random numbers and puts the cursor at 0.
void FillEffectRandomTables();
// The values at the cursor; the cursor does not move.
int32_t PeekEffectRandomA();
int32_t PeekEffectRandomB();
// One step of the cursor, from 36 back to 0.
void StepEffectRandom();
// The value of table A at the cursor, then one step.
int32_t TakeEffectRandomA();
const EffectRandomTables& GetEffectRandomTables();

// For tests: the tables' values and the cursor set outright (values beyond a table are dropped), and a
// hook told of every read (table 'A' or 'B') and step ('+') with the cursor it happened at.
void SetEffectRandomA(const int32_t* values, int32_t count);
void SetEffectRandomB(const int32_t* values, int32_t count);
void SetEffectRandomCursor(int32_t cursor);
