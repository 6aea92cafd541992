// TrnImport.cpp: the eleven steps of the terrain payload, once to bloat its stripped form and once to import
// its bloated form. Every length comes from the data, so every read is checked against the end first.
#include "Engine/Map/Terrain/TrnImport.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnLight.h"
#include "Engine/Map/Terrain/TrnTexture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Progress weights: entry i is pushed around kSteps[i], so a step that is added, dropped or moved
// needs the same change here. The import has its own table below.
constexpr float kStepCosts[11] = {0.04f, 0.10f, 0.10f, 0.10f, 0.10f, 0.10f,
                                  0.10f, 0.10f, 0.10f, 0.04f, 0.04f};
constexpr float kImportCosts[11] = {0.04f, 0.10f, 0.10f, 0.10f, 0.10f, 0.10f,
                                    0.10f, 0.12f, 0.12f, 0.04f, 0.12f};
// This bounds the product of the sides, not each side: 4,096 x 4,096 cells just pass, and so do
// 8,192 x 2,048.
constexpr uint64_t kMaxImportCells = 16777216;
constexpr float kMaxAngle = 1.5707963705062866f;
// Byte sums of the fields read and written below: the bloated header is six 4-byte values and a
// 2-byte colour, the stripped one 4 + 1 + 2 + 1 + 1, the shine 1 + 4 x 4.
constexpr unsigned kHeaderBytes = 26, kStripHeaderBytes = 9, kShineBytes = 17;

// Marks and shine share tag 3. Only the fixed step order tells them apart: marks come before the
// intensity and shadows, shine after them.
enum Tag : unsigned {
    TAG_HEADER = 0,
    TAG_HEIGHTS = 1,
    TAG_TILE_IDS = 2,
    TAG_MARKS = 3,
    TAG_SHINE = 3,
    TAG_TILE_KINDS = 4,
    TAG_TILE_TYPES = 5,
    TAG_SHADOWS = 7,
    TAG_INTENSITY = 9,
    TAG_END = 255,
};

// A read position in borrowed data. U32 and F32 do not check the end themselves, so a Has that
// covers them must come first.
struct Cursor {
    const uint8_t* at;
    const uint8_t* end;
    // Compares with the bytes left instead of forming at + bytes, so a huge length from the data
    // cannot wrap. It relies on at never passing end.
    bool Has(uint64_t bytes) const { return bytes <= (uint64_t)(end - at); }
    uint32_t U32() {
        uint32_t v;
        // Values sit at odd offsets in the payload, so they are copied out instead of read through
        // a cast pointer.
        memcpy(&v, at, 4);
        at += 4;
        return v;
    }
    float F32() {
        float v;
        memcpy(&v, at, 4);
        at += 4;
        return v;
    }
};

void Append32(TArray<uint8_t>* out, uint32_t v) {
    out->Add((const uint8_t*)&v, 4);
}

void AppendF32(TArray<uint8_t>* out, float v) {
    out->Add((const uint8_t*)&v, 4);
}

// ---- Bloat ----

// Makes room for more bytes at the end of out, at least doubling the capacity. Why: past its doubling
// range an array grows by about what is added, so heights and shadows appended chunk by chunk were copied
// again at every chunk; doubling keeps the output within twice what the decode has reached.
void Reserve(TArray<uint8_t>* out, unsigned more) {
    // With 9,000 of 10,000 bytes used and 4,096 more wanted, needed is 13,096 and the capacity
    // becomes 20,000. The sum is 64-bit so that it cannot wrap.
    const uint64_t needed = (uint64_t)out->Count() + more;
    if (needed <= out->Alloc() || needed > ArrayMaxCount(1)) return; // the last case is left to Add
    uint64_t alloc = 2 * (uint64_t)out->Alloc();
    if (alloc < needed) alloc = needed;
    if (alloc > ArrayMaxCount(1)) alloc = ArrayMaxCount(1);
    out->SetAlloc((unsigned)alloc);
}

// Carries results from step to step: BloatHeader sets dims and angle, BloatHeights sets heightsAt,
// and BloatIntensity needs all three.
struct BloatState {
    TrnImportContext context;
    TrnDims dims;
    float angle;
    // Kept as an offset, not a pointer, because later appends may move the output's storage.
    unsigned heightsAt; // offset of the heights in the output
    Cursor in;
    TArray<uint8_t>* out;
};

// A step moves s.in past what it read and returns 1, or returns 0 to end the whole run.
typedef unsigned (*FBloatStep)(BloatState& s);

unsigned BloatMagic(BloatState& s) {
    if (!s.in.Has(8)) return 0;
    if (s.in.U32() != TERRAIN_IMPORT_MAGIC || s.in.U32() != TERRAIN_IMPORT_VERSION) return 0;
    Append32(s.out, TERRAIN_IMPORT_MAGIC);
    Append32(s.out, TERRAIN_IMPORT_VERSION);
    return 1;
}

unsigned BloatHeader(BloatState& s) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &s.in.at, s.in.end, TAG_HEADER, nullptr) ||
        !s.in.Has(kStripHeaderBytes))
        return 0;
    // Packed fields from the low bit: 6 bits of view radius in chunks, 2 bits that must be 2, 8
    // bits of cell size that must be 96, then chunk rows less one and chunk columns less one, 8
    // bits each.
    const uint32_t packed = s.in.U32();
    const uint8_t sun = s.in.at[0];
    uint16_t shadow;
    memcpy(&shadow, s.in.at + 1, 2);
    const uint8_t ambient = s.in.at[3], diffuse = s.in.at[4];
    s.in.at += 5;
    if (((packed >> 6) & 3) != 2 || ((packed >> 8) & 0xFF) != XY_DIST) return 0;
    // A stored 3 means 4 chunks, so 128 cells. For the rows, a stored 255 wraps to 0 and is
    // refused just below, while 255 columns give 8,192 cells.
    s.dims = {32 * (((packed >> 24) & 0xFF) + 1), 32 * ((((packed >> 16) & 0xFF) + 1) % 256)};
    // Map data must agree with the map it came with; a grid needs a chunk in each direction.
    const MathRect& r = s.context.mapRect;
    if (!s.dims.y || (float)(s.dims.x * XY_DIST) != r.x1 - r.x0 ||
        (float)(s.dims.y * XY_DIST) != r.y1 - r.y0) {
        LogMsg(LOG_ERROR, "Terrain: %u x %u cells do not fit the map rectangle.", s.dims.x, s.dims.y);
        return 0;
    }
    // Maps the byte linearly to radians: 127 gives about 0.785, an eighth of a turn, and 254 about
    // 1.571, a quarter.
    s.angle = (float)sun * 282.74334716796875f / 45720.0f;
    // The length is written ahead of the contents, so the seven appends below must add up to
    // kHeaderBytes.
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_HEADER, kHeaderBytes, nullptr, s.out);
    Append32(s.out, s.dims.x);
    Append32(s.out, s.dims.y);
    // The radius goes out in world units, 3,072 per chunk; ImportHeader divides it back into
    // chunks.
    AppendF32(s.out, (float)((packed & 0x3F) * XY_DIST * CHUNK_SIZE));
    AppendF32(s.out, s.angle);
    s.out->Add((const uint8_t*)&shadow, 2);
    // Light levels are bytes over the range 0 to 2: 51 becomes 0.4 and 255 becomes 2.
    AppendF32(s.out, (float)ambient * 2 / 255);
    AppendF32(s.out, (float)diffuse * 2 / 255);
    return 1;
}

unsigned BloatHeights(BloatState& s) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &s.in.at, s.in.end, TAG_HEIGHTS, nullptr)) return 0;
    const unsigned cells = s.dims.x * s.dims.y;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_HEIGHTS, cells * 4, nullptr, s.out);
    // Taken after the record head is written, so it points at the first height itself.
    s.heightsAt = s.out->Count();
    TrnBitReader reader;
    // One reader serves all chunks, because its position must carry over from one chunk's code to
    // the next.
    TrnBitReaderOpen(&reader, s.in.at, (unsigned)(s.in.end - s.in.at));
    // Chunk by chunk, so that the output only grows as far as the code really reaches.
    float chunk[TRN_CHUNK_CELLS];
    for (unsigned i = 0; i < cells / TRN_CHUNK_CELLS; ++i) {
        if (!TrnHeightDecode(CHUNK_SIZE, CHUNK_SIZE, &reader, chunk)) return 0;
        Reserve(s.out, sizeof(chunk));
        s.out->Add((const uint8_t*)chunk, sizeof(chunk));
    }
    // The coded heights come without a length, so only the reader knows where the next record
    // starts.
    s.in.at += TrnBitBytesConsumed(&reader);
    return 1;
}

// Copies a record whose contents are the same in both forms. The stripped head gives no length
// here, so the caller works out bytes, from dims or as a constant.
unsigned BloatCopy(BloatState& s, unsigned tag, unsigned bytes) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &s.in.at, s.in.end, tag, nullptr) || !s.in.Has(bytes)) return 0;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, bytes, nullptr, s.out);
    s.out->Add(s.in.at, bytes);
    s.in.at += bytes;
    return 1;
}

unsigned BloatTileIds(BloatState& s) {
    return BloatCopy(s, TAG_TILE_IDS, s.dims.x * s.dims.y);
}

unsigned BloatList(BloatState& s, unsigned tag) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &s.in.at, s.in.end, tag, nullptr) || !s.in.Has(1)) return 0;
    TrnBitReader reader;
    TrnBitReaderOpen(&reader, s.in.at, (unsigned)(s.in.end - s.in.at));
    const unsigned count = TrnBitRead(&reader, 8);
    // An empty list would leave out a record that the import needs; a width of 0 cannot hold values.
    if (!count) {
        LogMsg(LOG_ERROR, "Terrain: empty tile list %u.", tag);
        return 0;
    }
    const unsigned k = TrnBitRead(&reader, 3);
    // The list takes 8 bits of count, 3 of width and k per value, rounded up to whole bytes; 18 is
    // those 11 bits plus 7 for rounding. Five values of 4 bits take 31 bits: (20 + 18) / 8 = 4
    // bytes.
    if (!k || !s.in.Has((k * count + 18) / 8)) return 0;
    // The count is read from 8 bits, so at most 255 entries are used.
    uint8_t values[256];
    for (unsigned i = 0; i < count; ++i) values[i] = (uint8_t)TrnBitRead(&reader, k);
    s.in.at += (k * count + 18) / 8;
    // The bloated list is a count byte and then one byte per value, whatever width the values were
    // packed in.
    MsChunkWrite(MAP_STAGE_BLOAT, tag, count + 1, nullptr, s.out);
    s.out->Add((uint8_t)count);
    s.out->Add(values, count);
    return 1;
}

unsigned BloatKinds(BloatState& s) {
    return BloatList(s, TAG_TILE_KINDS);
}

unsigned BloatTypes(BloatState& s) {
    return BloatList(s, TAG_TILE_TYPES);
}

unsigned BloatMarks(BloatState& s) {
    // Two bits per cell make four cells a byte; 128 x 64 cells take 2,048 bytes.
    return BloatCopy(s, TAG_MARKS, s.dims.x * s.dims.y / 4);
}

unsigned BloatIntensity(BloatState& s) {
    const unsigned cells = s.dims.x * s.dims.y;
    // The stripped form has no intensity record; it is worked out from the decoded heights. They
    // are copied first because TrnComputeIntensity is handed s.out as well, and growing that array
    // could move the heights while they are being read.
    std::vector<float> heights(cells);
    memcpy(heights.data(), s.out->Ptr() + s.heightsAt, (size_t)cells * 4);
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_INTENSITY, cells, nullptr, s.out);
    // The light direction lies in the X-Z plane: angle 0 gives (1, 0, 0), a quarter turn about (0,
    // 0, 1).
    TrnComputeIntensity(s.dims.x, s.dims.y, {cosf(s.angle), 0, sinf(s.angle)}, heights.data(), s.out);
    return 1;
}

unsigned BloatShadows(BloatState& s) {
    const unsigned chunks = (s.dims.x / CHUNK_SIZE) * (s.dims.y / CHUNK_SIZE);
    // The shadow record is optional in the stripped form. Without it each chunk still gets a zero
    // length and a clear mask, since ImportShadows expects an entry for every chunk.
    const bool present = MsChunkRead(MAP_STAGE_STRIP, &s.in.at, s.in.end, TAG_SHADOWS, nullptr);
    unsigned sizeAt;
    // The total is unknown until the last chunk, so a length of 0 is written now and sizeAt lets
    // MsChunkWriteEnd fill it in.
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_SHADOWS, 0, &sizeAt, s.out);
    static const uint8_t s_clearMask[TRN_SHADOW_MASK_BYTES] = {};
    for (unsigned i = 0; i < chunks; ++i) {
        Reserve(s.out, 4 + TRN_SHADOW_MASK_BYTES);
        if (!present) {
            Append32(s.out, 0);
            s.out->Add(s_clearMask, TRN_SHADOW_MASK_BYTES);
            continue;
        }
        if (!s.in.Has(4)) return 0;
        const uint32_t n = s.in.U32();
        // The sum is 64-bit: a length near 2^32 would otherwise wrap to a small number and pass.
        if (!s.in.Has((uint64_t)n + TRN_SHADOW_MASK_BYTES)) return 0;
        Reserve(s.out, 4 + n + TRN_SHADOW_MASK_BYTES);
        Append32(s.out, n);
        s.out->Add(s.in.at, n + TRN_SHADOW_MASK_BYTES);
        s.in.at += n + TRN_SHADOW_MASK_BYTES;
    }
    MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeAt, s.out);
    return 1;
}

unsigned BloatShine(BloatState& s) {
    // Shine is optional, so the tag byte is looked at without being consumed. If it is another
    // tag, the step succeeds and leaves the cursor for BloatEnd.
    if (!s.in.Has(1) || s.in.at[0] != TAG_SHINE) return 1;
    return BloatCopy(s, TAG_SHINE, kShineBytes);
}

unsigned BloatEnd(BloatState& s) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &s.in.at, s.in.end, TAG_END, nullptr)) return 0;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_END, 0, nullptr, s.out);
    return 1;
}

// ---- Import ----

struct ImportState {
    TrnImportContext context;
    uint32_t flags;
    Cursor in;
    TrnTerrain* terrain;
};

typedef unsigned (*FImportStep)(ImportState& s);

// Reads a bloated head of tag whose contents fit before the end.
bool Head(ImportState& s, unsigned tag, uint32_t* size = nullptr) {
    uint32_t bytes;
    // Only ImportShadows asks for the record's length. The other steps work out what they need and
    // check it with Has, as the length in the head need not match.
    if (!MsChunkRead(MAP_STAGE_BLOAT, &s.in.at, s.in.end, tag, &bytes)) return false;
    if (size) *size = bytes;
    return true;
}

unsigned ImportMagic(ImportState& s) {
    return s.in.Has(8) && s.in.U32() == TERRAIN_IMPORT_MAGIC && s.in.U32() == TERRAIN_IMPORT_VERSION;
}

unsigned ImportHeader(ImportState& s) {
    if (!Head(s, TAG_HEADER) || !s.in.Has(kHeaderBytes)) return 0;
    // Braced initialisers are evaluated left to right, so the first value read is x and the second
    // y.
    const TrnDims dims = {s.in.U32(), s.in.U32()};
    const float radius = s.in.F32(), angle = s.in.F32();
    uint16_t shadow;
    memcpy(&shadow, s.in.at, 2);
    s.in.at += 2;
    const float ambient = s.in.F32(), diffuse = s.in.F32();
    if (!dims.x || !dims.y || dims.x % CHUNK_SIZE || dims.y % CHUNK_SIZE) return 0;
    // Multiplied in 64 bits, since 65,536 x 65,536 would come to 0 in 32.
    if ((uint64_t)dims.x * dims.y > kMaxImportCells) return 0;
    if (!std::isfinite(radius) || !std::isfinite(ambient) || !std::isfinite(diffuse)) return 0;
    // The conditions are negated so that a NaN angle, which fails every comparison, is refused
    // too.
    if (!(radius >= 0) || !(angle >= 0 && angle <= kMaxAngle)) return 0;
    // Why: the map reads the grids over its own rectangle; a terrain of other dimensions would be read past
    // its edges, so a loaded copy is held to the same rule as the data it was bloated from.
    const MathRect& r = s.context.mapRect;
    if ((float)(dims.x * XY_DIST) != r.x1 - r.x0 || (float)(dims.y * XY_DIST) != r.y1 - r.y0) {
        LogMsg(LOG_ERROR, "Terrain: %u x %u cells do not fit the map rectangle.", dims.x, dims.y);
        return 0;
    }
    // The heights come next: make sure they are all there before allocating the grids.
    if (!s.in.Has(MS_CHUNK_HEADER_BYTES + (uint64_t)dims.x * dims.y * 4)) return 0;
    s.terrain = TrnAlloc(dims, s.context.mapRect, s.flags);
    TrnTexParams& tex = s.terrain->tex;
    // Rounds to the nearest chunk and keeps at least 3: 11,000 units are about 3.58 chunks and
    // give 4, while 5,000 give 2 and are raised to 3.
    const long chunks = lroundf(radius / (float)(XY_DIST * CHUNK_SIZE));
    tex.viewRadius = chunks > 3 ? (unsigned)(chunks < 0xFFFF ? chunks : 0xFFFF) : 3;
    s.terrain->update.viewRadius = tex.viewRadius;
    tex.ambientLevel = ambient > 0.01f ? ambient : 0.01f;
    tex.lightAngle = angle;
    tex.shadowColor565 = shadow;
    tex.diffuseLevel = diffuse > 0.01f ? diffuse : 0.01f;
    return 1;
}

template <typename T> unsigned ImportGrid(ImportState& s, unsigned tag, TBlockGrid<T>& grid) {
    // LoadBlocks gets no length, so this size must be checked before it is called.
    const uint64_t bytes = (uint64_t)s.terrain->dims.x * s.terrain->dims.y * sizeof(T);
    if (!Head(s, tag) || !s.in.Has(bytes)) return 0;
    grid.LoadBlocks(s.in.at);
    s.in.at += bytes;
    return 1;
}

unsigned ImportHeights(ImportState& s) {
    if (!ImportGrid(s, TAG_HEIGHTS, s.terrain->mapMgr.heights)) return 0;
    // Heights beyond any float would poison every range and normal built from them.
    const TBlockGrid<float>& g = s.terrain->mapMgr.heights;
    // Checking the interior is enough: LoadBlocks fills the edge cells with copies of interior
    // ones.
    for (unsigned y = 0; y < g.h; ++y)
        for (unsigned x = 0; x < g.w; ++x)
            if (!std::isfinite(g.At(x, y))) return 0;
    TrnMapCalcHeightRanges(s.terrain);
    return 1;
}

unsigned ImportTileIds(ImportState& s) {
    return ImportGrid(s, TAG_TILE_IDS, s.terrain->mapMgr.tileIds);
}

// Leaves the cursor on the first value, with count bytes known to be there; the caller must step
// over them.
unsigned ImportList(ImportState& s, unsigned tag, unsigned* count) {
    if (!Head(s, tag) || !s.in.Has(1)) return 0;
    *count = s.in.at[0];
    if (!s.in.Has(1 + *count)) return 0;
    ++s.in.at;
    return 1;
}

unsigned ImportKinds(ImportState& s) {
    unsigned count;
    if (!ImportList(s, TAG_TILE_KINDS, &count)) return 0;
    TrnMapSetTileKinds(s.terrain, count, s.in.at);
    s.in.at += count;
    return 1;
}

unsigned ImportTypes(ImportState& s) {
    unsigned count;
    if (!ImportList(s, TAG_TILE_TYPES, &count)) return 0;
    uint32_t types[256];
    // Keeps the low 7 bits, so 0x85 is stored as 5.
    for (unsigned i = 0; i < count; ++i) types[i] = s.in.at[i] & 0x7F;
    TrnMapSetTileTypes(s.terrain, count, types);
    s.in.at += count;
    return 1;
}

unsigned ImportMarks(ImportState& s) {
    const TrnDims dims = s.terrain->dims;
    const unsigned rowBytes = dims.x / 4;
    if (!Head(s, TAG_MARKS) || !s.in.Has((uint64_t)dims.x * dims.y / 4)) return 0;
    uint8_t* marks = s.terrain->mapMgr.marks.Ptr();
    // The data runs chunk by chunk, but marks is stored in whole map rows. Each chunk row is 32
    // cells of 2 bits, so 8 bytes. On a map 64 cells wide a row takes 16 bytes, and row 2 of the
    // second chunk goes to 2 x 16 + 8 = 40.
    for (unsigned by = 0; by < dims.y / CHUNK_SIZE; ++by)
        for (unsigned bx = 0; bx < dims.x / CHUNK_SIZE; ++bx)
            for (unsigned r = 0; r < CHUNK_SIZE; ++r, s.in.at += 8)
                memcpy(marks + (size_t)(by * CHUNK_SIZE + r) * rowBytes + bx * 8, s.in.at, 8);
    return 1;
}

unsigned ImportIntensity(ImportState& s) {
    return ImportGrid(s, TAG_INTENSITY, s.terrain->mapMgr.intensity);
}

unsigned ImportShadows(ImportState& s) {
    uint32_t size;
    if (!Head(s, TAG_SHADOWS, &size)) return 0;
    TrnShadowStore& store = s.terrain->mapMgr.shadows;
    const unsigned chunks = store.records.Count();
    // The lengths alone take 4 bytes per chunk; a smaller record cannot hold them.
    if (size < 4ull * chunks) return 0;
    // An upper limit for the codes: size also covers the masks, and only the lengths are taken
    // off. The loop refuses data whose codes add up to more.
    const uint32_t maxBytes = size - 4 * chunks;
    store.m_shadowData.SetAlloc(maxBytes, 0);
    std::vector<uint32_t> offsets(chunks); // the data pointers once the codes stop moving
    for (unsigned i = 0; i < chunks; ++i) {
        if (!s.in.Has(4)) return 0;
        const uint32_t n = s.in.U32();
        if (!s.in.Has((uint64_t)n + TRN_SHADOW_MASK_BYTES)) return 0;
        if ((uint64_t)store.m_shadowData.Count() + n > maxBytes) return 0;
        store.records[i].length = n;
        offsets[i] = store.m_shadowData.Count();
        store.m_shadowData.Add(s.in.at, n);
        s.in.at += n;
        memcpy(store.records[i].mask, s.in.at, TRN_SHADOW_MASK_BYTES);
        s.in.at += TRN_SHADOW_MASK_BYTES;
    }
    // Pointers are set only after the last Add, as growth could have moved the codes. If no
    // storage was ever made, they are null.
    for (unsigned i = 0; i < chunks; ++i)
        store.records[i].data = store.m_shadowData.Ptr() ? store.m_shadowData.Ptr() + offsets[i] : nullptr;
    return 1;
}

unsigned ImportShine(ImportState& s) {
    if (!s.in.Has(1) || s.in.at[0] != TAG_SHINE) return 1;
    if (!Head(s, TAG_SHINE) || !s.in.Has(kShineBytes)) return 0;
    ++s.in.at; // byte 0 carries nothing the terrain uses
    const float normalScale = s.in.F32(), height = s.in.F32(), scale = s.in.F32(), strength = s.in.F32();
    // All four values are checked before any is stored.
    if (!std::isfinite(normalScale) || !std::isfinite(height) || !std::isfinite(scale) ||
        !std::isfinite(strength))
        return 0;
    TrnTexParams& tex = s.terrain->tex;
    tex.shineNormalScale = normalScale;
    tex.shineHeight = height;
    tex.shineScale = scale;
    tex.shineStrength = strength;
    return 1;
}

unsigned ImportEnd(ImportState& s) {
    return Head(s, TAG_END) ? 1 : 0;
}

// Splits deps into the shine texture (with flags bit 0x8) and the tile textures.
void TakePaths(TrnTerrain* terrain, uint32_t flags, const TArray<wchar>* deps) {
    TrnTexParams& tex = terrain->tex;
    if (!deps) return;
    const wchar* p = deps->Ptr();
    const wchar* end = p + deps->Count();
    bool first = true;
    // An empty name ends the list, even if more text follows it.
    while (p < end && *p) {
        const wchar* name = p;
        while (p < end && *p) ++p;
        if (p == end) break; // an unterminated name is not a path
        // The count includes the terminating zero, which keeps the names in tileTextures apart.
        const unsigned chars = (unsigned)(p - name) + 1;
        // For the names a, b, c with bit 0x8 set, a becomes the shine texture and b and c the tile
        // textures, with a count of 2; without the bit all three are tile textures.
        if (first && (flags & 0x8)) {
            tex.shineTexture.Assign(name, chars);
        } else {
            tex.tileTextures.Add(name, chars);
            ++tex.tileTextureCount;
        }
        first = false;
        ++p;
    }
}

} // namespace

unsigned TrnDataBloat(const TrnImportContext& context, unsigned stripDataLength, const void* stripData,
                      MsProgress* progress, TArray<uint8_t>* buffer) {
    ASSERT(!stripDataLength || stripData);
    ASSERT(buffer);
    // The order is that of the records in the payload, and it also meets the steps' needs: dims
    // come first, and heights before intensity.
    static const FBloatStep kSteps[11] = {BloatMagic,   BloatHeader, BloatHeights, BloatTileIds,
                                          BloatKinds,   BloatTypes,  BloatMarks,   BloatIntensity,
                                          BloatShadows, BloatShine,  BloatEnd};
    BloatState s = {
        context, {}, 0, 0, {(const uint8_t*)stripData, (const uint8_t*)stripData + stripDataLength}, buffer};
    for (unsigned i = 0; i < 11; ++i) {
        if (progress) progress->Push(kStepCosts[i]);
        const unsigned ok = kSteps[i](s);
        // Popped before the result is tested, so that a failed step leaves the progress balanced.
        // On failure buffer keeps whatever was appended so far.
        if (progress) progress->Pop();
        if (!ok) {
            LogMsg(LOG_ERROR, "Terrain: Failed to bloat data (step %u).", i);
            return 0;
        }
    }
    return 1;
}

TrnTerrain* TrnImport(const TrnImportContext& context, uint32_t flags, unsigned bloatDataLength,
                      const void* bloatData, const TArray<wchar>* deps, MsProgress* progress) {
    ASSERT(!bloatDataLength || bloatData);
    static const FImportStep kSteps[11] = {ImportMagic,   ImportHeader, ImportHeights, ImportTileIds,
                                           ImportKinds,   ImportTypes,  ImportMarks,   ImportIntensity,
                                           ImportShadows, ImportShine,  ImportEnd};
    ImportState s = {
        context, flags, {(const uint8_t*)bloatData, (const uint8_t*)bloatData + bloatDataLength}, nullptr};
    for (unsigned i = 0; i < 11; ++i) {
        if (progress) progress->Push(kImportCosts[i]);
        const unsigned ok = kSteps[i](s);
        if (progress) progress->Pop();
        if (!ok) {
            // The first two steps can fail before there is a terrain to free.
            if (s.terrain) TrnFree(s.terrain);
            LogMsg(LOG_ERROR, "Terrain: Failed to import data.");
            return nullptr;
        }
    }
    // Paths are taken once all steps have succeeded, and before TrnTexApplyParams, so that it
    // finds tex complete. The caller then owns the terrain.
    TakePaths(s.terrain, flags, deps);
    TrnTexApplyParams(s.terrain);
    return s.terrain;
}
