// GmNameApplyRulesFuzz.cpp: the name rules over arbitrary text for every creator type and mode: the copy is
// terminated within its buffer, the vacant count stays within the maximum, and an accepted name is the
// source unchanged.
#include "Fuzz/MsgRulesFuzz.h"
#include "Net/Msg/MsgRules.h"

#include <cstdlib>

int GmNameApplyRulesFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const std::vector<wchar> text = FuzzText(data, size, 2);
    const unsigned creatorType = data[0] % 3, mode = (data[0] / 3) % NAME_MODES;
    const unsigned maxDst = (unsigned)data[1] % 64 + 2;
    std::vector<wchar> dst(maxDst + 1, 0x5555);
    unsigned failed, vacant;
    GmNameApplyRules(creatorType, dst.data(), text.data(), maxDst, mode, &failed, &vacant);
    unsigned min, max;
    GmNameGetLimits(creatorType, mode, &min, &max);
    const size_t length = FuzzLength(dst.data());
    if (length >= maxDst || dst[maxDst] != 0x5555 || vacant > max) abort();
    if (!failed && (FuzzLength(text.data()) != length ||
                    !std::equal(dst.begin(), dst.begin() + (long)length, text.begin())))
        abort();

    // Normalising never lengthens the name.
    std::vector<wchar> name = text;
    GmNameNormalize(name.data());
    if (FuzzLength(name.data()) > FuzzLength(text.data())) abort();
    return 0;
}
