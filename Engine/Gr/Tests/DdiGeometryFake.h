// DdiGeometryFake.h: the core's geosets, dynasets, matrices and camera rows as a back end's tests need
// them: small vertex arrays made here, the service slots that hand them out, and what the back end
// reported (counters, geosets marked created).
#pragma once

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrFvf.h"

#include <cstring>
#include <map>
#include <vector>

struct FakeGeoset {
    uint32_t fvf = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t usedVertices = 0; // the count the indices address
};

struct FakeGeometry {
    std::map<uint32_t, FakeGeoset> geosets, dynasets;
    std::map<uint32_t, uint64_t> counters;
    std::vector<uint32_t> marked; // geoset ids marked created
    std::vector<float> depths;    // per vertex, as the camera row gives them (z, so depth = z)
    GrMatrix matrices[256];       // every blend group moves by +group in x
    unsigned geosetIndexCalls = 0;
};
inline FakeGeometry g_geometry;

// count vertices of fvf: position (i, 0, z[i] or 0), group groups[i] (or 0), every other component zero.
inline FakeGeoset MakeGeoset(uint32_t fvf, unsigned count, const std::vector<uint32_t>& groups,
                             std::vector<uint16_t> indices, const std::vector<float>& z = {}) {
    FakeGeoset geoset;
    geoset.fvf = fvf;
    const unsigned stride = GrFvfGetVertexSize(fvf);
    geoset.vertices.assign((size_t)stride * count, 0);
    for (unsigned i = 0; i < count; ++i) {
        uint8_t* v = geoset.vertices.data() + (size_t)i * stride;
        const float position[3] = {(float)i, 0.0f, i < z.size() ? z[i] : 0.0f};
        memcpy(v, position, sizeof(position));
        if (fvf & GR_FVF_GROUP) {
            const uint32_t group = i < groups.size() ? groups[i] : 0;
            memcpy(v + 12, &group, 4);
        }
    }
    geoset.indices = std::move(indices);
    geoset.usedVertices = count;
    return geoset;
}

// Fills the geometry slots of table with g_geometry's.
inline void FakeGeometryServices(DdiServiceTable* table) {
    g_geometry = FakeGeometry{};
    for (unsigned g = 0; g < 256; ++g) {
        GrMatrixIdentity(&g_geometry.matrices[g]);
        g_geometry.matrices[g].m[0][3] = (float)g;
    }
    table->geosetGetIndices = [](uint32_t id, uint32_t* indexCount, const uint16_t** indices,
                                 uint32_t* vertexCount) {
        const FakeGeoset& g = g_geometry.geosets.at(id);
        ++g_geometry.geosetIndexCalls;
        *indexCount = (uint32_t)g.indices.size();
        *indices = g.indices.data();
        *vertexCount = g.usedVertices;
    };
    table->geosetGetVertices = [](uint32_t id, uint32_t* count, const void** vertices, uint32_t* fvf) {
        const FakeGeoset& g = g_geometry.geosets.at(id);
        *count = (uint32_t)(g.vertices.size() / GrFvfGetVertexSize(g.fvf));
        *vertices = g.vertices.data();
        *fvf = g.fvf;
    };
    table->dynasetGetFvf = [](uint32_t id) { return g_geometry.dynasets.at(id).fvf; };
    table->dynasetGetVertexCount = [](uint32_t id) { return g_geometry.dynasets.at(id).usedVertices; };
    table->dynasetGetIndexCount = [](uint32_t id) {
        return (uint32_t)g_geometry.dynasets.at(id).indices.size();
    };
    table->dynasetOutput = [](uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                              uint16_t* indices, uint32_t id, uint32_t, const float*, uint32_t* transformed,
                              uint32_t) {
        const FakeGeoset& d = g_geometry.dynasets.at(id);
        memcpy(vertices, d.vertices.data(), (size_t)vertexCount * GrFvfGetVertexSize(fvf));
        if (indexCount) memcpy(indices, d.indices.data(), indexCount * 2);
        *transformed = 7;
    };
    table->fvfConvert = DdiServiceTableCore.fvfConvert;
    table->fvfTransformPositions = DdiServiceTableCore.fvfTransformPositions;
    table->idMarkCreated = [](uint32_t, uint32_t type, uint32_t id) {
        if (type == DDI_GEOSET) g_geometry.marked.push_back(id);
    };
    table->perfAddCounter = [](uint32_t counter, uint32_t value) { g_geometry.counters[counter] += value; };
    table->modelGetMatrix = [](uint32_t, uint32_t, const float** matrices) {
        *matrices = (const float*)g_geometry.matrices;
    };
    // Depth is the position's z for every group.
    table->cameraGetModelTransforms = [](uint32_t, uint32_t, uint32_t, float* rows) {
        for (unsigned g = 0; g < 256; ++g) {
            const float row[4] = {0, 0, 1, 0};
            memcpy(rows + 4 * g, row, sizeof(row));
        }
    };
}

// A draw item of type for geometry id with item flags.
inline DdiCmdBatchDraw FakeItem(uint32_t type, uint32_t id, uint32_t itemFlags = 0) {
    DdiCmdBatchDraw item = {};
    item.bytes = sizeof(item);
    item.type = type;
    item.geometryId = id;
    item.materialFlags = itemFlags;
    return item;
}
