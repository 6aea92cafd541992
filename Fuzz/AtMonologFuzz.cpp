// AtMonologFuzz.cpp: a speech bubble's text preparation (links, paragraph marks, the built word filter at the
// fuzzed language mode, shortening) over any UTF-16 text: nothing may assert, the text never grows, stays
// terminated, and a cut never leaves the first half of a surrogate pair before the dots.
//
// Input: byte 0 the language mode (0 to 3), byte 1 bit 0 the shorten flag, the rest the text's UTF-16 units,
// little-endian (a 0 unit ends the text as it would a decoded one).
#include "Net/Msg/MsgRules.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The word "bad" at levels 1 and 2.
const FilterNode s_atMonologFuzzTrie[] = {
    {'b', 1, 1, {0, 0, 0}, 0},
    {'a', 2, 1, {0, 0, 0}, 0},
    {'d', 0, 0, {1, 2, 0}, 0},
};
uint8_t s_atMonologFuzzKana[FILTER_KANA_ENTRIES] = {0x51, 0, 2, 4, 6, 8, 0x22, 0x24, 0x26, 0x22, 0, 1, 3, 5, 7, 9};

void AtMonologFuzzCheck(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "AtMonologFuzz: %s\n", what);
    abort();
}

bool AtMonologFuzzHigh(wchar c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool AtMonologFuzzLow(wchar c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// High halves without their low half.
unsigned AtMonologFuzzBroken(const wchar* text, unsigned length) {
    unsigned broken = 0;
    for (unsigned i = 0; i < length; ++i) broken += AtMonologFuzzHigh(text[i]) && !(i + 1 < length && AtMonologFuzzLow(text[i + 1]));
    return broken;
}

} // namespace

int AtMonologFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    static const AtCalls s_calls = [] {
        AtCalls calls = {};
        calls.chatFilter = ConstFilterChatApply;
        return calls;
    }();
    AtSetCallsForTest(&s_calls);
    ConstFilterSetData(s_atMonologFuzzTrie, 3, 1, s_atMonologFuzzKana);
    const uint32_t mode = data[0] % 4;
    const bool shorten = data[1] & 1;
    std::vector<wchar> input;
    for (size_t i = 2; i + 1 < size; i += 2) {
        const wchar unit = (wchar)(data[i] | data[i + 1] << 8);
        if (!unit) break;
        input.push_back(unit);
    }
    TArray<wchar> text;
    text.Assign(input.data(), (unsigned)input.size());
    text.Add(0);
    AtMonologPrepare(&text, mode, shorten);
    AtMonologFuzzCheck(text.Count() >= 1 && text[text.Count() - 1] == 0, "not terminated");
    unsigned length = 0;
    while (text[length]) ++length;
    AtMonologFuzzCheck(length + 1 == text.Count(), "a 0 inside the text");
    AtMonologFuzzCheck(length <= input.size(), "the text grew");
    if (shorten) AtMonologFuzzCheck(length <= 31, "a long text was not cut");
    AtMonologFuzzCheck(AtMonologFuzzBroken(text.Ptr(), length) <= AtMonologFuzzBroken(input.data(), (unsigned)input.size()),
                       "a surrogate pair was split");
    AtSetCallsForTest(nullptr);
    return 0;
}
