// Mp3Huffman.cpp: scale factors and Huffman-coded spectral values of one granule and channel, and the
// code trees with their 8-bit lookups built once at start.
#include "Base/Rtl/Assert.h"
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns the bits of one granule and channel into signed quantised lines. Mp3HuffmanBuild must run
// first: it grows a binary tree for each non-empty code list and fills 256-entry lookups, which
// Mp3HuffmanDecodePair tries before it walks a tree. Mp3HuffmanDecode then reads the scale factors
// and the spectral lines in stream order, moving the shared mp->mainBitPos, and leaves scalefac,
// nonzero and zero for the later stages. Granule 0 has to be decoded before granule 1, which may
// copy its scale factors.
struct HuffNode {
    // Index 0 means no child, which works because the root, node 0, is never a child.
    int16_t child[2];
    // Both stay -1 until a code ends at the node; x == -1 is the test for an inner node.
    int16_t x, y;
};
constexpr int TREE_NODES = 512;
constexpr int TABLES = 34;

HuffNode* s_trees[TABLES];
uint8_t s_lookValue[TABLES][256];
uint8_t s_lookLength[TABLES][256];
int16_t s_lookNode[TABLES][256]; // for the prefixes of longer codes: the tree node after their 8 bits

// Bit widths of the MPEG-1 scale factors, indexed by scalefac_compress, which must be 0..15: a
// value of 11 gives 3 bits for the lower bands and 1 for the upper.
const int SLEN1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const int SLEN2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
const int SCFSI_GROUP_START[5] = {0, 6, 11, 16, 21};
// Indexed by split group, block kind (0 long, 1 short, 2 mixed) and part. The rows sum to 21, 36
// and 33 factors; the 33 are 6 long ones plus 9 short bands of 3 windows.
const int NR_OF_SFB[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// Short starts count lines of one window and end at 192, so callers multiply them by 3 to get a
// line number.
const Mp3Bands BANDS[7] = {
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}}, // 22,050 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}}, // 24,000 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}}, // 16,000 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}}, // 44,100 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}}, // 48,000 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}}, // 32,000 Hz
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}}, // 8,000 Hz
};

void BuildTable(int table) {
    const Mp3HuffList list = Mp3HuffListOf(table);
    auto* tree = static_cast<HuffNode*>(std::malloc(sizeof(HuffNode) * TREE_NODES));
    if (!tree)
        std::abort();
    for (int i = 0; i < TREE_NODES; ++i)
        tree[i] = {{0, 0}, -1, -1};
    int next = 1;
    for (int r = 0; r < list.count; ++r) {
        const Mp3HuffCode& c = list.codes[r];
        int node = 0;
        for (int k = 0; k < c.length; ++k) {
            const int bit = (c.code >> (c.length - 1 - k)) & 1;
            if (!tree[node].child[bit]) {
                ASSERT(next < TREE_NODES);
                tree[node].child[bit] = int16_t(next++);
            }
            node = tree[node].child[bit];
        }
        tree[node].x = c.x;
        tree[node].y = c.y;
        const int prefixBits = c.length < 8 ? c.length : 8;
        // Left-aligns the code's first bits in a byte. The 3-bit code 101 gives 10100000, and the
        // loop below fills the 32 entries 160..191; a 10-bit code is cut to its top 8 bits.
        const uint32_t prefix = (c.code >> (c.length - prefixBits)) << (8 - prefixBits);
        if (c.length <= 8) {
            for (uint32_t i = 0; i < (256u >> c.length); ++i) {
                s_lookValue[table][prefix | i] = uint8_t(c.x | c.y << 4);
                s_lookLength[table][prefix | i] = c.length;
            }
        } else {
            // Long codes that share this prefix overwrite each other here; what counts later is
            // that the length is above 8.
            s_lookLength[table][prefix] = c.length;
        }
    }
    for (uint32_t prefix = 0; prefix < 256; ++prefix) {
        // Length 0, a prefix no code claimed, is skipped too, so its s_lookNode entry stays 0.
        if (s_lookLength[table][prefix] <= 8)
            continue;
        int node = 0;
        for (int k = 7; k >= 0 && node >= 0; --k)
            node = tree[node].child[(prefix >> k) & 1] ? tree[node].child[(prefix >> k) & 1] : -1;
        // A missing child has turned node into -1, and the node > 0 test keeps that from indexing
        // the tree.
        s_lookNode[table][prefix] = int16_t(node > 0 && tree[node].x == -1 ? node : 0);
    }
    // The old pointer is overwritten, so a rebuild needs Mp3HuffmanFree first.
    s_trees[table] = tree;
}

int16_t ReadValue(Mp3Decoder* mp, int value, int linbits) {
    // The extra bits precede the sign in the stream, so the two reads cannot swap. Value 15 with
    // linbits 4, extra bits 0101 and sign 1 gives 20 | 16384 = 16404.
    if (value == 15 && linbits > 0)
        value += int(Mp3GetBits(mp->reservoir, MP3_RESERVOIR_BYTES, &mp->mainBitPos, linbits));
    // Zero carries no sign bit; reading one would misalign the codes after it.
    if (value && Mp3GetBits(mp->reservoir, MP3_RESERVOIR_BYTES, &mp->mainBitPos, 1))
        value |= MP3_LINE_NEGATIVE;
    return int16_t(value);
}

int32_t ReadField(Mp3Decoder* mp, int bits) {
    // Mp3GetBits asserts a count of at least 1, so a zero width yields 0 here and leaves the
    // position alone.
    return bits ? int32_t(Mp3GetBits(mp->reservoir, MP3_RESERVOIR_BYTES, &mp->mainBitPos, bits)) : 0;
}

bool IsAllShort(const Mp3SideChannel& s) { return s.window_switching_flag && s.block_type == 2 && !s.mixed_block_flag; }
bool IsMixedBlock(const Mp3SideChannel& s) { return s.window_switching_flag && s.block_type == 2 && s.mixed_block_flag; }

// Why a depth limit: the lists are complete prefix codes, so 19 steps always reach a leaf.
void WalkFrom(const HuffNode* tree, int node, int depth, const uint8_t* buffer, int32_t bytes, int32_t* pos, int* x,
              int* y) {
    // depth counts the bits already taken, so a walk resumed after a lookup starts at 8. A missing
    // child ends the walk with its bit consumed, and the node's -1 values come out as 0.
    for (; depth < 19 && tree[node].x == -1; ++depth) {
        const int next = tree[node].child[Mp3GetBits(buffer, bytes, pos, 1)];
        if (!next)
            break;
        node = next;
    }
    *x = tree[node].x < 0 ? 0 : tree[node].x;
    *y = tree[node].y < 0 ? 0 : tree[node].y;
}

} // namespace

int Mp3BandRow(const Mp3Decoder* mp) {
    // Why MPEG-2.5 does not take the rows of the MPEG-2 rates it halves: its encoders write, and other
    // decoders read, other bands; read with those rows its streams decode to noise (at 11,025 and 12,000 Hz in
    // the short-block granules). 8,000 Hz has a row of its own; 11,025 and 12,000 Hz both take the 16,000 Hz
    // row, whose long bands are the 22,050 Hz ones.
    if (mp->header.mpeg25)
        return mp->header.sampleRateIndex == 2 ? 6 : 2;
    // sampleRateIndex must be 0..2; 48,000 Hz, index 1 of MPEG-1, gives row 4.
    return 3 * mp->header.mpeg1 + mp->header.sampleRateIndex;
}

const Mp3Bands& Mp3BandsOf(const Mp3Decoder* mp) {
    return BANDS[Mp3BandRow(mp)];
}

void Mp3HuffmanBuild() {
    for (int table = 1; table < TABLES; ++table)
        if (Mp3HuffListOf(table).count)
            BuildTable(table);
}

void Mp3HuffmanFree() {
    for (HuffNode*& tree : s_trees) {
        std::free(tree);
        tree = nullptr;
    }
}

bool Mp3HuffmanIsComplete(int table) {
    const HuffNode* tree = s_trees[table];
    if (!tree)
        return false;
    for (int i = 0; i < TREE_NODES; ++i) {
        const bool leaf = tree[i].x != -1;
        // Unused entries have no children and x == -1, so they are passed over. The root always
        // counts, so a tree without codes fails.
        const bool used = i == 0 || leaf || tree[i].child[0] || tree[i].child[1];
        if (used && !leaf && (!tree[i].child[0] || !tree[i].child[1]))
            return false;
    }
    return true;
}

void Mp3HuffmanDecodePair(int table, const uint8_t* buffer, int32_t bytes, int32_t* pos, int* x, int* y) {
    const uint32_t peek = Mp3PeekBits8(buffer, bytes, *pos);
    const int length = s_lookLength[table][peek];
    // The value byte holds x in its low four bits and y in the high four: 0x25 is x = 5, y = 2.
    if (length && length <= 8) {
        *x = s_lookValue[table][peek] & 15;
        *y = s_lookValue[table][peek] >> 4;
        *pos += length;
        return;
    }
    if (const int node = s_lookNode[table][peek]) { // a longer code: its first 8 bits are known
        *pos += 8;
        WalkFrom(s_trees[table], node, 8, buffer, bytes, pos, x, y);
        return;
    }
    Mp3HuffmanWalkTree(table, buffer, bytes, pos, x, y);
}

void Mp3HuffmanWalkTree(int table, const uint8_t* buffer, int32_t bytes, int32_t* pos, int* x, int* y) {
    WalkFrom(s_trees[table], 0, 0, buffer, bytes, pos, x, y);
}

void Mp3ReadScaleFactors(Mp3Decoder* mp, int gr, int ch) {
    const Mp3SideChannel& s = mp->side[gr][ch];
    int32_t* sf = mp->scalefac[gr][ch];
    // Entries 0..22 belong to long bands; window w, band b of a short block sits at 23 + w * 13 +
    // b.
    int32_t* sfShort = sf + 23;
    const int slen1 = SLEN1[s.scalefac_compress], slen2 = SLEN2[s.scalefac_compress];
    if (s.window_switching_flag && s.block_type == 2) {
        int firstShort = 0;
        if (s.mixed_block_flag) {
            for (int b = 0; b < 8; ++b)
                sf[b] = ReadField(mp, slen1);
            firstShort = 3;
        }
        for (int b = firstShort; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                sfShort[w * 13 + b] = ReadField(mp, b < 6 ? slen1 : slen2);
        // The stream has no factor for band 12, but RequantizeShort reads one, so it must be 0.
        for (int w = 0; w < 3; ++w)
            sfShort[w * 13 + 12] = 0;
        return;
    }
    for (int g = 0; g < 4; ++g) {
        // A copied group takes no bits from the stream.
        const bool copy = gr == 1 && mp->scfsi[ch][g];
        for (int b = SCFSI_GROUP_START[g]; b < SCFSI_GROUP_START[g + 1]; ++b)
            sf[b] = copy ? mp->scalefac[0][ch][b] : ReadField(mp, g < 2 ? slen1 : slen2);
    }
    sf[21] = sf[22] = 0;
}

void Mp3ReadScaleFactorsLsf(Mp3Decoder* mp, int gr, int ch) {
    Mp3SideChannel& s = mp->side[gr][ch];
    const int sc = s.scalefac_compress;
    int slen[4] = {0, 0, 0, 0};
    int group;
    const bool intensityRight = ch == 1 && (mp->header.modeExtension & 1);
    if (intensityRight) {
        // For example sc = 301 sets the scale to 1 and t to 150, which gives widths 4, 1 and 0.
        mp->intensityScale = sc & 1;
        const int t = sc >> 1;
        s.preflag = 0;
        if (t < 180) {
            slen[0] = t / 36, slen[1] = (t % 36) / 6, slen[2] = (t % 36) % 6, group = 3;
        } else if (t < 244) {
            const int u = t - 180;
            slen[0] = (u % 64) >> 4, slen[1] = (u % 16) >> 2, slen[2] = u % 4, group = 4;
        } else {
            const int u = t - 244;
            slen[0] = u / 3, slen[1] = u % 3, group = 5;
        }
    } else if (sc < 400) {
        // For example sc = 123 gives 7 and 11, hence widths 1, 2, 2 and 3.
        slen[0] = (sc >> 4) / 5, slen[1] = (sc >> 4) % 5, slen[2] = (sc % 16) >> 2, slen[3] = sc % 4;
        group = 0, s.preflag = 0;
    } else if (sc < 500) {
        const int u = sc - 400;
        slen[0] = (u >> 2) / 5, slen[1] = (u >> 2) % 5, slen[2] = u % 4, group = 1, s.preflag = 0;
    } else {
        const int u = sc - 500;
        // Mp3Requantize reads this preflag from the side info, so the scale factors must be read
        // before it runs.
        slen[0] = u / 3, slen[1] = u % 3, group = 2, s.preflag = 1;
    }
    const int kind = IsAllShort(s) ? 1 : IsMixedBlock(s) ? 2 : 0;
    int32_t* sf = mp->scalefac[gr][ch];
    std::memset(sf, 0, sizeof(mp->scalefac[gr][ch]));
    // lsfMaxPos has no granule index: stereo processing of a granule must finish before channel 1
    // of the next one is read.
    if (ch == 1)
        std::memset(mp->lsfMaxPos, 0, sizeof(mp->lsfMaxPos));
    int longBand = 0, shortBand = kind == 2 ? 3 : 0, window = 0, taken = 0;
    for (int p = 0; p < 4; ++p) {
        // The largest value the width can hold, 7 for 3 bits, later marks a band without intensity
        // stereo.
        const int maxValue = (1 << slen[p]) - 1;
        for (int i = 0; i < NR_OF_SFB[group][kind][p]; ++i, ++taken) {
            const int32_t value = ReadField(mp, slen[p]);
            // A mixed block's first six factors fill long bands 0..5; the rest start at short band
            // 3, three windows per band.
            if (kind == 0 || (kind == 2 && taken < 6)) {
                if (longBand < 22) {
                    sf[longBand] = value;
                    if (ch == 1)
                        mp->lsfMaxPos[longBand] = maxValue;
                }
                ++longBand;
                continue;
            }
            if (shortBand < 13) {
                sf[23 + window * 13 + shortBand] = value;
                if (ch == 1)
                    mp->lsfMaxPos[23 + window * 13 + shortBand] = maxValue;
            }
            if (++window == 3)
                window = 0, ++shortBand;
        }
    }
}

void Mp3HuffmanDecode(Mp3Decoder* mp, int gr, int ch, int16_t lines[578]) {
    const Mp3SideChannel& s = mp->side[gr][ch];
    // Taken before the scale factors are read, because part2_3_length counts their bits too.
    const int32_t part2Start = mp->mainBitPos;
    if (mp->header.mpeg1)
        Mp3ReadScaleFactors(mp, gr, ch);
    else
        Mp3ReadScaleFactorsLsf(mp, gr, ch);

    const Mp3Bands& bands = Mp3BandsOf(mp);
    const int bigLines = s.big_values * 2 < MP3_LINES ? s.big_values * 2 : MP3_LINES;
    int regionEnd[3];
    if (s.window_switching_flag) {
        // With window switching there are two regions at most; the third is left empty by giving
        // it the second's end.
        const int r0 = IsAllShort(s) ? 3 * bands.shortStart[3] : bands.longStart[8];
        regionEnd[0] = r0 < bigLines ? r0 : bigLines;
        regionEnd[1] = regionEnd[2] = bigLines;
    } else {
        // Why the clamp: a crafted region count may name a band past the 22-band row.
        const int band0 = s.region0_count + 1 < 22 ? s.region0_count + 1 : 22;
        const int band1 = s.region0_count + s.region1_count + 2 < 22 ? s.region0_count + s.region1_count + 2 : 22;
        regionEnd[0] = bands.longStart[band0];
        if (regionEnd[0] >= bigLines) {
            regionEnd[0] = regionEnd[1] = regionEnd[2] = bigLines;
        } else {
            regionEnd[1] = bands.longStart[band1] < bigLines ? bands.longStart[band1] : bigLines;
            regionEnd[2] = bigLines;
        }
    }

    int line = 0;
    for (int r = 0; r < 3; ++r) {
        const int table = s.table_select[r];
        // Table 0 takes no bits: its whole region is zero.
        if (table == 0) {
            for (; line < regionEnd[r]; ++line)
                lines[line] = 0;
            continue;
        }
        const int linbits = MP3_LINBITS[table];
        while (line < regionEnd[r] && line < MP3_LINES) {
            int x, y;
            Mp3HuffmanDecodePair(table, mp->reservoir, MP3_RESERVOIR_BYTES, &mp->mainBitPos, &x, &y);
            lines[line++] = ReadValue(mp, x, linbits);
            lines[line++] = ReadValue(mp, y, linbits);
        }
    }

    const int count1Table = 32 + s.count1table_select;
    const int32_t end = part2Start + s.part2_3_length;
    // line is even here and may be 574, so a quadruple can write up to lines[577]; that is why the
    // array has 578 entries.
    while (line < MP3_LINES && mp->mainBitPos < end) {
        int quad, unused;
        Mp3HuffmanDecodePair(count1Table, mp->reservoir, MP3_RESERVOIR_BYTES, &mp->mainBitPos, &quad, &unused);
        // The top bit is the first line: quad 1010 gives ±1, 0, ±1, 0, with a sign bit read after
        // each 1.
        for (int bit = 3; bit >= 0; --bit)
            lines[line++] = ReadValue(mp, (quad >> bit) & 1, 0);
    }
    // The next channel starts here however many bits the codes really took.
    mp->mainBitPos = end;
    const int nonzero = line < MP3_LINES ? line : MP3_LINES;
    // An upper bound: lines from here on are zero, but lines before it may be zero as well.
    mp->nonzero[ch] = nonzero;
    mp->zero[ch] = MP3_LINES - nonzero;
    for (int i = nonzero; i < MP3_LINES; ++i)
        lines[i] = 0;
}
