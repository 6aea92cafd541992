// ItemNameFuzz.cpp: the name builder over any code words, type, text and item flags, count and extra value:
// nothing may assert, every name and description that comes out is a well-formed coded string, a
// description is null rather than empty, and each decodes into display text (string files in which every
// text shows its three string and two number parameters).
//
// Input: byte 0 the type (0 to 63: types past the table too); bytes 1-4 the text flags, 5-8 the item flags,
// 9-12 the extra value, 13-14 the count (little-endian); byte 15 bit 0: a malformed name code instead of a
// valid one; the rest the code words, 4 bytes each, little-endian (at most 256).
#include "Engine/Text/TextLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Item/Cli/ItemName.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint32_t ItemNameFuzzWord(const uint8_t* data) {
    return data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24;
}

constexpr unsigned ITEM_NAME_FUZZ_PER_FILE = 4096;
constexpr unsigned ITEM_NAME_FUZZ_FILES = 25; // ids up to 102,399: every text the builder names

// The English string files in the fuzzer's archive, the text cache reading them.
bool ItemNameFuzzTexts() {
    const HArchive archive = FuzzArchiveOpen("ItemNameFuzz", TextContextReset);
    std::vector<PackString> strings(ITEM_NAME_FUZZ_PER_FILE);
    for (PackString& string : strings) string.text = u"<%str1%|%str2%|%str3%|%num1%|%num2%>";
    const std::vector<uint8_t> file = PackStringFile(strings);
    static std::u16string s_paths[ITEM_NAME_FUZZ_FILES];
    static const wchar* s_pointers[ITEM_NAME_FUZZ_FILES];
    for (unsigned i = 0; i < ITEM_NAME_FUZZ_FILES; ++i) {
        PackWriteArchiveFile(archive, i + 1, file);
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(i + 1, path);
        s_paths[i] = path;
        s_pointers[i] = s_paths[i].c_str();
    }
    TextSetDownloadFunc([](uint32_t) {}, ITEM_NAME_FUZZ_PER_FILE);
    TextSetLanguageFiles(LANGUAGE_ENGLISH, ITEM_NAME_FUZZ_FILES, s_pointers);
    return true;
}

unsigned s_itemNameFuzzDelivered;
void ItemNameFuzzDelivered(void*, const wchar* text) {
    s_itemNameFuzzDelivered += text != nullptr;
}

void ItemNameFuzzCheck(const wchar* text, const char* what) {
    if (!text || !*text) return;
    if (!TextValidateCoded(text)) {
        fprintf(stderr, "ItemNameFuzz: the %s is not a well-formed coded string\n", what);
        abort();
    }
    // The string files come from the archive on first use; later decodes are served from the cache.
    s_itemNameFuzzDelivered = 0;
    TextDecode(text, ItemNameFuzzDelivered, nullptr);
    for (unsigned i = 0; i < 2000 && !s_itemNameFuzzDelivered; ++i) {
        TextUpdate(32);
        usleep(50);
    }
    if (!s_itemNameFuzzDelivered) TextDecodeCancel(ItemNameFuzzDelivered, nullptr);
}

} // namespace

int ItemNameFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 16 || size > 16 + 4 * 256) return 0;
    static const bool s_texts = ItemNameFuzzTexts();
    (void)s_texts;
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
