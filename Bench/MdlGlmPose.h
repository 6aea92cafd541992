// MdlGlmPose.h: the plain glm peer of the model engine's node poses, shared by the pose and animation
// benchmarks: the same key search (first and last key held, binary search between), linear vectors,
// hemisphere-corrected normalised quaternion blends, the node matrix about its pivot, the walk of a
// skeleton that poses every node from its parent, and the check that one of its matrices equals ours.
#pragma once

#include "Engine/Gr/GrMath.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlTrack.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MdlGlm {

inline int32_t Time(const MdlKeys& keys, unsigned i) {
    return (int32_t)MdlU32(keys.times + 4 * i);
}

// The same key search: first and last key held, binary search between.
inline void Find(const MdlKeys& keys, int32_t t, unsigned* lo, float* f) {
    const unsigned n = keys.count;
    if (t <= Time(keys, 0)) {
        *lo = 0;
        *f = 0;
        return;
    }
    if (t >= Time(keys, n - 1)) {
        *lo = n - 2;
        *f = 1;
        return;
    }
    unsigned l = 0, h = n - 1;
    while (h - l >= 2) {
        const unsigned m = l + (h - l) / 2;
        if (Time(keys, m) > t)
            h = m;
        else
            l = m;
    }
    *lo = l;
    *f = (float)(t - Time(keys, l)) / (float)(Time(keys, l + 1) - Time(keys, l));
}

inline glm::vec3 Vector(const MdlKeys& keys, int32_t t) {
    unsigned lo;
    float f;
    Find(keys, t, &lo, &f);
    glm::vec3 v[2];
    memcpy(v, keys.values + 12 * lo, sizeof v);
    return glm::mix(v[0], v[1], f);
}

inline glm::quat Blend(const glm::quat& a, glm::quat b, float f) {
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - f) + b * f);
}

inline glm::quat Rotation(const MdlKeys& keys, int32_t t) {
    unsigned lo;
    float f;
    Find(keys, t, &lo, &f);
    float q[8];
    memcpy(q, keys.values + 16 * lo, sizeof q);
    return Blend(glm::quat(q[3], q[0], q[1], q[2]), glm::quat(q[7], q[4], q[5], q[6]), f);
}

inline glm::mat4 Mix(const glm::mat4& parent, const glm::vec3& pivot, const MdlNodeTracks& ta, int32_t tA,
                     const MdlNodeTracks& tb, int32_t tB, float w) {
    const glm::vec3 p = pivot + (1 - w) * Vector(ta.position, tA) + w * Vector(tb.position, tB);
    const glm::quat q = Blend(Rotation(ta.rotation, tA), Rotation(tb.rotation, tB), w);
    glm::mat4 m = glm::translate(parent, p) * glm::mat4(glm::transpose(glm::mat3_cast(q)));
    if (ta.scale.count || tb.scale.count) {
        const glm::vec3 sa = ta.scale.count ? Vector(ta.scale, tA) : glm::vec3(1);
        const glm::vec3 sb = tb.scale.count ? Vector(tb.scale, tB) : glm::vec3(1);
        m = glm::scale(m, (1 - w) * sa + w * sb);
    }
    return m;
}

// One sequence as the walk reads it: its tracks (one set a node of the skeleton) at one time.
struct Slot {
    const MdlNodeTracks* tracks;
    int32_t time;
};

// One frame of one skeleton: the nodes before `overlaid` blend A with B at `weight`, the others blend A
// with the overlay at `overlayWeight`.
struct Frame {
    Slot a, b, overlay;
    float weight, overlayWeight;
    unsigned overlaid;
};

// Every node of the skeleton posed from its parent (`root` for the first node) into out[node]. `saved` is
// the walk's parent stack: room for one matrix more than the skeleton has nodes.
inline void Walk(const MdlSkeleton& skeleton, const glm::mat4& root, const Frame& frame, glm::mat4* out,
                 glm::mat4* saved) {
    const unsigned nodes = (unsigned)skeleton.m_tracks.size();
    glm::mat4 current = root;
    unsigned depth = 0;
    for (unsigned n = 0; n < nodes; ++n) {
        const MdlTrack& node = skeleton.m_tracks[n];
        const unsigned back = node.words[3] & MDL_NODE_POP_MASK;
        glm::mat4 parent = back ? saved[depth - back] : current;
        depth = depth - back;
        saved[depth++] = parent;
        glm::vec3 pivot;
        memcpy(&pivot, node.words, sizeof pivot);
        const Slot &a = frame.a, &b = frame.b, &o = frame.overlay;
        // Why: a call on each side, not one call on chosen arguments, which g++ inlines otherwise and which
        // moves the animation peer's figure.
        const glm::mat4 m =
            n >= frame.overlaid
                ? Mix(parent, pivot, a.tracks[n], a.time, o.tracks[n], o.time, frame.overlayWeight)
                : Mix(parent, pivot, a.tracks[n], a.time, b.tracks[n], b.time, frame.weight);
        current = out[n] = glm::translate(m, -pivot);
    }
}

// Whether our node matrix (three rows) equals the peer's (columns) within the rounding fifty chained
// single-precision products gather: 1 % of each element, 0.01 for elements below 1. A NaN on either side
// differs.
inline bool Same(const GrMatrix& ours, const glm::mat4& peer) {
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (!(std::fabs(ours.m[r][c] - peer[c][r]) <= 1e-2f * std::max(1.0f, std::fabs(peer[c][r]))))
                return false;
    return true;
}

} // namespace MdlGlm
