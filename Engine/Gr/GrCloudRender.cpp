// GrCloudRender.cpp: a cloud's particles turned into vertices when the device draws it: the colour and scale
// ramps over age, the texture-atlas frames, the back-to-front sort of translucent clouds, and camera-facing
// quads, flat turned quads or single oversized triangles.
#include "Engine/Gr/GrEffectLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTransformLocal.h"

#include <cmath>
#include <utility>

namespace {

// Turns ramp keys and atlas cells into lookup tables ahead of time, then reads them for each
// particle as vertices are written. The colour and scale setters resample to one shared length and
// rate, m_rampRate, so a single index from a particle's age serves both ramps. GetVertexCount and
// GetIndexCount give the buffer sizes that Output demands, so the particles and the quad flag must
// not change in between. Output may first reorder the particle array itself, then transforms each
// centre and adds corner offsets worked out beforehand.
constexpr unsigned MAX_CLOUD_RAMP_SAMPLES = 256;
constexpr float RAMP_SAMPLES_PER_SECOND = 60;
// Why: the frame table is allocated from a model file's count; more frames than this are refused.
constexpr unsigned MAX_TEXTURE_FRAMES = 65536;
// Ranges of at most this many particles are finished by insertion sort instead of being
// partitioned further.
constexpr unsigned INSERTION_RANGE = 16;

// Flat quads: half-unit corners every 22.5 degrees.
struct FlatTable {
    // Sixteen steps make a full turn, so a quad's four corners are entries 4 apart and indices
    // wrap with & 15.
    MathVec2 t[16];
    FlatTable() {
        for (unsigned k = 0; k < 16; ++k)
            t[k] = {0.5f * cosf(k * 3.14159265f / 8), -0.5f * sinf(k * 3.14159265f / 8)};
    }
};
const FlatTable s_flat;

// The fourth column is the translation. Only particle centres pass through here; corner offsets
// are added afterwards, so the matrix does not turn them.
MathVec3 PointThrough(const GrMatrix& m, const MathVec3& p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// A view-space offset in world space; without a camera the view's axes are the world's.
MathVec3 Turn(const GrCamera* camera, float x, float y) {
    if (!camera) return {x, y, 0};
    MathVec3 out;
    GrCameraViewToWorld(camera, &out, x, y, 0);
    return out;
}

void PutVertex(CloudVertex* v, const MathVec3& p, uint32_t color, float u, float tv) {
    *v = {p.x, p.y, p.z, color, u, tv};
}

} // namespace

// ---- Ramps and frames ----

unsigned CGrCloud::GetRampSampleCount() {
    // A longest lifetime of 2 seconds gives 121 samples at a rate of 60. With 10 seconds the 601
    // samples are cut to 256 and the rate drops to 25.5, so the last sample still falls on the
    // longest age.
    const float longest = m_lifetime.min + m_lifetime.range;
    const float samples = floorf(longest * RAMP_SAMPLES_PER_SECOND) + 1;
    const unsigned count = samples < MAX_CLOUD_RAMP_SAMPLES ? (unsigned)samples : MAX_CLOUD_RAMP_SAMPLES;
    // Sets the rate as a side effect, so a ramp resized to this count must be filled with this
    // rate. A lifetime under one sample step gives one sample and rate 0.
    m_rampRate = (count - 1) / longest;
    return count;
}

unsigned CGrCloud::RampIndex(float age) const {
    // The colour ramp's length bounds the index for both ramps, so it must hold at least one
    // entry.
    const float last = (float)(m_colorRamp.size() - 1);
    // Adding a half picks the nearest sample: age 0.99 at rate 60 gives 59.9 and so index 59. Ages
    // past the end stay on the last sample.
    const float at = age * m_rampRate + 0.5f;
    // Why: compared as floats first, so that no age converts out of range.
    return at >= 0 && at < last ? (unsigned)at : (at >= last ? (unsigned)last : 0);
}

unsigned CGrCloud::DrawnCount() const {
    // Each quad takes four vertices addressed by 16-bit indices, which is why quads are capped.
    // Triangles are drawn without indices and need no cap.
    const unsigned count = (unsigned)m_particleArray.size();
    if (!(m_flags & GR_CLOUD_QUAD_GEOMETRY)) return count;
    return count < GR_CLOUD_MAX_QUADS ? count : GR_CLOUD_MAX_QUADS;
}

unsigned CGrCloud::GetIndexCount() const {
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * DrawnCount() : 0;
}

unsigned CGrCloud::GetVertexCount() const {
    return ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3) * DrawnCount();
}

void GrCloudSetColorRamp(HGrCloud cloud, unsigned keyCount, const float* keyTime, const uint32_t* keyColor) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    if (!keyTime) ASSERT_TEXT("rampTime");
    if (!keyColor) ASSERT_TEXT("rampColor");
    if (!keyCount) {
        LogMsg(LOG_ERROR, "GrCloudSetColorRamp: no keys; the colour ramp stays as it was.");
        return;
    }
    // A lone colour needs one sample, and rate 0 sends every age to it. With a scale ramp present
    // this short cut would zero the rate that ramp is read with, so the single key is resampled to
    // full length instead.
    if (keyCount < 2 && c->m_scaleRamp.empty()) {
        c->m_colorRamp.assign(1, keyColor[0]);
        c->m_rampRate = 0;
        return;
    }
    const unsigned count = c->GetRampSampleCount();
    c->m_colorRamp.resize(count);
    GrEffectResampleColors(count, c->m_rampRate, false, keyCount, keyTime, keyColor, c->m_colorRamp.data());
}

void GrCloudSetScaleRamp(HGrCloud cloud, unsigned keyCount, const float* keyTime, const float* keyScale) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    if (!keyTime) ASSERT_TEXT("rampTime");
    if (!keyScale) ASSERT_TEXT("rampScale");
    if (!keyCount) {
        LogMsg(LOG_ERROR, "GrCloudSetScaleRamp: no keys; the scale ramp stays as it was.");
        return;
    }
    // One key means a constant size, held in m_particleScale. The empty ramp is what tells Output
    // to use it; the colour ramp and its rate stay valid.
    if (keyCount < 2) {
        c->m_scaleRamp.clear();
        c->m_particleScale = keyScale[0];
        return;
    }
    const unsigned count = c->GetRampSampleCount();
    c->m_scaleRamp.resize(count);
    if (c->m_colorRamp.size() != count) c->m_colorRamp.assign(count, c->m_colorRamp[0]);
    float* out = c->m_scaleRamp.data();
    GrEffectWalkKeys(count, c->m_rampRate, false, keyCount, keyTime,
                     [&](unsigned k, unsigned p, unsigned n, float u) {
                         // p and n are the keys on either side of sample k and u is the way
                         // between them: scales 2 and 4 with u = 0.25 give 2.5.
                         out[k] = (1 - u) * keyScale[p] + u * keyScale[n];
                     });
    // While a scale ramp exists Output takes sizes from the ramp, not from this value.
    float largest = keyScale[0];
    for (unsigned i = 1; i < keyCount; ++i) largest = fmaxf(largest, keyScale[i]);
    c->m_particleScale = largest;
}

void GrCloudSetTextureFrames(HGrCloud cloud, unsigned columns, unsigned rows, unsigned firstCell,
                             unsigned frameCount, float fps) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    // Why: no columns or frames would divide by zero when drawn; such a table counts as none.
    if (!columns || !rows || !frameCount || frameCount > MAX_TEXTURE_FRAMES) {
        LogMsg(LOG_ERROR, "GrCloudSetTextureFrames: %u frames of %u x %u cells refused; no frames.",
               frameCount, columns, rows);
        // Refusal also drops an earlier table, but leaves the quad flag as it was.
        c->m_frames.reset();
        return;
    }
    auto frames = std::make_unique<CloudTextureFrames>();
    *frames = {columns, rows, firstCell, frameCount, fps, {}};
    // Eight floats a frame: a u, v pair for each of the four corners.
    frames->uv.resize((size_t)frameCount * 8);
    const float du = 1.0f / columns, dv = 1.0f / rows;
    for (unsigned i = 0; i < frameCount; ++i) {
        const unsigned cell = firstCell + i;
        // Cells run along a row first. In a 4 x 2 atlas, cell 5 is column 1 of row 1, so its
        // corner is u = 0.25, v = 0.5.
        const float uL = (cell % columns) * du, vT = (cell / columns) * dv;
        float* uv = &frames->uv[(size_t)i * 8];
        // Same corner order as the quads in Output: the left and right of the first edge, then
        // right and left of the opposite one.
        const float pairs[8] = {uL, vT, uL + du, vT, uL + du, vT + dv, uL, vT + dv};
        for (unsigned k = 0; k < 8; ++k) uv[k] = pairs[k];
    }
    c->m_frames = std::move(frames);
    c->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
}

// ---- Sort ----

void CGrCloud::SortBackToFront(const GrMatrix& m, const MathVec3& f) {
    // Needs at least one particle, since n - 1 below would wrap for none; Output calls it only
    // with two or more.
    const unsigned n = (unsigned)m_particleArray.size();
    // dot(R p, f) = dot(p, R^T f)
    const MathVec3 g = {m.m[0][0] * f.x + m.m[1][0] * f.y + m.m[2][0] * f.z,
                        m.m[0][1] * f.x + m.m[1][1] * f.y + m.m[2][1] * f.z,
                        m.m[0][2] * f.x + m.m[1][2] * f.y + m.m[2][2] * f.z};
    // Keys are distances along the view direction. The matrix's translation is left out because it
    // adds the same amount to every key and cannot change the order.
    m_sortKeys.resize(n);
    float* key = m_sortKeys.data();
    CloudParticle* p = m_particleArray.data();
    for (unsigned i = 0; i < n; ++i)
        key[i] = p[i].position.x * g.x + p[i].position.y * g.y + p[i].position.z * g.z;
    // Keys and particles must move together, or later comparisons would speak for the wrong
    // particle.
    auto swap = [&](unsigned a, unsigned b) {
        std::swap(key[a], key[b]);
        std::swap(p[a], p[b]);
    };
    struct Range {
        unsigned lo, hi; // inclusive
    };
    Range stack[64];
    unsigned depth = 0;
    stack[depth++] = {0, n - 1};
    while (depth) {
        Range r = stack[--depth];
        while (r.hi > r.lo) {
            if (r.hi - r.lo < INSERTION_RANGE) {
                // Larger keys move to the front, so the farthest particle is drawn first. Equal
                // keys are not exchanged.
                for (unsigned i = r.lo + 1; i <= r.hi; ++i)
                    for (unsigned j = i; j > r.lo && key[j - 1] < key[j]; --j) swap(j - 1, j);
                break;
            }
            // The lower middle element is never the last of the range, so both parts come out
            // non-empty and the loop always shrinks. The value is copied because swaps may move
            // its element.
            const float pivot = key[r.lo + (r.hi - r.lo) / 2];
            // Hoare's partition, descending: a scan stops at the pivot's value or at an element swapped
            // behind it, so both stay within the range.
            unsigned i = r.lo - 1, j = r.hi + 1;
            // When lo is 0, i starts wrapped around and the first ++i brings it back to 0, so the
            // increment must come before the read.
            for (;;) {
                do ++i;
                while (key[i] > pivot);
                do --j;
                while (key[j] < pivot);
                if (i >= j) break;
                swap(i, j);
            }
            // [lo, j] and [j + 1, hi]: the larger one waits on the stack and the smaller one goes on, so the
            // stack stays within log2 of the count.
            Range left = {r.lo, j}, right = {j + 1, r.hi};
            // Compares the two lengths, each less one, and makes left the larger.
            if (j - r.lo < r.hi - (j + 1)) std::swap(left, right);
            stack[depth++] = left;
            r = right;
        }
    }
}

// ---- Output ----

void CGrCloud::Output(unsigned vertexCount, void* destVertices, uint32_t destFvf, unsigned indexCount,
                      uint16_t* destIndices, const GrMatrix* matrices, const CDdiObject* cameraObject,
                      uint32_t* written, uint32_t flags) {
    const bool quads = m_flags & GR_CLOUD_QUAD_GEOMETRY;
    if (destFvf != CloudVertex::Fvf) ASSERT_TEXT("vertexFvf == CloudVertex::Fvf");
    if (vertexCount != GetVertexCount())
        ASSERT_TEXT("vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * "
                    "m_particleArray.Count())");
    if (indexCount != GetIndexCount())
        ASSERT_TEXT("indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)");
    *written = 1;
    const unsigned count = DrawnCount();
    if (count < m_particleArray.size())
        LOG_ONCE(LOG_ERROR, "Cloud of %u quad particles: only the first %u drawn (16-bit indices).",
                 (unsigned)m_particleArray.size(), count);
    // The camera may be null: offsets then use the world's x and y axes and sorting uses world z.
    const GrCamera* camera = GrCameraFromObject(cameraObject);
    if ((flags & GR_EFFECT_BACK_TO_FRONT) && m_particleArray.size() >= 2) {
        MathVec3 forward = {0, 0, 1};
        if (camera) GrCameraGetForward(camera, &forward);
        SortBackToFront(matrices[0], forward);
    }
    const GrMatrix& m = matrices[0];
    // The length of the first row stands for the scale on every axis, so a matrix with uneven
    // scale sizes particles by that row alone.
    float s = m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2];
    if (s > 0) MathFastSqrt(&s);
    const bool halve = flags & GR_EFFECT_HALF_COLOR;
    CloudVertex* pv = static_cast<CloudVertex*>(destVertices);
    const CloudParticle* particles = m_particleArray.data();
    if (quads) {
        // Half a side: with s = 2 and a size of 3 the corners lie 3 from the centre along each
        // axis, making a quad 6 wide.
        const float h = s / 2;
        // The same four offsets fit every camera-facing particle, so the view is applied once per
        // draw, not once per vertex.
        const MathVec3 facing[4] = {Turn(camera, -h, h), Turn(camera, h, h), Turn(camera, h, -h),
                                    Turn(camera, -h, -h)};
        const bool flat = m_flags & GR_CLOUD_FLAT_QUADS;
        for (unsigned i = 0; i < count; ++i) {
            const CloudParticle& p = particles[i];
            const unsigned index = RampIndex(p.age);
            uint32_t color = m_colorRamp[index];
            if (halve) color = GrEffectHalveColor(color);
            const float size = m_scaleRamp.empty()
                                   ? m_particleScale
                                   : m_scaleRamp[index < m_scaleRamp.size() ? index : m_scaleRamp.size() - 1];
            MathVec3 corner[4];
            if (flat) {
                const unsigned v = (unsigned)p.variant;
                // Steps of 4 are quarter turns. Variant 1 takes entries 1, 5, 9 and 13; the mask
                // also wraps v - 4 when v is below 4.
                const unsigned turn[4] = {v & 15, (v + 4) & 15, (v + 8) & 15, (v - 4) & 15};
                for (unsigned k = 0; k < 4; ++k)
                    corner[k] = {s * s_flat.t[turn[k]].x, s * s_flat.t[turn[k]].y, 0};
            } else {
                for (unsigned k = 0; k < 4; ++k) corner[k] = facing[k];
            }
            static const float PLAIN_UV[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            const float* uv = PLAIN_UV;
            if (m_frames) {
                const CloudTextureFrames& fr = *m_frames;
                // Why: computed in double and wrapped into range, so that no age or rate indexes outside.
                double frame = floor((double)fr.fps * p.age + 0.5) + fr.firstCell;
                frame = fmod(frame, (double)fr.frameCount);
                // fmod keeps the sign of its first operand, so -1 of 8 frames stays -1 and becomes
                // 7 here.
                if (frame < 0) frame += fr.frameCount;
                // A frame that is not a number fails both comparisons and falls back to entry 0.
                const unsigned at = frame >= 0 && frame < fr.frameCount ? (unsigned)frame : 0;
                uv = &fr.uv[(size_t)at * 8];
            }
            const MathVec3 centre = PointThrough(m, p.position);
            for (unsigned k = 0; k < 4; ++k) {
                const MathVec3 at = {centre.x + size * corner[k].x, centre.y + size * corner[k].y,
                                     centre.z + size * corner[k].z};
                PutVertex(pv++, at, color, uv[2 * k], uv[2 * k + 1]);
            }
            const uint16_t b = (uint16_t)(4 * i);
            uint16_t* pi = destIndices + 6 * i;
            // Two triangles share the edge between corners 1 and 3 and wind the same way. Particle
            // 2 has b = 8 and gives 8, 9, 11 and 11, 9, 10.
            pi[0] = b, pi[1] = (uint16_t)(b + 1), pi[2] = (uint16_t)(b + 3);
            pi[3] = (uint16_t)(b + 3), pi[4] = (uint16_t)(b + 1), pi[5] = (uint16_t)(b + 2);
        }
        return;
    }
    const bool ramped = !m_scaleRamp.empty();
    // A constant scale is folded into the corners once; a ramped one varies with age and is
    // applied to each particle below.
    const float e = ramped ? s : s * m_particleScale;
    // The triangle just encloses a square of side e around the centre. With the coordinates below,
    // u = 0.5 + x / e and v = 0.5 - y / e, so the 0 to 1 texture range covers exactly that square,
    // the same area a camera-facing quad would fill.
    const MathVec3 corner[3] = {Turn(camera, 0, 1.5f * e), Turn(camera, e, -0.5f * e),
                                Turn(camera, -e, -0.5f * e)};
    static const float TRIANGLE_UV[6] = {0.5f, -1, 1.5f, 1, -0.5f, 1};
    for (unsigned i = 0; i < count; ++i) {
        const CloudParticle& p = particles[i];
        const unsigned index = RampIndex(p.age);
        uint32_t color = m_colorRamp[index];
        if (halve) color = GrEffectHalveColor(color);
        const float size =
            ramped ? m_scaleRamp[index < m_scaleRamp.size() ? index : m_scaleRamp.size() - 1] : 1;
        const MathVec3 centre = PointThrough(m, p.position);
        for (unsigned k = 0; k < 3; ++k) {
            const MathVec3 at = {centre.x + size * corner[k].x, centre.y + size * corner[k].y,
                                 centre.z + size * corner[k].z};
            PutVertex(pv++, at, color, TRIANGLE_UV[2 * k], TRIANGLE_UV[2 * k + 1]);
        }
    }
}
