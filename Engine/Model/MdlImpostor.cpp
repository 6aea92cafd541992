// MdlImpostor.cpp: impostor records, target sets and their pictures on render-target sheets, the impostor
// step of the animation update, and the upkeep that re-renders after a device reset and gives the sheets'
// room to the pictures most in use.
#include "Engine/Model/MdlImpostor.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlTrack.h"
#include "Engine/Model/Model.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr unsigned STATUS_NOT_AVAILABLE = 0, STATUS_RENDERED = 1;
// A picture camera stands this fraction of the impostor distance away horizontally. ANGLES has it
// multiplied in already: 0.892399 is cos 22.5° × cos 15°, and 0.369644 is sin 22.5° × cos 15°.
constexpr float EYE_COS = 0.9659258f; // cos 15 degrees
constexpr float EYE_RAISE = 129.4f, LOOK_HEIGHT = 76;
// A fraction of the whole sheet, not of one picture, trimmed from each side of the picture's
// rectangle when a quad samples it, which keeps filtering away from the neighbours' pixels.
constexpr float INSET = 0.006f;
constexpr int32_t UPKEEP_TICKS = 50000;
constexpr uint32_t PICTURE_SEQUENCE = 0x8985FC36;
// 118 is 54 with bit 64 added; Render picks it for sets whose variant is not zero.
constexpr uint32_t CREATE_FLAGS = 54, CREATE_FLAGS_VARIANT = 118;
constexpr uint32_t CAPABILITY_PROGRAMS = 0x8000;
constexpr unsigned METRIC_CAPABILITIES = 19;
constexpr uint32_t QUAD_CATEGORY = 3, QUAD_TAG_BITS = 0xC0000000;

// Indexed by what MdlImpostorOctant returns for the direction from viewer to impostor, so each
// entry points the opposite way, from the impostor towards the camera. A view along (-0.89, 0.37)
// is octant 0, and entry 0 is (0.89, -0.37). Reordering either the table or the octant numbers
// alone would show pictures taken from the wrong side.
const float ANGLES[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
    {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},   {0.892399f, 0.369644f},
};

// One picture of a set, seen from one of the eight angles. While status is STATUS_RENDERED it owns
// a rectangle on a sheet through renderTarget, and uv holds that rectangle as fractions of the
// sheet. uses counts only for the tick in stamp.
struct Target {
    MathVec3 eye{};
    uint32_t stamp = 0;
    unsigned uses = 0;
    unsigned width = 0, height = 0;
    HGrMaterial mtl = nullptr;
    HGrTexture renderTarget = nullptr;
    unsigned status = STATUS_NOT_AVAILABLE;
    float uv[4] = {};
    int32_t peakFade = 0;
};

// Pictures shared by all impostors with the same geometry, skeleton, variant and facing octant.
// Position and direction come from the impostor that created the set, and the pictures are
// rendered there. A refCount of 0 means the slot is unused, and its id waits in freeSets.
struct TargetSet {
    MdlGeometryFile* geometry = nullptr;
    MdlSkeletonFile* skeleton = nullptr;
    unsigned octant = 0;
    uint32_t variant = 0;
    bool binaryOnly = false;
    unsigned refCount = 0;
    MathVec3 position{};
    float direction[2] = {0, 1};
    MathRect rect{};
    float depth = 0;
    Target targets[MODEL_IMPOSTOR_ANGLES];
};

struct Impostor {
    HGrModel quad = nullptr;
    // Compared with the target's material to skip needless work, so it has to be cleared before
    // that material is closed: a new material could get the same handle value and be taken for the
    // old one.
    HGrMaterial shown = nullptr; // not referenced: what the quad shows now
    uint32_t alpha = 255;
    unsigned targetId = 0;
    MathVec3 position{};
    uint32_t lastClock = 0;
    // -1 until the first step, which jumps straight to one end instead of fading. After that it
    // stays between 0, model only, and MDL_IMPOSTOR_FADE_TICKS, quad only.
    int32_t fade = -1;
    float q1[4] = {}, q2[4] = {};
    bool live = false;
};

struct System {
    bool enabled = false;
    // Set when sheets are created or a picture gets room, and cleared by the upkeep, which has
    // nothing to rebalance until it is set again.
    bool sheetsChanged = false;
    // Room and Allocate look only in freeSheets, so RefreshSheets has to run after pictures are
    // released, or a sheet with new space would stay unused in fullSheets.
    std::vector<HGrTextureSheet> freeSheets, fullSheets;
    std::vector<std::unique_ptr<Impostor>> impostors = []() {
        std::vector<std::unique_ptr<Impostor>> v;
        v.push_back(std::make_unique<Impostor>()); // id 0 is never used
        return v;
    }();
    std::vector<uint32_t> freeImpostors;
    // Each set is a separate allocation, so a TargetSet reference stays valid when the vector
    // grows. Id 0 is a placeholder here too, which lets 0 mean "no set" in Rebalance.
    std::vector<std::unique_ptr<TargetSet>> sets = []() {
        std::vector<std::unique_ptr<TargetSet>> v;
        v.push_back(std::make_unique<TargetSet>());
        return v;
    }();
    std::vector<unsigned> freeSets;
    HGrMaterial dummyMtl = nullptr;
    // The number of targets with STATUS_RENDERED, changed in step with the status by Allocate and
    // ReleaseTarget. Rebalance takes it as the number of pictures the sheets can hold.
    unsigned renderedTargets = 0;
    uint32_t lastUpkeep = 0;
    unsigned lastRecreate = 0;
};

System s;

Impostor& ImpostorOf(uint32_t id) {
    if (!id || id >= s.impostors.size() || !s.impostors[id]->live)
        ASSERT_TEXT("impostorId < m_impostors.Count()");
    return *s.impostors[id];
}

TargetSet& SetOf(unsigned id) {
    if (!id || id >= s.sets.size()) ASSERT_TEXT("targetId < m_targetSetRef.Count()");
    return *s.sets[id];
}

uint32_t Capabilities() {
    return GrDeviceGetMetric(nullptr, METRIC_CAPABILITIES);
}

// The horizontal part of a direction, normalised; (0, 0) when it has none.
void Flatten(const MathVec3& v, float out[2]) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    out[0] = length > 0 ? v.x / length : 0;
    out[1] = length > 0 ? v.y / length : 0;
}

// The two rotations that tilt the quad as the view rises or falls.
void TiltRotations(Impostor* imp, const MathVec3& u, const float d[2]) {
    // a is the part of the up vector across the facing and b the part along it. Both are squared
    // with their sign kept, so a lean of 0.5 counts as 0.25 and small leans tilt the quad very
    // little. An upright model, with up (0, 0, -1), gives (0, 0, 0, -1) for both rotations.
    float a = u.x * d[1] - d[0] * u.y, b = u.x * d[0] + u.y * d[1];
    a *= std::fabs(a);
    b *= std::fabs(b);
    auto make = [&](float v, float q[4]) {
        if (u.z > 0) {
            q[0] = 0, q[1] = -1, q[2] = 0, q[3] = v;
        } else {
            q[0] = 0, q[1] = v, q[2] = 0, q[3] = -1;
        }
        // The other non-zero component is -1, so this is the quaternion's full length.
        const float length = std::sqrt(1 + v * v);
        for (unsigned i = 0; i < 4; ++i) q[i] /= length;
    };
    make(a, imp->q1);
    make(b, imp->q2);
}

GrImageDims Dims(const Target& target) {
    return {target.width, target.height};
}

// The reference projection of the skeleton's bounds seen from the picture camera: rectangle and depth.
void ReferenceProjection(TargetSet* set) {
    const MdlCylinder& c = set->skeleton->m_skeleton.m_cylinders[0];
    const float distance = set->skeleton->m_skeleton.m_impostorDistance;
    const MathVec3 eye = {distance * EYE_COS, 0, -205.4f}, at = {0, 0, -LOOK_HEIGHT}, up = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformLookAt(GR_TRANSFORM_WORLD, &eye, &at, &up);
    MathVec3 corners[8];
    for (unsigned i = 0; i < 8; ++i)
        corners[i] = {i & 1 ? c.radius : -c.radius, i & 2 ? c.radius : -c.radius,
                      i & 4 ? -c.maximum : -c.minimum};
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, 8, &corners[0].x);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The farthest corner sets the reference plane. Each corner is then slid along its line of
    // sight to that plane, which makes nearer corners spread outwards: with a depth of 500, a
    // corner at z 400 and x 20 counts as x 25. The rectangle therefore covers the whole cylinder
    // in perspective.
    float depth = corners[0].z;
    for (const MathVec3& p : corners) depth = std::max(depth, p.z);
    MathRect rect = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const MathVec3& p : corners) {
        const float k = p.z != 0 ? depth / p.z : 1;
        rect = {std::min(rect.x0, p.x * k), std::min(rect.y0, p.y * k), std::max(rect.x1, p.x * k),
                std::max(rect.y1, p.y * k)};
    }
    set->rect = rect;
    set->depth = depth;
}

unsigned FindOrMakeSet(MdlGeometryFile* geometry, MdlSkeletonFile* skeleton, uint32_t variant,
                       const MathVec3& position, const float flat[2]) {
    // A forward vector that is exactly vertical has no horizontal part, so it is treated as facing
    // (0, 1), which is octant 2. MdlImpostorPlace makes the same substitution; if the two
    // differed, it would look for a new set on every call.
    const float direction[2] = {flat[0], flat[0] == 0 && flat[1] == 0 ? 1.0f : flat[1]};
    const unsigned octant = MdlImpostorOctant(direction[0], direction[1]);
    for (unsigned id = 1; id < s.sets.size(); ++id) {
        TargetSet& set = *s.sets[id];
        if (set.refCount && set.geometry == geometry && set.skeleton == skeleton && set.variant == variant &&
            set.octant == octant) {
            ++set.refCount;
            return id;
        }
    }
    unsigned id;
    if (!s.freeSets.empty()) {
        id = s.freeSets.back();
        s.freeSets.pop_back();
        *s.sets[id] = TargetSet{};
    } else {
        id = (unsigned)s.sets.size();
        s.sets.push_back(std::make_unique<TargetSet>());
    }
    TargetSet& set = *s.sets[id];
    set.geometry = geometry;
    set.skeleton = skeleton;
    set.octant = octant;
    set.variant = variant;
    // Without layered materials Render draws the model once instead of twice.
    set.binaryOnly = geometry->m_geometry.m_layeredMtls.empty();
    set.refCount = 1;
    set.position = position;
    set.direction[0] = direction[0];
    set.direction[1] = direction[1];
    ReferenceProjection(&set);
    const MdlCylinder& c = skeleton->m_skeleton.m_cylinders[0];
    unsigned width, height;
    MdlImpostorPictureSize(c.radius, std::fabs(c.maximum - c.minimum), &width, &height);
    const float distance = skeleton->m_skeleton.m_impostorDistance;
    for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
        Target& target = set.targets[a];
        target.width = width;
        target.height = height;
        target.eye = {position.x + distance * ANGLES[a][0], position.y + distance * ANGLES[a][1],
                      position.z - LOOK_HEIGHT - EYE_RAISE};
    }
    return id;
}

void RefreshSheets() {
    for (size_t i = 0; i < s.freeSheets.size();) {
        if (GrTextureSheetIsFull(s.freeSheets[i])) {
            s.fullSheets.push_back(s.freeSheets[i]);
            s.freeSheets.erase(s.freeSheets.begin() + (std::ptrdiff_t)i);
        } else {
            ++i;
        }
    }
    // Sheets moved by the first loop are still full, so this one leaves them alone and brings back
    // only those that have gained space.
    for (size_t i = 0; i < s.fullSheets.size();) {
        if (!GrTextureSheetIsFull(s.fullSheets[i])) {
            s.freeSheets.push_back(s.fullSheets[i]);
            s.fullSheets.erase(s.fullSheets.begin() + (std::ptrdiff_t)i);
        } else {
            ++i;
        }
    }
}

bool Room(const Target& target) {
    const GrImageDims dims = Dims(target);
    for (HGrTextureSheet sheet : s.freeSheets)
        if (GrTextureSheetCanFit(sheet, &dims)) return true;
    return false;
}

// Forgets the material every quad of the set shows when that material goes.
void ForgetShown(unsigned setId, HGrMaterial mtl) {
    for (const auto& imp : s.impostors) {
        if (!imp->live || imp->targetId != setId || imp->shown != mtl || !mtl) continue;
        // The quad gets the plain material so that it no longer refers to a picture whose room may
        // go to another model.
        if (imp->quad && s.dummyMtl) GrModelSetSubmodelMaterial(imp->quad, 0, s.dummyMtl);
        imp->shown = nullptr;
    }
}

void ReleaseTarget(unsigned setId, unsigned angle) {
    Target& target = SetOf(setId).targets[angle];
    // Targets without a picture are skipped, so callers can sweep whole sets without checking.
    // Those that want to use the freed room call RefreshSheets afterwards.
    if (target.status != STATUS_RENDERED) return;
    ForgetShown(setId, target.mtl);
    HandleCloseIfValid(target.mtl);
    HandleCloseIfValid(target.renderTarget);
    target.mtl = nullptr;
    target.renderTarget = nullptr;
    target.status = STATUS_NOT_AVAILABLE;
    target.uses = 0;
    --s.renderedTargets;
}

// First fit over the sheets with space. On failure the target is unchanged. On success the status
// already says rendered although nothing has been drawn, so the caller must follow with Render,
// which also makes the material.
bool Allocate(unsigned setId, unsigned angle) {
    Target& target = SetOf(setId).targets[angle];
    if (target.status != STATUS_NOT_AVAILABLE)
        ASSERT_TEXT("m_targetSetRef[id]->targets[angle].status == IMP_STATUS_NOT_AVAILABLE");
    const GrImageDims dims = Dims(target);
    for (HGrTextureSheet sheet : s.freeSheets) {
        GrPixelRect rect;
        HGrTexture texture = GrTextureSheetAlloc(sheet, &dims, &rect);
        if (!texture) continue;
        target.renderTarget = texture;
        const float size = MDL_IMPOSTOR_SHEET_SIZE;
        target.uv[0] = (float)rect.x0 / size;
        target.uv[1] = (float)rect.y0 / size;
        target.uv[2] = (float)rect.x1 / size;
        target.uv[3] = (float)rect.y1 / size;
        target.status = STATUS_RENDERED;
        ++s.renderedTargets;
        s.sheetsChanged = true;
        return true;
    }
    return false;
}

// The picture's material: the render target's texture modulated by the quad's colour and alpha.
HGrMaterial PictureMaterial(HGrTexture texture) {
    const uint32_t op = GR_TEXOP_LOAD, flags = 0x2 | 0x20 | 0x40;
    return GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, GR_SORT_DEFAULT);
}

void DrawOnce(HGrModel const* models, unsigned count) {
    GrDeviceDrawModels(nullptr, count, models, 0);
    GrDeviceFlush(nullptr);
}

// Renders the set's picture of one angle into its rectangle with a model of its own.
void Render(unsigned setId, unsigned angle) {
    TargetSet& set = SetOf(setId);
    Target& target = set.targets[angle];
    if (target.status != STATUS_RENDERED) ASSERT_TEXT("status");
    const MathVec3 forward = {set.direction[0], set.direction[1], 0}, up = {0, 0, -1};
    // A temporary model is posed at the set's stored position and direction, so the picture does
    // not depend on where the impostors sharing it stand now or what they are playing.
    HModel model = MdlCreateFromFiles(set.skeleton, set.geometry,
                                      set.variant ? CREATE_FLAGS_VARIANT : CREATE_FLAGS, &set.position);
    ModelSetPosition(model, &set.position, &forward, &up);
    ModelPlaySequence(model, PICTURE_SEQUENCE, MODEL_PLAY_CUT);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // The same rectangle and depth later size the quad in MakeQuad; the picture fits the quad only
    // while both use these values.
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &set.rect, set.depth);
    const MathVec3 at = {set.position.x, set.position.y, set.position.z - LOOK_HEIGHT};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &target.eye, &at, &up);
    TArray<HGrModel> list;
    ModelAnimate(model, 0, &list, 0);
    if (list.Count()) {
        GrModelsSetCamera(list.Count(), &list[0]);
        GrDeviceSetRenderTarget(nullptr, target.renderTarget, 1, nullptr);
        GrDevicePushHaze(nullptr);
        const uint32_t noHaze = 0;
        // Haze is turned off so that none is baked into the picture.
        GrDeviceSetHaze(nullptr, &noHaze, INFINITY, INFINITY);
        const unsigned debugMode = GrDeviceGetDebugMode(nullptr);
        if (debugMode != 1) GrDeviceSetDebugMode(nullptr, 0);
        // The viewport is the picture's own rectangle in sheet fractions, which keeps the drawing
        // off the other pictures on the sheet.
        const MathRect viewport = {target.uv[0], target.uv[1], target.uv[2], target.uv[3]};
        GrDeviceSetViewport(nullptr, &viewport);
        const uint32_t clear = 0;
        GrDeviceClear(nullptr, 3, &clear);
        const bool programs = (Capabilities() & CAPABILITY_PROGRAMS) != 0;
        // Layered geometry is drawn plainly first and, if the device has programs, again with
        // render mode 2 on top. Other geometry is drawn once, in mode 2 where programs exist and
        // plainly where they don't.
        if (!set.binaryOnly) DrawOnce(&list[0], list.Count());
        if (programs) ModelAddRenderMode(model, 2);
        if (set.binaryOnly || programs) DrawOnce(&list[0], list.Count());
        // The target, viewport, haze and debug mode are put back because this can run in the
        // middle of an animation update, from MdlImpostorStep.
        GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
        const MathRect full = {0, 0, 1, 1};
        GrDeviceSetViewport(nullptr, &full);
        GrDevicePopHaze(nullptr);
        GrDeviceSetDebugMode(nullptr, debugMode);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    HandleClose(model);
    if (target.mtl) ASSERT_TEXT("!m_targetSetRef[targetId]->targets[angle].mtl");
    target.mtl = PictureMaterial(target.renderTarget);
}

HGrMaterial DummyMaterial() {
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture texture = GrTextureCreateColor(&white);
    HGrMaterial mtl = PictureMaterial(texture);
    HandleClose(texture);
    return mtl;
}

// The quad: a rectangle standing in the x-z plane that covers the picture at the impostor distance.
void MakeQuad(Impostor* imp) {
    const TargetSet& set = SetOf(imp->targetId);
    const MdlSkeleton& skeleton = set.skeleton->m_skeleton;
    const MdlCylinder& c = skeleton.m_cylinders[0];
    // Scales the rectangle from its reference plane to the horizontal distance of the picture
    // camera. With a distance of 500 and a depth of 600, k is 500 × 0.9659 / 600, about 0.805.
    const float k = set.depth != 0 ? skeleton.m_impostorDistance * EYE_COS / set.depth : 0;
    // zc is the middle of the cylinder's height, negated because up is -z in this world. The quad
    // is centred there rather than at the rectangle's own middle.
    const float x0 = set.rect.x0 * k, x1 = set.rect.x1 * k, zc = -(c.maximum + c.minimum) / 2;
    const float half = (set.rect.y1 - set.rect.y0) * k / 2;
    const float zlo = zc - half, zhi = zc + half;
    const float vertices[4][5] = {
        {x0, 0, zlo, 1, 1}, {x1, 0, zlo, 0, 1}, {x0, 0, zhi, 1, 0}, {x1, 0, zhi, 0, 0}};
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, 0x101, vertices, 6, indices, 0);
    // Without a running system there is no shared plain material, so the quad gets one of its own
    // and the local handle is closed once the model is made.
    const bool own = !s.dummyMtl;
    HGrMaterial mtl = own ? DummyMaterial() : s.dummyMtl;
    imp->quad = GrModelCreate(1, &geoset, &mtl, nullptr, nullptr);
    HandleClose(geoset);
    if (own) HandleClose(mtl);
    if (!imp->quad) ASSERT_TEXT("grImpostor");
    GrModelSetCategory(imp->quad, QUAD_CATEGORY);
    GrModelSetTag(imp->quad, ExtractArchiveFileId(set.skeleton->m_name.c_str(), nullptr) | QUAD_TAG_BITS);
    imp->shown = nullptr;
    imp->alpha = 255;
}

void DropSetReference(unsigned setId) {
    TargetSet& set = SetOf(setId);
    // The last user gives all eight pictures back, and only then does the id go to the free list,
    // so a reused slot holds no sheet room.
    if (--set.refCount) return;
    for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) ReleaseTarget(setId, a);
    RefreshSheets();
    s.freeSets.push_back(setId);
}

void StartImpostors() {
    if (!(Capabilities() & MDL_IMPOSTOR_CAPABILITY)) return;
    s.enabled = true;
    s.sheetsChanged = true;
    const GrImageDims dims = {MDL_IMPOSTOR_SHEET_SIZE, MDL_IMPOSTOR_SHEET_SIZE};
    for (unsigned i = 0; i < MDL_IMPOSTOR_SHEETS; ++i) {
        HGrTextureSheet sheet = GrTextureSheetCreate(&dims);
        s.freeSheets.push_back(sheet);
        HGrTexture texture = GrTextureSheetGetTexture(sheet);
        GrDeviceTouchTextures(nullptr, 1, &texture);
        HandleClose(texture);
    }
    s.dummyMtl = DummyMaterial();
}

// Every rendered target: its material made again after the device lost it.
void RenderAgain() {
    for (unsigned id = 1; id < s.sets.size(); ++id) {
        if (!s.sets[id]->refCount) continue;
        for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            Target& target = s.sets[id]->targets[a];
            if (target.status != STATUS_RENDERED) continue;
            ForgetShown(id, target.mtl);
            HandleCloseIfValid(target.mtl);
            // Render asserts that the target has no material. The rectangle and render target are
            // kept, so each picture is redrawn where it was.
            target.mtl = nullptr;
            Render(id, a);
        }
    }
}

struct Scored {
    unsigned set, angle, score;
};

// Gives the room of the pictures nobody used in the last update to the most used ones without a picture.
void Rebalance(uint32_t clock) {
    std::vector<Scored> list;
    for (unsigned id = 0; id < s.sets.size(); ++id)
        for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            const Target& t = s.sets[id]->targets[a];
            // Uses count only if stamped with this very clock. The upkeep therefore has to get the
            // same clock as the steps of the update and run after them, or pictures in use would
            // score 0 and could be released.
            const bool counted = id && s.sets[id]->refCount && t.stamp == clock;
            list.push_back({id, a, counted ? t.uses : 0});
        }
    std::stable_sort(list.begin(), list.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    // Copied because the releases below lower s.renderedTargets, while the border between the
    // favoured head of the list and its tail must stay put.
    const size_t rendered = s.renderedTargets;
    size_t p = list.size();
    bool found = false;
    // Walks the tail from the least used entry, releasing pictures with score 0, and stops at the
    // first entry that was used. If there is none, everything in use already lies in the head and
    // no exchange is needed.
    for (size_t i = list.size(); i-- > rendered;) {
        if (list[i].score) {
            p = i;
            found = true;
            break;
        }
        if (list[i].set) ReleaseTarget(list[i].set, list[i].angle);
    }
    RefreshSheets();
    if (!found) return;
    int64_t release = (int64_t)p;
    // Entries in the head without a picture take room from the tail, least used first. With three
    // pictures and scores A 9, B 7, C 5, D 4, E 2, where A, C and E are rendered, p is E; B has no
    // picture, so E is released and B drawn in its room.
    for (size_t i = 0; i + 1 < rendered; ++i) {
        const Scored& entry = list[i];
        if (!entry.set || SetOf(entry.set).targets[entry.angle].status == STATUS_RENDERED) continue;
        bool allocated = false;
        // One release may not be enough, since a 32-pixel picture leaves too little room for a
        // 64-pixel one, so victims go one by one until the allocation succeeds. The position
        // carries over to the next entry.
        for (; !allocated && release >= (int64_t)rendered; --release) {
            const Scored& victim = list[(size_t)release];
            if (!victim.set || SetOf(victim.set).targets[victim.angle].status != STATUS_RENDERED) continue;
            ReleaseTarget(victim.set, victim.angle);
            RefreshSheets();
            allocated = Allocate(entry.set, entry.angle);
        }
        if (!allocated) return;
        Render(entry.set, entry.angle);
        RefreshSheets();
    }
}

} // namespace

// Splits the plane into eight 45° sectors bounded by the axes and diagonals; the length of (x, y)
// doesn't matter. (-1, 0.2) has y > 0, x < 0 and is not steep, giving 0; (0.2, 1) gives 2. (0, 0)
// gives 5.
unsigned MdlImpostorOctant(float x, float y) {
    const bool steep = std::fabs(x) <= std::fabs(y);
    if (y > 0) return x >= 0 ? (steep ? 2 : 3) : (steep ? 1 : 0);
    return x >= 0 ? (steep ? 5 : 4) : (steep ? 6 : 7);
}

// r is the radius and h the height, so the body is 2r wide. Small bodies get 32×32, others 64×64
// with one side halved when the shape is more than twice as long one way: r 100, h 40 gives 64×32,
// and r 20, h 100 gives 32×64.
void MdlImpostorPictureSize(float r, float h, unsigned* width, unsigned* height) {
    *width = *height = 32;
    if (r <= 45 && h <= 90) return;
    *width = *height = 64;
    if (r > 2 * h)
        *height = 32;
    else if (h > 4 * r)
        *width = 32;
}

bool MdlImpostorsAvailable() {
    return s.enabled;
}

void ModelImpostorsStart() {
    if (!s.freeSheets.empty() || !s.fullSheets.empty()) ASSERT_TEXT("!m_freeSheetCount");
    // Remembered so that the first upkeep doesn't take earlier device resets for a new one.
    s.lastRecreate = GrDeviceGetRecreateCount(nullptr);
    StartImpostors();
}

// Targets go first, while the quads and the plain material they fall back to still exist, then
// quads, then sheets. Impostors and sets keep their ids and reference counts, so after a restart
// MdlImpostorStep can build the quads and pictures again.
void ModelImpostorsStop() {
    for (unsigned id = 1; id < s.sets.size(); ++id)
        for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) ReleaseTarget(id, a);
    for (const auto& imp : s.impostors) {
        HandleCloseIfValid(imp->quad);
        imp->quad = nullptr;
        imp->shown = nullptr;
    }
    for (HGrTextureSheet sheet : s.freeSheets) HandleClose(sheet);
    for (HGrTextureSheet sheet : s.fullSheets) HandleClose(sheet);
    s.freeSheets.clear();
    s.fullSheets.clear();
    s.renderedTargets = 0;
    s.enabled = false;
    HandleCloseIfValid(s.dummyMtl);
    s.dummyMtl = nullptr;
}

uint32_t MdlImpostorCreate(MdlGeometryFile* geometry, MdlSkeletonFile* skeleton, const MathVec3& position,
                           const MathVec3& forward, const MathVec3& up, uint32_t variant) {
    uint32_t id;
    if (!s.freeImpostors.empty()) {
        id = s.freeImpostors.back();
        s.freeImpostors.pop_back();
        *s.impostors[id] = Impostor{};
    } else {
        id = (uint32_t)s.impostors.size();
        s.impostors.push_back(std::make_unique<Impostor>());
    }
    Impostor& imp = *s.impostors[id];
    imp.live = true;
    imp.position = position;
    float flat[2];
    Flatten(forward, flat);
    TiltRotations(&imp, up, flat);
    imp.targetId = FindOrMakeSet(geometry, skeleton, variant, position, flat);
    if (s.enabled) MakeQuad(&imp);
    return id;
}

void MdlImpostorRelease(uint32_t id) {
    if (!id) return;
    Impostor& imp = ImpostorOf(id);
    DropSetReference(imp.targetId);
    HandleCloseIfValid(imp.quad);
    imp = Impostor{};
    s.freeImpostors.push_back(id);
}

void MdlImpostorPlace(uint32_t id, const MathVec3& position, const MathVec3& forward, const MathVec3& up) {
    if (!id) return;
    Impostor& imp = ImpostorOf(id);
    imp.position = position;
    float flat[2];
    Flatten(forward, flat);
    const float direction[2] = {flat[0], flat[0] == 0 && flat[1] == 0 ? 1.0f : flat[1]};
    const TargetSet& set = SetOf(imp.targetId);
    if (MdlImpostorOctant(direction[0], direction[1]) == set.octant) return;
    const unsigned old = imp.targetId;
    // The new set is taken before the old one is dropped. In the other order the old slot could be
    // freed and reset for reuse while its geometry and skeleton are still needed.
    imp.targetId = FindOrMakeSet(set.geometry, set.skeleton, set.variant, position, flat);
    DropSetReference(old);
    TiltRotations(&imp, up, flat);
    // Makes the next step assign the new set's material and texture transform.
    imp.shown = nullptr;
}

// Returns 1 when the quad has a picture to show and 0 when the model must draw alone. engaged
// stays false only on the early exit for MDL_IMPOSTOR_STEP_NEAR_ONLY, so it can be true with a
// result of 0.
unsigned MdlImpostorStep(uint32_t id, const MathVec3& viewPosition, float distanceSq, uint32_t clock,
                         uint32_t flags, bool* engaged) {
    Impostor& imp = ImpostorOf(id);
    *engaged = false;
    const MathVec3 d = {imp.position.x - viewPosition.x, imp.position.y - viewPosition.y,
                        imp.position.z - viewPosition.z};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    float flat[2];
    Flatten(d, flat);
    const unsigned angle = MdlImpostorOctant(flat[0], flat[1]);
    const unsigned setId = imp.targetId;
    Target& target = SetOf(setId).targets[angle];
    const bool rendered = target.status == STATUS_RENDERED;
    const bool room = !rendered && Room(target); // only asked for a picture still to be made
    const bool beyond = d2 >= distanceSq;
    // Where no picture exists or can be made, the impostor counts as near however distant it is,
    // so the fade runs back towards the model instead of to an empty quad.
    const bool far = beyond && (rendered || room);
    if (imp.fade < 0) {
        imp.fade = far ? MDL_IMPOSTOR_FADE_TICKS : 0;
        imp.lastClock = clock;
    }
    if (!(flags & MDL_IMPOSTOR_STEP_HOLD)) {
        // The signed difference stays right when the 32-bit clock wraps. A held step leaves
        // lastClock alone, so the time spent on hold is added at the next step without the flag.
        const int64_t ticks = (int32_t)(clock - imp.lastClock);
        const int64_t fade = imp.fade + (far ? ticks : -ticks);
        imp.fade = (int32_t)std::clamp<int64_t>(fade, 0, MDL_IMPOSTOR_FADE_TICKS);
        imp.lastClock = clock;
    }
    if ((flags & MDL_IMPOSTOR_STEP_NEAR_ONLY) && !beyond) return 0;
    // Uses are counted even when the target has no picture; that is how Rebalance learns which
    // missing pictures are wanted most. The first use in a tick resets the count.
    if (!(flags & MDL_IMPOSTOR_STEP_HOLD) && (beyond || imp.fade)) {
        if (target.stamp != clock) {
            target.stamp = clock;
            target.uses = 0;
            target.peakFade = 0;
        }
        ++target.uses;
        target.peakFade = std::max(target.peakFade, imp.fade);
    }
    *engaged = true;
    if (!rendered && !room) return 0;
    if (!imp.quad) MakeQuad(&imp);
    // This doesn't ask whether the impostor is beyond the distance, so a picture may be prepared
    // while the model is still near.
    if (target.status != STATUS_RENDERED && Allocate(setId, angle)) Render(setId, angle);
    if (!target.mtl) return 0; // no room after all: the model draws
    if (imp.shown == target.mtl) return 1;
    GrModelSetSubmodelMaterial(imp.quad, 0, target.mtl);
    imp.shown = target.mtl;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const float u0 = target.uv[0] + INSET, v0 = target.uv[1] + INSET;
    const float u1 = target.uv[2] - INSET, v1 = target.uv[3] - INSET;
    // The quad's 0 to 1 coordinates are fitted to the trimmed rectangle. The v scale is negative,
    // so v runs backwards from 1 - v0.
    const MathVec3 move = {u0, 1 - v0, 0}, scale = {u1 - u0, -(v1 - v0), 1};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &move);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    GrModelSetTextureTransform(imp.quad, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    return 1;
}

int32_t MdlImpostorFade(uint32_t id) {
    return ImpostorOf(id).fade;
}

HGrModel MdlImpostorQuad(uint32_t id) {
    return ImpostorOf(id).quad;
}

// Replaces the current world transform without saving it, so a caller that needs the old one must
// push it first.
void MdlImpostorPlaceQuad(uint32_t id, const float (*basis)[4], const MathVec3& viewPosition, float scale) {
    Impostor& imp = ImpostorOf(id);
    if (!imp.quad) return;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    float rows[3][4];
    for (unsigned r = 0; r < 3; ++r) {
        memcpy(rows[r], basis[r], sizeof rows[r]);
        rows[r][3] = (&imp.position.x)[r];
    }
    GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    MathVec3 view = {imp.position.x - viewPosition.x, imp.position.y - viewPosition.y,
                     imp.position.z - viewPosition.z};
    const float length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    const float c = length > 0 ? view.y / length : 0;
    float q1[4];
    memcpy(q1, imp.q1, sizeof q1);
    if (c > 0) q1[1] = -q1[1];
    float q[4], tilt[3][4];
    // c is the y part of the unit view direction, so the weight c² is 1 for a view along y and 0
    // for one at right angles to it, changing smoothly as the viewer walks round.
    MdlQuatBlend(imp.q2, q1, c * c, q);
    MdlQuatToBasis(q, {0, 0, 0}, tilt);
    GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, tilt[0], tilt[1], tilt[2]);
    if (scale != 1.0f) {
        const MathVec3 s3 = {scale, scale, scale};
        GrTransformScale(GR_TRANSFORM_WORLD, &s3);
    }
    GrModelSetTransform(imp.quad, 0);
}

// Divides the opacity between quad and model: the quad gets the faded share, rounded down, and the
// rest is returned for the model, so nothing is lost. Opacity 255 at half fade gives the quad 127
// and the model 128. Opacity has to stay within 0 to 255 to fit the alpha byte.
uint32_t MdlImpostorSplitOpacity(uint32_t id, float opacity) {
    Impostor& imp = ImpostorOf(id);
    const float k = (float)imp.fade / MDL_IMPOSTOR_FADE_TICKS;
    const uint32_t alpha = (uint32_t)(opacity * k);
    if (imp.quad && alpha != imp.alpha) {
        const uint32_t color = alpha << 24 | 0xFFFFFF;
        GrModelSetSubmodelColor(imp.quad, 0, &color);
    }
    imp.alpha = alpha;
    return (uint32_t)(opacity - (float)alpha);
}

void MdlImpostorUpkeep(uint32_t clock) {
    const unsigned recreate = GrDeviceGetRecreateCount(nullptr);
    if (recreate != s.lastRecreate) {
        s.lastRecreate = recreate;
        if (!(Capabilities() & MDL_IMPOSTOR_CAPABILITY)) {
            ModelImpostorsStop();
        } else {
            if (s.enabled && s.freeSheets.empty() && s.fullSheets.empty()) StartImpostors();
            RenderAgain();
        }
    }
    // The signed difference keeps the interval right across a clock wrap. lastUpkeep moves only
    // when the work is really done.
    if (!s.enabled || (int32_t)(clock - (s.lastUpkeep + UPKEEP_TICKS)) <= 0 || !s.sheetsChanged) return;
    s.lastUpkeep = clock;
    RefreshSheets();
    const GrImageDims smallest = {32, 32};
    // If even one sheet can still take the smallest picture, the sheets don't count as full and no
    // picture is taken away.
    for (HGrTextureSheet sheet : s.freeSheets)
        if (GrTextureSheetCanFit(sheet, &smallest)) {
            s.sheetsChanged = false;
            return;
        }
    Rebalance(clock);
    // Cleared after Rebalance because its own allocations set the flag, which would otherwise
    // trigger another round with no outside change.
    s.sheetsChanged = false;
}

unsigned MdlImpostorRenderedTargets() {
    return s.renderedTargets;
}

unsigned MdlImpostorTargetSetOf(uint32_t id) {
    return ImpostorOf(id).targetId;
}
