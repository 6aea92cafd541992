// MdlMaterialBench.cpp: a cached material-set request of a model instance (the set found among its
// geometry's sets, taken and the old one released), beside the graphics core finding its shared material
// for an equal layered material and releasing it.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t MODEL_ID = 1000;

struct Fixture {
    MdlBenchWorld world{"MdlMaterialBench"};
    HModel model = nullptr;

    Fixture() {
        // Eight materials of two layers, as a small model carries.
        MdlDesc desc;
        MdlDescStage modulate;
        modulate.texOp = 13;
        desc.layered.assign(8, {0, 1, 0, {MdlDescStage{}, modulate}});
        wchar path[FILE_ID_PATH_CHARS];
        MdlBenchWorld::StoreModel(MODEL_ID, MdlWriteFile(desc), path);
        const MathVec3 origin = {0, 0, 0};
        model = ModelCreateSimple(path, &origin);
    }
    ~Fixture() { HandleClose(model); }
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

void BM_MtlSetRequestCached(benchmark::State& state) {
    MdlInstance* instance = MdlInstanceFromHandle(Shared().model, "model");
    for (auto _ : state) {
        ModelMtlSetRequest(instance->m_geom, 0, instance->m_blitTexs, 0, &instance->m_iOpaqueMtls,
                           &instance->m_flags);
        benchmark::DoNotOptimize(instance->m_iOpaqueMtls);
    }
}
BENCHMARK(BM_MtlSetRequestCached);

void BM_GrMaterialShared(benchmark::State& state) {
    Shared();
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture textures[2] = {GrTextureCreateColor(&white), GrTextureCreateColor(&white)};
    const uint32_t ops[2] = {0, 13};
    HGrMaterial held = GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0x2, 1);
    for (auto _ : state) {
        HGrMaterial material = GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0x2, 1);
        benchmark::DoNotOptimize(material);
        HandleClose(material);
    }
    HandleClose(held);
    for (HGrTexture t : textures) HandleClose(t);
}
BENCHMARK(BM_GrMaterialShared);

const BenchPair s_pairs[] = {{"BM_MtlSetRequestCached", "BM_GrMaterialShared"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
