// MdlGlmPose.h: the plain glm peer of the model engine's node poses, shared by the pose and animation
// benchmarks: the same key search (first and last key held, binary search between), linear vectors,
// hemisphere-corrected normalised quaternion blends, and the node matrix about its pivot.
#pragma once

#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlTrack.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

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

glm::mat4 Mix(const glm::mat4& parent, const glm::vec3& pivot, const MdlNodeTracks& ta, int32_t tA,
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

} // namespace MdlGlm
