// GrEffectFixture.h: the particle effects' tests: a recording device with the camera at the origin looking
// down +z, the camera object the device hands to dynamic geometry, and the output of an effect as arrays.
#pragma once

#include "Engine/Gr/Tests/GrModelFixture.h"

#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrEffectLocal.h"

#include <vector>

struct EffectOutput {
    std::vector<CloudVertex> vertices;
    std::vector<uint16_t> indices;
    uint32_t written = ~0u;
};

class GrEffectFixture : public GrModelFixture {
protected:
    void SetUp() override {
        GrModelFixture::SetUp();
        RandomRandSeed(1);
        GrMatrixIdentity(&m_identity);
    }
    // The current camera as the device passes it.
    static const CDdiObject* Camera() {
        uint32_t id = 0;
        const MathPlane* planes = nullptr;
        const MathPlane* occluders = nullptr;
        float span = 0;
        unsigned occluderCount = 0;
        GrCameraGetCullData(GrTransformGetCamera(), &id, &planes, &span, &occluderCount, &occluders);
        return DdiIdDeref(DDI_CAMERA, id);
    }
    // What the device would write for effect under model transform and output flags.
    EffectOutput Draw(CIGrDynamic* effect, uint32_t flags = 0, const GrMatrix* model = nullptr) {
        EffectOutput out;
        out.vertices.resize(effect->GetVertexCount());
        out.indices.resize(effect->GetIndexCount());
        effect->Output((unsigned)out.vertices.size(), out.vertices.data(), effect->GetFvf(),
                       (unsigned)out.indices.size(), out.indices.data(), model ? model : &m_identity,
                       Camera(), &out.written, flags);
        return out;
    }
    GrMatrix m_identity = {};
};
