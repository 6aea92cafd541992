// PreChapter3.cpp: the third chapter's set: its scene and props, the characters' spot props, two props that
// show the post-processing picture, a flock, the sky and water with reflections, in a light zone of its own.
#include "Vq/Ui/Pregame/PreEnvironmentLocal.h"

namespace {

const PreAtmosphere s_ch3Atmosphere = {
    {210, 220, 245}, 0.8f, {88, 52, 98}, 0.3f, 0.27830899f, 1.0f,
    // The haze colour's bytes 43, 22, 14, 255 as the device reads the word.
    0xFF0E162Bu,     1190.0f, 13503.0f,   4999.0f, 5000.0f, 0.5f, false,
};

const PreWaterLook s_ch3Water = {1.7617620f, 0.7367370f, 0.8008000f, 0.6386390f, 0.1001000f,
                                 0.3f,       0.9929930f, 0xC0081820u, 0x60284858u};

// The fields run as light a with its ambient and direction, then light b's colour and intensity.
// Light b has no direction here because CreateZoneLights takes it from the atmosphere's elevation
// and azimuth.
const PreZoneLights s_ch3Lights = {{134, 164, 209}, 0.25f, {80, 80, 80}, 0.79f, {0.219465f, -0.845841f, 0.484308f},
                                   {210, 220, 245}, 0.4f};
constexpr uint32_t PRE_CH3_FLOCK_FLAGS = 2;

} // namespace

PreChapter3::PreChapter3() : PreChapter(s_ch3Atmosphere) {}

void PreChapter3::OnLoad() {
    m_scene = Create(PRE_CH3_SCENE, PRE_MODEL_FLAGS);
    m_props[0] = Create(PRE_CH3_PROP_1, PRE_MODEL_FLAGS);
    m_props[1] = Create(PRE_CH3_PROP_2, PRE_MODEL_FLAGS);
    m_spot = Create(PRE_CH3_SPOT, PRE_MODEL_FLAGS);
    m_spotScaled = Create(PRE_CH3_SPOT_SCALED, PRE_MODEL_FLAGS);
    m_targets[0] = Create(PRE_CH3_TARGET_PROP_1, PRE_MODEL_FLAGS);
    m_targets[1] = Create(PRE_CH3_TARGET_PROP_2, PRE_MODEL_FLAGS);
    LoadFlock(PRE_CH3_BIRDS, PRE_MODEL_FLAGS, PRE_CH3_FLOCK_FLAGS);
    m_sky = Create(PRE_CH3_SKY, PRE_MODEL_FLAGS_SKY);
    // This fills m_position and m_facing from the scene's placement point, so it has to come
    // before the two spot props are put there.
    PlaceFromScene(m_scene);
    ModelSetPosition(m_spot, &m_position, &m_facing);
    ModelSetPosition(m_spotScaled, &m_position, &m_facing);
    CreateWater();
    CreateGlobalLight();
    ApplyHaze();
    ApplyPostProcessing();

    CreateZoneLights(s_ch3Lights);
}

void PreChapter3::OnUnload() {
    // CloseAll closes these models through the list that Create keeps; the members are plain
    // copies of the handles and are cleared so that Advance skips them.
    CloseAll();
    m_scene = m_spot = m_spotScaled = m_sky = nullptr;
    m_props[0] = m_props[1] = m_targets[0] = m_targets[1] = nullptr;
}

void PreChapter3::OnActivate() {
    ApplyHaze();
    ApplyGlobalLight();
}

void PreChapter3::OnFocus(UiChModel* model) {
    ScaleSpot(m_spotScaled, model);
}

// Runs twice in a frame with visible water: ReflectWater calls it under the mirrored camera, then
// OnRender for the main view. Whatever moves here must move by t alone, or it would move twice.
void PreChapter3::DrawScene(float t, TArray<HGrModel>* list) {
    for (HModel model : {m_scene, m_props[0], m_props[1], m_spot, m_spotScaled, m_targets[0], m_targets[1]})
        Advance(model, t, list);
    CollectFocused(list);
    RunFlock(t, list);
}

void PreChapter3::OnRender(float t, const MathVec3& eye, const MathVec3& lookAt) {
    ShowPostProcTarget({m_targets[0], m_targets[1]});
    const float mainT = ReflectWater(t, eye, lookAt, s_ch3Water, m_sky) ? 0 : t;
    PreEnvironmentSetModelView();
    UpdateWind(t);
    DrawScene(mainT, &m_drawList);
    // The water joins the list before AddSky, which gives all earlier entries the set's own camera
    // and then switches to the sky's.
    if (m_water) MapWaterAddModel(m_water, &m_drawList);
    AddSky(m_sky, mainT, eye, lookAt, false, &m_drawList);
    DrawThroughPostProcessing(t);
}
