// TrnTile.cpp: tile texture files, their loading, the tile set and the tile atlas.
#include "Engine/Map/Terrain/TrnTile.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnTexture.h"

#include <cstring>

namespace {

// 8 bytes of 4-bit alpha, then two 16-bit colours and 4 bytes of 2-bit indices.
constexpr unsigned DXT3_BLOCK_BYTES = 16;
constexpr unsigned VARIANT_SIDE = 64; // the level the transition variants are cut from
// The full chain from 64 x 64 down to 1 x 1.
constexpr unsigned VARIANT_LEVELS = 7;
constexpr uint32_t ATLAS_FLAGS = 0x350, CELL_FLAGS = 3;
Coord2u Dims(unsigned side) {
    return {side, side};
}

// Levels smaller than a block still occupy one: side 256 at level 8 is a single texel, yet the
// result is 1.
unsigned BlocksPerSide(unsigned side, unsigned level) {
    const unsigned s = side >> level;
    return s >= 4 ? s / 4 : 1;
}

// Assembles the word from bytes, low byte first, so the file data needs no alignment and the
// result does not depend on the machine's byte order.
uint32_t ReadU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Levels 1 .. levels - 1 of a DXT3 chain from its level 0.
void BuildMips(void** bits, unsigned side, unsigned levels) {
    GrImageBuildMips(bits, nullptr, GR_FORMAT_DXT3, Dims(side), 1, levels, 0);
}

// Level by level, the 16 cells of a 4 x 4 grid over a 128 x 128 image laid one after another.
void ToVariantOrder(void* const* grid, void* const* out) {
    for (unsigned level = 0; level < LTILE_LEVELS; ++level) {
        // A cell is 8 blocks wide at level 0 and 1 block at level 3. A fifth level would make it
        // 0, since blocks cannot be split, so LTILE_LEVELS cannot simply be raised.
        const unsigned rowBlocks = BlocksPerSide(LTILE_TEXEL_CX, level), cell = rowBlocks / 4;
        const uint8_t* src = (const uint8_t*)grid[level];
        uint8_t* dst = (uint8_t*)out[level];
        // Cell k sits at column k % 4, row k / 4 of the grid. At level 0, cell 5 starts at block 8
        // x 32 + 8 = 264 of the source and is written out as 64 consecutive blocks.
        for (unsigned k = 0; k < 16; ++k)
            for (unsigned r = 0; r < cell; ++r, dst += cell * DXT3_BLOCK_BYTES)
                memcpy(dst, src + (((k / 4) * cell + r) * rowBlocks + (k % 4) * cell) * DXT3_BLOCK_BYTES,
                       cell * DXT3_BLOCK_BYTES);
    }
}

// Chunk 1: the 16 transition variants of the texture, from its 64 x 64 level and a copy of it whose
// quadrants are turned by 180 degrees; chunk 2: the average colour.
void FillContainerFromChain(HRiff riff, void* const* chain) {
    // Level 2 of the 256 x 256 chain is the 64 x 64 one, so a is itself a chain starting at that
    // size. It is borrowed from the caller, while b is allocated here.
    void* const* a = chain + 2;
    void** b = ImgMemAlloc(GR_FORMAT_DXT3, Dims(VARIANT_SIDE), VARIANT_LEVELS, nullptr);
    const unsigned rowBlocks = VARIANT_SIDE / 4, quad = rowBlocks / 2;
    for (unsigned r = 0; r < rowBlocks; ++r) {
        for (unsigned c = 0; c < rowBlocks; ++c) {
            // The quadrant keeps its place and only its contents turn: qr and qc are its first
            // block, tr and tc the mirrored position inside it. With quad = 8, row 10 has qr = 8
            // and goes to 8 + 7 - 2 = 13. TrnTileBlockTurn then turns the texels inside the block.
            const unsigned qr = r / quad * quad, qc = c / quad * quad;
            const unsigned tr = qr + quad - 1 - (r - qr), tc = qc + quad - 1 - (c - qc);
            TrnTileBlockTurn((const uint8_t*)a[0] + (r * rowBlocks + c) * DXT3_BLOCK_BYTES,
                             (uint8_t*)b[0] + (tr * rowBlocks + tc) * DXT3_BLOCK_BYTES);
        }
    }
    // Must follow the loop, as the lower levels are made from the turned level 0.
    BuildMips(b, VARIANT_SIDE, VARIANT_LEVELS);

    void** grid = ImgMemAlloc(GR_FORMAT_DXT3, Dims(LTILE_TEXEL_CX), LTILE_LEVELS, nullptr);
    const unsigned q32 = VARIANT_SIDE / 2;
    for (unsigned k = 0; k < 16; ++k) {
        // k is the corner mask and also the grid cell: mask 6 is drawn at (64, 32).
        const Coord2u at = {(k % 4) * q32, (k / 4) * q32};
        for (unsigned p = 0; p < 2; ++p) {
            const unsigned piece = TILE_MASK_PIECES[k][p];
            if (piece == TILE_PIECE_NONE) continue;
            // Drops the turned bit. A piece of 7 is quadrant 3 of the turned copy, the rectangle
            // from (32, 32) to (64, 64).
            const unsigned q = piece & 3;
            const ImgRect rect = {(q % 2) * q32, (q / 2) * q32, (q % 2) * q32 + q32, (q / 2) * q32 + q32};
            // The first piece is copied and the second blended over it, so the order in
            // TILE_MASK_PIECES matters. All the levels are drawn at once; at the last one a
            // 32-texel piece is 4 texels, exactly one block.
            GrImageBltRect(grid, nullptr, GR_FORMAT_DXT3, at, Dims(LTILE_TEXEL_CX),
                           (piece & TILE_PIECE_TURNED) ? b : a, nullptr, GR_FORMAT_DXT3, rect,
                           Dims(VARIANT_SIDE), LTILE_LEVELS, p ? uint32_t(GR_BLT_BLEND) : 0u);
        }
    }
    void** variants = ImgMemAlloc(GR_FORMAT_DXT3, Dims(LTILE_TEXEL_CX), LTILE_LEVELS, nullptr);
    ToVariantOrder(grid, variants);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, TILE_CHUNK_VARIANTS);
    ImgDdsWrite(variants, nullptr, GR_FORMAT_DXT3, Dims(LTILE_TEXEL_CX), LTILE_LEVELS, chunk);
    RiffChunkWriteUnlock(riff, TILE_CHUNK_VARIANTS);
    // The last level of the chain is a single 1 x 1 block, already the average of the texture. The
    // colour is stored low byte first, as Parse reads it.
    const uint16_t color = TrnTileTextureMakeColor((const uint8_t*)chain[HTILE_LEVELS - 1]);
    chunk = RiffChunkWriteLock(riff, TILE_CHUNK_COLOR);
    chunk->Add((uint8_t)(color & 0xFF));
    chunk->Add((uint8_t)(color >> 8));
    RiffChunkWriteUnlock(riff, TILE_CHUNK_COLOR);
    // A chain from ImgMemAlloc goes back with one MemFree; images decoded by GrImageLoadFromMemory
    // go to GrImageFree instead.
    MemFree(variants);
    MemFree(grid);
    MemFree(b);
}

// Writes the image, the container and a 12-byte trailer in that order. The trailer comes last so
// that a reader can find the container from the end of the file.
unsigned AppendFile(void* const* chain, TArray<uint8_t>* out) {
    const unsigned kept = out->Count();
    if (!ImgAtexWriteAttx(chain, nullptr, GR_FORMAT_DXT3, Dims(HTILE_TEXEL_CX), HTILE_LEVELS, out)) return 0;
    // Taken between the image and the container, so it is both the end of the one and the start of
    // the other. It counts from the start of out, which TrnTileTextureLoadBytes passes empty.
    const uint32_t imageEnd = out->Count();
    HRiff riff = RiffCreate(TILE_FILE_CONTAINER);
    FillContainerFromChain(riff, chain);
    RiffWrite(riff, out);
    HandleClose(riff);
    const uint32_t trailer[3] = {imageEnd, 0, TILE_FILE_TAG};
    for (uint32_t word : trailer)
        for (unsigned i = 0; i < 4; ++i) out->Add((uint8_t)(word >> (8 * i)));
    ASSERT(out->Count() > kept);
    return 1;
}

// The length test must come first: it keeps both reads inside the data, and lets Parse subtract 12
// without wrapping below zero.
bool HasTrailer(unsigned bytes, const uint8_t* data) {
    return bytes >= 12 && ReadU32(data + bytes - 4) == TILE_FILE_TAG && ReadU32(data + bytes - 8) == 0;
}

// Decodes an image that must be DXT3 side x side into a fresh chain of levels levels; missing lower levels
// are built.
void** DecodeDxt3(unsigned bytes, const void* data, unsigned side, unsigned levels) {
    void** bits = nullptr;
    unsigned format = GR_FORMATS, have = 0;
    Coord2u dims = {0, 0};
    if (!bytes || !GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &have)) return nullptr;
    void** out = nullptr;
    // Any other format or size gives null, but the decoded image is still freed below.
    if (format == GR_FORMAT_DXT3 && dims.x == side && dims.y == side && have) {
        out = ImgMemAlloc(GR_FORMAT_DXT3, dims, levels, nullptr);
        // A file with one level and levels = 9 copies level 0 and builds 1 to 8; levels beyond
        // those asked for are ignored.
        const unsigned copied = have < levels ? have : levels;
        for (unsigned l = 0; l < copied; ++l)
            memcpy(out[l], bits[l], (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT3, dims, l));
        if (copied < levels) GrImageBuildMips(out, nullptr, GR_FORMAT_DXT3, dims, copied, levels, 0);
    }
    GrImageFree(bits);
    return out;
}

// Gathers everything in locals first and touches the texture only when both images and the colour
// are there, so on failure the texture keeps what it had.
unsigned Parse(TrnTileTexture* texture, unsigned bytes, const uint8_t* data) {
    if (!HasTrailer(bytes, data)) return 0;
    const uint32_t offset = ReadU32(data + bytes - 12);
    // An offset equal to bytes - 12 passes here but leaves an empty container, which the next test
    // rejects.
    if (offset > bytes - 12) return 0;
    const unsigned containerBytes = bytes - 12 - offset;
    const uint8_t* container = data + offset;
    if (!containerBytes || !RiffGetType(containerBytes, container)) return 0;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, containerBytes, container);
    unsigned variantBytes = 0, colorBytes = 0;
    void** lo = nullptr;
    if (const void* chunk = RiffChunkLock(riff, TILE_CHUNK_VARIANTS, &variantBytes)) {
        lo = DecodeDxt3(variantBytes, chunk, LTILE_TEXEL_CX, LTILE_LEVELS);
        RiffChunkUnlock(riff, TILE_CHUNK_VARIANTS);
    }
    uint16_t color = 0;
    bool hasColor = false;
    if (const void* chunk = RiffChunkLock(riff, TILE_CHUNK_COLOR, &colorBytes)) {
        // Any other size counts as no colour, and the whole file is then refused.
        if (colorBytes == 2) {
            color = (uint16_t)(((const uint8_t*)chunk)[0] | ((const uint8_t*)chunk)[1] << 8);
            hasColor = true;
        }
        RiffChunkUnlock(riff, TILE_CHUNK_COLOR);
    }
    HandleClose(riff);
    // The image part is the first offset bytes of the file. It is decoded last, only once the
    // container has proved complete, since it is the largest piece of work.
    void** hi = lo && hasColor ? DecodeDxt3(offset, data, HTILE_TEXEL_CX, HTILE_LEVELS) : nullptr;
    if (!hi) {
        MemFree(lo);
        return 0;
    }
    // Releases the images of an earlier load; from here the texture owns lo and hi.
    TrnTileTextureFree(texture);
    texture->loRes = lo;
    texture->hiRes = hi;
    texture->color = color;
    return 1;
}

void FillSolid(void* const* bits, unsigned side, unsigned levels, const uint8_t block[16]) {
    for (unsigned l = 0; l < levels; ++l) {
        // Each level is a separate buffer of n x n blocks, down to a single one.
        const unsigned n = BlocksPerSide(side, l);
        for (unsigned i = 0; i < n * n; ++i)
            memcpy((uint8_t*)bits[l] + i * DXT3_BLOCK_BYTES, block, DXT3_BLOCK_BYTES);
    }
}

// Why: names come from map data; only archive files and names inside the content may be opened, so a map
// cannot make the client read, or rewrite, any other file of the player's.
bool IsContentName(const wchar* name) {
    if (!name[0]) return false;
    // An archive path is accepted as it is; the tests below apply to plain file names only.
    if (ExtractArchiveFileId(name, nullptr)) return true;
    // Refuses names that start at a root or with a drive letter. Reading name[1] is allowed
    // because name[0] is not the terminator.
    if (name[0] == u'/' || name[0] == u'\\' || name[1] == u':') return false;
    for (const wchar* part = name; *part;) {
        const wchar* end = part;
        while (*end && *end != u'/' && *end != u'\\') ++end;
        // Only a part of exactly two dots is refused: "a/../b" fails, while "a..b" passes.
        if (end - part == 2 && part[0] == u'.' && part[1] == u'.') return false;
        part = *end ? end + 1 : end;
    }
    return true;
}

TrnTileTexture* NewTexture(const wchar* name) {
    TrnTileTexture* texture = new TrnTileTexture;
    // The + 1 stores the terminator too, so name.Ptr() works as a plain string in the comparison
    // of TrnTileSetLoad.
    texture->name.Assign(name, StrLen(name) + 1);
    return texture;
}

} // namespace

const uint8_t* TrnTileLoResSubImage(const TrnTileTexture* texture, unsigned level, unsigned k) {
    ASSERT(level < LTILE_LEVELS && k < 16 && texture->loRes);
    // Relies on the order ToVariantOrder made, where a sub-image is contiguous. At level 1 a cell
    // is 4 blocks a side, so sub-image 3 starts at 3 x 16 x 16 = 768 bytes.
    const unsigned cell = BlocksPerSide(LTILE_TEXEL_CX, level) / 4;
    return (const uint8_t*)texture->loRes[level] + k * cell * cell * DXT3_BLOCK_BYTES;
}

void TrnTileBlockTurn(const uint8_t in[16], uint8_t out[16]) {
    // Texel p becomes texel 15 - p: the alpha nibbles and the colour index fields run backwards.
    for (unsigned i = 0; i < 8; ++i) out[i] = (uint8_t)(in[7 - i] >> 4 | in[7 - i] << 4);
    // The two end colours belong to the whole block, so turning leaves them alone.
    memcpy(out + 8, in + 8, 4);
    // Rows swap end for end, and within each byte the four 2-bit indices reverse: 0x1B (0, 1, 2, 3
    // from the top bits) becomes 0xE4 (3, 2, 1, 0).
    for (unsigned i = 0; i < 4; ++i) {
        const uint8_t v = in[15 - i];
        out[12 + i] = (uint8_t)((v >> 6) | ((v >> 2) & 0x0C) | ((v << 2) & 0x30) | (v << 6));
    }
}

uint16_t TrnTileTextureMakeColor(const uint8_t block[16]) {
    const unsigned c0 = block[8] | block[9] << 8, c1 = block[10] | block[11] << 8;
    const auto expand = [](unsigned c, unsigned rgb[3]) {
        const unsigned r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        // Repeats the top bits in the low ones, so full scale stays full scale: 31 gives 248 + 7 =
        // 255.
        rgb[0] = (r << 3) + (r >> 2);
        rgb[1] = (g << 2) + (g >> 4);
        rgb[2] = (b << 3) + (b >> 2);
    };
    unsigned e0[3], e1[3], pick[3];
    expand(c0, e0);
    expand(c1, e1);
    const unsigned index = block[12] & 3;
    for (unsigned i = 0; i < 3; ++i) {
        // DXT3 always uses the four-colour palette, so the order of the two end colours is not
        // tested as it would be for DXT1. The + 1 rounds: ends of 255 and 0 give 170 and 85.
        const unsigned palette[4] = {e0[i], e1[i], (2 * e0[i] + e1[i] + 1) / 3, (e0[i] + 2 * e1[i] + 1) / 3};
        pick[i] = palette[index];
    }
    // Rounds back to 5 and 6 bits. The subtraction keeps the top value in range: 255 gives (255 -
    // 7 + 4) / 8 = 31, where 255 + 4 alone would give 32 and spill into the next field.
    const unsigned r = (pick[0] - pick[0] / 32 + 4) / 8, g = (pick[1] - pick[1] / 64 + 2) / 4,
                   b = (pick[2] - pick[2] / 32 + 4) / 8;
    return (uint16_t)(r << 11 | g << 5 | b);
}

unsigned TrnTileTextureBloat(unsigned bytes, const void* source, TArray<uint8_t>* out) {
    ASSERT(out);
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    if (!source || !bytes || !GrImageLoadFromMemory(bytes, source, &bits, nullptr, &format, &dims, &levels)) {
        LogMsg(LOG_ERROR, "TrnTileTextureBloat: not an image (%u bytes)", bytes);
        return 0;
    }
    unsigned ok = 0;
    if (format == GR_FORMAT_DXT3 && dims.x == HTILE_TEXEL_CX && dims.y == HTILE_TEXEL_CY) {
        void** chain = ImgMemAlloc(GR_FORMAT_DXT3, dims, HTILE_LEVELS, nullptr);
        // Only the top level of the source is used; its own lower levels are dropped and built
        // anew, so the chain always has all nine.
        memcpy(chain[0], bits[0], (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT3, dims, 0));
        BuildMips(chain, HTILE_TEXEL_CX, HTILE_LEVELS);
        ok = AppendFile(chain, out);
        MemFree(chain);
        if (!ok) LogMsg(LOG_ERROR, "TrnTileTextureBloat: the texture could not be encoded");
    } else {
        LogMsg(LOG_ERROR, "TrnTileTextureBloat: a %u x %u %S image, not 256 x 256 DXT3", dims.x, dims.y,
               ImgFmtGetName(format));
    }
    GrImageFree(bits);
    return ok;
}

// Needs 256 x 256 pixels. Shares FillContainerFromChain with the file path, so both give the same
// chunks, but writes no image part and no trailer.
void TrnTileFillContainer(HRiff riff, const uint32_t* pixels) {
    ASSERT(pixels);
    const Coord2u dims = Dims(HTILE_TEXEL_CX);
    const void* source[1] = {pixels};
    void** chain = ImgMemAlloc(GR_FORMAT_DXT3, dims, HTILE_LEVELS, nullptr);
    ImgBltConvert(chain, nullptr, GR_FORMAT_DXT3, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                  dims, 1, 0, nullptr);
    BuildMips(chain, HTILE_TEXEL_CX, HTILE_LEVELS);
    FillContainerFromChain(riff, chain);
    MemFree(chain);
}

unsigned TrnTileTextureLoadBytes(TrnTileTexture* texture, unsigned bytes, const void* data,
                                 TArray<uint8_t>* rewritten) {
    const uint8_t* file = (const uint8_t*)data;
    // Holds the converted file. After a conversion file points into it, so it has to live until
    // Parse is done.
    TArray<uint8_t> local;
    if (!HasTrailer(bytes, file)) {
        FileNameRec name;
        FileNameRecInit(&name, texture->name.Count() ? texture->name.Ptr() : u"");
        LogMsg(LOG_PERF, "Bloating terrain texture: '%S'", name.name);
        if (!TrnTileTextureBloat(bytes, data, &local)) {
            // On each failing path the texture is left with the white images, so a caller can use
            // it even after a 0.
            TrnTileTextureMakeSolid(texture);
            return 0;
        }
        file = local.Ptr();
        bytes = local.Count();
    }
    if (!Parse(texture, bytes, file)) {
        TrnTileTextureMakeSolid(texture);
        return 0;
    }
    // Filled only when a conversion took place and its result was read back successfully;
    // otherwise the caller's array is not touched.
    if (rewritten && local.Count()) rewritten->Assign(local.Ptr(), local.Count());
    return 1;
}

unsigned TrnTileTextureLoad(TrnTileTexture* texture, HFile file, const wchar* path, bool writeBack) {
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    TArray<uint8_t> rewritten;
    const unsigned ok = TrnTileTextureLoadBytes(texture, bytes, data, &rewritten);
    // The texture has its own decoded copies by now, so the lock is released before the same path
    // may be opened for writing.
    FileUnlock(file, data);
    // Only an archive file is rewritten: a disk file stays as the player has it.
    if (ok && writeBack && rewritten.Count() && path && ExtractArchiveFileId(path, nullptr)) {
        // Writing back is optional: if the path cannot be opened, the load still counts as a
        // success.
        if (HFile out = FileOpen(path, FILE_OPEN_WRITE, nullptr)) {
            FileWrite(out, rewritten.Ptr(), rewritten.Count());
            HandleClose(out);
        }
    }
    return ok;
}

void TrnTileTextureMakeSolid(TrnTileTexture* texture) {
    static const uint8_t s_white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Makes the call repeatable: TrnTileSetLoad calls it again for a texture that a failed load
    // already turned white.
    TrnTileTextureFree(texture);
    // Every block is the same, so the variant order needs no rearranging.
    texture->loRes = ImgMemAlloc(GR_FORMAT_DXT3, Dims(LTILE_TEXEL_CX), LTILE_LEVELS, nullptr);
    FillSolid(texture->loRes, LTILE_TEXEL_CX, LTILE_LEVELS, s_white);
    texture->hiRes = ImgMemAlloc(GR_FORMAT_DXT3, Dims(HTILE_TEXEL_CX), HTILE_LEVELS, nullptr);
    FillSolid(texture->hiRes, HTILE_TEXEL_CX, HTILE_LEVELS, s_white);
    texture->color = TILE_SOLID_COLOR;
}

// Frees the images but not the record. The pointers are cleared, so a second call does no harm,
// and hiRes may already be null once the atlas has taken it.
void TrnTileTextureFree(TrnTileTexture* texture) {
    MemFree(texture->loRes);
    MemFree(texture->hiRes);
    texture->loRes = texture->hiRes = nullptr;
}

void TrnAtlasReset(TrnTileSet* set, unsigned count) {
    if (count > MAP_TILE_MAX_COUNT) ASSERT_TEXT("count <= MAP_TILE_MAX_COUNT");
    if (set->atlas) HandleClose(set->atlas);
    set->atlas = nullptr;
    set->advU = set->advV = 0;
    set->m_advTilePos = {0, 0};
    unsigned k = 0;
    while ((1u << k) < count + 1) ++k;
    // k is the smallest power with room for count + 1 cells, the extra one being the empty cell;
    // an odd k makes the atlas wider than high. For 20 textures k = 5, giving 8 x 4 cells; for 63,
    // k = 6 and 8 x 8.
    const unsigned cols = 1u << (k - k / 2), rows = 1u << (k / 2);
    set->m_tileDims = {cols, rows};
    set->cellU = 1.0f / (float)cols;
    set->cellV = 1.0f / (float)rows;
    set->texelU = 1.0f / (float)(cols * HTILE_TEXEL_CX);
    set->texelV = 1.0f / (float)(rows * HTILE_TEXEL_CY);
    // A piece spans 111 of a quadrant's 128 texels and starts 8.5 in, leaving 8.5 on the far side
    // too. The margin keeps filtered samples off the neighbouring quadrant.
    set->pieceU = (128.0f - 17.0f) / (float)(cols * HTILE_TEXEL_CX);
    set->pieceV = (128.0f - 17.0f) / (float)(rows * HTILE_TEXEL_CY);
    for (unsigned q = 0; q < 4; ++q) {
        // Quadrant 3 with 8 columns starts at 0.5 / 8 + 8.5 / 2048 in u.
        set->pieceOrigin[q][0] = (float)(q % 2) * 0.5f / (float)cols + 8.5f / (float)(cols * HTILE_TEXEL_CX);
        set->pieceOrigin[q][1] = (float)(q / 2) * 0.5f / (float)rows + 8.5f / (float)(rows * HTILE_TEXEL_CY);
    }
    // Without an interactive context the atlas stays null, yet the cell layout is still worked out
    // in full.
    if (PropIsInteractive()) {
        const GrImageDims dims = {cols * HTILE_TEXEL_CX, rows * HTILE_TEXEL_CY};
        set->atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, &dims, TILE_ATLAS_LEVELS, ATLAS_FLAGS);
    }
    // Cell 0 is fully transparent: a layer a tile does not use samples it.
    static const uint8_t s_empty[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};
    TrnTileTexture empty;
    empty.hiRes = ImgMemAlloc(GR_FORMAT_DXT3, Dims(HTILE_TEXEL_CX), HTILE_LEVELS, nullptr);
    FillSolid(empty.hiRes, HTILE_TEXEL_CX, HTILE_LEVELS, s_empty);
    // Has to be the first add after the position was reset, which is what puts it in cell 0. It
    // also frees the image, so the local record needs no clean-up.
    TrnAtlasAdd(set, &empty);
    set->emptyU = empty.atlasU;
    set->emptyV = empty.atlasV;
    set->emptyCenterU = empty.atlasU + set->cellU / 2;
    set->emptyCenterV = empty.atlasV + set->cellV / 2;
}

void TrnAtlasAdd(TrnTileSet* set, TrnTileTexture* texture) {
    // Once the last cell is used y equals the row count, so one add too many stops at these
    // checks.
    if (!(set->m_advTilePos.x < set->m_tileDims.x)) ASSERT_TEXT("m_advTilePos.x < m_tileDims.x");
    if (!(set->m_advTilePos.y < set->m_tileDims.y)) ASSERT_TEXT("m_advTilePos.y < m_tileDims.y");
    texture->atlasU = set->advU;
    texture->atlasV = set->advV;
    // With no atlas the copy is skipped, but the image is still released and the position still
    // advances.
    if (set->atlas && texture->hiRes) {
        const GrImageDims dims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
        // The image is copied whole, levels one after another, into a block sized once.
        unsigned total = 0;
        for (unsigned l = 0; l < HTILE_LEVELS; ++l)
            total += (unsigned)ImgCalcFormatLevelSize(GR_FORMAT_DXT3, Dims(HTILE_TEXEL_CX), l);
        TArray<uint8_t> flat;
        flat.SetAlloc(total);
        for (unsigned l = 0; l < HTILE_LEVELS; ++l)
            flat.Add((const uint8_t*)texture->hiRes[l],
                     (unsigned)ImgCalcFormatLevelSize(GR_FORMAT_DXT3, Dims(HTILE_TEXEL_CX), l));
        HGrTexture cell = GrTextureCreate(flat.Ptr(), GR_FORMAT_DXT3, &dims, HTILE_LEVELS, CELL_FLAGS & ~1u);
        // The copy wants texels, not texture coordinates: cell (2, 1) is at (512, 256).
        const GrPixel at = {(int32_t)(set->m_advTilePos.x * HTILE_TEXEL_CX),
                            (int32_t)(set->m_advTilePos.y * HTILE_TEXEL_CY)};
        GrTextureCopy(set->atlas, &at, cell, 0);
        HandleClose(cell);
    }
    MemFree(texture->hiRes);
    texture->hiRes = nullptr;
    // Cells fill row by row. m_advTilePos and advU, advV describe the same cell and must move
    // together.
    if (++set->m_advTilePos.x < set->m_tileDims.x) {
        set->advU += set->cellU;
    } else {
        set->m_advTilePos.x = 0;
        ++set->m_advTilePos.y;
        set->advU = 0;
        set->advV += set->cellV;
    }
}

void TrnTileSetFree(TrnTileSet* set) {
    // Walks owned, not textures: the latter only borrows its pointers and may hold one twice,
    // which would delete it twice.
    for (unsigned i = 0; i < set->owned.Count(); ++i) {
        TrnTileTextureFree(set->owned[i]);
        delete set->owned[i];
    }
    set->owned.Clear();
    set->textures.Clear();
    if (set->atlas) HandleClose(set->atlas);
    set->atlas = nullptr;
}

void TrnTileSetLoad(TrnTileSet* set, unsigned count, const wchar* const* names, TArray<uint16_t>* colors,
                    bool writeBack) {
    if (count > MAP_TILE_MAX_COUNT) {
        // Tile ids past the atlas read as the white fallback (blending bounds its lookups).
        LogMsg(LOG_ERROR, "Terrain: %u tile textures, only the first %u are used.", count,
               MAP_TILE_MAX_COUNT);
        count = MAP_TILE_MAX_COUNT;
    }
    static const wchar s_solid[] = u"SolidWhite";
    // An empty list still gets one slot, so textures and colors are never empty after a load.
    const unsigned slots = count ? count : 1;
    set->textures.SetCount(slots);
    // Must come before the loop: it closes the old atlas, sizes the new one and sets the position
    // that TrnAtlasAdd continues from.
    TrnAtlasReset(set, slots);
    colors->SetCount(slots);
    for (unsigned i = 0; i < slots; ++i) {
        const wchar* name = count ? names[i] : s_solid;
        TrnTileTexture* texture = nullptr;
        for (unsigned k = 0; k < set->owned.Count() && !texture; ++k)
            if (!StrCmpI(set->owned[k]->name.Ptr(), name)) texture = set->owned[k];
        if (!texture) {
            texture = NewTexture(name);
            // Owned before it is loaded, so the set frees it whatever the load gives.
            set->owned.Add(texture);
            unsigned ok = 0;
            // With an empty list no file is looked for, and the white texture is made without an
            // Error line.
            if (count && IsContentName(name)) {
                if (HFile file = FileOpen(name, FILE_OPEN_READ, nullptr)) {
                    ok = TrnTileTextureLoad(texture, file, name, writeBack);
                    HandleClose(file);
                }
            }
            // Covers a refused name, a file that does not open and one that does not parse alike.
            if (!ok) {
                TrnTileTextureMakeSolid(texture);
                if (count) {
                    FileNameRec rec;
                    FileNameRecInit(&rec, name);
                    LogMsg(LOG_ERROR, "Terrain texture '%S' failed to load.Solid texture substituted.",
                           rec.name);
                }
            }
        }
        set->textures[i] = texture;
        // Slot i is added in list order, after the empty cell. hiRes is gone after this call;
        // loRes and the colour stay with the record.
        TrnAtlasAdd(set, texture);
        (*colors)[i] = texture->color;
    }
}
