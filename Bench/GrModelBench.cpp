// GrModelBench.cpp: the model draw path on the recording back end: the batches' sort of 10,000 draw items
// beside std::sort with the same order, and the whole GrDeviceDrawModels call for 10,000 submodels; the
// combiner update of a 64-bone model beside the same count of glm matrix products; gathering the lights of
// 1,000 items in a zone of 100 omni lights.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrDrawBatchLocal.h"
#include "Engine/Gr/GrLightLocal.h"
#include "Engine/Gr/GrMaterial.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Times four parts of model drawing: sorting draw items, drawing a whole scene, updating a model's
// bones and gathering lights. The device, sort items and scene are function statics, built on
// first use outside the timed loops and reused when the library calls a benchmark again. The
// transforms are shared state: code that places a model or bone sets the world transform, hands it
// over with GrModelSetTransform, and puts identity back when done. Benchmarks that use the device
// flush it with the clock stopped.
constexpr unsigned ITEMS = 10000;
constexpr unsigned BONES = 64;

// A device on the recording back end and a camera looking down +z.
struct Device {
    // The recording back end is installed before the device that asks for it by
    // GR_INTERFACE_RECORD is created. View and world stay identity, so world positions are also
    // camera positions.
    Device() {
        DdiRecordInstall();
        device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    // Flushes first and clears the record second, so that calls recorded by the flush itself are
    // dropped as well and the record doesn't grow from pass to pass.
    void Flush() {
        GrDeviceFlush(device);
        DdiRecordClearCalls();
    }
    HGrDevice device;
};

Device& SharedDevice() {
    static Device s_device;
    return s_device;
}

// ---- The sort ----

struct SortItems {
    // The vector gets its full size before any address is taken, as shuffled points into items;
    // growing or copying items later would leave those pointers on the wrong storage. Depth has
    // only 4,096 possible values for 10,000 items, so equal depths are certain to occur.
    SortItems() {
        std::mt19937 random(38);
        items.resize(ITEMS);
        for (GrSubmodel& item : items) {
            item = {};
            item.depth = (float)(random() % 4096) / 4096.0f;
            item.shaderId = random() % 64;
            item.texturesId = random() % 256;
            item.cameraId = random() % 4;
            shuffled.push_back(&item);
        }
    }
    std::vector<GrSubmodel> items;
    std::vector<GrSubmodel*> shuffled;
};

SortItems& SharedItems() {
    static SortItems s_items;
    return s_items;
}

void BM_DrawSortTranslucent(benchmark::State& state) {
    SortItems& s = SharedItems();
    std::vector<GrSubmodel*> work;
    for (auto _ : state) {
        // Each pass must start from the unsorted order, or all but the first would sort sorted
        // input. The peer makes the same copy inside its timing, so the cost falls on both sides.
        work = s.shuffled;
        GrDrawSort(2, work.data(), ITEMS);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_DrawSortTranslucent);

void BM_StdSortTranslucent(benchmark::State& state) {
    SortItems& s = SharedItems();
    std::vector<GrSubmodel*> work;
    for (auto _ : state) {
        work = s.shuffled;
        // The 2 matches the first argument of GrDrawSort above; change both together, or the two
        // sorts no longer follow the same order.
        std::sort(work.begin(), work.end(), [](const GrSubmodel* a, const GrSubmodel* b) { return GrDrawLess(2, a, b); });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_StdSortTranslucent);

// ---- The whole call ----

// 1,000 models of 10 triangles each over 16 materials, spread in front of the camera.
struct Scene {
    Scene() {
        // Makes sure the device exists before any geoset, texture or material is created.
        SharedDevice();
        const float vertices[9] = {-1, -1, 0, 0, 1, 0, 1, -1, 0};
        const uint16_t indices[3] = {0, 1, 2};
        geoset = GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0);
        for (unsigned m = 0; m < 16; ++m) {
            // The first eight colours have a top byte of 0xFF, the other eight 0x80, and the low
            // bits keep all sixteen distinct. Materials are drawn at random below, so about half
            // of the submodels fall in each group.
            const uint32_t colour = m < 8 ? 0xFF000000 | m : 0x80000000 | m;
            texture[m] = GrTextureCreateColor(&colour);
            const uint32_t op = m < 8 ? 0 : 7;
            material[m] = GrMaterialCreate(1, &texture[m], &op, nullptr, nullptr, nullptr, 0, m < 8 ? 1 : 5);
        }
        std::mt19937 random(38);
        for (unsigned i = 0; i < ITEMS / 10; ++i) {
            HGrGeoset geosets[10];
            HGrMaterial materials[10];
            for (unsigned k = 0; k < 10; ++k) {
                geosets[k] = geoset;
                materials[k] = material[random() % 16];
            }
            HGrModel model = GrModelCreate(10, geosets, materials, nullptr, nullptr);
            // The remainder is unsigned, so it becomes a float before 20 is taken off: 5 gives -15
            // rather than a huge number. Depth runs from 20 to 519, within the projection's 1 to
            // 1000.
            const MathVec3 at = {(float)(random() % 40) - 20, (float)(random() % 40) - 20, 20 + (float)(random() % 500)};
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
            GrModelSetTransform(model, 0);
            models.push_back(model);
        }
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelsSetCamera((unsigned)models.size(), models.data());
    }
    HGrGeoset geoset;
    HGrTexture texture[16];
    HGrMaterial material[16];
    std::vector<HGrModel> models;
};

void BM_DrawModels10k(benchmark::State& state) {
    static Scene s_scene;
    Device& d = SharedDevice();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GrDeviceDrawModels(d.device, (unsigned)s_scene.models.size(), s_scene.models.data(), 0));
        state.PauseTiming();
        d.Flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawModels10k)->Unit(benchmark::kMillisecond);

// ---- The combiner ----

// A skinned model: 64 groups of two bones each (bone i with bone i + 1), every bone moved.
void BM_CombinerUpdate64(benchmark::State& state) {
    SharedDevice();
    std::vector<uint32_t> counts(BONES, 2), slots;
    std::vector<float> vertices;
    for (unsigned g = 0; g < BONES; ++g) {
        slots.push_back(g);
        // The remainder closes the ring: group 63 pairs bone 63 with bone 0 instead of a bone 64
        // that doesn't exist.
        slots.push_back((g + 1) % BONES);
        for (unsigned v = 0; v < 3; ++v) {
            const float p[3] = {(float)g, (float)v, 0};
            vertices.insert(vertices.end(), p, p + 3);
            const uint32_t group = g;
            float groupWord;
            // The vertex holds the group number as raw bits in a float's place. A cast would
            // change them: 1 would be stored as 0x3F800000.
            memcpy(&groupWord, &group, 4);
            vertices.push_back(groupWord);
        }
    }
    HGrGeoset geoset = GrGeosetCreateGrouped(3 * BONES, GR_FVF_POSITION | GR_FVF_GROUP, vertices.data(), 0, nullptr,
                                             BONES, counts.data(), (unsigned)slots.size(), slots.data(), 0);
    const uint32_t colour = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateColor(&colour);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    for (unsigned b = 0; b < BONES; ++b) {
        const MathVec3 axis = {0, 0, 1}, at = {(float)b, 0, 0};
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        GrTransformRotate(GR_TRANSFORM_WORLD, 0.01f * (float)b, &axis);
        GrModelSetTransform(model, b);
    }
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    CIGrModel* object = IGrModelFromHandle(model);
    for (auto _ : state) {
        // No bone moves between passes, so the flag is raised by hand to ask for the update each
        // time.
        object->m_combiner.m_combinedDirty = 1;
        object->UpdateCombiner();
        benchmark::DoNotOptimize(object->m_submodel[0].bound);
    }
    HandleClose(model);
    HandleClose(material);
    HandleClose(geoset);
}
BENCHMARK(BM_CombinerUpdate64);

// The peer: each bone's matrix as one glm product, the plainest form of the same per-bone work.
void BM_GlmBoneProducts64(benchmark::State& state) {
    std::vector<glm::mat4> parent(BONES), local(BONES), out(BONES);
    for (unsigned b = 0; b < BONES; ++b) {
        // The one-argument constructor fills the whole diagonal, w included. For bone 10 the
        // parent is 1.1 on the diagonal and the product's last column is (11, 0, 0, 1.1).
        parent[b] = glm::mat4(1.0f + 0.01f * (float)b);
        local[b] = glm::mat4(1.0f);
        local[b][3] = glm::vec4((float)b, 0, 0, 1);
    }
    for (auto _ : state) {
        for (unsigned b = 0; b < BONES; ++b) out[b] = parent[b] * local[b];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlmBoneProducts64);

// ---- Lights ----

// 100 omni lights of reach 30 over a 1,000 x 1,000 area in a zone with a tile grid; 1,000 items on a grid.
void BM_LightGather1000Items(benchmark::State& state) {
    Device& d = SharedDevice();
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    const MathRect area = {0, 0, 1000, 1000};
    GrLightZoneSetBounds(zone, &area, 2); // cells of 192 units
    std::vector<HGrLight> lights;
    std::mt19937 random(38);
    const uint8_t white[3] = {255, 255, 255};
    for (unsigned i = 0; i < 100; ++i) {
        HGrLight light = GrLightCreate(zone, GR_LIGHT_OMNI, white, 1);
        const MathVec3 at = {(float)(random() % 1000), (float)(random() % 1000), 0};
        GrLightSetPosition(light, &at, 0);
        GrLightSetRange(light, 1, 30);
        lights.push_back(light);
    }
    CIGrLightZone* object = IGrLightZoneFromHandle(zone);
    const uint32_t context = GrDeviceResolve(d.device)->m_id;
    for (auto _ : state) {
        for (unsigned i = 0; i < 1000; ++i) {
            // Centre and radius of an item, 32 to a row and 31 units apart: item 33 is at (31, 31)
            // and item 999 at (217, 961), so all centres lie inside the zone's area.
            const float bound[4] = {(float)(i % 32) * 31, (float)(i / 32) * 31, 0, 5};
            uint32_t mask = 0, used = 0;
            benchmark::DoNotOptimize(GrLightGather(context, object, nullptr, bound, 1, &mask, &used));
        }
        state.PauseTiming();
        d.Flush();
        state.ResumeTiming();
    }
    for (HGrLight light : lights) HandleClose(light);
    HandleClose(zone);
}
BENCHMARK(BM_LightGather1000Items)->Unit(benchmark::kMicrosecond);

// Only benchmarks with a peer are listed; BM_DrawModels10k and BM_LightGather1000Items have none.
const BenchPair PAIRS[] = {
    {"BM_DrawSortTranslucent", "BM_StdSortTranslucent"},
    {"BM_CombinerUpdate64", "BM_GlmBoneProducts64"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
