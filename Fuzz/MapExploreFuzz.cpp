// MapExploreFuzz.cpp: the world map's grid transfer as the server could send it: grid sizes and byte counts
// (message 139) within and past every bound, pieces of coded data of any length (138) and marks around any
// block (140), in the order the input chooses, on a fresh character state. After every call the transfer's
// offset lies inside its buffer and the grid holds exactly its size's words; every grid built equals what a
// plain bit-by-bit reading of the same bytes gives.
//
// Input: operations of a byte each, with their fields in the bytes after it.
#include "Base/Rtl/Prop.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliMap.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned MAP_EXPLORE_FUZZ_MAX_OPS = 256;

const uint32_t MAP_EXPLORE_FUZZ_DIMS[] = {0,  16, 32, 64, 96, 17, 48, 256, CHAR_MAP_DIM_MAX,
                                         CHAR_MAP_DIM_MAX + 32};
const uint32_t MAP_EXPLORE_FUZZ_BYTES[] = {0, 1, 2, 3, 4, 6, 9, 64, 255, 256, 1000, CHAR_MAP_INIT_BYTES_MAX + 1};


// The decoding read one bit at a time, as plainly as it can be said.
std::vector<uint32_t> MapExploreFuzzReference(const std::vector<uint8_t>& d, uint32_t width, uint32_t height) {
    std::vector<uint32_t> words((size_t)width / 32 * height, 0);
    size_t at = 0;
    for (uint32_t band = 0; band < height / 16 && d.size() - at >= 2; ++band) {
        size_t length = d[at] | d[at + 1] << 8;
        at += 2;
        if (length > d.size() - at) length = d.size() - at;
        const size_t end = at + length, base = (size_t)band * width / 2, capacity = (size_t)width * 16;
        size_t pos = 0;
        uint32_t current = 0;
        bool value = false;
        for (bool first = true; at < end && pos < capacity; first = false, value = !value) {
            uint64_t run = first ? 0 : 1;
            uint8_t byte;
            do {
                byte = d[at++];
                run += byte;
            } while (byte == 255 && at < end);
            for (; run && pos < capacity; --run) {
                if (value) current |= 1u << (pos % 32);
                if (++pos % 32 == 0) {
                    words[base + pos / 32 - 1] = current;
                    current = 0;
                }
            }
        }
        at = end;
    }
    return words;
}

void MapExploreFuzzCheck(const CharCliContext* c) {
    if (c->accumMapInitData.Count() && c->accumMapInitOffset >= c->accumMapInitData.Count()) abort();
    if (c->mapBits.Count() != c->mapDims[0] / 32 * c->mapDims[1]) abort();
}

// 138 with the input's words; when it completes the transfer, the grid is checked against the reference.
void MapExploreFuzzData(CharCliContext* c, FuzzReader& in) {
    const unsigned count = in.Byte() % 70;
    std::vector<uint32_t> words(count);
    for (uint32_t& w : words) w = in.Word();
    const TArray<uint8_t>& buffer = c->accumMapInitData;
    std::vector<uint8_t> expected(buffer.Ptr(), buffer.Ptr() + buffer.Count());
    const bool transfer = !expected.empty();
    const uint32_t width = c->accumMapInitDims[0], height = c->accumMapInitDims[1];
    for (size_t i = 0; transfer && i < (size_t)count * 4 && c->accumMapInitOffset + i < expected.size(); ++i)
        expected[c->accumMapInitOffset + i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
    CharCliMapInitData(count, words.data());
    if (!transfer || c->accumMapInitData.Count()) return;
    if (c->mapDims[0] != width || c->mapDims[1] != height) abort();
    if (std::vector<uint32_t>(c->mapBits.Ptr(), c->mapBits.Ptr() + c->mapBits.Count()) !=
        MapExploreFuzzReference(expected, width, height))
        abort();
}

void MapExploreFuzzOp(CharCliContext* c, uint8_t op, FuzzReader& in) {
    switch (op % 4) {
    case 0: {
        const uint32_t width = in.Pick(MAP_EXPLORE_FUZZ_DIMS), height = in.Pick(MAP_EXPLORE_FUZZ_DIMS);
        CharCliMapInitBegin(width, height, in.Pick(MAP_EXPLORE_FUZZ_BYTES));
        break;
    }
    case 1:
    case 2:
        MapExploreFuzzData(c, in);
        break;
    default: {
        const uint8_t pick = in.Byte();
        const uint32_t x = pick & 0x80 ? in.Word() : in.Byte(), y = pick & 0x40 ? in.Word() : in.Byte();
        CharCliMapMarkPosition(x, y);
        break;
    }
    }
}

} // namespace

int MapExploreFuzzOneInput(const uint8_t* data, size_t size) {
    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    CharCliContext* context = CharCliGetContext();
    if (!context) abort();
    FuzzReader in{data, size, 0};
    for (unsigned op = 0; in.More() && op < MAP_EXPLORE_FUZZ_MAX_OPS; ++op) {
        MapExploreFuzzOp(context, in.Byte(), in);
        MapExploreFuzzCheck(context);
    }
    PropContextSet(process);
    PropContextDestroy(prop);
    return 0;
}
