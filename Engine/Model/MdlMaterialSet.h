// MdlMaterialSet.h: per geometry record, a cache of material sets: the complete array of graphics materials
// for one (key, blit textures, creation flags), shared by every instance that asks for the same and counted;
// unreferenced sets wait on a free list for 1,000,000 model ticks. The instance's render modes, debug mode,
// tint and effect constants, which pick and colour its sets. The game thread.
#pragma once

#include "Engine/Model/MdlMaterial.h"

#include <memory>
#include <utility>
#include <vector>

class MdlInstance;
struct MdlGeometryFile;

// Set keys besides render-mode keys.
constexpr uint32_t MDL_SET_ALPHA = 1;
constexpr uint32_t MDL_SET_KIND2 = 2;
constexpr uint32_t MDL_SET_MIP_VIEW = 0xFFFFFFFF;
constexpr uint32_t MDL_SET_FLAT = 0xFFFFFFFE;
constexpr int32_t MDL_SET_LINGER_TICKS = 1000000;
constexpr uint32_t MDL_RESULT_MATERIALS_DIRTY = 0x20000000;

struct MdlGeometryMaterials;

struct MdlMtlSet {
    MdlGeometryMaterials* owner;
    uint32_t key;
    HGrTexture textures[MODEL_NUM_TEX_SLOTS]; // compared by handle value; not referenced
    uint32_t creationFlags;
    uint32_t resultFlags = 0;
    std::vector<HGrMaterial> mtls;                     // layered materials first, then binary ones
    std::vector<std::pair<unsigned, unsigned>> ranges; // per material: [start, end) of animConstants
    std::vector<const AmetBinaryEntry*> entries;       // per material, null for layered ones
    std::shared_ptr<const AmetFile> effectFile;        // keeps the entries alive
    std::vector<uint32_t> animConstants;               // indices of binary-material constants
    unsigned refCount = 1;
    int32_t releaseTime = 0;
    bool onFreeList = false;
};

// What a geometry record keeps for its materials: its textures and its sets (oldest use first).
struct MdlGeometryMaterials {
    MdlGeometryMaterials() = default;
    MdlGeometryMaterials(const MdlGeometryMaterials&) = delete;
    MdlGeometryMaterials& operator=(const MdlGeometryMaterials&) = delete;
    ~MdlGeometryMaterials(); // destroys every set (all must be unreferenced)
    MdlFileTextures textures;
    std::vector<MdlMtlSet*> sets;
};

// The geometry's material record, made on first use.
MdlGeometryMaterials* MdlGeometryMaterialsGet(MdlGeometry* geometry);

// Puts the set for (key, blitTexs, creation flags from *flags) into *slot, releasing what it held, and
// moves the result flags of the old set out of *flags and those of the new one in.
void ModelMtlSetRequest(MdlGeometryFile* file, uint32_t key, const HGrTexture* blitTexs,
                        uint32_t effectTransform, MdlMtlSet** slot, uint32_t* flags);
void ModelMtlSetRelease(MdlMtlSet* set);
void ModelMtlSetDestroy(MdlMtlSet* set);
// Advances the sets' clock by ticks and destroys the sets unused for 1,000,000 ticks (all of them when the
// clock turns negative).
void ModelMtlSetSweep(int32_t ticks);
// Destroys every unused set.
void ModelMtlSetFreeUnused();
// Sets alive and sets on the free list, for tests and benchmarks.
unsigned ModelMtlSetCount();
unsigned ModelMtlSetFreeCount();
// The sets' clock (ticks since it last started from 0).
int32_t ModelMtlSetClock();

// The render-mode key of four descending ids.
uint32_t MdlRenderModeKey(const uint8_t modes[4]);

// The instance side: requests both sets (build and blit-texture changes), releases them, gives every
// submodel its material, colours and constants.
// scratchFromFlags: the alpha set's scratch word starts as a copy of the instance flags, else 0.
void MdlInstanceRequestMaterials(MdlInstance* instance, bool scratchFromFlags);
void MdlInstanceReleaseMaterials(MdlInstance* instance);
// The set the instance draws with now: the opaque one in the debug colour or at full opacity, else the
// alpha set (when it has one).
const MdlMtlSet* MdlInstanceDrawSet(const MdlInstance* instance);
// The material submodel i draws with now: its file material in the set drawn with; null without sets, for
// parts that name no material (cloths, streak groups) and, with an Error line, for an index past the set.
HGrMaterial MdlInstanceSubmodelMaterial(const MdlInstance* instance, unsigned submodel);
// The submodels of the instance's graphics model: geosets, particle clouds, cloths, lightnings, streak groups.
unsigned MdlInstanceSubmodelCount(const MdlInstance* instance);
void ModelMtlApplyTint(MdlInstance* instance);
void ModelMtlApplyEffectConstants(MdlInstance* instance, const MdlMtlSet* set);
// 1 when every geoset's material of the opaque set is loaded (at once while textures are held).
unsigned ModelMtlAreLoaded(const MdlInstance* instance);
// The same as the animation update's readiness check (MdlSetMaterialsReadyCheck).
bool MdlMaterialsLoadedCheck(const MdlInstance* instance);
// The render modes changed: request the opaque set with the new key and apply it. A mode just added also
// re-applies the tint and sets the projected texture transform its effect asks for.
void MdlInstanceRenderModesChanged(MdlInstance* instance, bool added);
// The debug colour of n parts (ARGB).
uint32_t MdlDebugColor(unsigned parts);
