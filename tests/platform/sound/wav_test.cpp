// WAV images as the sound stand-in takes them: sound PCM files read, every other kind refused
// without a read outside the image.
#include "platform/sound/wav.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes.h"
#include "tools/makedisc/wavwriter.h"

namespace {

std::vector<uint8_t> Put32(std::vector<uint8_t> image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) image[at + size_t(i)] = uint8_t(value >> (8 * i));
    return image;
}
std::vector<uint8_t> Put16(std::vector<uint8_t> image, size_t at, uint16_t value) {
    image[at] = uint8_t(value);
    image[at + 1] = uint8_t(value >> 8);
    return image;
}

TEST(Wav, ReadsTheFormatAndData) {
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
    std::vector<uint8_t> image = BuildWav(2, 16, 44100, data);
    // A chunk the reader does not know, before the data, is skipped with its padding.
    std::vector<uint8_t> extra = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    image.insert(image.begin() + 36, extra.begin(), extra.end());
    image = Put32(image, 4, uint32_t(image.size() - 8));
    WavInfo info{};
    ASSERT_EQ(ParseWav(image.data(), image.size(), &info), 1);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.bits, 16u);
    EXPECT_EQ(info.rate, 44100u);
    EXPECT_EQ(info.dataBytes, 4u); // whole frames only
    EXPECT_EQ(info.data, image.data() + 36 + 12 + 8);
}

TEST(Wav, RefusesWhatIsNotASoundPcmFile) {
    const std::vector<uint8_t> good = BuildWav(1, 8, 22050, std::vector<uint8_t>(20, 128));
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    std::vector<uint8_t> noData(good.begin(), good.begin() + 36);
    noData = Put32(noData, 4, 28);
    const Case cases[] = {
        {"empty", {}},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"cut inside the data", std::vector<uint8_t>(good.end() - 30, good.end())},
        {"cut file", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"not RIFF", Put32(good, 0, 0x46464952 ^ 1)},
        {"not WAVE", Put32(good, 8, 0x45564157 ^ 1)},
        {"RIFF size past the image", Put32(good, 4, uint32_t(good.size()))},
        {"data size past the RIFF", Put32(good, 40, 21)},
        {"data size of 4 GiB", Put32(good, 40, 0xFFFFFFF0u)},
        {"format chunk too short", Put32(good, 16, 8)},
        {"not PCM", Put16(good, 20, 2)},
        {"three channels", Put16(good, 22, 3)},
        {"12 bits", Put16(good, 34, 12)},
        {"rate 0", Put32(good, 24, 0)},
        {"rate far too high", Put32(good, 24, 10000000)},
        {"block size that does not match", Put16(good, 32, 2)},
        {"no data chunk", noData},
    };
    for (const Case& c : cases) {
        // Each image in a block of its own size, so a read past its end is caught by the sanitizer.
        std::vector<uint8_t> exact(c.image);
        WavInfo info{};
        EXPECT_EQ(ParseWav(exact.empty() ? nullptr : exact.data(), exact.size(), &info), 0) << c.what;
    }
    WavInfo info{};
    EXPECT_EQ(ParseWav(good.data(), good.size(), &info), 1);
}

} // namespace
