// ImgAtex.cpp: the program's own texture files: DXT levels packed without loss. Solid colour halves, uniform
// alpha halves and fully transparent DXT1 blocks become run-length codes in a bit stream; the other blocks
// follow in three raw sections (alpha halves, endpoint words, index words). Terrain files leave out the tile
// borders of their 256 x 256 top level and mirror them back on reading.
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgLocal.h"

#include <cstring>

namespace {

constexpr uint32_t ATEX_HEADER_BYTES = 12;
constexpr uint32_t RECORD_HEADER_BYTES = 8;
// One bit per thing the reader must undo: 0x01 transparent DXT1 blocks, 0x02 four-bit alpha, 0x04
// eight-bit alpha, 0x08 solid colour, 0x10 left-out borders. ImgAtexProbe refuses a record with a
// bit outside this mask.
constexpr uint32_t FLAGS_ALL = 0x1F;
// Bits 0, 1, 30 and 31: the two outer block columns or rows on each side of a tile 32 blocks wide.
// On a 64-block side these are blocks 0, 1, 30 to 33, 62 and 63.
constexpr uint32_t TERRAIN_BORDERS = 0xC0000003;
constexpr uint32_t TERRAIN_SIDE = 256;
// The run code fixes this limit: lengths 2 to 17 fill the sixteen values of its four-bit field,
// and 1 and 18 have short codes of their own.
constexpr unsigned MAX_BLOCK_RUN = 18;
// Why: the search for a colour that survives block encoding has no proven end; past this it gives up and
// the colour pass is left out (the blocks are stored as they are).
constexpr unsigned MAX_COLOR_ROUNDS = 16;

constexpr uint32_t AtexFourCc(const char (&t)[5]) {
    return (uint32_t)t[0] | (uint32_t)t[1] << 8 | (uint32_t)t[2] << 16 | (uint32_t)t[3] << 24;
}
// The order must follow the format constants from GR_FORMAT_DXT1 on: the writer indexes with
// format - GR_FORMAT_DXT1, and the probe adds the index found to GR_FORMAT_DXT1.
constexpr uint32_t ATEX_FOURCCS[] = {AtexFourCc("DXT1"), AtexFourCc("DXT2"), AtexFourCc("DXT3"),
                                     AtexFourCc("DXT4"), AtexFourCc("DXT5"), AtexFourCc("DXTA"),
                                     AtexFourCc("DXTL"), AtexFourCc("DXTN")};

// Where the halves of a format's blocks lie; -1 for none.
struct BlockLayout {
    unsigned stride;
    int alpha;
    int color;
};

// Where a format has an alpha half it starts the block; the alpha passes rely on this and use the
// block address without an offset.
BlockLayout LayoutOf(unsigned format) {
    switch (format) {
    case GR_FORMAT_DXT1:
        return {8, -1, 0};
    case GR_FORMAT_DXTA:
        return {8, 0, -1};
    default:
        return {16, 0, 8};
    }
}

bool IsTerrainFormat(unsigned format) {
    return format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
}

bool IsBorder(uint32_t blockIndex, uint32_t blocksPerRow) {
    const uint32_t x = blockIndex % blocksPerRow, y = blockIndex / blocksPerRow;
    return (1u << (x & 31) & TERRAIN_BORDERS) || (1u << (y & 31) & TERRAIN_BORDERS);
}

// ---- Bits -------------------------------------------------------------------------------------------

// Codes most significant bit first into 32-bit words.
class BitWriter {
public:
    // The array is borrowed and must be empty at this point, because bit positions count from word
    // 0. ImgAtexWrite empties it before making a writer for each level.
    explicit BitWriter(TArray<uint32_t>* words) : m_words(words) {}
    // A new zero word is added when the count reaches a multiple of 32, so only 1 bits need
    // setting. Write(1, 2) on an empty stream gives the word 0x40000000.
    void Write(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (!(m_count & 31)) m_words->Add(0);
            if (value >> i & 1) (*m_words)[m_count >> 5] |= 0x80000000u >> (m_count & 31);
            ++m_count;
        }
    }

private:
    TArray<uint32_t>* m_words;
    uint64_t m_count = 0;
};

class BitReader {
public:
    BitReader(const uint8_t* data, uint32_t words) : m_data(data), m_words(words) {}
    uint32_t Peek(unsigned bits) const {
        uint32_t value = 0;
        for (unsigned i = 0; i < bits; ++i) value = value << 1 | Bit(m_position + i);
        return value;
    }
    // The position moves on even past the last word, so WordsUsed can exceed the words present;
    // the raw sections of the reader then yield zeros.
    uint32_t Read(unsigned bits) {
        const uint32_t value = Peek(bits);
        m_position += bits;
        return value;
    }
    // Words the stream took so far (a partly read word counts).
    uint64_t WordsUsed() const { return (m_position + 31) / 32; }

private:
    // Bits past the end read as 0. Six such zeros make a run of 17 blocks with state 0 following,
    // so decoding a short stream still comes to an end.
    uint32_t Bit(uint64_t at) const {
        const uint64_t word = at / 32;
        return word < m_words ? Load32(m_data + 4 * word) >> (31 - at % 32) & 1 : 0;
    }
    const uint8_t* m_data;
    uint64_t m_words;
    uint64_t m_position = 0;
};

// ---- Run coding --------------------------------------------------------------------------------------

enum : uint8_t { NOT_VISITED = 0xFF };

// Must agree with the code lengths in WriteRun, since CodeRuns weighs cost with this before it
// writes a bit.
unsigned RunBits(unsigned length) {
    return length == 1 ? 1 : length == MAX_BLOCK_RUN ? 2 : 6;
}

// Prefix code: "1" is a single block, "01" a full run of 18, and "00" is followed by four bits
// holding 17 - length. A run of 5 gives 12, written as 001100. A length outside 1 to 18 has no
// code.
void WriteRun(BitWriter& out, unsigned length) {
    if (length == 1)
        out.Write(1, 1);
    else if (length == MAX_BLOCK_RUN)
        out.Write(1, 2);
    else
        out.Write(17 - length, 6);
}

// Peeks at the longest code, then consumes only the bits the prefix calls for. 001100 has neither
// of its top two bits set, so six bits go and 17 - 12 = 5 comes back. The result lies between 1
// and 18, so the caller moves forward with every run.
unsigned ReadRun(BitReader& in) {
    const uint32_t peek = in.Peek(6);
    if (peek & 0x20) return in.Read(1), 1;
    if (peek & 0x10) return in.Read(2), MAX_BLOCK_RUN;
    in.Read(6);
    return 17 - (peek & 0xF);
}

// State 0 takes one bit in either mode. In an alpha pass, states 1 and 2 are written as "10" and
// "11".
unsigned StateBits(uint8_t state, bool alphaStates) {
    return alphaStates && state ? 2 : 1;
}

// States of one pass over a level: one per block, NOT_VISITED for blocks the pass skips. Answers whether
// the codes are cheaper than the halves they replace, and writes them when they are.
bool CodeRuns(BitWriter* out, const TArray<uint8_t>& states, bool alphaStates, unsigned valueBits,
              uint32_t value) {
    // Both sums are in bits. A block with a non-zero state saves its whole 8-byte half, 64 bits; a
    // block with state 0 still costs run bits though its half is stored raw later.
    uint64_t cost = valueBits, savings = 0;
    // Walks the states twice with the same splitting, once to price and once to write, so the two
    // cannot disagree. Skipped blocks do not break a run: the decoder steps over them too and
    // counts only the others.
    auto forEachRun = [&](auto&& emit) {
        uint8_t state = 0;
        unsigned length = 0;
        // One step past the last block flushes the run still open there.
        for (unsigned i = 0; i <= states.Count(); ++i) {
            const bool end = i == states.Count();
            if (!end && states[i] == NOT_VISITED) continue;
            if (length && (end || states[i] != state || length == MAX_BLOCK_RUN)) {
                emit(length, state);
                length = 0;
            }
            if (end) break;
            state = states[i];
            ++length;
        }
    };
    forEachRun([&](unsigned length, uint8_t state) {
        cost += RunBits(length) + StateBits(state, alphaStates);
        if (state) savings += 64ull * length;
    });
    // The strict test also keeps the record within its raw size: savings are multiples of 64 bits,
    // so rounding the stream up to whole words cannot use up more than was saved. For states 1, 1,
    // 0, 0 without a value, two runs of 6 + 1 bits cost 14 against 128 saved. On false nothing has
    // been written.
    if (cost >= savings) return false;
    if (valueBits) out->Write(value, valueBits);
    forEachRun([&](unsigned length, uint8_t state) {
        WriteRun(*out, length);
        if (alphaStates && state)
            out->Write(state == 1 ? 2 : 3, 2);
        else
            out->Write(state ? 1 : 0, 1);
    });
    return true;
}

// Reads runs and applies fill(block, state) to each not-done block whose state is not 0.
template <typename FFill>
void DecodeRuns(BitReader& in, bool alphaStates, const TArray<uint8_t>& done, FFill&& fill) {
    // The fill callback may mark its own block in done while the walk goes on, because the index
    // has moved past that block before done is looked at again.
    const uint32_t count = done.Count();
    uint32_t i = 0;
    auto skipDone = [&]() {
        while (i < count && done[i]) ++i;
    };
    // Blocks finished by an earlier pass or marked as borders have no place in the codes, so they
    // must be stepped over before the first run and after each block. If none is left, not one bit
    // is read.
    skipDone();
    while (i < count) {
        const unsigned length = ReadRun(in);
        uint8_t state = (uint8_t)in.Read(1);
        if (alphaStates && state) state = in.Read(1) ? 2 : 1;
        // The second condition stops a run that claims more blocks than remain.
        for (unsigned k = 0; k < length && i < count; ++k) {
            if (state) fill(i, state);
            ++i;
            skipDone();
        }
    }
}

// Best value: the most frequent non-zero value over the blocks in state order, the first to lead keeping
// the lead on a tie.
struct Leader {
    uint32_t counts[256] = {};
    uint32_t best = 0;
    void Add(uint32_t v) {
        // Zero has a state of its own in the alpha passes, so it never needs to be the stored
        // value. Other values must be below 256 to stay inside the table.
        if (!v) return;
        if (++counts[v] > counts[best]) best = v; // counts[0] stays 0: any first value leads
    }
};

} // namespace

// ---- Solid-block tests ------------------------------------------------------------------------------

unsigned ImgAtexIsSolidAlpha8(const void* half) {
    const uint8_t* h = (const uint8_t*)half;
    // The sixteen 3-bit indices fill bytes 2 to 7 and must all be equal. Bytes 4 to 7 are compared
    // with the eight possible repeats; bytes 2 and 3 sit at the same phase as 5 and 6, 24 bits on,
    // so equality there covers the rest. All indices 1 give 0x24924924. Mixed indices fail even
    // when both endpoints are equal.
    if (Load16(h + 2) != Load16(h + 5)) return 0;
    const uint32_t w = Load32(h + 4);
    return w == 0 || w == 0x24924924 || w == 0x49249249 || w == 0x6DB6DB6D || w == 0x92492492 ||
           w == 0xB6DB6DB6 || w == 0xDB6DB6DB || w == 0xFFFFFFFF;
}

uint32_t ImgAtexSolidAlpha8(const void* half) {
    const uint8_t* h = (const uint8_t*)half;
    // Only the first pixel's index is read, so the result speaks for the whole half only after
    // ImgAtexIsSolidAlpha8 has accepted it.
    const uint32_t a0 = h[0], a1 = h[1], e = Load32(h) >> 16 & 7;
    if (e == 0) return a0;
    if (e == 1) return a1;
    // Eight-value mode: six steps between the endpoints, with 3 added to round the division by 7.
    // Endpoints 255 and 0 with index 2 give (6 * 255 + 0 + 3) / 7 = 219.
    if (a0 > a1) return ((8 - e) * a0 + (e - 1) * a1 + 3) / 7;
    // With a0 <= a1 only indices 2 to 5 are blends, in fifths; 6 and 7 are the fixed values 0 and
    // 255. Endpoints 0 and 255 with index 2 give (0 + 255 + 2) / 5 = 51.
    if (e <= 5) return ((6 - e) * a0 + (e - 1) * a1 + 2) / 5;
    return e == 6 ? 0 : 255;
}

uint32_t ImgAtexSolidColor(const void* half) {
    const uint8_t* h = (const uint8_t*)half;
    // The low two bits of byte 4 are the first pixel's index; the caller must know that the other
    // pixels share it.
    const uint32_t c0 = Load16(h), c1 = Load16(h + 2), index = h[4] & 3;
    auto expand = [](uint32_t c) { return PixMake(255, Up5(c >> 11), Up6(c >> 5 & 63), Up5(c & 31)); };
    const uint32_t e0 = expand(c0), e1 = expand(c1);
    if (index < 2) return index ? e1 : e0;
    // Weighted mean of each channel, rounded by half the divisor. Channels 255 and 0 with weights
    // 2 and 1 give (510 + 0 + 1) / 3 = 170.
    auto mix = [&](unsigned w0, unsigned w1, unsigned alpha) {
        const unsigned d = w0 + w1, r = d / 2;
        return PixMake(alpha, (w0 * PixR(e0) + w1 * PixR(e1) + r) / d,
                       (w0 * PixG(e0) + w1 * PixG(e1) + r) / d, (w0 * PixB(e0) + w1 * PixB(e1) + r) / d);
    };
    // The order of the packed endpoints selects the mode: c0 > c1 blends in thirds, otherwise
    // index 2 is the average and index 3 has alpha 0. That zero alpha is what keeps such halves
    // out of the vote in ImgAtexEncodeColor.
    if (c0 > c1) return index == 2 ? mix(2, 1, 255) : mix(1, 2, 255);
    return mix(1, 1, index == 2 ? 255 : 0);
}

void ImgAtexFillTerrainBorders(void* blocks, uint32_t blockCount) {
    // Works on 16-byte blocks with four-bit alpha, 64 on a side, as IsTerrainLevel guarantees. The
    // inner blocks must be complete before the call because they are the sources.
    ASSERT(blocks && blockCount == 64 * 64);
    uint8_t* b = (uint8_t*)blocks;
    // The row 0x1234 becomes 0x4321; both rows in the word are handled on their own.
    auto mirrorRowNibbles = [](uint32_t w) { // each 16-bit row's four nibbles reversed
        uint32_t out = 0;
        for (unsigned row = 0; row < 2; ++row)
            for (unsigned n = 0; n < 4; ++n)
                out |= (w >> (16 * row + 4 * n) & 15) << (16 * row + 4 * (3 - n));
        return out;
    };
    // The row byte 0xE4, indices 0, 1, 2, 3 from the left, becomes 0x1B.
    auto mirrorRowIndices = [](uint32_t w) { // each row byte's four 2-bit indices reversed
        uint32_t out = 0;
        for (unsigned row = 0; row < 4; ++row)
            for (unsigned n = 0; n < 4; ++n) out |= (w >> (8 * row + 2 * n) & 3) << (8 * row + 2 * (3 - n));
        return out;
    };
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const bool borderX = 1u << (x & 31) & TERRAIN_BORDERS, borderY = 1u << (y & 31) & TERRAIN_BORDERS;
            if (!borderX && !borderY) continue;
            // Flipping the low two bits reflects a border block about the border's inner edge: 0
            // takes from 3, 1 from 2, 30 from 29 and 31 from 28. No source is itself a border, so
            // copying in place works in any order. A corner is mirrored both ways.
            const uint32_t sx = borderX ? x ^ 3 : x, sy = borderY ? y ^ 3 : y;
            if (1u << (sx & 31) & TERRAIN_BORDERS) ASSERT_TEXT("!(1 << (xSource & 31) & TERRAIN_BORDERS)");
            if (1u << (sy & 31) & TERRAIN_BORDERS) ASSERT_TEXT("!(1 << (ySource & 31) & TERRAIN_BORDERS)");
            const uint8_t* s = b + 16 * (sy * 64 + sx);
            // The endpoints are copied as they are: mirroring only moves pixels, so alpha and
            // indices alone change.
            uint32_t a0 = Load32(s), a1 = Load32(s + 4), ends = Load32(s + 8), idx = Load32(s + 12);
            if (borderX) {
                a0 = mirrorRowNibbles(a0);
                a1 = mirrorRowNibbles(a1);
                idx = mirrorRowIndices(idx);
            }
            // Turns the four rows upside down. Each alpha word holds two 16-bit rows, so the words
            // trade places and swap their halves; the indices have one byte per row, so reversing
            // the bytes is enough.
            if (borderY) {
                const uint32_t t = a0;
                a0 = a1 >> 16 | a1 << 16;
                a1 = t >> 16 | t << 16;
                idx = __builtin_bswap32(idx);
            }
            uint8_t* d = b + 16 * (y * 64 + x);
            Store32(d, a0);
            Store32(d + 4, a1);
            Store32(d + 8, ends);
            Store32(d + 12, idx);
        }
    }
}

namespace {

// ---- The passes ----------------------------------------------------------------------------------------

struct LevelState {
    // Points into the caller's level and is not freed here.
    uint8_t* blocks;
    uint32_t count;
    unsigned stride;
    // The done flags tie the passes together. A pass skips halves already marked and marks those
    // it codes; whatever is unmarked at the end goes through the raw sections. Reader and writer
    // must set the flags alike at each step, or the rest of the record is read out of place.
    TArray<uint8_t> alphaDone;
    TArray<uint8_t> colorDone;

    LevelState(uint8_t* blocks_, uint32_t count_, unsigned stride_)
        : blocks(blocks_), count(count_), stride(stride_) {
        alphaDone.SetCount(count);
        colorDone.SetCount(count);
        memset(alphaDone.Ptr(), 0, count);
        memset(colorDone.Ptr(), 0, count);
    }
    uint8_t* Block(uint32_t i) const { return blocks + (size_t)i * stride; }
};

// A colour half whose pixels all use one index.
bool IsSolidColor(const uint8_t* half) {
    const uint32_t indices = Load32(half + 4);
    return indices == 0 || indices == 0x55555555 || indices == 0xAAAAAAAA || indices == 0xFFFFFFFF;
}

// Index 3 is transparent only in three-colour mode, c0 <= c1. With c0 > c1 the same indices mean
// an opaque blend, which is left to the colour pass.
bool IsTransparentDxt1(const uint8_t* half) {
    return Load32(half + 4) == 0xFFFFFFFF && Load16(half) <= Load16(half + 2);
}

void ImgAtexEncodeTransparent(LevelState& level, int colorAt, BitWriter* out, uint32_t* flags) {
    if (!level.count) ASSERT_TEXT("blockCount");
    TArray<uint8_t> states;
    states.SetCount(level.count);
    for (uint32_t i = 0; i < level.count; ++i)
        states[i] = level.colorDone[i] ? NOT_VISITED : IsTransparentDxt1(level.Block(i) + colorAt) ? 1 : 0;
    // If the codes do not pay, flag and done marks stay unset and these blocks go on to the later
    // passes. The endpoints of coded blocks are not kept, as they do not show in a transparent
    // block.
    if (!CodeRuns(out, states, false, 0, 0)) return;
    *flags |= 0x01;
    for (uint32_t i = 0; i < level.count; ++i)
        if (states[i] == 1) level.colorDone[i] = level.alphaDone[i] = 1;
}

// Both alpha passes: uniform halves of value 0 or of the best value are replaced.
template <typename FUniform>
void EncodeAlpha(LevelState& level, unsigned valueBits, uint32_t flag, FUniform&& uniform, BitWriter* out,
                 uint32_t* flags) {
    // The first walk picks the most frequent non-zero uniform value, the second gives each block
    // its state: 0 raw, 1 all zero, 2 the picked value. With no such value best is 0 and state 2
    // is not used.
    Leader leader;
    for (uint32_t i = 0; i < level.count; ++i) {
        uint32_t v;
        if (!level.alphaDone[i] && uniform(level.Block(i), &v)) leader.Add(v);
    }
    const uint32_t best = leader.best;
    if (best >> valueBits) ASSERT_TEXT(valueBits == 4 ? "bestAlpha <= 0x0f" : "bestAlpha <= 0xff");
    TArray<uint8_t> states;
    states.SetCount(level.count);
    for (uint32_t i = 0; i < level.count; ++i) {
        uint32_t v;
        states[i] = level.alphaDone[i]             ? NOT_VISITED
                    : !uniform(level.Block(i), &v) ? 0
                    : v == 0                       ? 1
                    : best && v == best            ? 2
                                                   : 0;
    }
    if (!CodeRuns(out, states, true, valueBits, best)) return;
    *flags |= flag;
    for (uint32_t i = 0; i < level.count; ++i)
        if (states[i] == 1 || states[i] == 2) level.alphaDone[i] = 1;
}

bool UniformAlpha4(const uint8_t* half, uint32_t* value) {
    const uint8_t v = half[0];
    // Both nibbles of the first byte must match before the other seven bytes are held against it:
    // eight bytes of 0x77 give 7, eight of 0x78 are refused.
    if ((v >> 4) != (v & 15)) return false;
    for (unsigned i = 1; i < 8; ++i)
        if (half[i] != v) return false;
    *value = v & 15;
    return true;
}

bool UniformAlpha8(const uint8_t* half, uint32_t* value) {
    if (!ImgAtexIsSolidAlpha8(half)) return false;
    *value = ImgAtexSolidAlpha8(half);
    return true;
}

void ImgAtexEncodeAlpha4(LevelState& level, BitWriter* out, uint32_t* flags) {
    EncodeAlpha(level, 4, 0x02, UniformAlpha4, out, flags);
}

void ImgAtexEncodeAlpha8(LevelState& level, BitWriter* out, uint32_t* flags) {
    EncodeAlpha(level, 8, 0x04, UniformAlpha8, out, flags);
}

// The most frequent colour among the sorted values, the smaller on a tie.
uint32_t LongestRun(const uint32_t* sorted, uint32_t n) {
    uint32_t best = 0, bestRun = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i + 1;
        while (j < n && sorted[j] == sorted[i]) ++j;
        // The strict comparison over ascending values is what lets the smaller colour win a tie.
        // An empty list returns 0.
        if (j - i > bestRun) best = sorted[i], bestRun = j - i;
        i = j;
    }
    return best;
}

// Least significant byte first, three stable rounds. The top byte is not sorted on; the colours
// collected by ImgAtexEncodeColor all have alpha 255 there. scratch needs room for n values.
void RadixSort(uint32_t* values, uint32_t* scratch, uint32_t n) {
    for (unsigned shift = 0; shift < 24; shift += 8) {
        uint32_t counts[257] = {};
        // Counting one slot higher makes counts[d], after the summing, the first place for digit
        // d. Digits 5, 2, 5 leave counts[2] = 0 and counts[5] = 1, so the 2 goes first and the
        // fives follow in their old order.
        for (uint32_t i = 0; i < n; ++i) ++counts[(values[i] >> shift & 0xFF) + 1];
        for (unsigned b = 0; b < 256; ++b) counts[b + 1] += counts[b];
        for (uint32_t i = 0; i < n; ++i) scratch[counts[values[i] >> shift & 0xFF]++] = values[i];
        memcpy(values, scratch, n * sizeof(uint32_t));
    }
}

// The colour a solid block of colour decodes to, repeated until it stays; 0 with found false when the
// search does not settle.
uint32_t StoredColor(uint32_t color, bool dxt1, bool* found) {
    // The reader rebuilds the block by compressing the stored colour, so the search wants one that
    // comes back unchanged from that trip. The result can differ from the colour passed in.
    for (unsigned round = 0; round < MAX_COLOR_ROUNDS; ++round) {
        uint32_t block[2];
        ImgDxtCompress(block, color, dxt1);
        const uint32_t next = ImgAtexSolidColor(block);
        if (next == color) {
            *found = true;
            return color;
        }
        color = next;
    }
    *found = false;
    return 0;
}

void ImgAtexEncodeColor(LevelState& level, int colorAt, bool dxt1, BitWriter* out, uint32_t* flags) {
    TArray<uint32_t> scratch;
    // The first half collects the colours, the second is the work space of RadixSort.
    scratch.SetCount(2 * level.count);
    uint32_t collected = 0;
    for (uint32_t i = 0; i < level.count; ++i) {
        const uint8_t* half = level.Block(i) + colorAt;
        if (level.colorDone[i] || !IsSolidColor(half)) continue;
        // Colours are compared as decoded, so halves with different endpoints or indices still
        // count together when they show the same colour. Those with alpha 0 are not collected,
        // because only 24 colour bits are stored.
        const uint32_t c = ImgAtexSolidColor(half);
        if (PixA(c)) scratch[collected++] = c;
    }
    RadixSort(scratch.Ptr(), scratch.Ptr() + level.count, collected);
    const uint32_t best = LongestRun(scratch.Ptr(), collected);
    TArray<uint8_t> states;
    states.SetCount(level.count);
    for (uint32_t i = 0; i < level.count; ++i) {
        const uint8_t* half = level.Block(i) + colorAt;
        states[i] = level.colorDone[i]                                      ? NOT_VISITED
                    : IsSolidColor(half) && ImgAtexSolidColor(half) == best ? 1
                                                                            : 0;
    }
    // The pass pays for itself or is left out before the colour search runs: the cost does not depend on
    // the stored value.
    TArray<uint32_t> probe;
    BitWriter dryRun(&probe);
    if (!CodeRuns(&dryRun, states, false, 24, 0)) return;
    bool found = false;
    const uint32_t stored = StoredColor(best, dxt1, &found);
    if (!found) return;
    // The answer need not be checked: states and value width are those of the dry run, so the
    // codes are known to pay.
    CodeRuns(out, states, false, 24, stored & 0xFFFFFF);
    *flags |= 0x08;
    for (uint32_t i = 0; i < level.count; ++i)
        if (states[i] == 1) level.colorDone[i] = 1;
}

// ---- Decoding passes ----------------------------------------------------------------------------------

void ImgAtexDecodeTransparent(LevelState& level, int colorAt, BitReader& in) {
    DecodeRuns(in, false, level.colorDone, [&](uint32_t i, uint8_t) {
        // Endpoints 0xFFFE and 0xFFFF, the first being smaller, select three-colour mode, and the
        // indices written next are all 3: the very pattern IsTransparentDxt1 accepts.
        Store32(level.Block(i) + colorAt, 0xFFFFFFFE);
        Store32(level.Block(i) + colorAt + 4, 0xFFFFFFFF);
        level.colorDone[i] = level.alphaDone[i] = 1;
    });
}

void ImgAtexDecodeAlpha4(LevelState& level, BitReader& in) {
    // The multiplication copies the value into eight nibbles, 7 becoming 0x77777777. It must be
    // read before the runs because CodeRuns writes it ahead of them.
    const uint32_t value = in.Read(4) * 0x11111111u;
    DecodeRuns(in, true, level.alphaDone, [&](uint32_t i, uint8_t state) {
        Store32(level.Block(i), state == 2 ? value : 0);
        Store32(level.Block(i) + 4, state == 2 ? value : 0);
        level.alphaDone[i] = 1;
    });
}

void ImgAtexDecodeAlpha8(LevelState& level, BitReader& in) {
    // Puts the value into both endpoint bytes, 0x80 becoming 0x8080. With all indices 0 each pixel
    // then takes the first endpoint; state 1 leaves the whole half zero for alpha 0.
    const uint32_t value = in.Read(8) * 0x101u;
    DecodeRuns(in, true, level.alphaDone, [&](uint32_t i, uint8_t state) {
        Store32(level.Block(i), state == 2 ? value : 0);
        Store32(level.Block(i) + 4, 0);
        level.alphaDone[i] = 1;
    });
}

void ImgAtexDecodeColor(LevelState& level, int colorAt, bool dxt1, BitReader& in) {
    uint32_t fill[2];
    // One block is built for the whole level and copied. It has to come from the same compressor
    // and dxt1 setting that StoredColor tried, or the colour could shift.
    ImgDxtCompress(fill, 0xFF000000u | in.Read(24), dxt1);
    DecodeRuns(in, false, level.colorDone, [&](uint32_t i, uint8_t) {
        Store32(level.Block(i) + colorAt, fill[0]);
        Store32(level.Block(i) + colorAt + 4, fill[1]);
        level.colorDone[i] = 1;
    });
}

uint32_t BlockCount(const Coord2u& dims, unsigned level) {
    // A side never falls below one pixel, and a partial block counts as whole: 20 x 4 at level 1
    // is 10 x 2 pixels, so 3 * 1 = 3 blocks.
    const uint32_t w = dims.x >> level ? dims.x >> level : 1, h = dims.y >> level ? dims.y >> level : 1;
    return ((w + 3) / 4) * ((h + 3) / 4);
}

uint32_t BlocksPerRow(const Coord2u& dims, unsigned level) {
    const uint32_t w = dims.x >> level ? dims.x >> level : 1;
    return (w + 3) / 4;
}

bool IsTerrainLevel(unsigned format, const Coord2u& dims, unsigned level) {
    // Reader and writer both ask this, so they agree on which level may lack its borders.
    return level == 0 && dims.x == TERRAIN_SIDE && dims.y == TERRAIN_SIDE && IsTerrainFormat(format);
}

// Marked before the first pass, border blocks drop out of the codes and the raw sections alike. Of
// 64 blocks per side 56 are inner, so 3136 of 4096 are stored and 960 left out.
void MarkBorders(LevelState& level, uint32_t perRow) {
    for (uint32_t i = 0; i < level.count; ++i)
        if (IsBorder(i, perRow)) level.alphaDone[i] = level.colorDone[i] = 1;
}

} // namespace

// ---- Probe and reader ---------------------------------------------------------------------------------

unsigned ImgAtexProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels) {
    ASSERT(data && format && dims && levels);
    const uint8_t* d = (const uint8_t*)data;
    // The 12-byte file header plus the 8 bytes of one record header.
    if (bytes < 20) return 0;
    const uint32_t magic = Load32(d);
    if (magic != IMG_ATEX_MAGIC && magic != IMG_ATTX_MAGIC) return 0;
    unsigned fileFormat = GR_FORMATS;
    for (unsigned i = 0; i < 8; ++i)
        if (Load32(d + 4) == ATEX_FOURCCS[i]) fileFormat = GR_FORMAT_DXT1 + i;
    const Coord2u fileDims = {Load16(d + 8), Load16(d + 10)};
    // Why: a side of 0 has no levels to hold.
    if (fileFormat == GR_FORMATS || !fileDims.x || !fileDims.y) return 0;
    unsigned count = 0;
    uint64_t offset = ATEX_HEADER_BYTES;
    // Stops when both sides have been shifted to 0, which for 256 x 256 is after 9 levels, or
    // sooner when a record ends exactly at the end of the data. A shorter chain is therefore
    // accepted and its length reported.
    while ((fileDims.x >> count) || (fileDims.y >> count)) {
        // Why: a record header needs its 8 bytes; the sums are 64-bit so that no size wraps past the end.
        if (bytes - offset < RECORD_HEADER_BYTES) return 0;
        const uint32_t recordBytes = Load32(d + offset), flags = Load32(d + offset + 4);
        if (recordBytes <= RECORD_HEADER_BYTES || offset + recordBytes > bytes || (flags & ~FLAGS_ALL))
            return 0;
        ++count;
        offset += recordBytes;
        if (offset == bytes) break;
    }
    if (!ImgCalcFitsLoadLimits(fileFormat, fileDims, count)) return 0;
    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    return 1;
}

void ImgAtexRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                 void* const* bits, uint32_t* palette) {
    ASSERT(data && bits);
    if (palette) ASSERT_TEXT("!palette");
    const uint8_t* d = (const uint8_t*)data;
    const BlockLayout layout = LayoutOf(format);
    uint64_t offset = ATEX_HEADER_BYTES;
    for (unsigned levelIndex = 0; levelIndex < levels; ++levelIndex) {
        if (!(offset + RECORD_HEADER_BYTES < bytes)) ASSERT_TEXT("offset + sizeof(AtexLevel) < bytes");
        const uint32_t recordBytes = Load32(d + offset), flags = Load32(d + offset + 4);
        if (!(recordBytes > RECORD_HEADER_BYTES)) ASSERT_TEXT("levelInfo.bytes > sizeof(AtexLevel)");
        if (!(offset + recordBytes <= bytes)) ASSERT_TEXT("offset + levelInfo.bytes <= bytes");
        const uint8_t* levelData = d + offset + RECORD_HEADER_BYTES;
        // Counts whole words only; a remainder of one to three bytes in the record is ignored.
        const uint32_t words = (recordBytes - RECORD_HEADER_BYTES) / 4;
        LevelState level((uint8_t*)bits[levelIndex], BlockCount(dims, levelIndex), layout.stride);
        // The reader goes by the record's flag and not by the file's magic number.
        const bool terrain = (flags & 0x10) && IsTerrainLevel(format, dims, levelIndex);
        if (terrain) MarkBorders(level, BlocksPerRow(dims, levelIndex));
        BitReader in(levelData, flags ? words : 0);
        // The passes must run in the writer's order: nothing in the stream separates them, and
        // each depends on the done marks left by those before. A flag that does not suit the
        // format consumes no bits.
        if ((flags & 0x01) && format == GR_FORMAT_DXT1) ImgAtexDecodeTransparent(level, layout.color, in);
        if ((flags & 0x02) && IsTerrainFormat(format)) ImgAtexDecodeAlpha4(level, in);
        if ((flags & 0x04) && (format == GR_FORMAT_DXT4 || format == GR_FORMAT_DXT5 ||
                               format == GR_FORMAT_DXTA || format == GR_FORMAT_DXTL))
            ImgAtexDecodeAlpha8(level, in);
        if ((flags & 0x08) && layout.color >= 0)
            ImgAtexDecodeColor(level, layout.color, format == GR_FORMAT_DXT1, in);
        // The raw sections; words past the record read as 0.
        uint64_t word = in.WordsUsed();
        // Starts at the first whole word after the codes; the unused bits of a partly read word
        // are skipped, as the writer stores whole words.
        auto next = [&]() { return word < words ? Load32(levelData + 4 * word++) : (++word, 0u); };
        if (layout.alpha >= 0)
            for (uint32_t i = 0; i < level.count; ++i)
                if (!level.alphaDone[i]) {
                    Store32(level.Block(i) + layout.alpha, next());
                    Store32(level.Block(i) + layout.alpha + 4, next());
                }
        if (layout.color >= 0) {
            // All endpoint words come first, then all index words, so the level is walked twice
            // with the same marks.
            for (uint32_t i = 0; i < level.count; ++i)
                if (!level.colorDone[i]) Store32(level.Block(i) + layout.color, next());
            for (uint32_t i = 0; i < level.count; ++i)
                if (!level.colorDone[i]) Store32(level.Block(i) + layout.color + 4, next());
        }
        // Comes last, since the mirrored blocks are copied from inner blocks that the raw sections
        // may just have filled.
        if (terrain) ImgAtexFillTerrainBorders(bits[levelIndex], level.count);
        offset += recordBytes;
    }
}

// ---- Writer ---------------------------------------------------------------------------------------------

unsigned ImgAtexWrite(const void* const* bits, unsigned format, const Coord2u& dims, unsigned levels,
                      uint32_t magic, ImgFileData* fileData) {
    ASSERT(bits && fileData && format < GR_FORMATS);
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || !levels) return 0;
    // The header keeps each side in 16 bits.
    if (!dims.x || !dims.y || dims.x >= 65536 || dims.y >= 65536) return 0;
    if (format < GR_FORMAT_DXT1 || format > GR_FORMAT_DXTN)
        ASSERT_TEXT("No valid case for switch variable 'format'");
    const BlockLayout layout = LayoutOf(format);
    uint64_t worst = ATEX_HEADER_BYTES;
    for (unsigned level = 0; level < levels; ++level)
        worst += ImgCalcFormatLevelSize(format, dims, level) + 8;
    const unsigned start = fileData->Count();
    // Room for each level stored raw plus its record header, added behind what the array already
    // holds; the unused tail is cut off at the end. The pointer is taken after this call because
    // growing may move the data.
    fileData->SetCount(ArrayCheckCount(start + worst, 1));
    uint8_t* d = fileData->Ptr() + start;
    Store32(d, magic);
    Store32(d + 4, ATEX_FOURCCS[format - GR_FORMAT_DXT1]);
    Store16(d + 8, dims.x);
    Store16(d + 10, dims.y);
    uint64_t offset = ATEX_HEADER_BYTES;
    TArray<uint32_t> stream;
    for (unsigned levelIndex = 0; levelIndex < levels; ++levelIndex) {
        const uint64_t levelSize = ImgCalcFormatLevelSize(format, dims, levelIndex);
        // The encoding passes only read the blocks (the decoding ones write them).
        LevelState level((uint8_t*)bits[levelIndex], BlockCount(dims, levelIndex), layout.stride);
        uint32_t flags = 0;
        // Each level has its own stream, and a new BitWriter starts again at bit 0.
        stream.SetCount(0);
        BitWriter out(&stream);
        if (magic == IMG_ATTX_MAGIC && IsTerrainLevel(format, dims, levelIndex)) {
            flags |= 0x10;
            MarkBorders(level, BlocksPerRow(dims, levelIndex));
        }
        if (format == GR_FORMAT_DXT1) ImgAtexEncodeTransparent(level, layout.color, &out, &flags);
        if (IsTerrainFormat(format)) ImgAtexEncodeAlpha4(level, &out, &flags);
        if (format == GR_FORMAT_DXT4 || format == GR_FORMAT_DXT5 || format == GR_FORMAT_DXTA ||
            format == GR_FORMAT_DXTL)
            ImgAtexEncodeAlpha8(level, &out, &flags);
        if (layout.color >= 0)
            ImgAtexEncodeColor(level, layout.color, format == GR_FORMAT_DXT1, &out, &flags);
        uint8_t* record = d + offset;
        uint8_t* at = record + RECORD_HEADER_BYTES;
        for (unsigned i = 0; i < stream.Count(); ++i, at += 4) Store32(at, stream[i]);
        if (layout.alpha >= 0)
            for (uint32_t i = 0; i < level.count; ++i)
                if (!level.alphaDone[i]) memcpy(at, level.Block(i) + layout.alpha, 8), at += 8;
        for (unsigned part = 0; layout.color >= 0 && part < 2; ++part)
            for (uint32_t i = 0; i < level.count; ++i)
                if (!level.colorDone[i]) memcpy(at, level.Block(i) + layout.color + 4 * part, 4), at += 4;
        const uint32_t recordBytes = (uint32_t)(at - record);
        // Holds because a pass writes its codes only when they are cheaper than the halves they
        // replace; the buffer size reserved above depends on it.
        if (!(recordBytes <= 8 + levelSize))
            ASSERT_TEXT(
                "levelInfo->bytes <= 2 * sizeof(dword) + ImgCalcLevelSize(bitCount, Coord2u(DXT_BLOCK_CX, "
                "DXT_BLOCK_CY), dims, level)");
        Store32(record, recordBytes);
        Store32(record + 4, flags);
        offset += recordBytes;
    }
    fileData->SetCount(start + (unsigned)offset);
    return 1;
}

unsigned ImgAtexWriteAtex(const void* const* bits, const uint32_t*, unsigned format, const Coord2u& dims,
                          unsigned levels, ImgFileData* fileData) {
    // With this magic number no level has its borders left out, whatever its size and format.
    return ImgAtexWrite(bits, format, dims, levels, IMG_ATEX_MAGIC, fileData);
}

unsigned ImgAtexWriteAttx(const void* const* bits, const uint32_t*, unsigned format, const Coord2u& dims,
                          unsigned levels, ImgFileData* fileData) {
    // With this magic number a 256 x 256 DXT2 or DXT3 top level is written without its borders;
    // other levels are coded as in the plain variant.
    return ImgAtexWrite(bits, format, dims, levels, IMG_ATTX_MAGIC, fileData);
}
