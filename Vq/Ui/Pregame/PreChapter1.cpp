// PreChapter1.cpp: the first chapter's set: its scene, flock and slow prop under the shared character
// lights, the characters' spot from an animated placement rig, and the scripted camera flight of the log-in
// view.
#include "Vq/Ui/Pregame/PreEnvironmentLocal.h"

#include "Base/Rtl/Log.h"

namespace {

const PreAtmosphere s_ch1Atmosphere = {
    {134, 164, 209}, 0.347f, {112, 98, 98}, 1.0f, 0.13962634f, 5.4803343f,
    // The haze colour's bytes 42, 42, 36, 255 as the device reads the word.
    0xFF242A2Au,     0.0f,   26000.0f,     4999.0f, 5000.0f, 0.337f, true,
};

constexpr uint32_t PRE_CH1_PLACEMENT_FLAGS = 6;
constexpr float PRE_CH1_PLACEMENT_SECONDS = 100;
constexpr float PRE_CH1_SLOW_RATE = 0.05f;
constexpr uint32_t PRE_CH1_LOGIN_CAMERA = 0;

} // namespace

PreChapter1::PreChapter1() : PreChapter(s_ch1Atmosphere) {}

void PreChapter1::OnLoad() {
    m_scene = Create(PRE_CH1_SCENE, PRE_MODEL_FLAGS_SKY);
    LoadFlock(PRE_CH1_BIRDS, PRE_MODEL_FLAGS_CH1_BIRD, 0);
    m_cameraRig = Create(PRE_CH1_CAMERA_RIG, PRE_MODEL_FLAGS_SKY);
    ModelPlaySequence(m_cameraRig, PRE_ANIM_CAMERA_FLIGHT, 0);
    m_placementRig = Create(PRE_CH1_PLACEMENT_RIG, PRE_MODEL_FLAGS_SKY);
    ModelPlaySequence(m_placementRig, PRE_ANIM_PLACEMENT, PRE_CH1_PLACEMENT_FLAGS);
    Advance(m_placementRig, PRE_CH1_PLACEMENT_SECONDS, nullptr);
    m_slowProp = Create(PRE_CH1_SLOW_PROP, PRE_MODEL_FLAGS_SKY);

    TArray<MathVec3> positions, facings;
    ModelGetActionPoints(m_placementRig, PRE_POINT_BIRD_A, &positions, &facings);
    // Why not an assertion: the rig comes with the content; without its fourth point the characters stand at
    // the origin facing +y.
    if (!PrePlacementFromPoints(positions, facings, PRE_CH1_PLACEMENT_INDEX, &m_position, &m_facing))
        LOG_ONCE(LOG_ERROR,
                 "PreChapter1::OnLoad: the placement rig gives %u placement points, not 4 with a place; the "
                 "characters stand at the origin",
                 positions.Count());

    CreateGlobalLight();
    ApplyHaze();
    ApplyPostProcessing();
}

void PreChapter1::OnUnload() {
    CloseAll();
    m_scene = m_cameraRig = m_placementRig = m_slowProp = nullptr;
}

void PreChapter1::OnActivate() {
    ApplyGlobalLight();
    if (!m_holdsLights) {
        PreModel().acquireLights();
        m_holdsLights = true;
    }
}

void PreChapter1::OnRender(float t, const MathVec3&, const MathVec3&) {
    CollectFocused(&m_drawList);
    if (m_drawList.Count() && m_holdsLights) PreModel().applyLights(m_drawList.Count(), m_drawList.Ptr());
    m_drawList.SetCount(0);
    PreEnvironmentSetModelView();
    UpdateWind(t);
    Advance(m_scene, t, &m_drawList);
    CollectFocused(&m_drawList);
    RunFlock(t, &m_drawList);
    Advance(m_slowProp, PRE_CH1_SLOW_RATE * t, &m_drawList);
    DrawThroughPostProcessing(t);
}

uint32_t PreChapter1::OnLoginCamera(float time, MathVec3* eye, MathVec3* lookAt, float* fov) {
    if (!m_cameraRig) return 0;
    Advance(m_cameraRig, time, nullptr);
    MathVec3 p;
    float rotation[4], cameraFov;
    // Why the answer is passed on: without the flight the orbit camera keeps the view, rather than a camera
    // at the origin.
    if (!ModelGetCamera(m_cameraRig, PRE_CH1_LOGIN_CAMERA, &p, rotation, &cameraFov)) return 0;
    *eye = {-p.x, -p.y, -p.z};
    *lookAt = {eye->x, eye->y - 1.0f, eye->z};
    *fov = cameraFov;
    return 1;
}
