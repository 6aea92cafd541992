// GmChatTextCleanFuzz.cpp: chat cleaning of arbitrary text in every region: the copy is terminated within
// its buffer, keeps or replaces each character by '#', and the result matches the failure bits.
#include "Fuzz/MsgRulesFuzz.h"
#include "Net/Msg/MsgRules.h"

#include <cstdlib>

int GmChatTextCleanFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    const std::vector<wchar> text = FuzzText(data, size, 2);
    const unsigned region = data[0] % 10, maxDst = (unsigned)data[1] % 200 + 1;
    std::vector<wchar> dst(maxDst + 1, 0x5555);
    unsigned failed;
    const unsigned result = GmChatTextClean(dst.data(), text.data(), maxDst, region, data[0] & 0x80, &failed);
    const size_t length = FuzzLength(dst.data());
    if (length >= maxDst || dst[maxDst] != 0x5555) abort();
    if ((result == 138) != (failed != 0)) abort();
    for (size_t i = 0; i < length; ++i)
        if (dst[i] != text[i] && dst[i] != '#') abort();
    return 0;
}
