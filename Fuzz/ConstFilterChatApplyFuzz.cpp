// ConstFilterChatApplyFuzz.cpp: the word filter over arbitrary text at every level on a small trie: the
// length never changes and a character only ever becomes '-'.
#include "Fuzz/MsgRulesFuzz.h"
#include "Net/Msg/MsgRules.h"

#include <cstdlib>

namespace {

// "ass" (word starts), "bad" (levels 1 and 2), "cat" (whole words), "x y" (a space inside: levels 2 and 3),
// hiragana "a".
const FilterNode s_trie[] = {
    {'a', 5, 1, {0, 0, 0}, 0},  {'b', 7, 1, {0, 0, 0}, 0},    {'c', 9, 1, {0, 0, 0}, 0},
    {'x', 11, 1, {0, 0, 0}, 0}, {0x3042, 0, 0, {2, 2, 2}, 0}, {'s', 6, 1, {0, 0, 0}, 0},
    {'s', 0, 0, {3, 3, 3}, 0},  {'a', 8, 1, {0, 0, 0}, 0},    {'d', 0, 0, {1, 2, 0}, 0},
    {'a', 10, 1, {0, 0, 0}, 0}, {'t', 0, 0, {4, 4, 4}, 0},    {' ', 12, 1, {0, 0, 0}, 0},
    {'y', 0, 0, {1, 2, 2}, 0},
};
uint8_t s_kana[FILTER_KANA_ENTRIES] = {0x51, 0, 2, 4, 6, 8, 0x22, 0x24, 0x26, 0x22, 0, 1, 3, 5, 7, 9};

} // namespace

int ConstFilterChatApplyFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    ConstFilterSetData(s_trie, sizeof(s_trie) / sizeof(*s_trie), 5, s_kana);
    const std::vector<wchar> text = FuzzText(data, size, 1);
    std::vector<wchar> out = text;
    ConstFilterChatApply(out.data(), data[0] % 5);
    for (size_t i = 0; i < text.size(); ++i)
        if (out[i] != text[i] && (out[i] != '-' || !text[i])) abort();
    return 0;
}
