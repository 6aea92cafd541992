// PreEnvironmentLocal.h: what the four chapter sets share: their draw lists, global light, models, placement,
// wind, flock and water, and the chapters' classes for PreEnvironmentCreate and the tests.
#pragma once

#include "Vq/Ui/Pregame/PreEnvironment.h"

#include "Engine/Map/MapWater.h"
#include "Engine/Model/ModelApi.h"

#include <initializer_list>
#include <vector>

// Creation flags of the sets' models.
constexpr uint32_t PRE_MODEL_FLAGS = 0x22;
constexpr uint32_t PRE_MODEL_FLAGS_SKY = 0xA2; // chapter 1's models and every sky
constexpr uint32_t PRE_MODEL_FLAGS_CH1_BIRD = 0x2;

// The atmosphere of a chapter: global light, haze and the post-processing it starts with.
struct PreAtmosphere {
    uint8_t light[3];
    float intensity;
    uint8_t ambient[3];
    float ambientIntensity;
    float elevation, azimuth;
    uint32_t haze; // the haze colour word as the device takes it
    float hazeStart, hazeEnd;
    float hazeMin, hazeMax;
    float bloom;
    bool baseTint; // base tint amount 0 with PRE_BASE_TINT, saturation 1
};
constexpr uint32_t PRE_BASE_TINT = PreArgb(67, 156, 247);

// The water of chapters 2 and 3: the factors laid into the water's parameter record.
struct PreWaterLook {
    float patternScale, patternScale2, surfaceScale, fresnel, waveAmplitude, specular, specularSize;
    uint32_t absorptionColor, surfaceColor;
};

// A set's light zone: light A (colour, intensity, ambient colour and intensity, direction) and light B
// (colour, intensity), which follows the global light.
struct PreZoneLights {
    uint8_t a[3];
    float aIntensity;
    uint8_t ambient[3];
    float ambientIntensity;
    MathVec3 aDirection;
    uint8_t b[3];
    float bIntensity;
};

class PreChapter : public PreEnvironment {
public:
    HGrLightZone GetLightZone() override { return m_lightZone; }
    void GetPlacement(MathVec3* position, MathVec3* facing) override;

    // For the tests: what the set holds now.
    HModel BirdModel(unsigned i) const { return i < m_birdCount ? m_birds[i] : nullptr; }
    unsigned BirdCount() const { return m_birdsPlaced; }
    const TArray<HGrModel>& LastDrawList() const { return m_lastDrawList; }
    HGrLight GlobalLight() const { return m_globalLight; }
    HModel OpenedModel(unsigned i) const { return i < m_models.size() ? m_models[i] : nullptr; } // in order
    bool WaterReflected() const { return m_reflected; } // the last render ran the reflection pass
    uint32_t HazeColour() const { return m_atmosphere.haze; } // ARGB; what the set clears its picture to

protected:
    explicit PreChapter(const PreAtmosphere& atmosphere) : m_atmosphere(atmosphere) {}
    ~PreChapter() override;

    // A model of file id at the origin, closed at unload; a file that does not load still gives a model.
    HModel Create(uint32_t fileId, uint32_t flags);
    // Advances model by t and appends what it draws to list (null: a scratch list, nothing drawn).
    static void Advance(HModel model, float t, TArray<HGrModel>* list);
    void CreateGlobalLight();
    void ApplyGlobalLight(); // direction, ambient and diffuse again
    // The zone's two directional lights: A with its ambient at its own direction, B along the global light.
    void CreateZoneLights(const PreZoneLights& lights);
    // The focused model's scale on the scaled spot prop (chapters 2 and 3).
    static void ScaleSpot(HModel spotScaled, UiChModel* model);
    void ApplyHaze();
    void ApplyPostProcessing();
    // Wind: the set's clock moves by t and the model engine feels the wind of that time.
    void UpdateWind(float t);
    // The flock: ten birds and the rig of birdFile, the rig playing with sequence flags rigFlags.
    void LoadFlock(uint32_t birdFile, uint32_t birdFlags, uint32_t rigFlags);
    void RunFlock(float t, TArray<HGrModel>* list);
    // The characters' spot from the first PRE_POINT_PLACEMENT point of scene (advanced by 0 s first).
    void PlaceFromScene(HModel scene);
    // The focused character's drawable parts into list.
    void CollectFocused(TArray<HGrModel>* list);
    // Both lists get the current camera, go through post-processing and are emptied.
    void DrawThroughPostProcessing(float t);
    // Blit slot 5 of each model shows post-processing target 6 whenever that target changed.
    void ShowPostProcTarget(std::initializer_list<HModel> models);
    // The sky model into list with the view moved so that eye stands over the origin (optionally mirrored
    // in z = 0); the view is set back to eye -> lookAt (mirrored likewise) afterwards.
    void AddSky(HModel sky, float t, const MathVec3& eye, const MathVec3& lookAt, bool mirrored,
                TArray<HGrModel>* list);
    // Closes every model, light, zone and water of the set.
    void CloseAll();

    // Water (chapters 2 and 3).
    void CreateWater();
    // The reflection pass (mirrored in z = 0) into the water: true when the water showed and the pass ran.
    bool ReflectWater(float t, const MathVec3& eye, const MathVec3& lookAt, const PreWaterLook& look, HModel sky);
    // The set's scene models (without the sky) advanced by t into list: both passes of chapters 2 and 3.
    virtual void DrawScene(float t, TArray<HGrModel>* list) {
        (void)t;
        (void)list;
    }

    const PreAtmosphere& m_atmosphere;
    TArray<HGrModel> m_drawList, m_drawList2;
    unsigned m_camerasGiven = 0; // the first entries of m_drawList that have their camera already
    HGrLight m_globalLight = nullptr;
    HGrLightZone m_lightZone = nullptr;
    std::vector<HGrLight> m_zoneLights;
    std::vector<HModel> m_models;
    MathVec3 m_position = {0, 0, 0}, m_facing = {0, 0, 0};
    float m_windTime = 0;
    // Flock.
    HModel m_flockRig = nullptr;
    HModel m_birds[PRE_BIRD_MODELS] = {};
    unsigned m_birdCount = 0, m_birdsPlaced = 0;
    TArray<MathVec3> m_birdPositions, m_birdFacings;
    MapWater* m_water = nullptr;
    HGrTexture m_shownTarget = nullptr; // the post-processing target the render-target props show
    TArray<HGrModel> m_lastDrawList;   // a copy of the last main pass's draw list, for the tests
    bool m_holdsLights = false;
    bool m_flockLogged = false;
    bool m_reflected = false;
};

class PreChapter1 final : public PreChapter {
public:
    PreChapter1();
    uint32_t HasFixedProjection() override { return 1; }
    uint32_t GetTexMode() override { return 0; }

private:
    void OnLoad() override;
    void OnUnload() override;
    void OnActivate() override;
    void OnRender(float elapsed, const MathVec3& eye, const MathVec3& lookAt) override;
    uint32_t OnLoginCamera(float time, MathVec3* eye, MathVec3* lookAt, float* fov) override;

    HModel m_scene = nullptr, m_cameraRig = nullptr, m_placementRig = nullptr, m_slowProp = nullptr;
};

class PreChapter2 final : public PreChapter {
public:
    PreChapter2();
    uint32_t GetTexMode() override { return 0; }

private:
    void OnLoad() override;
    void OnUnload() override;
    void OnActivate() override;
    void OnRender(float elapsed, const MathVec3& eye, const MathVec3& lookAt) override;
    void OnFocus(UiChModel* model) override;
    void DrawScene(float t, TArray<HGrModel>* list) override;

    HModel m_scene = nullptr, m_spot = nullptr, m_spotScaled = nullptr, m_sky = nullptr;
};

class PreChapter3 final : public PreChapter {
public:
    PreChapter3();

private:
    void OnLoad() override;
    void OnUnload() override;
    void OnActivate() override;
    void OnRender(float elapsed, const MathVec3& eye, const MathVec3& lookAt) override;
    void OnFocus(UiChModel* model) override;
    void DrawScene(float t, TArray<HGrModel>* list) override;

    HModel m_scene = nullptr, m_props[2] = {}, m_spot = nullptr, m_spotScaled = nullptr, m_targets[2] = {},
           m_sky = nullptr;
};

class PreChapter4 final : public PreChapter {
public:
    PreChapter4();
    // Where the focus prop stands now, for the tests.
    MathVec3 FocusPropPosition() const { return m_focusPropPosition; }

private:
    void OnLoad() override;
    void OnUnload() override;
    void OnActivate() override;
    void OnRender(float elapsed, const MathVec3& eye, const MathVec3& lookAt) override;
    void OnFocus(UiChModel* model) override;

    HModel m_scene = nullptr, m_focusProp = nullptr, m_props[4] = {}, m_scaledProp = nullptr,
           m_targetProp = nullptr, m_sky = nullptr;
    MathVec3 m_focusPropPosition = {0, 0, 0};
};
