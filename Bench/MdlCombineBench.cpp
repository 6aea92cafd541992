// MdlCombineBench.cpp: the combination of 8 part geometries of 5,000 vertices each (two materials shared
// across parts, seam vertices along each part's edge shared with the next part) beside meshoptimizer welding
// the same concatenated vertices by value and remapping the same index lists.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlFvf.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr unsigned PARTS = 8, SIDE = 50, VERTICES = SIDE * 100; // 50 x 100 vertices a part
constexpr unsigned STRIDE = 36;                                 // position, group, normal, one texture set

struct Part {
    std::unique_ptr<MdlGeometryFile> file;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> groupCounts, ids, seams;
};

// Part p is a 50 x 100 sheet at height p whose first row is the seam shared with part p - 1's last row;
// two blend groups (the halves), on transforms 2p and 2p + 1.
Part MakePart(unsigned p) {
    Part part;
    part.file = std::make_unique<MdlGeometryFile>(u"part");
    for (unsigned r = 0; r < 100; ++r)
        for (unsigned c = 0; c < SIDE; ++c) {
            const uint32_t group = r < 50 ? 0 : 1;
            const float words[9] = {(float)c, (float)(r + 99 * p), 0, 0, 0, 0, 1, c / 50.0f, r / 100.0f};
            uint8_t vertex[STRIDE];
            memcpy(vertex, words, sizeof words);
            memcpy(vertex + 12, &group, 4);
            part.vertices.insert(part.vertices.end(), vertex, vertex + STRIDE);
        }
    for (unsigned r = 0; r + 1 < 100; ++r)
        for (unsigned c = 0; c + 1 < SIDE; ++c) {
            const uint16_t a = uint16_t(r * SIDE + c), b = uint16_t(a + 1), d = uint16_t(a + SIDE),
                           e = uint16_t(d + 1);
            part.indices.insert(part.indices.end(), {a, b, e, a, e, d});
        }
    part.groupCounts = {1, 1};
    part.ids = {2 * p, 2 * p + 1};
    // Seam keys: row 0 meets the previous part's row 99 at the same column.
    for (unsigned c = 0; c < SIDE && p; ++c) part.seams.insert(part.seams.end(), {c, p, c});
    for (unsigned c = 0; c < SIDE && p + 1 < PARTS; ++c)
        part.seams.insert(part.seams.end(), {99 * SIDE + c, p + 1, c});
    MdlGeometry& g = part.file->m_geometry;
    g.m_textureNames = {u"skin.dds"};
    g.m_layeredMtls.push_back({{0x80, 0}, 0, 0, 0, 0, 1});
    g.m_layeredMtls.push_back({{0x40, 0}, 0, 0, 0, 1, 1});
    g.m_layeredStages.push_back({0x9, 0, 0, 0, 0, 6});
    g.m_layeredStages.push_back({0x9, 0, 0, 1, 0, 6});
    MdlGeoset geoset{};
    geoset.material = (uint16_t)(p % 2);
    geoset.mdlFvf = MDL_FVF_POSITION | MDL_FVF_GROUP | MDL_FVF_NORMAL | 0x10;
    geoset.grFvf = MdlFvfToGr(geoset.mdlFvf);
    geoset.stride = STRIDE;
    geoset.vertexCount = VERTICES;
    geoset.vertices = part.vertices.data();
    for (unsigned l = 0; l < 3; ++l) {
        geoset.indexCount[l] = (uint32_t)part.indices.size();
        geoset.indices[l] = part.indices.data();
    }
    geoset.groupCount = 2;
    geoset.groupTransformCounts = (const uint8_t*)part.groupCounts.data();
    geoset.transformIdCount = 2;
    geoset.transformIds = (const uint8_t*)part.ids.data();
    geoset.seamCount = (uint32_t)part.seams.size() / 3;
    geoset.seams = (const uint8_t*)part.seams.data();
    g.m_geosets.push_back(geoset);
    return part;
}

const std::vector<Part>& Parts() {
    static const std::vector<Part> s_parts = [] {
        std::vector<Part> parts;
        for (unsigned p = 0; p < PARTS; ++p) parts.push_back(MakePart(p));
        return parts;
    }();
    return s_parts;
}

void BM_MdlCombineGeometry(benchmark::State& state) {
    std::vector<MdlCombinePart> list;
    for (const Part& part : Parts()) list.push_back({part.file.get(), nullptr});
    const HGrTexture blits[MDL_COMBINE_BLIT_SLOTS] = {};
    MdlSkeleton source;
    for (unsigned t = 0; t < 2 * PARTS; ++t) source.m_tracks.push_back({{0, 0, 0, t ? 1u : 0u}, {}, nullptr});
    for (auto _ : state) {
        MdlSkeleton skeleton = source; // rewritten by each combination
        MdlGeometry combined;
        MdlCombineResult result;
        MdlCombineGeometry(&combined, PARTS, list.data(), &skeleton, blits, 0, u"bench", &result);
        benchmark::DoNotOptimize(combined.m_geosets.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTS * VERTICES);
}
BENCHMARK(BM_MdlCombineGeometry)->Unit(benchmark::kMillisecond);

// The peer: the same vertices concatenated, welded by value, and every index list remapped into it.
void BM_MeshoptWeldParts(benchmark::State& state) {
    std::vector<uint8_t> vertices;
    std::vector<unsigned> indices;
    for (const Part& part : Parts()) {
        const unsigned base = (unsigned)(vertices.size() / STRIDE);
        vertices.insert(vertices.end(), part.vertices.begin(), part.vertices.end());
        for (uint16_t i : part.indices) indices.push_back(base + i);
    }
    const size_t count = vertices.size() / STRIDE;
    std::vector<unsigned> remap(count), outIndices(indices.size());
    std::vector<uint8_t> outVertices(vertices.size());
    for (auto _ : state) {
        const size_t unique = meshopt_generateVertexRemap(remap.data(), indices.data(), indices.size(),
                                                          vertices.data(), count, STRIDE);
        meshopt_remapIndexBuffer(outIndices.data(), indices.data(), indices.size(), remap.data());
        meshopt_remapVertexBuffer(outVertices.data(), vertices.data(), count, STRIDE, remap.data());
        benchmark::DoNotOptimize(unique);
    }
    state.SetItemsProcessed(state.iterations() * PARTS * VERTICES);
}
BENCHMARK(BM_MeshoptWeldParts)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_MdlCombineGeometry", "BM_MeshoptWeldParts"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
