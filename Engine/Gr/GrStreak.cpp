// GrStreak.cpp: streaks: each emitter's ring of drops (copies of its edge dropped at a fixed period along an
// eased path through the frame, flying on and fading with age), the edge drop that keeps the trail on the
// edge, and the ribbon of two vertices per drop that the device draws.
#include "Engine/Gr/GrEffectLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t GR_STREAK_KEY = HANDLE_KEY('g', 'r', 'g', 'm');
// Why: a drop has two vertices, which 16-bit indices must reach; a ring larger than this is refused.
constexpr float MAX_RING = 32766;

MathVec3 Plus(const MathVec3& a, const MathVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
MathVec3 Times(const MathVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

void WidenBox(StreakEmitter* e, const MathVec3& p) {
    e->boxMin = {fminf(e->boxMin.x, p.x), fminf(e->boxMin.y, p.y), fminf(e->boxMin.z, p.z)};
    e->boxMax = {fmaxf(e->boxMax.x, p.x), fmaxf(e->boxMax.y, p.y), fmaxf(e->boxMax.z, p.z)};
}

// Eases from p1 (x = 0) to p2 (x = 1) with p0 before them: a straight line for uniform motion.
MathVec3 Blend(float x, const MathVec3& p0, const MathVec3& p1, const MathVec3& p2) {
    const float h = 0.75f * x * x - 0.25f * x * x * x;
    return Plus(Plus(Times(p0, h - x / 2), Times(p1, 1 - 2 * h)), Times(p2, h + x / 2));
}

StreakEmitter* Emitter(CGrStreak* s, unsigned emitter) {
    if (!(emitter < s->m_emitters.size())) ASSERT_TEXT("emitter < m_emitters.Count()");
    return s->m_emitters[emitter].get();
}

} // namespace

void StreakEmitter::Update(float dt, const MathVec3& accel, const MathVec3& a, const MathVec3& velocityA,
                           const MathVec3& b, const MathVec3& velocityB) {
    const float inf = INFINITY;
    boxMax = {-inf, -inf, -inf};
    boxMin = {inf, inf, inf};
    if (first) {
        first = 0;
        previousA = olderA = a;
        previousB = olderB = b;
    }
    if (m_count > 1) --m_count; // the previous edge drop
    if (flags & GR_STREAK_BY_DISTANCE) {
        const MathVec3 moved = {a.x - previousA.x, a.y - previousA.y, a.z - previousA.z};
        dt = sqrtf(MathVec3LengthSq(moved));
    }

    const float f = dt / lifeTime;
    while (m_count > 1 && At(1).life <= f) {
        --m_count;
        head = (head + 1) % capacity;
    }
    for (unsigned i = 0; i < m_count; ++i) {
        StreakDrop& d = At(i);
        d.life = d.life - f < 0 ? 0 : d.life - f;
        d.a = Plus(d.a, Times(d.velocityA, dt));
        d.b = Plus(d.b, Times(d.velocityB, dt));
        d.velocityA = Plus(d.velocityA, Times(accel, dt));
        d.velocityB = Plus(d.velocityB, Times(accel, dt));
        WidenBox(this, d.a);
        WidenBox(this, d.b);
    }

    time += dt;
    if (time > lifeTime) {
        time -= roundf((time - lifeTime) / period) * period;
        // Why: a step far beyond the lifetime loses the remainder to float precision; drops older than the
        // lifetime would be dead anyway, so the clock restarts at the lifetime.
        if (time > lifeTime + period) time = lifeTime;
    }
    while (time >= period) {
        emissionClock += period;
        time -= period;
        const float x = (dt - time) / dt;
        // Why: float rounding could leave one drop more than the ring holds; the oldest gives way.
        if (m_count == capacity) {
            --m_count;
            head = (head + 1) % capacity;
        }
        StreakDrop& d = At(m_count++);
        d.a = Blend(x, olderA, previousA, a);
        d.b = Blend(x, olderB, previousB, b);
        d.velocityA = velocityA;
        d.velocityB = velocityB;
        d.life = 1 - time / lifeTime;
        d.stamp = emissionClock;
        const MathVec3 drift = Times(accel, 0.5f * time * time);
        d.a = Plus(Plus(d.a, drift), Times(velocityA, time));
        d.b = Plus(Plus(d.b, drift), Times(velocityB, time));
        d.velocityA = Plus(d.velocityA, Times(accel, time));
        d.velocityB = Plus(d.velocityB, Times(accel, time));
    }

    olderA = previousA, previousA = a;
    olderB = previousB, previousB = b;
    if (m_count == capacity) {
        --m_count;
        head = (head + 1) % capacity;
    }
    At(m_count++) = {a, b, velocityA, velocityB, 1, emissionClock + time};
    WidenBox(this, a);
    WidenBox(this, b);
}

unsigned CGrStreak::GetIndexCount() const {
    unsigned count = 0;
    for (const auto& e : m_emitters)
        if (e->m_count) count += 6 * (e->m_count - 1);
    return count;
}

void CGrStreak::Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                       uint16_t* destIndices, const GrMatrix*, const CDdiObject*, uint32_t* written,
                       uint32_t flags) {
    if (vertexCount != m_totalSegments * 2) ASSERT_TEXT("vertexCount == m_totalSegments * 2");
    if (destFvf != CloudVertex::Fvf) ASSERT_TEXT("vertexFvf == Vertex::Fvf");
    *written = 0;
    CloudVertex* pv = static_cast<CloudVertex*>(destVertices);
    const CloudVertex* pvTerm = pv + vertexCount;
    for (const auto& e : m_emitters) {
        const float invLife = 1 / e->lifeTime;
        const float now = e->emissionClock + e->time;
        const uint32_t alpha = e->color >> 24;
        for (unsigned i = 0; i < e->m_count; ++i) {
            const StreakDrop& d = e->At(i);
            // A drop's life fraction from bad effect values can fall outside 0-1 (or be NaN): clamped.
            const float life = d.life > 0 ? std::min(d.life, 1.0f) : 0.0f;
            const uint32_t a = (e->flags & GR_STREAK_OPAQUE) ? 255 : MathFloorUnsigned(life * alpha);
            uint32_t color = (e->color & 0xFFFFFF) | (a << 24);
            if (flags & GR_EFFECT_HALF_COLOR) color = GrEffectHalveColor(color);
            const float u = (e->flags & GR_STREAK_FIXED_TEXTURE)
                                ? e->textureRepeat * d.stamp * invLife
                                : 1 + e->textureRepeat * (d.stamp - now) * invLife;
            *pv++ = {d.a.x, d.a.y, d.a.z, color, u, 0};
            *pv++ = {d.b.x, d.b.y, d.b.z, color, u, 1};
        }
    }
    if (pv != pvTerm) ASSERT_TEXT("pv == pvTerm");
    uint16_t* pi = destIndices;
    const uint16_t* piTerm = destIndices + indexCount;
    unsigned b = 0;
    for (const auto& e : m_emitters) {
        if (!e->m_count) continue;
        for (unsigned i = 1; i < e->m_count; ++i, b += 2) {
            const uint16_t q[6] = {(uint16_t)b, (uint16_t)(b + 2), (uint16_t)(b + 3),
                                   (uint16_t)b, (uint16_t)(b + 3), (uint16_t)(b + 1)};
            for (uint16_t index : q) *pi++ = index;
        }
        b += 2;
    }
    if (pi != piTerm) ASSERT_TEXT("pi == piTerm");
}

// ---- Handle calls ----

CGrStreak* IGrStreakFromHandle(HGrStreak streak) {
    return static_cast<CGrStreak*>(DdiObjectFromHandle(streak, GR_STREAK_KEY, DDI_DYNASET));
}

HGrStreak GrStreakCreate(unsigned transformIndex) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    return HandleCast<HGrStreak>(
        HandleCreate(new CGrStreak(transformIndex), "HGrStreak", GR_STREAK_KEY, nullptr, nullptr));
}

int GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureRepeat, uint32_t flags) {
    CGrStreak* s = IGrStreakFromHandle(streak);
    // Why: these come from model files; a bad value refuses the emitter instead of ending the process.
    const float ring = lifeTime / period;
    if (!(period > 0) || !(lifeTime > 0) || !(ring <= MAX_RING)) {
        LogMsg(LOG_ERROR, "GrStreakAddEmitter: life %g and period %g refused; no emitter added.\n",
               (double)lifeTime, (double)period);
        return -1;
    }
    auto e = std::make_unique<StreakEmitter>();
    e->period = period;
    e->lifeTime = lifeTime;
    e->flags = flags;
    e->textureRepeat = textureRepeat;
    const float inf = INFINITY;
    e->boxMax = {-inf, -inf, -inf};
    e->boxMin = {inf, inf, inf};
    e->capacity = MathCeilUnsigned(ring) + 3;
    e->ring = std::make_unique<StreakDrop[]>(e->capacity);
    s->m_emitters.push_back(std::move(e));
    return (int)s->m_emitters.size() - 1;
}

void GrStreakUpdate(HGrStreak streak, unsigned emitter, float dt, const MathVec3* a,
                    const MathVec3* velocityA, const MathVec3* b, const MathVec3* velocityB) {
    CGrStreak* s = IGrStreakFromHandle(streak);
    StreakEmitter* e = Emitter(s, emitter);
    s->m_totalSegments -= e->m_count;
    e->Update(dt, s->m_acceleration, *a, *velocityA, *b, *velocityB);
    s->m_totalSegments += e->m_count;
}

void GrStreakSetEmitterColor(HGrStreak streak, unsigned emitter, const uint32_t* color) {
    Emitter(IGrStreakFromHandle(streak), emitter)->color = *color;
}

void GrStreakSetColor(HGrStreak streak, unsigned emitter, const uint8_t* bgra) {
    const uint32_t color = (uint32_t)bgra[0] | (uint32_t)bgra[1] << 8 | (uint32_t)bgra[2] << 16 |
                           (uint32_t)bgra[3] << 24;
    GrStreakSetEmitterColor(streak, emitter, &color);
}

void GrStreakFinish(HGrStreak streak) {
    GrStreakUpdateBound(streak);
}

void GrStreakUpdateBound(HGrStreak streak) {
    CGrStreak* s = IGrStreakFromHandle(streak);
    // Why: without emitters there is no box; a cleared bound draws nothing stale.
    if (s->m_emitters.empty()) {
        GrBoundClear(&s->m_bound);
        return;
    }
    const float inf = INFINITY;
    MathVec3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
    for (const auto& e : s->m_emitters) {
        lo = {fminf(lo.x, e->boxMin.x), fminf(lo.y, e->boxMin.y), fminf(lo.z, e->boxMin.z)};
        hi = {fmaxf(hi.x, e->boxMax.x), fmaxf(hi.y, e->boxMax.y), fmaxf(hi.z, e->boxMax.z)};
    }
    IGrDynamicSetBound(s, &lo, &hi);
}
