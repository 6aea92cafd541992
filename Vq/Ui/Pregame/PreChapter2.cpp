// PreChapter2.cpp: the second chapter's set: its scene with the characters' spot props, a flock, the sky and
// water with reflections, lit by the global light and the shared character lights.
#include "Vq/Ui/Pregame/PreEnvironmentLocal.h"

namespace {

const PreAtmosphere s_ch2Atmosphere = {
    {134, 164, 209}, 1.0f, {112, 98, 98}, 1.0f, 0.103212f, 2.0636041f,
    0xFF3A4656u,     0.0f, 26000.0f,     4999.0f, 5000.0f, 0.48f, true,
};

// Why the alphas: an opaque surface colour would hide the reflection the chapter draws for the water.
const PreWaterLook s_ch2Water = {4.0840840f, 1.69f,      1.4094090f, 0.8028030f, 0.01f,
                                 0.3f,       0.9929930f, 0xC010283Cu, 0x603C6478u};

constexpr uint32_t PRE_CH2_FLOCK_FLAGS = 2;

} // namespace

PreChapter2::PreChapter2() : PreChapter(s_ch2Atmosphere) {}

void PreChapter2::OnLoad() {
    m_scene = Create(PRE_CH2_SCENE, PRE_MODEL_FLAGS);
    m_spot = Create(PRE_CH2_SPOT, PRE_MODEL_FLAGS);
    m_spotScaled = Create(PRE_CH2_SPOT_SCALED, PRE_MODEL_FLAGS);
    LoadFlock(PRE_CH2_BIRDS, PRE_MODEL_FLAGS, PRE_CH2_FLOCK_FLAGS);
    m_sky = Create(PRE_CH2_SKY, PRE_MODEL_FLAGS_SKY);
    PlaceFromScene(m_scene);
    const MathVec3 facing = PreFlatFacing(m_facing);
    ModelSetPosition(m_spot, &m_position, &facing);
    ModelSetPosition(m_spotScaled, &m_position, &facing);
    CreateWater();
    CreateGlobalLight();
    ApplyHaze();
    ApplyPostProcessing();
    PreModel().acquireLights();
    m_holdsLights = true;
}

void PreChapter2::OnUnload() {
    CloseAll();
    m_scene = m_spot = m_spotScaled = m_sky = nullptr;
}

void PreChapter2::OnActivate() {
    ApplyHaze();
    ApplyGlobalLight();
}

void PreChapter2::OnFocus(UiChModel* model) {
    ScaleSpot(m_spotScaled, model);
}

void PreChapter2::DrawScene(float t, TArray<HGrModel>* list) {
    Advance(m_scene, t, list);
    Advance(m_spot, t, list);
    Advance(m_spotScaled, t, list);
    CollectFocused(list);
    RunFlock(t, list);
}

void PreChapter2::OnRender(float t, const MathVec3& eye, const MathVec3& lookAt) {
    // The models move once a frame: in the reflection when it runs, then unmoved in the main pass.
    const float mainT = ReflectWater(t, eye, lookAt, s_ch2Water, m_sky) ? 0 : t;
    PreEnvironmentSetModelView();
    UpdateWind(t);
    DrawScene(mainT, &m_drawList);
    if (m_water) MapWaterAddModel(m_water, &m_drawList);
    AddSky(m_sky, mainT, eye, lookAt, false, &m_drawList);
    DrawThroughPostProcessing(t);
}
