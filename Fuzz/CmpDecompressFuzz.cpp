// CmpDecompressFuzz.cpp: CmpDecompress on made-up streams, plain and delta, with a fuzzed output size and old
// source.
//
// Input: one flag byte (bit 0: an old source follows), the output size (3 bytes, little-endian, taken modulo
// 1 MiB), with the flag the old source's size (3 bytes, likewise, cut to what is left) and its bytes, then
// the compressed bytes. Without an old source the stream also goes through CmpDecompressAlloc, which must
// agree. Every buffer is allocated to its exact size, so the sanitizer sees any access past
// one.
#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t MAX_OUTPUT = 1 << 20;

unsigned Read24(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16;
}

uint8_t* Exact(const uint8_t* data, size_t bytes) {
    uint8_t* block = (uint8_t*)malloc(bytes ? bytes : 1);
    if (bytes) memcpy(block, data, bytes);
    return block;
}

} // namespace

int CmpDecompressFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool withOld = data[0] & 1;
    size_t outputBytes = Read24(data + 1) % MAX_OUTPUT;
    data += 4;
    size -= 4;

    size_t oldBytes = 0;
    const uint8_t* old = nullptr;
    if (withOld) {
        if (size < 3) return 0;
        oldBytes = Read24(data) % MAX_OUTPUT;
        data += 3;
        size -= 3;
        if (oldBytes > size) oldBytes = size;
        old = data;
        data += oldBytes;
        size -= oldBytes;
    }
    // A compressed length above the output length is the caller's mistake, asserted; keep to the contract.
    if (size > outputBytes) outputBytes = size;

    uint8_t* compressed = Exact(data, size);
    uint8_t* oldCopy = withOld ? Exact(old, oldBytes) : nullptr;
    uint8_t* output = (uint8_t*)malloc(outputBytes ? outputBytes : 1);
    const bool ok =
        CmpDecompress(output, (unsigned)outputBytes, compressed, (unsigned)size, oldCopy, (unsigned)oldBytes);
    if (!withOld) {
        // The growing decoder agrees with the one given the whole buffer.
        uint8_t* block =
            (uint8_t*)CmpDecompressAlloc((unsigned)outputBytes, compressed, (unsigned)size, 3, 1);
        if (!block != !ok || (ok && memcmp(block + 3, output, outputBytes))) abort();
        MemFree(block);
    }
    free(output);
    free(oldCopy);
    free(compressed);
    return 0;
}
