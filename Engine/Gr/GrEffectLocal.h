// GrEffectLocal.h: the particle effects' objects (clouds, lightning, streaks) and the helpers they share, for
// the draw path and for tests and benchmarks that look inside them.
#pragma once

#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrLightning.h"
#include "Engine/Gr/GrStreak.h"

#include <memory>
#include <vector>

class CIGrModel;

// A range as the effects keep it: min and max - min.
struct GrRange {
    float min, range;
};

// Output flags the effects read.
constexpr uint32_t GR_EFFECT_HALF_COLOR = 0x2000;     // every channel halved
constexpr uint32_t GR_EFFECT_BACK_TO_FRONT = 0xE0000; // translucent drawing: farthest first
// 16-bit indices reach 65,536 vertices: 16,384 quads.
constexpr unsigned GR_CLOUD_MAX_QUADS = 16384;

// ---- Shared helpers (GrEffect.cpp) ----
// The runtime generator's value as a fraction: rand / 32767.
float GrEffectRandUnit();
// min + rand x range / 32767; min alone (no draw) when range is 0.
float GrEffectRandRange(const GrRange& r);
// A random vector of a range: zero for {0, 0}; inside the ball of radius range for min 0; else a random
// direction of length from the range.
MathVec3 GrEffectRandVector(const GrRange& r);
// Walks keyCount (>= 1) keys at ascending times for count samples at ages k / rate (accumulate: ages summed
// 1 / rate at a time) and calls mix(sample, previous key, current key, f) with the share f of the current
// key: linear between the keys, 1 past the last, 0 where the keys' times do not rise. The previous key
// starts as the first one at age 0.
template <class Mix>
void GrEffectWalkKeys(unsigned count, float rate, bool accumulate, unsigned keyCount, const float* keyTime,
                      Mix mix) {
    unsigned current = 0, previous = 0;
    float previousTime = 0;
    float age = 0;
    for (unsigned k = 0; k < count; ++k) {
        if (!accumulate) age = k / rate;
        while (age > keyTime[current] && current + 1 < keyCount) {
            previousTime = keyTime[current];
            previous = current++;
        }
        float f = 0;
        if (age > keyTime[current])
            f = 1;
        else if (keyTime[current] > previousTime)
            f = (age - previousTime) / (keyTime[current] - previousTime);
        mix(k, previous, current, f);
        if (accumulate) age += 1 / rate;
    }
}
// Colour keys resampled: each channel trunc((1 - f) previous + f current).
void GrEffectResampleColors(unsigned count, float rate, bool accumulate, unsigned keyCount,
                            const float* keyTime, const uint32_t* keyColor, uint32_t* out);
inline uint32_t GrEffectHalveColor(uint32_t c) {
    return (c >> 1) & 0x7F7F7F7F;
}
GrRange GrEffectRange(const GrMinMax& m);

// ---- Clouds (GrCloud.cpp: simulation; GrCloudRender.cpp: ramps, frames and output) ----

struct CloudParticle {
    MathVec3 position;
    MathVec3 velocity;
    MathVec3 acceleration; // fixed at birth
    float invMass;
    float age;       // seconds
    float lifetime;  // seconds
    int32_t variant; // 0..15
};
static_assert(sizeof(CloudParticle) == 52);

struct CloudEmitter {
    uint32_t shape = 0;
    float accumulator = 0; // starts at the period: the first update gives birth at once
    float period = 0;
    GrRange size = {};
    MathVec3 baseVelocity = {};
    GrRange inherit = {};
    GrRange radial = {};
    GrRange random = {};
    GrRange particleMass = {};
    MathVec3 lastPosition = {};
    MathVec3 lastVelocity = {};
    CIGrModel* model = nullptr; // one reference
    std::vector<unsigned> submodel;
    GrMatrix transform = {};
};

struct CloudObstacle {
    MathVec3 normal;
    float offset;
    uint32_t type;
    float friction;
};

struct CloudTextureFrames {
    unsigned columns, rows, firstCell, frameCount;
    float fps;
    std::vector<float> uv; // 4 (u, v) pairs per frame
};

class CGrCloud : public CIGrDynamic {
public:
    explicit CGrCloud(unsigned transformIndex) : CIGrDynamic(transformIndex) {}
    ~CGrCloud() override;

    uint32_t GetFvf() const override { return CloudVertex::Fvf; }
    void Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                uint16_t* destIndices, const GrMatrix* matrices, const CDdiObject* camera, uint32_t* written,
                uint32_t flags) override;
    unsigned GetIndexCount() const override;
    unsigned GetVertexCount() const override;

    unsigned Update(float dt, unsigned emitterCount, const uint32_t* enabled);
    // The particles drawn: all, or the first GR_CLOUD_MAX_QUADS as quads.
    unsigned DrawnCount() const;
    unsigned GetRampSampleCount();
    // The ramp entry of a particle's age.
    unsigned RampIndex(float age) const;
    // Farthest first along forward (the model's rotation applied to each position).
    void SortBackToFront(const GrMatrix& model, const MathVec3& forward);

    uint32_t m_updated = 0;
    MathVec3 m_force = {};
    MathVec3 m_acceleration = {};
    float m_drag = 0;
    GrRange m_lifetime = {};
    int32_t m_rebirthProbability = 0;
    CDdiObject* m_rebirthCloud = nullptr; // one reference
    uint32_t m_flags = 0;
    std::unique_ptr<CloudTextureFrames> m_frames;
    std::vector<CloudEmitter> m_emitters;
    std::vector<CloudParticle> m_particleArray;
    std::vector<CloudObstacle> m_obstacles;
    std::vector<uint32_t> m_colorRamp = {0xFFFFFFFF};
    std::vector<float> m_scaleRamp;
    float m_particleScale = 1;
    float m_rampRate = 0;
    std::vector<float> m_sortKeys; // scratch of the back-to-front sort

private:
    void Advance(unsigned first, float t, MathVec3* lo, MathVec3* hi);
    bool Collide(CloudParticle* p, const MathVec3& oldPosition, MathVec3 oldVelocity, float t) const;
    void Emit(CloudEmitter* e, float dt, MathVec3* lo, MathVec3* hi);
};

CGrCloud* IGrCloudFromHandle(HGrCloud cloud);

// ---- Lightning (GrLightning.cpp) ----

struct LightningBolt {
    MathVec3 start;
    MathVec3 end;
    float age;
    float lifetime;
    MathVec2* offsets; // numSegments + 2 entries; the first and last are (0, 0)
    float phase;
    uint32_t source;
    uint32_t target;
};

struct LightningEndpoint {
    MathVec3 position;
    uint32_t shape;
    GrRange radius;
};

struct LightningSource : LightningEndpoint {
    float timer;
    float period;
    uint32_t targetBits;
};

struct LightningParams {
    float lifetimeMin, lifetimeMax;
    uint32_t flags;
    float frequency;
    uint32_t numSegments;
    float scrollRate;
    float textureLength;
    float halfWidth;
    float jitter;
};

class CGrLightning : public CIGrDynamic {
public:
    explicit CGrLightning(unsigned transformIndex) : CIGrDynamic(transformIndex) {}
    ~CGrLightning() override;

    uint32_t GetFvf() const override { return CloudVertex::Fvf; }
    void Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                uint16_t* destIndices, const GrMatrix* matrices, const CDdiObject* camera, uint32_t* written,
                uint32_t flags) override;
    unsigned GetIndexCount() const override;
    unsigned GetVertexCount() const override;

    unsigned Update(float dt, uint32_t sourceMask, uint32_t targetMask);
    // Writes one bolt's vertices and indices (first vertex base) with eye in the lightning's space.
    void OutputBolt(const LightningBolt& bolt, const MathVec3& eye, uint32_t flags, CloudVertex* pv,
                    uint16_t* pi, unsigned base) const;
    void NewOffsets(LightningBolt* bolt) const;
    void Strike(unsigned source, uint32_t targetMask);
    void KillBolt(unsigned index);

    std::vector<LightningBolt> m_bolts;
    std::vector<uint32_t> m_colorRamp = {0xFFFFFFFF};
    uint32_t m_targetMask = 0;
    float m_flickerTimer = 0;
    std::vector<MathVec2*> m_offsetPool;
    LightningParams m_params = {};
    float m_rampRate = 0;
    std::vector<LightningSource> m_sources;
    std::vector<LightningEndpoint> m_targets;
    float m_textureOffset = 0;
};

CGrLightning* IGrLightningFromHandle(HGrLightning lightning);

// ---- Streaks (GrStreak.cpp) ----

struct StreakDrop {
    MathVec3 a, b;
    MathVec3 velocityA, velocityB;
    float life;  // 1 when new, down to 0
    float stamp; // the emission clock at its emission
};
static_assert(sizeof(StreakDrop) == 56);

struct StreakEmitter {
    uint32_t color = 0xFFFFFFFF;
    float time = 0;
    float period = 0;
    uint32_t first = 1;
    uint32_t flags = 0;
    MathVec3 olderA = {}, olderB = {};
    MathVec3 previousA = {}, previousB = {};
    float lifeTime = 0;
    MathVec3 boxMax = {}, boxMin = {};
    uint32_t capacity = 0;
    uint32_t m_count = 0;
    std::unique_ptr<StreakDrop[]> ring;
    uint32_t head = 0;
    float textureRepeat = 0;
    float emissionClock = 0;

    StreakDrop& At(unsigned i) { return ring[(head + i) % capacity]; }
    const StreakDrop& At(unsigned i) const { return ring[(head + i) % capacity]; }
    void Update(float dt, const MathVec3& accel, const MathVec3& a, const MathVec3& velocityA,
                const MathVec3& b, const MathVec3& velocityB);
};

class CGrStreak : public CIGrDynamic {
public:
    explicit CGrStreak(unsigned transformIndex) : CIGrDynamic(transformIndex) {}

    uint32_t GetFvf() const override { return CloudVertex::Fvf; }
    void Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                uint16_t* destIndices, const GrMatrix* matrices, const CDdiObject* camera, uint32_t* written,
                uint32_t flags) override;
    unsigned GetIndexCount() const override;
    unsigned GetVertexCount() const override { return m_totalSegments * 2; }

    MathVec3 m_acceleration = {};
    std::vector<std::unique_ptr<StreakEmitter>> m_emitters;
    uint32_t m_totalSegments = 0; // drops of all emitters together
};

CGrStreak* IGrStreakFromHandle(HGrStreak streak);
