// TrnMeshDriver.h: runs the level-of-detail steps over a test terrain the way the decimate task does
// (predecimate every chunk, triangulate what was queued, deliver the sends, build indices) and checks the
// resulting meshes for cracks.
#pragma once

#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"
#include "Engine/Map/Terrain/TrnChunkMesh.h"
#include "Engine/Map/Terrain/TrnChunkModel.h"

#include "Base/Rtl/Mem.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Triangulates every queued chunk, then delivers every send; new queue entries and sends are worked off too.
inline void TrnTestTriangulate(TrnTestTerrain& map, TArray<TrnDims>* triangulate) {
    TArray<TrnSendRecord> send;
    const TrnDims grid = map.terrain->gridDims;
    for (unsigned i = 0; i < triangulate->Count(); ++i) {
        TrnChunk* c = map.Chunk((*triangulate)[i].x, (*triangulate)[i].y);
        if (!c->FlagTest(CHUNK_FLAG_BUILT) || !c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) continue;
        TrnChunkTriangulate(c, grid, triangulate, &send);
        TrnChunkRequestResend(c, &send);
    }
    for (unsigned i = 0; i < send.Count(); ++i) {
        const TrnSendRecord r = send[i];
        TrnChunk* c = map.Chunk(r.x, r.y);
        TrnChunk* n = c->m_neighbours[r.direction];
        if (n && c->FlagTest(CHUNK_FLAG_BUILT) && n->FlagTest(CHUNK_FLAG_BUILT))
            TrnChunkReceiveSplits(c, grid, n, r.direction, &send);
    }
    triangulate->Clear();
}

inline void TrnTestBuildIndices(TrnChunk* c) {
    MemFree(c->m_indexBuffer.indices);
    c->m_indexBuffer = {};
    c->flags |= CHUNK_FLAG_AWAITING_MODELING;
    TrnChunkBuildIndices(c);
}

// One decimate cycle for a camera: chunks within nearChunks (Chebyshev, in chunks) of the camera's chunk
// are near.
inline void TrnTestDecimate(TrnTestTerrain& map, const MathVec3& camera, int nearChunks) {
    TArray<TrnDims> triangulate;
    const TrnDims grid = map.terrain->gridDims;
    const int camX = (int)(camera.x / (XY_DIST * CHUNK_SIZE)),
              camY = (int)(-camera.y / (XY_DIST * CHUNK_SIZE));
    for (unsigned y = 0; y < grid.y; ++y) {
        for (unsigned x = 0; x < grid.x; ++x) {
            TrnChunk* c = map.Chunk(x, y);
            const int dx = std::abs((int)x - camX), dy = std::abs((int)y - camY);
            c->flags = (dx <= nearChunks && dy <= nearChunks) ? c->flags | CHUNK_FLAG_NEAR
                                                              : c->flags & ~CHUNK_FLAG_NEAR;
            TrnChunkPredecimate(c, camera, &triangulate);
        }
    }
    TrnTestTriangulate(map, &triangulate);
    for (unsigned y = 0; y < grid.y; ++y)
        for (unsigned x = 0; x < grid.x; ++x) TrnTestBuildIndices(map.Chunk(x, y));
}

// Empty when no triangle side of any chunk passes through a vertex of the map's meshes: every vertex on a
// side shared by two boxes or two chunks is then a vertex of the mesh across it. Otherwise the first
// offending side.
inline std::string TrnTestFindCrack(TrnTestTerrain& map) {
    const TrnBoxTables& t = TrnTables();
    const TrnDims grid = map.terrain->gridDims;
    // Why: one flag per map vertex; the search below asks about every point of every side, which a tree
    // of points made the slowest part of the random-path cases.
    const size_t width = (size_t)grid.x * CHUNK_SIZE + 1;
    std::vector<bool> used(width * ((size_t)grid.y * CHUNK_SIZE + 1));
    auto point = [&](unsigned cx, unsigned cy, uint16_t v) {
        return std::make_pair(cx * CHUNK_SIZE + t.vertPos[v].x, cy * CHUNK_SIZE + t.vertPos[v].y);
    };
    auto at = [&](const std::pair<unsigned, unsigned>& p) { return used[p.second * width + p.first]; };
    for (unsigned cy = 0; cy < grid.y; ++cy) {
        for (unsigned cx = 0; cx < grid.x; ++cx) {
            const TrnChunk* c = map.Chunk(cx, cy);
            for (unsigned i = 0; i < c->m_indexBuffer.count; ++i) {
                const auto p = point(cx, cy, c->m_indexBuffer.indices[i]);
                used[p.second * width + p.first] = true;
            }
        }
    }
    for (unsigned cy = 0; cy < grid.y; ++cy) {
        for (unsigned cx = 0; cx < grid.x; ++cx) {
            const TrnChunk* c = map.Chunk(cx, cy);
            for (unsigned i = 0; i < c->m_indexBuffer.count; i += 3) {
                for (unsigned k = 0; k < 3; ++k) {
                    const auto a = point(cx, cy, c->m_indexBuffer.indices[i + k]);
                    const auto b = point(cx, cy, c->m_indexBuffer.indices[i + (k + 1) % 3]);
                    const int dx = (int)b.first - (int)a.first, dy = (int)b.second - (int)a.second;
                    const int steps = std::max(std::abs(dx), std::abs(dy));
                    for (int s = 1; s < steps; ++s) {
                        const auto p = std::make_pair(a.first + dx / steps * s, a.second + dy / steps * s);
                        if (!at(p)) continue;
                        std::ostringstream out;
                        out << "chunk (" << cx << ", " << cy << ") side (" << a.first << ", " << a.second
                            << ")-(" << b.first << ", " << b.second << ") passes vertex (" << p.first << ", "
                            << p.second << ")";
                        return out.str();
                    }
                }
            }
        }
    }
    return {};
}
