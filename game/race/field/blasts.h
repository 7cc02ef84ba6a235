// Blast weapons: the special heavy vehicle's horn fires a projectile forward; it flies under gravity
// and, where it meets the track surface, bursts into a blast that grows for ten ticks and throws the
// cars and the tumbling, tipping and knockable objects near it. Each human player row has one
// projectile slot and one blast slot, and fires again only when both are free. The presentation
// draws the slots and steps them from its effect update.
#pragma once
#include <cstdint>

constexpr int32_t kBlastSlots = 8; // one per human player row

// The positional sound events of the weapon.
enum BlastSound : int32_t {
    SND_SHOT = 26,
    SND_BLAST = 27,
};

struct ProjectileSlot {
    int32_t vPosition[3];
    int32_t vVelocity[3]; // per tick
    int32_t bInFlight;
    uint16_t nSurfaceCache;
};

struct BlastSlot {
    int32_t vCentre[3];
    int32_t nRadius; // grows 1.0 a tick
    uint8_t byRed, byGreen, byBlue, byAlpha;
    int32_t bActive;
    uint8_t bySecondFade;
};

// The sizes and colours the presentation draws projectiles and blasts with.
struct BlastEffectConstants {
    int32_t vShotMin[3], vShotMax[3];
    int32_t vBlastMin[3], vBlastMax[3];
    uint8_t byShotAlpha, byShotFull, byBlastFull;
    int32_t nZero;
    uint8_t abyBlastColour[4]; // red, green, blue, alpha of a new blast
};

// Each player row's shot and blast; the race's effects clear them, a blast ends by itself.
struct WeaponSlots {
    ProjectileSlot projectiles[kBlastSlots]{};
    BlastSlot blasts[kBlastSlots]{};
};
extern const WeaponSlots& gWeaponSlots;
extern const BlastEffectConstants& gBlastEffects;

void InitBlasts();
void ClearProjectiles();
// Player row p's shot or blast as given; a row outside the slots is passed over.
void SetProjectileSlot(int32_t p, const ProjectileSlot& slot);
void SetBlastSlot(int32_t p, const BlastSlot& slot);
// Player row p's car fires; with send set in a link-up race the shot goes to the other machines.
void FireProjectile(int32_t p, int32_t send);
void MoveProjectiles();
void StartBlast(const int32_t* position, int32_t p);
void ApplyBlasts();
// A line from every projectile in flight back along its velocity.
void DrawProjectileTrails();
