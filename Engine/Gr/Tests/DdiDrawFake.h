// DdiDrawFake.h: the core's side of a draw batch as a back end's draw tests need it, on top of the geometry
// and stage-shader fakes: texture sets, device constants, one camera, a model whose bone is a translation,
// texture and bump transforms, and the counters the back end adds.
#pragma once

#include "Engine/Gr/DdiDrawConst.h"
#include "Engine/Gr/Tests/DdiGeometryFake.h"
#include "Engine/Gr/Tests/DdiStageCoreFake.h"

#include <cstring>
#include <map>
#include <vector>

struct DrawFakeCore {
    std::map<uint32_t, std::vector<uint32_t>> textureSets; // set id -> texture id per layer
    std::vector<float> deviceConstants;                    // 4 per material constant id
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float eye[3] = {0, 0, 0};
    float bone[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; // a row-major 3 x 4
    float bump[4] = {0.5f, 0, 0, 0.5f};
    unsigned cameraLoads = 0;
    std::vector<std::string> materialNames = {"matA", "matB"};
};
inline DrawFakeCore g_drawCore;

// Fills the draw slots of table (geometry, stage passes and these); every counter lands in g_geometry.
inline void DrawFakeServices(DdiServiceTable* table) {
    FakeGeometryServices(table);
    g_drawCore = DrawFakeCore{};
    g_stageCore = StageFakeCore{};
    table->shaderGetPass = StageFakeGetPass;
    table->materialGetTextures = [](uint32_t setId, uint32_t* count, const uint32_t** ids) {
        const std::vector<uint32_t>& set = g_drawCore.textureSets[setId];
        *count = (uint32_t)set.size();
        *ids = set.data();
    };
    table->deviceGetConstants = [](uint32_t, uint32_t* count, const float** constants) {
        *count = (uint32_t)g_drawCore.deviceConstants.size() / 4;
        *constants = g_drawCore.deviceConstants.data();
    };
    table->cameraGetView = [](uint32_t, float* view, float* projection, float* eye) {
        ++g_drawCore.cameraLoads;
        memcpy(view, g_drawCore.view, 64);
        memcpy(projection, g_drawCore.projection, 64);
        memcpy(eye, g_drawCore.eye, 12);
    };
    table->modelGetTransforms = [](uint32_t, uint32_t count, const uint32_t* indices, float* out) {
        for (uint32_t s = 0; s < count; ++s)
            if (indices[s] != 0xFFFFFFFF) memcpy(out + 4 * s, g_drawCore.bump, 16);
    };
    table->modelGetTransformsEx = [](uint32_t, uint32_t count, const uint32_t* indices, uint32_t,
                                     float* out) {
        for (uint32_t s = 0; s < count; ++s)
            if (indices[s] != 0xFFFFFFFF) {
                const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.25f, 1, 0, 0, 0, 0, 1};
                memcpy(out + 16 * s, m, 64);
            }
    };
    table->matConstGetName = [](uint32_t id) {
        return id < g_drawCore.materialNames.size() ? g_drawCore.materialNames[id].c_str() : "none";
    };
    table->matConstGetId = [](const char* name, uint32_t) -> uint32_t {
        for (uint32_t id = 0; id < g_drawCore.materialNames.size(); ++id)
            if (g_drawCore.materialNames[id] == name) return id;
        g_drawCore.materialNames.push_back(name);
        return (uint32_t)g_drawCore.materialNames.size() - 1;
    };
    table->shaderIsBinary = [](uint32_t) -> uint32_t { return 0; };
    g_drawModelGetMatrices = [](uint32_t, uint32_t, uint32_t* count, const float** matrices) {
        *count = 1;
        *matrices = g_drawCore.bone;
    };
}

// A geoset of a triangle list: count vertices of fvf at positions (x, y, z) in order, unindexed unless
// indices are given.
inline void DrawFakeGeoset(uint32_t id, uint32_t fvf, const std::vector<float>& xyz,
                           std::vector<uint16_t> indices = {}) {
    FakeGeoset geoset = MakeGeoset(fvf, (unsigned)(xyz.size() / 3), {}, std::move(indices));
    const unsigned stride = GrFvfGetVertexSize(fvf);
    for (size_t v = 0; v < xyz.size() / 3; ++v) memcpy(geoset.vertices.data() + v * stride, &xyz[3 * v], 12);
    g_geometry.geosets[id] = geoset;
}
