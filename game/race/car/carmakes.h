// The car makes: ten that a race can field, the loader's and the ghost lap's common vocabulary.
#pragma once
#include <cstdint>

constexpr int32_t kCarMakes = 10;

enum CarMake : int32_t {
    MAKE_KESTA = 0,
    MAKE_ORLA = 1,
    MAKE_VANTA = 2,
    MAKE_HALDE = 3,
    MAKE_ROVEL = 4,
    MAKE_TAKARI = 5,
    MAKE_C512 = 6,
    MAKE_DEL = 7,
    MAKE_HEAVY_SPECIAL = 8,
    MAKE_OPEN_SPECIAL = 9,
};
