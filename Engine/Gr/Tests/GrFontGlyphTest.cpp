// GrFontGlyphTest.cpp: glyph streams (numbers, runs, the three types, ends on a nibble), the bounded
// reader refusing bad data, the built-in block, drawing with clips, profiles and spacing, the character
// hash and the coverage statistics.
#include "Engine/Gr/GrFontGlyph.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Tools/FontGlyphs/FontGlyphCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Every pixel of the stream, or empty when the reader refuses it.
std::vector<uint8_t> DecodeRle(const std::vector<uint8_t>& stream, CFntRle* rle) {
    // The loop ends at the first false from ReadPixel(), and the reader comes from the caller so
    // that its header values and end can be checked afterwards. GetEnd() points into the stream,
    // so a test that compares it must keep the vector alive in a variable. Top() and RleType() are
    // also read after a temporary stream is gone.
    std::vector<uint8_t> pixels;
    if (!rle->Init(stream.data(), stream.data() + stream.size())) return pixels;
    uint8_t value;
    while (rle->ReadPixel(&value)) pixels.push_back(value);
    return pixels;
}

// The pixels are coverage values row by row, width x height of them, and top is the cell row of
// the first one. Bitmap(2, 5, 4, ...) therefore covers cell rows 2 to 5.
FontGlyphBitmap Bitmap(unsigned top, unsigned width, unsigned height, std::vector<uint8_t> pixels) {
    FontGlyphBitmap glyph;
    glyph.top = top;
    glyph.width = width;
    glyph.height = height;
    glyph.pixels = std::move(pixels);
    return glyph;
}

FntGlyph Glyph(const std::vector<uint8_t>& stream) {
    FntGlyph glyph{};
    // FntGlyphInit() returns the coded length in bytes, and 0 for a refused stream, so equality
    // with the size shows that the whole stream belongs to this glyph. This is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(FntGlyphInit(&glyph, stream.data(), (unsigned)stream.size(), 0, 0), stream.size());
    return glyph;
}

} // namespace

TEST(GrFontGlyphStream, NumbersTakeOneTwoOrFourNibbles) {
    // The pairs straddle the points where a number grows. A first nibble above 7 carries three
    // bits and announces a second nibble worth eights: 119 is 15, 14 (7 + 8 x 14). A second nibble
    // of 15 is the escape to two more, low one first: 120 is 8, 15, 15, 0, and 2047 is four 15s (7
    // + 8 x 255), the largest value this form can hold.
    const struct {
        unsigned value, nibbles;
    } cases[] = {{0, 1}, {7, 1}, {8, 2}, {119, 2}, {120, 4}, {2047, 4}};
    for (const auto& c : cases) {
        CFontNibbleWriter writer;
        writer.Number(c.value);
        EXPECT_EQ(writer.Nibbles(), c.nibbles) << c.value;
        // The value as a glyph's top: 1 x 1, type 0, one empty pixel.
        writer.Number(0);
        writer.Number(0);
        writer.Nibble(0);
        writer.Run(1);
        // Width and height are stored less one, so the two zeros written above mean 1 x 1.
        // Decoding the whole glyph proves that the reader consumed exactly the nibbles of the top,
        // since a wrong count would shift the fields after it.
        CFntRle rle;
        EXPECT_EQ(DecodeRle(writer.Bytes(), &rle), std::vector<uint8_t>{0}) << c.value;
        EXPECT_EQ(rle.Top(), c.value);
    }
}

TEST(GrFontGlyphStream, HandCodedStreamsDecode) {
    // Bytes are read low nibble first, in the order top, width - 1, height - 1, type, runs. A run
    // is stored less one, and a nibble of 15 adds 15 and continues. Types 0 and 15 alternate
    // between empty and full, starting with the level the type names. In the graded type a nibble
    // is a level, and just levels 0 and 15 are followed by a run.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        unsigned top, width, height;
        std::vector<uint8_t> pixels;
        unsigned length; // coded bytes
    } cases[] = {
        // top 8 (8, 1), width 1, height 1, type 0, run 1: six nibbles.
        {"number 8", {0x18, 0x00, 0x00}, 8, 1, 1, {0}, 3},
        // top 120 (8, 15, 15, 0), then 0 0 0 and run 1: eight nibbles.
        {"number 120", {0xF8, 0x0F, 0x00, 0x00}, 120, 1, 1, {0}, 4},
        // Five nibbles: the last is the low nibble of byte 2, whose high nibble is the next glyph's.
        {"ends on a low nibble", {0x00, 0x00, 0xF0}, 0, 1, 1, {0}, 3},
        // 16 x 1 type 0: width - 1 = 15 is 15, 1; a run of 16 is 15, 0.
        {"run of 16", {0xF0, 0x01, 0xF0, 0x00}, 0, 16, 1, std::vector<uint8_t>(16, 0), 4},
        // 2 x 1 type 15: the first run is ink: runs 1 (255) then 1 (0).
        {"type 15", {0x10, 0xF0, 0x00}, 0, 2, 1, {255, 0}, 3},
        // 3 x 1 graded: level 15 with run 2, then level 3 alone.
        {"graded", {0x20, 0x10, 0x1F, 0x03}, 0, 3, 1, {255, 255, 141}, 4},
        // 2 x 2 graded: level 0 with run 1, level 7 alone, level 0 with run 2.
        {"graded runs", {0x10, 0x11, 0x00, 0x07, 0x01}, 0, 2, 2, {0, 189, 0, 0}, 5},
    };
    for (const auto& c : cases) {
        CFntRle rle;
        EXPECT_EQ(DecodeRle(c.bytes, &rle), c.pixels) << c.name;
        EXPECT_EQ(rle.Top(), c.top) << c.name;
        EXPECT_EQ(rle.Width(), c.width) << c.name;
        EXPECT_EQ(rle.Height(), c.height) << c.name;
        // The end is rounded up to a whole byte: five nibbles take 3 bytes and the seven of the
        // run of 16 take 4. The next glyph of a block starts there.
        EXPECT_EQ(rle.GetEnd() - c.bytes.data(), (ptrdiff_t)c.length) << c.name;
    }
}

TEST(GrFontGlyphStream, WriterRoundTripsAndPaddingKeepsThePixels) {
    // The fixed seed repeats the same 200 glyphs on each run, so the trial number printed by a
    // failure is enough to find its glyph again.
    std::mt19937 random(41);
    for (unsigned trial = 0; trial < 200; ++trial) {
        const unsigned width = 1 + random() % 20, height = 1 + random() % 20;
        std::vector<uint8_t> pixels(width * height);
        // Runs of empty and full pixels with graded edges, like glyphs.
        for (uint8_t& pixel : pixels) {
            // Half of the pixels are empty, three in ten are full and the rest take one of the
            // sixteen levels. Every value is thus one the graded type can store, which is what
            // lets the decoded pixels be compared for equality.
            const unsigned pick = random() % 10;
            pixel = pick < 5 ? 0 : pick < 8 ? 255 : FONT_RLE_LEVELS[random() % 16];
        }
        // Tops run up to 129, past the step to four nibbles at 120, and sizes up to 20 bring in
        // two-nibble widths and heights.
        const FontGlyphBitmap glyph = Bitmap(random() % 130, width, height, pixels);
        CFntRle rle;
        EXPECT_EQ(DecodeRle(FontGlyphCodeGraded(glyph), &rle), pixels) << trial;
        std::vector<uint8_t> twoLevel(pixels.size());
        // Two-level coding cuts at 128, so 102 becomes empty and 141 becomes full. The type is
        // then the level of the first pixel, because the runs alternate from there.
        for (size_t i = 0; i < pixels.size(); ++i) twoLevel[i] = pixels[i] >= 128 ? 255 : 0;
        EXPECT_EQ(DecodeRle(FontGlyphCodeTwoLevel(glyph), &rle), twoLevel) << trial;
        EXPECT_EQ(rle.RleType(), pixels[0] >= 128 ? 15u : 0u);
        // Each split asked for must lengthen the stream by exactly one byte and leave the decoded
        // pixels alone. The end pointer is checked as well, because the added bytes have to be
        // part of the glyph and not slack behind it.
        const unsigned splits = FontGlyphSplittable(glyph);
        const std::vector<uint8_t> padded = FontGlyphCodeGraded(glyph, splits);
        EXPECT_EQ(padded.size(), FontGlyphCodeGraded(glyph).size() + splits) << trial;
        EXPECT_EQ(DecodeRle(padded, &rle), pixels) << trial;
        EXPECT_EQ(rle.GetEnd(), padded.data() + padded.size()) << trial;
    }
}

TEST(GrFontGlyphStream, SkipAndSpans) {
    const std::vector<uint8_t> stream =
        FontGlyphCodeGraded(Bitmap(0, 4, 2, {0, 0, 0, 102, 255, 255, 255, 0}));
    CFntRle rle;
    ASSERT_TRUE(rle.Init(stream.data(), stream.data() + stream.size()));
    EXPECT_TRUE(rle.Skip(0));
    EXPECT_EQ(rle.Remaining(), 8u);
    uint8_t value;
    unsigned count;
    // A span is what is left of the current run with its value: the three empty pixels here, and
    // later two of the three full ones, because Skip(2) has already used the first.
    ASSERT_TRUE(rle.ReadSpan(&value, &count));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(rle.Skip(2)); // the single graded pixel and the first of the full run
    ASSERT_TRUE(rle.ReadSpan(&value, &count));
    EXPECT_EQ(value, 255);
    EXPECT_EQ(count, 2u);
    // A skip past the end returns false but still uses up what is left, so Remaining() drops from
    // 1 to 0. Running out of pixels is not an error, which is why Failed() stays false and
    // GetEnd() still gives the end of the stream.
    EXPECT_FALSE(rle.Skip(5)); // one pixel left
    EXPECT_EQ(rle.Remaining(), 0u);
    EXPECT_FALSE(rle.ReadPixel(&value));
    EXPECT_FALSE(rle.Failed());
    EXPECT_EQ(rle.GetEnd(), stream.data() + stream.size());
}

TEST(GrFontGlyphStream, BadStreamsAreRefusedWithAnError) {
    // This glyph takes 4 header nibbles and 15 single levels, 19 nibbles in 10 bytes. Without its
    // last byte it has 18 nibbles and is one pixel short.
    const std::vector<uint8_t> good = FontGlyphCodeGraded(Bitmap(2, 5, 3, std::vector<uint8_t>(15, 151)));
    std::vector<uint8_t> wrongType = FontGlyphCodeTwoLevel(Bitmap(0, 2, 1, {0, 255}));
    // Top, width and height take one nibble each here, so the type is the high nibble of byte 1.
    // The mask keeps the height in the low nibble.
    wrongType[1] = (uint8_t)((wrongType[1] & 0x0F) | 0x70); // type nibble 7
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header only", {0x00}},
        {"wrong type", wrongType},
        // 1 x 1 type 0 whose run is 2: longer than the pixels left.
        {"run past the pixels", {0x00, 0x00, 0x01}},
        // 2048 x 2048 graded whose full run chains 15s to the block's end.
        {"endless run", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the error count below separate from the other cases.
        GrLogCapture log;
        FntGlyph glyph{};
        EXPECT_EQ(FntGlyphInit(&glyph, c.bytes.data(), (unsigned)c.bytes.size(), 0, 0), 0u) << c.name;
        // The histogram is left uninitialised because its contents are not looked at after a
        // failed build; the result and the single logged error are what count.
        uint32_t hist[256];
        EXPECT_FALSE(FntHistBuild(hist, c.bytes.data(), c.bytes.data() + c.bytes.size())) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "FntHistBuild"), 1u) << c.name;
    }
    FntGlyph glyph{};
    // An offset equal to the block size leaves no bytes to read, and is refused with 0 like a bad
    // stream.
    EXPECT_EQ(FntGlyphInit(&glyph, good.data(), (unsigned)good.size(), (unsigned)good.size(), 0), 0u);
}

TEST(GrFontGlyphBuiltin, NinetyFourGlyphsFillTheBlockWithinTheCell) {
    unsigned first, bytes;
    const uint8_t* block;
    FntDims metrics;
    FntGetBuiltinGlyphs(&first, &block, &bytes, &metrics);
    EXPECT_EQ(first, 33u);
    EXPECT_EQ(bytes, 4293u);
    EXPECT_EQ(metrics.x, 18u);
    EXPECT_EQ(metrics.y, 21u);
    unsigned offset = 0, count = 0, widest = 0, types[16] = {};
    // The block has no table of offsets: the length of one glyph leads to the next, so a single
    // wrong length would throw off those after it. Landing exactly on 4293 after 94 glyphs
    // confirms the chain.
    while (offset < bytes) {
        FntGlyph glyph{};
        const unsigned length = FntGlyphInit(&glyph, block, bytes, offset, 0);
        // This has to be an ASSERT, because a length of 0 would leave offset unchanged and the
        // loop would never end.
        ASSERT_NE(length, 0u) << "glyph " << count;
        CFntRle rle;
        ASSERT_TRUE(rle.Init(block + offset, block + offset + length));
        EXPECT_LE(rle.Width(), 18u) << count;
        EXPECT_LE(rle.Height(), 20u) << count;
        EXPECT_LE(rle.Top() + rle.Height(), 21u) << count;
        widest = std::max(widest, rle.Width());
        ++types[rle.RleType()];
        offset += length;
        ++count;
    }
    EXPECT_EQ(count, 94u);
    EXPECT_EQ(offset, 4293u);
    EXPECT_EQ(widest, 18u);
    // 47 is half of the 94 glyphs. The counters are indexed by the type nibble itself, hence
    // sixteen of them for the three types in use.
    EXPECT_GT(types[1], 47u); // mostly graded
    EXPECT_GT(types[0], 0u);
    EXPECT_GT(types[15], 0u);
}

TEST(GrFontGlyphDraw, ClipsDrawExactlyTheClippedPixelsByMaximum) {
    // 5 x 4 glyph whose top is cell row 2; varied pixels so a misplaced one shows.
    std::vector<uint8_t> pixels(20);
    // Levels 1 to 14 in turn give neighbouring pixels different values and keep runs out of the
    // stream.
    for (unsigned i = 0; i < 20; ++i) pixels[i] = FONT_RLE_LEVELS[1 + i % 14];
    const std::vector<uint8_t> stream = FontGlyphCodeGraded(Bitmap(2, 5, 4, pixels));
    const FntGlyph glyph = Glyph(stream);
    // Clips are half-open, x0, y0, x1, y1 in cell pixels, and may reach past the glyph. The last
    // three lie right of it, above it and below it and must draw nothing.
    const struct {
        FntClip clip;
    } cases[] = {{{0, 0, 5, 8}}, {{1, 3, 4, 5}}, {{2, 0, 9, 3}}, {{0, 5, 3, 20}},
                 {{5, 0, 9, 9}}, {{0, 0, 9, 2}}, {{0, 6, 9, 9}}};
    for (const auto& c : cases) {
        const FntClip& clip = c.clip;
        const unsigned pitch = 16;
        // The background of 100 shows whether pixels outside the clip are left alone. The buffer
        // is larger than any clip here, so a stray write to the right or below is also found.
        std::vector<uint8_t> buffer(pitch * 24, 100);
        FntGlyphDraw(glyph, buffer.data(), stream.data(), pitch, clip);
        std::vector<uint8_t> once = buffer;
        FntGlyphDraw(glyph, buffer.data(), stream.data(), pitch, clip);
        // Drawing the glyph a second time must change nothing, which holds for a maximum but not
        // for a sum.
        EXPECT_EQ(buffer, once) << clip.x0 << "," << clip.y0;
        for (unsigned y = 0; y < 24; ++y)
            for (unsigned x = 0; x < pitch; ++x) {
                // The clip's corner lands on the first buffer byte. With the clip {1, 3, 4, 5},
                // buffer pixel (0, 0) is cell pixel (1, 3), which is glyph row 1, column 1, or
                // pixels[6].
                const unsigned cx = clip.x0 + x, cy = clip.y0 + y;
                const bool inside = cx < clip.x1 && cy < clip.y1 && cx < 5 && cy >= 2 && cy < 6;
                const uint8_t want = inside ? std::max<uint8_t>(100, pixels[(cy - 2) * 5 + cx]) : 100;
                ASSERT_EQ(buffer[y * pitch + x], want)
                    << clip.x0 << "," << clip.y0 << " at " << x << "," << y;
            }
    }
}

TEST(GrFontGlyphProfile, ZonesScanAndBoxes) {
    // Cell 4 x 8: zones are rows 0-1, 2-3, 4-5, 6-7. Glyph rows 2..5 (top 2), 4 wide.
    const std::vector<uint8_t> stream = FontGlyphCodeGraded(Bitmap(2, 4, 4,
                                                                   {0, 255, 255, 0, //
                                                                    0, 102, 0, 255, //
                                                                    0, 0, 0, 0,     //
                                                                    255, 0, 0, 0}));
    FntGlyph glyph = Glyph(stream);
    FntGlyphBuildProfile(&glyph, stream.data(), {4, 8}, 128, 1);
    // This is a reference into the glyph, so the checks after the second build see the new
    // profile.
    const FntProfile& p = glyph.profile;
    EXPECT_EQ(p.hasProfile, 1u);
    // A zone without ink keeps this marker as its left and an extent of 0.
    EXPECT_EQ(p.left[0], 0xFFFFFFFFu);
    EXPECT_EQ(p.extent[0], 0u);
    EXPECT_EQ(p.left[1], 1u);
    // The extent is counted from left and is not an end column: ink at columns 1 to 3 gives 3, not
    // 4.
    EXPECT_EQ(p.extent[1], 3u); // 102 stays below the threshold
    EXPECT_EQ(p.left[2], 0u);
    EXPECT_EQ(p.extent[2], 1u);
    EXPECT_EQ(p.left[3], 0xFFFFFFFFu);
    // With the last argument 0 the profile becomes a plain box: every zone spans the full width of
    // 4, with or without ink.
    FntGlyphBuildProfile(&glyph, stream.data(), {4, 8}, 128, 0);
    for (unsigned z = 0; z < 4; ++z) {
        EXPECT_EQ(p.left[z], 0u);
        EXPECT_EQ(p.extent[z], 4u);
    }
    EXPECT_EQ(p.hasProfile, 0u);
    EXPECT_EQ(FntGlyphGetDims(glyph, stream.data()).x, 4u);
    EXPECT_EQ(FntGlyphGetDims(glyph, stream.data()).y, 4u);
}

TEST(GrFontGlyphSpacing, BoxesNeverKernProfilesKernByAtMostAThird) {
    const FntProfile box = {{0, 0, 0, 0}, {6, 6, 6, 6}, 0};
    CFntSpacing spacing;
    spacing.Reset(10);
    EXPECT_EQ(spacing.PlaceGlyph(box, 1, 0), 11u);
    EXPECT_EQ(spacing.AdvanceGlyph(box, 1), 18u); // edge: max(10 + 1, 12 + 6)
    EXPECT_EQ(spacing.PlaceGlyph(box, 0, 0), 18u);
    // The blank's own position is returned and the pen moves on by its width, from 18 to 22.
    EXPECT_EQ(spacing.AdvanceBlank(4), 18u);
    EXPECT_EQ(spacing.Pen(), 22u);

    // "L" then "T"-like: the second glyph's top zone has ink from column 0, its lower zones from 3.
    const FntProfile ell = {{0, 0, 0, 0}, {2, 2, 2, 9}, 1};
    const FntProfile tee = {{0, 3, 3, 3}, {9, 3, 3, 3}, 1};
    const FntProfile blankZones = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0, 0, 0}, 1};
    spacing.Clear();
    EXPECT_EQ(spacing.PlaceGlyph(ell, 0, 0), 0u);
    EXPECT_EQ(spacing.AdvanceGlyph(ell, 1), 10u); // edges {3, 3, 3, 10}
    // Zone needs: 3, 0, 0, 7 -> pen 7; third of ink 9 is 3; edge 10 - 3 = 7.
    EXPECT_EQ(spacing.PlaceGlyph(tee, 0, 1), 7u);
    spacing.Clear();
    EXPECT_EQ(spacing.PlaceGlyph(blankZones, 2, 1), 2u); // no ink: constrains nothing
}

TEST(GrFontGlyphHash, MasksChainsAndIteration) {
    // The mask is the next power of two at or above the count, less one: 5 gives 8 - 1 and 94
    // gives 128 - 1.
    const struct { unsigned count, mask; } masks[] = {{5, 7}, {8, 7}, {1, 0}, {94, 127}, {65536, 65535}};
    for (const auto& m : masks) {
        CFntHash hash;
        hash.SetRange(m.count);
        EXPECT_EQ(hash.Mask(), m.mask) << m.count;
    }
    for (unsigned range : {1u, 4u}) {
        CFntHash hash;
        hash.SetRange(range);
        EXPECT_EQ(hash.Find(u'A'), nullptr);
        FntGlyph glyph{};
        for (wchar ch : {u'A', u'E', u'I', u'B'}) { // A, E, I share a slot of 4
            // The offset serves as a tag. The same variable is changed and added again, so the
            // table must hold copies for each character to find its own value.
            glyph.offset = ch;
            hash.Add(ch, glyph);
        }
        for (wchar ch : {u'A', u'E', u'I', u'B'}) {
            ASSERT_NE(hash.Find(ch), nullptr) << range;
            EXPECT_EQ(hash.Find(ch)->offset, (uint32_t)ch);
        }
        EXPECT_EQ(hash.Find(u'C'), nullptr);
        EXPECT_EQ(hash.Find(0), nullptr);
        glyph.offset = 1000;
        hash.Add(u'E', glyph); // newer hides older
        EXPECT_EQ(hash.Find(u'E')->offset, 1000u);
        std::vector<wchar> seen;
        wchar ch = 0;
        // Next(nullptr) starts the walk and each entry leads to the following one. Order is not
        // part of the contract, hence the sort, and E comes up twice because the hidden entry
        // stays in the table.
        for (const FntGlyph* at = hash.Next(nullptr, &ch); at; at = hash.Next(at, &ch)) seen.push_back(ch);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<wchar>{u'A', u'B', u'E', u'E', u'I'})) << range;
    }
}

TEST(GrFontGlyphHistogram, CountsPeaksAndPercentiles) {
    const std::vector<uint8_t> a = FontGlyphCodeGraded(Bitmap(0, 3, 1, {0, 102, 255}));
    const std::vector<uint8_t> b = FontGlyphCodeTwoLevel(Bitmap(0, 4, 1, {255, 255, 0, 255}));
    std::vector<uint8_t> block = a;
    block.insert(block.end(), b.begin(), b.end());
    uint32_t hist[256];
    // FntHistBuild() walks both glyphs of the block, one graded and one two-level. Together they
    // hold seven pixels: two of 0, one of 102 and four of 255.
    ASSERT_TRUE(FntHistBuild(hist, block.data(), block.data() + block.size()));
    EXPECT_EQ(hist[0], 2u);
    EXPECT_EQ(hist[102], 1u);
    EXPECT_EQ(hist[255], 4u);
    EXPECT_EQ(FntHistFindPeak(hist, 0, 255), 255);
    EXPECT_EQ(FntHistFindPeak(hist, 0, 254), 0);
    EXPECT_EQ(FntHistFindPeak(hist, 1, 101), 1); // all zero: the lowest wins

    const struct {
        unsigned first, last, percent;
        uint8_t want;
    } percentiles[] = {
        {0, 255, 0, 0},     {1, 255, 0, 102}, {0, 255, 50, 255}, {0, 255, 29, 102},
        {0, 255, 100, 255}, {3, 90, 50, 3},   {1, 101, 0, 1},    {0, 254, 100, 254},
    };
    for (const auto& p : percentiles)
        EXPECT_EQ(FntHistFindPercentile(hist, p.first, p.last, p.percent), p.want)
            << p.first << "-" << p.last << " " << p.percent;

    uint32_t big[256] = {};
    // The total of 4,000,000,000 still fits in 32 bits, but its product with a percentage does
    // not. 80 percent is 3,200,000,000, more than the count at 10, so the answer is 20.
    big[10] = 3000000000u;
    big[20] = 1000000000u;
    EXPECT_EQ(FntHistFindPercentile(big, 0, 255, 80), 20); // no 32-bit overflow on a large total
}
