// MeshReduceBench.cpp: edge-collapse reduction of a 100,000-triangle height grid and of a sphere with a
// texture seam, halved, beside meshoptimizer's simplifier asked for the same triangle count on the same
// positions; the adjacency beside meshoptimizer's vertex remap of the same vertices. The "error" counter is
// the largest vertical distance of the grid's vertices from the reduced surface (grid only).
#include "Bench/BenchRatio.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// x, y and z must stay adjacent and in this order: Meshopt passes the address of the first x with
// sizeof(Vertex) as the stride.
struct Vertex {
    float x, y, z, u, v;
};
constexpr uint32_t FVF = 0x101; // position and one texture set

// The vertices and indices are filled first, then Finish derives indices32 and adj from them. A
// later change to either vector leaves both derived members stale.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<unsigned> indices32;
    MeshReduceAdj adj;

    // meshoptimizer takes 32-bit indices, so the 16-bit list is widened here once, outside all
    // timing.
    void Finish() {
        indices32.assign(indices.begin(), indices.end());
        MeshReduceAdjBuild(sizeof(Vertex), (unsigned)vertices.size(), vertices.data(),
                           (unsigned)indices.size(), indices.data(), 0.1f, &adj);
    }
    // The result only borrows the mesh's storage, so the mesh must outlive it and its vectors must
    // not grow meanwhile.
    MeshReduceInput Input() const {
        MeshReduceInput in;
        in.fvf = FVF;
        in.vertexCount = (unsigned)vertices.size();
        in.vertices = vertices.data();
        in.indexCount = (unsigned)indices.size();
        in.indices = indices.data();
        in.adj = &adj;
        return in;
    }
};

// 224 x 224 quads (100,352 triangles) of rolling ground with a little noise.
Mesh MakeGrid() {
    Mesh m;
    // 225 x 225 = 50,625 vertices still fit 16-bit indices; n = 256 would need 66,049 and wrap.
    // GridError repeats the row length as a literal 225, so change the two together.
    constexpr unsigned n = 224;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(0, 0.05f);
    // Row by row, so the vertex at (x, y) has index y * 225 + x, which GridError relies on.
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
            m.vertices.push_back({float(x), float(y),
                                  3 * std::sin(x * 0.05f) * std::cos(y * 0.07f) + noise(random), float(x) / n,
                                  float(y) / n});
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            // Corners in order around the quad, split along a-c. For x = 0, y = 1: a = 225, b =
            // 226, c = 451, d = 450.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                           d = uint16_t(a + n + 1);
            m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
        }
    m.Finish();
    return m;
}

// A sphere of radius 100, 120 slices by 80 stacks; the first column is repeated as the last with u = 1,
// making a texture seam.
Mesh MakeSphere() {
    Mesh m;
    constexpr unsigned slices = 120, stacks = 80;
    for (unsigned j = 0; j <= stacks; ++j)
        for (unsigned i = 0; i <= slices; ++i) {
            // The modulo gives the last column phi = 0 exactly, so its positions equal the first
            // column's bit for bit; the sine of a rounded full turn would leave a small gap at the
            // seam.
            const float theta = 3.14159265f * j / stacks, phi = 6.2831853f * (i % slices) / slices;
            m.vertices.push_back({100 * std::sin(theta) * std::cos(phi),
                                  100 * std::sin(theta) * std::sin(phi), 100 * std::cos(theta),
                                  float(i) / slices, float(j) / stacks});
        }
    for (unsigned j = 0; j < stacks; ++j)
        for (unsigned i = 0; i < slices; ++i) {
            const uint16_t a = uint16_t(j * (slices + 1) + i), b = uint16_t(a + 1),
                           c = uint16_t(a + slices + 2), d = uint16_t(a + slices + 1);
            // At the top row a and b meet at the pole, and at the bottom row c and d do, so the
            // triangle that would have no area is left out of each. That leaves 2 x 79 x 120 =
            // 18,960 triangles.
            if (j) m.indices.insert(m.indices.end(), {a, c, b});
            if (j + 1 < stacks) m.indices.insert(m.indices.end(), {a, d, c});
        }
    m.Finish();
    return m;
}

// Built on the first call and then shared, so callers fetch it before their timed loop.
const Mesh& Grid() {
    static const Mesh s_mesh = MakeGrid();
    return s_mesh;
}
const Mesh& Sphere() {
    static const Mesh s_mesh = MakeSphere();
    return s_mesh;
}

// The grid's largest vertical distance between an input vertex and the reduced surface above or below it.
double GridError(const Mesh& mesh, const std::vector<unsigned>& reduced) {
    // NaN marks a grid point that no reduced triangle covers; such points are left out of the
    // maximum.
    std::vector<double> surface(mesh.vertices.size(), NAN);
    for (size_t t = 0; t + 2 < reduced.size(); t += 3) {
        const Vertex &a = mesh.vertices[reduced[t]], &b = mesh.vertices[reduced[t + 1]],
                     &c = mesh.vertices[reduced[t + 2]];
        // Twice the signed area seen from above. Zero means the triangle is edge-on or collapsed
        // and gives no single height, and the divisions below would fail.
        const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (det == 0) continue;
        // Grid coordinates are whole numbers from 0 to 224, so the casts lose nothing and the box
        // stays inside the surface array.
        const int x0 = (int)std::min({a.x, b.x, c.x}), x1 = (int)std::max({a.x, b.x, c.x});
        const int y0 = (int)std::min({a.y, b.y, c.y}), y1 = (int)std::max({a.y, b.y, c.y});
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // l1 and l2 are the weights of b and c; a has the rest. With a = (0,0), b = (4,0),
                // c = (0,4), det is 16 and point (1,2) gets l1 = 0.25, l2 = 0.5, leaving 0.25 for
                // a.
                const double l1 = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
                const double l2 = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
                // The small tolerance keeps points on an edge from being lost to rounding.
                if (l1 < -1e-9 || l2 < -1e-9 || l1 + l2 > 1 + 1e-9) continue;
                surface[(size_t)y * 225 + x] = a.z + l1 * (b.z - a.z) + l2 * (c.z - a.z);
            }
    }
    double worst = 0;
    for (size_t i = 0; i < surface.size(); ++i)
        if (!std::isnan(surface[i])) worst = std::max(worst, std::fabs(surface[i] - mesh.vertices[i].z));
    return worst;
}

std::vector<unsigned> Widen(const std::vector<uint16_t>& indices) {
    return {indices.begin(), indices.end()};
}

void ReduceToCount(benchmark::State& state, const Mesh& mesh, bool grid) {
    std::vector<uint16_t> out;
    for (auto _ : state) {
        out.clear();
        // Indices / 3 is the triangle count, so / 6 asks for half: 301,056 indices of the grid
        // give 50,176 triangles.
        MeshReduceToCount(mesh.Input(), (unsigned)mesh.indices.size() / 6, &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = double(out.size() / 3);
    if (grid) state.counters["error"] = GridError(mesh, Widen(out));
}

// The cost limit that halves the grid, found once, so the cost form does comparable work.
float HalvingLimit() {
    // Bisection, taking a higher limit to leave fewer triangles. Twenty halvings narrow 0 to 1000
    // to about 0.001, and high is the end that moves when a result is at or below half.
    static const float s_limit = [] {
        float low = 0, high = 1000;
        for (int i = 0; i < 20; ++i) {
            const float mid = (low + high) / 2;
            std::vector<uint16_t> out;
            MeshReduceByCost(Grid().Input(), mid, &out);
            (out.size() > Grid().indices.size() / 2 ? low : high) = mid;
        }
        return high;
    }();
    return s_limit;
}

void BM_MeshReduceByCost_Grid(benchmark::State& state) {
    // Fetched before the loop, so the search's twenty reductions stay out of the timing.
    const float limit = HalvingLimit();
    std::vector<uint16_t> out;
    for (auto _ : state) {
        out.clear();
        MeshReduceByCost(Grid().Input(), limit, &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = double(out.size() / 3);
    state.counters["error"] = GridError(Grid(), Widen(out));
}

void BM_MeshReduceToCount_Grid(benchmark::State& state) {
    ReduceToCount(state, Grid(), true);
}
void BM_MeshReduceToCount_Sphere(benchmark::State& state) {
    ReduceToCount(state, Sphere(), false);
}

void Meshopt(benchmark::State& state, const Mesh& mesh, bool grid) {
    // meshopt_simplify needs room for the full index count, not just the target.
    std::vector<unsigned> out(mesh.indices32.size());
    size_t count = 0;
    for (auto _ : state) {
        // The target here is in indices, not triangles, hence / 2 where ReduceToCount has / 6. The
        // error limit of 1.0 is relative to the mesh's extent, loose enough to let the count
        // decide.
        count = meshopt_simplify(out.data(), mesh.indices32.data(), mesh.indices32.size(),
                                 &mesh.vertices[0].x, mesh.vertices.size(), sizeof(Vertex),
                                 mesh.indices32.size() / 2, 1.0f, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // Only the first count entries are the result; GridError must not read the rest as triangles.
    out.resize(count);
    state.counters["triangles"] = double(count / 3);
    if (grid) state.counters["error"] = GridError(mesh, out);
}
void BM_MeshoptSimplify_Grid(benchmark::State& state) {
    Meshopt(state, Grid(), true);
}
void BM_MeshoptSimplify_Sphere(benchmark::State& state) {
    Meshopt(state, Sphere(), false);
}

void BM_MeshReduceAdjBuild_Grid(benchmark::State& state) {
    const Mesh& mesh = Grid();
    MeshReduceAdj adj;
    for (auto _ : state) {
        // The same arguments as in Mesh::Finish, so the timed work is the build the reductions
        // depend on.
        MeshReduceAdjBuild(sizeof(Vertex), (unsigned)mesh.vertices.size(), mesh.vertices.data(),
                           (unsigned)mesh.indices.size(), mesh.indices.data(), 0.1f, &adj);
        benchmark::DoNotOptimize(adj.indexAdj.data());
    }
}
void BM_MeshoptGenerateVertexRemap_Grid(benchmark::State& state) {
    const Mesh& mesh = Grid();
    std::vector<unsigned> remap(mesh.vertices.size());
    for (auto _ : state) {
        // Compares whole vertices byte by byte, texture coordinates included, and fills one remap
        // entry per input vertex.
        meshopt_generateVertexRemap(remap.data(), mesh.indices32.data(), mesh.indices32.size(),
                                    mesh.vertices.data(), mesh.vertices.size(), sizeof(Vertex));
        benchmark::DoNotOptimize(remap.data());
    }
}

BENCHMARK(BM_MeshReduceByCost_Grid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshReduceToCount_Grid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptSimplify_Grid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshReduceToCount_Sphere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptSimplify_Sphere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshReduceAdjBuild_Grid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptGenerateVertexRemap_Grid)->Unit(benchmark::kMillisecond);

// Ours first, the peer second. The strings must match the registered function names, so a renamed
// benchmark needs its entry changed too.
const BenchPair s_pairs[] = {
    {"BM_MeshReduceByCost_Grid", "BM_MeshoptSimplify_Grid"},
    {"BM_MeshReduceToCount_Grid", "BM_MeshoptSimplify_Grid"},
    {"BM_MeshReduceToCount_Sphere", "BM_MeshoptSimplify_Sphere"},
    {"BM_MeshReduceAdjBuild_Grid", "BM_MeshoptGenerateVertexRemap_Grid"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
