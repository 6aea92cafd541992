// PreEnvironment.cpp: the pregame environment's shared behaviour, the placement arithmetic, and what the
// four chapter sets share (lights, haze, wind, flock, water passes, post-processing).
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/PreEnvironmentLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Services/PostProc/PostProcTargets.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChModelLocal.h"
#include "Vq/Ui/UiCharModel.h"

#include <cmath>

// ---- The environment's frame ------------------------------------------------------------------------------

void PreEnvironment::Release() {
    if (m_loaded) {
        // Unloading happens here and not in the destructor, because by the time a base destructor
        // runs the derived OnUnload can no longer be reached.
        OnUnload();
        m_loaded = 0;
    }
    delete this;
}

void PreEnvironment::Load() {
    ModelSetView(0, 0, 0, 0, 1, 0);
    PostProcClearEffects();
    // The reset comes first because OnLoad sets the chapter's own bloom and tint; the other way
    // round PostProcClearEffects would undo them.
    OnLoad();
    m_loaded = 1;
}

void PreEnvironment::Activate() {
    ASSERT(m_loaded);
    OnActivate();
}

void PreEnvironment::Render(float elapsed, const MathVec3& eye, const MathVec3& lookAt) {
    OnRender(elapsed, eye, lookAt);
}

void PreEnvironment::SetFocus(UiChModel* model) {
    // Stored before the hook runs, so OnFocus may already use FocusedModel. The pointer is used
    // again on later frames, so the owner must set another focus or null before it deletes the
    // model.
    m_focused = model;
    OnFocus(model);
}

uint32_t PreEnvironment::GetLoginCamera(float time, MathVec3* eye, MathVec3* lookAt, float* fov) {
    return OnLoginCamera(time, eye, lookAt, fov);
}

uint32_t PreEnvironment::OnLoginCamera(float, MathVec3*, MathVec3*, float*) {
    return 0;
}

PreEnvironment* PreEnvironmentCreate(uint32_t scene) {
    switch (scene) {
    case 0:
        return new PreChapter1();
    case 1:
        return new PreChapter2();
    case 2:
        return new PreChapter3();
    default:
        return new PreChapter4();
    }
}

// The result depends on the view transform in force, so it is called after that transform is set:
// ReflectWater calls it for the mirrored camera, and the chapters call it again for the main pass.
void PreEnvironmentSetModelView() {
    MathVec3 point, ray;
    GrTransformUnproject(&point, 0, 0, 0);
    GrTransformScreenRay(&ray, 0, 0);
    ModelSetView(point.x, point.y, point.z, ray.x, ray.y, ray.z);
}

// ---- Placement arithmetic ---------------------------------------------------------------------------------

namespace {

bool PreFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

MathVec3 PreFlatFacing(const MathVec3& facing) {
    const float x = facing.x, y = facing.y;
    const float length = std::sqrt(x * x + y * y);
    // Why: a facing straight up or down, or one that is not a number, would reach the model as a forward of no
    // length, which it refuses; the set's own forward stands in.
    if (!std::isfinite(length) || !(length > 1e-6f)) return {0, 1, 0};
    // (3, 4, 12) has a ground length of 5 and becomes (0.6, 0.8, 0).
    return {x / length, y / length, 0};
}

unsigned PreFlockPlaces(const TArray<MathVec3>& positions, const TArray<MathVec3>& facings,
                        MathVec3 places[PRE_BIRD_MODELS], MathVec3 facingsOut[PRE_BIRD_MODELS]) {
    unsigned placed = 0;
    // i walks the source points and placed the output, so a skipped point leaves no gap and the
    // facing still comes from the same source index. With 12 points and point 2 not finite,
    // places[2] takes point 3 and the loop ends after point 10.
    for (unsigned i = 0; i < positions.Count() && placed < PRE_BIRD_MODELS; ++i) {
        // Why: the points come from the rig's file; a point that is not a number stands nowhere.
        if (!PreFinite(positions[i])) continue;
        places[placed] = positions[i];
        facingsOut[placed] = PreFlatFacing(i < facings.Count() ? facings[i] : MathVec3{0, 0, 0});
        ++placed;
    }
    return placed;
}

bool PrePlacementFromPoints(const TArray<MathVec3>& positions, const TArray<MathVec3>& facings, unsigned index,
                            MathVec3* position, MathVec3* facing) {
    // The index is tested before the array is read, so an empty list takes the fallback too.
    if (index >= positions.Count() || !PreFinite(positions[index])) {
        *position = {0, 0, 0};
        *facing = {0, 1, 0};
        return false;
    }
    *position = positions[index];
    *facing = PreFlatFacing(index < facings.Count() ? facings[index] : MathVec3{0, 0, 0});
    return true;
}

MathVec3 PreWindAt(float time) {
    const float s1 = std::sin(3.223f * time + 0.1243123f);
    const float s2 = std::sin(2.223f * time);
    float r = s1 * s1 + s2 * s2;
    // Why: both sines at zero together leave no direction; the approximation needs a normal number.
    if (!(r > 1e-12f)) return {0, 0, 0};
    // r becomes roughly 1 / sqrt(r), which scales (s2, s1) to unit length before the 5.6. At time
    // 0, s2 is 0 and s1 about 0.124, so the wind is about (0, 5.6, 0).
    MathFastRecipSqrt(&r);
    return {5.6f * r * s2, 5.6f * r * s1, 0};
}

// The result has unit length. Up is negative z in these sets, so a positive elevation gives a
// direction that points downwards: 0.278 and 1 give about (0.52, 0.81, 0.27).
MathVec3 PreLightDirection(float elevation, float azimuth) {
    return {std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
            std::sin(elevation)};
}

// ---- The character model's calls --------------------------------------------------------------------------

namespace {

void PreModelCollect(UiChModel* model, TArray<HGrModel>* list) {
    model->CollectRenderList(list);
}
float PreModelScale(UiChModel* model) {
    return model->GetScale();
}
void PreModelPoints(UiChModel* model, uint32_t id, TArray<MathVec3>* positions, TArray<MathVec3>* facings) {
    model->GetActionPoints(id, positions, facings);
}
void PreModelHeights(UiChModel* model, float references[2], float* height) {
    model->GetHeightRange(references, height);
}
// Why not the height range: that one dresses the composite at two body sizes, too much for every frame.
float PreModelHeight(UiChModel* model) {
    const UiChModelCalls& calls = UiChModelCallsInUse();
    HModel handle = model->Model();
    // A height of 0 tells the caller there is nothing to measure: no model handle, a model that is
    // not loaded, or one whose render count is zero.
    if (!handle || !calls.isLoaded(handle) || !model->RenderCount()) return 0;
    return calls.modelHeight(handle);
}

// The entries are matched to PreModelCalls by position. getScale and getHeight share a signature,
// as do acquireLights and releaseLights, so swapping either pair would still compile.
const PreModelCalls s_preModelReal = {PreModelCollect,          PreModelScale,           PreModelPoints,
                                      PreModelHeights,          PreModelHeight,          UiCharModelAcquireLights,
                                      UiCharModelReleaseLights, UiCharModelApplyLights};
const PreModelCalls* s_preModel = &s_preModelReal;

} // namespace

const PreModelCalls& PreModel() {
    return *s_preModel;
}

void PreSetModelCallsForTest(const PreModelCalls* calls) {
    // Keeps the pointer and not a copy, so the table passed in must outlive its use; null brings
    // the real calls back.
    s_preModel = calls ? calls : &s_preModelReal;
}

// ---- What the chapters share ------------------------------------------------------------------------------

PreChapter::~PreChapter() {
    CloseAll();
}

void PreChapter::GetPlacement(MathVec3* position, MathVec3* facing) {
    if (position) *position = m_position;
    if (facing) *facing = m_facing;
}

HModel PreChapter::Create(uint32_t fileId, uint32_t flags) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(path, &origin, flags, nullptr);
    // m_models owns the handle and CloseAll closes it; what the chapters keep is a borrowed copy.
    // A null result is recorded too, and closing goes through HandleCloseIfValid.
    m_models.push_back(model);
    return model;
}

void PreChapter::Advance(HModel model, float t, TArray<HGrModel>* list) {
    if (!model) return;
    if (list) {
        ModelAnimate(model, t, list, 0);
        return;
    }
    // With no list the model still moves on by t, but its parts go to a scratch list that is
    // dropped. The flock rig, the birds' starting phase and the placement pose use this.
    TArray<HGrModel> scratch;
    ModelAnimate(model, t, &scratch, MODEL_UPDATE_NO_DRAW);
}

void PreChapter::CreateGlobalLight() {
    m_globalLight = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, m_atmosphere.light, m_atmosphere.intensity);
    ApplyGlobalLight();
}

void PreChapter::CreateZoneLights(const PreZoneLights& lights) {
    m_lightZone = GrLightZoneCreate(1);
    HGrLight a = GrLightCreate(m_lightZone, GR_LIGHT_DIRECTIONAL, lights.a, lights.aIntensity);
    GrLightSetAmbient(a, lights.ambient, lights.ambientIntensity);
    GrLightSetDirection(a, &lights.aDirection, 0);
    HGrLight b = GrLightCreate(m_lightZone, GR_LIGHT_DIRECTIONAL, lights.b, lights.bIntensity);
    // Light b takes the direction that ApplyGlobalLight and ReflectWater also compute, so the
    // zone's light, the global light and the water's sun agree.
    const MathVec3 sun = PreLightDirection(m_atmosphere.elevation, m_atmosphere.azimuth);
    GrLightSetDirection(b, &sun, 0);
    m_zoneLights = {a, b};
}

void PreChapter::ScaleSpot(HModel spotScaled, UiChModel* model) {
    if (!model || !spotScaled) return;
    const float scale = PreModel().getScale(model);
    // A scale that is not a number fails both comparisons, so like zero or 10000 it leaves the
    // model as it was.
    if (scale > 0 && scale < 10000) ModelSetScale(spotScaled, scale);
}

void PreChapter::ApplyGlobalLight() {
    if (!m_globalLight) return;
    const MathVec3 direction = PreLightDirection(m_atmosphere.elevation, m_atmosphere.azimuth);
    GrLightSetDirection(m_globalLight, &direction, 0);
    GrLightSetAmbient(m_globalLight, m_atmosphere.ambient, m_atmosphere.ambientIntensity);
    GrLightSetDiffuse(m_globalLight, m_atmosphere.light, m_atmosphere.intensity);
}

void PreChapter::ApplyHaze() {
    GrDeviceSetHaze(nullptr, &m_atmosphere.haze, m_atmosphere.hazeStart, m_atmosphere.hazeEnd);
    GrDeviceSetHazeHeight(nullptr, m_atmosphere.hazeMin, m_atmosphere.hazeMax);
}

void PreChapter::ApplyPostProcessing() {
    PostProcSetBloom(m_atmosphere.bloom, 1);
    if (m_atmosphere.baseTint) PostProcSetBaseTint(0, &PRE_BASE_TINT, 1);
}

void PreChapter::UpdateWind(float t) {
    // The clock moves on by t once a frame, in the main pass; ReflectWater passes 0 and so reuses
    // the wind of the clock's last value.
    m_windTime += t;
    const MathVec3 wind = PreWindAt(m_windTime);
    ModelSetWind(&wind);
}

void PreChapter::LoadFlock(uint32_t birdFile, uint32_t birdFlags, uint32_t rigFlags) {
    m_birdPositions.SetAlloc(PRE_BIRD_MODELS);
    m_birdFacings.SetAlloc(PRE_BIRD_MODELS);
    // The rig is one more copy of the bird file: it plays the flock animation, and RunFlock moves
    // it without drawing it, because just its action points are needed to place the birds.
    m_flockRig = Create(birdFile, birdFlags);
    // Stays 0 when the file has no such sequence, and the birds then all start in step. With a 2
    // second beat the draws 0 to 49 give starts from 0 to 0.98 seconds.
    float seconds = 0;
    unsigned count = 0, first = 0;
    ModelFindSequences(m_flockRig, PRE_ANIM_BIRD, &count, &first);
    if (count) {
        ModelSequenceInfo info = {};
        ModelGetSequenceInfo(m_flockRig, first, &info);
        seconds = info.seconds;
    }
    for (HModel& bird : m_birds) {
        bird = Create(birdFile, birdFlags);
        ModelPlaySequence(bird, PRE_ANIM_BIRD, 0);
        // The draw of 0 to 50 becomes a scale of 0.75 to 1.25.
        ModelSetScale(bird, (float)(RandomUnsigned() % 51) / 100.0f + 0.75f);
        // Out of step: each bird starts somewhere in the first half of its wing beat.
        Advance(bird, (float)(RandomUnsigned() % 50) * 0.01f * seconds, nullptr);
    }
    m_birdCount = PRE_BIRD_MODELS;
    ModelPlaySequence(m_flockRig, PRE_ANIM_FLOCK, rigFlags);
}

void PreChapter::RunFlock(float t, TArray<HGrModel>* list) {
    if (!m_flockRig) return;
    Advance(m_flockRig, t, nullptr);
    // Both point ids gather into the same two lists, so these are emptied first; otherwise the
    // last frame's points would fill the ten places before the new ones are reached.
    m_birdPositions.SetCount(0);
    m_birdFacings.SetCount(0);
    ModelGetActionPoints(m_flockRig, PRE_POINT_BIRD_A, &m_birdPositions, &m_birdFacings);
    ModelGetActionPoints(m_flockRig, PRE_POINT_BIRD_B, &m_birdPositions, &m_birdFacings);
    MathVec3 places[PRE_BIRD_MODELS], facings[PRE_BIRD_MODELS];
    m_birdsPlaced = PreFlockPlaces(m_birdPositions, m_birdFacings, places, facings);
    // Why not an assertion: the rig comes with the content; the birds it has fly, and the set says so once.
    if ((m_birdPositions.Count() != PRE_BIRD_MODELS || m_birdsPlaced != PRE_BIRD_MODELS) && !m_flockLogged) {
        m_flockLogged = true;
        LogMsg(LOG_ERROR, "PreChapter::RunFlock: the flock rig gives %u bird points of %u; %u birds are placed",
               m_birdPositions.Count(), PRE_BIRD_MODELS, m_birdsPlaced);
    }
    for (unsigned i = 0; i < m_birdsPlaced && i < m_birdCount; ++i) {
        ModelSetPosition(m_birds[i], &places[i], &facings[i]);
        Advance(m_birds[i], t, list);
    }
}

void PreChapter::PlaceFromScene(HModel scene) {
    // An advance of 0 seconds poses the scene without moving it on, so that its placement point
    // can be read.
    Advance(scene, 0, nullptr);
    TArray<MathVec3> positions, facings;
    ModelGetActionPoints(scene, PRE_POINT_PLACEMENT, &positions, &facings);
    PrePlacementFromPoints(positions, facings, 0, &m_position, &m_facing);
}

void PreChapter::CollectFocused(TArray<HGrModel>* list) {
    if (UiChModel* model = FocusedModel()) PreModel().collectRenderList(model, list);
}

// Entries before m_camerasGiven were given their camera in AddSky; the rest take the current view.
// With 12 entries and 10 given, the last two get it.
void PreChapter::DrawThroughPostProcessing(float t) {
    // Models that took a camera of their own (the sky) keep it.
    if (m_drawList.Count() > m_camerasGiven)
        GrModelsSetCamera(m_drawList.Count() - m_camerasGiven, m_drawList.Ptr() + m_camerasGiven);
    if (m_drawList2.Count()) GrModelsSetCamera(m_drawList2.Count(), m_drawList2.Ptr());
    m_camerasGiven = 0;
    PostProcUpdate(t);
    m_lastDrawList.Assign(m_drawList.Ptr(), m_drawList.Count());
    // Why the colour is cleared: the sets' geometry covers only the lower part of the view and the screens
    // over the scene draw no backdrop, so without it every earlier picture (a dialog, a licence, a pose
    // before a zoom) stays above the horizon. The haze colour is what the set fades to in the distance.
    PostProcRender(nullptr, &m_drawList, &m_drawList2, 1, &m_atmosphere.haze);
    m_drawList.SetCount(0);
    m_drawList2.SetCount(0);
    m_camerasGiven = 0;
}

void PreChapter::ShowPostProcTarget(std::initializer_list<HModel> models) {
    HGrTexture target = PostProcGetRenderTarget(PRE_POSTPROC_TARGET);
    // The handle is compared so that the props are touched again just when the target has been
    // replaced. CloseAll clears m_shownTarget, so freshly loaded props get the texture as well.
    if (target == m_shownTarget) return;
    m_shownTarget = target;
    for (HModel model : models)
        if (model) ModelSetBlitTexture(model, PRE_TARGET_BLIT_SLOT, target);
}

void PreChapter::AddSky(HModel sky, float t, const MathVec3& eye, const MathVec3& lookAt, bool mirrored,
                        TArray<HGrModel>* list) {
    if (!sky) return;
    const float zSign = mirrored ? -1.0f : 1.0f;
    const MathVec3 up = {0, 0, -1};
    // The sky's camera stays at x = y = 0 but keeps its height and heading, so moving sideways
    // does not bring the sky nearer. Eye (100, 200, -50) looking at (100, 300, -40) becomes (0, 0,
    // -50) looking at (0, 100, -40); mirrored, the heights are 50 and 40.
    const MathVec3 skyEye = {0, 0, zSign * eye.z};
    const MathVec3 skyAt = {lookAt.x - eye.x, lookAt.y - eye.y, zSign * lookAt.z};
    // What the list holds so far is seen from the set's own view.
    const unsigned first = list->Count();
    if (first) GrModelsSetCamera(first, list->Ptr());
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &skyEye, &skyAt, &up);
    Advance(sky, t, list);
    if (list->Count() > first) GrModelsSetCamera(list->Count() - first, list->Ptr() + first);
    if (list == &m_drawList) m_camerasGiven = list->Count();
    const MathVec3 viewEye = {eye.x, eye.y, zSign * eye.z}, viewAt = {lookAt.x, lookAt.y, zSign * lookAt.z};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &viewEye, &viewAt, &up);
}

void PreChapter::CreateWater() {
    m_water = MapWaterCreate();
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(PRE_WATER_PATTERN, path);
    MapWaterSetPattern(m_water, path);
    FileIdToPath(PRE_WATER_PERTURBATION, path);
    MapWaterSetPerturbation(m_water, path);
    MapWaterSetReflectQuality(m_water, 1);
}

bool PreChapter::ReflectWater(float t, const MathVec3& eye, const MathVec3& lookAt, const PreWaterLook& look,
                              HModel sky) {
    m_reflected = false;
    if (!m_water) return false;
    MapWaterParams params = MapWaterGetDefaultParams();
    params.patternScale = look.patternScale;
    params.patternScale2 = look.patternScale2;
    params.surfaceScale = look.surfaceScale;
    params.fresnel = look.fresnel;
    params.waveAmplitude = look.waveAmplitude;
    params.specular = look.specular;
    params.specularSize = look.specularSize;
    params.absorptionColor = look.absorptionColor;
    params.surfaceColor = look.surfaceColor;
    const MathVec3 sun = PreLightDirection(m_atmosphere.elevation, m_atmosphere.azimuth);
    const uint32_t colour = PreArgb(m_atmosphere.light[0], m_atmosphere.light[1], m_atmosphere.light[2]);
    uint32_t visible = 0;
    MapWaterUpdate(m_water, t, eye, sun, colour, params, &visible);
    // With no visible water the caller gets false and moves the models by t in the main pass; no
    // model has been drawn or moved yet.
    if (!visible) return false;
    const MathVec3 up = {0, 0, -1};
    const MathVec3 mirroredEye = {eye.x, eye.y, -eye.z}, mirroredAt = {lookAt.x, lookAt.y, -lookAt.z};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &mirroredEye, &mirroredAt, &up);
    PreEnvironmentSetModelView();
    UpdateWind(0);
    DrawScene(t, &m_drawList);
    // AddSky mirrors the heights itself, so it gets the plain eye and lookAt; mirrored ones would
    // be flipped back.
    AddSky(sky, t, eye, lookAt, true, &m_drawList);
    MapWaterRenderReflection(m_water, m_drawList.Count(), m_drawList.Ptr());
    m_reflected = true;
    // These entries carry the mirrored camera, so they must be gone before the main pass fills the
    // same list.
    m_drawList.SetCount(0);
    m_camerasGiven = 0;
    const MathVec3 normalEye = eye, normalAt = lookAt;
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &normalEye, &normalAt, &up);
    return true;
}

void PreChapter::CloseAll() {
    // The flag pairs this release with the acquire that set it and keeps a second CloseAll from
    // releasing twice.
    if (m_holdsLights) {
        PreModel().releaseLights();
        m_holdsLights = false;
    }
    for (HModel model : m_models) HandleCloseIfValid(model);
    m_models.clear();
    m_flockRig = nullptr;
    for (HModel& bird : m_birds) bird = nullptr;
    m_birdCount = m_birdsPlaced = 0;
    // The lights were created in the zone, so they are closed before it.
    for (HGrLight light : m_zoneLights) HandleClose(light);
    m_zoneLights.clear();
    if (m_lightZone) HandleClose(m_lightZone);
    m_lightZone = nullptr;
    if (m_globalLight) HandleClose(m_globalLight);
    m_globalLight = nullptr;
    MapWaterDestroy(m_water);
    m_water = nullptr;
    m_shownTarget = nullptr;
    m_drawList.SetCount(0);
    m_drawList2.SetCount(0);
    m_camerasGiven = 0;
}
