// ConstLoadFuzz.cpp: the constant tables' loader over made-up images: a refusal leaves the tables in use as
// they were; an image it takes leaves tables whose accessors stay in range (the image is freed before they
// are read, so nothing may point into it).
//
// Input: byte 0 even: the rest is an image. Odd: the rest is patches of 5 bytes (a little-endian offset,
// taken modulo the size, and the byte to put there) over the placeholder image, so that the tables' own
// reads see records, not only the container's checks.
#include "Net/Msg/MsgRules.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstLoad.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> ConstFuzzImage(const uint8_t* data, size_t size) {
    if (!(data[0] & 1)) return std::vector<uint8_t>(data + 1, data + size);
    static const std::vector<uint8_t> placeholder = [] {
        TArray<uint8_t> image;
        ConstImageWritePlaceholder(&image);
        return std::vector<uint8_t>(image.Ptr(), image.Ptr() + image.Count());
    }();
    std::vector<uint8_t> image = placeholder;
    for (size_t at = 1; at + 5 <= size; at += 5) {
        const uint32_t offset =
            data[at] | data[at + 1] << 8 | data[at + 2] << 16 | (uint32_t)data[at + 3] << 24;
        image[offset % image.size()] = data[at + 4];
    }
    return image;
}

// Reads every manifest id, every embedded text to its end and runs the word filter: a sum of what was read,
// so that an out-of-range table shows under the sanitizers.
uint32_t ConstFuzzReadTables() {
    uint32_t sum = 0;
    for (unsigned manifest = 0; manifest < 3; ++manifest) {
        unsigned count = 0;
        const uint32_t* ids = ConstManifestGet(manifest, &count);
        for (unsigned i = 0; i < count; ++i) sum += ids[i];
    }
    for (unsigned index = 0; index < TEXTEMBS; ++index)
        for (const wchar* text = ConstTxtEmbGetText(index); *text; ++text) sum += *text;
    for (unsigned level = 1; level <= 3; ++level) {
        wchar text[] = u"well darn it, \uff71\uff72 heck";
        ConstFilterChatApply(text, level);
        for (wchar ch : text) sum += ch;
    }
    return sum;
}

} // namespace

int ConstLoadFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const uint32_t before = ConstFuzzReadTables();
    std::vector<uint8_t> image = ConstFuzzImage(data, size);
    const bool loaded = ConstLoadTables((unsigned)image.size(), image.empty() ? nullptr : image.data());
    image = std::vector<uint8_t>();
    const uint32_t after = ConstFuzzReadTables();
    if (!loaded && after != before) abort();
    return 0;
}
