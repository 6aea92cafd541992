// ShrStrip.cpp: the surf strip of a shore chain inside one map chunk: a quad per segment from the chain out
// along the point normals, folded quads turned back, cut into 16-bit addressable pieces.
#include "Engine/Map/Shr.h"

#include "Base/Rtl/Assert.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t EDGE_COLOUR = 0x00FFFFFF;

MathVec2 Normal(const ShrChain& chain, unsigned b) {
    const unsigned n = chain.points.Count();
    const int reach = chain.loop && n < 8 ? 1 : 2;
    MathVec2 sum = {0, 0};
    for (int i = (int)b - reach; i < (int)b + reach; ++i) {
        int start = i, next = i + 1;
        if (chain.loop) {
            start = ((start % (int)n) + (int)n) % (int)n;
            next = (start + 1) % (int)n;
        } else if (start < 0 || next >= (int)n) {
            continue;
        }
        const MathVec2& p = chain.points[start];
        const MathVec2& q = chain.points[next];
        sum.x += -(q.y - p.y);
        sum.y += q.x - p.x;
    }
    MathNormalize(&sum);
    return sum;
}

bool Inside(const MathVec2& p, const MathRect& r) {
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

// Turns each quad whose second triangle faces down back over, carrying the exchange into the next quad.
void RepairFolds(std::vector<ShrVertex>* vertices, const std::vector<uint32_t>& quads) {
    for (uint32_t b : quads) {
        ShrVertex& a = (*vertices)[b];
        ShrVertex& bb = (*vertices)[b + 2];
        const ShrVertex& c = (*vertices)[b + 3];
        const float e1x = c.x - bb.x, e1y = c.y - bb.y, e1z = c.z - bb.z;
        const float e2x = a.x - bb.x, e2y = a.y - bb.y, e2z = a.z - bb.z;
        const float nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
        float lengthSq = nx * nx + ny * ny + nz * nz;
        // Why: a quad of no area has no side to face; the reciprocal square root is not defined at 0.
        if (!(lengthSq > 0)) continue;
        MathFastRecipSqrt(&lengthSq);
        if (nz * lengthSq >= 0) std::swap(a, bb);
    }
}

} // namespace

void ShrBuildStrips(const ShrChain& chain, const MathRect& cell, float width, float height,
                    std::vector<ShrStrip>* out) {
    const unsigned n = chain.points.Count();
    ASSERT(n >= 2 && width > 0 && height > 0);
    const float w = height * 96 / 112;
    const float z0 = chain.height - 1;
    const float dz = ((z0 * 0.5f - z0) / w) * w;
    const uint32_t surf = (uint32_t)floorf(chain.opacity * 255) << 24 | 0xFFFFFF;
    const unsigned segments = chain.loop ? n : n - 1;
    std::vector<ShrVertex> vertices;
    std::vector<uint32_t> quads; // the outer vertex of each quad's first pair
    float u = 0;
    auto pair = [&](unsigned index, float texU) {
        const MathVec2& p = chain.points[index];
        const MathVec2 normal = Normal(chain, index);
        const bool fade = !chain.loop && (index == 0 || index == n - 1);
        const uint32_t inner = fade ? EDGE_COLOUR : surf;
        vertices.push_back({p.x + normal.x * w, p.y + normal.y * w, z0 + dz, EDGE_COLOUR, texU, 1});
        vertices.push_back({p.x, p.y, z0, inner, texU, 0});
    };
    for (unsigned i = 0; i < segments; ++i) {
        if (!Inside(chain.points[i], cell)) continue;
        const unsigned next = i + 1 < n ? i + 1 : 0;
        quads.push_back((uint32_t)vertices.size());
        pair(i, u);
        const MathVec2& p = chain.points[i];
        const MathVec2& q = chain.points[next];
        float length = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (length > 0) MathFastSqrt(&length);
        u += (length / 96 * 112) / width;
        if (i + 1 == segments || !Inside(q, cell)) pair(next, u);
    }
    if (vertices.empty()) return;
    RepairFolds(&vertices, quads);

    // Why: one geoset addresses at most 65,535 vertices; a longer strip continues in another geoset that
    // starts again at the pair the last quad ended on.
    size_t q = 0;
    while (q < quads.size()) {
        const uint32_t first = quads[q];
        out->emplace_back();
        ShrStrip* strip = &out->back();
        uint32_t last = first;
        for (; q < quads.size() && quads[q] + 3 - first < SHR_MAX_STRIP_VERTICES; ++q) {
            const uint32_t b = quads[q] - first;
            const uint16_t indices[6] = {(uint16_t)b, (uint16_t)(b + 3), (uint16_t)(b + 1),
                                         (uint16_t)b, (uint16_t)(b + 2), (uint16_t)(b + 3)};
            strip->indices.insert(strip->indices.end(), indices, indices + 6);
            last = quads[q] + 3;
        }
        strip->vertices.assign(vertices.begin() + first, vertices.begin() + last + 1);
    }
}

void ShrWave(float phase, float* vOffset, unsigned* alpha) {
    constexpr float PI = 3.14159265f;
    float a, y;
    if (phase < 0.5f) {
        a = powf(2 * phase, 8) * 0.4f + 0.5f;
        y = sinf(phase * PI);
    } else {
        const float q = (phase - 0.5f) * PI;
        a = cosf(q) * 0.9f;
        y = cosf(q * 0.5f);
    }
    *vOffset = y * 1.0625f - 1;
    const float scaled = floorf(a * 255);
    *alpha = scaled >= 0 ? (scaled <= 255 ? (unsigned)scaled : 255u) : 0u;
}
