// GrLightning.cpp: lightning: sources that strike their targets at their own periods, bolts that age, die
// and hand their offset buffers to a pool, the zigzag drawn anew at every flicker by midpoint subdivision,
// and the camera-facing ribbon each bolt becomes when the device draws it.
#include "Engine/Gr/GrEffectLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrTransformLocal.h"

#include <cmath>

namespace {

// Turns sources and targets into short-lived textured ribbons. The handle calls make the object,
// fill its endpoint lists and set its colour ramp. Each update then ages the bolts, retires the
// expired ones, redraws the zigzags when a flicker is due, and last lets the sources strike, so a
// new bolt enters with age zero. Output only reads that state and writes vertices and indices in
// the lightning's own space, into buffers sized for the bolts alive at that moment. Bolts name
// their source and target by index, and the offset buffers they recycle all rely on numSegments
// staying as it was at creation.
constexpr uint32_t GR_LIGHTNING_KEY = HANDLE_KEY('g', 'r', 'g', 'm');
// Keeps the strike loop in Update finite: it subtracts the period until the timer falls to it or
// below, which a zero period would never do.
constexpr float MIN_PERIOD = 0.01f;
// An update of at most 1 s at periods of at least 0.01 s, and the strike carried over from the last one.
constexpr unsigned MAX_STRIKES = 101;
// Strikes pick targets through a 32-bit mask, one bit per target.
constexpr unsigned MAX_TARGETS = 32;
// Reached by lifetimes of 0.25 s and more; longer ones spread the same 16 samples further apart.
constexpr unsigned MAX_RAMP_SAMPLES = 16;
// Why: a bolt of n interior points has 2n + 2 vertices, which 16-bit indices must reach.
constexpr unsigned MAX_SEGMENTS = 32766;
constexpr float HALF_TURN = 3.14159265f;

MathVec3 Sum(const MathVec3& a, const MathVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
MathVec3 Difference(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
MathVec3 Scaled(const MathVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// The low count bits set: 3 entries give binary 111. The case of 32 and more is apart because
// shifting a 32-bit value by 32 is undefined.
uint32_t EntryMask(size_t count) {
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

// A random point on the endpoint's shape. Only the hemisphere uses normal, and only the sign of
// the dot product with it, so it need not have unit length.
MathVec3 Endpoint(const LightningEndpoint& ep, const MathVec3& normal) {
    switch (ep.shape) {
    case GR_LIGHTNING_RING: {
        // The ring lies flat in the x-y plane around the position, at a random angle and a radius
        // within the range.
        const float a = 2 * HALF_TURN * GrEffectRandUnit();
        const float r = GrEffectRandRange(ep.radius);
        return {ep.position.x + r * cosf(a), ep.position.y + r * sinf(a), ep.position.z};
    }
    case GR_LIGHTNING_HEMISPHERE: {
        MathVec3 v = GrEffectRandVector(ep.radius);
        // A vector pointing away from normal is mirrored through the centre, which brings it into
        // the wanted half without drawing again.
        if (v.x * normal.x + v.y * normal.y + v.z * normal.z < 0) v = Scaled(v, -1);
        return Sum(ep.position, v);
    }
    case GR_LIGHTNING_SPHERE:
        return Sum(ep.position, GrEffectRandVector(ep.radius));
    default:
        ASSERT_NO_CASE(ep.shape); // shapes are checked when an endpoint is set
        return ep.position;
    }
}

// The endpoint fields as a model file gives them; false with an Error line when they cannot be used.
bool MakeEndpoint(const char* call, unsigned shape, const GrMinMax& radius, const MathVec3& position,
                  LightningEndpoint* out) {
    // Written as a negated comparison so that a NaN radius is refused too. On refusal out is left
    // untouched, and the callers return before changing any list or entry.
    if (shape >= GR_LIGHTNING_SHAPES || !(radius.min <= radius.max)) {
        LogMsg(LOG_ERROR, "%s: shape %u or radius %g to %g refused.", call, shape, (double)radius.min,
               (double)radius.max);
        return false;
    }
    *out = {position, shape, GrEffectRange(radius)};
    return true;
}

float SourcePeriod(float period) {
    return period < MIN_PERIOD ? MIN_PERIOD : period;
}

// Fills the points strictly between first and last, whose own values must already be set. Each
// midpoint is the mean of its two ends plus a random shift that shrinks with the span. With n = 3
// over 0 to 4, point 2 comes first at scale 4/3, then points 1 and 3 at scale 2/3.
void Subdivide(MathVec2* p, unsigned first, unsigned last, unsigned n, float jitter) {
    while (last - first > 1) {
        const unsigned count = last - first;
        const unsigned mid = first + count / 2;
        const float scale = (float)count / n;
        const float r1 = 2 * GrEffectRandUnit() - 1;
        const float r2 = 2 * GrEffectRandUnit() - 1;
        p[mid] = {(p[first].x + p[last].x) * 0.5f + r2 * scale * jitter,
                  (p[first].y + p[last].y) * 0.5f + r1 * scale * jitter};
        // Recursion takes the left half and the loop goes on with the right, so the depth grows
        // only with the logarithm of the point count.
        Subdivide(p, first, mid, n, jitter);
        first = mid;
    }
}

} // namespace

// An offset buffer belongs either to one live bolt or to the pool, so the two loops together free
// each one once.
CGrLightning::~CGrLightning() {
    for (LightningBolt& bolt : m_bolts) delete[] bolt.offsets;
    for (MathVec2* offsets : m_offsetPool) delete[] offsets;
}

// A bolt of n interior points is 2n triangles: one at each tip and two for each of the n - 1
// stretches between. With n = 3 that is 6 triangles, or 18 indices.
unsigned CGrLightning::GetIndexCount() const {
    return m_params.numSegments * (unsigned)m_bolts.size() * 6;
}

// Two vertices for each interior point and one for each tip: 8 when n = 3.
unsigned CGrLightning::GetVertexCount() const {
    return (m_params.numSegments + 1) * (unsigned)m_bolts.size() * 2;
}

void CGrLightning::NewOffsets(LightningBolt* bolt) const {
    const unsigned n = m_params.numSegments;
    MathVec2* p = bolt->offsets;
    // Both ends stay at zero offset, so the zigzag starts and finishes on the bolt's line; the
    // buffer therefore needs n + 2 entries.
    p[0] = p[n + 1] = {0, 0};
    Subdivide(p, 0, n + 1, n, m_params.jitter);
    bolt->phase = GrEffectRandUnit();
}

// Starts one bolt from source to a random target that both the caller's mask and the source's own
// bits allow. With none allowed the strike is simply lost. Update has already cut the mask to
// existing targets, which keeps the chosen index inside m_targets.
void CGrLightning::Strike(unsigned source, uint32_t targetMask) {
    const LightningSource& src = m_sources[source];
    const uint32_t allowed = targetMask & src.targetBits;
    if (!allowed) return;
    const unsigned k = RandomRand() % (unsigned)__builtin_popcount(allowed);
    uint32_t bits = allowed;
    // Each pass clears the lowest set bit, leaving the chosen one lowest. For allowed = binary
    // 1011 and k = 2, bits 0 and 1 go and target 3 is taken.
    for (unsigned skip = 0; skip < k; ++skip) bits &= bits - 1;
    const unsigned target = MathLowBitPos(bits);
    if (!((1u << target) & allowed)) ASSERT_TEXT("(1 << index) & origBits");

    LightningBolt bolt = {};
    bolt.source = source;
    bolt.target = target;
    const LightningEndpoint& dst = m_targets[target];
    const MathVec3 d = Difference(dst.position, src.position);
    // Each end gets the direction towards the other as its normal, so hemispheres face each other.
    bolt.end = Endpoint(dst, Scaled(d, -1));
    // The range is passed as a minimum and a width, not as a minimum and a maximum.
    bolt.lifetime = GrEffectRandRange({m_params.lifetimeMin, m_params.lifetimeMax - m_params.lifetimeMin});
    bolt.start = Endpoint(src, d);
    if (!m_offsetPool.empty()) {
        // A pooled buffer still holds an old zigzag; NewOffsets below overwrites all of it.
        bolt.offsets = m_offsetPool.back();
        m_offsetPool.pop_back();
    } else {
        bolt.offsets = new MathVec2[m_params.numSegments + 2];
    }
    NewOffsets(&bolt);
    m_bolts.push_back(bolt);
}

// Constant-time removal that does not keep the order of the bolts. The buffer must reach the pool
// before the last bolt is copied over this entry, or its pointer would be lost.
void CGrLightning::KillBolt(unsigned index) {
    m_offsetPool.push_back(m_bolts[index].offsets);
    m_bolts[index] = m_bolts.back();
    m_bolts.pop_back();
}

unsigned CGrLightning::Update(float dt, uint32_t sourceMask, uint32_t targetMask) {
    // Limits what one update can owe: at the shortest period, 1 s is about 100 strikes, which
    // MAX_STRIKES is built on.
    if (dt > 1) dt = 1;
    sourceMask &= EntryMask(m_sources.size());
    targetMask &= EntryMask(m_targets.size());

    const float inf = INFINITY;
    MathVec3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
    for (unsigned i = 0; i < m_bolts.size();) {
        LightningBolt& bolt = m_bolts[i];
        bolt.age += dt;
        if (bolt.age > bolt.lifetime) {
            KillBolt(i); // the last bolt moved here is examined next
            continue;
        }
        for (const MathVec3* p : {&bolt.start, &bolt.end}) {
            lo = {fminf(lo.x, p->x), fminf(lo.y, p->y), fminf(lo.z, p->z)};
            hi = {fmaxf(hi.x, p->x), fmaxf(hi.y, p->y), fmaxf(hi.z, p->z)};
        }
        ++i;
    }
    // Why: a point out at infinity (a radius from a model file) clears the bound instead of asserting.
    if (!m_bolts.empty()) IGrDynamicSetBound(this, &lo, &hi);

    m_flickerTimer -= dt;
    // A frequency of zero or less never redraws. The timer restarts from a full interval instead
    // of carrying the overshoot, so a long update causes one redraw, not several.
    if (m_flickerTimer <= 0 && m_params.frequency > 0) {
        m_textureOffset = 2 * GrEffectRandUnit() - 1;
        m_flickerTimer = 1 / m_params.frequency;
        for (LightningBolt& bolt : m_bolts) NewOffsets(&bolt);
    }

    for (unsigned s = (unsigned)m_sources.size(); s-- > 0;) {
        // The test for 32 comes first to keep the shift defined. A masked source is skipped before
        // its timer advances, so it pauses and resumes where it stopped.
        if (s >= 32 || !(sourceMask & (1u << s))) continue;
        LightningSource& src = m_sources[s];
        // With a period of 0.25, a timer at 0.1 and dt 0.5, the timer reaches 0.6, strikes twice
        // and keeps 0.1 for the next update.
        src.timer += dt;
        unsigned strikes = 0;
        while (src.timer > src.period) {
            // Why: a timer kept from a long period that a model's record then shortened could be too large
            // for the period to reduce in float; more strikes than one update can owe drop the rest.
            if (++strikes > MAX_STRIKES) {
                src.timer = fmodf(src.timer, src.period);
                break;
            }
            src.timer -= src.period;
            Strike(s, targetMask);
        }
    }
    return !m_bolts.empty();
}

// Writes one bolt's 2n + 2 vertices and 6n indices. The colour ramp must hold at least one entry.
void CGrLightning::OutputBolt(const LightningBolt& bolt, const MathVec3& eye, uint32_t flags, CloudVertex* pv,
                              uint16_t* pi, unsigned base) const {
    const unsigned n = m_params.numSegments;
    // Adding a half rounds to the nearest sample. At a rate of 56 per second, age 0.05 gives 3.3
    // and so entry 3. Ages past the end use the last entry.
    const float rampAt = bolt.age * m_rampRate + 0.5f;
    const float lastEntry = (float)(m_colorRamp.size() - 1);
    uint32_t color =
        m_colorRamp[rampAt >= 0 && rampAt < lastEntry ? (unsigned)rampAt
                                                      : (rampAt >= lastEntry ? (unsigned)lastEntry : 0)];
    if (flags & GR_EFFECT_HALF_COLOR) color = GrEffectHalveColor(color);

    const MathVec3 span = Difference(bolt.end, bolt.start);
    const float length = sqrtf(MathVec3LengthSq(span));
    MathVec3 d = {0, 0, 0}, side = {0, 0, 0};
    if (length > 0) {
        d = Scaled(span, 1 / length);
        // Perpendicular to both the bolt and the line from its start to the eye, which turns the
        // ribbon's flat face to the viewer.
        MathVec3Cross(&side, d, Difference(eye, bolt.start));
    }
    float sideSq = MathVec3LengthSq(side);
    // Why: ends that coincide, or an eye on the bolt's line, give no direction or side: the ribbon collapses
    // onto its start, so nothing is drawn.
    if (!(sideSq > 0) || !std::isfinite(sideSq)) {
        for (unsigned k = 0; k < 2 * n + 2; ++k)
            pv[k] = {bolt.start.x, bolt.start.y, bolt.start.z, color, 0, 0};
    } else {
        // Replaces the squared length in place with its reciprocal root, so the next line makes
        // side a unit vector.
        MathFastRecipSqrt(&sideSq);
        side = Scaled(side, sideSq);
        MathVec3 a2, a1;
        // Two axes across the bolt for the offsets. Their length is the horizontal share of d, so
        // the zigzag flattens as the bolt steepens, and a bolt along z is drawn straight.
        MathVec3Cross(&a2, d, {0, 0, 1});
        MathVec3Cross(&a1, d, a2);
        const float scroll = m_params.scrollRate;
        // Wraps the scroll to less than one texture repeat, which keeps u small. With scroll 2 and
        // age 0.75, fmodf gives -0.25 and the result is -0.5, the same place on a repeating
        // texture as -1.5. A zero rate is tested first because of the division.
        float u0 = (scroll != 0 ? fmodf(-bolt.age, 1 / scroll) * scroll : 0) + m_textureOffset;
        if (m_params.flags & GR_LIGHTNING_PHASE) u0 += bolt.phase;
        const MathVec3 halfSide = Scaled(side, m_params.halfWidth);
        *pv++ = {bolt.start.x, bolt.start.y, bolt.start.z, color, u0, 0.5f};
        for (unsigned k = 1; k <= n; ++k) {
            const MathVec2& o = bolt.offsets[k];
            // Point k sits k / (n + 1) of the way along, quarters when n = 3. The offsets are
            // multiplied by length too, so jitter is a fraction of the bolt's length, not a
            // distance.
            const MathVec3 p = Sum(Sum(bolt.start, Scaled(d, length * k / (n + 1))),
                                   Scaled(Sum(Scaled(a1, o.x), Scaled(a2, o.y)), length));
            const float u = u0 + k * length / ((n + 1) * m_params.textureLength);
            const MathVec3 l = Difference(p, halfSide), r = Sum(p, halfSide);
            *pv++ = {l.x, l.y, l.z, color, u, 0};
            *pv++ = {r.x, r.y, r.z, color, u, 1};
        }
        *pv = {bolt.end.x, bolt.end.y, bolt.end.z, color, u0 + length / m_params.textureLength, 0.5f};
    }
    const unsigned b = base;
    auto tri = [&](unsigned x, unsigned y, unsigned z) {
        *pi++ = (uint16_t)x, *pi++ = (uint16_t)y, *pi++ = (uint16_t)z;
    };
    // Vertex 0 is the start tip, 2k - 1 and 2k are the left and right of point k, and 2n + 1 is
    // the end tip. For n = 2 and base 0 the triangles are 0 2 1, 1 2 3, 2 4 3 and 3 4 5.
    tri(b, b + 2, b + 1);
    for (unsigned k = 1; k < n; ++k) {
        const unsigned l = b + 2 * k - 1, r = b + 2 * k;
        tri(l, r, l + 2);
        tri(r, r + 2, l + 2);
    }
    tri(b + 2 * n - 1, b + 2 * n, b + 2 * n + 1);
}

void CGrLightning::Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                          uint16_t* destIndices, const GrMatrix* matrices, const CDdiObject* cameraObject,
                          uint32_t* written, uint32_t flags) {
    const unsigned n = m_params.numSegments;
    if (destFvf != CloudVertex::Fvf) ASSERT_TEXT("vertexFvf == Vertex::Fvf");
    // The counts must come from GetVertexCount and GetIndexCount with no update in between, since
    // an update can change the number of bolts.
    if (vertexCount != m_bolts.size() * (n * 2 + 2))
        ASSERT_TEXT("vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    if (indexCount != m_bolts.size() * ((n - 1) * 6 + 6))
        ASSERT_TEXT("indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *written = 0;
    MathVec3 eyeWorld = {0, 0, 0};
    // Without a camera the eye stays at the world origin.
    if (const GrCamera* camera = GrCameraFromObject(cameraObject)) GrCameraGetEye(camera, &eyeWorld);
    // Into the lightning's space: the translation removed, then the transposed rotation.
    const GrMatrix& m = matrices[0];
    // The transpose undoes the rotation only if the matrix has no scale. With no rotation and a
    // translation of (10, 0, 0), an eye at (10, 0, 5) becomes (0, 0, 5).
    const MathVec3 q = {eyeWorld.x - m.m[0][3], eyeWorld.y - m.m[1][3], eyeWorld.z - m.m[2][3]};
    const MathVec3 eye = {m.m[0][0] * q.x + m.m[1][0] * q.y + m.m[2][0] * q.z,
                          m.m[0][1] * q.x + m.m[1][1] * q.y + m.m[2][1] * q.z,
                          m.m[0][2] * q.x + m.m[1][2] * q.y + m.m[2][2] * q.z};
    CloudVertex* pv = static_cast<CloudVertex*>(destVertices);
    uint16_t* pi = destIndices;
    for (unsigned i = 0; i < m_bolts.size(); ++i) {
        // Every bolt fills a fixed slice of both buffers, and its indices count from the first
        // vertex of the whole output.
        const unsigned base = i * (2 * n + 2);
        OutputBolt(m_bolts[i], eye, flags, pv + base, pi + 6 * n * i, base);
    }
}

// ---- Handle calls ----

CGrLightning* IGrLightningFromHandle(HGrLightning lightning) {
    return static_cast<CGrLightning*>(DdiObjectFromHandle(lightning, GR_LIGHTNING_KEY, DDI_DYNASET));
}

// Returns null for a refused request, and the negated comparison refuses a NaN lifetime as well.
// The new lightning has no sources or targets yet, so updates make no bolts until both are added.
HGrLightning GrLightningCreate(unsigned transformIndex, const GrMinMax* lifetime, float frequency,
                               unsigned numSegments, float scrollRate, float textureLength, float halfWidth,
                               float jitter, uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    // Why: these come from model files; a bad value refuses the effect instead of ending the process.
    if (!(lifetime->min <= lifetime->max) || numSegments > MAX_SEGMENTS) {
        LogMsg(LOG_ERROR, "GrLightningCreate: lifetime %g to %g or %u segments refused; no lightning made.",
               (double)lifetime->min, (double)lifetime->max, numSegments);
        return nullptr;
    }
    CGrLightning* l = new CGrLightning(transformIndex);
    // Why: a bolt without interior points would still write 6 indices; one point is the least it draws.
    l->m_params = {lifetime->min, lifetime->max, flags,     frequency, numSegments ? numSegments : 1,
                   scrollRate,    textureLength, halfWidth, jitter};
    // A zero frequency makes this infinite, so the flicker timer never runs out.
    l->m_flickerTimer = 1 / frequency;
    return HandleCast<HGrLightning>(HandleCreate(l, "HGrLightning", GR_LIGHTNING_KEY, nullptr, nullptr));
}

// Returns the new source's index, or -1 when the endpoint is refused. Bit t of targetBits lets
// this source strike target t.
int GrLightningAddSource(HGrLightning lightning, unsigned shape, float period, const GrMinMax* radius,
                         const MathVec3* position, uint32_t targetBits) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    LightningSource src;
    if (!MakeEndpoint("GrLightningAddSource", shape, *radius, *position, &src)) return -1;
    src.period = SourcePeriod(period);
    // Starting at a random part of the period keeps sources with equal periods from striking in
    // step.
    src.timer = src.period * GrEffectRandUnit();
    src.targetBits = targetBits;
    l->m_sources.push_back(src);
    return (int)l->m_sources.size() - 1;
}

int GrLightningAddTarget(HGrLightning lightning, unsigned shape, const GrMinMax* radius,
                         const MathVec3* position) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    if (l->m_targets.size() >= MAX_TARGETS) {
        LogMsg(LOG_ERROR, "GrLightningAddTarget: a 33rd target refused.");
        return -1;
    }
    LightningEndpoint target;
    if (!MakeEndpoint("GrLightningAddTarget", shape, *radius, *position, &target)) return -1;
    // Must come before the push, while the size is still the new target's index: the third target
    // sets bit 2.
    l->m_targetMask |= 1u << l->m_targets.size();
    l->m_targets.push_back(target);
    return (int)l->m_targets.size() - 1;
}

// Changes a source in place. Its live bolts shift by the same distance as its position, so each
// keeps its random start point relative to the source. A refused endpoint leaves everything as it
// was.
void GrLightningSetSource(HGrLightning lightning, unsigned index, unsigned shape, float period,
                          const GrMinMax* radius, const MathVec3* position, uint32_t targetBits) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    if (!(index < l->m_sources.size())) ASSERT_TEXT("index < m_sources.Count()");
    LightningSource& src = l->m_sources[index];
    LightningEndpoint ep;
    if (!MakeEndpoint("GrLightningSetSource", shape, *radius, *position, &ep)) return;
    // Taken before the next line overwrites the old position.
    const MathVec3 move = Difference(*position, src.position);
    // Assigns only the endpoint part, so the strike timer keeps running.
    static_cast<LightningEndpoint&>(src) = ep;
    src.period = SourcePeriod(period);
    src.targetBits = targetBits;
    for (LightningBolt& bolt : l->m_bolts)
        if (bolt.source == index) bolt.start = Sum(bolt.start, move);
}

// The counterpart of GrLightningSetSource for the far ends: live bolts aimed at this target have
// their end moved along with it.
void GrLightningSetTarget(HGrLightning lightning, unsigned index, unsigned shape, const GrMinMax* radius,
                          const MathVec3* position) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    if (!(index < l->m_targets.size())) ASSERT_TEXT("index < m_targets.Count()");
    LightningEndpoint& target = l->m_targets[index];
    LightningEndpoint ep;
    if (!MakeEndpoint("GrLightningSetTarget", shape, *radius, *position, &ep)) return;
    const MathVec3 move = Difference(*position, target.position);
    target = ep;
    for (LightningBolt& bolt : l->m_bolts)
        if (bolt.target == index) bolt.end = Sum(bolt.end, move);
}

void GrLightningSetColorRamp(HGrLightning lightning, unsigned keyCount, const float* keyTime,
                             const uint32_t* keyColor) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    if (!keyCount) {
        LogMsg(LOG_ERROR, "GrLightningSetColorRamp: no keys; the colour ramp stays as it was.");
        return;
    }
    ASSERT(keyTime && keyColor);
    const float longest = l->m_params.lifetimeMax;
    // One sample for each 60th of a second and one more for time zero: a longest lifetime of 0.125
    // s gives 7.5, floored to 7, plus 1, so 8 samples.
    const float samples = floorf(longest * 60) + 1;
    const unsigned count = samples >= 1 && samples < MAX_RAMP_SAMPLES ? (unsigned)samples : MAX_RAMP_SAMPLES;
    // Why: one sample (no lifetime to spread over) would divide 0 by 0; it is the single-colour ramp.
    if (keyCount < 2 || count < 2 || !(longest > 0)) {
        l->m_colorRamp.assign(1, keyColor[0]);
        l->m_rampRate = 0;
        return;
    }
    // Places the last sample at the longest lifetime: 8 samples over 0.125 s make 56 per second.
    // OutputBolt multiplies a bolt's age by this rate, so count and rate must change together.
    l->m_rampRate = (count - 1) / longest;
    l->m_colorRamp.resize(count);
    GrEffectResampleColors(count, l->m_rampRate, true, keyCount, keyTime, keyColor, l->m_colorRamp.data());
}

// Nonzero while at least one bolt is alive. Bit i of each mask stands for the source or target
// with index i, and bits beyond the existing entries are ignored.
unsigned GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask, uint32_t targetMask) {
    return IGrLightningFromHandle(lightning)->Update(dt, sourceMask, targetMask);
}
