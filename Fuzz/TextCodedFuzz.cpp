// TextCodedFuzz.cpp: arbitrary 16-bit words checked as a coded string from outside. The lenient check never
// asserts; when it accepts, the ids a decode fetches, the keys and the strict check never assert either.
#include "Engine/Text/TextLocal.h"

#include <cstdint>
#include <cstring>
#include <vector>

int TextCodedFuzzOneInput(const uint8_t* data, size_t size) {
    std::vector<wchar> words(size / 2 + 1, 0);
    if (size / 2) memcpy(words.data(), data, size / 2 * 2);
    words.back() = 0;
    if (!TextValidateCoded(words.data())) return 0;
    // The string ends at its first 0 word.
    const wchar* term = words.data();
    while (*term) ++term;
    ++term;
    CParser::Validate(words.data(), term, true);
    TArray<uint32_t> ids;
    CParser::CollectIds(words.data(), term, &ids);
    for (unsigned i = 0; i < ids.Count(); ++i) CParser::FindKey(words.data(), term, ids[i]);
    return 0;
}
