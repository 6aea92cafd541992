// Ctl3dModel.cpp: the model view. Its light sits alone in a zone of its own and is switched on only while the
// control draws, and the world's haze is switched off around that draw, so neither the world's lights and haze
// reach the model nor the control's light reaches the world.
#include "Engine/Controls/Ctl3dModel.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/ModelApi.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

namespace {

// Keeps one C3dModel for each control frame and drives it by frame messages. The exported setters
// pack their arguments into a struct on the stack, or pass the address they were given, and send
// it; the procedure casts the message word back and stores the value or calls the matching method.
// Eye, target, light and model stay in the instance until the render message runs Draw, which
// reads them all together. SetModel decides beforehand whether there is anything to draw, and Draw
// and the play message both consult that verdict.
constexpr uint32_t MODEL_CREATE_FLAGS = 50;
constexpr float FIELD_OF_VIEW = 0.5235988f; // pi / 6
constexpr float FAR_PLANE = 1000;
constexpr uint32_t CLEAR_COLOUR = 2;

class C3dModel : public CtlInstance {
public:
    explicit C3dModel(uint32_t frameId) : m_frame(frameId) { m_parts.SetChunk(64); }
    ~C3dModel() override {
        CloseLight();
        HandleCloseIfValid(m_model);
    }
    void SetLight(const Ctl3dModelLight& light);
    void SetModel(const wchar* fileName);
    void Draw(float elapsed);

    uint32_t m_frame;
    Ui::CLayout m_layout;
    MathVec3 m_eye{0, 0, 0};
    MathVec3 m_target{0, 0, 0};
    // Light and zone are created and closed as a pair; both are null when no light is set.
    HGrLight m_light = nullptr;
    HGrLightZone m_lightZone = nullptr;
    HModel m_model = nullptr;
    // A model was set but had nothing to draw: the control draws nothing instead of asserting.
    bool m_modelRefused = false;
    // Scratch list: SetModel and Draw empty it and let ModelAnimate fill it again, so its contents
    // belong to the latest call.
    TArray<HGrModel> m_parts;

private:
    // The fields are nulled because SetLight may return without creating a new pair, and the
    // destructor closes them again later.
    void CloseLight() {
        HandleCloseIfValid(m_light);
        HandleCloseIfValid(m_lightZone);
        m_light = nullptr;
        m_lightZone = nullptr;
    }
};

void C3dModel::SetLight(const Ctl3dModelLight& light) {
    CloseLight();
    // One nonzero intensity is enough: directional 0 with ambient 0.3 still creates a light.
    if (light.lightIntensity == 0 && light.ambientIntensity == 0) return;
    m_lightZone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    m_light = GrLightCreate(m_lightZone, GR_LIGHT_DIRECTIONAL, light.lightColor, light.lightIntensity);
    GrLightSetDirection(m_light, &light.direction, 0);
    GrLightSetAmbient(m_light, light.ambientColor, light.ambientIntensity);
    // Leaves the light in the same state as the end of Draw does, ready for the next enable.
    GrLightDisable(m_light);
}

// The new model stays in a local until ModelAnimate has yielded a part, so a non-null m_model had
// something to draw when it was set. The old model is closed first, so a refused file does not
// bring it back.
void C3dModel::SetModel(const wchar* fileName) {
    HandleCloseIfValid(m_model);
    m_model = nullptr;
    m_modelRefused = false;
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(fileName, &origin, MODEL_CREATE_FLAGS, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    m_parts.Trim(0);
    // A failed load skips this and leaves the list empty, so it takes the same branch below as a
    // model without parts.
    if (model) ModelAnimate(model, 0, &m_parts, 0);
    if (!m_parts.Count()) {
        // Model files are content: one without a drawable part must not take the client down.
        LogMsg(LOG_ERROR, u"Ctl3dModel: model '%s' has nothing to draw", fileName);
        HandleCloseIfValid(model);
        m_modelRefused = true;
        return;
    }
    m_model = model;
    GrModelSetTransform(m_parts[0], 0);
}

// Poses the model for this frame, then sets camera, light zone and haze before drawing the parts,
// and undoes the shared device state afterwards.
void C3dModel::Draw(float elapsed) {
    // Must precede the asserts: a refused model is bad content, while a control that was never
    // given a model is a caller's error.
    if (!m_model && m_modelRefused) return;
    if (!m_model) ASSERT_TEXT("m_model");
    if (!m_light) ASSERT_TEXT("m_light");
    m_parts.Trim(0);
    ModelAnimate(m_model, elapsed, &m_parts, 0);
    // Leaves before anything is pushed. A return placed further down would have to undo the pushes
    // and the light first.
    if (!m_parts.Count()) return;
    for (unsigned transform : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW}) {
        GrTransformPush(transform);
        GrTransformSetIdentity(transform);
    }
    // Up is negative z, so heights grow towards smaller z in the model's space.
    const MathVec3 up = {0, 0, -1};
    // Eye and target both start at the origin, which gives no viewing direction; at least one has
    // to be set before drawing.
    GrTransformLookAt(GR_TRANSFORM_VIEW, &m_eye, &m_target, &up);
    FrameSetProjection(m_frame, FIELD_OF_VIEW, FAR_PLANE, 0);
    GrModelsSetCamera(m_parts.Count(), m_parts.Ptr());
    // Repeated for every draw because the part list has just been rebuilt.
    GrModelsSetLightZone(m_parts.Count(), m_parts.Ptr(), m_lightZone);
    const uint32_t black = 0;
    GrDeviceClear(nullptr, CLEAR_COLOUR, &black);
    GrLightEnable(m_light);
    // The push saves the haze in force, the next two calls override it, and the pop after the draw
    // brings it back.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, &black, 0, 0);
    GrDeviceSetHazeHeight(nullptr, 0, 0);
    GrDeviceDrawModels(nullptr, m_parts.Count(), m_parts.Ptr(), 0);
    GrLightDisable(m_light);
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

} // namespace

// The first switch returns for messages that come without an instance, create or free it, or need
// the base's answer first. The rest look the instance up and reach the base last.
int32_t Ctl3dModelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE: {
        C3dModel* control = CtlInstance::Create<C3dModel>(hdr);
        control->m_layout.SetFrame(hdr->frameId);
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_RENDER_3D);
        control->BuildLayout(&control->m_layout);
        return FrameCallBaseProc(hdr, msg, result);
    }
    case FRAME_MSG_DESTROY:
        CtlInstance::Destroy<C3dModel>(hdr);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_MEASURE: {
        // The base answers first; a layout with children to place replaces that answer.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        MathVec2 need = {0, 0};
        CtlInstance::Get<C3dModel>(hdr)->m_layout.Measure(&need, {measure->width, measure->height});
        // A size in either direction replaces both: a need of (0, 40) turns a base answer of (100,
        // 100) into (0, 40).
        if (need.x != 0 || need.y != 0) *measure->result = need;
        return answer;
    }
    default:
        break;
    }
    C3dModel* control = CtlInstance::Get<C3dModel>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_RENDER_3D:
        control->Draw(((const FrameMsgRender3D*)msg)->elapsed);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        control->m_layout.Arrange({0, 0, layout->width, layout->height});
        break;
    }
    case CTL_3DMODEL_MSG_SET_EYE:
        control->m_eye = *(const MathVec3*)msg;
        break;
    case CTL_3DMODEL_MSG_SET_TARGET:
        control->m_target = *(const MathVec3*)msg;
        break;
    case CTL_3DMODEL_MSG_SET_LIGHT:
        control->SetLight(*(const Ctl3dModelLight*)msg);
        break;
    case CTL_3DMODEL_MSG_SET_MODEL:
        control->SetModel(((const Ctl3dModelFile*)msg)->fileName);
        break;
    case CTL_3DMODEL_MSG_PLAY_SEQUENCE: {
        const Ctl3dModelSequence* sequence = (const Ctl3dModelSequence*)msg;
        // A refused model ignores the request quietly, as Draw does.
        if (control->m_model)
            ModelPlaySequence(control->m_model, sequence->animationId, sequence->flags);
        else if (!control->m_modelRefused)
            ASSERT_TEXT("m_model");
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void Ctl3dModelSetEye(uint32_t frameId, const MathVec3& position) {
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_EYE, (uintptr_t)&position, nullptr);
}

void Ctl3dModelSetTarget(uint32_t frameId, const MathVec3& target) {
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_TARGET, (uintptr_t)&target, nullptr);
}

void Ctl3dModelSetLight(uint32_t frameId, const MathVec3& direction, const uint8_t lightColor[3],
                        float lightIntensity, const uint8_t ambientColor[3], float ambientIntensity) {
    // The struct lists ambient before directional, the reverse of the parameters. The two colours
    // and the two intensities have matching types, so a swap here would compile.
    Ctl3dModelLight light = {{ambientColor[0], ambientColor[1], ambientColor[2]},
                             ambientIntensity,
                             direction,
                             {lightColor[0], lightColor[1], lightColor[2]},
                             lightIntensity};
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_LIGHT, (uintptr_t)&light, nullptr);
}

void Ctl3dModelSetModel(uint32_t frameId, const wchar* fileName) {
    const Ctl3dModelFile file = {fileName};
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_MODEL, (uintptr_t)&file, nullptr);
}

void Ctl3dModelPlaySequence(uint32_t frameId, uint32_t animationId, uint32_t flags) {
    // Flags come first in the struct but last in the parameters; both are uint32_t, so the
    // compiler would not notice an exchange.
    const Ctl3dModelSequence sequence = {flags, animationId};
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_PLAY_SEQUENCE, (uintptr_t)&sequence, nullptr);
}
