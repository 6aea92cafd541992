// BenchParticle.h: the plain loops' step of one cloud particle, as the effect benchmarks' peers take it.
#pragma once

#include "Engine/Gr/GrEffectLocal.h"

// Ages p by t and moves it under its acceleration and drag k: false when it died.
inline bool BenchParticleStep(CloudParticle& p, float t, float k) {
    p.age += t;
    if (!(p.age <= p.lifetime)) return false;
    const MathVec3 dv = {(p.acceleration.x - p.velocity.x * k) * t, (p.acceleration.y - p.velocity.y * k) * t,
                         (p.acceleration.z - p.velocity.z * k) * t};
    p.position = {p.position.x + (p.velocity.x + dv.x * 0.5f) * t,
                  p.position.y + (p.velocity.y + dv.y * 0.5f) * t,
                  p.position.z + (p.velocity.z + dv.z * 0.5f) * t};
    p.velocity = {p.velocity.x + dv.x, p.velocity.y + dv.y, p.velocity.z + dv.z};
    return true;
}
