// ScoreHistory.cpp: what the score chart computes: the scroll range, the time labels and each team's line as
// a ribbon of constant width.
#include "Vq/Ui/Game/Score/ScoreChart.h"

#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

namespace {

// Computes the score chart's geometry and texts from plain numbers, without touching frames or
// graphics handles. Scroll range and label columns follow from slice count, scroll position and
// width. A team's values become a ribbon of vertex triples joined by triangles, with sharp bends
// mitred by intersecting the offset edges of neighbouring segments.
constexpr float SCORE_HALF_RIBBON = SCORE_HISTORY_RIBBON / 2;
// Gives 21845 slices, whose last vertex has index 65534 and so still fits 16 bits.
constexpr unsigned SCORE_RIBBON_MAX_SLICES = 65535 / 3; // three vertices a slice, 16-bit indices

// Turns d a quarter turn to the left. Segments run to the right, so the normal points upward, and
// adding it gives the upper edge. d must not be zero.
MathVec2 ScoreNormal(const MathVec2& d) {
    MathVec2 n = {-d.y, d.x};
    MathNormalize(&n);
    return n;
}

float ScoreCross(const MathVec2& a, const MathVec2& b) {
    return a.x * b.y - a.y * b.x;
}

// The joint on the offset edge side (+1 upper, -1 lower) between segment a (from pa along da) and segment b
// (from pb along db): the offset edges intersected, the parameter along a clamped to 0..1.
MathVec2 ScoreJoint(const MathVec2& pa, const MathVec2& da, const MathVec2& na, const MathVec2& pb,
                    const MathVec2& db, const MathVec2& nb, float side) {
    const MathVec2 a0 = {pa.x + side * SCORE_HALF_RIBBON * na.x, pa.y + side * SCORE_HALF_RIBBON * na.y};
    const MathVec2 b0 = {pb.x + side * SCORE_HALF_RIBBON * nb.x, pb.y + side * SCORE_HALF_RIBBON * nb.y};
    // Zero means parallel segments without a single intersection; t then stays 1, the end of
    // segment a's edge.
    const float denominator = ScoreCross(da, db);
    float t = 1;
    if (denominator != 0) t = ScoreCross({b0.x - a0.x, b0.y - a0.y}, db) / denominator;
    // On the outer side of a bend the edges meet beyond the segment's end, so t is cut to 1 and no
    // spike sticks out; on the inner side t falls below 1.
    t = std::clamp(std::isfinite(t) ? t : 1.0f, 0.0f, 1.0f);
    return {a0.x + t * da.x, a0.y + t * da.y};
}

} // namespace

uint32_t ScoreHistoryScrollRange(uint32_t slices, float width) {
    // Computed in 64 bits, as twice the slice count can pass 32 bits, and capped because scroll
    // positions are int32_t.
    const int64_t range =
        (int64_t)slices * SCORE_HISTORY_RANGE_PER_SLICE - (int64_t)std::floor(std::max(width, 0.0f));
    return range > 0 ? (uint32_t)std::min<int64_t>(range, INT32_MAX) : 0;
}

void ScoreHistoryLabelText(uint32_t x, wchar* out, unsigned chars) {
    // Column 96 gives 90 seconds, "01:30"; column 3840 gives 3600, "1:00:00".
    const uint32_t seconds = (uint32_t)((uint64_t)x * 30 / 32);
    if (seconds < 3600)
        StrPrintf(out, chars, u"%02u:%02u", seconds / 60, seconds % 60);
    else
        StrPrintf(out, chars, u"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

uint32_t ScoreHistoryFirstLabel(uint32_t scroll) {
    return scroll & ~31u;
}

unsigned ScoreHistoryLabelCount(uint32_t scroll, float width) {
    const uint32_t first = ScoreHistoryFirstLabel(scroll);
    // The width is clamped first because converting a negative or huge float to unsigned is
    // undefined. Both end columns count: scroll 100 and width 512 give (640 - 96) / 32 + 1 = 18.
    const uint32_t end = first + (uint32_t)std::floor(std::clamp(width, 0.0f, 65536.0f)) + 32;
    return (end - first) / 32 + 1;
}

void ScoreHistoryBuildRibbon(const uint32_t* values, unsigned count, uint32_t scroll, float width,
                             float height, ScoreRibbon* out) {
    out->vertices.Trim(0);
    out->indices.Trim(0);
    const unsigned first = scroll / 2;
    if (first >= count) return;
    const unsigned limit =
        std::min<unsigned>((unsigned)std::floor(std::clamp(width, 0.0f, 65536.0f)), SCORE_RIBBON_MAX_SLICES);
    const unsigned m = std::min(count - first, limit);
    // One slice has no direction and so no edges; the early return also keeps m - 1 below from
    // reaching 0.
    if (m < 2) return;
    const float scale = (height - SCORE_HISTORY_AXIS) / 255;
    const auto point = [&](unsigned k) {
        return MathVec2{(float)scroll + k * SCORE_HISTORY_SLICE,
                        SCORE_HISTORY_AXIS + scale * (float)values[first + k]};
    };
    MathVec3* v = out->vertices.New(3 * m);
    MathVec2 previous = point(0), current = point(1);
    MathVec2 dPrev = {current.x - previous.x, current.y - previous.y};
    MathVec2 nPrev = ScoreNormal(dPrev);
    const auto emit = [&](unsigned k, const MathVec2& centre, const MathVec2& upper, const MathVec2& lower) {
        v[3 * k] = {upper.x, upper.y, 0};
        v[3 * k + 1] = {centre.x, centre.y, 0};
        v[3 * k + 2] = {lower.x, lower.y, 0};
    };
    emit(0, previous, {previous.x + SCORE_HALF_RIBBON * nPrev.x, previous.y + SCORE_HALF_RIBBON * nPrev.y},
         {previous.x - SCORE_HALF_RIBBON * nPrev.x, previous.y - SCORE_HALF_RIBBON * nPrev.y});
    for (unsigned k = 1; k < m; ++k) {
        // The last slice has no next segment, so d is zero there; testing last first avoids
        // dividing by it.
        const bool last = k + 1 == m;
        const MathVec2 next = last ? current : point(k + 1);
        const MathVec2 d = {next.x - current.x, next.y - current.y};
        MathVec2 upper, lower;
        const float slopeChange = last ? 0 : std::fabs(d.y / d.x - dPrev.y / dPrev.x);
        // Slopes are per unit of x, so with slices 32/15 apart a bend is gentle while the rise
        // changes by less than about 4.55 units.
        if (last || slopeChange < SCORE_HISTORY_SLICE) {
            // A gentle bend: the joint is the earlier segment's offset end points.
            upper = {current.x + SCORE_HALF_RIBBON * nPrev.x, current.y + SCORE_HALF_RIBBON * nPrev.y};
            lower = {current.x - SCORE_HALF_RIBBON * nPrev.x, current.y - SCORE_HALF_RIBBON * nPrev.y};
        } else {
            const MathVec2 n = ScoreNormal(d);
            upper = ScoreJoint(previous, dPrev, nPrev, current, d, n, 1);
            lower = ScoreJoint(previous, dPrev, nPrev, current, d, n, -1);
        }
        emit(k, current, upper, lower);
        if (!last) {
            // previous has to take the old current before current moves on.
            previous = current, current = next, dPrev = d;
            nPrev = ScoreNormal(d);
        }
    }
    uint16_t* index = out->indices.New(12 * (m - 1));
    for (unsigned k = 0; k + 1 < m; ++k) {
        // Four triangles join two slices, two above the centre line and two below. For k = 0 the
        // indices are 0 3 1, 1 3 4, 1 4 2 and 2 4 5.
        const uint16_t a = (uint16_t)(3 * k), b = (uint16_t)(3 * k + 3);
        const uint16_t quad[12] = {a,
                                   b,
                                   (uint16_t)(a + 1),
                                   (uint16_t)(a + 1),
                                   b,
                                   (uint16_t)(b + 1),
                                   (uint16_t)(a + 1),
                                   (uint16_t)(b + 1),
                                   (uint16_t)(a + 2),
                                   (uint16_t)(a + 2),
                                   (uint16_t)(b + 1),
                                   (uint16_t)(b + 2)};
        std::copy(quad, quad + 12, index + 12 * k);
    }
}
