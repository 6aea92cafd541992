// GrDrawBatch.cpp: GrDeviceDrawModels: collects the models' visible submodels, sorts each sort order by
// its rules (opaque front to back by shader and texture-set groups, translucent back to front, overlays by
// state), gives lit items their light slots and writes the draw batches into queue 2.
#include "Engine/Gr/GrDrawBatchLocal.h"

#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrLightLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrPerfLocal.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t GR_SHADER_LIT = 0x80000;
constexpr uint32_t GR_MATERIAL_HALF_COLOUR = 0x2000;
// The sort goes on with the smaller part, at most half the range, so the depth grows with the
// logarithm of the count: 1000 items need at most 9 entries.
constexpr unsigned SORT_STACK = 32;

// Maps a sort order to its rule in GrDrawLess: orders 1 to 3 sort by groups, 4 to 11 and 15 to 16
// back to front, 12 to 14 by state. Order 0 is not sorted.
const uint8_t s_sortType[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};
static_assert(sizeof(s_sortType) == GR_SORTS);

// The game thread's work state, reused by every call.
TArray<GrSubmodel*> s_sort[GR_SORTS];
TArray<GrSubmodel*> s_walk;
// Both tables are indexed directly by id and keep their size between calls. ComputeNearest must
// have grown them to cover every collected id before GrDrawLess reads them.
TArray<float> s_nearestByTextures;
TArray<float> s_nearestByShader;
TArray<uint8_t> s_batch;

void Grow(TArray<float>& table, uint32_t id, float fill) {
    if (id < table.Count()) return;
    const unsigned from = table.Count();
    table.SetCount(id + 1);
    for (unsigned i = from; i <= id; ++i) table[i] = fill;
}

void ComputeNearest(uint32_t flags) {
    // With this flag the distances of the previous call stay in force, so known groups keep their
    // relative order. Ids that are new to the tables start at 0.
    const bool keep = flags & 0x1;
    if (!keep) {
        for (unsigned i = 0; i < s_nearestByTextures.Count(); ++i) s_nearestByTextures[i] = INFINITY;
        for (unsigned i = 0; i < s_nearestByShader.Count(); ++i) s_nearestByShader[i] = INFINITY;
    }
    for (unsigned order = GR_SORTS - 1; order >= 1; --order) {
        for (unsigned i = 0; i < s_sort[order].Count(); ++i) {
            const GrSubmodel* s = s_sort[order][i];
            Grow(s_nearestByTextures, s->texturesId, keep ? 0 : INFINITY);
            Grow(s_nearestByShader, s->shaderId, keep ? 0 : INFINITY);
            if (keep) continue;
            float& t = s_nearestByTextures[s->texturesId];
            float& h = s_nearestByShader[s->shaderId];
            // A group counts as near as its nearest member. Items at depths 8 and 3 that share a
            // shader give 3, so both sort ahead of a group whose nearest is 5.
            if (s->depth < t) t = s->depth;
            if (s->depth < h) h = s->depth;
        }
    }
}

bool NeedsLights(const CIGrDevice* device, const GrSubmodel* s) {
    if (device->m_debugMode < 2 && !(s->shaderFlags & GR_SHADER_LIT)) return false;
    // Dynamic geometry without normals gets no lights; static geometry is not tested for them.
    return !s->dynaset || (s->dynaset->GetFvf() & GR_FVF_NORMAL);
}

template <typename T> T* Put() {
    // The next record may move the buffer, so each one must be filled in before Put is called
    // again. That is why WriteBatch fetches the header afresh to store the total size.
    T* record = (T*)s_batch.New(sizeof(T));
    memset(record, 0, sizeof(T));
    record->bytes = sizeof(T);
    return record;
}

// Writes the batch of items [first, end) into queue 2.
void WriteBatch(CIGrDevice* device, unsigned first, unsigned end, uint32_t ambient) {
    s_batch.Trim(0);
    DdiCmdDrawBatch* header = Put<DdiCmdDrawBatch>();
    header->type = DDI_CMD_DRAW_BATCH;
    header->ambient = ambient;
    // The invalid ids make the first item write its shader and textures, so each batch carries its
    // own state and depends on none from the batch before.
    uint32_t lastShader = DDI_INVALID_ID, lastTextures = DDI_INVALID_ID, lastOrder = 0, sequence = 0;
    for (unsigned i = first; i < end; ++i) {
        const GrSubmodel* s = s_walk[i];
        if (s->shaderId != lastShader) {
            DdiCmdBatchSetState* state = Put<DdiCmdBatchSetState>();
            state->type = DDI_CMD_BATCH_SET_STATE;
            state->shaderId = s->shaderId;
            state->shaderFlags = s->shaderFlags;
        }
        if (s->texturesId != lastTextures) {
            DdiCmdBatchSetTextures* textures = Put<DdiCmdBatchSetTextures>();
            textures->type = DDI_CMD_BATCH_SET_TEXTURES;
            textures->textureSetId = s->texturesId;
            textures->depth = s_nearestByTextures[s->texturesId];
        }
        // Grouped and state-sorted items of one order share a number, while every back-to-front
        // item gets its own. Items of orders 1, 1, 4, 4 are numbered 1, 1, 2, 3.
        if (s->sortOrder != lastOrder || s_sortType[s->sortOrder] == 2) ++sequence;
        DdiCmdBatchDraw* draw = Put<DdiCmdBatchDraw>();
        draw->type = s->dynaset ? DDI_CMD_BATCH_DRAW_DYNAMIC : DDI_CMD_BATCH_DRAW_STATIC;
        draw->modelId = s->modelId;
        draw->submodel = s->submodel;
        draw->geometryId = s->dynaset ? s->dynasetId : s->geosetId;
        draw->cameraId = s->cameraId;
        draw->materialFlags = s->materialFlags;
        // Halves all four bytes at once; the mask drops the bit that each byte shifts into its
        // neighbour. 0xFF804020 becomes 0x7F402010.
        draw->colour = (s->materialFlags & GR_MATERIAL_HALF_COLOUR) ? (s->colour >> 1) & 0x7F7F7F7F : s->colour;
        draw->sequence = sequence;
        draw->lightMask = s->lightMask;
        // Only the address is stored, so the constants must stay in place until queue 2 has been
        // flushed, which does not happen here.
        draw->constants = DdiAddrOf(s->constants);
        draw->constantCount = s->constantCount;
        lastShader = s->shaderId;
        lastTextures = s->texturesId;
        lastOrder = s->sortOrder;
    }
    ((DdiCmdDrawBatch*)s_batch.Ptr())->batchBytes = s_batch.Count();
    // The size is known only now, so the batch is built aside and copied into the queue as one
    // command.
    void* out = device->AllocCommand(2, s_batch.Count());
    memcpy(out, s_batch.Ptr(), s_batch.Count());
}

// The end of the batch that starts at first: where the 32 light slots run out.
unsigned LightPass(CIGrDevice* device, unsigned first) {
    uint32_t used = 0;
    unsigned i = first;
    for (; i < s_walk.Count(); ++i) {
        GrSubmodel* s = s_walk[i];
        if (!NeedsLights(device, s)) {
            s->lightMask = 0;
            continue;
        }
        const GrBound& b = s->bound;
        const float sphere[4] = {b.m_center.x, b.m_center.y, b.m_center.z, b.m_sphereRadius};
        // An item whose lights no longer fit ends the batch and opens the next, where its mask is
        // gathered again. The first item is taken even on failure; otherwise end would equal first
        // and DrawModels would loop forever.
        if (!GrLightGather(device->m_id, s->lightZone, s->ownLightZone, sphere, 1, &s->lightMask, &used) &&
            i != first)
            break;
    }
    return i;
}

} // namespace

// ---- Sorting --------------------------------------------------------------------------------------------

bool GrDrawLess(unsigned sortType, const GrSubmodel* a, const GrSubmodel* b) {
    switch (sortType) {
    case 1: {
        const float ha = s_nearestByShader[a->shaderId], hb = s_nearestByShader[b->shaderId];
        if (ha != hb) return ha < hb;
        // The id breaks ties between groups that are equally near; without it their items could
        // mix and cost extra state changes.
        if (a->shaderId != b->shaderId) return a->shaderId < b->shaderId;
        const float ta = s_nearestByTextures[a->texturesId], tb = s_nearestByTextures[b->texturesId];
        if (ta != tb) return ta < tb;
        if (a->texturesId != b->texturesId) return a->texturesId < b->texturesId;
        return a->cameraId < b->cameraId;
    }
    case 2:
        // Farther items come first, and equal depths fall through to the state order.
        if (a->depth != b->depth) return a->depth > b->depth;
        [[fallthrough]];
    default:
        if (a->shaderId != b->shaderId) return a->shaderId < b->shaderId;
        if (a->texturesId != b->texturesId) return a->texturesId < b->texturesId;
        return a->cameraId < b->cameraId;
    }
}

void GrDrawSort(unsigned sortType, GrSubmodel** items, unsigned count) {
    struct Range {
        int lo, hi;
    };
    Range stack[SORT_STACK];
    unsigned depth = 0;
    // A count of 0 gives hi = -1, so the loop below is skipped and the sort returns at once.
    int lo = 0, hi = (int)count - 1;
    for (;;) {
        while (hi - lo >= 1) {
            GrSubmodel** a = items;
            // Taking the middle item as pivot keeps input that is already sorted from splitting
            // into one-sided parts.
            const int mid = lo + (hi - lo) / 2;
            GrSubmodel* t = a[lo];
            a[lo] = a[mid];
            a[mid] = t;
            GrSubmodel* pivot = a[lo];
            int i = lo, j = hi + 1;
            for (;;) {
                do ++i;
                while (i <= hi && GrDrawLess(sortType, a[i], pivot));
                // This scan needs no bound: the pivot sits at lo and is not less than itself, so j
                // stops there at the latest.
                do --j;
                while (GrDrawLess(sortType, pivot, a[j]));
                if (i >= j) break;
                t = a[i];
                a[i] = a[j];
                a[j] = t;
            }
            // j is now the last place holding an item not greater than the pivot, so this swap
            // puts the pivot in its final position and neither part includes it.
            a[lo] = a[j];
            a[j] = pivot;
            // The larger part waits on the stack; the smaller one is sorted next, so 32 entries suffice.
            if (j - lo > hi - j) {
                ASSERT(depth < SORT_STACK);
                stack[depth++] = {lo, j - 1};
                lo = j + 1;
            } else {
                ASSERT(depth < SORT_STACK);
                stack[depth++] = {j + 1, hi};
                hi = j - 1;
            }
        }
        if (!depth) return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

// ---- The call -------------------------------------------------------------------------------------------

unsigned CIGrDevice::DrawModels(unsigned count, const HGrModel* models, uint32_t flags) {
    ASSERT(!count || models);
    OpenFrame();
    GrPerfAdd(0, 1);
    GrPerfAdd(8, count);
    for (TArray<GrSubmodel*>& sort : s_sort) {
        sort.SetChunk(64);
        sort.Trim(0);
    }
    for (unsigned i = 0; i < count; ++i)
        GrModelCollect(m_id, IGrModelFromHandle(models[i]), m_categoryTriangles, GR_DEVICE_CATEGORIES,
                       0xFFFFFFFF, flags, s_sort);
    // Has to run after collecting and before sorting, since the group rule compares the distances
    // computed here.
    ComputeNearest(flags);
    if (s_sort[GR_SORT_DEFAULT].Count()) ASSERT_TEXT("!array[GR_SORT_DEFAULT].Count()");
    s_walk.Trim(0);
    // Orders are appended in ascending number, so sorting moves items only within their own order.
    for (unsigned order = 1; order < GR_SORTS; ++order) {
        TArray<GrSubmodel*>& sort = s_sort[order];
        if (sort.Count() >= 2) GrDrawSort(s_sortType[order], sort.Ptr(), sort.Count());
        if (sort.Count()) s_walk.Add(sort.Ptr(), sort.Count());
    }
    // An empty result queues no batch, but the frame has been opened and the counters raised by
    // then.
    if (!s_walk.Count()) return 0;
    const uint32_t ambient = GrLightGetAmbient();
    unsigned bytes = 0;
    // Each pass starts with all light slots free and covers the items up to where they run out, so
    // one call may queue several batches; the return value is their total size in bytes.
    for (unsigned first = 0; first < s_walk.Count();) {
        const unsigned end = LightPass(this, first);
        WriteBatch(this, first, end, ambient);
        bytes += s_batch.Count();
        first = end;
    }
    return bytes;
}
