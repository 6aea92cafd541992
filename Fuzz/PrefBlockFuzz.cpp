// PrefBlockFuzz.cpp: the preference block reader on made-up blocks of either location and any version
// (older account blocks go through the converters); a block read is written again and read back.
//
// Input: one byte choosing the location (bit 0: the character block), then the block's bytes.
#include "Base/Rtl/Assert.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"

#include <cstdint>
#include <vector>

namespace {

void Start() {
    static bool s_started = [] {
        static PrefSeams seams = PrefGetSeams();
        seams.broadcast = [](uint32_t, const PrefMsg*) {};
        seams.setTimer = [](uint32_t, uint32_t) {};
        seams.killTimer = [](uint32_t) {};
        seams.nowMs = [] { return 0u; };
        seams.isPlayback = [] { return 0u; };
        seams.sendAccount = [](unsigned, const void*) { return 1u; };
        seams.sendCharacter = [](unsigned, const void*) { return 1u; };
        seams.setKeyRemap = [](const uint32_t*) {};
        seams.getAdapter = [](uint32_t*, uint32_t*) { return false; };
        seams.localCopyPath = u"/nonexistent/Prefs.ini";
        PrefSetSeams(&seams);
        ParamResetForTest();
        PrInitialize();
        return true;
    }();
    (void)s_started;
}

} // namespace

int PrefBlockFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x10000) return 0;
    Start();
    const uint32_t location = data[0] & 1 ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
    PrResetAccount();
    PrReadBlock(location, (uint32_t)(size - 1), data + 1);
    std::vector<uint8_t> block(PREF_BLOCK_MAX_BYTES);
    const unsigned bytes = PrBuildBlock(location, block.data(), (unsigned)block.size());
    ASSERT(PrReadBlock(location, bytes, block.data()));
    return 0;
}
