// ImgBmpTest.cpp: BMP files: which headers the probe takes and as what format, row order and padding, the
// palette, the run-length codec in both directions, the writer's forms, and agreement with the reference
// decoder.
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

namespace {

// A hand-made file: the headers (40-byte information header, or biSize as given), masks when given, a
// palette of paletteEntries, then rows as stored (bottom row first, already padded).
struct BmpFields {
    unsigned bitCount = 24;
    uint32_t compression = 0;
    int32_t width = 2;
    int32_t height = 2;
    // Chooses where the masks go: after a 40-byte header they are appended, while from 56 bytes on
    // they are part of the header itself.
    uint32_t infoSize = 40;
    const uint32_t* masks = nullptr; // red, green, blue (and alpha when infoSize >= 56)
    unsigned paletteEntries = 0;
    // The count the header announces. It is independent of paletteEntries, which sets how many
    // entries are really stored.
    uint32_t clrUsed = 0;
    Bytes pixels;
};

// Overwrites four bytes in place and does not grow the buffer, so at + 4 must lie within it.
// MakeBmp builds the headers with it and the tests spoil single fields with it.
void Put32(Bytes& b, size_t at, uint32_t v) {
    Store32(b.data() + at, v);
}

// Lays the file out as a 14-byte file header, information header, masks if they are separate,
// palette and pixels. The sizes in the headers come from the real buffer, so an unspoilt result is
// consistent and a test can break one field at a time. Fields that are not set stay zero from the
// buffer's construction.
Bytes MakeBmp(const BmpFields& s) {
    const size_t maskBytes = s.masks ? (s.infoSize >= 56 ? 16 : 12) : 0;
    // Only a 40-byte information header grows by its masks. With three masks the palette or pixels
    // start at 14 + 40 + 12 = 66; with infoSize 56 the four masks are already counted and the
    // start is 14 + 56 = 70.
    const size_t header = 14 + s.infoSize + (s.infoSize == 40 ? maskBytes : 0);
    const size_t offBits = header + 4 * s.paletteEntries;
    Bytes b(offBits + s.pixels.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, (uint32_t)b.size());
    Put32(b, 10, (uint32_t)offBits);
    Put32(b, 14, s.infoSize);
    Put32(b, 18, (uint32_t)s.width);
    Put32(b, 22, (uint32_t)s.height);
    Store16(b.data() + 26, 1);
    Store16(b.data() + 28, s.bitCount);
    Put32(b, 30, s.compression);
    Put32(b, 34, (uint32_t)s.pixels.size());
    Put32(b, 46, s.clrUsed);
    // Offset 54 is right for both layouts: it is the first byte after a 40-byte information header
    // (14 + 40), and also where the masks sit inside a longer one.
    for (size_t i = 0; s.masks && i < maskBytes / 4; ++i) Put32(b, 54 + 4 * i, s.masks[i]);
    // Each channel follows a different rule, so a swapped channel or a shifted entry shows. Entry
    // 15 is blue 16, green 30, red 45, which reads as 0xFF2D1E10 once it is made opaque.
    for (unsigned i = 0; i < s.paletteEntries; ++i) {
        b[header + 4 * i] = (uint8_t)(i + 1);     // blue
        b[header + 4 * i + 1] = (uint8_t)(2 * i); // green
        b[header + 4 * i + 2] = (uint8_t)(3 * i); // red
        b[header + 4 * i + 3] = 0x55;             // reserved: never alpha
    }
    memcpy(b.data() + offBits, s.pixels.data(), s.pixels.size());
    return b;
}

BmpFields Plain24() {
    BmpFields s;
    s.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}; // 2 x 2, rows of 6 bytes padded to 8
    return s;
}

// Returns GR_FORMATS, which is no format, when the probe refuses the file, so that one comparison
// covers both the verdict and the format. Whatever the probe left in format after a refusal is
// ignored.
unsigned ProbeBmpFormat(const Bytes& file) {
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    return ImgBmpProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels) ? format : GR_FORMATS;
}

} // namespace

// Each case spoils a fresh copy of a file that the probe accepts, so a refusal can only come from
// the change named in the case.
TEST(ImgBmp, ProbeRejectsHeadersThatDoNotDescribeTheData) {
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
    };
    // The good file has 16 bytes of pixels at offset 54. Hence biSizeImage 15 is too short and 17
    // runs past the end, and with biSizeImage 0 a height of 3 needs 3 x 8 = 24 bytes. The case cut
    // to 30 bytes also corrects bfSize, so that the size check is not what refuses it.
    const Case cases[] = {
        {"bfSize one more than the data", [](Bytes& b) { Put32(b, 2, (uint32_t)b.size() + 1); }},
        {"bfSize one less than the data", [](Bytes& b) { Put32(b, 2, (uint32_t)b.size() - 1); }},
        {"magic", [](Bytes& b) { b[1] = 'X'; }},
        {"reserved word", [](Bytes& b) { b[8] = 1; }},
        {"two planes", [](Bytes& b) { b[26] = 2; }},
        {"4 bits per pixel", [](Bytes& b) { b[28] = 4; }},
        {"compression 2", [](Bytes& b) { Put32(b, 30, 2); }},
        {"RLE8 with 24 bits", [](Bytes& b) { Put32(b, 30, 1); }},
        {"data offset inside the header", [](Bytes& b) { Put32(b, 10, 40); }},
        {"information header past the data", [](Bytes& b) { Put32(b, 14, 4000); }},
        {"30 bytes with a 40-byte information header", [](Bytes& b) { b.resize(30), Put32(b, 2, 30); }},
        {"top-down rows (negative height)", [](Bytes& b) { Put32(b, 22, (uint32_t)-2); }},
        {"zero width", [](Bytes& b) { Put32(b, 18, 0); }},
        {"biSizeImage shorter than the rows", [](Bytes& b) { Put32(b, 34, 15); }},
        {"biSizeImage past the data", [](Bytes& b) { Put32(b, 34, 17); }},
        {"rows past the data (biSizeImage 0)", [](Bytes& b) { Put32(b, 34, 0), Put32(b, 22, 3); }},
    };
    // Without this check the loop would pass even if the probe refused every file.
    ASSERT_EQ(ProbeBmpFormat(MakeBmp(Plain24())), GR_FORMAT_RGB_888);
    for (const Case& c : cases) {
        Bytes file = MakeBmp(Plain24());
        c.spoil(file);
        EXPECT_EQ(ProbeBmpFormat(file), GR_FORMATS) << c.what;
    }
}

// Without masks the depth alone decides: 16 bits mean RGB 555 and 32 bits mean RGB 888 with the
// fourth byte dropped. With compression 3 the masks decide, and they must match a known format of
// the same depth.
TEST(ImgBmp, FormatsFromDepthAndMasks) {
    static const uint32_t XRGB[] = {0xFF0000, 0xFF00, 0xFF};
    static const uint32_t RGB565[] = {0xF800, 0x7E0, 0x1F};
    static const uint32_t RGB555[] = {0x7C00, 0x3E0, 0x1F};
    static const uint32_t ARGB4444[] = {0xF00, 0xF0, 0xF, 0xF000};
    // The ARGB 4444 colour masks with red and green exchanged, which match no format.
    static const uint32_t ODD[] = {0xF0, 0xF00, 0xF};
    struct Case {
        unsigned bitCount;
        uint32_t compression;
        const uint32_t* masks;
        uint32_t infoSize;
        unsigned expected;
    };
    const Case cases[] = {
        {32, 0, nullptr, 40, GR_FORMAT_RGB_888},
        {32, 3, XRGB, 40, GR_FORMAT_XRGB_8888},
        {16, 0, nullptr, 40, GR_FORMAT_RGB_555},
        {16, 3, RGB565, 40, GR_FORMAT_RGB_565},
        {16, 3, RGB555, 40, GR_FORMAT_RGB_555},
        {16, 3, ARGB4444, 56, GR_FORMAT_ARGB_4444},
        {16, 3, ODD, 40, GR_FORMATS},
        {24, 3, XRGB, 40, GR_FORMATS}, // the masks name a 32-bit format
    };
    for (const Case& c : cases) {
        BmpFields s;
        s.bitCount = c.bitCount;
        s.compression = c.compression;
        s.masks = c.masks;
        s.infoSize = c.infoSize;
        // Two rows of two pixels, each row rounded up to a multiple of 4 bytes. For 24 bits that
        // is 6 rounded to 8, so 16 bytes in all. With enough pixels present, a refusal must come
        // from the format.
        s.pixels.assign((size_t)2 * (((c.bitCount / 8) * 2 + 3) & ~3u), 0x11);
        EXPECT_EQ(ProbeBmpFormat(MakeBmp(s)), c.expected)
            << c.bitCount << " bits, compression " << c.compression;
    }
}

TEST(ImgBmp, ReadsRowsBottomUpAndDropsExtraBytes) {
    BmpFields s;
    s.bitCount = 32;
    s.width = 2;
    s.height = 2;
    // Bottom row first: pixels (blue, green, red, fourth byte).
    s.pixels = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};
    const Decoded d = Decode(ImgBmpProbe, ImgBmpRead, MakeBmp(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, GR_FORMAT_RGB_888);
    // The stored second row comes out first. Its first pixel, bytes 7, 8, 9, becomes 0xFF090807:
    // the 99 is gone and the alpha is the opaque one of a format without alpha.
    EXPECT_EQ(d.argb, (Pixels{0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}));
}

TEST(ImgBmp, ShortPaletteIsFilledWithOpaqueBlack) {
    BmpFields s;
    s.bitCount = 8;
    s.width = 4;
    s.height = 1;
    s.paletteEntries = 16;
    s.clrUsed = 16;
    // 0 and 15 are the ends of the stored palette; 16 and 255 lie beyond it. The pixels are still
    // read unchanged, because the filled palette gives every index a colour.
    s.pixels = {0, 15, 16, 255};
    const Bytes file = MakeBmp(s);
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgBmpProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels));
    ASSERT_EQ(format, GR_FORMAT_P_8);
    Image image(format, dims);
    ImgBmpRead(file.data(), (uint32_t)file.size(), format, dims, levels, image.bits, image.palette);
    EXPECT_EQ(image.palette[0], 0xFF000001u);
    EXPECT_EQ(image.palette[15], 0xFF2D1E10u);
    for (unsigned i = 16; i < 256; ++i) ASSERT_EQ(image.palette[i], 0xFF000000u) << i;
    EXPECT_EQ(0, memcmp(image.Level(0), s.pixels.data(), 4));

    // A palette announced larger than the room before the pixels is rejected.
    Bytes spoilt = file;
    // 17 entries need 54 + 68 = 122 bytes, but the pixels start at 54 + 64 = 118.
    Put32(spoilt, 46, 17);
    EXPECT_EQ(ProbeBmpFormat(spoilt), GR_FORMATS);
}

// Codes run from the bottom row up, while the expected bytes are in memory order, top row first.
// Pixels left over by an end of line, an end of bitmap or missing data become 255, but those
// skipped by a delta become 0.
TEST(ImgBmp, DecodeRle8) {
    struct Case {
        const char* what;
        Coord2u dims;
        Bytes code;
        Bytes expected; // memory rows, top first
    };
    // In the first case 4,7 fills the bottom row, and the 0,0 after it does not leave a row empty.
    // Then 2,7 starts the top row and the last 0,0 fills its other two pixels with 255.
    const Case cases[] = {
        {"a filled row's end of line only opens the next",
         {4, 2},
         {4, 7, 0, 0, 2, 7, 0, 0},
         {7, 7, 255, 255, 7, 7, 7, 7}},
        {"end of bitmap fills the rest", {3, 2}, {1, 4, 0, 1}, {255, 255, 255, 4, 255, 255}},
        {"literal with pad byte", {3, 1}, {0, 3, 1, 2, 3, 0, 0, 1}, {1, 2, 3}},
        {"missing data reads as end-of-line codes", {2, 2}, {1, 9}, {255, 255, 9, 255}},
        {"runs in a closed row stay on its first pixel", {2, 2}, {2, 1, 3, 5, 0, 0, 1, 6}, {6, 255, 1, 1}},
        {"a literal in a closed row is skipped",
         {2, 2},
         {2, 1, 0, 3, 7, 8, 9, 0, 0, 0, 1, 6},
         {6, 255, 1, 1}},
        {"a delta past the image stops at its end", {2, 2}, {1, 3, 0, 2, 255, 255, 9, 9}, {0, 0, 3, 0}},
        {"a run past the last row stops there", {2, 1}, {255, 4}, {4, 4}},
    };
    for (const Case& c : cases) {
        // Guard bytes around the image catch any write outside it (and the sanitizer any read).
        Bytes dest(c.expected.size() + 8, 0xEE);
        // The image starts 4 bytes into the buffer, leaving 4 guard bytes on each side. The
        // decoder gets the end of the code as well, since several cases stop without an end of
        // bitmap.
        ImgBmpDecodeRle8(dest.data() + 4, c.code.data(), c.code.data() + c.code.size(), c.dims);
        EXPECT_EQ(Bytes(dest.begin() + 4, dest.end() - 4), c.expected) << c.what;
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 4), Bytes(4, 0xEE)) << c.what;
        EXPECT_EQ(Bytes(dest.end() - 4, dest.end()), Bytes(4, 0xEE)) << c.what;
    }
}

TEST(ImgBmp, EncodeRle8) {
    struct Case {
        Bytes row;
        Bytes expected;
    };
    // Three equal bytes are still written as a literal, while four become a run. Two leftover
    // bytes become runs of one, as in 1,1,1,2, because 0 followed by 2 would mean a delta. A
    // literal of odd length gets a pad byte: 0,9, nine bytes, 0, and then the end of bitmap 0,1.
    const Case cases[] = {
        {{5, 5, 5, 5, 5, 1, 2}, {5, 5, 1, 1, 1, 2, 0, 1}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}},
        {{1, 2, 3, 3, 3, 3}, {1, 1, 1, 2, 4, 3, 0, 1}},
        {{7, 7, 7}, {0, 3, 7, 7, 7, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Bytes out(64, 0xEE);
        const uint32_t n =
            ImgBmpEncodeRle8(out.data(), out.data() + out.size(), c.row.data(), {(uint32_t)c.row.size(), 1});
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expected);
        // Decoding gives the row back.
        Bytes back(c.row.size());
        ImgBmpDecodeRle8(back.data(), out.data(), out.data() + n, {(uint32_t)c.row.size(), 1});
        EXPECT_EQ(back, c.row);
    }
    // Output that does not fit is dropped.
    Bytes small(3, 0xEE);
    const Bytes row = {5, 5, 5, 5, 5, 1, 2};
    // The first case shows that this row takes 8 bytes in full, so the return value is limited to
    // the room given and is not the size needed.
    EXPECT_EQ(ImgBmpEncodeRle8(small.data(), small.data() + 3, row.data(), {7, 1}), 3u);
}

TEST(ImgBmp, WriterFormsAndRoundTrips) {
    struct Case {
        unsigned format;
        uint32_t compression;
        unsigned readBack;
    };
    const Case cases[] = {
        {GR_FORMAT_XRGB_8888, 3, GR_FORMAT_XRGB_8888}, {GR_FORMAT_RGB_888, 0, GR_FORMAT_RGB_888},
        {GR_FORMAT_RGB_565, 3, GR_FORMAT_RGB_565},     {GR_FORMAT_RGB_555, 0, GR_FORMAT_RGB_555},
        {GR_FORMAT_BGR_888, 0, GR_FORMAT_RGB_888},     {GR_FORMAT_P_8, 0, GR_FORMAT_P_8},
    };
    for (const Case& c : cases) {
        // A width of 5 makes all but the 32-bit rows need padding: 15 bytes become 16, 10 become
        // 12 and 5 become 8. Three rows make a mistake in the row order visible.
        Image image(c.format, {5, 3});
        image.FillNoise(c.format);
        const Bytes file = Written(ImgBmpWrite, image);
        ASSERT_FALSE(file.empty()) << "format " << c.format;
        EXPECT_EQ(Load32(file.data() + 30), c.compression);
        // The pixels start at a multiple of 4, which the 54 bytes of plain headers do not give
        // without padding.
        EXPECT_EQ(Load32(file.data() + 10) % 4, 0u);
        const Decoded d = Decode(ImgBmpProbe, ImgBmpRead, file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, c.readBack) << "format " << c.format;
        // RGB 888 has blue in its first byte and BGR 888 has it in its third, so byte i of the
        // pixel read equals byte i + 2 of the source. The file is read back as RGB 888, as for any
        // 24-bit file.
        if (c.format == GR_FORMAT_BGR_888) { // red and blue exchange places
            Image read(GR_FORMAT_RGB_888, image.dims);
            ImgBmpRead(file.data(), (uint32_t)file.size(), GR_FORMAT_RGB_888, image.dims, 1, read.bits,
                       nullptr);
            for (uint64_t i = 0; i < image.LevelBytes(0); i += 3)
                ASSERT_EQ(read.Level(0)[i], image.Level(0)[i + 2]);
            continue;
        }
        // XRGB's fourth byte is not colour: compare through ARGB, where it becomes opaque.
        EXPECT_EQ(d.argb, ToArgb(image.bits, image.palette, c.format, image.dims)) << "format " << c.format;
    }
    // A width of 3 in 24 bits: rows of 9 bytes padded to 12, after the header padded to 56 bytes.
    Image rgb(GR_FORMAT_RGB_888, {3, 2});
    EXPECT_EQ(Written(ImgBmpWrite, rgb).size(), 56u + 2 * 12);
}

TEST(ImgBmp, WriterRefusesWhatItCannotHold) {
    const unsigned refused[] = {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_1555, GR_FORMAT_L_8, GR_FORMAT_DXT1,
                                GR_FORMAT_VU_88};
    for (unsigned format : refused) {
        Image image(format, {4, 4});
        ImgFileData data;
        // A byte is already in the data before the call, so the count afterwards shows that a
        // refusal leaves the caller's data at its old length.
        data.Add(0x42);
        EXPECT_EQ(ImgBmpWrite(image.bits, image.palette, format, image.dims, 1, &data), 0u)
            << "format " << format;
        EXPECT_EQ(data.Count(), 1u);
    }
    // The format itself is accepted, so the second level is the reason for this refusal.
    Image twoLevels(GR_FORMAT_RGB_888, {4, 4}, 2);
    EXPECT_TRUE(Written(ImgBmpWrite, twoLevels, 2).empty());
}

TEST(ImgBmp, RunLengthFormOnlyWhenSmaller) {
    Image runs(GR_FORMAT_P_8, {64, 16});
    runs.FillRuns(3, 16);
    const Bytes coded = Written(ImgBmpWriteRle, runs);
    EXPECT_EQ(Load32(coded.data() + 30), 1u);
    // 14 + 40 + 4 x 256 = 1078: the run-length codes follow the palette directly, without padding
    // to a multiple of 4.
    EXPECT_EQ(Load32(coded.data() + 10), 1078u);
    // The bound is the size of the plain file: 1078 rounded up to 1080, plus one byte for each of
    // the 64 x 16 pixels.
    EXPECT_LT(coded.size(), 1080u + 64 * 16);
    const Decoded d = Decode(ImgBmpProbe, ImgBmpRead, coded);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.argb, ToArgb(runs.bits, runs.palette, GR_FORMAT_P_8, runs.dims));

    Image noise(GR_FORMAT_P_8, {64, 16});
    noise.FillNoise(4);
    const Bytes plain = Written(ImgBmpWriteRle, noise);
    EXPECT_EQ(Load32(plain.data() + 30), 0u);
    // Noise gains nothing from run lengths, so the writer falls back to the plain form, byte for
    // byte what ImgBmpWrite gives.
    EXPECT_EQ(plain, Written(ImgBmpWrite, noise));
    // Formats other than P 8 ignore the wish.
    Image rgb(GR_FORMAT_RGB_888, {8, 8});
    EXPECT_EQ(Written(ImgBmpWriteRle, rgb), Written(ImgBmpWrite, rgb));
}

TEST(ImgBmp, WrittenPalettedFileDecodesAsTheReferenceDecodesIt) {
    // (The reference decoder refuses the writer's other files for the two bytes of padding after their
    // headers; the fixtures cover those forms.)
    Image image(GR_FORMAT_P_8, {7, 5});
    // Rows of 7 indices are padded to 8 bytes, so both decoders must skip the padding as well as
    // turn the rows over and look up the palette.
    image.FillNoise(23);
    const Bytes file = Written(ImgBmpWrite, image);
    Coord2u dims = {};
    const Pixels reference = ReferenceDecode(file, &dims);
    const Decoded d = Decode(ImgBmpProbe, ImgBmpRead, file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.argb, reference);
}
