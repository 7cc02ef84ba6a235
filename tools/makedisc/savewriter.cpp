/*
 * Turns SaveSlotImage records into the bytes of a save file and makes the empty, used and spoilt
 * records that go into it. EncodeSaveSlot fixes the byte layout of one record, and EncodeSaveFile
 * joins ten of them in array order, so a slot is found at index kind * 5 + n. CorruptSaveFile
 * starts from the sample slots and changes one thing, which leaves the rest of the image as in the
 * sample.
 */
#include "tools/makedisc/savewriter.h"

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"

// The order and widths of these writes are the format: 28 bytes up to fullChamp, 4 single bytes,
// 64 of points, 16 from car to the zero after stageReward, 8 of flags, 272 zeros and the 4-byte
// check add up to 396.
std::vector<uint8_t> EncodeSaveSlot(const SaveSlotImage& s) {
    ByteWriter w;
    w.Text(s.signature.c_str(), 4);
    w.U32(s.stamp);
    w.Text(s.name.c_str(), 12);
    w.I32(s.champKind);
    w.I32(s.fullChamp);
    w.U8(uint8_t(s.round));
    w.U8(uint8_t(s.champRace));
    w.U8(uint8_t(s.champTrack));
    w.Zeros(1);
    for (int32_t p : s.points) w.I32(p);
    w.U8(uint8_t(s.car));
    w.Zeros(3);
    w.I32(s.gearbox);
    w.Bytes(s.podium.data(), s.podium.size());
    w.Bytes(s.stageReward.data(), s.stageReward.size());
    w.Zeros(1);
    w.I32(s.hadPole);
    w.I32(s.hadWin);
    w.Zeros(272);
    w.U32(s.stampCheck.value_or(~s.stamp));
    return w.out;
}

SaveSlotImage EmptySaveSlot() {
    SaveSlotImage s;
    // Left unset, the check would be encoded as ~0, that is 0xFFFFFFFF, and the slot would not be
    // all zeros there.
    s.stampCheck = 0;
    return s;
}

SaveSlotImage SampleSaveSlot(int32_t kind, int32_t n) {
    SaveSlotImage s;
    // The multiplier repeats the slot's index in three bytes: kind 1, n 3 gives 8 and so
    // 0xAA080808.
    s.stamp = 0xAA000000u | uint32_t(kind * 5 + n) * 0x10101u;
    s.name = "SLOT" + std::to_string(kind) + std::to_string(n);
    s.champKind = kind;
    s.fullChamp = n % 2;
    s.round = int8_t(1 + n);
    s.champRace = int8_t(5 + 3 * n + kind);
    s.champTrack = int8_t(n + kind);
    for (size_t i = 0; i < s.points.size(); ++i) s.points[i] = int32_t(i) + 10 * n;
    s.car = int8_t(2 + n);
    s.gearbox = 1;
    s.podium = {uint8_t(n), 1, 2};
    s.stageReward = {3, uint8_t(n % 4), 0, 0};
    s.hadPole = 1;
    s.hadWin = n % 2;
    return s;
}

std::vector<uint8_t> EncodeSaveFile(const std::array<SaveSlotImage, 10>& slots) {
    std::vector<uint8_t> out;
    for (const SaveSlotImage& s : slots) {
        const std::vector<uint8_t> one = EncodeSaveSlot(s);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

std::array<SaveSlotImage, 10> EmptySaveSlots() {
    std::array<SaveSlotImage, 10> slots;
    slots.fill(EmptySaveSlot());
    return slots;
}

std::array<SaveSlotImage, 10> SampleSaveSlots() {
    std::array<SaveSlotImage, 10> slots = EmptySaveSlots();
    for (int32_t kind = 0; kind < 2; ++kind)
        for (int32_t n : {1, 3}) slots[size_t(kind * 5 + n)] = SampleSaveSlot(kind, n);
    return slots;
}

std::vector<uint8_t> CorruptSaveFile(SaveCorruption kind) {
    std::array<SaveSlotImage, 10> slots = SampleSaveSlots();
    SaveSlotImage& spoilt = slots[1];
    switch (kind) {
    case SaveCorruption::ShortFile: {
        std::vector<uint8_t> bytes = EncodeSaveFile(slots);
        bytes.pop_back();
        return bytes;
    }
    case SaveCorruption::EmptyButFull:
        spoilt.champRace = -1;
        break;
    case SaveCorruption::CarOutOfRange:
        spoilt.car = 100;
        break;
    case SaveCorruption::UnterminatedName:
        // Twelve letters fill the field, so the byte after the last one already belongs to
        // champKind.
        spoilt.name = "ABCDEFGHIJKL";
        break;
    case SaveCorruption::NoSignature:
        spoilt.signature = "XYZ";
        break;
    case SaveCorruption::RaceZero:
        spoilt.champRace = 0;
        break;
    }
    return EncodeSaveFile(slots);
}

int WriteSaveFileTo(const std::string& root, const std::vector<uint8_t>& bytes) {
    return WriteDiscFile(root, "install/saves.dat", bytes.data(), bytes.size());
}
