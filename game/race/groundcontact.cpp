/*
 * Puts one car on the ground for a tick: finds which body corners touch, takes the ground's slope
 * from the heights under three of them, shifts the car vertically and then adjusts its velocity by
 * that slope. The steps share the current car through gpCarBody, so ResolveGroundContact selects
 * it first. With no corner touching it stops early, and the ground normal keeps its last value.
 */
#include "game/race/groundcontact.h"

#include "game/race/carrecords.h"
#include "game/race/carvector.h"
#include "game/race/surface.h"

namespace {

constexpr int32_t kContactGap = 0x1999;       // 0.1
constexpr int32_t kDeepestLower = -0x1F40000; // -500.0

} // namespace

void FindContacts() {
    CarBody& b = *gpCarBody;
    b.nContacts = 0;
    b.bAllAirborne = 1;
    for (int32_t c = kCarCorners - 1; c >= 0; --c) {
        // A corner up to 0.1 above the ground still counts as touching.
        if (WrapAdd(b.anGroundHeight[c], kContactGap) < b.avCorner[c][1]) {
            b.abAirborne[c] = 1;
            continue;
        }
        b.abAirborne[c] = 0;
        b.bAllAirborne = 0;
        b.anContact[b.nContacts++] = static_cast<int8_t>(c);
    }
}

void ComputeGroundNormal() {
    CarBody& b = *gpCarBody;
    const int32_t up = b.vUp[1] < 0 ? WrapNeg(b.vUp[1]) : b.vUp[1];
    const int32_t forward = b.vForward[1] < 0 ? WrapNeg(b.vForward[1]) : b.vForward[1];
    const int32_t side = b.vSide[1] < 0 ? WrapNeg(b.vSide[1]) : b.vSide[1];
    // The body axis nearest the vertical picks the corners: 0, 1, 2 for up, 0, 1, 4 for forward,
    // 0, 2, 4 for side.
    int32_t corners[3] = {0, 2, 4};
    if (up >= forward && up >= side)
        corners[1] = 1, corners[2] = 2;
    else if (forward > up && forward >= side)
        corners[1] = 1, corners[2] = 4;
    int32_t p[3][3];
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t c = corners[i];
        VecSet(p[i], b.avCorner[c][0], b.anGroundHeight[c], b.avCorner[c][2]);
    }
    int32_t a[3], d[3], n[3];
    VecSub(a, p[1], p[0]);
    VecSub(d, p[2], p[0]);
    VecCross(n, d, a);
    // The cross product may point down, depending on how the car lies; the normal is kept pointing
    // up.
    if (n[1] < 0)
        for (int32_t& v : n) v = WrapNeg(v);
    NormaliseFixed(b.vGroundNormal, n);
}

void LiftOntoGround() {
    CarBody& b = *gpCarBody;
    // Starts far below any real gap, so a car hovering within 0.1 gets a negative lift and is
    // lowered.
    int32_t lift = kDeepestLower;
    int32_t touching = 0;
    for (int32_t c = kCarCorners - 1; c >= 0; --c) {
        if (b.abAirborne[c]) continue;
        const int32_t d = WrapSub(b.anGroundHeight[c], b.avCorner[c][1]);
        b.anCompression[c] = c < kCarWheels && d > 0 ? d : 0;
        touching = 1;
        if (d > lift) lift = d;
    }
    if (!touching) lift = 0;
    b.vPosition[1] = WrapAdd(b.vPosition[1], lift);
    for (auto& corner : b.avCorner) corner[1] = WrapAdd(corner[1], lift);
}

// Not built yet: the car only finds the ground, is lifted onto it and loses its speed into it. No
// landing impact or sound, no settling flat onto the ground, no stuck flags, no tyre patches, no
// surface sounds and no force feedback.
void ResolveGroundContact(CarBody* body, CarDrivetrain* drivetrain) {
    SetCurrentCar(body, drivetrain);
    UpdateCarGroundHeights(body, drivetrain);
    FindContacts();
    if (body->nContacts == 0) return;
    ComputeGroundNormal();
    LiftOntoGround();
    // The lift changes the contacts: corners 0.2 and 0.05 deep rise by 0.2, leaving the second
    // 0.15 clear and now airborne.
    FindContacts();
    const int32_t* n = body->vGroundNormal;
    VecSet(body->vGroundUp, VecDot(n, body->vForward), VecDot(n, body->vUp), VecDot(n, body->vSide));
    VecRemoveAlong(body->vVelocity, body->vVelocity, n);
}
