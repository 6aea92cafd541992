// ImgMemTest.cpp: level counts and sizes, the layout of image memory, growing and shrinking a chain, and
// validation.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemLocal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>

namespace {

// Offsets are counted in pointer-sized slots, so the expected layouts hold for any pointer size.
constexpr size_t SLOT = sizeof(void*);

// The pointer table and the pixels share one allocation, so a level can be located by its distance
// from the table.
size_t Offset(void** bits, unsigned level) {
    return (size_t)((uint8_t*)bits[level] - (uint8_t*)bits);
}

} // namespace

TEST(ImgCalc, LevelCounts) {
    struct LevelCase {
        Coord2u dims;
        unsigned levels;
    };
    // The counts match the longer side taken to a nearby power of two: 3 and 5 both count as 4 and
    // give 3 levels, 6 counts as 8 and gives 4, and 768 counts as 1024 and gives 11. A chain can
    // therefore end in more than one 1 x 1 level.
    static const LevelCase s_cases[] = {
        {{1, 1}, 1},     {{3, 1}, 3},      {{5, 5}, 3},     {{6, 2}, 4},        {{256, 256}, 9},
        {{256, 128}, 9}, {{640, 480}, 10}, {{768, 16}, 11}, {{4096, 4096}, 13}, {{65535, 1}, 17},
    };
    for (const LevelCase& c : s_cases) {
        SCOPED_TRACE(::testing::Message() << c.dims.x << "x" << c.dims.y);
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.levels);
    }
}

TEST(ImgCalc, LevelSizes) {
    // A side below 4 still takes a whole 8-byte block.
    for (uint32_t side : {1u, 2u, 4u}) EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {side, side}, 0), 8u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {256, 256}, 0), 32768u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {256, 256}, 8), 8u);
    // Level 5 of 64 x 64 is 2 x 2, which is one 16-byte block.
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT5, {64, 64}, 5), 16u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, {640, 480}, 1), 307200u);
    // Rows are packed: 5 * 3 pixels of 3 bytes, with no padding at the row ends.
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_RGB_888, {5, 3}, 0), 45u);
    // Sizes are formed in 64 bits: a level past 4 GiB is reported whole, not cut to 32 bits.
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, {65536, 32768}, 0), 8ull << 30);
}

TEST(ImgCalc, LoadLimits) {
    EXPECT_EQ(ImgCalcFitsLoadLimits(GR_FORMAT_ARGB_8888, {1024, 1024}, 0), 1u);
    EXPECT_EQ(ImgCalcFitsLoadLimits(GR_FORMAT_ARGB_8888, {IMG_LOAD_MAX_SIDE + 1, 1}, 1), 0u);
    EXPECT_EQ(ImgCalcFitsLoadLimits(GR_FORMAT_ARGB_8888, {0, 4}, 1), 0u);
    // An unknown format is answered with 0 here, whereas ImgFmtClassify stops the program on it.
    EXPECT_EQ(ImgCalcFitsLoadLimits(GR_FORMATS, {4, 4}, 1), 0u);
    // A square ARGB chain at the side limit is within the side limit, above the chain limit (the limits are
    // lower in fuzz builds, which the tests share, so the whole chain of levels is what passes it there).
    EXPECT_EQ(ImgCalcFitsLoadLimits(GR_FORMAT_ARGB_8888, {IMG_LOAD_MAX_SIDE, IMG_LOAD_MAX_SIDE}, 0), 0u);
    // DXT1 has an eighth of the bits of ARGB 8888 and the height is a sixteenth, so this chain is
    // about 1 / 128 of the one refused above.
    EXPECT_EQ(ImgCalcFitsLoadLimits(GR_FORMAT_DXT1, {IMG_LOAD_MAX_SIDE, IMG_LOAD_MAX_SIDE / 16}, 0), 1u);
}

TEST(ImgMem, Layouts) {
    // Starts as a non-null value, so the check below proves that the call clears it for a format
    // without a palette.
    void* palette = (void*)1;
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 0, &palette);
    EXPECT_EQ(palette, nullptr);
    // Levels are stored smallest first, right after a 12-slot table. Level 2 takes 4 bytes and
    // level 1 takes 16, so level 0 starts at 20, and the pixels total 84 bytes.
    EXPECT_EQ(Offset(argb, 2), 12 * SLOT);
    EXPECT_EQ(Offset(argb, 1), 12 * SLOT + 4);
    EXPECT_EQ(Offset(argb, 0), 12 * SLOT + 20);
    EXPECT_EQ(argb[3], nullptr);
    EXPECT_GE(MemSize(argb), 12 * SLOT + 84);
    MemFree(argb);

    void** p8 = ImgMemAlloc(GR_FORMAT_P_8, {8, 8}, 0, &palette);
    // The palette of 256 four-byte entries sits between the table and the pixels. The single byte
    // of level 3 is padded to 4, so level 2 starts at 1028.
    EXPECT_EQ((uint8_t*)palette - (uint8_t*)p8, (ptrdiff_t)(12 * SLOT));
    EXPECT_EQ(Offset(p8, 3), 12 * SLOT + 1024);
    EXPECT_EQ(Offset(p8, 2), 12 * SLOT + 1028);
    EXPECT_EQ(Offset(p8, 1), 12 * SLOT + 1032);
    EXPECT_EQ(Offset(p8, 0), 12 * SLOT + 1048);
    EXPECT_EQ(ImgMemValidate(p8, GR_FORMAT_P_8, {8, 8}, 0, 1), 1u);
    MemFree(p8);

    void** dxt = ImgMemAlloc(GR_FORMAT_DXT1, {8, 8}, 0, nullptr);
    EXPECT_EQ(Offset(dxt, 3), 12 * SLOT);
    // The 4 x 4, 2 x 2 and 1 x 1 levels take one 8-byte block each, 24 bytes before level 0.
    EXPECT_EQ(Offset(dxt, 0), 12 * SLOT + 24);
    MemFree(dxt);

    void** rgb = ImgMemAlloc(GR_FORMAT_RGB_888, {3, 3}, 0, nullptr);
    EXPECT_EQ(Offset(rgb, 1), 12 * SLOT + 4); // the 3-byte level is padded to 4
    EXPECT_EQ(Offset(rgb, 0), 12 * SLOT + 8);
    MemFree(rgb);

    void** cut = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 9, nullptr); // more than the chain: the chain
    EXPECT_NE(cut[2], nullptr);
    EXPECT_EQ(cut[3], nullptr);
    MemFree(cut);

    void** many = ImgMemAlloc(GR_FORMAT_ARGB_8888, {65535, 1}, 0, nullptr); // 17 levels, 22 slots
    // 17 levels do not fit a 12-slot table, so the table grows and the pixels start later.
    EXPECT_EQ(Offset(many, 16), 22 * SLOT);
    EXPECT_EQ(many[17], nullptr);
    MemFree(many);
}

TEST(ImgMem, AddingALevelKeepsTheBytes) {
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 0, nullptr);
    const unsigned sizes[3] = {64, 16, 4};
    for (unsigned level = 0; level < 3; ++level) memset(bits[level], 0x10 + level, sizes[level]);
    // The sides passed are those of the new level 0, and each old level moves up one index. The
    // returned pointer must replace the old one, since the block may have moved.
    bits = ImgMemSetLevelCount(bits, GR_FORMAT_ARGB_8888, {8, 8}, 4);
    ASSERT_EQ(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {8, 8}, 4, 0), 1u);
    for (unsigned level = 0; level < 3; ++level)
        for (unsigned i = 0; i < sizes[level]; ++i) ASSERT_EQ(((uint8_t*)bits[level + 1])[i], 0x10 + level);
    MemFree(bits);
}

TEST(ImgMem, DroppingALevelKeepsTheBytesInPlace) {
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, {8, 8}, 0, nullptr);
    ASSERT_EQ(ImgCalcLevelCount({8, 8}), 4u);
    for (unsigned level = 0; level < 4; ++level) memset(bits[level], 0x20 + level, 8);
    // Taken before the call, because the level table is rewritten when the chain shrinks.
    const size_t oldLevel1 = Offset(bits, 1);
    bits = ImgMemSetLevelCount(bits, GR_FORMAT_DXT1, {4, 4}, 3);
    EXPECT_EQ(Offset(bits, 0), oldLevel1); // the old level 1 keeps its place in the block
    EXPECT_EQ(ImgMemValidate(bits, GR_FORMAT_DXT1, {4, 4}, 3, 0), 1u);
    EXPECT_EQ(bits[3], nullptr);
    // Byte 7 is the last of each 8-byte block. The expected values start at 0x21 because the old
    // level 0, filled with 0x20, is gone.
    for (unsigned level = 0; level < 3; ++level) EXPECT_EQ(((uint8_t*)bits[level])[7], 0x21 + level);
    MemFree(bits);
}

TEST(ImgMem, DroppingALevelOfALargeImageStillValidates) {
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {1024, 1024}, 0, nullptr);
    memset(bits[1], 0x5C, 512 * 512 * 4);
    bits = ImgMemSetLevelCount(bits, GR_FORMAT_ARGB_8888, {512, 512}, 10);
    EXPECT_EQ(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {512, 512}, 10, 0), 1u);
    // The last byte of the new level 0, which was the end of the old level 1.
    EXPECT_EQ(((uint8_t*)bits[0])[512 * 512 * 4 - 1], 0x5C);
    MemFree(bits);
}

TEST(ImgMem, GrowingInPlaceWhereTheBlockHasRoom) {
    // A heap that hands out generous blocks lets a chain gain a level without moving.
    static const MemHeap s_roomy = {
        [](size_t bytes) { return malloc(bytes + 1024); },
        [](void* block, size_t bytes) { return realloc(block, bytes + 1024); },
        [](void* block) { free(block); },
        [](void* block) { return malloc_usable_size(block); },
    };
    // The heap must be in place before the allocation and stay until after MemFree, so that one
    // set of functions both makes and releases the block.
    MemSetHeap(&s_roomy);
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 0, nullptr);
    for (unsigned level = 0; level < 3; ++level) memset(bits[level], 0x30 + level, 4);
    void** before = bits;
    // The new 8 x 8 level needs 256 bytes, well within the 1024 spare ones that the heap reports
    // as part of the block.
    bits = ImgMemSetLevelCount(bits, GR_FORMAT_ARGB_8888, {8, 8}, 4);
    EXPECT_EQ(bits, before);
    for (unsigned level = 0; level < 3; ++level) EXPECT_EQ(*(uint8_t*)bits[level + 1], 0x30 + level);
    MemFree(bits);
    MemSetHeap(nullptr);
}

TEST(ImgMem, GrowingPastTheTableCopies) {
    // 12 levels fill the 12-slot table's room for growth, so a 13th level moves the chain to a new block.
    void** bits = ImgMemAlloc(GR_FORMAT_L_8, {2048, 1}, 0, nullptr);
    for (unsigned level = 0; level < 12; ++level) *(uint8_t*)bits[level] = (uint8_t)level;
    bits = ImgMemSetLevelCount(bits, GR_FORMAT_L_8, {4096, 1}, 13);
    ASSERT_EQ(ImgMemValidate(bits, GR_FORMAT_L_8, {4096, 1}, 13, 0), 1u);
    // Each old level was tagged with its own number in its first byte and is now found one index
    // higher.
    for (unsigned level = 0; level < 12; ++level) EXPECT_EQ(*(uint8_t*)bits[level + 1], level);
    MemFree(bits);
}

TEST(ImgMem, Validate) {
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {16, 8}, 0, nullptr);
    EXPECT_EQ(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {16, 8}, 0, 0), 1u);
    EXPECT_EQ(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {8, 8}, 0, 0), 0u); // another shape
    EXPECT_EQ(ImgMemValidate(bits, GR_FORMAT_RGB_565, {16, 8}, 0, 0), 0u);  // another format
    EXPECT_EQ(ImgMemValidate(nullptr, GR_FORMAT_ARGB_8888, {16, 8}, 0, 0), 0u);
    // One pointer is moved by 4 bytes and then put back, so the next check fails only because of
    // its own change.
    void* saved = bits[1];
    bits[1] = (uint8_t*)bits[1] + 4;
    EXPECT_EQ(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {16, 8}, 0, 0), 0u);
    bits[1] = saved;
    // 16 x 8 has five levels, so slot 7 lies past the end of the chain but still inside the table,
    // and a pointer there makes the table invalid.
    bits[7] = bits[0]; // a slot beyond the last level
    EXPECT_EQ(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {16, 8}, 0, 0), 0u);
    MemFree(bits);
}

TEST(ImgMem, Cube) {
    void*** faces = ImgMemAllocCube(GR_FORMAT_DXT5, {16, 16}, 0);
    EXPECT_EQ(ImgMemValidateCube(faces, GR_FORMAT_DXT5, {16, 16}, 0), 1u);
    for (unsigned f = 0; f < 6; ++f) {
        // Each face has its own 12-slot table followed by its smallest level, which for 16 x 16 is
        // level 4.
        EXPECT_EQ((uint8_t*)faces[f][4] - (uint8_t*)faces[f], (ptrdiff_t)(12 * SLOT));
        memset(faces[f][0], f, 64); // every face's level 0 is writable and apart from the others
    }
    // Read only after all six faces are written, so a face overlapping a later one would show the
    // wrong number.
    for (unsigned f = 0; f < 6; ++f) EXPECT_EQ(((uint8_t*)faces[f][0])[63], f);
    EXPECT_EQ(ImgMemValidateCube(faces, GR_FORMAT_DXT5, {32, 32}, 0), 0u);
    // Two levels sharing one address break the layout of a single face, which must fail the whole
    // cube.
    faces[3][1] = faces[3][2];
    EXPECT_EQ(ImgMemValidateCube(faces, GR_FORMAT_DXT5, {16, 16}, 0), 0u);
    // One call releases all six faces together with the table that points to them.
    MemFree(faces);
}

TEST(ImgMemDeathTest, CallerMistakes) {
    EXPECT_DEATH(ImgCalcLevelCount({0, 4}), "dims.x");
    EXPECT_DEATH(ImgMemAllocCube(GR_FORMAT_P_8, {4, 4}, 0), "IMG_FMT_PALETTED");
    // Block sides must be powers of two, and 3 is not.
    EXPECT_DEATH(ImgMemAllocRaw(8, {3, 1}, {4, 4}, 0, nullptr), "MathIsPow2\\(blockSize.x\\)");
}
