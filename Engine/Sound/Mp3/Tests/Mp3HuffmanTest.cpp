// Mp3HuffmanTest.cpp: code tables, region boundaries, count1 quadruples and scale factors of one granule.
#include "Engine/Sound/Mp3/Mp3Local.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Writes the main data of one granule and channel bit by bit and checks what the Huffman stage
// makes of it: spectral lines, scale factors, line counts and the final bit position. A test fills
// the side information first, then calls Decode, which places the bits in the reservoir, sets the
// part's length from them and runs the decoder. Decoder and line buffer last through a whole test,
// so later cases run over the results of earlier ones. The code table tests go to the lookup
// functions directly.
class Mp3HuffmanTest : public testing::Test {
protected:
    void SetUp() override {
        Mp3Start();
        m_mp->header.mpeg1 = 1;
        m_mp->channels = 1;
        m_mp->granules = 2;
    }
    // Puts the bits at the reservoir's start and decodes one granule and channel.
    void Decode(const BitWriter& bits, int gr = 0, int ch = 0) {
        // Rounds up to whole bytes, so 9 bits take 2. The length set below stays in bits, which
        // keeps the padding from being read as data.
        const Bytes data = bits.Take((bits.Bits() + 7) / 8);
        // A case without bits gives no bytes, and memcpy must not be handed the null pointer that
        // an empty vector may return.
        if (!data.empty())
            std::memcpy(m_mp->reservoir, data.data(), data.size());
        m_mp->mainBitPos = 0;
        m_mp->side[gr][ch].part2_3_length = bits.Bits();
        Mp3HuffmanDecode(m_mp.get(), gr, ch, m_lines);
    }
    std::unique_ptr<Mp3Decoder> m_mp = std::make_unique<Mp3Decoder>();
    int16_t m_lines[578] = {};
};

TEST_F(Mp3HuffmanTest, EveryCodeDecodesToItsOwnPairByLookupAndByTree) {
    for (int table = 1; table < 34; ++table) {
        const Mp3HuffList list = Mp3HuffListOf(table);
        if (!list.count)
            continue;
        EXPECT_TRUE(Mp3HuffmanIsComplete(table)) << table;
        for (int i = 0; i < list.count; ++i) {
            const Mp3HuffCode& c = list.codes[i];
            BitWriter bits;
            bits.Put(1, 3); // an unaligned start
            bits.Put(c.code, c.length);
            bits.Put(0x5A5A5, 19); // what follows must not matter
            const Bytes data = bits.Take(8);
            int32_t pos = 3;
            // No code stands for -1, so a value that the decoder leaves unset fails the checks.
            int x = -1, y = -1;
            Mp3HuffmanDecodePair(table, data.data(), 8, &pos, &x, &y);
            EXPECT_EQ(x, c.x) << table << " code " << i;
            EXPECT_EQ(y, c.y) << table << " code " << i;
            EXPECT_EQ(pos, 3 + c.length) << table << " code " << i;
            // The tree walk starts again at the same bit and must agree with the lookup on both
            // the pair and the code's length.
            pos = 3;
            Mp3HuffmanWalkTree(table, data.data(), 8, &pos, &x, &y);
            EXPECT_EQ(x * 16 + y, c.x * 16 + c.y) << table << " tree code " << i;
            EXPECT_EQ(pos, 3 + c.length) << table << " tree code " << i;
        }
    }
}

TEST_F(Mp3HuffmanTest, TablesWithoutCodesReuseTheirNeighbours) {
    // Within such a group the code list is shared and the tables differ in their linbits: 16 adds
    // 1 bit to an escaped value, 23 adds 13.
    for (const auto& [alias, source] : {std::pair{4, 5}, std::pair{14, 15}, std::pair{23, 16}, std::pair{31, 24}}) {
        EXPECT_EQ(Mp3HuffListOf(alias).codes, Mp3HuffListOf(source).codes) << alias;
        EXPECT_TRUE(Mp3HuffmanIsComplete(alias)) << alias;
    }
    EXPECT_EQ(Mp3HuffListOf(0).count, 0);
}

TEST_F(Mp3HuffmanTest, BigValuesWithLinbitsAndSigns) {
    struct Case {
        int table;
        int x, y;        // coded values (15 escapes to linbits)
        uint32_t linX;   // the linbits value added to an escaped x
        int expectX, expectY;
    };
    // An escaped value is 15 plus its linbits: 15 + 8191 = 8206 is the largest that 13 bits can
    // reach, and 15 + 15 = 30 the largest for 4 bits.
    const Case cases[] = {
        {16, 15, 1, 1, 16, 1},        // 1 linbit
        {23, 15, 0, 8191, 8206, 0},   // 13 linbits
        {24, 15, 2, 15, 30, 2},       // 4 linbits
        {5, 3, 1, 0, 3, 1},
        {4, 3, 1, 0, 3, 1},           // table 4 is table 5
        {13, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        m_mp->side[0][0] = {};
        m_mp->side[0][0].big_values = 1;
        m_mp->side[0][0].table_select[0] = c.table;
        // The widest region 0, so that the single pair surely uses table_select[0].
        m_mp->side[0][0].region0_count = 15;
        BitWriter bits;
        // Table 4 has no code list of its own, so its bits are written with the codes of table 5.
        // The order is code, linbits of x, sign of x, sign of y, and a value of 0 has no sign bit.
        bits.PutCode(c.table == 4 ? 5 : c.table, c.x, c.y);
        if (c.x == 15)
            bits.Put(c.linX, MP3_LINBITS[c.table]);
        if (c.expectX)
            bits.Put(1, 1); // x negative
        if (c.expectY)
            bits.Put(0, 1); // y positive
        Decode(bits);
        // The sign is a flag set beside the magnitude, not a negative number.
        EXPECT_EQ(m_lines[0], c.expectX ? (c.expectX | MP3_LINE_NEGATIVE) : 0) << c.table;
        EXPECT_EQ(m_lines[1], c.expectY) << c.table;
        // The count covers decoded lines, whatever their values: the pair 0, 0 of table 13 also
        // gives 2.
        EXPECT_EQ(m_mp->nonzero[0], 2) << c.table;
        EXPECT_EQ(m_mp->mainBitPos, bits.Bits());
    }
}

TEST_F(Mp3HuffmanTest, Count1QuadruplesRunToTheLastLine) {
    struct Case {
        int bigValues;
        int quadruples;
        int nonzero;
    };
    // 287 pairs end at line 574; one quadruple then fills 574..577 and the count stops at 576.
    for (const Case c : {Case{0, 0, 0}, Case{287, 1, 576}, Case{0, 144, 576}, Case{0, 3, 12}, Case{10, 2, 28}}) {
        m_mp->side[0][0] = {};
        m_mp->side[0][0].big_values = c.bigValues;
        m_mp->side[0][0].table_select[0] = 1;
        m_mp->side[0][0].region0_count = 15;
        m_mp->side[0][0].region1_count = 7;
        m_mp->side[0][0].table_select[1] = m_mp->side[0][0].table_select[2] = 1;
        // Selects table 33 for the quadruples, the one their codes are written with below.
        m_mp->side[0][0].count1table_select = 1;
        BitWriter bits;
        for (int i = 0; i < c.bigValues; ++i)
            bits.PutCode(1, 0, 0);
        for (int i = 0; i < c.quadruples; ++i) {
            // 9 is 1001 in binary, with v as the highest bit and y as the lowest. The two sign
            // bits that follow make v positive and y negative.
            bits.PutCode(33, 9, 0); // v and y set
            bits.Put(0, 1);
            bits.Put(1, 1);
        }
        Decode(bits);
        EXPECT_EQ(m_mp->nonzero[0], c.nonzero) << c.bigValues << " " << c.quadruples;
        EXPECT_EQ(m_mp->zero[0], 576 - c.nonzero);
        if (c.quadruples) {
            const int at = 2 * c.bigValues;
            EXPECT_EQ(m_lines[at], 1);
            EXPECT_EQ(m_lines[at + 3], 1 | MP3_LINE_NEGATIVE);
        }
        // The case of 3 quadruples follows one that filled all 576 lines, so this loop also proves
        // that the old tail is cleared.
        for (int i = c.nonzero; i < 576; ++i)
            ASSERT_EQ(m_lines[i], 0) << i;
    }
}

TEST_F(Mp3HuffmanTest, RegionCountsPastTheBandRowStayInside) {
    m_mp->side[0][0] = {};
    // 288 pairs are the full 576 lines. Region 0 takes 15 + 1 bands and region 1 another 7 + 1,
    // which is how the end comes to band 24.
    m_mp->side[0][0].big_values = 288;
    m_mp->side[0][0].region0_count = 15;
    m_mp->side[0][0].region1_count = 7; // band 24: past the 22-band row
    m_mp->side[0][0].table_select[0] = m_mp->side[0][0].table_select[1] = m_mp->side[0][0].table_select[2] = 1;
    BitWriter bits;
    for (int i = 0; i < 288; ++i)
        bits.PutCode(1, 1, 0), bits.Put(0, 1);
    Decode(bits);
    EXPECT_EQ(m_mp->nonzero[0], 576);
    // The last pair must come out whole, with x = 1 and y = 0, although the region end was looked
    // up past the row.
    EXPECT_EQ(m_lines[574], 1);
    EXPECT_EQ(m_lines[575], 0);
}

TEST_F(Mp3HuffmanTest, Mpeg1ScaleFactorsOfEachBlockKind) {
    // scalefac_compress 15: slen1 4, slen2 3.
    m_mp->side[0][0] = {};
    m_mp->side[0][0].scalefac_compress = 15;
    BitWriter bits;
    // Bands 0-10 use 4 bits and 11-20 use 3, or 44 + 30 = 74 bits. Taking the value modulo 8 keeps
    // it within the shorter field.
    for (int b = 0; b < 21; ++b)
        bits.Put(uint32_t(b % 8), b < 11 ? 4 : 3);
    Decode(bits);
    for (int b = 0; b < 21; ++b)
        EXPECT_EQ(m_mp->scalefac[0][0][b], b % 8) << b;
    // Band 21 has no bits in the stream and must read as 0.
    EXPECT_EQ(m_mp->scalefac[0][0][21], 0);

    // Granule 1 with scfsi 1010 copies bands 0-5 and 11-15 and reads 6-10 and 16-20.
    m_mp->scfsi[0][0] = 1, m_mp->scfsi[0][2] = 1;
    // Granule 1 gets the same field widths; Decode replaces the copied length with that of the new
    // bits.
    m_mp->side[1][0] = m_mp->side[0][0];
    BitWriter second;
    // Neither 9 nor 6 equals the granule 0 value of a band it is written for, so a band copied by
    // mistake shows up. 9 also needs all 4 bits of the first width.
    for (int b = 6; b <= 10; ++b)
        second.Put(9, 4);
    for (int b = 16; b <= 20; ++b)
        second.Put(6, 3);
    Decode(second, 1);
    for (int b = 0; b < 21; ++b) {
        const bool read = (b >= 6 && b <= 10) || b >= 16;
        EXPECT_EQ(m_mp->scalefac[1][0][b], read ? (b <= 10 ? 9 : 6) : b % 8) << b;
    }

    // Short blocks: bands 0-5 with slen1, 6-11 with slen2, windows in turn; band 12 is 0.
    m_mp->side[0][0].window_switching_flag = 1;
    m_mp->side[0][0].block_type = 2;
    BitWriter shorts;
    // The three windows of a band come one after another in the stream, but are stored apart:
    // window w starts at index 23 + 13 x w, so band 0 of window 1 is at 36.
    for (int b = 0; b < 12; ++b)
        for (int w = 0; w < 3; ++w)
            shorts.Put(uint32_t(w + 1), b < 6 ? 4 : 3);
    Decode(shorts);
    for (int w = 0; w < 3; ++w) {
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(m_mp->scalefac[0][0][23 + 13 * w + b], w + 1) << w << " " << b;
        EXPECT_EQ(m_mp->scalefac[0][0][23 + 13 * w + 12], 0);
    }
}

TEST_F(Mp3HuffmanTest, Mpeg2ScaleFactorsAndIntensityLimits) {
    m_mp->header.mpeg1 = 0;
    m_mp->header.mode = 1;
    m_mp->header.modeExtension = 1;
    m_mp->channels = 2;
    m_mp->granules = 1;
    struct Case {
        int channel, compress;
        int slen[4];
        int counts[4];
        int intensityScale;
    };
    // Channel 1 carries intensity positions here and splits scalefac_compress: 73 gives t = 36
    // and, from its lowest bit, scale 1. Channel 0 uses the whole value. The counts of each row
    // add up to 21 bands.
    const Case cases[] = {
        {1, 400, {1, 1, 0, 0}, {6, 6, 6, 3}, 0},   // t 200: group 4
        {1, 73, {1, 0, 0, 0}, {7, 7, 7, 0}, 1},    // t 36: group 3
        {1, 500, {2, 0, 0, 0}, {8, 8, 5, 0}, 0},   // t 250: group 5
        {0, 400, {0, 0, 0, 0}, {6, 5, 7, 3}, 0},   // group 1
        {0, 27, {0, 1, 2, 3}, {6, 5, 5, 5}, 0},    // group 0
        {0, 505, {1, 2, 0, 0}, {11, 10, 0, 0}, 0}, // group 2, preflag
    };
    for (const Case& c : cases) {
        m_mp->side[0][c.channel] = {};
        m_mp->side[0][c.channel].scalefac_compress = c.compress;
        BitWriter bits;
        int band = 0;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < c.counts[p]; ++i, ++band)
                if (c.slen[p])
                    bits.Put(uint32_t((band % ((1 << c.slen[p]) - 1)) + 1) & ((1u << c.slen[p]) - 1), c.slen[p]);
        Decode(bits, 0, c.channel);
        band = 0;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < c.counts[p]; ++i, ++band) {
                const int expect = c.slen[p] ? int(uint32_t((band % ((1 << c.slen[p]) - 1)) + 1) &
                                                   ((1u << c.slen[p]) - 1))
                                             : 0;
                EXPECT_EQ(m_mp->scalefac[0][c.channel][band], expect) << c.compress << " band " << band;
                // The limit of a band is the largest value its field can hold: 3 for 2 bits, and 0
                // where there is no field.
                if (c.channel == 1)
                    EXPECT_EQ(m_mp->lsfMaxPos[band], (1 << c.slen[p]) - 1) << c.compress << " band " << band;
            }
        if (c.channel == 1)
            EXPECT_EQ(m_mp->intensityScale, c.intensityScale) << c.compress;
        // Channel 1 with 500 reaches the threshold too, but its value is split differently, so
        // preflag must stay 0 there; 505 on channel 0 sets it.
        EXPECT_EQ(m_mp->side[0][c.channel].preflag, c.compress >= 500 && c.channel == 0) << c.compress;
        EXPECT_EQ(m_mp->mainBitPos, bits.Bits());
    }
}

} // namespace
