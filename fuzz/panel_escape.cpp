// The control panel's escape answers: the input sets what the display driver answers (each answer,
// the replies' bytes, the refresh lists), then the panel asks as it does when its pages open, and
// the raw bytes go through the reply parsers too. Nothing may be read past a reply or a table, and
// every device context is given back.
#include "controlpanel/escape.h"
#include "fuzz/harness.h"
#include "platform/bytes.h"
#include "platform/shell/kelvordriver.h"
#include "platform/vga.h"
#include "platform/vga/kelvorchip.h"
#include "platform/vga/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPanelFolder("panel_escape");
    RefreshRateList list{};
    ParseRefreshReply(data, size, &list);
    DriverInfoRecord record{};
    ParseChipIdReply(data, size, &record);

    PlatformResetGdi();
    VgaReset();
    KelvorChipInstall(kKelvorSignature1, kKelvorSignature2);
    KelvorDriverConfig k = KelvorDefaultDriver();
    ByteReader in(data, size);
    int8_t ic = 0, ms = 0, vg = 0, rates = 0, overrides = 0;
    uint8_t flags = 0;
    in.I8(ic), in.Bytes(k.qdReply, 2), in.I8(ms), in.Bytes(k.bvReply, 4), in.U16(k.idFirst), in.U16(k.chipId);
    in.I8(vg), in.U32(k.vgError), in.U8(k.boardFlag), in.I8(rates), in.I8(overrides), in.U8(flags);
    k.icAnswer = ic, k.msAnswer = ms, k.vgAnswer = vg;
    k.rateCount = rates & 15, k.overrideRateCount = overrides & 15;
    for (int16_t& r : k.rates) in.I16(r);
    for (int16_t& r : k.overrideRates) in.I16(r);
    int16_t current = 0;
    in.I16(current);
    k.currentRate = current;
    k.answerCommands = !(flags & 1);
    KelvorDriverInstall(k);
    if (DetectChip() > 0) {
        ReadDriverInfo();
        QueryRefreshRates();
        QueryDriverQD();
    }
    FUZZ_CHECK(CountRefreshRates() >= 0 && CountRefreshRates() <= kRefreshRateCount);
    FUZZ_CHECK(PlatformOpenDCCount() == 0);
    KelvorDriverRemove();
    return 0;
}
