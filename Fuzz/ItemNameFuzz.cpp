// ItemNameFuzz.cpp: the name builder over any code words, type, text and item flags, count and extra value:
// nothing may assert, every name and description that comes out is a well-formed coded string, and a
// description is null rather than empty.
//
// Input: byte 0 the type (0 to 63: types past the table too); bytes 1-4 the text flags, 5-8 the item flags,
// 9-12 the extra value, 13-14 the count (little-endian); byte 15 bit 0: a malformed name code instead of a
// valid one; the rest the code words, 4 bytes each, little-endian (at most 256).
#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItemName.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

uint32_t ItemNameFuzzWord(const uint8_t* data) {
    return data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24;
}

void ItemNameFuzzCheck(const wchar* text, const char* what) {
    if (!text || !*text || TextValidateCoded(text)) return;
    fprintf(stderr, "ItemNameFuzz: the %s is not a well-formed coded string\n", what);
    abort();
}

} // namespace

int ItemNameFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 16 || size > 16 + 4 * 256) return 0;
    static CItemName* s_builder = new CItemName;
    const uint32_t type = data[0] % 64;
    const uint32_t textFlags = ItemNameFuzzWord(data + 1);
    const uint32_t itemFlags = ItemNameFuzzWord(data + 5);
    const uint32_t extra = ItemNameFuzzWord(data + 9);
    const uint32_t count = data[13] | data[14] << 8;
    static const wchar s_malformed[] = {u'a', 0x8105, 0};
    const wchar* name = data[15] & 1 ? s_malformed : TextGet(4000);
    std::vector<uint32_t> code;
    for (size_t i = 16; i + 4 <= size; i += 4) code.push_back(ItemNameFuzzWord(data + i));
    const wchar *full = nullptr, *single = nullptr, *description = nullptr;
    s_builder->Build(name, count, type, extra, textFlags, itemFlags, extra, count, (unsigned)code.size(),
                     code.data(), &full, &single, &description);
    ItemNameFuzzCheck(full, "full name");
    ItemNameFuzzCheck(single, "single name");
    ItemNameFuzzCheck(description, "description");
    if (description && !*description) {
        fprintf(stderr, "ItemNameFuzz: an empty description\n");
        abort();
    }
    TextReleaseBuffers();
    return 0;
}
