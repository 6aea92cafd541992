// GrCloud.cpp: the cloud object and its handle calls: emitters that follow the model engine's transforms,
// the birth of particles along each emitter's path through the frame, their motion under force, drag and
// obstacles, their death by age, and the bound around them.
#include "Engine/Gr/GrEffectLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModelLocal.h"

#include <cmath>

namespace {

// Runs particle clouds: emitters give birth to particles along their path, and the particles move
// until age or an obstacle ends them. Update first advances the living particles, then lets the
// enabled emitters add new ones, and finally sets the bound from the box both stages widened. Emit
// passes each newborn through the same Advance for the part of the frame left after its birth, so
// motion, obstacles and bound follow one path. The handle calls check incoming values, since the
// simulation divides by periods and masses. An emitter's transform has to be set before the update
// that uses it.
constexpr uint32_t GR_CLOUD_KEY = HANDLE_KEY('g', 'r', 'g', 'm');
constexpr float BOUND_LIMIT = 1000000.0f;
constexpr float PI = 3.14159265f;
// Why: a period far below the lifetime would keep millions of particles alive and exhaust memory.
constexpr float MAX_LIVE_BIRTHS = 65536;
// Limits what GrCloudAddEmitter reserves ahead; the particle array can still grow past it.
constexpr unsigned RESERVE_PER_EMITTER = 128;
constexpr uint32_t MESH_FVF = GR_FVF_POSITION | GR_FVF_NORMAL;

// The layout must match MESH_FVF, because ConvertFvf writes its output straight into an array of
// these.
struct MeshVertex {
    MathVec3 position;
    MathVec3 normal;
};

MathVec3 Add(const MathVec3& a, const MathVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
MathVec3 Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
MathVec3 Scale(const MathVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// fminf and fmaxf return the other argument when one is NaN, so a NaN coordinate leaves the box as
// it was.
void Widen(MathVec3* lo, MathVec3* hi, const MathVec3& p) {
    lo->x = fminf(lo->x, p.x), lo->y = fminf(lo->y, p.y), lo->z = fminf(lo->z, p.z);
    hi->x = fmaxf(hi->x, p.x), hi->y = fmaxf(hi->y, p.y), hi->z = fmaxf(hi->z, p.z);
}

MathVec3 Translation(const GrMatrix& m) {
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

// The mesh shape's vertices: one submodel of the emitter's model, moved by its group matrices.
void MeshVertices(const CloudEmitter& e, std::vector<MeshVertex>* out) {
    // Cleared first, so the early returns below leave an empty list, and Emit then places its
    // births on the emitter's path.
    out->clear();
    CIGrModel* model = e.model;
    // One submodel is picked per call, so the births of one frame share it. The list must not be
    // empty; GrCloudSetEmitterModel refuses an empty one.
    const unsigned sub = e.submodel[RandomRand() % e.submodel.size()];
    // Why: the list comes from a model file; a submodel the model lacks gives no vertices.
    if (sub >= model->m_submodel.Count()) return;
    const CIGrGeoset* geoset = model->m_submodel[sub].geoset;
    if (!geoset || !geoset->m_data || !geoset->m_data->m_vertexCount) return;
    model->UpdateCombiner();
    unsigned groups = 0;
    const GrMatrix* records = nullptr;
    model->m_combiner.GetGroups(sub, &groups, &records);
    const CIGrGeosetData& data = *geoset->m_data;
    out->resize(data.m_vertexCount);
    ConvertFvf(out->data(), 0, MESH_FVF, data.m_vertices.Ptr(), data.m_fvf, data.m_vertexCount, records,
               groups ? 1 : 0);
}

// The cubic Hermite path from p0 to p1 with end tangents m0 and m1, and its derivative.
struct Hermite {
    MathVec3 p0, m0, c2, c3;
    Hermite(const MathVec3& from, const MathVec3& to, const MathVec3& t0, const MathVec3& t1)
        : p0(from), m0(t0) {
        // In one dimension, from 0 to 10 with tangents 0 and 10: c2 = 30 - 0 - 10 = 20 and c3 =
        // -20 + 0 + 10 = -10. At(0.5) is then 5 - 1.25 = 3.75, At(1) is 10 and Slope(1) is 40 - 30
        // = 10, the end tangent.
        c2 = Sub(Sub(Scale(Sub(to, from), 3), Scale(t0, 2)), t1);
        c3 = Add(Add(Scale(Sub(from, to), 2), t0), t1);
    }
    MathVec3 At(float t) const {
        return Add(Add(p0, Scale(m0, t)), Add(Scale(c2, t * t), Scale(c3, t * t * t)));
    }
    MathVec3 Slope(float t) const { return Add(m0, Add(Scale(c2, 2 * t), Scale(c3, 3 * t * t))); }
};

} // namespace

// ---- Simulation ----

CGrCloud::~CGrCloud() {
    // Gives back the references taken by GrCloudCreate and GrCloudSetEmitterModel.
    if (m_rebirthCloud) m_rebirthCloud->DecRef();
    for (CloudEmitter& e : m_emitters)
        if (e.model) e.model->DecRef();
}

// Puts a particle that crossed an obstacle during the step back at the point of contact and
// changes its motion by the obstacle's type; false tells Advance to remove it. Obstacles act in
// stored order: a later one sees the position the earlier ones left, but the same oldPosition.
bool CGrCloud::Collide(CloudParticle* p, const MathVec3& oldPosition, MathVec3 oldVelocity, float t) const {
    for (const CloudObstacle& o : m_obstacles) {
        const float now = Dot(o.normal, p->position) + o.offset;
        const float before = Dot(o.normal, oldPosition) + o.offset;
        // Only a crossing from the free side counts, from a positive distance to zero or below; a
        // particle already behind the plane is left alone. This also makes before - now positive
        // for the division below.
        if (now > 0 || before <= 0) continue;
        if (o.type == GR_CLOUD_OBSTACLE_KILL) return false;
        // The share of the step before contact: from distance 3 to -1, s is 0.75. Position and
        // velocity are blended to that moment.
        const float s = before / (before - now);
        p->position = Add(Scale(p->position, s), Scale(oldPosition, 1 - s));
        p->velocity = Add(Scale(p->velocity, s), Scale(oldVelocity, 1 - s));
        if (Dot(o.normal, Add(p->position, p->velocity)) + o.offset > 0) {
            p->velocity = Sub(p->velocity, Scale(o.normal, Dot(o.normal, p->velocity)));
            p->acceleration = Sub(p->acceleration, Scale(o.normal, Dot(o.normal, p->acceleration)));
            oldVelocity = Sub(oldVelocity, Scale(o.normal, Dot(o.normal, oldVelocity)));
        }
        switch (o.type) {
        case GR_CLOUD_OBSTACLE_BOUNCE:
            // Reversing the normal part turns (1, -3, 0) into (1, 3, 0) on a floor facing up.
            // oldVelocity is turned as well, because a later obstacle in the loop blends from it.
            p->velocity = Sub(p->velocity, Scale(o.normal, 2 * Dot(o.normal, p->velocity)));
            oldVelocity = Sub(oldVelocity, Scale(o.normal, 2 * Dot(o.normal, oldVelocity)));
            break;
        case GR_CLOUD_OBSTACLE_SLIDE:
            break;
        case GR_CLOUD_OBSTACLE_STICK:
            // With no velocity or acceleration left, later steps keep the particle here until its
            // age ends it. continue skips the friction and the rest of the step.
            p->velocity = p->acceleration = oldVelocity = {0, 0, 0};
            continue;
        default: // refused when the obstacles are set
            return false;
        }
        const float keep = 1 - o.friction;
        // Spends the time left after contact at the reduced speed: with t = 0.1, s = 0.75 and
        // friction 0.2 the particle moves 0.8 * 0.1 * 0.25 = 0.02 times its velocity.
        p->position = Add(p->position, Scale(p->velocity, keep * t * (1 - s)));
        p->velocity = Scale(p->velocity, keep);
        oldVelocity = Scale(oldVelocity, keep);
    }
    return true;
}

// Ages and moves the particles from first to the end by t, removes the dead and widens the box by
// the survivors. Update passes 0 for the whole array; Emit passes the last index to move a newborn
// alone.
void CGrCloud::Advance(unsigned first, float t, MathVec3* lo, MathVec3* hi) {
    if (first >= m_particleArray.size()) return;
    // A pass over the whole array restarts the box at particle 0, taken before it moves. With no
    // particles the early return leaves the caller's infinite box alone.
    if (!first) *lo = *hi = m_particleArray[0].position;
    const float k = m_drag;
    for (unsigned i = (unsigned)m_particleArray.size(); i-- > first;) {
        CloudParticle& p = m_particleArray[i];
        p.age += t;
        bool alive = p.age <= p.lifetime;
        if (alive) {
            const MathVec3 oldPosition = p.position, oldVelocity = p.velocity;
            // Drag opposes velocity, and the position uses the mean velocity of the step. With
            // velocity 10, no acceleration, drag 0.5 and t = 0.1, dv is -0.5: the particle moves
            // 0.975 and slows to 9.5.
            const MathVec3 dv = Scale(Sub(p.acceleration, Scale(p.velocity, k)), t);
            p.position = Add(p.position, Scale(Add(p.velocity, Scale(dv, 0.5f)), t));
            p.velocity = Add(p.velocity, dv);
            if (!m_obstacles.empty()) alive = Collide(&p, oldPosition, oldVelocity, t);
        }
        if (!alive) {
            // The last particle fills the gap, so removal is cheap but the array's order changes.
            // Because the loop runs downwards, the particle moved here has already been advanced
            // and is not skipped.
            p = m_particleArray.back();
            m_particleArray.pop_back();
            continue;
        }
        Widen(lo, hi, p.position);
    }
}

void CGrCloud::Emit(CloudEmitter* e, float dt, MathVec3* lo, MathVec3* hi) {
    // No birth is due yet. The last position is left as it is, so the next path starts where the
    // previous births ended. A new emitter has accumulator equal to period and gives birth in its
    // first frame.
    if (e->period > e->accumulator + dt) {
        e->accumulator += dt;
        return;
    }
    const MathVec3 c = Translation(e->transform);
    // dt must not be zero here; Update returns before emitting in that case.
    const MathVec3 vc = Scale(Sub(c, e->lastPosition), 1 / dt);
    static std::vector<MeshVertex> s_mesh; // Why: built once per emitting frame, reused between frames
    s_mesh.clear();
    if (e->shape == GR_CLOUD_SHAPE_MESH && e->model) MeshVertices(*e, &s_mesh);
    // The path's parameter runs from 0 to 1 over the frame, so its tangents are distances per
    // frame: the old velocity times dt, and the whole displacement. Starting with the velocity the
    // last path ended with keeps a moving emitter's trail smooth.
    const Hermite path(e->lastPosition, c, Scale(e->lastVelocity, dt), Sub(c, e->lastPosition));
    const MathVec3 axis1 = {e->transform.m[0][0], e->transform.m[0][1], e->transform.m[0][2]};
    const MathVec3 axis2 = {e->transform.m[1][0], e->transform.m[1][1], e->transform.m[1][2]};

    e->accumulator += dt;
    const float longest = m_lifetime.min + m_lifetime.range;
    if (e->accumulator > longest) {
        // Drops whole periods, which keeps the births in phase: with period 0.1, longest 1 and
        // accumulator 3.04, 20 periods go and 1.04 remains.
        e->accumulator -= e->period * MathRoundF((e->accumulator - longest) / e->period);
        // Why: a frame time far beyond the lifetime loses the remainder to float precision; births past the
        // lifetime would be dead anyway, so the accumulator restarts at the lifetime.
        if (e->accumulator > longest + e->period) e->accumulator = longest;
    }
    const bool sized = e->size.min != 0 || e->size.range != 0;
    while (e->accumulator >= e->period) {
        // After the subtraction the accumulator is the time from this birth to the frame's end.
        // With dt = 0.1, period 0.04 and nothing carried over, births fall at f = 0.4 and 0.8, and
        // 0.02 is kept for the next frame.
        e->accumulator -= e->period;
        const float f = (dt - e->accumulator) / dt;
        const MathVec3 at = path.At(f);
        MathVec3 offset = {0, 0, 0};
        MathVec3 position = at;
        switch (e->shape) {
        case GR_CLOUD_SHAPE_RING:
            if (sized) {
                const float a = 2 * PI * GrEffectRandUnit();
                const float r = GrEffectRandRange(e->size);
                offset = Add(Scale(axis1, r * cosf(a)), Scale(axis2, r * sinf(a)));
            }
            position = Add(at, offset);
            break;
        case GR_CLOUD_SHAPE_LINE:
            if (sized) offset = Scale(axis1, GrEffectRandRange(e->size));
            position = Add(at, offset);
            break;
        case GR_CLOUD_SHAPE_MESH:
            if (!s_mesh.empty()) {
                const MeshVertex& v = s_mesh[RandomRand() % s_mesh.size()];
                if (sized) {
                    offset = GrEffectRandVector(e->size);
                    // Turns the offset to the side the normal points to, so particles start
                    // outside the surface. The vertex replaces the path position for this shape.
                    if (Dot(offset, v.normal) < 0) offset = Scale(offset, -1);
                }
                position = Add(v.position, offset);
            }
            break;
        case GR_CLOUD_SHAPE_RECT:
            if (sized) {
                const float u = 2 * (GrEffectRandUnit() - 0.5f);
                const float v = 2 * (GrEffectRandUnit() - 0.5f);
                // Here size gives half extents and not a random range: min + range along axis1 and
                // min along axis2.
                offset = Add(Scale(axis1, u * (e->size.min + e->size.range)), Scale(axis2, v * e->size.min));
            }
            position = Add(at, offset);
            break;
        case GR_CLOUD_SHAPE_SPHERE:
            offset = GrEffectRandVector(e->size);
            position = Add(at, offset);
            break;
        default:
            ASSERT_NO_CASE(emitter->shape); // shapes are checked when the emitter is added
        }
        CloudParticle p;
        p.position = position;
        p.velocity = e->baseVelocity;
        // Slope is in distance per frame, so dividing by dt turns it into a velocity.
        if (e->inherit.min != 0 || e->inherit.range != 0)
            p.velocity = Add(p.velocity, Scale(path.Slope(f), GrEffectRandRange(e->inherit) / dt));
        // offset is not normalised, so births farther from the centre leave faster, and a zero
        // offset adds nothing.
        if (e->radial.min != 0 || e->radial.range != 0)
            p.velocity = Add(p.velocity, Scale(offset, GrEffectRandRange(e->radial)));
        p.velocity = Add(p.velocity, GrEffectRandVector(e->random));
        const float mass = GrEffectRandRange(e->particleMass);
        // GrCloudAddEmitter demands a positive mass at both ends of the range, which keeps this
        // finite.
        p.invMass = 1 / mass;
        p.age = 0;
        p.lifetime = GrEffectRandRange(m_lifetime);
        // Fixed at birth: a force of 10 on a mass of 2 adds 5 to the cloud's acceleration.
        p.acceleration = Add(Scale(m_force, p.invMass), m_acceleration);
        p.variant = (int32_t)(RandomRand() & 15);
        m_particleArray.push_back(p);
        // Moves the newborn from its birth to the end of the frame, and may remove it again at
        // once. It is the last element, so its removal disturbs no other particle.
        Advance((unsigned)m_particleArray.size() - 1, e->accumulator, lo, hi);
    }
    e->lastPosition = c;
    e->lastVelocity = vc;
}

// Runs one frame and returns whether any particle is left. enabled needs an entry for each emitter
// counted by the smaller of emitterCount and the number of emitters.
unsigned CGrCloud::Update(float dt, unsigned emitterCount, const uint32_t* enabled) {
    // Set even for dt = 0; from then on GrCloudSetEmitterTransform no longer moves the start of
    // the path.
    m_updated = 1;
    if (dt == 0) return !m_particleArray.empty();
    const float inf = INFINITY;
    MathVec3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
    // The living move before any births, because Emit already advances newborns and they would
    // otherwise move twice.
    Advance(0, dt, &lo, &hi);
    unsigned count = emitterCount < m_emitters.size() ? emitterCount : (unsigned)m_emitters.size();
    for (unsigned i = count; i-- > 0;)
        if (enabled[i]) Emit(&m_emitters[i], dt, &lo, &hi);
    // Makes room for the drawn size around the particle centres: a scale of 2 widens each side by
    // 3. Without particles the box is still infinite, fails the test below and the bound is
    // cleared.
    const float w = 1.5f * m_particleScale;
    const MathVec3 boxMin = {lo.x - w, lo.y - w, lo.z - w}, boxMax = {hi.x + w, hi.y + w, hi.z + w};
    auto within = [](const MathVec3& v) {
        return fabsf(v.x) < BOUND_LIMIT && fabsf(v.y) < BOUND_LIMIT && fabsf(v.z) < BOUND_LIMIT;
    };
    // Why: the particle scale comes from a model file; a box it widens out of range (or to NaN) is cleared
    // like one whose particles are out of range.
    if (within(lo) && within(hi) && within(boxMin) && within(boxMax))
        GrBoundFromBox(&m_bound, boxMin, boxMax);
    else
        GrBoundClear(&m_bound);
    return !m_particleArray.empty();
}

// ---- Handle calls ----

CGrCloud* IGrCloudFromHandle(HGrCloud cloud) {
    return static_cast<CGrCloud*>(DdiObjectFromHandle(cloud, GR_CLOUD_KEY, DDI_DYNASET));
}

HGrCloud GrCloudCreate(unsigned transformIndex, float particleScale, const MathVec3* force,
                       const MathVec3* acceleration, float drag, const GrMinMax* lifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    // Why: these come from model files; a bad value refuses the cloud instead of ending the process.
    if (!(lifetime->min > 0) || !(lifetime->max >= lifetime->min)) {
        LogMsg(LOG_ERROR, "GrCloudCreate: particle lifetime %g to %g refused; no cloud made.\n",
               (double)lifetime->min, (double)lifetime->max);
        return nullptr;
    }
    if (rebirthProbability != 0 && !rebirthCloud) {
        LogMsg(LOG_ERROR, "GrCloudCreate: a rebirth probability without a rebirth cloud; no cloud made.\n");
        return nullptr;
    }
    CGrCloud* cloud = new CGrCloud(transformIndex);
    cloud->m_particleScale = particleScale;
    cloud->m_force = *force;
    cloud->m_acceleration = *acceleration;
    cloud->m_drag = drag;
    cloud->m_lifetime = GrEffectRange(*lifetime);
    if (rebirthCloud) {
        cloud->m_rebirthCloud = IGrCloudFromHandle(rebirthCloud);
        // The cloud holds its own reference, so the caller may release the rebirth cloud's handle.
        cloud->m_rebirthCloud->IncRef();
        // Stored as a whole number on the scale of the random generator. A product too large for
        // an int, or NaN, counts as 0.
        const float scaled = rebirthProbability * RANDOM_RAND_MAX;
        cloud->m_rebirthProbability = fabsf(scaled) < 2e9f ? MathRound(scaled) : 0;
    }
    cloud->m_flags = flags & (GR_CLOUD_QUAD_GEOMETRY | GR_CLOUD_FLAT_QUADS);
    // Flat quads imply quad geometry, so the second flag is set with the first.
    if (cloud->m_flags & GR_CLOUD_FLAT_QUADS) cloud->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    return HandleCast<HGrCloud>(HandleCreate(cloud, "HGrCloud", GR_CLOUD_KEY, nullptr, nullptr));
}

int GrCloudAddEmitter(HGrCloud cloud, unsigned shape, float period, const GrMinMax* size,
                      const MathVec3* baseVelocity, const GrMinMax* inherit, const GrMinMax* radial,
                      const GrMinMax* random, const GrMinMax* particleMass) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    const char* fault = nullptr;
    // min + range is the longest life, so longest / period estimates how many births live at once:
    // 2 s at a period of 0.00001 gives 200000 and is refused. The positive period is also what
    // ends the loop in Emit.
    const float longest = c->m_lifetime.min + c->m_lifetime.range;
    if (shape >= GR_CLOUD_SHAPES)
        fault = "shape";
    else if (!(period > 0))
        fault = "period";
    else if (!(particleMass->min > 0) || !(particleMass->max > 0))
        fault = "particle mass";
    else if (!(longest / period <= MAX_LIVE_BIRTHS))
        fault = "period for the lifetime";
    if (fault) {
        LogMsg(LOG_ERROR,
               "GrCloudAddEmitter: bad %s (shape %u, period %g, mass %g to %g); emitter refused.\n", fault,
               shape, (double)period, (double)particleMass->min, (double)particleMass->max);
        return -1;
    }
    CloudEmitter e;
    e.shape = shape;
    // A full accumulator makes the first birth fall at the very start of the emitter's first
    // frame.
    e.accumulator = e.period = period;
    e.size = GrEffectRange(*size);
    e.baseVelocity = *baseVelocity;
    e.inherit = GrEffectRange(*inherit);
    e.radial = GrEffectRange(*radial);
    e.random = GrEffectRange(*random);
    e.particleMass = GrEffectRange(*particleMass);
    GrMatrixIdentity(&e.transform);
    c->m_emitters.push_back(std::move(e));
    // Lifetime 2 and period 0.1 give 21 births; period 0.001 would give 2001 and is cut to 128.
    const float births = longest / period + 1;
    const size_t reserve =
        c->m_particleArray.size() +
        c->m_emitters.size() * (births < RESERVE_PER_EMITTER ? (unsigned)births : RESERVE_PER_EMITTER);
    c->m_particleArray.reserve(reserve);
    return (int)c->m_emitters.size() - 1;
}

void GrCloudSetEmitterTransform(HGrCloud cloud, unsigned emitter) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    if (emitter >= c->m_emitters.size()) return;
    CloudEmitter& e = c->m_emitters[emitter];
    e.transform = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    // Before the first update the path's start follows the emitter; otherwise the first births
    // would be strung out from its earlier place.
    if (!c->m_updated) e.lastPosition = Translation(e.transform);
}

void GrCloudSetEmitterModel(HGrCloud cloud, unsigned emitter, HGrModel model, unsigned submodelCount,
                            const unsigned* submodel) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    if (emitter >= c->m_emitters.size()) return;
    CIGrModel* modelPtr = model ? IGrModelFromHandle(model) : nullptr;
    if (model && !modelPtr) ASSERT_TEXT("!model || modelPtr");
    if (!submodelCount || !submodel) {
        LogMsg(LOG_ERROR, "GrCloudSetEmitterModel: no submodel list; emitter %u keeps its model.\n", emitter);
        return;
    }
    CloudEmitter& e = c->m_emitters[emitter];
    // The new reference is taken before the old one is dropped, so setting the same model again
    // cannot free it in between.
    if (modelPtr) modelPtr->IncRef();
    if (e.model) e.model->DecRef();
    e.model = modelPtr;
    e.submodel.assign(submodel, submodel + submodelCount);
}

// Checks all types before changing anything, so a refused list leaves the old one whole. A plane
// is 4 floats, normal then offset: (0, 1, 0, -2) is a floor at y = 2 with its free side above. A
// count of 0 removes the obstacles.
void GrCloudSetObstacles(HGrCloud cloud, unsigned count, const float* planes, const uint32_t* types,
                         const float* frictions) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    for (unsigned i = 0; i < count; ++i) {
        if (types[i] < GR_CLOUD_OBSTACLES) continue;
        LogMsg(LOG_ERROR,
               "GrCloudSetObstacles: obstacle %u of unknown type %u; obstacles left as they were.\n", i,
               types[i]);
        return;
    }
    c->m_obstacles.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        const float* p = planes + 4 * i;
        c->m_obstacles[i] = {{p[0], p[1], p[2]}, p[3], types[i], frictions[i]};
    }
}

unsigned GrCloudUpdate(HGrCloud cloud, float dt, void*, unsigned emitterCount, const uint32_t* enabled) {
    return IGrCloudFromHandle(cloud)->Update(dt, emitterCount, enabled);
}

// Ends all births but lets the living particles play out, and returns how long that takes.
// Clearing the list after releasing the models keeps the destructor from releasing them twice;
// earlier emitter indices are void afterwards.
float GrCloudStopEmitters(HGrCloud cloud) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    for (CloudEmitter& e : c->m_emitters)
        if (e.model) e.model->DecRef();
    c->m_emitters.clear();
    return GrCloudGetParticleTime(cloud);
}

// The longest remaining life among the particles, or 0 when there are none. An obstacle can still
// end them sooner.
float GrCloudGetParticleTime(HGrCloud cloud) {
    const CGrCloud* c = IGrCloudFromHandle(cloud);
    float longest = 0;
    for (const CloudParticle& p : c->m_particleArray) longest = fmaxf(longest, p.lifetime - p.age);
    return longest;
}
