// MdlClothTest.cpp: cloth records: constraint edges, the reduced mesh with its vertex order and transitions,
// the connectivity check, the expanded layout byte by byte, refused data, the reader and the force.
#include "Engine/Model/MdlCloth.h"

#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// An n x n grid of unit quads in the plane z = 0, one texture set; row 0 (vertices 0 to n) locked.
MdlPackCloth Grid(unsigned n) {
    // Row 0 comes first in the vertex array because the locked vertices are a prefix of it, named
    // by a count alone.
    MdlPackCloth cloth;
    // Each vertex is five floats, a position and one texture coordinate pair, and grid point (x,
    // y) gets index y * (n + 1) + x. Grid(2) thus has 9 vertices with its centre at index 4. n
    // must be at least 1, since the coordinates are divided by it.
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
            cloth.vertices.insert(cloth.vertices.end(), {float(x), float(y), 0, x / float(n), y / float(n)});
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            // For n = 2 the first quad gives a = 0, b = 1, c = 4, d = 3, so its triangles are (0,
            // 1, 4) and (0, 4, 3). They share the diagonal a-c and wind the same way.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                           d = uint16_t(a + n + 1);
            cloth.indices.insert(cloth.indices.end(), {a, b, c, a, c, d});
        }
    cloth.locked = uint16_t(n + 1);
    return cloth;
}

// Takes a pack through packed bytes, expanded bytes and the read structure. The checks are EXPECT
// because ASSERT needs a function returning void, so after a refused expansion the reader still
// runs, on an empty buffer, and adds its own failure to the calling test.
MdlCloth ExpandCloth(const MdlPackCloth& pack, std::vector<uint8_t>* expanded = nullptr) {
    const std::vector<uint8_t> bytes = MdlWritePackedCloth(pack);
    std::vector<uint8_t> out;
    const char* why = nullptr;
    // Both calls return the number of bytes they consumed and 0 on refusal, so comparing with the
    // full size also proves that no bytes were left over at the end of the record.
    EXPECT_EQ(bytes.size(), MdlClothExpand(bytes.data(), bytes.size(), &out, &why)) << (why ? why : "");
    MdlCloth cloth;
    EXPECT_EQ(out.size(), MdlClothRead(out.data(), out.size(), &cloth));
    if (expanded) *expanded = out;
    return cloth;
}

MathVec3 At(const MdlCloth& c, unsigned v) {
    // The stride in floats comes from the cloth itself; the position is the first three floats of
    // a vertex.
    const float* p = &c.vertices[(size_t)v * c.VertexFloats()];
    return {p[0], p[1], p[2]};
}

float Distance(const MathVec3& a, const MathVec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

TEST(MdlCloth, ConstraintEdges) {
    // The corners (0, 0, 0), (2, 0, 0) and (0, 3, 0) give three different lengths, 2, sqrt(13) and
    // 3, so a rest length stored for the wrong edge shows. The square has sides of 1 and diagonals
    // of sqrt(2).
    const std::vector<float> triangle = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    const std::vector<float> square = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    // Expected edges are a flat list of pairs, smaller index first, in order of discovery. In "two
    // triangles" the second triangle (0, 2, 3) meets edge 0-2 again and adds just 2-3 and 0-3.
    // With bend that second meeting also adds 1-3, which joins the corners facing the shared edge.
    // With two locked vertices 0-1 goes, since neither end can move.
    const struct {
        const char* name;
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        uint16_t locked;
        uint8_t bend;
        std::vector<uint16_t> edges;
    } cases[] = {
        {"all locked", triangle, {0, 1, 2}, 3, 0, {}},
        {"one triangle, one locked", triangle, {0, 1, 2}, 1, 0, {0, 1, 1, 2, 0, 2}},
        {"two triangles", square, {0, 1, 2, 0, 2, 3}, 1, 0, {0, 1, 1, 2, 0, 2, 2, 3, 0, 3}},
        {"two triangles with bend", square, {0, 1, 2, 0, 2, 3}, 1, 1, {0, 1, 1, 2, 0, 2, 1, 3, 2, 3, 0, 3}},
        {"edges between locked vertices left out",
         square,
         {0, 1, 2, 0, 2, 3},
         2,
         0,
         {1, 2, 0, 2, 2, 3, 0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MdlPackCloth pack;
        pack.vertices = c.vertices;
        pack.indices = c.indices;
        pack.locked = c.locked;
        pack.bend = c.bend;
        // Building a reduced mesh may reorder the free vertices; without it the expected pairs can
        // be written in the input numbering.
        pack.flags = MDL_CLOTH_NO_REDUCED;
        const MdlCloth cloth = ExpandCloth(pack);
        EXPECT_EQ(c.edges, cloth.edges);
        // This has to be an ASSERT: the loop below indexes c.edges by the number of rest lengths.
        ASSERT_EQ(c.edges.size() / 2, cloth.restLengths.size());
        for (size_t e = 0; e < cloth.restLengths.size(); ++e)
            EXPECT_FLOAT_EQ(Distance(At(cloth, c.edges[2 * e]), At(cloth, c.edges[2 * e + 1])),
                            cloth.restLengths[e]);
    }
}

TEST(MdlCloth, AllLockedHasNoReducedResolution) {
    MdlPackCloth pack = Grid(1);
    // Grid(1) has four vertices, so nothing is left free to simulate or to reduce. The record is
    // still accepted, with an empty edge list.
    pack.locked = 4;
    const MdlCloth cloth = ExpandCloth(pack);
    EXPECT_FALSE(cloth.HasReduced());
    EXPECT_EQ(0u, cloth.reducedVertexCount);
    EXPECT_TRUE(cloth.edges.empty());
    EXPECT_TRUE(cloth.reducedIndices.empty());
}

TEST(MdlCloth, NoReducedFlagKeepsTheVertexOrder) {
    MdlPackCloth pack = Grid(3);
    pack.flags = MDL_CLOTH_NO_REDUCED;
    // Shuffle the free vertices' use: reverse the triangles so that first use differs from the stored order.
    std::vector<uint16_t> reversed;
    // The triangles are taken from the back, but each keeps its own three indices in order and so
    // its winding. For Grid(3) the first triangle becomes (10, 15, 14), so numbering by first use
    // would put vertex 10 ahead of vertex 4.
    for (size_t t = pack.indices.size(); t >= 3; t -= 3)
        reversed.insert(reversed.end(), pack.indices.begin() + t - 3, pack.indices.begin() + t);
    pack.indices = reversed;
    const MdlCloth cloth = ExpandCloth(pack);
    EXPECT_EQ(pack.vertices, cloth.vertices);
    EXPECT_EQ(pack.indices, cloth.indices);
    EXPECT_TRUE(cloth.reducedIndices.empty());
    EXPECT_TRUE(cloth.transitionWeights.empty());
}

TEST(MdlCloth, ReducedMeshUsesAPrefixAndPlacesTheRest) {
    MdlPackCloth pack = Grid(6);
    pack.flags = MDL_CLOTH_ALL_VALUES;
    // Each value equals its vertex's own index, so after the reordering the value tells which
    // vertex it came with.
    for (unsigned v = 0; v < 49; ++v) pack.values.push_back(float(v));
    // Softness is a byte scaled by 255: 255 becomes 1.0 and 51 becomes 0.2. Vertices not listed
    // get 0.
    pack.softness = {{20, 255}, {40, 51}};
    const MdlCloth cloth = ExpandCloth(pack);
    ASSERT_TRUE(cloth.HasReduced());
    const unsigned n = 49, r = cloth.reducedVertexCount;
    EXPECT_LT(r, n);
    EXPECT_EQ(pack.indices.size(), cloth.indices.size());
    EXPECT_LT(cloth.reducedIndices.size(), pack.indices.size());
    EXPECT_GE(cloth.reducedIndices.size(), pack.indices.size() / 2);
    // Vertices are the same set, locked ones in place, and values and softness follow them.
    std::map<std::pair<float, float>, unsigned> original;
    // Grid positions are distinct and are copied without arithmetic, so exact floats work as keys.
    // A vertex whose position had changed would make at() below throw.
    for (unsigned v = 0; v < n; ++v) original[{pack.vertices[v * 5], pack.vertices[v * 5 + 1]}] = v;
    ASSERT_EQ(n * 5, cloth.vertices.size());
    // Softness is stored for the free vertices alone, 49 - 7 = 42 entries, hence the index v -
    // pack.locked in the loop.
    ASSERT_EQ(n - pack.locked, cloth.softness.size());
    for (unsigned v = 0; v < n; ++v) {
        const unsigned old = original.at({cloth.vertices[v * 5], cloth.vertices[v * 5 + 1]});
        if (v < pack.locked) EXPECT_EQ(v, old);
        EXPECT_EQ(float(old), cloth.values[v]);
        if (v >= pack.locked)
            EXPECT_FLOAT_EQ(old == 20 ? 1.0f : old == 40 ? 0.2f : 0.0f, cloth.softness[v - pack.locked]) << v;
    }
    // Every reduced index is below r, and each vertex from r on rebuilds from a reduced triangle.
    for (uint16_t v : cloth.reducedIndices) EXPECT_LT(v, r);
    ASSERT_EQ(3 * (n - r), cloth.transitionWeights.size());
    // Entry j describes vertex r + j, the j-th one missing from the reduced mesh, by three parents
    // and three weights. The weights must add up to 1, or the rebuilt point would shift with the
    // cloth's distance from the origin.
    for (unsigned j = 0; j < n - r; ++j) {
        MathVec3 rebuilt{0, 0, 0};
        float sum = 0;
        for (unsigned k = 0; k < 3; ++k) {
            const float w = cloth.transitionWeights[3 * j + k];
            const MathVec3 p = At(cloth, cloth.transitionParents[3 * j + k]);
            rebuilt = {rebuilt.x + w * p.x, rebuilt.y + w * p.y, rebuilt.z + w * p.z};
            sum += w;
        }
        EXPECT_NEAR(1.0f, sum, 1e-5f);
        EXPECT_LT(Distance(rebuilt, At(cloth, r + j)), 1.0f) << j; // on a triangle covering it, in the plane
    }
    // The reduced edges are built over the reduced mesh only.
    EXPECT_FALSE(cloth.reducedEdges.empty());
    for (uint16_t v : cloth.reducedEdges) EXPECT_LT(v, r);
}

TEST(MdlCloth, IslandDropsTheReducedResolution) {
    MdlPackCloth pack;
    pack.vertices = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                     5, 0, 0, 0, 0, 6, 0, 0, 0, 0, 5, 1, 0, 0, 0};
    pack.indices = {0, 1, 2, 3, 4, 5};
    // The capture has to exist before the expansion, which is where the message is logged.
    GrLogCapture log;
    const MdlCloth cloth = ExpandCloth(pack);
    // The second triangle shares no vertex with the first and holds no locked one. Its three edges
    // produce a single message, naming the first of them.
    EXPECT_EQ(1u, log.Count(LOG_ERROR, "Cloth edge (3, 4) is not connected to a locked vertex."));
    EXPECT_FALSE(cloth.HasReduced());
    EXPECT_EQ(6u, cloth.reducedVertexCount); // still recorded
    EXPECT_TRUE(cloth.reducedIndices.empty());
    EXPECT_TRUE(cloth.reducedEdges.empty());
    EXPECT_TRUE(cloth.transitionWeights.empty());
    EXPECT_EQ(12u, cloth.edges.size()); // the full mesh keeps its edges
}

TEST(MdlCloth, ExpandedLayoutByteByByte) {
    MdlPackCloth pack;
    pack.array1 = {0x11111111};
    pack.array2 = {0x22222222, 0x33333333};
    pack.value = 0x44444444;
    pack.flags = MDL_CLOTH_NO_REDUCED;
    pack.weight = 2.5f;
    pack.rigidness = 7;
    pack.bend = 0;
    pack.texSets = 1;
    pack.vertices = {0, 0, 0, 0.5f, 0.25f, 2, 0, 0, 1, 0, 0, 4, 0, 0, 1};
    pack.indices = {0, 1, 2};
    pack.values = {9.0f};
    pack.records = 1;
    pack.softness = {{2, 255}};
    std::vector<uint8_t> out;
    ExpandCloth(pack, &out);

    std::vector<uint8_t> want;
    // Appends the object's bytes as they lie in memory, so the argument's type sets the field
    // width. The braced types below matter: a plain 1 would append four bytes where the record has
    // one or two.
    auto put = [&](const auto& v) {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&v);
        want.insert(want.end(), at, at + sizeof v);
    };
    put(uint32_t{1}), put(uint32_t{2}), put(uint32_t{0x44444444}), put(uint8_t{MDL_CLOTH_NO_REDUCED}),
        put(2.5f);
    put(uint8_t{7}), put(uint8_t{0}), put(uint8_t{1}), put(uint16_t{3}), put(uint32_t{3}), put(uint32_t{1});
    put(uint32_t{1}), put(uint16_t{2}), put(uint16_t{3}), put(uint16_t{0}), put(uint16_t{0}),
        put(uint32_t{0});
    // The fields up to here add up to 46 bytes with no padding between them. Checking this first
    // separates a header mistake from one in the arrays that follow.
    ASSERT_EQ(MDL_CLOTH_HEADER_BYTES, want.size());
    put(uint32_t{0x11111111}), put(uint32_t{0x22222222}), put(uint32_t{0x33333333}), put(9.0f);
    for (float f : pack.vertices) put(f);
    put(uint16_t{0}), put(uint16_t{1}), put(uint16_t{2});
    // The pack's one record appears here as 36 bytes counting up from 0.
    for (uint8_t i = 0; i < 36; ++i) put(i);
    // The pack lists softness sparsely, but the expanded record has one float for each free
    // vertex, so the unlisted vertex 1 gets an explicit 0.
    put(0.0f), put(1.0f); // softness of vertices 1 and 2
    put(uint16_t{0}), put(uint16_t{1}), put(uint16_t{1}), put(uint16_t{2}), put(uint16_t{0}),
        put(uint16_t{2});
    // Lengths of 0-1, 1-2 and 0-2 between (0, 0, 0), (2, 0, 0) and (0, 4, 0); the middle one is
    // sqrt(2 * 2 + 4 * 4).
    put(2.0f), put(std::sqrt(20.0f)), put(4.0f);
    EXPECT_EQ(want, out);
}

TEST(MdlCloth, RefusesDataItCannotSimulate) {
    struct Case {
        const char* name;
        void (*change)(MdlPackCloth*);
    };
    // Each change breaks one rule of Grid(2), which has vertices 0 to 8 with 0 to 2 locked. The
    // length cases move vertex 4 from (1, 1) down to or almost onto vertex 1 at (1, 0), and 1-4 is
    // an edge of the first quad.
    const Case cases[] = {
        {"index out of range", [](MdlPackCloth* c) { c->indices[4] = 99; }},
        {"index count not a multiple of three", [](MdlPackCloth* c) { c->indices.pop_back(); }},
        {"rigidness 0", [](MdlPackCloth* c) { c->rigidness = 0; }},
        {"rigidness 32", [](MdlPackCloth* c) { c->rigidness = 32; }},
        {"no locked vertex", [](MdlPackCloth* c) { c->locked = 0; }},
        {"weight factor 0", [](MdlPackCloth* c) { c->weight = 0; }},
        {"weight factor not finite", [](MdlPackCloth* c) { c->weight = NAN; }},
        {"edge of length 0", [](MdlPackCloth* c) { c->vertices[4 * 5 + 1] = 0; }},
        {"edge below 0.001", [](MdlPackCloth* c) { c->vertices[4 * 5 + 1] = 0.0005f; }},
        {"infinite edge", [](MdlPackCloth* c) { c->vertices[5 * 5] = INFINITY; }},
        {"softness of a locked vertex",
         [](MdlPackCloth* c) {
             c->softness = {{1, 9}};
         }},
        {"softness past the vertices",
         [](MdlPackCloth* c) {
             c->softness = {{9, 9}};
         }},
        {"vertex used by no triangle",
         [](MdlPackCloth* c) {
             c->vertices.insert(c->vertices.end(), {7, 7, 7, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdlPackCloth pack = Grid(2);
        c.change(&pack);
        const std::vector<uint8_t> bytes = MdlWritePackedCloth(pack);
        // The output starts with known bytes so that the check below can tell an untouched buffer
        // from one that was cleared or partly filled.
        std::vector<uint8_t> out = {1, 2};
        const char* why = nullptr;
        EXPECT_EQ(0u, MdlClothExpand(bytes.data(), bytes.size(), &out, &why));
        EXPECT_NE(nullptr, why);
        EXPECT_EQ((std::vector<uint8_t>{1, 2}), out);
    }
    // Every cut of a good record.
    const std::vector<uint8_t> bytes = MdlWritePackedCloth(Grid(2));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> out;
        // The reason pointer may be null. ASSERT stops at the first bad cut, and the trace prints
        // its length.
        ASSERT_EQ(0u, MdlClothExpand(bytes.data(), cut, &out, nullptr)) << cut;
        EXPECT_TRUE(out.empty());
    }
}

TEST(MdlCloth, ReaderRefusesCutsAndIndicesPastTheCounts) {
    MdlPackCloth pack = Grid(4);
    pack.softness = {{7, 100}};
    std::vector<uint8_t> expanded;
    ExpandCloth(pack, &expanded);
    GrLogCapture log;
    MdlCloth cloth;
    for (size_t cut = 0; cut < expanded.size(); ++cut)
        ASSERT_EQ(0u, MdlClothRead(expanded.data(), cut, &cloth)) << cut;
    // One error for each of the cuts 0 to size - 1, so the number of messages equals the size.
    EXPECT_EQ(expanded.size(), log.Count(LOG_ERROR, "Cloth record"));
    // The first full-mesh index (after header, arrays, values, vertices) past the vertex count.
    std::vector<uint8_t> bad = expanded;
    // The pack sets no arrays, so only the values, four bytes for each of the 5 locked vertices,
    // and 25 vertices of 20 bytes lie between the header and the indices.
    const size_t firstIndex = MDL_CLOTH_HEADER_BYTES + 4 * pack.locked + 25 * 20;
    // The index is stored low byte first. 25 is the smallest value out of range, as the vertices
    // run from 0 to 24.
    bad[firstIndex] = 25;
    bad[firstIndex + 1] = 0;
    EXPECT_EQ(0u, MdlClothRead(bad.data(), bad.size(), &cloth));
    // Two records and a byte too many.
    std::vector<uint8_t> two = expanded;
    two.insert(two.end(), expanded.begin(), expanded.end());
    std::vector<MdlCloth> cloths;
    // Records follow each other with nothing between them, and the data must end exactly where the
    // last one does; the extra byte below makes the whole call fail.
    EXPECT_TRUE(MdlClothReadAll({two.data(), (uint32_t)two.size()}, 2, &cloths));
    ASSERT_EQ(2u, cloths.size());
    EXPECT_EQ(cloths[0].reducedIndices, cloths[1].reducedIndices);
    two.push_back(0);
    EXPECT_FALSE(MdlClothReadAll({two.data(), (uint32_t)two.size()}, 2, &cloths));
    EXPECT_EQ(2u, cloths.size()); // kept from before
}

TEST(MdlCloth, ConnectivityCheck) {
    // A locked vertex reaches others through shared triangles, as 0 reaches 4 in the chain. When
    // no triangle uses a locked vertex the answer is false without a message. Islands need not
    // touch each other as long as each holds a locked vertex of its own.
    const struct {
        const char* name;
        unsigned vertices;
        std::vector<uint16_t> indices;
        unsigned locked;
        bool connected;
        unsigned messages;
    } cases[] = {
        {"chain of triangles", 5, {0, 1, 2, 1, 3, 2, 2, 3, 4}, 1, true, 0},
        {"locked vertex unused", 5, {1, 2, 3, 2, 3, 4}, 1, false, 0},
        {"island", 6, {0, 1, 2, 3, 4, 5}, 1, false, 1},
        {"each island holds a locked vertex", 6, {0, 2, 3, 1, 4, 5}, 2, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrLogCapture log;
        EXPECT_EQ(c.connected,
                  MdlClothConnected(c.vertices, (unsigned)c.indices.size(), c.indices.data(), c.locked));
        EXPECT_EQ(c.messages, log.Count(LOG_ERROR, "is not connected to a locked vertex"));
    }
}

TEST(MdlCloth, ForceDividesTheWindAndScalesGravity) {
    // The second argument divides the first, giving (5, 10, 15), and also multiplies 980 for the
    // part added to z: 2 * 980 = 1960.
    const MathVec3 force = MdlClothForce({10, 20, 30}, 2);
    EXPECT_FLOAT_EQ(5, force.x);
    EXPECT_FLOAT_EQ(10, force.y);
    EXPECT_FLOAT_EQ(15 + 1960, force.z);
}
