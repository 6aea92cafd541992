// GrClothLocal.h: the cloth object, for the draw path and for tests and benchmarks that step it directly.
#pragma once

#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrGeosetLocal.h"

#include <vector>

struct GrClothConstraint {
    uint32_t index[2];
    float restLength;
};

struct GrClothCollider {
    uint32_t type; // EGrClothCollider
    uint32_t bone;
    MathVec3 centre;
    MathVec3 axis;
    float radius;
};

// A level of detail: two position buffers that swap every step, the locked particles' rest and skinned
// positions, and its constraints and triangles.
struct GrClothLevel {
    std::vector<MathVec3> prev;
    std::vector<MathVec3> cur;
    std::vector<MathVec3> lockedRest;
    std::vector<MathVec3> skinned;
    std::vector<GrClothConstraint> constraints;
    std::vector<uint16_t> indices; // doubled (reversed, offset by the count) when double-sided
    unsigned count = 0;
};

struct GrClothInherit {
    float weight[3];
    uint16_t parent[3];
};

class CIGrCloth : public CIGrDynamic {
public:
    CIGrCloth(unsigned groupCount, const uint32_t* groupTransformCounts, unsigned transformIndexCount,
              const uint32_t* transformIndices)
        : CIGrDynamic(groupCount, groupTransformCounts, transformIndexCount, transformIndices) {}

    uint32_t GetFvf() const override { return m_fvf; }
    void Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                uint16_t* destIndices, const GrMatrix* matrices, const CDdiObject* camera, uint32_t* transformed,
                uint32_t extra) override;
    unsigned GetIndexCount() const override;
    unsigned GetVertexCount() const override;

    void InitLevel(unsigned level, unsigned count, const float* positions, unsigned stride, unsigned indexCount,
                   const uint16_t* indices);
    // One step with the cloth's group records and one bone record per collider (null: left out).
    void Step(const GrMatrix* groups, const GrMatrix* const* colliderBones, unsigned iterations, MathVec3 force,
              float rigidness);
    void SetLod(unsigned level);

    uint32_t m_flags = 0;
    uint32_t m_doubleSided = 0;
    uint32_t m_reset = 1;
    GrClothLevel m_cps[2];
    GrMatrix m_anchor = {};
    GrMatrix m_anchorPrev = {};
    float m_anchorScale = 1;
    unsigned m_lodLevel = 0;
    unsigned m_numLodLevels = 1;
    unsigned m_numLockedVerts = 0;
    float m_timeLeft = 0;
    std::vector<GrClothCollider> m_colliders;
    unsigned m_texSets = 1;
    std::vector<float> m_texCoords;
    uint32_t m_fvf = 0;
    std::vector<uint32_t> m_vertGroups;
    std::vector<GrClothInherit> m_inherit;
    std::vector<float> m_softLock;
    std::vector<MathVec3> m_restPositions;
    std::vector<MathVec3> m_normals;
    std::vector<MathVec3> m_normalsPrev;
};

CIGrCloth* IGrClothFromHandle(HGrCloth cloth);
// Fixed simulation step.
constexpr float GR_CLOTH_STEP = 1.0f / 30;
