// CompassModel.cpp: the compass rose (a unit quad of three texture layers, the middle one turned by the
// compass rotation) and the quest effect frame (two rings on a spring that swell, spin and fade in a second).
#include "Vq/Ui/Game/Compass/CompassModel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Vq/Ui/Game/Compass/Compass.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t CMD_MATERIAL_FLAGS = 0x020003E0;
constexpr unsigned CMD_CATEGORY = 6;
constexpr float CMD_PI = 3.14159265f;

// Texture transform rows of the rose for rotation r (the fixed layers use r = (0, 1)).
void CmdSetRoseTransform(HGrModel model, unsigned index, MathVec2 r) {
    // The last transform call acts on the coordinates first: they are halved, then turned and
    // mirrored in v, then moved by 0.5. With r = (0, 1) the input (1, 1) becomes (1, 0) and (-1,
    // -1) becomes (0, 1). r has to be a unit vector, because its length would scale the texture.
    const float row0[4] = {r.y, r.x, 0, 0.5f};
    const float row1[4] = {r.x, -r.y, 0, 0.5f};
    const float row2[4] = {0, 0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiplyBasis(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
    GrModelSetTextureTransform(model, index);
}

// The geoset takes these vertices as raw memory, so field order and size must agree with the
// vertex flags passed beside them.
struct CmdEffectVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};
static_assert(sizeof(CmdEffectVertex) == 24);

// Owned by the effect's frame: the frame procedure allocates it on create, keeps its address in
// the frame's parameter slot and deletes it on destroy.
struct CmdEffect {
    float scale;
    uint32_t frame;
    HGrModel model;
    CompassQuestEffectState state;
};

HGrModel CmdEffectBuildModel() {
    CmdEffectVertex vertices[8];
    static const float corners[4][4] = {{-1, 1, 0, 1}, {1, 1, 1, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}};
    // Both groups get the same four corners, as vertices 0 to 3 and 4 to 7. The group number alone
    // differs, and it lets CmdEffectUpdate move the two squares separately through transforms 0
    // and 1.
    for (uint32_t group = 0; group < 2; ++group)
        for (unsigned i = 0; i < 4; ++i)
            vertices[group * 4 + i] = {corners[i][0], corners[i][1], 0, group, corners[i][2], corners[i][3]};
    static const uint16_t indices[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    static const uint32_t transforms[2] = {0, 1};
    HGrGeoset geoset = GrGeosetCreateGrouped(8, 0x103, vertices, 12, indices, 2, nullptr, 2, transforms, 0);
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(COMPASS_QUEST_EFFECT_ART).text, 0);
    const uint32_t operation = 4, layerFlags = 0x19A;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &operation, &layerFlags, nullptr, nullptr, CMD_MATERIAL_FLAGS, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetCategory(model, CMD_CATEGORY);
    // The local handles are given up once the model is built; the caller owns the returned model
    // and must close it.
    HandleClose(geoset);
    HandleClose(material);
    HandleClose(texture);
    return model;
}

void CmdEffectUpdate(CmdEffect* effect, float dt) {
    float scales[2], angles[2];
    const uint32_t alpha = effect->state.Step(dt, scales, angles);
    // Step returns at most 216 (0.85 * 255, truncated), so the alpha fits the top byte: 216 gives
    // 0xD8FF8019.
    const uint32_t colour = alpha << 24 | 0xFF8019;
    GrModelSetColor(effect->model, &colour);
    MathVec2 size = {0, 0};
    FrameGetGeometry(effect->frame, nullptr, &size, nullptr, nullptr);
    const MathVec3 centre = {size.x / 2, size.y / 2, 0};
    const MathVec3 axis = {0, 0, -1};
    for (unsigned i = 0; i < 2; ++i) {
        // The unit squares are centred on the origin: scaled, turned and put on the frame's centre.
        const float s = effect->scale * scales[i];
        const MathVec3 scale = {s, s, s};
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &centre);
        // A scale of zero would collapse the matrix, so the call is made for positive values only.
        if (s > 0) GrTransformScale(GR_TRANSFORM_WORLD, &scale);
        GrTransformRotate(GR_TRANSFORM_WORLD, angles[i], &axis);
        GrModelSetTransform(effect->model, i);
    }
    // This must stay the last statement: destroying the frame leads to the destroy message, whose
    // handler deletes effect.
    if (effect->state.age > 1.0f) FrameDestroy(effect->frame);
}

} // namespace

CompassModel::CompassModel(const MathRect& rect) : m_rect(rect) {
    // Why: a layer whose file is missing samples as opaque black, and the rose's quad covers the whole compass
    // square: without its art the rose is left out and the disc shows as it is.
    m_artPresent = ArchiveHasDefault() &&
                   std::all_of(std::begin(COMPASS_ROSE_ART), std::end(COMPASS_ROSE_ART),
                               [](uint32_t fileId) { return FileExists(nullptr, fileId, 0); });
    if (!m_artPresent) LogMsg(LOG_ERROR, "CompassModel: the rose's art is missing; the compass shows without it");
    HGrTexture textures[3];
    // The model is built even when the art is missing, so Layout and SetRotation can use m_model
    // without a check; AddContent alone tests m_artPresent.
    for (unsigned i = 0; i < 3; ++i) textures[i] = GrTextureCreateFromFile(UiArtPath(COMPASS_ROSE_ART[i]).text, 0x10);
    const uint32_t operations[3] = {7, 7, 14};
    const uint32_t layerFlags[3] = {0x980, 0x980, 0x100980};
    // The outer layers read texture transform 1, which is set once below, and the middle layer
    // reads transform 0, which SetRotation rewrites. Swapping the numbers would turn the wrong
    // layers.
    const int32_t transforms[3] = {1, 0, 1};
    HGrMaterial material =
        GrMaterialCreate(3, textures, operations, layerFlags, nullptr, transforms, CMD_MATERIAL_FLAGS, 15);
    const MathRect unit = {0, 0, 1, 1};
    m_model = GrBuildModelRect(&unit, 0, 0, material);
    HandleClose(material);
    for (HGrTexture texture : textures) HandleClose(texture);
    GrModelSetCategory(m_model, CMD_CATEGORY);
    CmdSetRoseTransform(m_model, 1, {0, 1});
    SetRotation({0, 1});
    Layout(rect);
}

CompassModel::~CompassModel() {
    HandleCloseIfValid(m_model);
}

void CompassModel::Layout(const MathRect& rect) {
    m_rect = rect;
    // The width serves for both axes, so rect is taken to be square. With x0 = 10 and x1 = 266 the
    // unit quad grows to 256 units and starts at (10, y0).
    const float side = rect.x1 - rect.x0;
    const MathVec3 offset = {rect.x0, rect.y0, 0};
    const MathVec3 scale = {side, side, side};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    if (side > 0) GrTransformScale(GR_TRANSFORM_WORLD, &scale);
    GrModelSetTransform(m_model, 0);
}

void CompassModel::SetRotation(MathVec2 r) {
    CmdSetRoseTransform(m_model, 0, r);
}

void CompassModel::AddContent(uint32_t frame) {
    if (m_artPresent) FrameContentAddModels(frame, 1, &m_model, COMPASS_LAYER_ROSE);
}

// A critically damped spring pulls value towards target, so the rings swell and shrink smoothly at
// varying frame times. The state carries over between calls, so dt is the time since the previous
// call, not the age.
uint32_t CompassQuestEffectState::Step(float dt, float scales[2], float angles[2]) {
    age += dt;
    const float t = std::fmin(age, 1.0f);
    // The target flips halfway through the second. The small end value, rather than zero, keeps
    // the scale positive.
    target = t < 0.5f ? 1.0f : 0.0001f;
    const float omega = 2.0f / 0.5f;
    const float x = omega * dt;
    // Approximates exp(-x) by the reciprocal of a cubic series, which stays between 0 and 1 for
    // any dt from zero up. A first step of 0.1 s has x = 0.4 and e = 0.671, and moves value from
    // 0.0001 to about 0.061.
    const float e = 1.0f / (1.0f + x + x * x / 2 + x * x * x / 6);
    const float delta = value - target;
    const float k = (velocity + omega * delta) * dt;
    value = target + (delta + k) * e;
    velocity = (velocity - omega * k) * e;
    // Opacity rises over the first tenth, holds, and falls over the last tenth: t = 0.05 gives a =
    // 0.5 and a returned alpha of 108. The clamp below absorbs rounding at the ends.
    float a = t <= 0.1f ? t / 0.1f : t <= 0.9f ? 1.0f : 1.0f - (t - 0.9f) / 0.1f;
    a = std::fmin(std::fmax(a, 0.0f), 1.0f);
    scales[0] = value;
    scales[1] = value * 1.65f;
    // The rings turn in opposite directions; by t = 1 the first has turned 162 degrees and the
    // second 270.
    angles[0] = -t * CMD_PI * 3 / 5 * 1.5f;
    angles[1] = t * CMD_PI * 1.5f;
    return (uint32_t)(a * 0.85f * 255);
}

int32_t CompassQuestEffectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The slot is empty before create and after destroy, hence the null tests in the other cases.
    CmdEffect* effect = hdr->param ? (CmdEffect*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT(!effect);
        // msg points at the create parameter, which is itself a pointer to the scale; a null
        // parameter selects the default size.
        const float* scale = (const float*)*(const uintptr_t*)msg;
        effect = new CmdEffect{scale ? *scale : COMPASS_QUEST_EFFECT_SIZE, hdr->frameId, CmdEffectBuildModel(), {}};
        *hdr->param = (uintptr_t)effect;
        // The prepare message drives the animation and, through it, the frame's own end.
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_PREPARE);
        FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF);
        break;
    }
    case FRAME_MSG_CONTENT:
        if (effect) FrameContentAddModels(hdr->frameId, 1, &effect->model, COMPASS_LAYER_DISC);
        break;
    case FRAME_MSG_DESTROY:
        if (effect) {
            HandleClose(effect->model);
            delete effect;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_PREPARE:
        if (effect) CmdEffectUpdate(effect, *(const float*)msg);
        break;
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
