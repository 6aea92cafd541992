// Base64BitReaderFuzz.cpp: Base64Decode over arbitrary text, then the bit reader over the decoded bytes with
// read widths taken from the text itself.
#include "Base/Services/Base64.h"
#include "Base/Services/BitIo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int Base64BitReaderFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const unsigned chars = (unsigned)size;
    const char* text = (const char*)data;

    // Why exact: a write past what Base64DecodeSize promises lands outside the block, where ASan sees it.
    std::vector<uint8_t> bytes(Base64DecodeSize(chars));
    const unsigned got = Base64Decode(text, chars, bytes.data(), (unsigned)bytes.size());
    if (got > chars / 4 * 3) abort();

    // The decoded bytes survive a round trip through the encoder.
    std::vector<char> encoded(Base64EncodeSize(got));
    const unsigned written = Base64Encode(bytes.data(), got, encoded.data(), (unsigned)encoded.size());
    std::vector<uint8_t> again(Base64DecodeSize(written - 1));
    if (written != (got + 2) / 3 * 4 + 1 ||
        Base64Decode(encoded.data(), written - 1, again.data(), (unsigned)again.size()) != got ||
        (got && memcmp(again.data(), bytes.data(), got) != 0))
        abort();

    CBitReader reader;
    reader.Initialize(bytes.data(), got);
    uint64_t asked = 0;
    for (unsigned k = 0; k < chars + 4; ++k) {
        const unsigned width = chars ? data[k % chars] % 33 : 1;
        const uint32_t value = reader.Read(width);
        asked += width;
        if (width < 32 && (value >> width)) abort();
        if (reader.GetBytesRead() > got) abort();
        // The flag is set exactly when more bits were asked for than the source holds.
        if (reader.HasError() != (asked > 8 * (uint64_t)got)) abort();
        if (reader.IsAtEnd() && asked < 8 * (uint64_t)got) abort();
    }
    return 0;
}
