// Shr.cpp: the shore layer: the shore chunk, the window of chunks that follows the camera, the chunk
// models and the surf animation.
#include "Engine/Map/Shr.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsPathPack.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Turns a shore chunk into chains of points and keeps graphics models of them only for the cells
// around the camera. ShrLoad reads the chains; each ShrUpdate moves the window of cells if the
// camera changed cell, then animates the models; ShrGetModels lists those whose cells the
// visibility bits show. The slots, their origin and the active window describe one state and
// change together in MoveWindow. Material choice and light colour are kept per shore and shared by
// its cells.
unsigned ValidateOnDevice(HGrMaterial material) {
    return GrDeviceValidateMaterial(nullptr, material);
}

// The chain owns its texture name, a copy made in ReadChain, so the name is freed with it.
void FreeChain(ShrChain* chain) {
    MemFree(chain->texture);
    delete chain;
}

// One chain record; false (Error line) when it cannot be read or is refused.
bool ReadChain(MsReader* r, const std::vector<const wchar*>& names, Shore* shore) {
    uint32_t flags, count, textureIndex;
    float height, opacity, rate;
    if (!r->Read(&flags) || !r->Read(&height) || !r->Read(&opacity) || !r->Read(&rate) || !r->Read(&count))
        return false;
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(opacity >= 0 && opacity <= 1)) {
        LogMsg(LOG_ERROR, "ShrLoad: a chain's opacity %g lies outside 0..1", opacity);
        return false;
    }
    // Why: the count comes from the file; it is checked against the bytes left before anything is made.
    if (count < 2 || (uint64_t)count * 8 + 4 > (uint64_t)(r->end - r->at)) {
        // A point takes 8 bytes and the texture index 4, so 3 points need 28. The product is taken
        // in 64 bits because a count of 0x20000000 times 8 would be 0 in 32.
        LogMsg(LOG_ERROR, "ShrLoad: a chain of %u points (at least 2, within the chunk)", count);
        return false;
    }
    ShrChain* chain = new ShrChain();
    chain->points.SetCount(count);
    memcpy(chain->points.Ptr(), r->at, (size_t)count * 8);
    r->at += (size_t)count * 8;
    if (!r->Read(&textureIndex)) {
        FreeChain(chain);
        return false;
    }
    // Why: strip vertices become graphics geometry, whose bounds overflow for coordinates far beyond any
    // map; the graphics core's own reach (1,000,000 units) bounds the chain's points and height.
    auto inReach = [](float v) { return v >= -SHR_MAX_COORDINATE && v <= SHR_MAX_COORDINATE; };
    // inReach is false for NaN and infinities as well; the rate has no range and need only be
    // finite.
    bool finite = inReach(height) && std::isfinite(rate);
    chain->bounds[0] = chain->bounds[2] = chain->points[0].x;
    chain->bounds[1] = chain->bounds[3] = chain->points[0].y;
    for (unsigned i = 0; i < count; ++i) {
        const MathVec2& p = chain->points[i];
        // fminf and fmaxf pass over a NaN, so the bounds alone would hide a bad point.
        finite = finite && inReach(p.x) && inReach(p.y);
        chain->bounds[0] = fminf(chain->bounds[0], p.x), chain->bounds[1] = fminf(chain->bounds[1], p.y);
        chain->bounds[2] = fmaxf(chain->bounds[2], p.x), chain->bounds[3] = fmaxf(chain->bounds[3], p.y);
    }
    if (!finite || textureIndex >= names.size()) {
        LogMsg(LOG_ERROR, "ShrLoad: a chain with a value out of reach or texture %u of %u names",
               textureIndex, (unsigned)names.size());
        FreeChain(chain);
        return false;
    }
    chain->rate = rate;
    chain->height = height;
    // Only the lowest flag bit is used.
    chain->loop = flags & 1;
    chain->opacity = opacity;
    // Copied, so the chain does not depend on the file name list after loading.
    chain->texture = StrDup(names[textureIndex]);
    shore->chains.Add(chain);
    return true;
}

// Expects signature, version, chain count, the chains, then a record tagged 255. A failure midway
// leaves the chains read so far in shore, and ShrLoad destroys them with it.
bool Read(MsReader* r, const std::vector<const wchar*>& names, Shore* shore) {
    uint32_t signature, version, count;
    if (!r->Read(&signature) || signature != SHR_SIGNATURE || !r->Read(&version) || version != SHR_VERSION) {
        LogMsg(LOG_ERROR, "ShrLoad: not a shore chunk of version %u", SHR_VERSION);
        return false;
    }
    if (!r->Read(&count)) return false;
    // The count needs no check of its own: a chain that runs out of bytes fails and ends the loop.
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadChain(r, names, shore)) return false;
    return MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, 255, nullptr);
}

// Takes cell numbers counted from the map's corner. With the origin at (10, 4), cell (12, 5) is i
// = 2, j = 1, so slot 2 + SHR_GRID. The answer depends on the current origin, so cells must be
// looked up before it moves or after the slots have moved with it.
ShrCell& GridSlot(Shore* shore, int cx, int cy) {
    const int i = cx - shore->originX, j = cy - shore->originY;
    if (!(i >= 0 && i < SHR_GRID)) ASSERT_TEXT("offset.x < m_gridDims.x");
    if (!(j >= 0 && j < SHR_GRID)) ASSERT_TEXT("offset.y < m_gridDims.y");
    return shore->slots[i + SHR_GRID * j];
}

// Clearing the slot keeps a later release from closing the same handles again.
void ReleaseSlot(ShrCell* cell) {
    HandleCloseIfValid(cell->model);
    HandleCloseIfValid(cell->clone);
    MemFree(cell->rates);
    *cell = {};
}

// The material of a strip by the shore's material state; the two-stage one is tested once per shore.
HGrMaterial Material(Shore* shore, HGrTexture texture, int32_t slot) {
    // materialState is 1 while the two-stage material is untested, 2 once it has passed and 0 once
    // it has failed. A failure falls through to the single-layer material, which later strips then
    // take directly.
    if (shore->materialState) {
        const uint32_t bufferOp = 7, stageCount = 2;
        const uint32_t argFlags[2] = {0xC03, 0xC};
        const HGrTexture textures[2] = {texture, nullptr};
        const uint32_t colorOps[2] = {13, 13}, alphaOps[2] = {13, 13}, texFlags[2] = {0x2900, 0};
        const int32_t texArray[2] = {0, 0}, texTransform[2] = {slot, -1};
        HGrMaterial material =
            GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 2, argFlags, textures, colorOps, alphaOps,
                                      texFlags, texArray, texTransform, 0x40, 6);
        if (shore->materialState == 2) return material;
        if (g_shrValidateMaterial(material)) {
            shore->materialState = 2;
            return material;
        }
        HandleClose(material);
        shore->materialState = 0;
    }
    const uint32_t op = 7, layerFlags = 0x2962;
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, &slot, 0x40, 6);
}

// Collects the chains whose bounds overlap the cell, cuts them into strips, and gives each strip
// one geoset, one material and one rate at the same index. MoveWindow must have set the grid
// origin first, as the slot is found through it.
void BuildCell(Shore* shore, int cx, int cy) {
    const MathRect cell = {shore->rect.x0 + SHR_CELL_SIZE * cx, shore->rect.y0 + SHR_CELL_SIZE * cy,
                           shore->rect.x0 + SHR_CELL_SIZE * (cx + 1),
                           shore->rect.y0 + SHR_CELL_SIZE * (cy + 1)};
    shore->scratch.Clear();
    for (unsigned i = 0; i < shore->chains.Count(); ++i) {
        const ShrChain* c = shore->chains[i];
        if (fmaxf(c->bounds[0], cell.x0) < fminf(c->bounds[2], cell.x1) &&
            fmaxf(c->bounds[1], cell.y0) < fminf(c->bounds[3], cell.y1))
            shore->scratch.Add(c);
    }
    ShrCell& slot = GridSlot(shore, cx, cy);
    ReleaseSlot(&slot);
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    std::vector<float> rates;
    for (unsigned i = 0; i < shore->scratch.Count(); ++i) {
        // The const is cast away because ShrGetTextureSize stores the size in the chain.
        ShrChain* chain = const_cast<ShrChain*>(shore->scratch[i]);
        unsigned width, height;
        ShrGetTextureSize(chain, &width, &height);
        std::vector<ShrStrip> strips;
        ShrBuildStrips(*chain, cell, (float)width, (float)height, &strips);
        for (const ShrStrip& strip : strips) {
            // The geoset adopts both blocks (GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES).
            const unsigned vertexBytes = (unsigned)(strip.vertices.size() * sizeof(ShrVertex));
            const unsigned indexBytes = (unsigned)(strip.indices.size() * sizeof(uint16_t));
            // The vectors free their storage with strips, so the geoset is given blocks of its
            // own.
            void* vertices = MemDup(strip.vertices.data(), vertexBytes, 0, __FILE__, __LINE__);
            uint16_t* indices = (uint16_t*)MemDup(strip.indices.data(), indexBytes, 0, __FILE__, __LINE__);
            geosets.push_back(GrGeosetCreate((unsigned)strip.vertices.size(), SHR_VERTEX_FORMAT, vertices,
                                             (unsigned)strip.indices.size(), indices,
                                             GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES));
            HGrTexture texture = GrTextureCreateFromFile(chain->texture, 0);
            // The count before the push is this strip's index, so its texture transform slot
            // equals the submodel number k used in Animate.
            materials.push_back(Material(shore, texture, (int32_t)materials.size()));
            HandleClose(texture);
            // The rate becomes a period: 0.25 gives 4. A rate of 0 stays 0, which Animate takes as
            // a wave that stands still.
            rates.push_back(chain->rate != 0 ? 1 / chain->rate : 0);
        }
    }
    // No handle has been made on this path. The slot stays empty, and Animate and ShrGetModels
    // pass over it.
    if (geosets.empty()) return;
    slot.count = (unsigned)geosets.size();
    slot.model = GrModelCreate(slot.count, geosets.data(), materials.data(), nullptr, nullptr);
    // The clone shows a second wave half a period away from the first.
    slot.clone = GrModelClone(slot.model);
    for (HGrGeoset geoset : geosets) HandleClose(geoset);
    for (HGrMaterial material : materials) HandleClose(material);
    slot.rates = (float*)MemDup(rates.data(), slot.count * (unsigned)sizeof(float), 0, __FILE__, __LINE__);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(slot.model, 0);
    GrModelSetTransform(slot.clone, 0);
}

// Windows are half-open: x1 and y1 are the first cells outside.
bool InWindow(const ShrWindow& w, int x, int y) {
    return x >= w.x0 && x < w.x1 && y >= w.y0 && y < w.y1;
}

bool Empty(const ShrWindow& w) {
    return w.x0 >= w.x1 || w.y0 >= w.y1;
}

// Why: the grid walks from the first camera chunk; a floor of a coordinate far outside the map (or not a
// number) would not fit an int, so it is clamped into the map first.
float Clamp(float v, float lo, float hi) {
    // A NaN fails the first comparison and becomes lo.
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

// floor, not a plain cast, puts a point half a cell before the origin in cell -1 instead of 0. The
// limits are applied before the cast because a double that does not fit an int has no defined
// result.
int CellOf(float v, float origin) {
    const double c = floor(((double)v - origin) / SHR_CELL_SIZE);
    return c < -1e6 ? -1000000 : (c > 1e6 ? 1000000 : (int)c);
}

// Compares the camera's old and new cells and does nothing when they match, so models are rebuilt
// only when a cell border is crossed.
void MoveWindow(Shore* shore, float oldX, float oldY) {
    const int ox = CellOf(oldX, shore->rect.x0), oy = CellOf(oldY, shore->rect.y0);
    const int cx = CellOf(shore->cameraX, shore->rect.x0), cy = CellOf(shore->cameraY, shore->rect.y0);
    if (ox == cx && oy == cy) return;
    // Cut to the map, the window spans at most 2 * SHR_WINDOW_HALF cells each way. That must not
    // exceed SHR_GRID, since the slots are indexed by distance from the window's corner.
    ShrWindow next = {
        std::max(cx - SHR_WINDOW_HALF, shore->bounds.x0), std::max(cy - SHR_WINDOW_HALF, shore->bounds.y0),
        std::min(cx + SHR_WINDOW_HALF, shore->bounds.x1), std::min(cy + SHR_WINDOW_HALF, shore->bounds.y1)};
    // Empty windows all get the same four zeros, so the byte comparison below finds them equal.
    if (Empty(next)) next = {0, 0, 0, 0};
    const ShrWindow& a = shore->active;
    if (!memcmp(&next, &a, sizeof(next))) return;
    // Release the chunks that leave, keep the ones that stay (moved to their new slots), build the new ones.
    ShrCell kept[SHR_GRID * SHR_GRID] = {};
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) {
            ShrCell& slot = GridSlot(shore, x, y);
            if (InWindow(next, x, y))
                kept[(x - next.x0) + SHR_GRID * (y - next.y0)] = slot;
            else
                ReleaseSlot(&slot);
            // A kept cell's handles now belong to kept. Clearing the old slot without closing them
            // stops the release pass below from destroying models that stay.
            slot = {};
        }
    for (ShrCell& slot : shore->slots) ReleaseSlot(&slot);
    memcpy(shore->slots, kept, sizeof(kept));
    // The origin moves right after the slots, and before BuildCell, which finds its slot through
    // it.
    shore->originX = next.x0;
    shore->originY = next.y0;
    for (int y = next.y0; y < next.y1; ++y)
        for (int x = next.x0; x < next.x1; ++x)
            if (!InWindow(a, x, y)) BuildCell(shore, x, y);
    // Set last: a refers to this same window, and the loop above needs the old one to know which
    // cells are new.
    shore->active = next;
}

void Animate(Shore* shore, float elapsed, float waterLevel) {
    shore->time += elapsed;
    // Water below 0 lowers the shore with it; water above 0 leaves it at 0.
    const MathVec3 lift = {0, 0, waterLevel <= 0 ? waterLevel : 0};
    const uint32_t rgb =
        (uint32_t)shore->colour[0] << 16 | (uint32_t)shore->colour[1] << 8 | shore->colour[2];
    for (ShrCell& slot : shore->slots) {
        if (!slot.model) continue;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &lift);
        GrModelSetTransform(slot.model, 0);
        GrModelSetTransform(slot.clone, 0);
        for (unsigned k = 0; k < slot.count; ++k) {
            const double s = slot.rates[k];
            // With a period of 4 at time 5, phase1 is the fraction of 1.25, so 0.25, and phase2
            // that of (2 + 5) / 4 = 1.75, so 0.75. A period of 0 fixes both at 0.5 and avoids the
            // division.
            const float phase1 = s != 0 ? (float)fmod(shore->time / s, 1.0) : 0.5f;
            const float phase2 = s != 0 ? (float)fmod((s * 0.5 + shore->time) / s, 1.0) : 0.5f;
            const float phases[2] = {phase1, phase2}, shifts[2] = {0, -0.65f};
            const HGrModel models[2] = {slot.model, slot.clone};
            for (unsigned m = 0; m < 2; ++m) {
                float v;
                unsigned alpha;
                ShrWave(phases[m], &v, &alpha);
                const MathVec3 offset = {shifts[m], v, 0};
                GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
                GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
                GrModelSetTextureTransform(models[m], k);
                // The wave sets the alpha byte above the light's colour, so a change from
                // ShrSetLight shows at the next update.
                const uint32_t colour = alpha << 24 | rgb;
                GrModelSetSubmodelColor(models[m], k, &colour);
            }
        }
    }
}

} // namespace

// Can be replaced, as it is called through this pointer. Material asks it once per shore, for the
// first strip built, and keeps the answer.
unsigned (*g_shrValidateMaterial)(HGrMaterial material) = ValidateOnDevice;

Shore* ShrCreate(const MathRect& mapRect) {
    Shore* shore = new Shore();
    shore->chains.SetChunk(64);
    shore->scratch.SetChunk(64);
    shore->visible.SetChunk(64);
    shore->rect = mapRect;
    // The camera starts one map width and height outside the map. ShrUpdate clamps it inside, so
    // on a map with any extent the first update counts as a move and fills the window.
    shore->cameraX = mapRect.x0 - (mapRect.x1 - mapRect.x0);
    shore->cameraY = mapRect.y1 + (mapRect.y1 - mapRect.y0);
    // Why: the rectangle is the map file's; cell counts beyond any map are taken as none.
    const double cellsX = round(((double)mapRect.x1 - mapRect.x0) / SHR_CELL_SIZE);
    const double cellsY = round(((double)mapRect.y1 - mapRect.y0) / SHR_CELL_SIZE);
    // NaN fails both comparisons and gives 0 cells, and the cast is reached only for values that
    // fit. With 0 cells the window stays empty and nothing is built.
    shore->bounds = {0, 0, cellsX >= 0 && cellsX <= 65536 ? (int)cellsX : 0,
                     cellsY >= 0 && cellsY <= 65536 ? (int)cellsY : 0};
    shore->colour[0] = shore->colour[1] = shore->colour[2] = 255;
    shore->materialState = 1;
    return shore;
}

// Returns a shore that the caller ends with ShrDestroy, or null when the chunk is refused. Zero
// bytes with null data pass the assertion, but are then refused as too short for the signature.
Shore* ShrLoad(const MathRect& mapRect, unsigned bytes, const void* data, const TArray<wchar>* fileNames) {
    if (bytes && !data) ASSERT_TEXT("!bloatDataLength || bloatData");
    Shore* shore = ShrCreate(mapRect);
    const std::vector<const wchar*> names = MapPathIndex(fileNames);
    MsReader r = {(const uint8_t*)data, (const uint8_t*)data + bytes};
    if (Read(&r, names, shore)) return shore;
    LogMsg(LOG_ERROR, "ShrLoad: the %u-byte shore chunk is refused", bytes);
    ShrDestroy(shore);
    return nullptr;
}

void ShrDestroy(Shore* shore) {
    if (!shore) return;
    for (int i = SHR_GRID * SHR_GRID - 1; i >= 0; --i) ReleaseSlot(&shore->slots[i]);
    for (unsigned i = 0; i < shore->chains.Count(); ++i) FreeChain(shore->chains[i]);
    delete shore;
}

void ShrUpdate(Shore* shore, float elapsed, float waterLevel, const MathVec3& camera) {
    if (!shore) ASSERT_TEXT("shore");
    // A camera outside the map counts as standing on its nearest edge.
    const float x = Clamp(camera.x, shore->rect.x0, shore->rect.x1);
    const float y = Clamp(camera.y, shore->rect.y0, shore->rect.y1);
    if (x != shore->cameraX || y != shore->cameraY) {
        const float oldX = shore->cameraX, oldY = shore->cameraY;
        shore->cameraX = x;
        shore->cameraY = y;
        shore->cameraZ = camera.z;
        // Runs before Animate, so newly built cells get their height, wave and colour in the same
        // update.
        MoveWindow(shore, oldX, oldY);
    }
    Animate(shore, elapsed, waterLevel);
}

void ShrSetLight(Shore* shore, const MathVec3& direction, const uint32_t* diffuseColour,
                 float diffuseIntensity, const uint32_t* ambientColour, float ambientIntensity) {
    if (!shore) ASSERT_TEXT("shore");
    shore->lightDir = direction;
    for (unsigned c = 0; c < 3; ++c) {
        // Shifts of 16, 8 and 0 take red, green and blue. A diffuse byte of 201 and an ambient one
        // of 50, both at intensity 1, with direction.z 0.5 give 100.5 + 50, floored to 150.
        const unsigned shift = 16 - 8 * c;
        const float diffuse = (float)((*diffuseColour >> shift) & 0xFF) * diffuseIntensity / 255;
        const float ambient = (float)((*ambientColour >> shift) & 0xFF) * ambientIntensity / 255;
        const float lit = floorf((direction.z * diffuse + ambient) * 255);
        // Why: a light from below with little ambient gives a negative value, which has no colour byte.
        shore->colour[c] = lit >= 0 ? (lit <= 255 ? (uint8_t)lit : 255) : 0;
    }
}

unsigned ShrGetModels(Shore* shore, TArray<HGrModel>* models) {
    if (!shore) ASSERT_TEXT("shore");
    shore->visible.Trim(0);
    // Dividing by 96 and shifting by 5 counts squares of 3072 units: 4000 units from the edge is
    // 41, then 1.
    const int column = (int)floorf((shore->cameraX - shore->rect.x0) / 96) >> 5;
    // Rows count down from the map's y1, while cells count up from y0.
    const int row = (int)floorf((shore->rect.y1 - shore->cameraY) / 96) >> 5;
    const uint32_t* end = nullptr;
    const uint32_t* bits = MapVisGetLevel(0, 4, &end);
    const ShrWindow& a = shore->active;
    for (int cy = a.y1 - 1; cy >= a.y0; --cy) {
        for (int cx = a.x0; cx < a.x1; ++cx) {
            // The camera's own square falls on bit 12 of row 12. Subtracting cy from the top row
            // turns it round: on a map 10 cells high, cy 7 is row 2.
            const int bx = cx - column + 12, by = (shore->bounds.y1 - 1 - cy) - row + 12;
            // The order matters: bits[by] is read only once the pointer, the row and the column
            // have been checked. Without visibility bits no cell is shown.
            if (bx < 0 || bx >= 25 || by < 0 || !bits || bits + by >= end || !(bits[by] >> bx & 1)) continue;
            const ShrCell& slot = GridSlot(shore, cx, cy);
            if (slot.model) shore->visible.Add(slot.model);
            if (slot.clone) shore->visible.Add(slot.clone);
        }
    }
    // Appended after what the caller already had. The handles still belong to the cells, and an
    // update that moves the window may close them.
    if (shore->visible.Count()) models->Add(shore->visible.Ptr(), shore->visible.Count());
    return shore->visible.Count();
}

void ShrGetTextureSize(ShrChain* chain, unsigned* width, unsigned* height) {
    if (!chain->texture) ASSERT_TEXT("m_texture");
    // A width of 0 means the size has not been looked up yet. The default used after a failure is
    // stored too, so the file is not tried again for each cell.
    if (!chain->texWidth) {
        Coord2u dims = {0, 0};
        if (!GrImageLoadFromFile(chain->texture, nullptr, nullptr, nullptr, &dims, nullptr) || !dims.x) {
            LogMsg(LOG_ERROR, "Could not get texture dimensions for shore texture.");
            dims = {SHR_DEFAULT_TEXTURE_SIZE, SHR_DEFAULT_TEXTURE_SIZE};
        }
        // Why: the width and the height divide the strip's texture coordinates.
        if (!dims.y) dims.y = SHR_DEFAULT_TEXTURE_SIZE;
        chain->texWidth = dims.x;
        chain->texHeight = dims.y;
    }
    *width = chain->texWidth;
    *height = chain->texHeight;
}
