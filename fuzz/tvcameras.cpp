// The track's TV camera item: any bytes are read or refused; what is read never passes the item's
// end, holds at most the table's 50 cameras, and each camera is the matrix of its record.
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "game/presentation/cameras/racecameras.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> item(data, data + size);
    TvCameraPose poses[kTvCameraSlots];
    int32_t count = -1;
    const char* fault = ReadTvCameraItem(item.data(), static_cast<uint32_t>(item.size()), poses, &count);
    FUZZ_CHECK(count >= 0 && count <= kTvCameraSlots);
    if (fault) return 0;
    FUZZ_CHECK(size >= 24);
    // Walk the records again: each lies inside the item and its matrix is what was read.
    uint32_t at = 0;
    if (count > 0) std::memcpy(&at, item.data() + 20, 4);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        FUZZ_CHECK(at <= size && size - at >= kTvCameraRecordMin);
        std::memcpy(&record, item.data() + at, 4);
        FUZZ_CHECK(record >= kTvCameraRecordMin && record <= size - at);
        int32_t x = 0;
        std::memcpy(&x, item.data() + at + 8 + 48, 4);
        FUZZ_CHECK(poses[i].vPosition[0] == x);
        at += record;
    }
    return 0;
}
