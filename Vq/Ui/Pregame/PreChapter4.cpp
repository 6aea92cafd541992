// PreChapter4.cpp: the fourth chapter's set: its scene and props, a prop that stands at the focused
// character's focus point, a prop scaled to the character, a prop that shows the post-processing picture
// (drawn as a separate layer), and the sky, in a light zone of its own.
#include "Vq/Ui/Pregame/PreEnvironmentLocal.h"

#include "Engine/Services/PostProc/PostProc.h"

namespace {

const PreAtmosphere s_ch4Atmosphere = {
    {210, 220, 245}, 0.8f,    {88, 52, 98}, 0.35f,   0.27830899f, 1.0f,
    0xFF0E162Bu,     1190.0f, 13503.0f,     4999.0f, 5000.0f,     0.5f, false,
};

const PreZoneLights s_ch4Lights = {{210, 220, 245}, 0.553554f, {80, 80, 80}, 0.503504f,
                                   {-0.177177f, -0.263263f, -0.801802f}, {134, 164, 209}, 0.618218f};

} // namespace

PreChapter4::PreChapter4() : PreChapter(s_ch4Atmosphere) {}

void PreChapter4::OnLoad() {
    m_scene = Create(PRE_CH4_SCENE, PRE_MODEL_FLAGS);
    m_focusProp = Create(PRE_CH4_FOCUS_PROP, PRE_MODEL_FLAGS);
    m_props[0] = Create(PRE_CH4_PROP_1, PRE_MODEL_FLAGS);
    m_props[1] = Create(PRE_CH4_PROP_2, PRE_MODEL_FLAGS);
    m_scaledProp = Create(PRE_CH4_SCALED_PROP, PRE_MODEL_FLAGS);
    m_props[2] = Create(PRE_CH4_PROP_3, PRE_MODEL_FLAGS);
    m_props[3] = Create(PRE_CH4_PROP_4, PRE_MODEL_FLAGS);
    m_targetProp = Create(PRE_CH4_TARGET_PROP, PRE_MODEL_FLAGS);
    m_sky = Create(PRE_CH4_SKY, PRE_MODEL_FLAGS_SKY);
    // Sets m_position and m_facing, which the scaled prop takes on the next line; the focus prop
    // gets its place later, in OnFocus.
    PlaceFromScene(m_scene);
    ModelSetPosition(m_scaledProp, &m_position, &m_facing);
    CreateGlobalLight();
    ApplyHaze();
    ApplyPostProcessing();

    CreateZoneLights(s_ch4Lights);
}

void PreChapter4::OnUnload() {
    CloseAll();
    m_scene = m_focusProp = m_scaledProp = m_targetProp = m_sky = nullptr;
    for (HModel& prop : m_props) prop = nullptr;
}

void PreChapter4::OnActivate() {
    ApplyHaze();
    ApplyGlobalLight();
}

void PreChapter4::OnFocus(UiChModel* model) {
    if (!model || !m_focusProp) return;
    TArray<MathVec3> positions, facings;
    PreModel().getActionPoints(model, PRE_POINT_FOCUS_PROP, &positions, &facings);
    MathVec3 facing;
    // On failure the helper has already written the origin and a facing of (0, 1, 0); the position
    // is then replaced by (0, 0, -60), which is 60 units up because up is negative z.
    if (!PrePlacementFromPoints(positions, facings, 0, &m_focusPropPosition, &facing))
        m_focusPropPosition = {0, 0, -PRE_CH4_FOCUS_PROP_HEIGHT};
    ModelSetPosition(m_focusProp, &m_focusPropPosition, &facing);
}

void PreChapter4::OnRender(float t, const MathVec3& eye, const MathVec3& lookAt) {
    ShowPostProcTarget({m_targetProp});
    PostProcSetBloom(m_atmosphere.bloom, 1);
    PreEnvironmentSetModelView();
    UpdateWind(t);
    UiChModel* focused = FocusedModel();
    if (focused && m_scaledProp) {
        // Read on each render and not in OnFocus, so the prop follows a scale that changes while
        // the character is shown. Zero, negatives, 10000 and more, and values that are not a
        // number fail the range test and leave the prop's last scale; an equal scale is not set
        // again.
        const float scale = PreModel().getScale(focused);
        if (scale > 0 && scale < 10000 && scale != ModelGetScale(m_scaledProp)) ModelSetScale(m_scaledProp, scale);
    }
    Advance(m_scene, t, &m_drawList);
    for (HModel prop : m_props) Advance(prop, t, &m_drawList);
    Advance(m_scaledProp, t, &m_drawList);
    // Without a focused character the prop still has the place of the last one, so it is neither
    // moved on nor drawn.
    if (focused) Advance(m_focusProp, t, &m_drawList);
    // The second list reaches PostProcRender apart from the first, and its camera is set in
    // DrawThroughPostProcessing, after AddSky has put the set's view back.
    Advance(m_targetProp, t, &m_drawList2);
    CollectFocused(&m_drawList);
    AddSky(m_sky, t, eye, lookAt, false, &m_drawList);
    DrawThroughPostProcessing(t);
}
