// The car exchange: controls and car states packed for the wire and unpacked, the smoothing of a
// received position, who gets the sends, and the damage panels.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "game/engine/render/meshpools.h"
#include "game/engine/render/scenenode.h"
#include "game/race/car/damage.h"
#include "game/race/state/carrecords.h"
#include "tests/game/linkup/linkup_fixture.h"

namespace {

constexpr int32_t kCar = 2;

void ClearCar(int32_t car) {
    gCarDrivetrain[car] = CarDrivetrain{};
    gCarBody[car] = CarBody{};
    gDriverRecord[car] = DriverRecord{};
}

// Field values in, the two words out and the inputs they unpack to; absent fields keep old bits.
TEST(CarControls, PackAndUnpackAsOneTable) {
    const struct Case {
        const char* name;
        int32_t left, right, accel, brake;
        int32_t hold, shift, power, brakeKind, steering, control, backOverLine;
        uint32_t in[2];
        uint32_t out[2];
        int32_t leftBack, rightBack, accelBack, brakeBack;
    } cases[] = {
        // clang-format off
        // name                          left     right   accel    brake   hold shift pow brk str ctl back
        {"left 1.0",                     0x10000, 0,      0,       0,      0, 0, 0, 0, 0, 0, 0,
         {0, 0}, {0xFFFF, kCtlSteer}, 0x10000, 0, 0, 0},
        {"right 0.25",                   0,       0x4000, 0,       0,      0, 0, 0, 0, 0, 0, 0,
         {0, 0}, {0x3FFF, kCtlSteer | kCtlSteerRight}, 0, 0x4000, 0, 0},
        {"left wins over right",         0x8000,  0x4000, 0,       0,      0, 0, 0, 0, 0, 0, 0,
         {0, kCtlSteerRight}, {0x7FFF, kCtlSteer}, 0x8000, 0, 0, 0},
        {"negative steering",            -0x8000, 0,      0,       0,      0, 0, 0, 0, 0, 0, 0,
         {0, 0}, {0x7FFF, kCtlSteer | kCtlSteerNegative}, -0x8000, 0, 0, 0},
        {"accel 1.0 and brake 0.5",      0,       0,      0x10000, 0x8000, 0, 0, 0, 0, 0, 0, 0,
         {0, 0}, {0xFFFF0000u, kCtlAccel | kCtlBrake | 0x7FFF}, 0, 0, 0x10000, 0x8000},
        {"zero accel and brake over stale fields", 0, 0,  0,       0,      0, 0, 0, 0, 0, 0, 0,
         {0xABCD1234u, kCtlAccel | kCtlBrake | 0x5678}, {0xABCD1234u, 0x5678}, 0, 0, 0, 0},
        {"no steering keeps its fields", 0,       0,      0,       0,      0, 0, 0, 0, 0, 0, 0,
         {0x1111, kCtlSteer | kCtlSteerNegative | kCtlSteerRight | 0xE0000000u},
         {0x1111, kCtlSteerNegative | kCtlSteerRight | 0xE0000000u}, 0, 0, 0, 0},
        {"kinds and driver flags",       0,       0,      0,       0,      1, -1, 1, 1, 1, HUMAN, 1,
         {0, 0}, {0, kCtlStartHold | (3u << kCtlShiftShift) | kCtlPowerKind | kCtlBrakeKind | kCtlSteeringKind |
                     kCtlHuman | kCtlBackOverLine}, 0, 0, 0, 0},
        {"shift up, kinds cleared, the side kept", 0, 0,  0,       0,      0, 1, 0, 0, 0, 0, 0,
         {0, 0x1FF00000u}, {0, kCtlSteerRight | (1u << kCtlShiftShift)}, 0, 0, 0, 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        ClearCar(kCar);
        CarDrivetrain& d = gCarDrivetrain[kCar];
        d.Left = c.left, d.Right = c.right, d.Accel = c.accel, d.Brake = c.brake;
        d.bStartHold = c.hold, d.nGearInput = static_cast<int8_t>(c.shift);
        d.Power = c.power, d.BrakeKind = c.brakeKind, d.Steering = c.steering;
        gDriverRecord[kCar].Control = static_cast<DriverControl>(c.control);
        gDriverRecord[kCar].bBackOverLine = c.backOverLine;
        uint32_t packed[2] = {c.in[0], c.in[1]};
        PackCarControls(&d, packed);
        EXPECT_EQ(packed[0], c.out[0]) << c.name;
        EXPECT_EQ(packed[1], c.out[1]) << c.name;

        ClearCar(kCar + 1);
        CarDrivetrain& e = gCarDrivetrain[kCar + 1];
        e.nGearInput = 5;
        UnpackCarControls(kCar + 1, packed);
        EXPECT_EQ(e.Left, c.leftBack) << c.name;
        EXPECT_EQ(e.Right, c.rightBack) << c.name;
        EXPECT_EQ(e.Accel, c.accelBack) << c.name;
        EXPECT_EQ(e.Brake, c.brakeBack) << c.name;
        EXPECT_EQ(e.bStartHold, c.hold) << c.name;
        EXPECT_EQ(e.Power, c.power) << c.name;
        EXPECT_EQ(e.BrakeKind, c.brakeKind) << c.name;
        EXPECT_EQ(e.Steering, c.steering) << c.name;
        EXPECT_EQ(gDriverRecord[kCar + 1].Control, c.control) << c.name;
        EXPECT_EQ(gDriverRecord[kCar + 1].bBackOverLine, c.backOverLine) << c.name;
        EXPECT_EQ(e.nGearInput, 5) << c.name; // the shift request is not applied
    }
    // A drivetrain outside the table has no car: nothing is packed.
    CarDrivetrain stray{};
    stray.Left = 0x10000;
    uint32_t packed[2] = {7, 9};
    PackCarControls(&stray, packed);
    EXPECT_EQ(packed[0], 7u);
    EXPECT_EQ(packed[1], 9u);
    UnpackCarControls(16, packed); // no car either
    UnpackCarControls(-1, packed);
}

TEST(CarControls, EqualIgnoresTheSteeringSignTheKindsAndTheFlags) {
    const uint32_t base[2] = {0x12345678u, kCtlSteer | kCtlAccel | 0x0042};
    const struct {
        uint32_t xor0, xor1;
        int32_t equal;
    } cases[] = {
        {0, 0, 1},
        {0, kCtlSteerNegative, 1},
        {0, 0xFF000000u, 1},
        {0, kCtlSteerNegative | kCtlHuman | kCtlPowerKind, 1},
        {1, 0, 0},
        {0x10000, 0, 0},
        {0, 1, 0},
        {0, kCtlSteer, 0},
        {0, kCtlStartHold, 0},
        {0, kCtlSteerRight, 0},
        {0, 1u << kCtlShiftShift, 0},
    };
    for (auto c : cases) {
        const uint32_t other[2] = {base[0] ^ c.xor0, base[1] ^ c.xor1};
        EXPECT_EQ(EqualControls(base, other), c.equal) << std::hex << c.xor0 << " " << c.xor1;
    }
}

// Field values in, the body's bits and the car it unpacks to out.
TEST(CarState, PackAndUnpackAsOneTable) {
    ClearCar(kCar);
    CarBody& b = gCarBody[kCar];
    CarDrivetrain& d = gCarDrivetrain[kCar];
    const int32_t position[3] = {0x123456, -0x7000000, INT32_MAX};
    const int32_t velocity[3] = {-1, 0, 0x10000};
    const int32_t spin[3] = {3, INT32_MIN, -3};
    for (int i = 0; i < 3; i++)
        b.vPosition[i] = position[i], b.vVelocity[i] = velocity[i], b.vAngularVelocity[i] = spin[i];
    // value k sits at Matrix[4 * (k / 3) + k % 3]
    const int32_t values[9] = {65537, -65536, 0, 1, -1, 0x8000, -0x2345, 0, -70000};
    for (int k = 0; k < 9; k++) b.Matrix[4 * (k / 3) + k % 3] = values[k];
    d.nLeanRoll = -20, d.nLeanPitch = 20;
    d.nRevs = 0x7654321;
    d.nThrottle = 0x12345;
    d.nSteerAngle = 4095;
    d.Left = 0x10000;
    CarStateBody body{};
    for (uint16_t& half : body.aOrientation) half = 0xBEEF;
    body.nOrientation8AndLean = 0xF0000000u;
    PackCarState(kCar, &body);
    EXPECT_EQ(b.Matrix[0], 65536) << "clamped in the sending car itself";
    EXPECT_EQ(b.Matrix[10], -65536);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(body.aPosition[i], position[i]);
        EXPECT_EQ(body.aVelocity[i], velocity[i]);
        EXPECT_EQ(body.aAngularVelocity[i], spin[i]);
    }
    // present: all but 2 and 7; negative: 1, 4, 6, 8
    EXPECT_EQ(body.nOrientationFlags, 0x17Bu | (((1u << 1) | (1u << 4) | (1u << 6) | (1u << 8)) << 9));
    const uint16_t halves[8] = {0xFFFF, 0xFFFF, 0xBEEF, 0, 0, 0x7FFF, 0x2344, 0xBEEF};
    for (int k = 0; k < 8; k++) EXPECT_EQ(body.aOrientation[k], halves[k]) << k;
    EXPECT_EQ(body.nOrientation8AndLean & 0xFFFF, 0xFFFFu);         // value 8 clamped to -1.0
    EXPECT_EQ((body.nOrientation8AndLean >> 16) & 0x3F, 0x2Cu);     // -20
    EXPECT_EQ((body.nOrientation8AndLean >> 22) & 0x3F, 20u);       // 20
    EXPECT_EQ(body.nOrientation8AndLean >> 28, 0xFu);               // kept
    EXPECT_EQ(body.nRevsAndThrottleFlag, 0x54321u | (1u << 20));    // low 20 bits and the flag
    EXPECT_EQ(body.nSteeringAndThrottle, 0xFFFu | (0x2345u << 12)); // angle, throttle's low 16 bits
    EXPECT_EQ(body.aControls[0], 0xFFFFu);
    EXPECT_EQ(body.aControls[1], kCtlSteer);
    uint8_t wire[kCarStateBodySize];
    WriteCarStateBody(body, wire);
    EXPECT_EQ(LoadU32(wire + 8), static_cast<uint32_t>(INT32_MAX));
    EXPECT_EQ(LoadU16(wire + 50), 0x7FFFu); // value 5, the high half of +48
    EXPECT_EQ(LoadU16(wire + 52), 0x2344u); // value 6, the low half of +52
    CarStateBody back{};
    ASSERT_EQ(ReadCarStateBody(wire, kCarStateBodySize, &back), 1);
    EXPECT_EQ(std::memcmp(&back, &body, sizeof body), 0);
    EXPECT_EQ(ReadCarStateBody(wire, kCarStateBodySize - 1, &back), 0);

    // Unpacked into a car far away: it snaps, and every field comes back.
    ClearCar(kCar + 1);
    SetPlayerCar(0, 0);
    ApplyCarState(kCar + 1, body);
    const CarBody& r = gCarBody[kCar + 1];
    const CarDrivetrain& e = gCarDrivetrain[kCar + 1];
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r.vPosition[i], position[i]);
        EXPECT_EQ(r.vVelocity[i], velocity[i]);
        EXPECT_EQ(r.vAngularVelocity[i], spin[i]);
    }
    const int32_t unpacked[9] = {65536, -65536, 0, 1, -1, 0x8000, -0x2345, 0, -65536};
    for (int k = 0; k < 9; k++) EXPECT_EQ(r.Matrix[4 * (k / 3) + k % 3], unpacked[k]) << k;
    EXPECT_EQ(e.nLeanRoll, -20);
    EXPECT_EQ(e.nLeanPitch, 20);
    EXPECT_EQ(e.nRevs, 0x54321);
    EXPECT_EQ(e.nThrottle, 0x2345);
    EXPECT_EQ(e.nSteerAngle, 4095);
    // The corners are rebuilt about the new position (a car of no size has them all there).
    for (const auto& corner : r.avCorner) EXPECT_EQ(corner[0], position[0]);

    // Lean sign extension, the clamp to -20..20, and the throttle flag.
    const struct {
        uint32_t bits;
        int32_t lean;
    } leans[] = {{0x00, 0},  {0x14, 20},  {0x15, 20},  {0x1F, 20},
                 {0x3F, -1}, {0x2C, -20}, {0x2B, -20}, {0x20, -20}};
    for (auto l : leans) {
        CarStateBody lb = body;
        lb.nOrientation8AndLean = (lb.nOrientation8AndLean & 0xFFFF) | (l.bits << 16) | (l.bits << 22);
        lb.nRevsAndThrottleFlag = 0x12;
        lb.nSteeringAndThrottle = 0x0FFFF000u;
        ApplyCarState(kCar + 1, lb);
        EXPECT_EQ(e.nLeanRoll, l.lean) << l.bits;
        EXPECT_EQ(e.nLeanPitch, l.lean) << l.bits;
        EXPECT_EQ(e.nThrottle, 0) << "read only with the flag";
        EXPECT_EQ(e.nRevs, 0x12);
    }
    // Zero values travel as presence 0.
    ClearCar(kCar);
    CarStateBody zero{};
    PackCarState(kCar, &zero);
    EXPECT_EQ(zero.nOrientationFlags, 0u);
    EXPECT_EQ(zero.nRevsAndThrottleFlag, 0u);
}

// Received position minus stored in x, y, z: the car moves a third of the way unless x or z differ by
// more than 4.0.
TEST(CarState, SmoothingTable) {
    const struct Case {
        const char* name;
        int32_t stored[3];
        int32_t received[3];
        int32_t after[3];
    } cases[] = {
        {"3.9 in x moves a third",
         {0x640000, 0x50000, -0x320000},
         {0x640000 + 0x3E666, 0x50000, -0x320000},
         {0x640000 + 0x3E666 / 3, 0x50000, -0x320000}},
        {"4.0 in z still moves", {0, 0, 0}, {0, 0, 0x40000}, {0, 0, 0x15555}},
        {"4.1 in x snaps",
         {0x640000, 0x50000, 0},
         {0x640000 + 0x41999, 0x70000, 3},
         {0x640000 + 0x41999, 0x70000, 3}},
        {"4.1 in z snaps", {0, 0, 0}, {1, 2, -0x41999}, {1, 2, -0x41999}},
        {"10 in y alone moves a third",
         {0x10000, 0, 0x10000},
         {0x10000, 0xA0000, 0x10000},
         {0x10000, 0xA0000 / 3, 0x10000}},
        {"negative values truncate toward 0", {-1, -1, -2}, {-3, 2, -4}, {-1, 0, -2}},
        {"extremes snap without overflow",
         {INT32_MIN, 0, INT32_MAX},
         {INT32_MAX, INT32_MIN, INT32_MIN},
         {INT32_MAX, INT32_MIN, INT32_MIN}},
        {"extremes blend without overflow",
         {INT32_MAX, INT32_MIN, INT32_MIN},
         {INT32_MAX - 0x30000, INT32_MAX, INT32_MIN + 3},
         {INT32_MAX - 0x10000, static_cast<int32_t>((int64_t{INT32_MAX} + 2 * int64_t{INT32_MIN}) / 3),
          INT32_MIN + 1}},
    };
    for (const Case& c : cases) {
        ClearCar(kCar);
        for (int i = 0; i < 3; i++) gCarBody[kCar].vPosition[i] = c.stored[i];
        CarStateBody body{};
        for (int i = 0; i < 3; i++) body.aPosition[i] = c.received[i];
        ApplyCarState(kCar, body);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(gCarBody[kCar].vPosition[i], c.after[i]) << c.name << " axis " << i;
    }
}

using CarSync = LinkRace;

// The controls a state carries are stored for the car's player row, only for a row 0-7 and never for
// the local car.
TEST_F(CarSync, AStateStoresTheControlsOfItsPlayersRow) {
    Meet(2, true);
    const int32_t remoteCar = GetPlayerGridIndex(1);
    CarStateBody body{};
    body.aControls[0] = 0x1234;
    body.aControls[1] = kCtlSteer;
    ApplyCarState(remoteCar, body);
    uint32_t stored[2];
    LoadCarControls(stored, 1);
    EXPECT_EQ(stored[0], 0x1234u);
    EXPECT_EQ(stored[1], kCtlSteer);
    // The local car's state never changes row 0's controls.
    uint32_t before[2];
    LoadCarControls(before, 0);
    ApplyCarState(gRace.playerCar[0], body);
    LoadCarControls(stored, 0);
    EXPECT_EQ(std::memcmp(stored, before, sizeof stored), 0);
    // A car no player drives has no row to store for.
    const int32_t idle = 9;
    ASSERT_EQ(gRace.carPlayer[idle], -1);
    uint32_t all[kRosterRows][2];
    for (int32_t row = 0; row < kRosterRows; row++) LoadCarControls(all[row], row);
    body.aControls[0] = 0x9999;
    ApplyCarState(idle, body);
    for (int32_t row = 0; row < kRosterRows; row++) {
        LoadCarControls(stored, row);
        EXPECT_EQ(std::memcmp(stored, all[row], sizeof stored), 0) << row;
    }
}

TEST_F(CarSync, StatesGoToDueRowsAndTheHostsComputerCarsFirst) {
    Meet(3, true);
    Handshake();
    const int32_t idle = 3;
    MarkPlayerInactive(idle);                                       // the computer drives row 3's car now
    for (int32_t row = 1; row < 4; row++) ChangeSendLevel(row, 16); // 561 ms
    Advance(600);
    Sent(NET_CAR_STATE);
    // Every due active human gets the computer's car, unstamped, then this machine's, stamped.
    SendComputerCarStates();
    SendLocalCarState();
    auto states = Sent(NET_CAR_STATE);
    ASSERT_EQ(states.size(), 4u);
    int computerTo[8] = {}, localTo[8] = {};
    for (const LinkMessage& m : states) {
        const DPID named = LoadU32(m.bytes.data() + 4);
        const int32_t to = FindRosterRow(m.to);
        ASSERT_TRUE(named == Dpid(idle) || named == GetLocalDpid());
        (named == GetLocalDpid() ? localTo : computerTo)[to]++;
    }
    for (int32_t row = 1; row < 4; row++) {
        EXPECT_EQ(computerTo[row], row == idle ? 0 : 1) << row;
        EXPECT_EQ(localTo[row], row == idle ? 0 : 1) << row;
    }
    // Stamped: nothing is due until the interval has passed again, for either car.
    SendComputerCarStates();
    SendLocalCarState();
    EXPECT_TRUE(Sent(NET_CAR_STATE).empty());
    // A row on its own interval: only it is due.
    ChangeSendLevel(2, 16); // 3000 ms
    Advance(600);
    SendLocalCarState();
    states = Sent(NET_CAR_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].to, Dpid(1));
    EXPECT_EQ(states[0].bytes.size(), 84u);
    // The body on the wire is this machine's car, packed.
    CarStateBody body{};
    ASSERT_EQ(ReadCarStateBody(states[0].bytes.data() + 8, 76, &body), 1);
    EXPECT_EQ(body.aPosition[0], gCarBody[gRace.playerCar[0]].vPosition[0]);
    // Not a host: no computer cars.
    gpGameInfo->bLinkHost = 0;
    Advance(4000);
    SendComputerCarStates();
    EXPECT_TRUE(Sent(NET_CAR_STATE).empty());
    // The host lost: nothing more.
    gpGameInfo->bLinkHost = 1;
    SetHostLost();
    SendLocalCarState();
    EXPECT_TRUE(Sent(NET_CAR_STATE).empty());
}

TEST_F(CarSync, ControlsGoOutOnAChangeAndOnlyAfterTheHandshake) {
    Meet(2, true);
    const uint32_t a[2] = {0x100, kCtlSteer | kCtlAccel};
    const uint32_t b[2] = {0x200, kCtlSteer | kCtlAccel};
    const uint32_t bSign[2] = {0x200, kCtlSteer | kCtlAccel | kCtlSteerNegative | kCtlHuman};
    StoreCarControls(a, 0);
    EXPECT_TRUE(Sent(NET_CONTROLS).empty()) << "before every peer answered";
    Handshake();
    StoreCarControls(a, 0); // already the last sent
    EXPECT_TRUE(Sent(NET_CONTROLS).empty());
    StoreCarControls(b, 0);
    auto sent = Sent(NET_CONTROLS);
    ASSERT_EQ(sent.size(), 2u);
    for (const LinkMessage& m : sent) {
        EXPECT_EQ(m.bytes.size(), 12u);
        EXPECT_EQ(LoadU32(m.bytes.data() + 4), 0x200u);
        EXPECT_EQ(LoadU32(m.bytes.data() + 8), b[1]);
    }
    EXPECT_NE(sent[0].to, sent[1].to);
    StoreCarControls(bSign, 0); // the sign and the flags alone
    EXPECT_TRUE(Sent(NET_CONTROLS).empty());
    // Only to active humans; a remote row's stored controls are never sent.
    MarkPlayerInactive(2);
    StoreCarControls(a, 0);
    sent = Sent(NET_CONTROLS);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, Dpid(1));
    StoreCarControls(b, 1);
    EXPECT_TRUE(Sent(NET_CONTROLS).empty());
}

// Real mesh nodes with four and two alternatives for the high and medium models of a car.
struct PanelNodes {
    MeshHeader high[kPanelSlots]{}, medium[kPanelSlots]{};
    SceneNode highNodes[kPanelSlots]{}, mediumNodes[kPanelSlots]{};
    int32_t car;
    explicit PanelNodes(int32_t c) : car(c) {
        for (int32_t j = 0; j < kPanelSlots; j++) {
            high[j].byCount = 4;
            medium[j].byCount = j == 5 ? 2 : 4;
            highNodes[j].nKind = mediumNodes[j].nKind = NODE_MESH;
            highNodes[j].pContent = &high[j];
            mediumNodes[j].pContent = &medium[j];
            SetPartNodes(j, car, &highNodes[j], j == 9 ? nullptr : &mediumNodes[j]); // a part the model lacks
        }
    }
    ~PanelNodes() {
        for (int32_t j = 0; j < kPanelSlots; j++) SetPartNodes(j, car, nullptr, nullptr);
    }
};

TEST_F(CarSync, DamageMarksGoOutInCarOrderAndPanelsChangeOnTheReceiver) {
    Meet(2, true);
    Handshake();
    const int32_t mine = gRace.playerCar[0];
    for (int32_t j = 0; j < kPanelSlots; j++) SetPanelDamage(j, mine, static_cast<uint8_t>(j % 4));
    SetPanelDamage(0, 5, 3);
    MarkCarDamageChanged(5);
    MarkCarDamageChanged(mine);
    MarkCarDamageChanged(16); // no such car
    MarkCarDamageChanged(-1);
    SendCarDamage();
    std::vector<LinkMessage> sent;
    for (LinkMessage& m : Sent(NET_DAMAGE))
        if (m.to == Dpid(1)) sent.push_back(m); // every machine gets them
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_LT(mine, 5);
    EXPECT_EQ(sent[0].bytes[1], mine);
    EXPECT_EQ(sent[1].bytes[1], 5);
    EXPECT_EQ(sent[1].bytes[2], 3);
    for (int32_t j = 0; j < kPanelSlots; j++) EXPECT_EQ(sent[0].bytes[2 + j], j % 4) << j;
    for (int32_t car = 0; car < kDamageCars; car++) EXPECT_EQ(IsCarDamageMarked(car), 0) << car;
    SendCarDamage();
    EXPECT_TRUE(Sent(NET_DAMAGE).empty());
    for (int32_t j = 0; j < kPanelSlots; j++) {
        SetPanelDamage(j, mine, 0);
        SetPanelDamage(j, 5, 0);
    }

    // Bob's machine tells of his car: both node sets and the race's panel rows take the levels.
    const int32_t bobCar = GetPlayerGridIndex(1);
    PanelNodes nodes(bobCar);
    NetBytes damage(NET_DAMAGE);
    damage.U8(1, static_cast<uint8_t>(bobCar));
    for (int32_t j = 0; j < kPanelSlots; j++) damage.U8(2 + j, static_cast<uint8_t>(j == 5 ? 1 : j % 4));
    EXPECT_EQ(Deliver(damage, Dpid(1)), 1);
    for (int32_t j = 0; j < kPanelSlots; j++) {
        EXPECT_EQ(nodes.high[j].byDrawn, j == 5 ? 1 : j % 4) << j;
        if (j != 9) {
            EXPECT_EQ(nodes.medium[j].byDrawn, j == 5 ? 1 : j % 4) << j;
        }
    }
    for (int32_t j = 0; j < kPanelSlots; j++)
        EXPECT_EQ(gDamageRows.panelDamage[j][bobCar], j == 5 ? 1 : j % 4) << j;

    // Dropped whole: a level past a node's count, a car of another player, a car beyond the table.
    const struct {
        const char* name;
        int32_t car, panel, level;
        DPID from;
    } bad[] = {
        {"level 2 on a two-mesh node", bobCar, 5, 2, Dpid(1)},
        {"level 4", bobCar, 0, 4, Dpid(1)},
        {"level 255", bobCar, 16, 255, Dpid(1)},
        {"another player's car", GetPlayerGridIndex(2), 0, 0, Dpid(1)},
        {"this machine's car", mine, 0, 0, Dpid(1)},
        {"car 16", 16, 0, 0, Dpid(1)},
        {"car 255", 255, 0, 0, Dpid(1)},
    };
    for (auto c : bad) {
        NetBytes m(NET_DAMAGE);
        m.U8(1, static_cast<uint8_t>(c.car));
        m.U8(2 + static_cast<size_t>(c.panel), static_cast<uint8_t>(c.level));
        EXPECT_EQ(Deliver(m, c.from), 0) << c.name;
        for (int32_t j = 0; j < kPanelSlots; j++) {
            EXPECT_EQ(nodes.high[j].byDrawn, j == 5 ? 1 : j % 4) << c.name << " panel " << j;
            EXPECT_EQ(gDamageRows.panelDamage[j][bobCar], j == 5 ? 1 : j % 4) << c.name << " panel " << j;
        }
    }
}

} // namespace
