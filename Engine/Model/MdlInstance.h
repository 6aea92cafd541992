// MdlInstance.h: the model instance record behind an HModel: a skeleton and a geometry file record paired
// with the instance's placement, opacity, textures, action-point states and graphics objects; its build into
// a graphics model, its rebuild with new geometry, and its destruction. The game thread; only the reference
// count changes atomically.
#pragma once

#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrLightning.h"
#include "Engine/Gr/GrStreak.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Model/ModelSound.h"

#include <limits>
#include <vector>

class MdlInstance;
struct MdlMtlSet;

constexpr float MDL_NOT_POSED = std::numeric_limits<float>::infinity();

struct MdlActionPointState {
    MathVec3 position{MDL_NOT_POSED, MDL_NOT_POSED, MDL_NOT_POSED};
    MathVec3 direction{};
    uint32_t word = 1;
    uint32_t updateWord = 0;
    std::vector<MdlInstance*> children; // each holds one reference
};

struct MdlSequenceSlot {
    uint32_t playFlags = 0;
    int32_t time = 0;
    const uint8_t* sequence = nullptr; // a 23-byte record of the skeleton, or null
};

// An overlay: a sequence played beside slot A on one node.
struct MdlOverlay {
    MdlSequenceSlot slot;
    uint32_t node;
    float weight;
};

struct MdlAttachedSound {
    HModelSound sound;
    MathVec3 offset;
};

// A particle cloud of the instance and whether its emitters emit.
struct MdlCloudState {
    uint32_t emit = 1;
    HGrCloud cloud = nullptr;
};

// What each frame's cloth step needs of a cloth record.
struct MdlClothStepValues {
    unsigned rigidness; // the solver's iterations
    float weight;       // scales gravity, divides the wind
};

struct MdlSoundValue {
    uint32_t key;
    int32_t value;
};

class MdlInstance : public CRefObject {
public:
    // Construction: takes a user on both records, one state per action point, the first sequence.
    MdlInstance(MdlSkeletonFile* skeleton, MdlGeometryFile* geometry, uint32_t flags,
                const MathVec3* position);
    ~MdlInstance() override;

    MdlGeometryFile* m_geom;
    MdlSkeletonFile* m_skel;
    bool m_ownsSkeleton = false; // a private copy (ModelCreateFromSkeleton) made for this instance
    bool m_ownsGeometry = false; // the combined geometry of a skeleton model
    MathVec3 m_position;
    MathVec3 m_forward{0, 1, 0};
    MathVec3 m_up{0, 0, -1};
    float m_scale = 1;
    HGrModel m_grModel = nullptr;
    HGrModel m_grEffectModel = nullptr;
    uint32_t m_effectModelKind = 0; // the diagnostic model's kind (MdlEffectModel.h), 0 none
    uint32_t m_impostorId = 0;
    float m_impostorDistSq = std::numeric_limits<float>::infinity();
    unsigned m_childCount = 0;
    MdlSequenceSlot m_seqSlot, m_blendSlot;
    int32_t m_blendElapsed = 0, m_blendDuration = 0, m_blendRampIn = 0, m_blendRampOut = 0;
    float m_blendWeight = 0;
    std::vector<MdlOverlay> m_overlays; // ascending node order
    uint32_t m_fadeStart = 0;           // module clock when the textures were first ready
    std::vector<HGrLight> m_iLights;
    std::vector<MdlCloudState> m_iClouds; // one per particle cloud of the geometry
    // Cloths: submodels after the particle clouds.
    std::vector<HGrCloth> m_iCloths;
    std::vector<MdlClothStepValues> m_clothSteps;
    int32_t m_emitterTicks = 0;           // gathered until the clouds next advance
    std::vector<HGrLightning> m_iLightnings;
    std::vector<HGrStreak> m_iStreaks;
    std::vector<MdlActionPointState> m_actionPoints;
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    uint8_t m_renderModes[MODEL_MAX_RENDER_MODES] = {}; // descending, 0 for an empty place
    uint32_t m_visBits = ~0u;
    uint32_t m_alpha = 255;
    uint32_t m_drawAlpha = 255;
    uint32_t m_flags;
    uint32_t m_stateFlags = 0;
    std::vector<MdlSoundValue> m_soundValues;
    std::vector<MdlAttachedSound> m_attachedSounds;
    std::vector<MdlAttachedSound> m_sounds; // started by sequence events
    uint32_t m_materialParams[4][4] = {};
    // What the components without a file material draw with; made when one first needs it
    // (MdlInstanceFallbackMaterial).
    mutable HGrMaterial m_fallbackMtl = nullptr;
    MdlMtlSet* m_iOpaqueMtls = nullptr;  // requested with the render-mode key and the instance flags
    MdlMtlSet* m_alphaMtls = nullptr;    // key 1, drawn while fading
    unsigned m_debugMode = 0;
};

// m_stateFlags.
enum : uint32_t {
    MDL_STATE_LEVEL1 = 0x1,
    MDL_STATE_FADE_PENDING = 0x10,
    MDL_STATE_TEXTURES_READY = 0x20,
};

// A new instance of two file records (each gains a user) built at position, behind a new handle.
HModel MdlCreateFromFiles(MdlSkeletonFile* skeleton, MdlGeometryFile* geometry, uint32_t flags,
                          const MathVec3* position);
// The graphics geosets of the geometry's three detail levels, made once and shared by every user.
void MdlMakeLevelGeosets(MdlGeometry* geometry);

// The instance behind a handle; a null or foreign handle asserts (what).
MdlInstance* MdlInstanceFromHandle(HModel model, const char* what);

// The link steps of ModelLink on instances (also for children a model spawns while it is built).
void MdlInstanceLink(MdlInstance* parent, uint32_t id, MdlInstance* child, uint32_t flags);
// Builds the graphics side; an instance whose files are not valid gets the white placeholder cylinder.
void MdlInstanceBuild(MdlInstance* instance);
// Gives a skeleton instance the geometry of the named files (one part is taken as it stands) and builds it.
// classFlags (count words, or null) receives each part's class flags (0 for a part not loaded).
void MdlInstanceSetGeometry(MdlInstance* instance, unsigned count, const wchar* const* names,
                            uint32_t* classFlags = nullptr);
// The alpha step (mode 1) or the fade step (mode 0), passed on to children that follow alpha.
void MdlInstanceSetOpacity(MdlInstance* instance, uint32_t value, unsigned mode);
// The colour of the instance's parts: material parameter 3 with the drawn opacity as alpha (ARGB).
uint32_t MdlInstanceBaseColor(const MdlInstance& instance);
// Gives every geoset submodel its material again.
void MdlInstanceApplyMaterials(MdlInstance* instance);
// The plain white material of the instance's components that have no file material, made on first use.
HGrMaterial MdlInstanceFallbackMaterial(const MdlInstance* instance);
// The world position of a point given in the instance's own axes.
MathVec3 MdlInstancePlace(const MdlInstance* instance, const MathVec3& local);

// Makes the instance's particle clouds and lightnings from the geometry's records; false with an Error line
// when the graphics core refuses one (the caller closes what was made).
bool MdlMakeEffects(MdlInstance* instance);
// Closes the particle clouds and lightnings.
void MdlCloseEffects(MdlInstance* instance);
// Gives the clouds and lightnings whose material asks for it (second engine word bit 0x1) the colour track
// of the material's animation key as their colour ramp over age.
void MdlSetEffectRamps(MdlInstance* instance);

// Makes the instance's cloths from the geometry's expanded records; false with an Error line (naming
// shownName) when a record does not read or the graphics core refuses one (the caller closes what was made).
bool MdlMakeCloths(MdlInstance* instance, const wchar* shownName);
void MdlCloseCloths(MdlInstance* instance);
// The per-frame cloth step: the resolution follows the detail level (unless flags has MODEL_UPDATE_NO_LOD),
// then each cloth is stepped by ticks with the wind and gravity.
void MdlClothStep(MdlInstance* instance, int32_t ticks, uint32_t flags);

// Combines the parts into the instance's geometry on its own copy of the skeleton (made from the shared
// record, with copies of its animation files, whose node lists shrink with it); false with an Error line
// when the skeleton does not read again.
bool MdlInstanceCombine(MdlInstance* instance, const std::vector<MdlGeometryFile*>& parts);
// Deletes a private skeleton copy and its animation-file copies (not its parent).
void MdlDeleteSkeletonCopy(MdlSkeletonFile* copy);

// The name of a sound or child model that a skeleton file lists, as it is opened.
std::u16string MdlSkeletonFileName(const MdlSkeletonFile& skeleton, const std::u16string& name);

// Live instances, for the file cache and tests.
unsigned MdlInstanceLiveCount();
// The keep-unused switch: 0 deletes every unused file record when the last instance goes.
void MdlSetKeepUnused(unsigned keep);

// Placeholder cylinder of an instance that cannot be built.
constexpr float MDL_PLACEHOLDER_RADIUS = 36;
constexpr float MDL_PLACEHOLDER_HEIGHT = 72;
constexpr unsigned MDL_PLACEHOLDER_SIDES = 4;

// Accessors of the expanded records the instance reads.
uint32_t MdlActionPointId(const MdlSkeleton& skeleton, unsigned index);
int32_t MdlSequenceStart(const uint8_t* sequence);
int32_t MdlSequenceEnd(const uint8_t* sequence);
uint32_t MdlSequenceId(const uint8_t* sequence);
uint32_t MdlSequenceLoopStart(const uint8_t* sequence); // ticks after the start
unsigned MdlSequenceSkelIndex(const uint8_t* sequence); // 0: the skeleton's own tracks, k: its k-th file
