// TrnCodecTest.cpp: bit reader and writer, Huffman tables, the height code and the shadow run code.
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Tools/Terrain/TwTerrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Image(unsigned rows, unsigned stride) {
    return std::vector<uint8_t>((size_t)rows * stride, 0);
}

// Pixels are packed from the top bit of each byte down: x = 10 sets 0x80 >> 2 = 0x20 in the row's
// second byte. Bits are only ever set, so start from a fresh Image.
void SetPixel(std::vector<uint8_t>& image, unsigned stride, unsigned x, unsigned y) {
    image[y * stride + x / 8] |= (uint8_t)(0x80 >> (x % 8));
}

// Returns the code trimmed to the length the encoder reports. The check is an EXPECT because gtest
// allows ASSERT, which returns without a value, only in void functions.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& image, unsigned width, unsigned stride,
                            unsigned rows) {
    std::vector<uint8_t> code((size_t)rows * (width + 2)); // a run byte per bit at most
    unsigned length = 0;
    EXPECT_EQ(TrnShadowEncode(image.data(), width, stride, rows, code.data(), (unsigned)code.size(), &length),
              1u);
    code.resize(length);
    return code;
}

} // namespace

TEST(TrnBits, ReaderAndWriterAgree) {
    // Values of every width, written then read back; past the end the reader gives zeros and is exhausted.
    std::vector<uint8_t> buffer(64, 0xEE);
    TrnBitWriter w;
    TrnBitWriterOpen(&w, buffer.data(), 40);
    std::mt19937 rng(1);
    std::vector<std::pair<unsigned, uint32_t>> written;
    unsigned total = 0;
    // 1 + 2 + ... + 24 = 300, so the loop stops after the 24-bit value, with 38 of the 40 bytes in
    // use. Keeping n below 32 keeps the shift in the mask defined.
    for (unsigned n = 1; n < 32 && total + n <= 300; ++n) {
        const uint32_t v = rng() & ((1u << n) - 1);
        TrnBitWrite(&w, n, v);
        written.push_back({n, v});
        total += n;
    }
    TrnBitWriterClose(&w);
    EXPECT_EQ(buffer[40], 0xEE); // never past the end
    TrnBitReader r;
    TrnBitReaderOpen(&r, buffer.data(), (total + 7) / 8);
    for (auto [n, v] : written) EXPECT_EQ(TrnBitRead(&r, n), v) << n;
    // The 38 bytes hold 304 bits, so 4 padding bits are still unread; aligning passes over them to
    // the end of the data.
    TrnBitAlign(&r);
    EXPECT_TRUE(TrnBitExhausted(&r));
    EXPECT_EQ(TrnBitRead(&r, 31), 0u);
    EXPECT_EQ(TrnBitBytesConsumed(&r), (total + 7) / 8);
}

TEST(TrnBits, WriterDropsBytesPastItsEnd) {
    uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    TrnBitWriter w;
    TrnBitWriterOpen(&w, buffer, 2);
    // Bits go out high end first, so 0x12 and 0x34 fill the two bytes allowed and 0x56 is dropped.
    // The cursor then rests at the end, however many bits follow.
    TrnBitWrite(&w, 24, 0x123456);
    TrnBitWrite(&w, 16, 0x789A);
    TrnBitWriterClose(&w);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0x34);
    EXPECT_EQ(buffer[2], 0xAA);
    EXPECT_EQ(w.cursor, buffer + 2);
}

TEST(TrnHuffman, RefusesBadTables) {
    struct Case {
        const char* name;
        unsigned width;               // count field width minus 1
        std::vector<unsigned> counts; // lengths 1..n
        unsigned alphabet;
    };
    // A code of length n takes 1/2^n of the code space, and the shares may not exceed 1 in total.
    // Three codes of length 1 take 3/2; counts 1, 2, 1 take 1/2 + 2/4 + 1/8. In the last case 8 x
    // 1/8 just fits, but 8 codes are more than an alphabet of 4 has.
    const Case cases[] = {
        {"count fields of 32 bits", 31, {1, 1}, 1024},
        {"oversubscribed length 1", 3, {3}, 1024},
        {"oversubscribed across lengths", 3, {1, 2, 1}, 1024},
        {"more codes than the alphabet", 4, {0, 0, 8}, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        uint64_t acc = 0;
        unsigned bits = 0;
        // Packs bits high end first. A partial byte waits in acc: the 8 + 18 x 5 = 98 bits of the
        // last case leave 2 over, which the zero bytes after the counts push out.
        auto put = [&](unsigned n, uint32_t v) {
            for (unsigned i = n; i-- > 0;) {
                acc = (acc << 1) | ((v >> i) & 1);
                if (++bits == 8) data.push_back((uint8_t)acc), bits = 0, acc = 0;
            }
        };
        put(8, c.width);
        if (c.width < 31)
            for (unsigned len = 0; len < 18; ++len)
                put(c.width + 1, len < c.counts.size() ? c.counts[len] : 0);
        for (unsigned i = 0; i < 64; ++i) put(8, 0);
        TrnBitReader r;
        TrnBitReaderOpen(&r, data.data(), (unsigned)data.size());
        TrnHuffman table;
        EXPECT_EQ(TrnHuffmanRead(&table, &r, c.alphabet), 0u) << c.name;
    }
}

TEST(TrnHuffman, ShortCodeFailsTable) {
    // The 7 announces 8-bit counts, 18 of them for lengths 1 to 18, but only two bytes follow.
    const uint8_t data[] = {7, 0, 0};
    TrnBitReader r;
    TrnBitReaderOpen(&r, data, sizeof(data));
    TrnHuffman table;
    EXPECT_EQ(TrnHuffmanRead(&table, &r, 1024), 0u);
}

TEST(TrnHeightCode, RandomCoefficientsDecodeToTheirHeights) {
    // Both table shapes: short codes through the fast table, and all codes of 10 bits through the slow path.
    for (bool slow : {false, true}) {
        const unsigned dimsX = 64, dimsY = 32;
        const auto chunks = TwGenerate(TwShape::Crater, dimsX, dimsY, -300, true);
        std::vector<uint8_t> code;
        TwEncodeHeights(chunks, slow, &code);
        code.push_back(0x5A); // a following byte the decoder must not consume
        std::vector<float> out(dimsX * dimsY);
        TrnBitReader r;
        TrnBitReaderOpen(&r, code.data(), (unsigned)code.size());
        ASSERT_EQ(TrnHeightDecode(dimsX, dimsY, &r, out.data()), 1u) << slow;
        EXPECT_EQ(TrnBitBytesConsumed(&r), code.size() - 1);
        // Heights come out chunk by chunk, 1,024 each, so out[1024] is the first height of chunk 1
        // and not part of a map-wide row. memcmp asks for identical bits: 0.0 and -0.0 would
        // differ.
        for (unsigned n = 0; n < chunks.size(); ++n) {
            float expect[1024];
            TwChunkHeights(chunks[n], expect);
            ASSERT_EQ(memcmp(expect, out.data() + n * 1024, sizeof(expect)), 0)
                << "chunk " << n << " slow " << slow;
        }
    }
}

TEST(TrnHeightCode, OnlyTheFirstCoefficientGivesAFlatSubBlock) {
    for (int32_t h : {-32768, -100, 0, 1, 32767}) {
        const auto chunks = TwGenerate(TwShape::Flat, 32, 32, h, false);
        std::vector<uint8_t> code;
        TwEncodeHeights(chunks, false, &code);
        std::vector<float> out(1024);
        TrnBitReader r;
        TrnBitReaderOpen(&r, code.data(), (unsigned)code.size());
        ASSERT_EQ(TrnHeightDecode(32, 32, &r, out.data()), 1u);
        for (float v : out) ASSERT_EQ(v, (float)h);
    }
}

TEST(TrnHeightCode, CutCodeFails) {
    const auto chunks = TwGenerate(TwShape::Ramp, 32, 64, 50, true);
    std::vector<uint8_t> code;
    TwEncodeHeights(chunks, false, &code);
    std::vector<float> out(32 * 64);
    // The casts give the braced list one element type, without which the loop would not compile.
    // The decoder must report the missing bits wherever the cut falls, even with no data at all.
    for (size_t cut : {(size_t)0, (size_t)3, (size_t)60, code.size() / 2, code.size() - 20}) {
        TrnBitReader r;
        TrnBitReaderOpen(&r, code.data(), (unsigned)cut);
        EXPECT_EQ(TrnHeightDecode(32, 64, &r, out.data()), 0u) << cut;
    }
}

TEST(TrnShadowCode, RunLengths) {
    struct Case {
        unsigned run;
        std::vector<uint8_t> code;
    };
    // A byte below 255 ends a run and flips the pixel value; 255 stands for 254 pixels with the
    // run going on. So 255 pixels are 254 + 1, and 509 are 254 + 254 + 1.
    const Case cases[] = {
        {254, {254}},
        {255, {255, 1}},
        {508, {255, 254}},
        {509, {255, 255, 1}},
    };
    for (const Case& c : cases) {
        // A row of run clear bits, then a row of run set bits (which starts with a 0 byte).
        const unsigned stride = (c.run + 7) / 8;
        auto image = Image(2, stride);
        for (unsigned x = 0; x < c.run; ++x) SetPixel(image, stride, x, 1);
        std::vector<uint8_t> expect = c.code;
        expect.push_back(0);
        expect.insert(expect.end(), c.code.begin(), c.code.end());
        EXPECT_EQ(Encode(image, c.run, stride, 2), expect) << c.run;
        auto decoded = Image(2, stride);
        ASSERT_EQ(TrnShadowDecode(expect.data(), (unsigned)expect.size(), decoded.data(), c.run, stride, 2),
                  1u);
        EXPECT_EQ(decoded, image) << c.run;
    }
}

TEST(TrnShadowCode, AllClearChunkImage) {
    auto image = Image(TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE);
    const auto code = Encode(image, TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE);
    // Runs do not join across rows: each of the 272 rows takes two bytes, for 254 + 18 pixels.
    ASSERT_EQ(code.size(), 544u);
    for (unsigned i = 0; i < 272; ++i) EXPECT_TRUE(code[2 * i] == 255 && code[2 * i + 1] == 18) << i;
}

TEST(TrnShadowCode, RandomImagesRoundTrip) {
    std::mt19937 rng(7);
    for (unsigned density : {2u, 50u, 98u}) {
        auto image = Image(TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE);
        // Runs of random lengths, so that long and short runs both occur.
        unsigned bit = 0;
        for (unsigned y = 0; y < TRN_SHADOW_SIZE; ++y) {
            for (unsigned x = 0; x < TRN_SHADOW_SIZE; ++x) {
                // The chance in percent of a flip at this pixel. At density 2 a clear run ends
                // with 2 / 10 + 1 = 1 and a set run with 98 / 10 + 1 = 10, so clear runs are the
                // long ones; density 98 reverses this. The bit carries over between rows, so a row
                // can also open with a set pixel.
                if (rng() % 100 < (bit ? 100 - density : density) / 10 + 1) bit ^= 1;
                if (bit) SetPixel(image, TRN_SHADOW_STRIDE, x, y);
            }
        }
        const auto code = Encode(image, TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE);
        auto decoded = Image(TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE);
        ASSERT_EQ(TrnShadowDecode(code.data(), (unsigned)code.size(), decoded.data(), TRN_SHADOW_SIZE,
                                  TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE),
                  1u);
        EXPECT_EQ(decoded, image) << density;
    }
}

TEST(TrnShadowCode, ShortOrOvershootingCodeFails) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
    };
    // Rows of 20 bits, two of them.
    const Case cases[] = {
        {"empty", {}},
        {"second row missing", {20}},
        {"second row short", {20, 19}},
        {"run past the row", {21, 20}},
        {"run of 255 past the row", {255, 20}},
        {"flip then overshoot", {10, 11, 20}},
    };
    for (const Case& c : cases) {
        uint8_t image[6] = {};
        // A row must come to exactly 20 pixels: 10 + 11 is one too many, and a missing row is an
        // error, not a clear row.
        EXPECT_EQ(TrnShadowDecode(c.code.data(), (unsigned)c.code.size(), image, 20, 3, 2), 0u) << c.name;
    }
    // Row 0 is 5 clear pixels then 15 set, so its first byte is 0x07. Row 1 opens with a clear run
    // of 0, which makes all its 20 pixels set.
    const uint8_t good[] = {5, 15, 0, 20};
    uint8_t image[6] = {};
    EXPECT_EQ(TrnShadowDecode(good, sizeof(good), image, 20, 3, 2), 1u);
    EXPECT_EQ(image[0], 0x07);
    EXPECT_EQ(image[3], 0xFF);
}

TEST(TrnShadowCode, EncoderNeverPassesCapacity) {
    auto image = Image(4, TRN_SHADOW_STRIDE);
    uint8_t code[5] = {1, 1, 1, 1, 0xCC};
    unsigned length = 0;
    // Four clear rows need 8 bytes, but only 4 are offered. The length counts the bytes stored,
    // and the 0xCC behind them would show an overrun.
    TrnShadowEncode(image.data(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, 4, code, 4, &length);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(code[4], 0xCC);
}
