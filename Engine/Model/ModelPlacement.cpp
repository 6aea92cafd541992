// ModelPlacement.cpp: where a model stands (position, facing, scale), which detail level its graphics model
// holds, and the stack of model views whose billboard bases the poses read. The game thread.
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlPlacement.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/Model.h"

#include <cmath>
#include <vector>

namespace {

// Stores where a model stands, how it faces and how large it is, and picks the detail level its
// graphics model shows. The setters write the instance and mark it dirty; those that move or turn
// it also pass the placement to its impostor. A stack of views, shared by all models, holds the
// eye position and the billboard axes. The level choice measures distance from the top view, so
// that view has to be set first.
constexpr MathVec3 DEFAULT_FORWARD = {0, 1, 0}, DEFAULT_UP = {0, 0, -1};
constexpr unsigned LEVEL_BITS = MDL_STATE_LEVEL1 | 0x2 | 0x4;
constexpr uint32_t FLAG_ALWAYS_LEVEL1 = 0x10, FLAG_HIDE_GEOSETS = 0x100000;
constexpr uint32_t STATE_GEOSETS_HIDDEN = 0x80;

int s_suppressImpostors = 0;
int s_forceHighLod = 0;
std::vector<MdlView> s_views(1);

float LengthSq(const MathVec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Compares the squared length: lengths from about 0.995 to 1.005 pass, and a vector holding NaN
// fails.
bool UnitLength(const MathVec3& v) {
    return std::fabs(LengthSq(v) - 1.0f) < 0.01f;
}

void Place(HModel model, const MathVec3& position, const MathVec3& forward, const MathVec3& up) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    instance->m_position = position;
    instance->m_forward = forward;
    instance->m_up = up;
    instance->m_flags |= MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY;
    MdlImpostorPlace(instance->m_impostorId, position, forward, up);
}

} // namespace

// One bad vector replaces both with the defaults, while the position is used either way. The
// logged mag is the squared length: a forward of length 2 shows 4.
void ModelSetPosition(HModel model, const MathVec3* position, const MathVec3* forward, const MathVec3* up) {
    if (UnitLength(*forward) && UnitLength(*up)) {
        Place(model, *position, *forward, *up);
        return;
    }
    LogMsg(LOG_ERROR, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", forward->x,
           forward->y, forward->z, LengthSq(*forward), up->x, up->y, up->z, LengthSq(*up));
    Place(model, *position, DEFAULT_FORWARD, DEFAULT_UP);
}

void ModelSetPosition(HModel model, const MathVec3* position, const MathVec3* forward) {
    if (!UnitLength(*forward))
        LogMsg(LOG_ERROR, "ModelSetPosition: Invalid forward(%f,%f,%f)", forward->x, forward->y, forward->z);
    Place(model, *position, *forward, DEFAULT_UP);
}

void ModelSetTranslation(HModel model, const MathVec3* position) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    instance->m_position = *position;
    instance->m_forward = DEFAULT_FORWARD;
    instance->m_up = DEFAULT_UP;
    instance->m_flags = (instance->m_flags & ~MODEL_FLAG_ORIENTED) | MODEL_FLAG_DIRTY;
    MdlImpostorPlace(instance->m_impostorId, *position, DEFAULT_FORWARD, DEFAULT_UP);
}

void ModelSetScale(HModel model, float scale) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    ASSERT(scale > 0 && scale < 10000.0f);
    instance->m_scale = scale;
    instance->m_flags |= MODEL_FLAG_DIRTY;
}

float ModelGetScale(HModel model) {
    return MdlInstanceFromHandle(model, "iModel")->m_scale;
}

// Each switch logs one Debug line: start-up and map loading are checked by it.
int ModelSuppressImpostors(uint32_t on) {
    LogMsg(LOG_DEBUG, "ModelSuppressImpostors(%u)", on);
    // The switch is a count, so calls nest and each on needs its own off. The return value is the
    // step made, not the new count.
    const int step = on ? 1 : -1;
    s_suppressImpostors += step;
    return step;
}

int ModelForceHighLod(uint32_t on) {
    LogMsg(LOG_DEBUG, "ModelForceHighLod(%u)", on);
    const int step = on ? 1 : -1;
    s_forceHighLod += step;
    return step;
}

// The direction may have any length, since w and v are both normalised. w is the horizontal vector
// at right angles to it, and v points back towards the eye. The position is stored even when a
// vertical direction leaves the bases alone.
void ModelSetView(float px, float py, float pz, float dx, float dy, float dz) {
    MdlView& view = s_views.back();
    view.position = {px, py, pz};
    MathVec3 v = {-dx, -dy, -dz};
    float w[2] = {-dy, dx};
    // A vertical view has no horizontal direction to turn billboards towards: the bases stay.
    if (v.x == 0 && v.y == 0) return;
    const float wl = std::sqrt(w[0] * w[0] + w[1] * w[1]), vl = std::sqrt(LengthSq(v));
    w[0] /= wl;
    w[1] /= wl;
    v = {v.x / vl, v.y / vl, v.z / vl};
    // The columns are w, v and their cross product: looking along (0, 1, 0) gives (-1, 0, 0), (0,
    // -1, 0) and (0, 0, 1).
    const float facing[3][4] = {
        {w[0], v.x, v.z * w[1], 0}, {w[1], v.y, -w[0] * v.z, 0}, {0, v.z, w[0] * v.y - w[1] * v.x, 0}};
    // Turns about the z axis alone, so a tilted view does not tilt it; for a level view it equals
    // the basis above.
    const float upright[3][4] = {{w[0], -w[1], 0, 0}, {w[1], w[0], 0, 0}, {0, 0, 1, 0}};
    memcpy(view.bases[0], facing, sizeof facing);
    memcpy(view.bases[1], upright, sizeof upright);
}

void ModelPushView() {
    ASSERT(s_views.size() + 1 < MODEL_VIEW_ABUSE);
    s_views.push_back(s_views.back());
}

void ModelPopView() {
    ASSERT(s_views.size() > 1);
    s_views.pop_back();
}

void ModelPlacementBasis(const MathVec3* position, const MathVec3* forward, const MathVec3* up, float scale,
                         float row1[4], float row2[4], float row3[4]) {
    const MathVec3& f = *forward;
    const MathVec3& u = *up;
    // Forward cross up. The default facing gives (-1, 0, 0), and the sign changes on x and z below
    // turn that into plain scale on the diagonal: no rotation.
    const MathVec3 r = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    const float rows[3][4] = {{-r.x * scale, r.y * scale, -r.z * scale, position->x},
                              {-f.x * scale, f.y * scale, -f.z * scale, position->y},
                              {-u.x * scale, u.y * scale, -u.z * scale, position->z}};
    memcpy(row1, rows[0], sizeof rows[0]);
    memcpy(row2, rows[1], sizeof rows[1]);
    memcpy(row3, rows[2], sizeof rows[2]);
}

// The reference holds until the next push or pop, since either can move or drop the element.
const MdlView& MdlCurrentView() {
    return s_views.back();
}

unsigned MdlViewCount() {
    return (unsigned)s_views.size();
}

bool MdlImpostorsSuppressed() {
    return s_suppressImpostors != 0;
}

unsigned MdlDetailLevel(float distanceSq, float size) {
    // The switching distances grow with the square root of the size: size 72 leaves level 1 at 500
    // units and level 2 at 1250, size 18 at 250 and 625.
    const float m = distanceSq * (72.0f / size);
    if (m < 250000) return 1;
    if (m < 1562500) return 2;
    return 4; // also what does not compare, such as from a size of 0
}

uint32_t MdlChooseLevel(MdlInstance* instance, uint32_t flags) {
    if (!(instance->m_flags & MODEL_FLAG_BUILT)) return flags;
    if (!(flags & MODEL_UPDATE_NO_LOD)) {
        const MathVec3& p = instance->m_position;
        const MathVec3& e = s_views.back().position;
        const MathVec3 d = {p.x - e.x, p.y - e.y, p.z - e.z};
        const MdlCylinder& bounds = instance->m_skel->m_skeleton.m_cylinders[0];
        const float size = std::max(2 * bounds.radius, bounds.maximum - bounds.minimum);
        unsigned level = MdlDetailLevel(LengthSq(d), size);
        if (s_forceHighLod || (instance->m_flags & FLAG_ALWAYS_LEVEL1)) level = 1;
        // The levels 1, 2 and 4 double as state bits, so a set bit means there is nothing to swap.
        // A new level is recorded even when there are no geosets or no graphics model.
        if (!(instance->m_stateFlags & level)) {
            const auto& levels = instance->m_geom->m_geometry.m_levelGeosets;
            if (!levels.empty() && instance->m_grModel) {
                const unsigned index = level == 1 ? 0 : level == 2 ? 1 : 2;
                std::vector<HGrGeoset> geosets;
                for (const auto& geoset : levels) geosets.push_back(geoset[index]);
                GrModelSetGeosets(instance->m_grModel, (unsigned)geosets.size(), geosets.data());
            }
            instance->m_stateFlags = (instance->m_stateFlags & ~LEVEL_BITS) | level;
            instance->m_flags |= MODEL_FLAG_DIRTY;
        }
    }
    if (instance->m_flags & FLAG_HIDE_GEOSETS) flags |= MODEL_UPDATE_HIDE_GEOSETS;
    const unsigned geosets = (unsigned)instance->m_geom->m_geometry.m_levelGeosets.size();
    const bool hide = (flags & MODEL_UPDATE_HIDE_GEOSETS) != 0;
    // Hiding is repeated on each call while it is asked for; showing again runs once, when the
    // state bit tells that the geosets were hidden.
    if (instance->m_grModel && (hide || (instance->m_stateFlags & STATE_GEOSETS_HIDDEN))) {
        for (unsigned i = 0; i < geosets; ++i)
            GrModelSetSubmodelVisible(instance->m_grModel, i, hide ? 0 : 1);
        if (hide)
            instance->m_stateFlags |= STATE_GEOSETS_HIDDEN;
        else
            instance->m_stateFlags &= ~STATE_GEOSETS_HIDDEN;
    }
    return flags;
}
