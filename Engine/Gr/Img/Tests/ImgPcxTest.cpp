// ImgPcxTest.cpp: PCX and DCX files: header checks, plane order, the run-length code in both directions,
// the palette footer, and DCX pages as mip levels.
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

namespace {

// Returns GR_FORMATS when the probe refuses the file, so one comparison covers both refusal and
// the format found. The level count is stored through levels if that pointer is given.
unsigned ProbePcxFormat(const Bytes& file, unsigned* levels = nullptr) {
    unsigned format = GR_FORMATS, count = 0;
    Coord2u dims = {};
    const unsigned ok = ImgPcxProbe(file.data(), (uint32_t)file.size(), &format, &dims, &count);
    if (levels) *levels = count;
    return ok ? format : GR_FORMATS;
}

struct DcxProbed {
    unsigned ok, format;
    Coord2u dims;
    unsigned levels;
};

// The result starts zeroed. A test must look at ok before it trusts format, dims or levels.
DcxProbed DcxProbe(const Bytes& file) {
    DcxProbed p = {};
    p.ok = ImgDcxProbe(file.data(), (uint32_t)file.size(), &p.format, &p.dims, &p.levels);
    return p;
}

} // namespace

// Starts from one accepted 5 x 3 paletted file and changes a single property per case, so a wrong
// answer points at the check for that property.
TEST(ImgPcx, HeaderChecks) {
    Image image(GR_FORMAT_P_8, {5, 3});
    image.FillNoise(1);
    const Bytes good = Written(ImgPcxWrite, image);
    ASSERT_EQ(ProbePcxFormat(good), GR_FORMAT_P_8);
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        unsigned expected;
    };
    // The byte positions are those of the 128-byte PCX header. For "x max below x min", offset 4
    // is x min: it becomes 9 while x max stays 4 for a width of 5. For "padded lines", offset 66
    // holds the bytes in a line, and 6 no longer equals the width. The footer is 769 bytes long, a
    // marker byte and 256 entries of 3 bytes, so size - 769 is the marker.
    const Case cases[] = {
        {"manufacturer", [](Bytes& b) { b[0] = 11; }, GR_FORMATS},
        {"version 4", [](Bytes& b) { b[1] = 4; }, GR_FORMATS},
        {"encoding 0", [](Bytes& b) { b[2] = 0; }, GR_FORMATS},
        {"4 bits a plane", [](Bytes& b) { b[3] = 4; }, GR_FORMATS},
        {"x max below x min", [](Bytes& b) { Store16(b.data() + 4, 9); }, GR_FORMATS},
        {"reserved byte", [](Bytes& b) { b[64] = 1; }, GR_FORMATS},
        {"2 planes", [](Bytes& b) { b[65] = 2; }, GR_FORMATS},
        {"padded lines", [](Bytes& b) { Store16(b.data() + 66, 6); }, GR_FORMATS},
        {"palette info 3", [](Bytes& b) { Store16(b.data() + 68, 3); }, GR_FORMATS},
        {"no palette footer", [](Bytes& b) { b[b.size() - 769] = 0; }, GR_FORMATS},
        {"greyscale needs no footer", [](Bytes& b) { Store16(b.data() + 68, 2), b[b.size() - 769] = 0; },
         GR_FORMAT_L_8},
        {"three planes", [](Bytes& b) { b[65] = 3; }, GR_FORMAT_RGB_888},
        {"version 6", [](Bytes& b) { b[1] = 6; }, GR_FORMAT_P_8},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        c.spoil(file);
        EXPECT_EQ(ProbePcxFormat(file), c.expected) << c.what;
    }
    // One byte less than the header, so the probe has to check the size before it reads the
    // fields.
    Bytes cut(good.begin(), good.begin() + 127);
    EXPECT_EQ(ProbePcxFormat(cut), GR_FORMATS);
}

// A byte of 192 or more announces a run: its low six bits are the count and the next byte is the
// value. Smaller bytes stand for themselves. The cases pin the writer's exact bytes, then decode
// them again.
TEST(ImgPcx, RunLengthCode) {
    struct Case {
        Bytes row; // one L 8 row
        Bytes coded;
    };
    Bytes hundred(100, 7);
    // A lone 200 would read as a count, so it is stored as a run of one, 192 + 1 = 193, then 200.
    // That is also why 191 stays a single byte while 192 takes two. A count has six bits and stops
    // at 63, so 100 equal pixels split into 63 + 37: 192 + 63 = 255 and 192 + 37 = 229.
    const Case cases[] = {
        {{200}, {193, 200}},
        {{5, 5, 1}, {194, 5, 1}},
        {{191, 192}, {191, 193, 192}},
        {hundred, {255, 7, 229, 7}},
    };
    for (const Case& c : cases) {
        Image image(GR_FORMAT_L_8, {(uint32_t)c.row.size(), 1});
        memcpy(image.Level(0), c.row.data(), c.row.size());
        const Bytes file = Written(ImgPcxWrite, image);
        // Header, coded row and footer: the writer appends the 769-byte footer to greyscale files
        // too, although the probe accepts them without it.
        ASSERT_EQ(file.size(), 128 + c.coded.size() + 769);
        EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 128 + c.coded.size()), c.coded);
        const Decoded d = Decode(ImgPcxProbe, ImgPcxRead, file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.argb, ToArgb(image.bits, nullptr, GR_FORMAT_L_8, image.dims));
    }
}

TEST(ImgPcx, DecodingEdges) {
    // Header of a 4 x 1 greyscale file, then coded bytes.
    Image blank(GR_FORMAT_L_8, {4, 1});
    Bytes header = Written(ImgPcxWrite, blank);
    // Cuts off the coded row and the footer, which leaves a valid header to put hand-made code
    // behind. This works because greyscale files need no footer.
    header.resize(128);
    struct Case {
        const char* what;
        Bytes code;
        Bytes expected;
    };
    // 0xC6 is a run of 6 in a line of 4, so two pixels are lost. 0xC0 has count 0 but still
    // consumes its value byte 9, and the line starts with 1. 0xC2 yields two pixels and then the
    // file ends.
    const Case cases[] = {
        {"a run past the line's end is dropped", {0xC6, 9}, {9, 9, 9, 9}},
        {"a count of 0 gives nothing", {0xC0, 9, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {"missing bytes read as 0 pixels", {0xC2, 8}, {8, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes file = header;
        file.insert(file.end(), c.code.begin(), c.code.end());
        if (file.size() < 129) file.push_back(0);
        Image image(GR_FORMAT_L_8, {4, 1});
        unsigned format, levels;
        Coord2u dims;
        // The probe must accept these files, damaged code included; the reader is what has to cope
        // with them.
        ASSERT_TRUE(ImgPcxProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels)) << c.what;
        ImgPcxRead(file.data(), (uint32_t)file.size(), format, dims, levels, image.bits, nullptr);
        EXPECT_EQ(Bytes(image.Level(0), image.Level(0) + 4), c.expected) << c.what;
    }
}

TEST(ImgPcx, PlanesPaletteAndRoundTrips) {
    // Width 3 in 24 bits: per row three coded lines of 3 bytes, red, green, blue.
    Image rgb(GR_FORMAT_RGB_888, {3, 1});
    const uint8_t pixels[] = {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33}; // blue, green, red
    memcpy(rgb.Level(0), pixels, 9);
    const Bytes file = Written(ImgPcxWrite, rgb);
    // All the values are below 192 and no neighbours are equal, so the coded lines are the plain
    // bytes. Comparing up to the end of the file also shows that 24-bit files get no palette
    // footer.
    EXPECT_EQ(Bytes(file.begin() + 128, file.end()),
              (Bytes{0x13, 0x23, 0x33, 0x12, 0x22, 0x32, 0x11, 0x21, 0x31}));
    const unsigned formats[] = {GR_FORMAT_RGB_888, GR_FORMAT_L_8, GR_FORMAT_P_8};
    for (unsigned format : formats) {
        Image image(format, {70, 9});
        image.FillNoise(format);
        const Bytes written = Written(ImgPcxWrite, image);
        const Decoded d = Decode(ImgPcxProbe, ImgPcxRead, written);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, format);
        EXPECT_EQ(d.argb, ToArgb(image.bits, image.palette, format, image.dims)) << "format " << format;
        // The check below reads the footer, which a 24-bit file lacks.
        if (format == GR_FORMAT_RGB_888) continue;
        // The header's 16-colour palette holds the footer's last 16 entries.
        EXPECT_EQ(0, memcmp(written.data() + 16, written.data() + written.size() - 48, 48));
    }
    Image refused(GR_FORMAT_ARGB_8888, {4, 4});
    EXPECT_TRUE(Written(ImgPcxWrite, refused).empty());
    // The last x, 65535, would still fit its 16-bit field, but the line length of 65536 does not
    // fit the one at offset 66.
    Image wide(GR_FORMAT_L_8, {65536, 1});
    EXPECT_TRUE(Written(ImgPcxWrite, wide).empty());
}

// The file is a 4-byte signature, a table of 32-bit page offsets from byte 4 and then the PCX
// pages. With three pages the offsets are at 4, 8 and 12, and a 0 at 16 ends the table.
TEST(ImgDcx, PagesAreLevels) {
    Image image(GR_FORMAT_RGB_888, {64, 64}, 3);
    image.FillNoise(3);
    const Bytes file = Written(ImgDcxWrite, image, 3);
    EXPECT_EQ(Load32(file.data()), 0x3ADE68B1u);
    EXPECT_EQ(Load32(file.data() + 16), 0u); // the table's end
    DcxProbed p = DcxProbe(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.levels, 3u);
    EXPECT_EQ(p.format, (unsigned)GR_FORMAT_RGB_888);
    Image back(p.format, p.dims, p.levels);
    ImgDcxRead(file.data(), (uint32_t)file.size(), p.format, p.dims, p.levels, back.bits, nullptr);
    for (unsigned level = 0; level < 3; ++level)
        EXPECT_EQ(0, memcmp(back.Level(level), image.Level(level), (size_t)image.LevelBytes(level)));

    // A second page of 32 x 31 is no level of 64 x 64.
    Image page1(GR_FORMAT_RGB_888, {32, 31});
    Bytes spoilt = file;
    const uint32_t second = Load32(file.data() + 8), third = Load32(file.data() + 12);
    Bytes odd = Written(ImgPcxWrite, page1);
    // Swaps the second page for the odd one in place. The third page moves if the two sizes
    // differ, so its offset at byte 12 is stored again; otherwise the probe could refuse the file
    // for a bad offset and not for the page's size.
    spoilt.erase(spoilt.begin() + second, spoilt.begin() + third);
    spoilt.insert(spoilt.begin() + second, odd.begin(), odd.end());
    Store32(spoilt.data() + 12, second + (uint32_t)odd.size());
    EXPECT_FALSE(DcxProbe(spoilt).ok);
    // Offsets that do not increase, a first offset of 0, pages that are no PCX.
    Bytes same = file;
    Store32(same.data() + 12, second);
    EXPECT_FALSE(DcxProbe(same).ok);
    Bytes zero = file;
    Store32(zero.data() + 4, 0);
    EXPECT_FALSE(DcxProbe(zero).ok);
    Bytes inside = file;
    // Offset 8 is inside the table itself, which takes bytes 4 to 19 here.
    Store32(inside.data() + 4, 8);
    EXPECT_FALSE(DcxProbe(inside).ok);
    Bytes lastPastTheEnd = file;
    Store32(lastPastTheEnd.data() + 12, (uint32_t)file.size() + 10);
    EXPECT_FALSE(DcxProbe(lastPastTheEnd).ok);
}

TEST(ImgDcx, ThousandAndTwentyFourPages) {
    // 1,024 pages of 1 x 1: no table end; image memory holds one level of them.
    std::vector<uint8_t> pixel(3, 0x40);
    // The 1,024 levels all point at the same 3-byte pixel, as the writer just reads through the
    // table.
    std::vector<const void*> table(1024, pixel.data());
    ImgFileData data;
    ASSERT_TRUE(ImgDcxWrite(table.data(), nullptr, GR_FORMAT_RGB_888, {1, 1}, 1024, &data));
    const Bytes file(data.Ptr(), data.Ptr() + data.Count());
    EXPECT_EQ(Load32(file.data() + 4), 4u + 4 * 1024); // the first page right after the table
    const DcxProbed p = DcxProbe(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.levels, 1u);
    // One page more than the table has room for, which the writer must refuse.
    std::vector<const void*> tooMany(1025, pixel.data());
    EXPECT_FALSE(ImgDcxWrite(tooMany.data(), nullptr, GR_FORMAT_RGB_888, {1, 1}, 1025, &data));
}
