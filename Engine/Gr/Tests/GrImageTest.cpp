// GrImageTest.cpp: the image front end: decoding through the readers in their order with outputs cleared on
// failure, paletted files without a palette, writers chosen by extension, mip completion, cube maps, and
// files on disk.
#include "Engine/Gr/GrImage.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// An image whose pixels are a function of their place, so any two levels or files can be compared.
struct Picture {
    Picture(unsigned format_, Coord2u dims_, unsigned levels_ = 1)
        : format(format_), dims(dims_), levels(levels_) {
        // Runs in the constructor body because palette has a default member initialiser: bits is
        // declared before it, so a palette address stored while bits was being initialised would
        // then be overwritten with null. Formats that are not paletted pass no palette pointer,
        // and palette stays null for them.
        bits = GrImageAlloc(format, dims, levels,
                            (ImgFmtClassify(format) & IMG_FMT_PALETTED) ? &palette : nullptr);
        // Adding the level to the pattern makes the levels differ from each other, so a level
        // loaded in the wrong place is noticed. Level 0 starts 0, 7, 14 and level 1 starts 1, 8,
        // 15; the cast wraps the value at 256, so byte 37 of level 0 is 259 - 256 = 3.
        for (unsigned level = 0; level < levels; ++level) {
            uint8_t* p = (uint8_t*)bits[level];
            for (uint64_t i = 0; i < ImgCalcFormatLevelSize(format, dims, level); ++i)
                p[i] = (uint8_t)(i * 7 + level);
        }
        // Every entry comes out opaque. Entry 7 is 0xFF070E15; for the highest entries the product
        // carries into the top byte (255 gives 0x010100FD), but the OR with 0xFF000000 absorbs the
        // carry and leaves 0xFF0100FD.
        for (unsigned i = 0; palette && i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010203u;
    }
    // The picture owns bits, so pass it by reference: a copy would free the same block a second
    // time. The palette gets no release of its own.
    ~Picture() { GrImageFree(bits); }
    // Returns the file's bytes, or an empty array when the encoder refuses the name or the format.
    // Tests read an empty array as a refusal.
    Bytes Encode(const wchar* name) const {
        ImgFileData data;
        if (!GrImageEncode(&data, name, bits, palette, format, dims, levels)) return {};
        return Bytes(data.Ptr(), data.Ptr() + data.Count());
    }
    unsigned format;
    Coord2u dims;
    unsigned levels;
    void** bits;
    uint32_t* palette = nullptr;
};

// Converts one level to ARGB 8888 so that pictures of different formats can be compared pixel by
// pixel. The chosen level is handed to the converter as the only level of an image with that
// level's own dimensions.
std::vector<uint32_t> Argb(void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                           unsigned level = 0) {
    // A side that shifts down to 0 counts as 1: level 3 of a 16 x 4 image is 2 x 1, since 4 >> 3
    // is 0.
    const Coord2u levelDims = {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
    std::vector<uint32_t> out((size_t)levelDims.x * levelDims.y);
    void* dest[1] = {out.data()};
    const void* source[1] = {bits[level]};
    ImgBltConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, palette, format, nullptr, levelDims, 1,
                  0, nullptr);
    return out;
}

// Drains the queue while counting, so a second call sees only what was logged in between. Lines of
// other severities are read and ignored.
unsigned ErrorLines(LogQueue queue) {
    unsigned severity, errors = 0;
    while (LogQueueRead(queue, &severity)) errors += severity == LOG_ERROR;
    return errors;
}

} // namespace

// Encodes a picture by file name and loads it from memory with no name given, so the reader has to
// be found from the bytes alone. Format, dimensions, level count and the bytes of each level must
// survive the round trip.
TEST(GrImage, EachWriterReachesItsReader) {
    struct Case {
        const wchar* name;
        unsigned format;
        unsigned levels;
        unsigned loadedFormat;
    };
    // The level count is above 1 just for some of the formats that can store a chain, and the
    // upper-case ATTX shows that the case of the extension does not matter.
    const Case cases[] = {
        {u"a.atex", GR_FORMAT_DXT5, 4, GR_FORMAT_DXT5},
        {u"a.ATTX", GR_FORMAT_DXT1, 2, GR_FORMAT_DXT1},
        {u"a.dds", GR_FORMAT_DXT3, 3, GR_FORMAT_DXT3},
        {u"a.bmp", GR_FORMAT_RGB_565, 1, GR_FORMAT_RGB_565},
        {u"a.rle", GR_FORMAT_RGB_888, 1, GR_FORMAT_RGB_888},
        {u"a.dcx", GR_FORMAT_RGB_888, 3, GR_FORMAT_RGB_888},
        {u"a.pcx", GR_FORMAT_L_8, 1, GR_FORMAT_L_8},
        {u"a.psd", GR_FORMAT_ARGB_8888, 1, GR_FORMAT_ARGB_8888},
        {u"a.tga", GR_FORMAT_ARGB_1555, 1, GR_FORMAT_ARGB_1555},
    };
    for (const Case& c : cases) {
        const Picture picture(c.format, {16, 8}, c.levels);
        const Bytes file = picture.Encode(c.name);
        ASSERT_FALSE(file.empty());
        void** bits = nullptr;
        unsigned format = 0, levels = 0;
        Coord2u dims = {};
        ASSERT_TRUE(GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &dims,
                                          &levels));
        EXPECT_EQ(format, c.loadedFormat);
        EXPECT_EQ(dims.x, 16u);
        EXPECT_EQ(dims.y, 8u);
        EXPECT_EQ(levels, c.levels);
        // The pixels are compared as raw bytes, not as converted colours, so even block-compressed
        // data must come back unchanged.
        for (unsigned level = 0; level < levels; ++level)
            EXPECT_EQ(0, memcmp(bits[level], picture.bits[level],
                                (size_t)ImgCalcFormatLevelSize(format, dims, level)));
        GrImageFree(bits);
    }
}

TEST(GrImage, UnreadableDataClearsTheOutputs) {
    // A single byte, a block that matches no signature, and a DDS signature with its header size
    // of 124 but nothing after it. The last one gets as far as a recognised signature and must
    // fail on the missing header.
    const Bytes cases[] = {Bytes(1, 0), Bytes(64, 0xFF), Bytes{'D', 'D', 'S', ' ', 124, 0, 0, 0}};
    for (const Bytes& data : cases) {
        LogQueue queue = LogQueueCreate(0);
        // The outputs start as non-null junk (their own address) and as 5, so a pass proves that
        // the failing load wrote them rather than left them alone.
        void** bits = (void**)&bits;
        uint32_t* palette = (uint32_t*)&bits;
        unsigned format = 5, levels = 5;
        Coord2u dims = {5, 5};
        EXPECT_FALSE(GrImageLoadFromMemory((uint32_t)data.size(), data.data(), &bits, &palette, &format,
                                           &dims, &levels));
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(palette, nullptr);
        // GR_FORMATS, the count of formats, is the value that stands for no format after a
        // failure.
        EXPECT_EQ(format, (unsigned)GR_FORMATS);
        EXPECT_EQ(dims.x | dims.y, 0u);
        EXPECT_EQ(levels, 0u);
        EXPECT_EQ(ErrorLines(queue), 1u);
        LogQueueDestroy(queue);
    }
    unsigned format = 5;
    // Empty input with null data is a plain failure, and outputs passed as null are skipped while
    // the one that was given is still cleared.
    EXPECT_FALSE(GrImageLoadFromMemory(0, nullptr, nullptr, nullptr, &format, nullptr, nullptr));
    EXPECT_EQ(format, (unsigned)GR_FORMATS);
}

// A caller that passes no palette pointer gets direct colour instead of indices: RGB 888 when the
// file's palette is opaque, ARGB 8888 when an entry is translucent. Only the TGA case carries
// palette alpha through the file.
TEST(GrImage, PalettedFilesWithoutAPalette) {
    struct Case {
        const char* what;
        const wchar* name;
        uint32_t entry7;
        unsigned expected;
    };
    const Case cases[] = {
        {"every entry opaque", u"p.tga", 0xFF102030, GR_FORMAT_RGB_888},
        {"one entry translucent", u"p.tga", 0x80102030, GR_FORMAT_ARGB_8888},
        {"BMP palettes are opaque", u"p.bmp", 0x80102030, GR_FORMAT_RGB_888},
        {"PCX palettes are opaque", u"p.pcx", 0x80102030, GR_FORMAT_RGB_888},
        {"PSD palettes are opaque", u"p.psd", 0x80102030, GR_FORMAT_RGB_888},
    };
    for (const Case& c : cases) {
        Picture picture(GR_FORMAT_P_8, {8, 4});
        // Pixel 1 has index 1 * 7 = 7, and no other of the 32 pixels does (the highest index is 31
        // * 7 = 217), so the changed entry shows in exactly one pixel.
        picture.palette[7] = c.entry7;
        const Bytes file = picture.Encode(c.name);
        // The format alone is asked for: the palette still decides it.
        unsigned format = 0;
        ASSERT_TRUE(GrImageLoadFromMemory((uint32_t)file.size(), file.data(), nullptr, nullptr, &format,
                                          nullptr, nullptr));
        EXPECT_EQ(format, c.expected) << c.what;
        void** bits = nullptr;
        ASSERT_TRUE(GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, nullptr, &format,
                                          nullptr, nullptr));
        EXPECT_EQ(format, c.expected) << c.what;
        std::vector<uint32_t> expected = Argb(picture.bits, picture.palette, GR_FORMAT_P_8, picture.dims);
        // Where the alpha is dropped, the expected pixels are made opaque too: 0x80102030 becomes
        // 0xFF102030. The translucent TGA case skips this, so its alpha of 0x80 must really
        // arrive.
        if (c.expected == GR_FORMAT_RGB_888)
            for (uint32_t& p : expected) p |= 0xFF000000u;
        EXPECT_EQ(Argb(bits, nullptr, format, picture.dims), expected) << c.what;
        GrImageFree(bits);
        // With a palette pointer the image stays paletted.
        uint32_t* palette = nullptr;
        ASSERT_TRUE(GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, &palette, &format,
                                          nullptr, nullptr));
        EXPECT_EQ(format, (unsigned)GR_FORMAT_P_8);
        // 32 is the 8 x 4 picture at one index byte per pixel; the indices themselves must be
        // unchanged.
        EXPECT_EQ(0, memcmp(bits[0], picture.bits[0], 32));
        GrImageFree(bits);
    }
}

// With a null bits pointer the load succeeds and reports only the description of the image, so
// there is nothing to free.
TEST(GrImage, FormatAndDimsWithoutPixels) {
    const Picture picture(GR_FORMAT_DXT1, {32, 16}, 2);
    const Bytes file = picture.Encode(u"x.dds");
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    ASSERT_TRUE(
        GrImageLoadFromMemory((uint32_t)file.size(), file.data(), nullptr, nullptr, &format, &dims, &levels));
    EXPECT_EQ(format, (unsigned)GR_FORMAT_DXT1);
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(levels, 2u);
}

TEST(GrImage, WriterByExtension) {
    const Picture picture(GR_FORMAT_RGB_888, {4, 4});
    struct Case {
        const wchar* name;
        const char* magic; // the file's first bytes; "" for a file without one, null for no writer
    };
    // The extension is what follows the last dot, compared whole and without regard to case. A
    // name with no dot counts as an extension itself, which is why "dds" finds a writer and "x"
    // does not, and "bmpx" does not pass for "bmp".
    const Case cases[] = {
        {u"dds", "DDS "},    {u"shot.DDS", "DDS "}, {u"a.b.bmp", "BM"},   {u".tga", ""},
        {u"x.png", nullptr}, {u"x", nullptr},       {u"x.bmpx", nullptr}, {u"x.psd", "8BPS"},
        {u"x.raw", ""},      {u"x.JPG", nullptr}, // RGB 888 is refused by the JPEG writer

    };
    for (const Case& c : cases) {
        const Bytes file = picture.Encode(c.name);
        if (!c.magic) {
            EXPECT_TRUE(file.empty());
            continue;
        }
        // For an empty magic this only asks for a file that is not empty, and the comparison below
        // then covers 0 bytes.
        ASSERT_GT(file.size(), strlen(c.magic));
        EXPECT_EQ(0, memcmp(file.data(), c.magic, strlen(c.magic)));
    }
    const Picture xrgb(GR_FORMAT_XRGB_8888, {4, 4});
    ImgFileData jpeg;
    ASSERT_TRUE(GrImageEncode(&jpeg, u"x.JPG", xrgb.bits, nullptr, xrgb.format, xrgb.dims, 1));
    // FF D8 is the start-of-image marker that opens a JPEG file.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // The array is emptied first; a refused image leaves 0.
    ImgFileData data;
    // A stale byte put in beforehand: had the encoder appended to the array, data[0] would be 1
    // and not 'B'.
    data.Add(1);
    EXPECT_TRUE(GrImageEncode(&data, u"a.bmp", picture.bits, nullptr, picture.format, picture.dims, 1));
    EXPECT_EQ(data[0], 'B');
    const Picture alpha(GR_FORMAT_ARGB_8888, {4, 4});
    // Same name and size as the call that succeeded, so the refusal comes from the ARGB 8888
    // format.
    EXPECT_FALSE(GrImageEncode(&data, u"a.bmp", alpha.bits, nullptr, alpha.format, alpha.dims, 1));
}

TEST(GrImage, BuildMips) {
    struct Case {
        unsigned format;
        Coord2u dims;
        unsigned provided, requested, expectedLevels;
    };
    // Requesting 0 levels means the whole chain down to 1 x 1: 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1
    // makes 5. The DXT1 case asks for 3 and stops there, although 16 x 16 could give 5.
    const Case cases[] = {
        {GR_FORMAT_ARGB_8888, {16, 4}, 1, 0, 5},
        {GR_FORMAT_RGB_565, {8, 8}, 2, 0, 4},
        {GR_FORMAT_DXT1, {16, 16}, 1, 3, 3},
    };
    for (const Case& c : cases) {
        // A uniform picture stays uniform at every level.
        Picture picture(c.format, c.dims, c.expectedLevels);
        // Large enough for the biggest level in the table; being uniform, it can serve as the
        // source for any dimensions.
        std::vector<uint32_t> colour(64 * 64, 0xFF8040C0u);
        void* colourBits[1] = {colour.data()};
        for (unsigned level = 0; level < c.provided; ++level) {
            const Coord2u d = {c.dims.x >> level, c.dims.y >> level};
            void* dest[1] = {picture.bits[level]};
            ImgBltConvert(dest, nullptr, c.format, nullptr, colourBits, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                          d, 1, 0, nullptr);
        }
        GrImageBuildMips(picture.bits, nullptr, c.format, c.dims, c.provided, c.requested, 1.0f);
        // The reference is the converted top level and not 0xFF8040C0, because RGB 565 and DXT1
        // cannot hold that colour exactly.
        const std::vector<uint32_t> top = Argb(picture.bits, nullptr, c.format, c.dims);
        for (unsigned level = c.provided; level < c.expectedLevels; ++level) {
            const std::vector<uint32_t> pixels = Argb(picture.bits, nullptr, c.format, c.dims, level);
            for (uint32_t p : pixels) ASSERT_EQ(p, top[0]) << "format " << c.format << " level " << level;
        }
    }
    // Nothing to do once the chain is complete.
    Picture full(GR_FORMAT_ARGB_8888, {4, 4}, 3);
    // Level 2 of a 4 x 4 image is a single 4-byte pixel. Its pattern is no reduction of level 1,
    // so rebuilding it would change the value.
    const uint32_t before = *(uint32_t*)full.bits[2];
    GrImageBuildMips(full.bits, nullptr, full.format, full.dims, 3, 0, 1.0f);
    EXPECT_EQ(*(uint32_t*)full.bits[2], before);
}

TEST(GrImage, CubeMaps) {
    Picture face(GR_FORMAT_XRGB_8888, {4, 4}, 3);
    Bytes file = face.Encode(u"c.dds");
    const Bytes plain = file;
    // Appends five more copies of the pixel data, without the 128-byte header (4 bytes of
    // signature and 124 of header). Each face brings its whole chain, 64 + 16 + 4 = 84 bytes,
    // before the next begins. Copying from plain keeps the source iterators valid while file
    // grows.
    for (unsigned f = 1; f < 6; ++f) file.insert(file.end(), plain.begin() + 128, plain.end());
    // dwCaps2 is stored little-endian at offset 112, so byte 113 holds its bits 8 to 15: 0x02
    // marks the cube and 0xFC the six faces.
    file[113] |= 0xFE; // cube and all six faces (dwCaps2 0xFE00)
    void*** faces = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    ASSERT_TRUE(
        GrImageLoadCubeFromMemory((uint32_t)file.size(), file.data(), &faces, &format, &dims, &levels));
    EXPECT_EQ(format, (unsigned)GR_FORMAT_XRGB_8888);
    EXPECT_EQ(levels, 3u);
    for (unsigned f = 0; f < 6; ++f)
        for (unsigned level = 0; level < 3; ++level)
            EXPECT_EQ(0, memcmp(faces[f][level], face.bits[level],
                                (size_t)ImgCalcFormatLevelSize(format, dims, level)));
    // One call on the outer array releases the cube; the face and level pointers are not freed one
    // by one.
    GrImageFree((void**)faces);
    // A plain file is no cube; a cube loads as a plain image through its first face.
    EXPECT_FALSE(
        GrImageLoadCubeFromMemory((uint32_t)plain.size(), plain.data(), &faces, &format, &dims, &levels));
    // faces still held the freed address before this call, so null here shows that the failing
    // load cleared it.
    EXPECT_EQ(faces, nullptr);
    void** bits = nullptr;
    ASSERT_TRUE(
        GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(0, memcmp(bits[0], face.bits[0], 64));
    GrImageFree(bits);
}

TEST(GrImage, FilesOnDisk) {
    COsTestFolder folder;
    ASSERT_TRUE(folder.Ok());
    const Picture picture(GR_FORMAT_RGB_888, {6, 3});
    const std::u16string path = folder.Wide("shot.bmp");
    ASSERT_TRUE(GrImageSaveFile(path.c_str(), picture.bits, nullptr, picture.format, picture.dims, 1));
    void** bits = nullptr;
    unsigned format = 0;
    Coord2u dims = {};
    ASSERT_TRUE(GrImageLoadFromFile(path.c_str(), &bits, nullptr, &format, &dims, nullptr));
    EXPECT_EQ(format, (unsigned)GR_FORMAT_RGB_888);
    // BMP rows are padded to 4 bytes, 18 to 20 here, while the loaded image is packed: 6 * 3
    // pixels of 3 bytes, 54 in all.
    EXPECT_EQ(0, memcmp(bits[0], picture.bits[0], 6 * 3 * 3));
    GrImageFree(bits);

    // Created after the successful save and load, so it counts only the three failures below: a
    // missing file, a missing folder and an extension without a writer, at one Error line each.
    LogQueue queue = LogQueueCreate(0);
    EXPECT_FALSE(
        GrImageLoadFromFile(folder.Wide("missing.bmp").c_str(), &bits, nullptr, &format, &dims, nullptr));
    EXPECT_EQ(format, (unsigned)GR_FORMATS);
    EXPECT_FALSE(GrImageSaveFile(folder.Wide("no/such/folder.bmp").c_str(), picture.bits, nullptr,
                                 picture.format, picture.dims, 1));
    EXPECT_FALSE(GrImageSaveFile(folder.Wide("shot.png").c_str(), picture.bits, nullptr, picture.format,
                                 picture.dims, 1));
    EXPECT_EQ(ErrorLines(queue), 3u);
    LogQueueDestroy(queue);
}

// Content names its images by archive path as well: the file stored in the archive loads; a file the
// archive lacks fails with one Error line.
TEST(GrImage, FilesInTheArchive) {
    CExeScratchArchive archive;
    // A fatal assertion inside a helper only returns from that helper; the wrapper stops this test
    // as well, before it uses an archive that did not open.
    ASSERT_NO_FATAL_FAILURE(archive.OpenAsDefault("GrImageTest"));
    const Picture picture(GR_FORMAT_ARGB_8888, {8, 4});
    const Bytes bytes = picture.Encode(u"a.tga");
    ASSERT_FALSE(bytes.empty());
    constexpr uint32_t FILE_ID = 0x1234;
    HFile out = FileOpenId(archive.Archive(), FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(out, nullptr);
    FileWrite(out, bytes.data(), (unsigned)bytes.size());
    HandleClose(out);

    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(FILE_ID, path);
    void** bits = nullptr;
    unsigned format = 0;
    Coord2u dims = {};
    ASSERT_TRUE(GrImageLoadFromFile(path, &bits, nullptr, &format, &dims, nullptr));
    EXPECT_EQ(format, (unsigned)GR_FORMAT_ARGB_8888);
    EXPECT_EQ(dims.x, 8u);
    EXPECT_EQ(0, memcmp(bits[0], picture.bits[0], 8 * 4 * 4));
    GrImageFree(bits);

    LogQueue queue = LogQueueCreate(0);
    // The next id was never written to the scratch archive, so its path is well formed but names
    // nothing.
    FileIdToPath(FILE_ID + 1, path);
    EXPECT_FALSE(GrImageLoadFromFile(path, &bits, nullptr, &format, &dims, nullptr));
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(ErrorLines(queue), 1u);
    LogQueueDestroy(queue);
}

TEST(GrImage, ReadProgressiveTakesOnlyTextureFiles) {
    const Picture picture(GR_FORMAT_DXT1, {16, 16});
    Bytes file = picture.Encode(u"t.atex");
    ImgFileData out;
    ImgAtexProgress* job = nullptr;
    // Counts the calls that leave the job pending: 10 for this 16 x 16 image. The same job pointer
    // has to go into each call, since it carries the work from one step to the next.
    unsigned calls = 0;
    while (GrImageReadProgressive((uint32_t)file.size(), file.data(), &out, &job) && job) ++calls;
    EXPECT_EQ(calls, 1 + 1 + 4 + 4u); // the last call, which encodes, ends the loop
    void** bits = nullptr;
    unsigned levels = 0;
    ASSERT_TRUE(GrImageLoadFromMemory(out.Count(), out.Ptr(), &bits, nullptr, nullptr, nullptr, &levels));
    // The source had one level; the finished file has the full chain of 16, 8, 4, 2 and 1.
    EXPECT_EQ(levels, 5u);
    GrImageFree(bits);
    // Terrain files, other files and three bytes are refused.
    file[1] = 'T';
    // Only the leading tag changes and the rest stays a valid texture file, so the refusal rests
    // on the tag alone.
    file[2] = 'T';
    const Bytes bmp = picture.Encode(u"t.dds");
    const Bytes* refused[] = {&file, &bmp};
    for (const Bytes* data : refused) {
        LogQueue queue = LogQueueCreate(0);
        EXPECT_FALSE(GrImageReadProgressive((uint32_t)data->size(), data->data(), &out, &job));
        EXPECT_EQ(job, nullptr);
        EXPECT_EQ(ErrorLines(queue), 1u);
        LogQueueDestroy(queue);
    }
    // The size passed is 3, one short of a four-character tag.
    EXPECT_FALSE(GrImageReadProgressive(3, "ATE", &out, &job));
}

TEST(GrImage, FlipScaleAndRectangles) {
    // Flags bit 0 mirrors left-right, bit 1 top-bottom.
    struct FlipCase {
        uint32_t flags;
        std::vector<uint32_t> expected;
    };
    // The pixels are stored row by row, {1, 2} above {3, 4}. Flag 1 swaps within each row, flag 2
    // swaps the rows, and 3 does both, which reverses the order to 4, 3, 2, 1.
    const FlipCase flips[] = {{0, {1, 2, 3, 4}}, {1, {2, 1, 4, 3}}, {2, {3, 4, 1, 2}}, {3, {4, 3, 2, 1}}};
    for (const FlipCase& c : flips) {
        Picture picture(GR_FORMAT_ARGB_8888, {2, 2});
        const uint32_t pixels[] = {1, 2, 3, 4};
        memcpy(picture.bits[0], pixels, 16);
        GrImageFlip(picture.bits, picture.format, picture.dims, 1, c.flags);
        EXPECT_EQ(std::vector<uint32_t>((uint32_t*)picture.bits[0], (uint32_t*)picture.bits[0] + 4),
                  c.expected)
            << c.flags;
    }
    // Rescaling a uniform RGB 565 picture to another size keeps its colour.
    std::vector<uint16_t> source(5 * 3, 0x7BEF), dest(2 * 7, 0);
    GrImageScale(dest.data(), nullptr, GR_FORMAT_RGB_565, {2, 7}, source.data(), nullptr, GR_FORMAT_RGB_565,
                 {5, 3}, 1.0f);
    for (uint16_t p : dest) ASSERT_EQ(p, 0x7BEF);
    // A 4 x 4 block rectangle of one DXT1 image into another at (4, 0).
    const Picture from(GR_FORMAT_DXT1, {8, 8});
    // An 8 x 8 DXT1 image is four blocks of 8 bytes, 32 in all, in the order (0, 0), (1, 0), (0,
    // 1), (1, 1).
    Picture to(GR_FORMAT_DXT1, {8, 8});
    memset(to.bits[0], 0, 32);
    // The source rectangle reads left, top, right, bottom: x 0 to 4 and y 4 to 8 is the third
    // block, at byte 16. Destination (4, 0) is the second block, at byte 8.
    GrImageBltRect(to.bits, nullptr, GR_FORMAT_DXT1, {4, 0}, to.dims, from.bits, nullptr, GR_FORMAT_DXT1,
                   {0, 4, 4, 8}, from.dims, 1, 0);
    EXPECT_EQ(
        0, memcmp((uint8_t*)to.bits[0] + 8, (uint8_t*)from.bits[0] + 16, 8)); // block (1, 0) <- block (0, 1)
    const uint8_t zero[8] = {};
    // The block beside the target must still be zero: the copy may not spill to its left.
    EXPECT_EQ(0, memcmp(to.bits[0], zero, 8));
}
