// CompassMap.cpp: the minimap's ring texture: the window that follows the centre in steps of 32 texels, the
// strips a move exposes filled block by block from the mission's own image, the world's chunk images (four
// kept) or the default tile, and the black disc that shows the texture turned with the compass.
#include "Vq/Ui/Game/Compass/CompassMap.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps the map around the compass centre in a ring texture and shows it on a disc. Texel (x, y),
// counted from the map's top left corner with y downwards, is stored at x and y modulo the texture
// size, so a moving window rewrites just the strips it uncovers. CompassMap::Update asks Scroll to
// move the window; Scroll passes uncovered strips to FillRect, which picks a source and copies
// blocks into m_bits. If Scroll reports a change, Update makes a new texture from them. Turning
// and fine movement are left to the disc's texture transform.
constexpr unsigned CM_BLOCK_BYTES = 8;
// A DXT1 block holds 4 x 4 texels, so this is the number of blocks in a row of the ring texture.
constexpr unsigned CM_TEXTURE_BLOCKS = COMPASS_MAP_TEXTURE / 4;
constexpr uint32_t CM_MATERIAL_FLAGS = 0x020003E0;
constexpr unsigned CM_CATEGORY = 6;
constexpr uint32_t CM_DISC_COLOUR = 0xFF000000;

// The % operator keeps the sign of the value: -5 % 32 is -5, which is raised to 27 here. n must be
// positive.
int32_t CmMod(int32_t value, int32_t n) {
    // Why non-negative: near the map's left or top edge the window reaches below texel 0.
    const int32_t m = value % n;
    return m < 0 ? m + n : m;
}

// Rounds towards minus infinity, also below zero: with step 32, 40 gives 32 and -5 gives -32.
int32_t CmFloorTo(int32_t value, int32_t step) {
    return value - CmMod(value, step);
}

// A value already on a step stays: with step 32, 64 gives 64, 65 gives 96 and -5 gives 0.
int32_t CmCeilTo(int32_t value, int32_t step) {
    const int32_t m = CmMod(value, step);
    return m ? value + (step - m) : value;
}

bool CmEmpty(const CompassTexRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

// Both edges are clamped, so a rect wholly outside collapses to an empty one on the nearest edge
// instead of turning inside out: 10..20 clipped into 30..40 becomes 30..30.
CompassTexRect CmClip(const CompassTexRect& r, const CompassTexRect& into) {
    CompassTexRect c = r;
    c.x0 = std::max(into.x0, std::min(c.x0, into.x1));
    c.x1 = std::max(into.x0, std::min(c.x1, into.x1));
    c.y0 = std::max(into.y0, std::min(c.y0, into.y1));
    c.y1 = std::max(into.y0, std::min(c.y1, into.y1));
    return c;
}

bool CmInside(const CompassTexRect& inner, const CompassTexRect& outer) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

bool CmIsPowerOfTwo(uint32_t v) {
    // Subtracting 1 flips the lowest set bit and those below it, so the result is 0 for a single
    // bit: 64 & 63 is 0, 48 & 47 is 32. Zero is refused separately.
    return v && !(v & (v - 1));
}

// Calls f for the parts of outer outside inner (inner clamped into outer first): the strip above (full
// width), below (full width) and, when inner has rows, left and right of it (its rows). Empty parts are
// skipped.
template <typename F> void CmForEachOutside(const CompassTexRect& outer, const CompassTexRect& innerRect, F f) {
    const CompassTexRect inner = CmClip(innerRect, outer);
    // The parts do not overlap, so no block is filled twice. For an outer rect of 0..128 both ways
    // and an inner one reaching from x 32 past the right edge over all rows, just the left strip
    // 0..32 remains. An inner rect without rows leaves the upper and lower strips, which together
    // make up the whole outer rect.
    const CompassTexRect parts[4] = {
        {outer.x0, outer.y0, outer.x1, inner.y0},
        {outer.x0, inner.y1, outer.x1, outer.y1},
        {outer.x0, inner.y0, inner.x0, inner.y1},
        {inner.x1, inner.y0, outer.x1, inner.y1},
    };
    const bool rows = inner.y1 > inner.y0;
    for (unsigned i = 0; i < 4; ++i)
        if (!CmEmpty(parts[i]) && (i < 2 || rows)) f(parts[i]);
}

// Blocks of an image's side (a DXT1 image of a side below 4 is one block).
uint32_t CmBlocks(uint32_t side) {
    return side < 4 ? 1 : side / 4;
}

} // namespace

// Returns DXT1 bits that the caller must free with GrImageFree, or an image without bits when the
// file cannot be read. Another format is converted into a new image and the loaded one is freed
// here.
CompassDxt1 CompassLoadMinimapImage(const wchar* path) {
    CompassDxt1 out;
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {0, 0};
    if (!CompassCallsGet().loadImage(path, &bits, &format, &dims, &levels) || !bits) return out;
    if (format == GR_FORMAT_DXT1) {
        out.bits = bits;
        out.dims = dims;
        return out;
    }
    LogMsg(LOG_PERF, "Converting world minimap texture to DXT1.");
    out.bits = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    GrImageBlt(out.bits, nullptr, GR_FORMAT_DXT1, bits, nullptr, format, dims, 1, 0);
    out.dims = dims;
    GrImageFree(bits);
    return out;
}

// Whatever happens to the file, the default tile has bits when this returns. FillDefault relies on
// that, as it reads them without a test.
CompassMapTexels::CompassMapTexels() : m_world(CompassCallsGet().world()) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(COMPASS_MAP_DEFAULT_TILE, path);
    m_defaultTile = CompassLoadMinimapImage(path);
    if (m_defaultTile.bits && (!CmIsPowerOfTwo(m_defaultTile.dims.x) || !CmIsPowerOfTwo(m_defaultTile.dims.y))) {
        LogMsg(LOG_ERROR, "CompassMapTexels: the default tile is %u x %u, not powers of two",
               m_defaultTile.dims.x, m_defaultTile.dims.y);
        GrImageFree(m_defaultTile.bits);
        m_defaultTile = {};
    }
    if (!m_defaultTile.bits) {
        // A fully transparent DXT1 block: the black disc shows through.
        m_defaultTile.bits = GrImageAlloc(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
        // With all bits set, the block's two end colours are equal, which selects the DXT1 mode
        // where index 3 is transparent, and each texel has index 3.
        memset(m_defaultTile.bits[0], 0xFF, CM_BLOCK_BYTES);
        m_defaultTile.dims = {1, 1};
    }
}

CompassMapTexels::~CompassMapTexels() {
    MemFree(m_bits);
    for (CacheEntry& entry : m_cache) GrImageFree(entry.image.bits);
    GrImageFree(m_missionImage.bits);
    GrImageFree(m_defaultTile.bits);
}

// Returns true when texels were written, which tells the caller to upload them again. The map must
// be loaded before the first call, since its rect is read then and kept.
bool CompassMapTexels::Scroll(MathVec2 centre) {
    if (!m_bits) {
        m_bits = (uint8_t*)MemAlloc(COMPASS_MAP_TEXTURE_BYTES, 2, __FILE__, __LINE__);
        CompassCallsGet().mapRect(&m_mapRect);
        const float w = (m_mapRect.x1 - m_mapRect.x0) / COMPASS_MAP_TEXEL;
        const float h = (m_mapRect.y1 - m_mapRect.y0) / COMPASS_MAP_TEXEL;
        // Why clamped: a map rect that is inverted or not finite must not make a huge or negative extent.
        m_mapTexels = {0, 0, std::isfinite(w) && w > 0 ? (int32_t)std::fmin(std::round(w), 1 << 24) : 0,
                       std::isfinite(h) && h > 0 ? (int32_t)std::fmin(std::round(h), 1 << 24) : 0};
        // The empty window makes the first successful move fill the whole wanted rect.
        m_window = {0, 0, 0, 0};
    }
    // World y grows upwards and texel y downwards, so rows are measured from the map's upper edge:
    // a centre 10 texels below that edge has its middle row at 10.
    const float left = (centre.x - m_mapRect.x0 - COMPASS_RANGE) / COMPASS_MAP_TEXEL;
    const float top = (m_mapRect.y1 - centre.y - COMPASS_RANGE) / COMPASS_MAP_TEXEL;
    const float right = (centre.x - m_mapRect.x0 + COMPASS_RANGE) / COMPASS_MAP_TEXEL;
    const float bottom = (m_mapRect.y1 - centre.y + COMPASS_RANGE) / COMPASS_MAP_TEXEL;
    // Why: a centre that is not finite or lies absurdly far away leaves the window where it is.
    const float limit = 1 << 26;
    // Written as a negated "less than" because a comparison with NaN is false, so NaN is caught
    // too. The limit also keeps the casts to int32_t below in range.
    if (!(std::fabs(left) < limit && std::fabs(top) < limit && std::fabs(right) < limit &&
          std::fabs(bottom) < limit))
        return false;
    const int32_t step = COMPASS_MAP_WINDOW_STEP;
    // Rounded outwards, so the window covers the full range and its edges lie on whole blocks:
    // with step 32, 37.5 to 165.2 becomes 32 to 192. The rounded window must not exceed the
    // texture size, or two of its texels would share one place in the ring.
    const CompassTexRect wanted = {CmFloorTo((int32_t)std::floor(left), step), CmFloorTo((int32_t)std::floor(top), step),
                                   CmCeilTo((int32_t)std::ceil(right), step), CmCeilTo((int32_t)std::ceil(bottom), step)};
    // A smaller wanted rect inside the present window needs no work: after 32..192, a wanted
    // 64..192 is already there.
    if (CmInside(wanted, m_window)) return false;
    ++m_stamp;
    // The strips must be worked out against the old window; with m_window set first, nothing would
    // count as uncovered.
    CmForEachOutside(wanted, m_window, [this](const CompassTexRect& part) { FillRect(part); });
    m_window = wanted;
    return true;
}

// Fills a block-aligned, non-empty rect of the ring. The mission's own image comes first, then the
// world's chunks under the mission's rectangle; the default tile stands in for whatever is
// lacking.
void CompassMapTexels::FillRect(const CompassTexRect& r) {
    ASSERT(!CmEmpty(r) && !(r.x0 & 3) && !(r.y0 & 3) && !(r.x1 & 3) && !(r.y1 & 3));
    // Why widened to whole blocks: a map's extent is rarely a multiple of 4 texels, and the texture is
    // written in whole blocks.
    CompassTexRect map = m_mapTexels;
    map.x1 = CmCeilTo(map.x1, 4);
    map.y1 = CmCeilTo(map.y1, 4);
    const CompassTexRect c = CmClip(r, map);
    const CompassCalls& calls = CompassCallsGet();
    if (!CmEmpty(c)) {
        const ConstMissionClientData* mission = calls.missionData(calls.mission());
        if (mission && mission->imageFileId) {
            if (!FillFromMissionImage(mission->imageFileId, r)) FillDefault(r);
        } else {
            const ConstMissionRect* area = nullptr;
            // The rectangle tells where this map lies on the world map, in world texels; its left
            // top corner matches texel (0, 0) here. A rectangle of no width counts as none.
            if (mission) area = calls.mapKind() == CONST_MAP_KIND_OUTPOST ? &mission->rect1 : &mission->rect2;
            if (!area || area->left == area->right) {
                FillDefault(c);
            } else if ((area->left & 3) || (area->top & 3)) {
                LogMsg(LOG_ERROR, "CompassMapTexels::FillRect: the mission's world-map rectangle (%u, %u) is not on "
                       "whole blocks; the default tile instead", area->left, area->top);
                FillDefault(c);
            } else {
                // Both c and these offsets are at most 2^24, so their sums stay well inside
                // int32_t.
                const int32_t ox = (int32_t)std::min(area->left, 1u << 24), oy = (int32_t)std::min(area->top, 1u << 24);
                const int32_t chunk = COMPASS_MAP_CHUNK;
                // Walks the area in world texels and cuts it at chunk borders, so a piece lies in
                // a single chunk. If chunks were 256 wide, 200..300 would be cut into 200..256 and
                // 256..300.
                for (int32_t wy = c.y0 + oy; wy < c.y1 + oy;) {
                    const int32_t wyEnd = std::min(c.y1 + oy, CmFloorTo(wy, chunk) + chunk);
                    for (int32_t wx = c.x0 + ox; wx < c.x1 + ox;) {
                        const int32_t wxEnd = std::min(c.x1 + ox, CmFloorTo(wx, chunk) + chunk);
                        // The same piece in both systems: the first rect says where to read, the
                        // second, with the offset taken off again, where to write.
                        CopyChunk(wx / chunk, wy / chunk, {wx, wy, wxEnd, wyEnd},
                                  {wx - ox, wy - oy, wxEnd - ox, wyEnd - oy});
                        wx = wxEnd;
                    }
                    wy = wyEnd;
                }
            }
        }
    }
    // Runs whichever source was used, so beyond the map's edge the default tile replaces even what
    // the mission image put there. If the map ends at 100, a strip 96..128 keeps 96..100 and gets
    // the tile from 100 on. With c empty, the whole of r is covered.
    CmForEachOutside(r, c, [this](const CompassTexRect& part) { FillDefault(part); });
}

bool CompassMapTexels::FillFromMissionImage(uint32_t fileId, const CompassTexRect& r) {
    // The file is tried once for the life of the object. A failure is remembered as an image
    // without bits, so later strips go to the default tile without reading it again.
    if (!m_missionImageTried) {
        m_missionImageTried = true;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        m_missionImage = CompassLoadMinimapImage(path);
        if (m_missionImage.bits && ((m_missionImage.dims.x & 3) || (m_missionImage.dims.y & 3) ||
                                    !m_missionImage.dims.x || !m_missionImage.dims.y)) {
            LogMsg(LOG_ERROR, "CompassMapTexels: the map image %u is %u x %u, not whole blocks; the default tile "
                   "instead", fileId, m_missionImage.dims.x, m_missionImage.dims.y);
            GrImageFree(m_missionImage.bits);
            m_missionImage = {};
        }
    }
    if (!m_missionImage.bits) return false;
    CopyBlocks(m_missionImage, r.x0, r.y0, r);
    return true;
}

// Returns the slot for a chunk, loading it on a miss, and never null. An entry without bits stands
// for a chunk that has no usable image; keeping it spares a repeated load. The pointer holds until
// a later miss reuses the slot.
const CompassMapTexels::CacheEntry* CompassMapTexels::FindChunk(int32_t chunkX, int32_t chunkY) {
    for (const CacheEntry& entry : m_cache)
        if (entry.x == chunkX && entry.y == chunkY) return &entry;
    // The stamp is set on loading and not on a hit, so the slot given up is the one filled in the
    // earliest scroll.
    CacheEntry* oldest = &m_cache[0];
    for (CacheEntry& entry : m_cache)
        if (entry.stamp < oldest->stamp) oldest = &entry;
    // The slot is emptied and given its new key before anything can fail, so the early returns
    // below leave a valid entry without an image.
    GrImageFree(oldest->image.bits);
    oldest->image = {};
    oldest->x = chunkX;
    oldest->y = chunkY;
    oldest->stamp = m_stamp;
    const CompassCalls& calls = CompassCallsGet();
    const ConstWorldData* world = m_world < CONST_WORLD_GRID_WORLDS ? calls.worldData(m_world) : nullptr;
    if (!world) return oldest;
    // The casts turn a negative index into a huge one, so one comparison per axis catches both
    // ends.
    if ((uint32_t)chunkX >= world->chunkCX || (uint32_t)chunkY >= world->chunkCY) {
        LogMsg(LOG_ERROR, "CompassMapTexels::CopyChunk: chunk (%d, %d) lies outside world %u's %u x %u grid; the "
               "default tile instead", chunkX, chunkY, m_world, world->chunkCX, world->chunkCY);
        return oldest;
    }
    const wchar* file = calls.chunkFile(m_world, {(unsigned)chunkX, (unsigned)chunkY});
    if (!file) return oldest;
    ++m_chunkLoads;
    CompassDxt1 image = CompassLoadMinimapImage(file);
    // The size must match because CopyBlocks finds the place inside a chunk by taking world texels
    // modulo the image's size.
    if (image.bits && (image.dims.x != COMPASS_MAP_CHUNK || image.dims.y != COMPASS_MAP_CHUNK)) {
        LogMsg(LOG_ERROR, "CompassMapTexels::CopyChunk: chunk (%d, %d) is %u x %u, not %u square; the default tile "
               "instead", chunkX, chunkY, image.dims.x, image.dims.y, COMPASS_MAP_CHUNK);
        GrImageFree(image.bits);
        image = {};
    }
    oldest->image = image;
    return oldest;
}

void CompassMapTexels::CopyChunk(int32_t chunkX, int32_t chunkY, const CompassTexRect& world,
                                 const CompassTexRect& tex) {
    ASSERT(!(world.x0 & 3) && !(world.y0 & 3) && !(world.x1 & 3) && !(world.y1 & 3));
    const CacheEntry* entry = FindChunk(chunkX, chunkY);
    if (entry->image.bits) CopyBlocks(entry->image, world.x0, world.y0, tex);
    else FillDefault(tex);
}

// Copies whole blocks from texel (sx, sy) of the image to t in the ring, wrapping on both sides.
// In an image 64 texels square, source texel (20, 36) is block 5 of row 9, so block 9 * 16 + 5 =
// 149. All coordinates must be multiples of 4 and the image must have bits.
void CompassMapTexels::CopyBlocks(const CompassDxt1& image, int32_t sx, int32_t sy, const CompassTexRect& t) {
    const int32_t w = (int32_t)image.dims.x, h = (int32_t)image.dims.y;
    const uint8_t* source = (const uint8_t*)image.bits[0];
    const uint32_t rowBlocks = CmBlocks(image.dims.x);
    for (int32_t ty = t.y0, iy = sy; ty < t.y1; ty += 4, iy += 4) {
        const uint32_t sourceRow = (uint32_t)CmMod(iy, h) / 4 * rowBlocks;
        uint8_t* dest = m_bits + (size_t)(CmMod(ty, COMPASS_MAP_TEXTURE) / 4) * CM_TEXTURE_BLOCKS * CM_BLOCK_BYTES;
        for (int32_t tx = t.x0, ix = sx; tx < t.x1; tx += 4, ix += 4)
            memcpy(dest + (size_t)(CmMod(tx, COMPASS_MAP_TEXTURE) / 4) * CM_BLOCK_BYTES,
                   source + ((size_t)sourceRow + (uint32_t)CmMod(ix, w) / 4) * CM_BLOCK_BYTES, CM_BLOCK_BYTES);
    }
}

// The tile is picked by the block's place on the map, not within t, so strips filled at different
// times join without a seam. For a tile 64 texels high, row -8 is block -2, which wraps to 14 of
// 16.
void CompassMapTexels::FillDefault(const CompassTexRect& t) {
    ASSERT(t.x1 - t.x0 > 0 && t.y1 - t.y0 > 0);
    const uint8_t* tile = (const uint8_t*)m_defaultTile.bits[0];
    const uint32_t tileW = CmBlocks(m_defaultTile.dims.x), tileH = CmBlocks(m_defaultTile.dims.y);
    for (int32_t ty = t.y0; ty < t.y1; ty += 4) {
        const uint32_t row = (uint32_t)CmMod(ty / 4, (int32_t)tileH) * tileW;
        uint8_t* dest = m_bits + (size_t)(CmMod(ty, COMPASS_MAP_TEXTURE) / 4) * CM_TEXTURE_BLOCKS * CM_BLOCK_BYTES;
        for (int32_t tx = t.x0; tx < t.x1; tx += 4) {
            const uint32_t column = (uint32_t)CmMod(tx / 4, (int32_t)tileW);
            memcpy(dest + (size_t)(CmMod(tx, COMPASS_MAP_TEXTURE) / 4) * CM_BLOCK_BYTES,
                   tile + ((size_t)row + column) * CM_BLOCK_BYTES, CM_BLOCK_BYTES);
        }
    }
}

CompassMap::CompassMap(const MathRect& rect) : m_rect(rect) {
    HGrMaterial material = GrMaterialCreateColorEx(&CM_DISC_COLOUR, CM_MATERIAL_FLAGS, 0);
    const MathVec3 centre = {0, 0, 0};
    // Built round the origin without the rect's size, so Layout can place and scale it again
    // without a new model.
    m_disc = GrBuildModelDisc(&centre, COMPASS_RADIUS, 16, 0, material);
    HandleClose(material);
    GrModelSetCategory(m_disc, CM_CATEGORY);
    Layout(rect);
}

CompassMap::~CompassMap() {
    HandleCloseIfValid(m_disc);
}

void CompassMap::Layout(const MathRect& rect) {
    m_rect = rect;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    const float side = std::fmin(w, h);
    const MathVec3 offset = {rect.x0 + w / 2, rect.y0 + h / 2, 0};
    const MathVec3 scale = {side, side, side};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    // Skipped for a rect without size, so that the disc is not scaled by zero or turned inside
    // out.
    if (side > 0) GrTransformScale(GR_TRANSFORM_WORLD, &scale);
    GrModelSetTransform(m_disc, 0);
}

void CompassMap::AddContent(uint32_t frame) {
    FrameContentAddModels(frame, 1, &m_disc, COMPASS_LAYER_DISC);
}

void CompassMap::Update(MathVec2 centre, MathVec2 r) {
    if (!CompassCallsGet().mapLoaded()) return;
    // A new texture is made just when texels changed; the disc takes the new material, and the
    // local handles are closed.
    if (m_texels.Scroll(centre)) {
        const GrImageDims dims = {COMPASS_MAP_TEXTURE, COMPASS_MAP_TEXTURE};
        HGrTexture texture = GrTextureCreate(m_texels.Bits(), GR_FORMAT_DXT1, &dims, 1, 0x10);
        const uint32_t operation = 0, layerFlags = 0xE00;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &operation, &layerFlags, nullptr, nullptr, CM_MATERIAL_FLAGS, 0);
        GrModelSetSubmodelMaterial(m_disc, 0, material);
        HandleClose(texture);
        HandleClose(material);
        ++m_texturesMade;
    }
    // Read after Scroll, whose first call fills in this rect.
    const MathRect& map = m_texels.MapRect();
    const float s = COMPASS_MAP_TEXEL * COMPASS_MAP_TEXTURE;
    // The last column places the centre in units of whole textures. It can pass 1 on a large map
    // and relies on the texture repeating, just as the ring wraps its texels. With r = (0, 1) the
    // map is not turned, and the -1 in row1 flips y because rows run downwards.
    const float row0[4] = {r.y, r.x, 0, (centre.x - map.x0) / s};
    const float row1[4] = {r.x, -r.y, 0, (map.y1 - centre.y) / s};
    const float row2[4] = {0, 0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiplyBasis(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    // Makes one unit of the disc's coordinates span the compass range, expressed as a share of the
    // texture.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, COMPASS_RANGE / s);
    GrModelSetTextureTransform(m_disc, 0);
}
