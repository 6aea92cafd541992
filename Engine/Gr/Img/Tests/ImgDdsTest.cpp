// ImgDdsTest.cpp: DDS files: the header fields the probe checks, level counting against the data, cube
// maps, formats from channel masks, the writer's header and round trips of every format it writes.
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

namespace {

// A written file's header with its fields changed, and dataBytes of level data.
struct DdsFile {
    Bytes bytes;
    // The offset counts from the start of the file, so it includes the 4 magic bytes: a header
    // field at 4 in the header is at 8 here. Four bytes must exist from there on.
    void Set(size_t at, uint32_t v) { Store32(bytes.data() + at, v); }
};

DdsFile Written8x8(unsigned format, unsigned levels) {
    Image image(format, {8, 8}, levels);
    image.FillNoise(format);
    return {Written(ImgDdsWrite, image, levels)};
}

// The other fields mean something only when ok is set, so tests look at ok first or map a
// rejection to a value of its own.
struct Probed {
    unsigned ok;
    unsigned format;
    Coord2u dims;
    unsigned levels;
    unsigned kind;
};

Probed Probe(const Bytes& file) {
    // Zeroed first, so fields the probe does not fill have a fixed value instead of stack
    // contents.
    Probed p = {};
    p.ok = ImgDdsProbe(file.data(), (uint32_t)file.size(), &p.format, &p.dims, &p.levels, &p.kind);
    return p;
}

// The image must have been made with the format, dims and levels of a successful probe. It is
// passed as const, yet the memory its level pointers lead to is what gets written.
void ReadDds(const Bytes& file, const Image& image) {
    ImgDdsRead(file.data(), (uint32_t)file.size(), image.format, image.dims, image.levels, image.bits,
               nullptr);
}

} // namespace

TEST(ImgDds, HeaderChecks) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each row changes one field of a file that is otherwise accepted, so the rejection can come
    // only from that field. Sizes 119 and 123 lie one below the accepted 120 and 124. 0xFFFFFFFC
    // plus the 4 magic bytes is 0 in 32 bits, which would put the data at the file's start.
    // 0x31545844 is "DXT1" in memory order, and adding 0x100 makes it "DYT1".
    const Case cases[] = {
        {"magic", 0, 0x20534444 + 1},
        {"dwSize 119", 4, 119},
        {"dwSize 123", 4, 123},
        {"dwSize that wraps 32-bit sums", 4, 0xFFFFFFFC},
        {"flags without the pixel format", 8, 0x0007},
        {"mip-map count flag with count 0", 28, 0},
        {"pixel format size", 76, 31},
        {"fourCC flag with fourCC 0", 84, 0},
        {"unknown fourCC", 84, 0x31545844 + 0x100},
        {"zero width", 16, 0},
    };
    // Two levels are needed so that the writer sets the mip-map count flag; the count 0 row relies
    // on it.
    const DdsFile good = Written8x8(GR_FORMAT_DXT1, 2);
    ASSERT_TRUE(Probe(good.bytes).ok);
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from adding up.
        DdsFile file = good;
        file.Set(c.at, c.value);
        EXPECT_FALSE(Probe(file.bytes).ok) << c.what;
    }
    // fourCC set without the flag.
    DdsFile rgb = Written8x8(GR_FORMAT_RGB_565, 1);
    rgb.Set(84, 0x31545844);
    EXPECT_FALSE(Probe(rgb.bytes).ok);
    // Shorter than the header.
    Bytes shortFile(good.bytes.begin(), good.bytes.begin() + 127);
    // The header ends at 4 + 124 = 128, so 127 bytes are one too few.
    EXPECT_FALSE(Probe(shortFile).ok);
}

TEST(ImgDds, HeaderOf120BytesPutsDataAt124) {
    Image source(GR_FORMAT_XRGB_8888, {4, 2});
    source.FillNoise(7);
    Bytes file = Written(ImgDdsWrite, source);
    Store32(file.data() + 4, 120);
    // Taking out the last 4 header bytes moves the pixels from 128 to 124, which is 4 plus the new
    // size of 120. Probe and reader must both take the data's place from that field; with a fixed
    // 128 the pixels would be read 4 bytes late.
    file.erase(file.begin() + 124, file.begin() + 128);
    const Probed p = Probe(file);
    ASSERT_TRUE(p.ok);
    Image read(p.format, p.dims, p.levels);
    ReadDds(file, read);
    EXPECT_EQ(0, memcmp(read.Level(0), source.Level(0), 32));
}

TEST(ImgDds, LevelsThatFitAreLoaded) {
    // 64 x 64 DXT5: levels of 4096, 1024, 256, 64, 16, 16, 16 bytes.
    Image source(GR_FORMAT_DXT5, {64, 64}, 7);
    source.FillNoise(3);
    // The full file is written once, and each case below is cut from its front.
    const Bytes full = Written(ImgDdsWrite, source, 7);
    struct Case {
        uint32_t mipCount;
        size_t dataBytes;
        unsigned expected; // 0: rejected
    };
    // The first three levels take 5376 bytes. With 63 more, the fourth level of 64 is still one
    // byte short and is not counted. 4095 bytes do not hold even the first level, which rejects
    // the file. Halving 64 down to 1 gives 7 levels, the limit for the count of 30.
    const Case cases[] = {
        {10, 4096 + 1024 + 256, 3},
        {10, 4096 + 1024 + 256 + 63, 3},
        {10, 4095, 0},
        {30, 4096 + 1024 + 256 + 64 + 16 * 3, 7}, // capped at the chain
        {7, 4096 + 1024 + 256 + 64 + 16 * 3, 7},
    };
    for (const Case& c : cases) {
        Bytes file(full.begin(), full.begin() + 128 + c.dataBytes);
        Store32(file.data() + 28, c.mipCount);
        const Probed p = Probe(file);
        EXPECT_EQ(p.ok ? p.levels : 0, c.expected) << c.mipCount << " " << c.dataBytes;
        if (!p.ok) continue;
        // The image has only the levels the probe counted, so the reader must stop there and not
        // go by the count in the header.
        Image read(p.format, p.dims, p.levels);
        ReadDds(file, read);
        for (unsigned level = 0; level < p.levels; ++level)
            EXPECT_EQ(0, memcmp(read.Level(level), source.Level(level), (size_t)source.LevelBytes(level)));
    }
    // Without the count flag the file has one level, whatever the count says.
    Bytes one = full;
    // The count field still says 7 and all the data is there, so only the cleared flag can bring
    // this down to one level.
    Store32(one.data() + 8, Load32(one.data() + 8) & ~0x20000u);
    EXPECT_EQ(Probe(one).levels, 1u);
}

TEST(ImgDds, FormatsFromMasks) {
    struct Case {
        uint32_t pfFlags, bitCount, red, green, blue, alpha;
        unsigned expected;
    };
    // GR_FORMATS as the expected value stands for a rejection. The alpha mask counts only with bit
    // 1 of the flags: the same masks give ARGB with 0x41 and XRGB with 0x40. The last two rows
    // have known channels in the opposite order, and they must be refused rather than loaded with
    // channels exchanged.
    const Case cases[] = {
        {0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, GR_FORMAT_RGB_888},
        {0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0, GR_FORMAT_XRGB_8888},
        {0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GR_FORMAT_ARGB_8888},
        {0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GR_FORMAT_XRGB_8888}, // alpha mask without its flag
        {0x40, 16, 0xF800, 0x7E0, 0x1F, 0, GR_FORMAT_RGB_565},
        {0x2, 8, 0xFF, 0xFF, 0xFF, 0xFF, GR_FORMAT_A_8},
        {0x20000, 8, 0xFF, 0, 0, 0, GR_FORMAT_L_8},
        {0x20001, 16, 0xFF, 0, 0, 0xFF00, GR_FORMAT_AL_88},
        {0x80000, 16, 0xFF, 0xFF00, 0, 0, GR_FORMAT_VU_88},
        {0x80000, 16, 0xFF00, 0xFF, 0, 0, GR_FORMATS},
        {0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0, GR_FORMATS},
    };
    for (const Case& c : cases) {
        // The base file holds 8 * 8 * 4 = 256 bytes of pixels, enough for every bit count in the
        // table, so no case fails for lack of data.
        DdsFile file = Written8x8(GR_FORMAT_ARGB_8888, 1);
        file.Set(80, c.pfFlags);
        file.Set(88, c.bitCount);
        file.Set(92, c.red);
        file.Set(96, c.green);
        file.Set(100, c.blue);
        file.Set(104, c.alpha);
        const Probed p = Probe(file.bytes);
        EXPECT_EQ(p.ok ? p.format : GR_FORMATS, c.expected) << std::hex << c.pfFlags << " " << c.red;
    }
}

TEST(ImgDds, Cubes) {
    Image face(GR_FORMAT_DXT1, {8, 8}, 4);
    Bytes file = Written(ImgDdsWrite, face, 4);
    // One face takes 32 + 8 + 8 + 8 = 56 bytes, since the levels below 4 x 4 still need a whole
    // block.
    const size_t faceBytes = file.size() - 128;
    for (unsigned f = 1; f < 6; ++f) {
        face.FillNoise(f);
        const Bytes more = Written(ImgDdsWrite, face, 4);
        // The faces follow each other with all their levels, so the header of each further file is
        // dropped. After the loop the image still holds the sixth face, which the reads are
        // compared with.
        file.insert(file.end(), more.begin() + 128, more.end());
    }
    // The cube bit together with all six face bits.
    Store32(file.data() + 112, 0x200 | 0xFC00);
    Probed p = Probe(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.kind, (unsigned)IMG_DDS_KIND_CUBE);
    EXPECT_EQ(p.levels, 4u);
    void*** faces = ImgMemAllocCube(p.format, p.dims, p.levels);
    ImgDdsReadLevel(file.data(), (uint32_t)file.size(), p.format, p.dims, p.levels, faces);
    // The sixth face starts 5 * 56 = 280 bytes into the data and its last level 48 bytes later.
    // Both match only if the reader skips whole chains, face by face.
    EXPECT_EQ(0, memcmp(faces[5][0], face.Level(0), 32));
    EXPECT_EQ(0, memcmp(faces[5][3], face.Level(3), 8));
    // One call frees the faces, their level pointers and the pixels.
    MemFree(faces);

    // Five face bits, or data short of six whole faces, are rejected: the faces' places depend on all
    // their levels.
    Bytes fiveFaces = file;
    Store32(fiveFaces.data() + 112, 0x200 | 0x7C00);
    EXPECT_FALSE(Probe(fiveFaces).ok);
    Bytes fiveFacesOfData = file;
    // The sixth face has its first level only. A plain file cut like this would load with fewer
    // levels, but a cube must not.
    fiveFacesOfData.resize(128 + 5 * faceBytes + 32);
    EXPECT_FALSE(Probe(fiveFacesOfData).ok);
    Bytes lastByteMissing = file;
    lastByteMissing.pop_back();
    EXPECT_FALSE(Probe(lastByteMissing).ok);
    // The volume bit and plain files.
    Bytes volume = Written8x8(GR_FORMAT_DXT1, 1).bytes;
    Store32(volume.data() + 112, 0x200000);
    EXPECT_EQ(Probe(volume).kind, (unsigned)IMG_DDS_KIND_VOLUME);
}

TEST(ImgDds, WrittenHeader) {
    struct Case {
        unsigned format;
        unsigned levels;
        uint32_t flags, pitch, caps, pfFlags;
    };
    // The pitch field is the row size for plain formats, 8 * 3 = 24 for RGB 888, but the size of
    // the whole first level for block formats: four DXT1 blocks of 8 give 32. Bit 0x8 of the flags
    // marks the first meaning and 0x80000 the second. More than one level adds 0x20000 to the
    // flags and 0x400008 to the caps.
    const Case cases[] = {
        {GR_FORMAT_RGB_888, 1, 0x100F, 24, 0x1000, 0x40},
        {GR_FORMAT_RGB_888, 3, 0x2100F, 24, 0x401008, 0x40},
        {GR_FORMAT_DXT1, 1, 0x81007, 32, 0x1000, 0x4},
        {GR_FORMAT_DXT3, 4, 0xA1007, 64, 0x401008, 0x4},
        {GR_FORMAT_A_8, 1, 0x100F, 8, 0x1000, 0x2},
        {GR_FORMAT_AL_88, 1, 0x100F, 16, 0x1000, 0x20001},
        {GR_FORMAT_VU_88, 1, 0x100F, 16, 0x1000, 0x80000},
    };
    for (const Case& c : cases) {
        const Bytes file = Written8x8(c.format, c.levels).bytes;
        const uint8_t* d = file.data();
        EXPECT_EQ(Load32(d + 8), c.flags) << "format " << c.format;
        EXPECT_EQ(Load32(d + 20), c.pitch) << "format " << c.format;
        // A single level is written as count 0 with the count flag clear, as the probe rejects
        // that flag with a count of 0.
        EXPECT_EQ(Load32(d + 28), c.levels > 1 ? c.levels : 0) << "format " << c.format;
        EXPECT_EQ(Load32(d + 108), c.caps) << "format " << c.format;
        EXPECT_EQ(Load32(d + 80), c.pfFlags) << "format " << c.format;
        // The levels follow the header without padding.
        EXPECT_EQ(file.size(), 128 + ImgCalcChainSize(c.format, {8, 8}, c.levels));
    }
    Image paletted(GR_FORMAT_P_8, {8, 8});
    // The writer refuses a paletted format, which shows as an empty result.
    EXPECT_TRUE(Written(ImgDdsWrite, paletted).empty());
}

TEST(ImgDds, RoundTripOfEveryWrittenFormat) {
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        // Paletted formats give no file to read back.
        if (ImgFmtClassify(format) & IMG_FMT_PALETTED) continue;
        // 8 x 4 with three levels goes down to 2 x 1, so block formats meet levels smaller than a
        // block.
        Image image(format, {8, 4}, 3);
        image.FillNoise(format);
        const Bytes file = Written(ImgDdsWrite, image, 3);
        const Probed p = Probe(file);
        // Formats the masks cannot name: a float, a depth format and a bump format with its channels the
        // other way round.
        if (format == GR_FORMAT_R_32F || format == GR_FORMAT_INTZ || format == GR_FORMAT_UV_88) {
            // The writer accepts these formats all the same; it is the probe that must refuse the
            // file instead of naming a wrong format.
            EXPECT_FALSE(p.ok) << "format " << format;
            continue;
        }
        ASSERT_TRUE(p.ok) << "format " << format;
        // ABGR 8888 and BGR 888 come back as the formats that share their masks, with the same colours.
        const unsigned expected = format == GR_FORMAT_ABGR_8888 ? GR_FORMAT_ARGB_8888
                                  : format == GR_FORMAT_BGR_888 ? GR_FORMAT_RGB_888
                                                                : format;
        EXPECT_EQ(p.format, expected) << "format " << format;
        EXPECT_EQ(p.levels, 3u);
        Image read(p.format, p.dims, p.levels);
        ReadDds(file, read);
        if (expected != format) {
            // Red and blue exchange places.
            const unsigned step = ImgFmtGetBitCount(format) / 8;
            // Byte 0 of each pixel read back is compared with byte 2 of the pixel written. The
            // step is 3 or 4 bytes, so i + 2 stays inside the level.
            for (unsigned level = 0; level < 3; ++level)
                for (uint64_t i = 0; i < image.LevelBytes(level); i += step)
                    ASSERT_EQ(read.Level(level)[i], image.Level(level)[i + 2]) << "format " << format;
            continue;
        }
        for (unsigned level = 0; level < 3; ++level)
            EXPECT_EQ(0, memcmp(read.Level(level), image.Level(level), (size_t)image.LevelBytes(level)))
                << "format " << format << " level " << level;
    }
}
