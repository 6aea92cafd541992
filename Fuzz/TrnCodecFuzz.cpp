// TrnCodecFuzz.cpp: the terrain's codecs on arbitrary bytes: byte 0 picks the codec. A height code of one
// or two chunks (the Huffman table reader with it); a shadow code of a chunk image, which when it decodes
// must encode and decode again to the same image.
#include "Engine/Map/Terrain/TrnCodec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

int TrnCodecFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    const uint8_t mode = data[0];
    ++data, --size;
    if (mode & 1) {
        const unsigned dimsX = mode & 2 ? 64 : 32;
        std::vector<float> heights(dimsX * 32);
        TrnBitReader reader;
        TrnBitReaderOpen(&reader, data, (unsigned)size);
        TrnHeightDecode(dimsX, 32, &reader, heights.data());
        if (TrnBitBytesConsumed(&reader) > size) abort();
        return 0;
    }
    std::vector<uint8_t> image(TRN_SHADOW_SIZE * TRN_SHADOW_STRIDE);
    if (!TrnShadowDecode(data, (unsigned)size, image.data(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE,
                         TRN_SHADOW_SIZE))
        return 0;
    std::vector<uint8_t> code(TRN_SHADOW_SIZE * (TRN_SHADOW_SIZE + 2));
    unsigned length = 0;
    TrnShadowEncode(image.data(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE, code.data(),
                    (unsigned)code.size(), &length);
    std::vector<uint8_t> again(image.size());
    if (!TrnShadowDecode(code.data(), length, again.data(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE,
                         TRN_SHADOW_SIZE) ||
        again != image)
        abort();
    return 0;
}
