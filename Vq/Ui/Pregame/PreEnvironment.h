// PreEnvironment.h: the 3D sets behind the pregame screens (the four chapters chosen by "PregameScene"): a
// scene model with its animation, props, a global light and haze, post-processing, a flock of birds, water
// with reflections, wind, the spot where the characters stand, and for the first chapter a scripted camera
// flight for the log-in view. The pregame scene creates one, loads and activates it, focuses the shown
// character on it and renders it every frame. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrLight.h"

#include <cstdint>

class UiChModel; // Vq/Ui/Char/UiChModel.h: the pregame character model

class PreEnvironment {
public:
    PreEnvironment() = default;
    PreEnvironment(const PreEnvironment&) = delete;
    PreEnvironment& operator=(const PreEnvironment&) = delete;

    // Unloads when loaded, then deletes this object; the pointer is gone afterwards.
    virtual void Release();
    // Puts the model view at the origin looking along +y, returns post-processing to rest, then loads.
    virtual void Load();
    // Asserts "m_loaded".
    virtual void Activate();
    // Draws the set for elapsed seconds from eye towards lookAt.
    virtual void Render(float elapsed, const MathVec3& eye, const MathVec3& lookAt);
    // The character the set shows (not owned; null: none).
    virtual void SetFocus(UiChModel* model);
    virtual HGrLightZone GetLightZone() = 0;                             // null: the shared character lights
    virtual void GetPlacement(MathVec3* position, MathVec3* facing) = 0; // either may be null
    virtual uint32_t HasFixedProjection() { return 0; }
    virtual uint32_t GetTexMode() { return 1; } // the model engine's texture mode the set needs
    // 1 with the log-in flight's eye, look-at and field of view (radians) after advancing it by time seconds;
    // 0 (outputs untouched) when the set has no flight.
    virtual uint32_t GetLoginCamera(float time, MathVec3* eye, MathVec3* lookAt, float* fov);

    UiChModel* FocusedModel() const { return m_focused; }
    bool IsLoaded() const { return m_loaded != 0; }

protected:
    virtual ~PreEnvironment() = default;
    virtual void OnLoad() = 0;
    virtual void OnUnload() = 0;
    virtual void OnActivate() = 0;
    virtual void OnRender(float elapsed, const MathVec3& eye, const MathVec3& lookAt) = 0;
    virtual void OnFocus(UiChModel* model) { (void)model; }
    virtual uint32_t OnLoginCamera(float time, MathVec3* eye, MathVec3* lookAt, float* fov);

private:
    UiChModel* m_focused = nullptr;
    uint32_t m_loaded = 0;
};

// The set for a value of "PregameScene": 0 to 2 the first three chapters, any other value the fourth. The
// caller releases it.
PreEnvironment* PreEnvironmentCreate(uint32_t scene);

// Sets the model view (level of detail and sorting) from the current camera: the world point at the screen
// centre on the near plane, looking along the ray through the screen centre.
void PreEnvironmentSetModelView();

// What the sets and the pregame camera ask of a character model and of the shared character lights
// (Vq/Ui/Char/UiChModel.h, Vq/Ui/UiCharModel.h). Tests replace them; a null model is never passed.
struct PreModelCalls {
    void (*collectRenderList)(UiChModel* model, TArray<HGrModel>* list); // appends its drawable parts
    float (*getScale)(UiChModel* model);
    // Appends the model's action points with id (nothing while it is not loaded).
    void (*getActionPoints)(UiChModel* model, uint32_t id, TArray<MathVec3>* positions,
                            TArray<MathVec3>* facings);
    // The two reference heights and the height; zeros while the model is not built.
    void (*getHeightRange)(UiChModel* model, float references[2], float* height);
    // The height alone, cheap enough for every frame; 0 while the model is not built and drawn.
    float (*getHeight)(UiChModel* model);
    void (*acquireLights)();
    void (*releaseLights)();
    void (*applyLights)(unsigned count, const HGrModel* models);
};
// The calls in force; tests replace them with PreSetModelCallsForTest (null: the real ones).
const PreModelCalls& PreModel();
void PreSetModelCallsForTest(const PreModelCalls* calls);

// Content file ids, animation ids and action point ids of the sets.
enum : uint32_t {
    PRE_CH1_SCENE = 386733,
    PRE_CH1_BIRDS = 386736,
    PRE_CH1_CAMERA_RIG = 386737,
    PRE_CH1_PLACEMENT_RIG = 386738,
    PRE_CH1_SLOW_PROP = 386743,
    PRE_CH2_SCENE = 386797,
    PRE_CH2_SPOT = 164374,
    PRE_CH2_SPOT_SCALED = 386747,
    PRE_CH2_BIRDS = 164367,
    PRE_CH2_SKY = 386815,
    PRE_CH3_SCENE = 164364,
    PRE_CH3_PROP_1 = 229377,
    PRE_CH3_PROP_2 = 229431,
    PRE_CH3_SPOT = 164374,
    PRE_CH3_SPOT_SCALED = 164377,
    PRE_CH3_TARGET_PROP_1 = 229360,
    PRE_CH3_TARGET_PROP_2 = 229361,
    PRE_CH3_BIRDS = 164367,
    PRE_CH3_SKY = 301044,
    PRE_CH4_SCENE = 301007,
    PRE_CH4_FOCUS_PROP = 301072,
    PRE_CH4_PROP_1 = 300852,
    PRE_CH4_PROP_2 = 300851,
    PRE_CH4_SCALED_PROP = 164377,
    PRE_CH4_PROP_3 = 301016,
    PRE_CH4_PROP_4 = 301026,
    PRE_CH4_TARGET_PROP = 229360,
    PRE_CH4_SKY = 301069,
    PRE_WATER_PATTERN = 154525,
    PRE_WATER_PERTURBATION = 157020,

    PRE_ANIM_BIRD = 0x9D32401F,
    PRE_ANIM_FLOCK = 0x3049478F,
    PRE_ANIM_CAMERA_FLIGHT = 0x300016BD,
    PRE_ANIM_PLACEMENT = 0x3001B0A7,
    PRE_POINT_BIRD_A = 0x5F84D798, // also chapter 1's placement points
    PRE_POINT_BIRD_B = 0x23EDD3,
    PRE_POINT_PLACEMENT = 0x8EBF,
    PRE_POINT_FOCUS_PROP = 0x9A20,
};

constexpr unsigned PRE_BIRD_MODELS = 10;
constexpr unsigned PRE_CH1_PLACEMENT_INDEX = 3;  // the fourth placement point of chapter 1's rig
constexpr float PRE_CH4_FOCUS_PROP_HEIGHT = 60;  // above a model without a focus point
constexpr unsigned PRE_POSTPROC_TARGET = 6;      // the post-processing target the render-target props show
constexpr unsigned PRE_TARGET_BLIT_SLOT = 5;

// ---- Placement arithmetic (PreEnvironment.cpp), shared by the sets and fuzzed ------------------------------

// A facing flattened onto the ground (z = 0) and made unit length; (0, 1, 0) when nothing of it is left or it
// is not finite.
MathVec3 PreFlatFacing(const MathVec3& facing);
// The birds' places from a flock rig's points: positions and facings (parallel lists; a missing facing
// counts as zero) become at most PRE_BIRD_MODELS places with flat facings, skipping points whose position is
// not finite. Returns how many were placed.
unsigned PreFlockPlaces(const TArray<MathVec3>& positions, const TArray<MathVec3>& facings,
                        MathVec3 places[PRE_BIRD_MODELS], MathVec3 facingsOut[PRE_BIRD_MODELS]);
// The characters' spot from point index of a rig's points: its position and flat facing. Without that
// point, or with a position that is not finite: the origin facing +y, false.
bool PrePlacementFromPoints(const TArray<MathVec3>& positions, const TArray<MathVec3>& facings, unsigned index,
                            MathVec3* position, MathVec3* facing);
// The wind after time seconds of the set's clock: 5.6 along a direction that turns with two sines.
MathVec3 PreWindAt(float time);
// The direction of a light at elevation and azimuth (radians): (cos e cos a, cos e sin a, sin e).
MathVec3 PreLightDirection(float elevation, float azimuth);
// An opaque ARGB colour from three bytes r, g, b.
constexpr uint32_t PreArgb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
}
