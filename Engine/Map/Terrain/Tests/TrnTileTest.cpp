// TrnTileTest.cpp: tile texture files (made from a plain texture, their variants and colour, loading and
// the white fallback), the tile set's names and the atlas grid.
#include "Engine/Map/Terrain/TrnTile.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Pixel = std::function<uint32_t(unsigned, unsigned)>;

using Bytes = std::vector<uint8_t>;

// Fills one level of 32-bit pixels from the callback, converts it to the wanted format and encodes
// it as a one-level DDS file. The bytes are copied into the result, because the encoder's array
// ends with this function.
Bytes MakeImage(unsigned side, unsigned format, const Pixel& pixel) {
    const Coord2u dims = {side, side};
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) ((uint32_t*)argb[0])[y * side + x] = pixel(x, y);
    void** bits = ImgMemAlloc(format, dims, 1, nullptr);
    ImgBltConvert(bits, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, dims, 1, 0,
                  nullptr);
    ImgFileData file;
    EXPECT_EQ(GrImageEncode(&file, u"dds", bits, nullptr, format, dims, 1), 1u);
    MemFree(bits);
    MemFree(argb);
    return Bytes(file.Ptr(), file.Term());
}

// Runs the bloat step that the file tests start from. A failure is reported with EXPECT because
// gtest's ASSERT macros return without a value and so cannot be used in a function that returns
// one.
Bytes Bloated(const Bytes& image) {
    ImgFileData out;
    EXPECT_EQ(TrnTileTextureBloat((unsigned)image.size(), image.data(), &out), 1u);
    return Bytes(out.Ptr(), out.Term());
}

// Copies instead of casting, since the trailer sits at whatever offset the file length gives and
// need not be aligned to 4 bytes.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// ARGB pixels of level of a DXT3 chain.
std::vector<uint32_t> Decode(const void* level, unsigned side) {
    std::vector<uint32_t> out(side * side);
    const void* src[1] = {level};
    void* dst[1] = {out.data()};
    ImgBltConvert(dst, nullptr, GR_FORMAT_ARGB_8888, nullptr, src, nullptr, GR_FORMAT_DXT3, nullptr,
                  {side, side}, 1, 0, nullptr);
    return out;
}

// Byte i of an ARGB value counted from the low end: 0 blue, 1 green, 2 red, 3 alpha.
// Channel(0x88000080, 3) is 0x88.
unsigned Channel(uint32_t c, unsigned i) {
    return (c >> (8 * i)) & 0xFF;
}

// Collects error lines from construction to destruction. The handler is a plain function without
// an object, so the lines live in a static vector; the constructor empties it, and two instances
// at once would share it.
struct Logged {
    Logged() {
        s_errors.clear();
        LogAddHandler(Handler);
    }
    ~Logged() { LogRemoveHandler(Handler); }
    unsigned Count(const char* part) const {
        unsigned n = 0;
        // Adds one for each line that contains the text, however often it occurs in that line.
        for (const std::string& line : s_errors) n += line.find(part) != std::string::npos;
        return n;
    }
    static unsigned Handler(unsigned severity, const wchar* text) {
        if (severity != LOG_ERROR) return 0;
        std::string line;
        // Narrows each character to a byte, which keeps ASCII text intact; that is enough for the
        // phrases searched here.
        for (; *text; ++text) line += (char)*text;
        s_errors.push_back(line);
        return 0;
    }
    static inline std::vector<std::string> s_errors;
};

// Checks the fallback by its raw blocks. Level 3 of the 128-texel chain is 16 x 16, so each of the
// 16 sub-images is a single 4 x 4 block there.
bool IsWhite(const TrnTileTexture& t) {
    for (unsigned k = 0; k < 16; ++k) {
        const uint8_t* block = TrnTileLoResSubImage(&t, 3, k);
        // A DXT3 block holds 8 bytes of alpha, then two 565 endpoints, then the indices. The first
        // test wants the first eight texels opaque; the second wants endpoint 0 white and endpoint
        // 1 zero.
        if (U32(block) != 0xFFFFFFFF || U32(block + 8) != 0xFFFF) return false;
    }
    return t.color == 0xFFFF && t.hiRes && U32((const uint8_t*)t.hiRes[0] + 8) == 0xFFFF;
}

// Red follows x and green follows y, so a piece taken from the wrong quadrant or not turned shows
// up as a colour error. Alpha 0x88 is 8 x 17 and survives DXT3's 4-bit alpha exactly.
const Pixel GRADIENT = [](unsigned x, unsigned y) { return 0x88000080u | x << 16 | y << 8; };
// Chosen to survive 565 without loss: 0x84 is 5-bit 16 expanded (128 + 4) and 0x82 is 6-bit 32
// expanded (128 + 2), which packs to 16 << 11 | 32 << 5 | 16 = 0x8410.
const Pixel SOLID = [](unsigned, unsigned) { return 0xFF848284u; };

} // namespace

TEST(TrnTileFile, BloatWritesTextureContainerAndTrailer) {
    const Bytes file = Bloated(MakeImage(256, GR_FORMAT_DXT3, SOLID));
    ASSERT_GT((unsigned)file.size(), 12u);
    // The last 12 bytes are three 32-bit words, the first being the length n of the texture at the
    // front. The container fills the space between n and this trailer.
    const uint8_t* trailer = file.data() + file.size() - 12;
    const uint32_t n = U32(trailer);
    EXPECT_EQ(U32(trailer + 4), 0u);
    EXPECT_EQ(U32(trailer + 8), 0x41545458u);
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    ASSERT_EQ(ImgAtexProbe(file.data(), n, &format, &dims, &levels), 1u);
    EXPECT_EQ(format, (unsigned)GR_FORMAT_DXT3);
    EXPECT_EQ(dims.x, 256u);
    // A full chain from 256 down to 1 texel: 256, 128, 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(levels, 9u);

    const unsigned containerBytes = (unsigned)file.size() - 12 - n;
    ASSERT_EQ(RiffGetType(containerBytes, file.data() + n), 7u);
    HRiff riff = RiffOpen(0, containerBytes, file.data() + n);
    unsigned bytes = 0, kind = 0;
    const void* variants = RiffChunkLock(riff, 1, &bytes);
    ASSERT_TRUE(variants);
    ASSERT_EQ(ImgDdsProbe(variants, bytes, &format, &dims, &levels, &kind), 1u);
    EXPECT_EQ(format, (unsigned)GR_FORMAT_DXT3);
    EXPECT_EQ(dims.x, 128u);
    EXPECT_EQ(dims.y, 128u);
    // 128, 64, 32 and 16 texels: the chain ends where a 32-texel sub-image has shrunk to one 4 x 4
    // block.
    EXPECT_EQ(levels, 4u);
    RiffChunkUnlock(riff, 1);
    const uint8_t* color = (const uint8_t*)RiffChunkLock(riff, 2, &bytes);
    ASSERT_EQ(bytes, 2u);
    EXPECT_EQ(color[0] | color[1] << 8, 0x8410); // the solid colour, exact in 565
    RiffChunkUnlock(riff, 2);
    HandleClose(riff);
}

// Each sub-image of the low-resolution level 0 is built from the pieces of the 64 x 64 level: quadrant q as it
// is (A) or turned by 180 degrees (B), piece 2 laid over piece 1 by its alpha (0x88 in this texture).
TEST(TrnTileFile, VariantsFollowThePieceTable) {
    const Bytes file = Bloated(MakeImage(256, GR_FORMAT_DXT3, GRADIENT));
    TrnTileTexture texture;
    ASSERT_EQ(TrnTileTextureLoadBytes(&texture, (unsigned)file.size(), file.data(), nullptr), 1u);
    // Level 2 of the 256-texel chain is the 64 x 64 one, whose four 32 x 32 quadrants are the
    // pieces.
    const std::vector<uint32_t> a = Decode(texture.hiRes[2], 64);
    const std::vector<uint32_t> lo = Decode(texture.loRes[0], 128);
    const char* const table[16][2] = {{"B0", "A0"}, {"B3", ""},   {"A1", ""},   {"B0", ""},
                                      {"B1", ""},   {"A2", ""},   {"B1", "A1"}, {"A2", "A1"},
                                      {"A3", ""},   {"B3", "A3"}, {"B2", ""},   {"B0", "A3"},
                                      {"A0", ""},   {"A0", "B3"}, {"A0", "A1"}, {"B2", "A2"}};
    // Texel (x, y) of a named piece: the digit picks the quadrant, the letter B mirrors both axes
    // inside it. "B3" at (0, 0) becomes (31, 31) of the quadrant at (32, 32), texel (63, 63) of
    // the level.
    const auto piece = [&](const char* name, unsigned x, unsigned y) {
        const unsigned q = (unsigned)(name[1] - '0'), qx = (q % 2) * 32, qy = (q / 2) * 32;
        if (name[0] == 'B') x = 31 - x, y = 31 - y;
        return a[(qy + y) * 64 + qx + x];
    };
    for (unsigned k = 0; k < 16; ++k) {
        double error = 0;
        for (unsigned y = 0; y < 32; ++y) {
            for (unsigned x = 0; x < 32; ++x) {
                // Sub-image k's 8 x 8 blocks lie one after another: memory block i sits at (i % 32, i / 32).
                const unsigned i = k * 64 + (y / 4) * 8 + x / 4;
                // Goes from sub-image texel to block to texel of the 128-wide level. For k = 1, x
                // = 5, y = 9: block 64 + 16 + 1 = 81 lies at column 17, row 2, so the texel read
                // is (69, 9).
                const uint32_t got = lo[((i / 32) * 4 + y % 4) * 128 + (i % 32) * 4 + x % 4];
                const uint32_t one = piece(table[k][0], x, y);
                for (unsigned c = 0; c < 3; ++c) {
                    unsigned want = Channel(one, c);
                    // An empty second name means no overlay. It must be skipped, as the lookup
                    // would read a digit past the end of the empty string.
                    if (table[k][1][0]) {
                        const uint32_t two = piece(table[k][1], x, y);
                        const unsigned alpha = Channel(two, 3);
                        // With alpha 0x88 = 136, an overlay value of 200 on a base of 100 gives
                        // (200 x 136 + 100 x 119) / 255 = 153.
                        want = (Channel(two, c) * alpha + want * (255 - alpha)) / 255;
                    }
                    error += std::abs((int)Channel(got, c) - (int)want);
                }
            }
        }
        // Mean difference over 3,072 colour samples. Some tolerance is needed because each DXT
        // block keeps only two 565 endpoints and 2-bit indices.
        EXPECT_LT(error / (32 * 32 * 3), 4.0) << "mask " << k;
    }
    TrnTileTextureFree(&texture);
}

TEST(TrnTileFile, ColourIsTexelZeroOfTheOneTexelLevel) {
    struct Case {
        uint16_t c0, c1;
        uint8_t index;
        uint16_t color;
    };
    // The blends are rounded to the nearest 565 step: 170 red is 21 of 31 and 85 blue is 10, so 21
    // << 11 | 10 = 0xA80A. In the last row DXT3 still uses four colours with equal endpoints,
    // where DXT1 would make index 3 transparent black.
    const Case cases[] = {
        {0xF800, 0x001F, 0, 0xF800}, // red endpoint
        {0xF800, 0x001F, 1, 0x001F}, // blue endpoint
        {0xF800, 0x001F, 2, 0xA80A}, // (2 x 255 + 1) / 3 = 170 red, 85 blue
        {0xF800, 0x001F, 3, 0x5015}, // 85 red, 170 blue
        {0x07E0, 0x07E0, 3, 0x07E0}, // equal endpoints stay
    };
    for (const Case& c : cases) {
        uint8_t block[16] = {};
        block[8] = (uint8_t)c.c0;
        block[9] = (uint8_t)(c.c0 >> 8);
        block[10] = (uint8_t)c.c1;
        block[11] = (uint8_t)(c.c1 >> 8);
        // Texel 0 owns the low two bits of the first index byte; 0xFC sets its three neighbours to
        // index 3, so reading the wrong texel gives another colour in the rows with a smaller
        // index.
        block[12] = (uint8_t)(c.index | 0xFC); // only texel 0 counts
        EXPECT_EQ(TrnTileTextureMakeColor(block), c.color) << c.index;
    }
}

TEST(TrnTileFile, TurnedBlockIsThePixelsTurned) {
    uint8_t block[16], turned[16];
    // The multiplier is odd, so all 16 bytes differ and the pattern has no symmetry that could
    // hide a missing turn.
    for (unsigned i = 0; i < 16; ++i) block[i] = (uint8_t)(i * 37 + 11);
    block[8] = 0x00, block[9] = 0xF8, block[10] = 0x1F, block[11] = 0x00; // c0 > c1: four colours
    TrnTileBlockTurn(block, turned);
    uint32_t before[16], after[16];
    ImgDxtDecodeBlock(before, block, 2, DXT_COLOR_STRAIGHT);
    ImgDxtDecodeBlock(after, turned, 2, DXT_COLOR_STRAIGHT);
    // Turning by 180 degrees moves (x, y) to (3 - x, 3 - y), which reverses the row-major order:
    // texel 1 takes its value from texel 14.
    for (unsigned p = 0; p < 16; ++p) EXPECT_EQ(after[p], before[15 - p]) << p;
}

TEST(TrnTileFile, PlainFileIsMadeIntoTheTileFormOnce) {
    const Bytes image = MakeImage(256, GR_FORMAT_DXT3, GRADIENT);
    TrnTileTexture first, second;
    TArray<uint8_t> rewritten;
    ASSERT_EQ(TrnTileTextureLoadBytes(&first, (unsigned)image.size(), image.data(), &rewritten), 1u);
    const Bytes expected = Bloated(image);
    ASSERT_EQ(rewritten.Count(), (unsigned)expected.size());
    EXPECT_EQ(memcmp(rewritten.Ptr(), expected.data(), (unsigned)expected.size()), 0);
    TArray<uint8_t> again;
    ASSERT_EQ(TrnTileTextureLoadBytes(&second, rewritten.Count(), rewritten.Ptr(), &again), 1u);
    EXPECT_EQ(again.Count(), 0u); // already in the tile form: only parsed
    EXPECT_EQ(first.color, second.color);
    // DXT3 uses 16 bytes for 16 texels, so 128 x 128 bytes cover exactly the first low-resolution
    // level.
    EXPECT_EQ(memcmp(first.loRes[0], second.loRes[0], 128 * 128), 0);
    TrnTileTextureFree(&first);
    TrnTileTextureFree(&second);
}

TEST(TrnTileFile, BrokenFilesLoadWhite) {
    const Bytes good = Bloated(MakeImage(256, GR_FORMAT_DXT3, SOLID));
    const uint32_t n = U32((good.data() + good.size()) - 12);
    // The container with a colour chunk of 3 bytes.
    ImgFileData longColorArray;
    longColorArray.Add(good.data(), n);
    {
        HRiff riff = RiffOpen(0, (unsigned)good.size() - 12 - n, good.data() + n);
        HRiff copy = RiffCreate(7);
        unsigned bytes = 0;
        const void* variants = RiffChunkLock(riff, 1, &bytes);
        // The chunk's bytes are copied while the source is still locked; the pointer is not used
        // after the unlock.
        RiffChunkWriteLock(copy, 1)->Add((const uint8_t*)variants, bytes);
        RiffChunkWriteUnlock(copy, 1);
        RiffChunkUnlock(riff, 1);
        const uint8_t three[3] = {1, 2, 3};
        RiffChunkWriteLock(copy, 2)->Add(three, 3);
        RiffChunkWriteUnlock(copy, 2);
        // Appends the container right behind the n texture bytes, so that the trailer's offset n
        // stays correct and the chunk length is the only thing wrong with the file.
        RiffWrite(copy, &longColorArray);
        HandleClose(copy);
        HandleClose(riff);
        const uint32_t trailer[3] = {n, 0, 0x41545458};
        longColorArray.Add((const uint8_t*)trailer, 12);
    }
    const Bytes longColor(longColorArray.Ptr(), longColorArray.Term());
    Bytes farOffset = good;
    // The trailer starts at size - 12, so this offset is one byte past it, and a container length
    // computed as size - 12 - offset would wrap below zero.
    const uint32_t past = (unsigned)good.size() - 11;
    memcpy(farOffset.data() + farOffset.size() - 12, &past, 4);
    const Bytes cut(good.begin() + 20, good.end()); // trailer intact, texture gone
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"colour chunk of 3 bytes", longColor},
        {"offset past the trailer", farOffset},
        {"texture cut off", cut},
        {"not DXT3", MakeImage(256, GR_FORMAT_ARGB_8888, SOLID)},
        {"not 256 x 256", MakeImage(128, GR_FORMAT_DXT3, SOLID)},
        {"no image at all", Bytes()},
    };
    for (const auto& c : cases) {
        TrnTileTexture texture;
        TArray<uint8_t> rewritten;
        EXPECT_EQ(TrnTileTextureLoadBytes(&texture, (unsigned)c.data.size(), c.data.data(), &rewritten), 0u)
            << c.name;
        EXPECT_TRUE(IsWhite(texture)) << c.name;
        EXPECT_EQ(rewritten.Count(), 0u) << c.name;
        // A refused file still leaves a complete white texture behind, which has to be freed like
        // a loaded one.
        TrnTileTextureFree(&texture);
    }
}

TEST(TrnTileSet, AtlasGridByCount) {
    struct Case {
        unsigned count, cols, rows;
    };
    // The grid needs count + 1 cells, as one stays empty, and both sides are powers of two with
    // columns equal to rows or twice them. 7 textures fill 4 x 2 exactly; 8 need 9 cells and go to
    // 4 x 4.
    const Case cases[] = {{1, 2, 1}, {3, 2, 2}, {4, 4, 2}, {7, 4, 2}, {8, 4, 4}, {63, 8, 8}};
    for (const Case& c : cases) {
        TrnTileSet set;
        TrnAtlasReset(&set, c.count);
        EXPECT_EQ(set.m_tileDims.x, c.cols) << c.count;
        EXPECT_EQ(set.m_tileDims.y, c.rows) << c.count;
        EXPECT_EQ(set.m_advTilePos.x, 1u); // the empty cell took cell 0
        EXPECT_FLOAT_EQ(set.emptyCenterU, 0.5f / (float)c.cols);
        EXPECT_FLOAT_EQ(set.pieceOrigin[3][0], 0.5f / (float)c.cols + 8.5f / (float)(c.cols * 256));
        // A cell is 256 texels wide. Half a cell less 8.5 texels at each end leaves 128 - 17 =
        // 111, so piece 3 runs from 136.5 to 247.5 within its cell.
        EXPECT_FLOAT_EQ(set.pieceU, 111.0f / (float)(c.cols * 256));
        TrnTileSetFree(&set);
    }
}

TEST(TrnTileSet, EmptyListIsOneWhiteTextureInCellOne) {
    TrnTileSet set;
    TArray<uint16_t> colors;
    TrnTileSetLoad(&set, 0, nullptr, &colors, false);
    ASSERT_EQ(set.textures.Count(), 1u);
    EXPECT_EQ(StrCmp(set.textures[0]->name.Ptr(), u"SolidWhite"), 0);
    EXPECT_FLOAT_EQ(set.textures[0]->atlasU, 0.5f); // cell 1 of a 2 x 1 atlas
    EXPECT_FLOAT_EQ(set.textures[0]->atlasV, 0.0f);
    EXPECT_EQ(set.textures[0]->hiRes, nullptr); // released into the atlas
    ASSERT_EQ(colors.Count(), 1u);
    EXPECT_EQ(colors[0], 0xFFFF);
    TrnTileSetFree(&set);
}

// Names come from map data: only archive files and names inside the content are opened; a list past the
// atlas keeps its first 63 names.
TEST(TrnTileSet, OutsideNamesAndSurplusGetWhite) {
    // Four outside names come first, so they are among the 63 kept; the other 59 are missing
    // files. Every kept name therefore fails, giving 63 error lines and 63 white colours.
    std::vector<std::u16string> owned = {u"../Secret.dds", u"/etc/passwd", u"C:\\Windows\\x.dds",
                                         u"a/../../b.dds"};
    for (unsigned i = 0; i < 65; ++i) {
        const std::string name = "missing" + std::to_string(i) + ".dds";
        owned.push_back(std::u16string(name.begin(), name.end()));
    }
    // The pointers are taken only once the list of strings is complete, since growing it can move
    // the strings and their characters.
    std::vector<const wchar*> names;
    for (const auto& s : owned) names.push_back(s.c_str());
    Logged log;
    TrnTileSet set;
    TArray<uint16_t> colors;
    TrnTileSetLoad(&set, (unsigned)names.size(), names.data(), &colors, false);
    EXPECT_EQ(set.textures.Count(), 63u);
    EXPECT_EQ(colors.Count(), 63u);
    EXPECT_EQ(set.m_tileDims.x * set.m_tileDims.y, 64u);
    EXPECT_EQ(log.Count("only the first 63"), 1u);
    EXPECT_EQ(log.Count("failed to load.Solid texture substituted."), 63u);
    for (unsigned i = 0; i < 63; ++i) EXPECT_EQ(colors[i], 0xFFFF);
    TrnTileSetFree(&set);
}

// A plain texture on disk loads in the tile form but the disk file stays as it was.
TEST(TrnTileSet, DiskFileIsNotRewritten) {
    const Bytes image = MakeImage(256, GR_FORMAT_DXT3, SOLID);
    const std::string path = "TrnTileTest-" + std::to_string(rand()) + ".dds";
    {
        // The inner scope closes the stream, so the bytes are on disk before the load. Binary mode
        // prevents newline translation, which would change the data and the size compared below.
        std::ofstream out(path, std::ios::binary);
        out.write((const char*)image.data(), (std::streamsize)image.size());
    }
    const std::u16string wide(path.begin(), path.end());
    const wchar* names[1] = {wide.c_str()};
    TrnTileSet set;
    TArray<uint16_t> colors;
    TrnTileSetLoad(&set, 1, names, &colors, true);
    ASSERT_EQ(colors.Count(), 1u);
    EXPECT_EQ(colors[0], 0x8410); // loaded, not the fallback
    // The tile form adds a container and a trailer to the texture, so a file written back would
    // have grown.
    EXPECT_EQ(std::filesystem::file_size(path), (unsigned)image.size());
    TrnTileSetFree(&set);
    std::filesystem::remove(path);
}
