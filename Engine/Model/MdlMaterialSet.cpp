// MdlMaterialSet.cpp: the material-set cache of geometry records and its free list, and the instance's use
// of its two sets (opaque and alpha): render modes, debug modes, tint and effect constants.
#include "Engine/Model/MdlMaterialSet.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlInstance.h"

#include <algorithm>
#include <cstring>

namespace {

// Shares built material sets between instances of a geometry record and keeps them for a while
// after their last user lets go. A request finds a matching set or builds one, then swaps it into
// the instance's slot; a release that brings the count to zero queues the set here. A queued set
// stays linked in its owner's list as well, so a later request can still find and revive it.
// Sweeping by the clock destroys what has lingered too long.
std::vector<MdlMtlSet*> s_freeList; // oldest release first
int32_t s_clock = 0;
unsigned s_setCount = 0;

// The result is part of what FindSet compares, so requests that differ in one of these bits get
// separate sets. Flag 0x20 or a nonzero texture hold count drops the wait for textures; flags
// 0x60, for example, give 0x1000 alone.
uint32_t CreationFlags(uint32_t flags) {
    uint32_t creation = (flags & 0x20) || ModelTexHoldCount() ? 0 : GR_MATERIAL_WAIT_FOR_TEXTURES;
    if (flags & 0x40) creation |= 0x1000;
    if (flags & 0x80) creation |= 0x100;
    if (flags & 0x100) creation |= 0x800;
    return creation;
}

// Sets with a zero count match too. All texture slots are compared handle by handle, null entries
// included, because the materials were built from those textures.
MdlMtlSet* FindSet(MdlGeometryMaterials* owner, uint32_t key, const HGrTexture* textures, uint32_t creation) {
    for (MdlMtlSet* set : owner->sets)
        if (set->key == key && set->creationFlags == creation &&
            std::equal(textures, textures + MODEL_NUM_TEX_SLOTS, set->textures))
            return set;
    return nullptr;
}

// The set must be on the list: erasing at end() is undefined. Callers make sure of it by testing
// for a zero count or the onFreeList mark.
void TakeOffFreeList(MdlMtlSet* set) {
    s_freeList.erase(std::find(s_freeList.begin(), s_freeList.end(), set));
    set->onFreeList = false;
}

// The constants a binary material's range covers: with an entry its animated ones, else all of them.
void AddConstants(MdlMtlSet* set, const MdlGeometry& geometry, unsigned binary, const AmetBinaryEntry* entry,
                  bool alphaSet) {
    const MdlBinaryMtl& mtl = geometry.m_binaryMtls[binary];
    const unsigned total = (unsigned)geometry.m_constants.size();
    // Ranges are half-open positions in the set's shared animConstants list: with 3 constants
    // already there and 2 added below, this material gets {3, 5}.
    const unsigned start = (unsigned)set->animConstants.size();
    if (entry) {
        for (size_t c = 0; c < entry->constKind.size(); ++c) {
            if (entry->constKind[c] != AMET_CONST_ANIMATED) continue;
            // An animated constant's value is an offset from the material's first constant. The
            // sum is 64 bits wide so that a huge offset cannot wrap to a small index and pass the
            // check below. Outside the alpha set, an index past the end becomes 0, so each
            // animated constant still takes one place in the range; the alpha set drops it.
            const uint64_t index = (uint64_t)entry->constValue[c] + mtl.firstConst;
            if (index < total)
                set->animConstants.push_back((uint32_t)index);
            else if (!alphaSet)
                set->animConstants.push_back(0);
        }
    } else if (!alphaSet) {
        for (unsigned c = 0; c < mtl.constCount; ++c) set->animConstants.push_back(mtl.firstConst + c);
    }
    // Pushed even when nothing was added, since ranges must keep one element per material, in the
    // order of mtls.
    set->ranges.push_back({start, (unsigned)set->animConstants.size()});
}

void BuildMipView(MdlMtlSet* set, const MdlMtlContext& ctx, MdlGeometryMaterials* owner,
                  const MdlGeometry& geometry) {
    // The mip-view textures belong to the geometry's record, not to the set, so they are loaded
    // once and reused by later sets. This has to come before the builders, which read the same
    // record through ctx.textures.
    if (owner->textures.mipView.empty())
        for (const std::u16string& name : geometry.m_textureNames)
            owner->textures.mipView.push_back(ModelTexLoadMipView(ctx.modelName, name.c_str()));
    for (const MdlLayeredMtl& mtl : geometry.m_layeredMtls) {
        set->mtls.push_back(ModelMtlBuildMipView(ctx, mtl));
        set->ranges.push_back({0, 0});
    }
    for (unsigned i = 0; i < geometry.m_binaryMtls.size(); ++i) {
        set->mtls.push_back(ModelMtlBuildBinaryMipView(ctx, i));
        AddConstants(set, geometry, i, nullptr, false);
    }
}

// Fills mtls, entries and ranges as parallel arrays, layered materials first and binary ones after
// them. With 3 layered materials, binary material 1 sits at index 4, and the material numbers in
// geosets use this same numbering.
void Build(MdlMtlSet* set, const MdlMtlContext& ctx, MdlGeometryMaterials* owner) {
    const MdlGeometry& geometry = *ctx.geometry;
    const size_t count = geometry.m_layeredMtls.size() + geometry.m_binaryMtls.size();
    set->mtls.reserve(count);
    // Sized up front with nulls because only binary materials replaced by an effect get an entry;
    // every other index must read as null.
    set->entries.assign(count, nullptr);
    if (set->key == MDL_SET_MIP_VIEW) {
        BuildMipView(set, ctx, owner, geometry);
        return;
    }
    // This kind and the mip view return before effectFile is set, so no effect constants are
    // applied from them.
    if (set->key == MDL_SET_FLAT) {
        // Each element needs a handle of its own, because destroying the set closes every one.
        for (size_t i = 0; i < count; ++i) set->mtls.push_back(ModelTexFallbackDup(MDL_MTL_PLAIN));
        set->ranges.assign(count, {0, 0});
        return;
    }
    set->effectFile = ctx.effects->file;
    for (const MdlLayeredMtl& mtl : geometry.m_layeredMtls) {
        if (set->key == MDL_SET_ALPHA)
            set->mtls.push_back(ModelMtlBuildAlpha(ctx, mtl, &set->resultFlags));
        else if (set->key == MDL_SET_KIND2)
            set->mtls.push_back(ModelMtlBuildKind2(ctx, mtl));
        else
            set->mtls.push_back(ModelMtlBuildLayered(ctx, mtl, set->key, &set->resultFlags));
        set->ranges.push_back({0, 0});
    }
    const size_t layered = geometry.m_layeredMtls.size();
    for (unsigned i = 0; i < geometry.m_binaryMtls.size(); ++i) {
        const AmetBinaryEntry* entry = nullptr;
        set->mtls.push_back(ModelMtlBuildBinary(ctx, i, set->key, &entry));
        set->entries[layered + i] = entry;
        if (set->key == MDL_SET_KIND2)
            set->ranges.push_back({0, 0});
        else
            AddConstants(set, geometry, i, entry, set->key == MDL_SET_ALPHA);
    }
    if (set->key == MDL_SET_ALPHA) set->resultFlags |= MDL_RESULT_MATERIALS_DIRTY;
    if (set->key != MDL_SET_ALPHA && set->key != MDL_SET_KIND2 && set->effectFile) {
        // For the remaining kinds the key is itself the effect to look up; a negative result means
        // the file has no such effect.
        const int at = AmetFindEffect(*set->effectFile, set->key);
        if (at >= 0 && (set->effectFile->effects[at].flags & AMET_EFFECT_COLOR_SUBMODELS))
            set->resultFlags |= MDL_RESULT_COLOR_SUBMODELS;
    }
}

} // namespace

// Destroying a set unlinks it from this vector, which is what ends the loop. All sets must have
// been released by now, since a nonzero count asserts.
MdlGeometryMaterials::~MdlGeometryMaterials() {
    while (!sets.empty()) ModelMtlSetDestroy(sets.back());
}

void MdlGeometryMaterialsDelete::operator()(MdlGeometryMaterials* materials) const {
    delete materials;
}

// Creates the record on first use. The geometry keeps ownership, so callers must not delete the
// pointer.
MdlGeometryMaterials* MdlGeometryMaterialsGet(MdlGeometry* geometry) {
    if (!geometry->m_materials) geometry->m_materials.reset(new MdlGeometryMaterials);
    return geometry->m_materials.get();
}

void ModelMtlSetRequest(MdlGeometryFile* file, uint32_t key, const HGrTexture* blitTexs,
                        uint32_t effectTransform, MdlMtlSet** slot, uint32_t* flags) {
    if (!blitTexs) ASSERT_TEXT("blitTexs");
    if (!ModelTexIsStarted()) ModelTexStartup();
    MdlGeometry& geometry = file->m_geometry;
    MdlGeometryMaterials* owner = MdlGeometryMaterialsGet(&geometry);
    // Taken from the caller's flags before the result flags are exchanged at the end of the
    // request.
    const uint32_t creation = CreationFlags(*flags);
    MdlMtlSet* set = FindSet(owner, key, blitTexs, creation);
    if (set) {
        // A zero count means the set is waiting on the free list; it must leave before it is used
        // again, or a sweep would destroy it while in use.
        if (!set->refCount) TakeOffFreeList(set);
        ++set->refCount;
    } else {
        set = new MdlMtlSet{owner, key, {}, creation};
        std::copy(blitTexs, blitTexs + MODEL_NUM_TEX_SLOTS, set->textures);
        const MdlMtlContext ctx = {&geometry,
                                   file->m_name.c_str(),
                                   &owner->textures,
                                   blitTexs,
                                   &ModelEffectsGet(ModelEffectsSelect(geometry.m_geometryFlags)),
                                   effectTransform,
                                   creation};
        // The set is linked only once it is fully built, so a search of the owner's list never
        // meets a half-filled one.
        Build(set, ctx, owner);
        owner->sets.push_back(set);
        ++s_setCount;
    }
    // The old set is released after the new reference is taken. When both are the same set, the
    // count goes from 1 to 2 and back to 1 instead of touching the free list. The old result flags
    // are cleared before the new ones are added, so bits common to both survive.
    if (MdlMtlSet* old = *slot) {
        *flags &= ~old->resultFlags;
        ModelMtlSetRelease(old);
    }
    *flags |= set->resultFlags;
    *slot = set;
}

void ModelMtlSetRelease(MdlMtlSet* set) {
    if (!set->refCount) ASSERT_TEXT("mtl->refCount");
    std::vector<MdlMtlSet*>& sets = set->owner->sets;
    const auto at = std::find(sets.begin(), sets.end(), set);
    if (at == sets.end()) ASSERT_TEXT("m_lMtls.IsLinked(mtl)");
    // Moves the set to the back of its owner's list on every release, not just the last. It stays
    // linked there even when the count reaches zero.
    sets.erase(at);
    sets.push_back(set);
    if (--set->refCount) return;
    // Stamped and appended only on the last release, which keeps the free list ordered by time.
    set->releaseTime = s_clock;
    set->onFreeList = true;
    s_freeList.push_back(set);
}

// Only for sets without users. It takes the set off both lists before deleting it, so loops that
// destroy the front or back element move on by themselves.
void ModelMtlSetDestroy(MdlMtlSet* set) {
    if (set->refCount) ASSERT_TEXT("!refCount");
    for (HGrMaterial material : set->mtls) HandleCloseIfValid(material);
    if (set->onFreeList) TakeOffFreeList(set);
    std::vector<MdlMtlSet*>& sets = set->owner->sets;
    sets.erase(std::find(sets.begin(), sets.end(), set));
    --s_setCount;
    delete set;
}

void ModelMtlSetSweep(int32_t ticks) {
    // Added as unsigned because signed overflow is undefined. Past 0x7FFFFFFF the result turns
    // negative: 0x7FFFFFF0 plus 0x20 gives 0x80000010. The clock then restarts at 0 and all unused
    // sets go at once, as their old stamps would lie far ahead of it.
    s_clock = (int32_t)((uint32_t)s_clock + (uint32_t)ticks);
    if (s_clock < 0) {
        s_clock = 0;
        ModelMtlSetFreeUnused();
        return;
    }
    // Looking at the front is enough, because stamps do not decrease along the list. A set goes as
    // soon as its age equals the linger time.
    while (!s_freeList.empty() && s_clock - s_freeList.front()->releaseTime >= MDL_SET_LINGER_TICKS)
        ModelMtlSetDestroy(s_freeList.front());
}

void ModelMtlSetFreeUnused() {
    while (!s_freeList.empty()) ModelMtlSetDestroy(s_freeList.front());
}

// Counts the sets of all geometry records, those waiting on the free list included.
unsigned ModelMtlSetCount() {
    return s_setCount;
}

int32_t ModelMtlSetClock() {
    return s_clock;
}

unsigned ModelMtlSetFreeCount() {
    return (unsigned)s_freeList.size();
}

uint32_t MdlRenderModeKey(const uint8_t modes[4]) {
    // The first mode lands in the lowest byte, so {1, 2, 0, 0} gives 0x0201 and the order of modes
    // matters. The casts keep a last mode of 128 or more from shifting into the sign bit of an
    // int.
    return (uint32_t)modes[0] | (uint32_t)modes[1] << 8 | (uint32_t)modes[2] << 16 | (uint32_t)modes[3] << 24;
}

uint32_t MdlDebugColor(unsigned parts) {
    // The colour runs from white at 0 through green at 5 and yellow at 10 to red at 15, in steps
    // of 51, a fifth of 255. Larger counts stay red. For example, 3 gives 0xFF66FF66, 7 gives
    // 0xFF66FF00 and 12 gives 0xFFFF9900.
    const unsigned n = std::min(parts, 15u);
    uint32_t r, g, b;
    if (n <= 5) {
        r = b = 255 - 51 * n;
        g = 255;
    } else if (n <= 10) {
        r = 51 * (n - 5);
        g = 255;
        b = 0;
    } else {
        r = 255;
        g = 255 - 51 * (n - 10);
        b = 0;
    }
    return 0xFF000000u | r << 16 | g << 8 | b;
}

namespace {

uint32_t OpaqueKey(const MdlInstance* instance) {
    return MdlRenderModeKey(instance->m_renderModes);
}

// Effects that move their texture use the transform after the skeleton's texture curves (after the reserved
// identity when the geometry keeps one).
uint32_t EffectTransformIndex(const MdlInstance* instance) {
    return (uint32_t)instance->m_skel->m_skeleton.m_curves.size();
}

// Geoset submodels, the only ones that draw with the file's materials here.
unsigned GeosetCount(const MdlInstance* instance) {
    return (unsigned)instance->m_geom->m_geometry.m_geosets.size();
}

const MdlMtlSet* DrawSet(const MdlInstance* instance) {
    // Bit 0x1000 is MDL_RESULT_COLOR_SUBMODELS, merged into the instance's flags from its opaque
    // set; it keeps that set in use even when the instance is partly transparent. Without an alpha
    // set the opaque one is used too, and the result is null if that is missing as well.
    const bool opaque = (instance->m_flags & 0x1000) || instance->m_drawAlpha == 255;
    return opaque || !instance->m_alphaMtls ? instance->m_iOpaqueMtls : instance->m_alphaMtls;
}

void ColorSubmodels(MdlInstance* instance, uint32_t color) {
    if (!instance->m_grModel) return;
    for (unsigned i = 0; i < GeosetCount(instance); ++i)
        GrModelSetSubmodelColor(instance->m_grModel, i, &color);
}

} // namespace

void MdlInstanceRequestMaterials(MdlInstance* instance, bool scratchFromFlags) {
    MdlGeometryFile* file = instance->m_geom;
    MdlGeometryMaterials* owner = MdlGeometryMaterialsGet(&file->m_geometry);
    if (!ModelTexIsStarted()) ModelTexStartup();
    // Must run before the requests, because the builders read the base textures from this record.
    ModelTexLoadFileTextures(file->m_name, file->m_geometry, &owner->textures, instance->m_flags & 0x80,
                             instance->m_blitTexs, instance->m_flags);
    ModelMtlSetRequest(file, OpaqueKey(instance), instance->m_blitTexs, EffectTransformIndex(instance),
                       &instance->m_iOpaqueMtls, &instance->m_flags);
    // The alpha set's result flags end up in this local and are dropped, so m_flags reflects the
    // opaque set alone. Starting from 0 also means that none of the instance's creation bits reach
    // the alpha set.
    uint32_t scratch = scratchFromFlags ? instance->m_flags : 0;
    ModelMtlSetRequest(file, MDL_SET_ALPHA, instance->m_blitTexs, EffectTransformIndex(instance),
                       &instance->m_alphaMtls, &scratch);
}

void MdlInstanceReleaseMaterials(MdlInstance* instance) {
    for (MdlMtlSet** slot : {&instance->m_iOpaqueMtls, &instance->m_alphaMtls}) {
        if (!*slot) continue;
        // Only the opaque set's result flags were ever merged into m_flags, so only they are taken
        // out. Empty slots are skipped, which makes a second call harmless.
        if (slot == &instance->m_iOpaqueMtls) instance->m_flags &= ~(*slot)->resultFlags;
        ModelMtlSetRelease(*slot);
        *slot = nullptr;
    }
}

const MdlMtlSet* MdlInstanceDrawSet(const MdlInstance* instance) {
    return DrawSet(instance);
}

namespace {

constexpr unsigned CLOUD_RECORD_BYTES = 88, LIGHTNING_RECORD_BYTES = 48;

// The file material of a submodel (geosets, particle clouds, cloths, lightnings, streak groups in that
// order): a geoset's head, a cloud's third word, a lightning's second. Cloths and streak groups name none the
// reader places; they keep the instance's fallback.
bool SubmodelMaterialIndex(const MdlInstance* instance, unsigned submodel, unsigned* index) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    // The index is reduced by each group's size in turn until it falls inside one. With 4 geosets,
    // 2 clouds, 1 cloth and 2 lightnings, submodel 8 becomes 4, then 2, then 1: the second
    // lightning, whose material is read at byte 48 + 4 = 52.
    unsigned at = submodel;
    if (at < geometry.m_geosets.size()) {
        *index = geometry.m_geosets[at].material;
        return true;
    }
    at -= (unsigned)geometry.m_geosets.size();
    if (at < instance->m_iClouds.size()) {
        *index = MdlU32(geometry.m_clouds.data + CLOUD_RECORD_BYTES * at + 8);
        return true;
    }
    at -= (unsigned)instance->m_iClouds.size();
    if (at < instance->m_iCloths.size()) return false;
    at -= (unsigned)instance->m_iCloths.size();
    if (at < instance->m_iLightnings.size()) {
        *index = MdlU32(geometry.m_lightnings.data + LIGHTNING_RECORD_BYTES * at + 4);
        return true;
    }
    return false;
}

} // namespace

unsigned MdlInstanceSubmodelCount(const MdlInstance* instance) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    // The groups must match those SubmodelMaterialIndex walks through.
    return (unsigned)(geometry.m_geosets.size() + instance->m_iClouds.size() + instance->m_iCloths.size() +
                      instance->m_iLightnings.size() + instance->m_iStreaks.size());
}

// The handle still belongs to the set, so the caller must not close it. Null tells the caller to
// use the fallback.
HGrMaterial MdlInstanceSubmodelMaterial(const MdlInstance* instance, unsigned submodel) {
    const MdlMtlSet* set = DrawSet(instance);
    unsigned material = 0;
    if (!set || !SubmodelMaterialIndex(instance, submodel, &material)) return nullptr;
    if (material < set->mtls.size()) return set->mtls[material];
    // Why: a lightning's material index is not checked when the file is read; it draws the fallback.
    LogMsg(LOG_ERROR, "MdlInstanceSubmodelMaterial: part %u names material %u of %u", submodel, material,
           (unsigned)set->mtls.size());
    return nullptr;
}

void ModelMtlApplyTint(MdlInstance* instance) {
    float value[3];
    memcpy(value, instance->m_materialParams[0], sizeof(value));
    // Going through a 64-bit integer keeps negative values defined, and the mask then wraps
    // instead of clamping: 0.5 gives 127, but 1.5 gives 382, which is cut to 126.
    auto channel = [](float v) { return (uint32_t)(int64_t)(255.0f * v) & 0xFF; };
    ColorSubmodels(instance,
                   0xFF000000u | channel(value[0]) << 16 | channel(value[1]) << 8 | channel(value[2]));
}

void ModelMtlApplyEffectConstants(MdlInstance* instance, const MdlMtlSet* set) {
    if (!set || !instance->m_iOpaqueMtls) ASSERT_TEXT("iMtls&&m_iOpaqueMtls");
    if (!instance->m_grModel || !set->effectFile) return;
    const std::vector<MdlGeoset>& geosets = instance->m_geom->m_geometry.m_geosets;
    for (unsigned i = 0; i < geosets.size(); ++i) {
        const unsigned material = geosets[i].material;
        // Entries use the same numbering as geoset materials. Layered and unreplaced materials
        // have null here and are skipped.
        const AmetBinaryEntry* entry = material < set->entries.size() ? set->entries[material] : nullptr;
        if (!entry) continue;
        for (size_t c = 0; c < entry->constKind.size(); ++c) {
            // Fixed constants take their value from the effect file's own table, where constValue
            // is a row number. Animated ones, where it is an offset into the geometry's constants,
            // were gathered when the set was built.
            if (entry->constKind[c] != AMET_CONST_FIXED) continue;
            const uint32_t id = GrMatConstFind(set->effectFile->constNames[entry->constName[c]].c_str());
            // The geoset number serves as submodel number because geosets come first among the
            // submodels.
            GrModelSetSubmodelConstant(instance->m_grModel, i, id,
                                       set->effectFile->constValues[entry->constValue[c]].data());
        }
    }
}

unsigned ModelMtlAreLoaded(const MdlInstance* instance) {
    // While textures are held the answer is yes without looking at the materials, and the same
    // goes for an instance with no opaque set. Otherwise only materials that geosets draw with
    // count, and the first unloaded one decides.
    if (ModelTexHoldCount()) return 1;
    const MdlMtlSet* set = instance->m_iOpaqueMtls;
    if (!set) return 1;
    for (const MdlGeoset& geoset : instance->m_geom->m_geometry.m_geosets) {
        if (geoset.material >= set->mtls.size()) continue;
        if (!set->mtls[geoset.material]) ASSERT_TEXT("mtls[mtlIndex]");
        if (!GrMaterialIsLoaded(set->mtls[geoset.material])) return 0;
    }
    return 1;
}

bool MdlMaterialsLoadedCheck(const MdlInstance* instance) {
    return ModelMtlAreLoaded(instance) != 0;
}

void MdlInstanceRenderModesChanged(MdlInstance* instance, bool added) {
    ModelMtlSetRequest(instance->m_geom, OpaqueKey(instance), instance->m_blitTexs,
                       EffectTransformIndex(instance), &instance->m_iOpaqueMtls, &instance->m_flags);
    // Constants are stored per submodel on the graphics model, so they have to be written again
    // after the set has changed.
    ModelMtlApplyEffectConstants(instance, instance->m_iOpaqueMtls);
    // Tested after the request, because the bit comes from the newly chosen set.
    if (added && (instance->m_flags & 0x1000)) ModelMtlApplyTint(instance);
    const uint32_t geometryFlags = instance->m_geom->m_geometry.m_geometryFlags;
    if (added && (instance->m_flags & MDL_RESULT_TEX_TRANSFORM) &&
        !(geometryFlags & MDL_GEO_FLAG_GENERATED_COORDS) && instance->m_grModel) {
        // The effect projects its texture from the view: the same projection the generated coordinates use.
        const MathVec3 half = {0.5f, 0.5f, 0}, scale = {0.5f, -0.5f, 1.0f};
        // The texture transform is shared state; the push and the matching pop leave the caller's
        // value as it was.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        // The reserved transform moves the effect's slot up by one: with 5 texture curves the
        // index is 6 when it is present and 5 when it is not.
        const unsigned reserved = (geometryFlags & MDL_GEO_FLAG_RESERVED_TRANSFORM) ? 1 : 0;
        GrModelSetTextureTransform(instance->m_grModel, EffectTransformIndex(instance) + reserved);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    MdlInstanceApplyMaterials(instance);
}
