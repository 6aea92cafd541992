// TwTerrain.cpp: generated ground in coefficient space, its height code and the stripped terrain payload.
#include "Tools/Terrain/TwTerrain.h"

#include "Engine/Map/Terrain/TrnLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Builds ground as coefficients and writes it as a terrain payload in two forms. TwMakeTerrain
// fills a TwTerrain using TwGenerate. TwWriteStripped packs it tightly, with the coefficients
// bit-coded by TwEncodeHeights, while TwWriteBloated expands them to float heights through
// TwChunkHeights and derives light from those. Both forms must describe the same terrain, so a
// change to a field's packing in one writer needs its match in the other. The writers append to
// the output and never clear it.
constexpr uint32_t kMagic = 0x87821134, kVersion = 17;
// The last of the 1,024 symbols. Symbols 0 to 1022 stand for the values -512 to 510, and this one
// says that a raw value follows.
constexpr int kEscape = 1023;

// Packs bits with the highest first: Put(3, 5) then Align gives 10100000, or 0xA0. Bits short of a
// full byte stay in acc, so a writer must call Align at the end or lose them.
struct BitSink {
    std::vector<uint8_t>* out;
    uint64_t acc = 0;
    unsigned bits = 0;
    void Put(unsigned count, uint32_t value) {
        for (unsigned i = count; i-- > 0;) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++bits == 8) out->push_back((uint8_t)acc), acc = 0, bits = 0;
        }
    }
    void Align() {
        if (bits) Put(8 - bits, 0);
    }
};

unsigned WidthOf(uint32_t range) { // bits needed for 0..range, at least 1
    // 255 gives 8 and 256 gives 9. The stop at 32 keeps the shift count below the width of the
    // type.
    unsigned w = 1;
    while (w < 32 && (range >> w)) ++w;
    return w;
}

// Low byte first, whatever the host's byte order.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) out->push_back((uint8_t)(v >> (8 * i)));
}

// Code lengths of the height alphabet.
unsigned LengthOf(int symbol, bool slowTable) {
    // 1,024 codes of 10 bits use up the code space exactly.
    if (slowTable) return 10;
    if (symbol == 512) return 1;
    if (symbol == kEscape) return 2;
    // The lengths have to fit one prefix code: in units of 1/4096 they take 2048 + 1024 + 1022 =
    // 4094, so two 12-bit codes stay free.
    return 12;
}

} // namespace

// Applies the 1-D pass along both axes of each sub-block. With only c[0] set, all 16 heights equal
// c[0], because the first column of kM is all ones; TwGenerate relies on this for ground without
// detail.
void TwChunkHeights(const TwChunkCoefs& coefs, float heights[1024]) {
    // Each 1-D pass maps (a, b, x, y) to (a - b - x, a - b + x, a + b - y, a + b + y).
    static const int kM[4][4] = {{1, -1, -1, 0}, {1, -1, 1, 0}, {1, 1, 0, -1}, {1, 1, 0, 1}};
    for (unsigned s = 0; s < 64; ++s) {
        const int32_t* c = coefs.c[s];
        for (unsigned r = 0; r < 4; ++r) {
            for (unsigned i = 0; i < 4; ++i) {
                int64_t h = 0; // H = M C M^T
                for (unsigned k = 0; k < 4; ++k)
                    for (unsigned l = 0; l < 4; ++l) h += (int64_t)kM[r][k] * c[k * 4 + l] * kM[i][l];
                // s / 8 and s % 8 are the sub-block's row and column. For s = 9, r = 1, i = 2 the
                // index is (4 + 1) * 32 + 4 + 2 = 166, which is row 5, column 6.
                heights[(4 * (s / 8) + r) * 32 + 4 * (s % 8) + i] = (float)h;
            }
        }
    }
}

std::vector<TwChunkCoefs> TwGenerate(TwShape shape, unsigned dimsX, unsigned dimsY, int32_t height,
                                     bool detail) {
    // Dimensions should be multiples of 32, as the division drops any rest.
    const unsigned gx = dimsX / 32, gy = dimsY / 32;
    std::vector<TwChunkCoefs> chunks(gx * gy);
    const float cx = dimsX / 2.0f, cy = dimsY / 2.0f, radius = std::min(cx, cy) / 2;
    // A fixed start makes the detail the same on every call with equal arguments.
    uint32_t seed = 12345;
    for (unsigned n = 0; n < chunks.size(); ++n) {
        for (unsigned s = 0; s < 64; ++s) {
            int32_t* c = chunks[n].c[s];
            std::fill(c, c + 16, 0);
            // The sub-block's cell position in the map, at its centre.
            const float x = (float)((n % gx) * 32 + (s % 8) * 4 + 2),
                        y = (float)((n / gx) * 32 + (s / 8) * 4 + 2);
            int32_t h = height;
            switch (shape) {
            case TwShape::Flat:
                break;
            case TwShape::Ramp:
                // x is 2, 6, 10 and so on, so the ground changes by 32 from one sub-block to the
                // next.
                h = height + (int32_t)x * 8;
                break;
            case TwShape::Crater: {
                const float d = sqrtf((x - cx) * (x - cx) + (y - cy) * (y - cy));
                // The offset is 400 at the centre, 200 at half the radius and 0 from the radius
                // outwards.
                h = height + (int32_t)(d < radius ? 400 * (1 - d / radius) : 0);
                break;
            }
            case TwShape::Cliff:
                h = height + (x < cx ? 0 : -2000);
                break;
            }
            c[0] = h;
            if (detail) {
                for (unsigned k = 1; k < 16; ++k) {
                    seed = seed * 1103515245u + 12345u;
                    // Multiples of 4 give -512 to 508, which have symbols of their own. Other
                    // multiples of 17 give 3000 to 7999 and so exercise the escape: r = 17 gives
                    // 3017.
                    const uint32_t r = (seed >> 16) & 0x7FFF;
                    // Mostly zero, some small values, a few escaped large ones.
                    c[k] = r % 4 == 0    ? (int32_t)(r % 1021) - 512
                           : r % 17 == 0 ? 3000 + (int32_t)(r % 5000)
                                         : 0;
                }
            }
        }
    }
    return chunks;
}

// Writes each chunk on its own, with header, code table and data, and ends it on a byte boundary.
// The first coefficient of a sub-block is stored as an offset from the chunk's minimum; the other
// 15 go through the code table.
void TwEncodeHeights(const std::vector<TwChunkCoefs>& chunks, bool slowTable, std::vector<uint8_t>* out) {
    BitSink sink{out};
    for (const TwChunkCoefs& chunk : chunks) {
        int32_t min1 = INT32_MAX, max1 = INT32_MIN, min2 = INT32_MAX, max2 = INT32_MIN;
        for (const auto& sub : chunk.c) {
            min1 = std::min(min1, sub[0]);
            max1 = std::max(max1, sub[0]);
            for (unsigned k = 1; k < 16; ++k) {
                // Values with their own symbol are left out, so the second range covers just the
                // escaped ones and stays narrow.
                if (sub[k] >= -512 && sub[k] < kEscape - 512) continue;
                min2 = std::min(min2, sub[k]);
                max2 = std::max(max2, sub[k]);
            }
        }
        // Without escaped values the limits are still crossed; zeros give a valid header with
        // width 1.
        if (min2 > max2) min2 = max2 = 0;
        const unsigned bits1 = WidthOf((uint32_t)(max1 - min1)), bits2 = WidthOf((uint32_t)(max2 - min2));
        sink.Put(16, (uint16_t)min1);
        // Widths 1 to 16 are stored as 0 to 15, so a range may be 65535 at most. A ramp chunk
        // spans 224, which takes 8 bits and stores 7.
        sink.Put(4, bits1 - 1);
        sink.Put(16, (uint16_t)min2);
        sink.Put(4, bits2 - 1);
        sink.Align();
        // Table: the count field width, the counts per length, then the symbols in code order.
        unsigned counts[19] = {};
        for (int s = 0; s < 1024; ++s) ++counts[LengthOf(s, slowTable)];
        sink.Put(8, 10); // 11-bit counts
        // 11 bits are needed because the slow table has 1,024 symbols of one length.
        for (unsigned len = 1; len <= 18; ++len) sink.Put(11, counts[len]);
        std::vector<uint32_t> codes(1024);
        uint32_t code = 0;
        // Assigns codes in order of length, then symbol, doubling at each step to a longer length.
        // In the fast table, zero gets 0, the escape gets binary 10, and the 12-bit codes start at
        // 3 * 1024 = 3072. The symbols go out in this same order, so the counts and the list are
        // enough to rebuild the codes.
        for (unsigned len = 1; len <= 18; ++len) {
            for (int s = 0; s < 1024; ++s) {
                if (LengthOf(s, slowTable) != len) continue;
                sink.Put(10, (uint32_t)s);
                codes[s] = code++;
            }
            code *= 2;
        }
        for (const auto& sub : chunk.c) {
            sink.Put(bits1, (uint32_t)(sub[0] - min1));
            for (unsigned k = 1; k < 16; ++k) {
                const bool plain = sub[k] >= -512 && sub[k] < kEscape - 512;
                const int s = plain ? sub[k] + 512 : kEscape;
                sink.Put(LengthOf(s, slowTable), codes[s]);
                // The raw offset must directly follow its escape code.
                if (!plain) sink.Put(bits2, (uint32_t)(sub[k] - min2));
            }
        }
        sink.Align();
    }
}

TwTerrain TwMakeTerrain(unsigned dimsX, unsigned dimsY, TwShape shape, int32_t height) {
    TwTerrain t;
    t.dimsX = dimsX;
    t.dimsY = dimsY;
    t.heights = TwGenerate(shape, dimsX, dimsY, height, false);
    t.tileIds.assign(dimsX * dimsY, 0);
    t.tileKinds = {0};
    t.tileTypes = {0};
    t.marks.assign(dimsX * dimsY / 4, 0);
    const unsigned chunks = dimsX / 32 * (dimsY / 32);
    std::vector<uint8_t> clear;
    for (unsigned r = 0; r < 272; ++r) clear.insert(clear.end(), {255, 18});
    // Each chunk gets the same 544-byte run code and 128 zero mask bytes. The writers index both
    // lists by chunk, so they must have equal length.
    t.shadowCodes.assign(chunks, clear);
    t.shadowMasks.assign(chunks, std::vector<uint8_t>(128, 0));
    return t;
}

// The packed lists keep min(7, bits of the largest value) bits of each value.
static unsigned ListWidth(const std::vector<uint8_t>& values) {
    // Needs at least one value, so both callers deal with an empty list first.
    const uint8_t largest = *std::max_element(values.begin(), values.end());
    return std::min(7u, WidthOf(largest));
}

// The list {0} becomes a count of 1, a width of 1 and one zero bit, which is the bytes 0x01 0x20.
// An empty list is the zero count byte alone.
static void PutList(const std::vector<uint8_t>& values, std::vector<uint8_t>* out) {
    BitSink sink{out};
    sink.Put(8, (uint32_t)values.size());
    if (values.empty()) return;
    const unsigned k = ListWidth(values);
    sink.Put(3, k);
    for (uint8_t v : values) sink.Put(k, v & ((1u << k) - 1));
    sink.Align();
    // The reader takes (k * count + 18) / 8 bytes.
    const size_t want = (k * values.size() + 18) / 8, have = (8 + 3 + k * values.size() + 7) / 8;
    for (size_t i = have; i < want; ++i) out->push_back(0);
}

// Records here carry a tag but no size, so their order and exact lengths matter to a reader.
void TwWriteStripped(const TwTerrain& t, std::vector<uint8_t>* out) {
    Put32(out, kMagic);
    Put32(out, kVersion);
    out->push_back(0);
    // Dimensions are stored as chunks minus 1 in 8 bits, so 256 chunks a side is the limit. The
    // default terrain gives 4 + 0x80 + 0x6000 = 0x6084.
    const uint32_t packed = (t.radiusChunks & 0x3F) | (2u << 6) | (96u << 8) |
                            (((t.dimsY / 32 - 1) & 0xFF) << 16) | (((t.dimsX / 32 - 1) & 0xFF) << 24);
    Put32(out, packed);
    out->push_back(t.sunByte);
    out->push_back((uint8_t)t.shadowColor);
    out->push_back((uint8_t)(t.shadowColor >> 8));
    out->push_back(t.ambientByte);
    out->push_back(t.diffuseByte);
    out->push_back(1);
    TwEncodeHeights(t.heights, false, out);
    out->push_back(2);
    out->insert(out->end(), t.tileIds.begin(), t.tileIds.end());
    out->push_back(4);
    PutList(t.tileKinds, out);
    out->push_back(5);
    PutList(t.tileTypes, out);
    out->push_back(3);
    out->insert(out->end(), t.marks.begin(), t.marks.end());
    if (!t.shadowCodes.empty()) {
        out->push_back(7);
        for (size_t i = 0; i < t.shadowCodes.size(); ++i) {
            Put32(out, (uint32_t)t.shadowCodes[i].size());
            out->insert(out->end(), t.shadowCodes[i].begin(), t.shadowCodes[i].end());
            out->insert(out->end(), t.shadowMasks[i].begin(), t.shadowMasks[i].end());
        }
    }
    if (t.shine) {
        // The marks use tag 3 as well, so position and not the tag alone tells the two records
        // apart.
        out->push_back(3);
        out->insert(out->end(), t.shineBytes, t.shineBytes + 17);
    }
    out->push_back(255);
}

namespace {

// A bloated record head: the tag, then the size of what follows.
void PutHead(std::vector<uint8_t>* out, uint8_t tag, uint32_t size) {
    out->push_back(tag);
    Put32(out, size);
}

void PutF32(std::vector<uint8_t>* out, float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    Put32(out, bits);
}

void PutBloatedList(std::vector<uint8_t>* out, uint8_t tag, const std::vector<uint8_t>& values) {
    // The extra 1 is the count byte.
    PutHead(out, tag, (uint32_t)values.size() + 1);
    out->push_back((uint8_t)values.size());
    // Applies the stripped list's mask, so a value above 127 loses its top bit here too: 200
    // becomes 72 in both forms.
    const unsigned k = values.empty() ? 1 : ListWidth(values);
    for (uint8_t v : values) out->push_back((uint8_t)(v & ((1u << k) - 1)));
}

} // namespace

void TwWriteBloated(const TwTerrain& t, std::vector<uint8_t>* out) {
    Put32(out, kMagic);
    Put32(out, kVersion);
    // 26 is four 4-byte fields, the two colour bytes and two more floats.
    PutHead(out, 0, 26);
    Put32(out, t.dimsX);
    Put32(out, t.dimsY);
    PutF32(out, (float)((t.radiusChunks & 0x3F) * 96 * 32));
    // 45720 is 254 * 180 and the factor is 90 times pi, so byte 254 means a quarter turn and the
    // default 113 about 0.699 radians.
    const float angle = (float)t.sunByte * 282.74334716796875f / 45720.0f;
    PutF32(out, angle);
    out->push_back((uint8_t)t.shadowColor);
    out->push_back((uint8_t)(t.shadowColor >> 8));
    PutF32(out, (float)t.ambientByte * 2 / 255);
    PutF32(out, (float)t.diffuseByte * 2 / 255);
    const unsigned cells = t.dimsX * t.dimsY;
    std::vector<float> heights(cells);
    // Heights stay in chunk order, 1,024 per chunk, so t.heights must not hold more chunks than
    // the dimensions give.
    for (size_t i = 0; i < t.heights.size(); ++i) TwChunkHeights(t.heights[i], heights.data() + i * 1024);
    PutHead(out, 1, cells * 4);
    const uint8_t* bytes = (const uint8_t*)heights.data();
    out->insert(out->end(), bytes, bytes + (size_t)cells * 4);
    PutHead(out, 2, cells);
    out->insert(out->end(), t.tileIds.begin(), t.tileIds.end());
    PutBloatedList(out, 4, t.tileKinds);
    PutBloatedList(out, 5, t.tileTypes);
    PutHead(out, 3, cells / 4);
    out->insert(out->end(), t.marks.begin(), t.marks.end());
    TArray<uint8_t> intensity;
    // Needs the expanded heights, so it comes after the loop above. The head below promises one
    // byte per cell, which the result has to match.
    TrnComputeIntensity(t.dimsX, t.dimsY, {cosf(angle), 0, sinf(angle)}, heights.data(), &intensity);
    PutHead(out, 9, cells);
    out->insert(out->end(), intensity.Ptr(), intensity.Ptr() + intensity.Count());
    const size_t chunks = (size_t)(t.dimsX / 32) * (t.dimsY / 32);
    // The head precedes the data, so the size is summed first. A default chunk takes 4 + 128 + 544
    // = 676 bytes.
    uint32_t shadowBytes = 0;
    for (size_t i = 0; i < chunks; ++i)
        shadowBytes += 4 + 128 + (t.shadowCodes.empty() ? 0 : (uint32_t)t.shadowCodes[i].size());
    PutHead(out, 7, shadowBytes);
    for (size_t i = 0; i < chunks; ++i) {
        // The stripped form leaves the record out in this case; here each chunk still gets a zero
        // length and an empty mask.
        if (t.shadowCodes.empty()) {
            Put32(out, 0);
            out->insert(out->end(), 128, 0);
            continue;
        }
        Put32(out, (uint32_t)t.shadowCodes[i].size());
        out->insert(out->end(), t.shadowCodes[i].begin(), t.shadowCodes[i].end());
        out->insert(out->end(), t.shadowMasks[i].begin(), t.shadowMasks[i].end());
    }
    if (t.shine) {
        PutHead(out, 3, 17);
        out->insert(out->end(), t.shineBytes, t.shineBytes + 17);
    }
    PutHead(out, 255, 0);
}
