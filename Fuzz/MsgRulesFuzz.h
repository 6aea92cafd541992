// MsgRulesFuzz.h: what the text-rule fuzzers share: UTF-16 text from the fuzzer's bytes.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes after skip as terminated UTF-16 text (a zero unit ends it early).
inline std::vector<wchar> FuzzText(const uint8_t* data, size_t size, size_t skip) {
    std::vector<wchar> text;
    for (size_t i = skip; i + 1 < size; i += 2) text.push_back((wchar)(data[i] | data[i + 1] << 8));
    text.push_back(0);
    return text;
}

inline size_t FuzzLength(const wchar* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}
