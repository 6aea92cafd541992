// GmEmailNormalizeFuzz.cpp: the e-mail check over arbitrary text with every flag: a known result, a copy
// terminated within its buffer, and a valid address made only of valid characters.
#include "Fuzz/MsgRulesFuzz.h"
#include "Net/Msg/MsgRules.h"

#include <cstdlib>

int GmEmailNormalizeFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const std::vector<wchar> text = FuzzText(data, size, 2);
    const unsigned flags = data[0] & 0x6, maxDst = (unsigned)data[1] % 300 + 1;
    std::vector<wchar> dst(maxDst + 1, 0x5555);
    const unsigned result = GmEmailNormalize(dst.data(), text.data(), maxDst, flags);
    if (result != 0 && result != 27 && result != 28 && result != 30) abort();
    const size_t length = FuzzLength(dst.data());
    if (length >= maxDst || dst[maxDst] != 0x5555) abort();
    if (!result)
        for (size_t i = 0; i < length; ++i)
            if (!GmEmailIsValidChar(dst[i], flags)) abort();
    return 0;
}
