// SZDD expansion through LZOpenFileA and LZCopy. The first byte chooses: even, the rest is a file to
// expand (any answer, nothing left open); odd, the rest is data that the sample-disc compressor packs
// and the expansion must give back exactly.
#include <iterator>
#include <vector>

#include "fuzz/harness.h"
#include "platform/lz32/lz32.h"
#include "tools/makedisc/szddwriter.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

LONG Expand(std::string from, std::string to) {
    OFSTRUCT a{}, b{};
    INT in = LZOpenFileA(from.data(), &a, OF_READ);
    INT out = LZOpenFileA(to.data(), &b, OF_CREATE);
    LONG n = LZCopy(in, out);
    if (in >= 0) LZClose(in);
    if (out >= 0) LZClose(out);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzFolder("szdd");
    if (size == 0) return 0;
    const bool roundTrip = data[0] & 1;
    const uint8_t* body = data + 1;
    const size_t bytes = size - 1;
    const std::string in = folder + "/IN.DA_", out = folder + "/OUT.DAT";
    if (roundTrip) {
        std::vector<uint8_t> packed = SzddCompress(body, bytes, 'T');
        FuzzPut(in, packed.data(), packed.size());
        FUZZ_CHECK(Expand(in, out) == LONG(bytes));
        FUZZ_CHECK(ReadAll(out) == std::vector<uint8_t>(body, body + bytes));
    } else {
        FuzzPut(in, body, bytes);
        const LONG n = Expand(in, out);
        if (n >= 0) FUZZ_CHECK(ReadAll(out).size() == size_t(n));
    }
    FuzzCheckNoHandles();
    return 0;
}
