// MeshTestMeshes.h: small meshes for the adjacency and reduction tests: a cube with a seam, grids.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Position and one texture pair: graphics format position | texture set 0.
struct MeshTestVertex {
    float x, y, z, u, v;
};
constexpr uint32_t MESH_TEST_FVF = 0x101;

struct MeshTestMesh {
    std::vector<MeshTestVertex> vertices;
    std::vector<uint16_t> indices;
};

// A unit cube (corner i at x = bit 0, y = bit 1, z = bit 2), two triangles per side, facing out. With
// seamTop the +z side uses copies 8 to 11 of its corners (as a texture seam would).
inline MeshTestMesh MeshTestCube(bool seamTop) {
    MeshTestMesh mesh;
    for (unsigned i = 0; i < 8; ++i)
        mesh.vertices.push_back({float(i & 1), float(i >> 1 & 1), float(i >> 2), 0, 0});
    const uint16_t sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (unsigned s = 0; s < 6; ++s) {
        uint16_t q[4];
        for (unsigned k = 0; k < 4; ++k) q[k] = sides[s][k];
        if (seamTop && s == 5)
            for (unsigned k = 0; k < 4; ++k) {
                mesh.vertices.push_back(mesh.vertices[q[k]]);
                mesh.vertices.back().u = 1;
                q[k] = uint16_t(mesh.vertices.size() - 1);
            }
        mesh.indices.insert(mesh.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    return mesh;
}

// An n x n grid of quads over [0, n] in x and y, z from height(x, y), texture coordinates x / n, y / n.
template <class Height> MeshTestMesh MeshTestGrid(unsigned n, Height height) {
    MeshTestMesh mesh;
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
            mesh.vertices.push_back({float(x), float(y), height(x, y), float(x) / n, float(y) / n});
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                           d = uint16_t(a + n + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
        }
    return mesh;
}
