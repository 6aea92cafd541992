// ModelApi.cpp: creation, file values, linking, action points, bounds, sounds and appearance of model
// instances, and the module switches.
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Model/MdlPreload.h"
#include "Engine/Model/Model.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

MdlInstance* Get(HModel model) {
    return MdlInstanceFromHandle(model, "iModel");
}

HModel Register(MdlInstance* instance) {
    return HandleCast<HModel>(HandleCreate(instance, "HModel", MODEL_HANDLE_KEY, nullptr, nullptr));
}

// The instance stores its own duplicates, so the caller keeps and closes its handles. A non-null
// array must hold MODEL_NUM_TEX_BLITIDS entries; null ones leave their slot as it is. The creators
// call this before MdlInstanceBuild, so the build finds the caller's textures already in place.
void TakeBlitTextures(MdlInstance* instance, const HGrTexture* textures) {
    if (!textures) return;
    for (unsigned slot = 0; slot < MODEL_NUM_TEX_BLITIDS; ++slot)
        if (textures[slot])
            instance->m_blitTexs[slot] = HandleCast<HGrTexture>(HandleDuplicate(textures[slot]));
}

// The first action point of the skeleton with id; -1 when none.
int FindActionPoint(const MdlInstance& instance, uint32_t id) {
    // The index is shared: entry i of m_actionPoints belongs to point i of the skeleton. When
    // several points carry the same id, the lowest index wins, and linking and unlinking both rely
    // on that.
    for (unsigned i = 0; i < instance.m_actionPoints.size(); ++i)
        if (MdlActionPointId(instance.m_skel->m_skeleton, i) == id) return (int)i;
    return -1;
}

// Until the model has been posed its points have no positions of their own, so the model's
// position and forward direction stand in. direction may be null, position may not.
void PointOf(const MdlInstance& instance, unsigned index, MathVec3* position, MathVec3* direction) {
    const bool posed = instance.m_flags & MODEL_FLAG_POSED;
    *position = posed ? instance.m_actionPoints[index].position : instance.m_position;
    if (direction) *direction = posed ? instance.m_actionPoints[index].direction : instance.m_forward;
}

} // namespace

// ---- Creation ---------------------------------------------------------------------------------------------

HModel ModelCreate(const wchar* fileName, const MathVec3* position, uint32_t flags,
                   const HGrTexture* blitTextures) {
    if (!fileName) ASSERT_TEXT("fileName");
    MdlGeometryFile* geometry = nullptr;
    MdlSkeletonFile* skeleton = nullptr;
    HFile file = nullptr;
    // Yields the geometry record, the skeleton record and a file handle. The handle is kept open
    // across the build and closed after it.
    MdlLoad(fileName, &geometry, &skeleton, &file);
    MdlInstance* instance = new MdlInstance(skeleton, geometry, flags, position);
    TakeBlitTextures(instance, blitTextures);
    MdlInstanceBuild(instance);
    HandleCloseIfValid(file);
    return Register(instance);
}

// For callers that already hold both file records: there is no load and no file handle to close,
// and no blit textures are taken.
HModel MdlCreateFromFiles(MdlSkeletonFile* skeleton, MdlGeometryFile* geometry, uint32_t flags,
                          const MathVec3* position) {
    MdlInstance* instance = new MdlInstance(skeleton, geometry, flags, position);
    MdlInstanceBuild(instance);
    return Register(instance);
}

HModel ModelCreateSimple(const wchar* fileName, const MathVec3* position) {
    return ModelCreate(fileName, position, 0, nullptr);
}

HModel ModelCreateFromSkeleton(const wchar* skelFileName, const MathVec3* position, uint32_t flags,
                               const HGrTexture* blitTextures) {
    if (!skelFileName) ASSERT_TEXT("skelFileName");
    MdlSkeletonFile* skeleton = nullptr;
    HFile file = nullptr;
    // Null for the geometry asks for the skeleton alone. The instance starts with a fresh geometry
    // record of its own, meant to be filled through ModelSetGeometry.
    MdlLoad(skelFileName, nullptr, &skeleton, &file);
    // The combined geometry belongs to this instance alone.
    MdlInstance* instance =
        new MdlInstance(skeleton, new MdlGeometryFile(u""), flags | MODEL_CREATE_NO_IMPOSTOR, position);
    // Marks the geometry record as the instance's own, in contrast to the one MdlLoad hands to
    // ModelCreate. Set before the build, so the build can already tell the difference.
    instance->m_ownsGeometry = true;
    TakeBlitTextures(instance, blitTextures);
    MdlInstanceBuild(instance);
    HandleCloseIfValid(file);
    return Register(instance);
}

void ModelSetGeometry(HModel model, unsigned count, const wchar* const* fileNames, uint32_t* classFlags) {
    if (!count) ASSERT_TEXT("geomCount");
    if (!fileNames) ASSERT_TEXT("geomFileNames");
    MdlInstanceSetGeometry(Get(model), count, fileNames, classFlags);
}

void ModelSetGeometryIds(HModel model, unsigned count, const uint32_t* fileIds, uint32_t* classFlags) {
    // Sized once and not changed afterwards, because names keeps pointers into these buffers. They
    // live until the call below returns.
    std::vector<std::array<wchar, FILE_ID_PATH_CHARS>> paths(count);
    std::vector<const wchar*> names(count);
    for (unsigned i = 0; i < count; ++i) {
        FileIdToPath(fileIds[i], paths[i].data());
        names[i] = paths[i].data();
    }
    // With a count of 0 a null list is passed on, and the count check in ModelSetGeometry is the
    // first to report it.
    ModelSetGeometry(model, count, count ? names.data() : nullptr, classFlags);
}

// ---- Files and state --------------------------------------------------------------------------------------

unsigned ModelIsLoaded(HModel model) {
    // Reduces the flag to exactly 0 or 1, so callers may compare the answer with 1.
    return (Get(model)->m_flags & MODEL_FLAG_BUILT) ? 1 : 0;
}

unsigned ModelIsPosed(HModel model) {
    return (Get(model)->m_flags & MODEL_FLAG_POSED) ? 1 : 0;
}

void ModelGetFileName(HModel model, unsigned capacity, wchar* fileName) {
    const MdlInstance* instance = Get(model);
    if (!fileName) ASSERT_TEXT("filename");
    // The name comes from the skeleton record, which exists for models made from a skeleton alone
    // as well.
    StrCopy(fileName, instance->m_skel->m_name.c_str(), capacity);
}

// Reads the geometry record, while ModelGetSkelFileFlags reads the skeleton record. The two sets
// can differ when geometry and skeleton come from different files.
uint32_t ModelGetFileFlags(HModel model) {
    return Get(model)->m_geom->m_geometry.m_classFlags;
}

uint32_t ModelGetSkelFileFlags(HModel model) {
    return Get(model)->m_skel->m_skeleton.m_classFlags;
}

// Answers the skeleton file's flags, not the instance's own state bits in m_flags.
uint32_t ModelGetFlags(HModel model) {
    return ModelGetSkelFileFlags(model);
}

uint32_t ModelGetFileValue(HModel model) {
    return Get(model)->m_skel->m_skeleton.m_attachValue;
}

float ModelGetFileScale(HModel model) {
    const float scale = Get(model)->m_skel->m_skeleton.m_fileScale;
    // A stored scale of 0 reads as 1, so a caller can multiply or divide by the result.
    return scale == 0 ? 1.0f : scale;
}

// ---- Linking -------------------------------------------------------------------------------------------

void ModelLink(HModel parentModel, uint32_t id, HModel childModel, uint32_t flags) {
    MdlInstanceLink(Get(parentModel), id, MdlInstanceFromHandle(childModel, "iLink"), flags);
}

// Every refusal comes before the first change, so a failed link leaves both models as they were. A
// missing action point is passed over without a log line, while the other two refusals log an
// error.
void MdlInstanceLink(MdlInstance* parent, uint32_t id, MdlInstance* child, uint32_t flags) {
    // A model has at most one parent: it must be unlinked before it can be linked elsewhere.
    if (child->m_flags & MODEL_FLAG_LINKED) {
        LogMsg(LOG_ERROR, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    const int point = FindActionPoint(*parent, id);
    if (point < 0) return;
    // A child that must be built and is not is not linked at all, so that nothing is left half done.
    if ((flags & MODEL_LINK_MUST_BE_BUILT) && !(child->m_flags & MODEL_FLAG_BUILT)) {
        FileNameRec shown;
        FileNameRecInit(&shown, child->m_skel->m_name.c_str());
        LogMsg(LOG_ERROR, u"Model %s: invalid model file cannot be linked", shown.name);
        return;
    }
    std::vector<MdlInstance*>& children = parent->m_actionPoints[point].children;
    // Room is made for 64 more at a time, so linking many children to one point does not
    // reallocate on each call.
    if (children.capacity() == children.size()) children.reserve(children.size() + 64);
    children.push_back(child);
    child->m_flags |= MODEL_FLAG_LINKED;
    if (flags & MODEL_LINK_MUST_BE_BUILT) child->m_flags |= MODEL_FLAG_LINK_ATTACHED;
    // Counts the children over all action points of the parent, not just this one.
    ++parent->m_childCount;
    // The link holds a reference of its own, so the child stays alive even if its handle is
    // closed. ModelUnlink gives it back.
    child->IncRef();
    if (flags & MODEL_LINK_UPDATE_WHEN_DISABLED) child->m_flags |= MODEL_FLAG_UPDATE_WHEN_DISABLED;
    // Following the parent is the default and the flags opt out of it. With flags 0 the child
    // follows alpha and sequence but is not placed at the point. The opacity is set here at once,
    // so the child does not show its old value until the parent's next change.
    if (!(flags & MODEL_LINK_NO_ALPHA)) {
        child->m_flags |= MODEL_FLAG_FOLLOW_ALPHA;
        MdlInstanceSetOpacity(child, parent->m_alpha, 1);
    }
    if (!(flags & MODEL_LINK_NO_SEQUENCE)) child->m_flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
    if (flags & MODEL_LINK_PLACE_AT_POINT) child->m_flags |= MODEL_FLAG_PLACED_AT_POINT;
    parent->m_flags |= MODEL_FLAG_DIRTY;
    if (parent->m_flags & 0x10) child->m_flags |= 0x10;
}

// Does nothing, and logs nothing, when the child is not linked, the parent lacks the point, or the
// child hangs at another point or parent. The id must therefore be the one given when linking.
void ModelUnlink(HModel parentModel, uint32_t id, HModel childModel) {
    MdlInstance* parent = Get(parentModel);
    MdlInstance* child = MdlInstanceFromHandle(childModel, "iLink");
    if (!(child->m_flags & MODEL_FLAG_LINKED)) return;
    const int point = FindActionPoint(*parent, id);
    if (point < 0) return;
    std::vector<MdlInstance*>& children = parent->m_actionPoints[point].children;
    // The last child is moved into the gap, so removal shifts nothing but changes the order: A, B,
    // C without A becomes C, B. When the child is itself the last one, it is simply dropped.
    const auto at = std::find(children.begin(), children.end(), child);
    if (at == children.end()) return;
    *at = children.back();
    children.pop_back();
    child->m_flags &= ~(MODEL_FLAG_LINKED | MODEL_FLAG_LINK_ATTACHED | MODEL_FLAG_PLACED_AT_POINT |
                        MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_ALPHA);
    // The child no longer takes its placement from the parent, so it is marked for an update of
    // its own.
    child->m_flags |= MODEL_FLAG_DIRTY;
    --parent->m_childCount;
    // Comes last, since this may be the final reference and the child must not be touched
    // afterwards.
    child->DecRef();
}

// ---- Action points, bounds and sounds ---------------------------------------------------------------------

void ModelGetActionPoints(HModel model, uint32_t id, TArray<MathVec3>* positions,
                          TArray<MathVec3>* directions) {
    const MdlInstance* instance = Get(model);
    // A model that is not built yet adds nothing, so the caller sees unchanged arrays and not an
    // error.
    if (!(instance->m_flags & MODEL_FLAG_BUILT)) return;
    for (unsigned i = 0; i < instance->m_actionPoints.size(); ++i) {
        // All points with the id are reported, in index order, unlike FindActionPoint, which stops
        // at the first. Results are appended: the arrays are not cleared, and positions and
        // directions pair up by index when they start at equal length.
        if (MdlActionPointId(instance->m_skel->m_skeleton, i) != id) continue;
        MathVec3 position, direction;
        PointOf(*instance, i, &position, &direction);
        positions->Add(position);
        if (directions) directions->Add(direction);
    }
}

void ModelEnumActionPoints(HModel model, TArray<uint32_t>* ids) {
    const MdlInstance* instance = Get(model);
    const unsigned count = (unsigned)instance->m_actionPoints.size();
    // Makes room for the new ids after those already in the array, which are kept. An id shared by
    // several points is added once for each of them.
    ids->SetAlloc(ids->Count() + count);
    for (unsigned i = 0; i < count; ++i) ids->Add(MdlActionPointId(instance->m_skel->m_skeleton, i));
}

unsigned ModelGetFocus(HModel model, unsigned kind, MathVec3* position, float* radius) {
    const MdlInstance* instance = Get(model);
    if (!radius) ASSERT_TEXT("radius");
    // Kind 2 is the one kind that has a focus. On every 0 answer the outputs are left unwritten,
    // so the caller must test the result before using them.
    if (kind != 2) return 0;
    int found = -1;
    for (unsigned i = 0; i < instance->m_actionPoints.size(); ++i) {
        if (MdlActionPointId(instance->m_skel->m_skeleton, i) != MODEL_FOCUS_POINT_ID) continue;
        // The focus must be unique: a second point with the id makes the answer 0, not a choice
        // between them.
        if (found >= 0) return 0;
        found = (int)i;
    }
    if (found < 0) return 0;
    PointOf(*instance, (unsigned)found, position, nullptr);
    *radius = instance->m_skel->m_skeleton.m_cylinders[2].radius;
    return 1;
}

// The three results are written without a null test, so all of them must be given. The values are
// those of the skeleton file and are not scaled by ModelGetFileScale here.
void ModelGetBounds(HModel model, unsigned cylinder, float* radius, float* maximum, float* minimum) {
    const MdlInstance* instance = Get(model);
    ASSERT(cylinder < MDL_CYLINDERS);
    const MdlCylinder& bounds = instance->m_skel->m_skeleton.m_cylinders[cylinder];
    *radius = bounds.radius;
    *maximum = bounds.maximum;
    *minimum = bounds.minimum;
}

void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const wchar*>* files) {
    const MdlInstance* instance = Get(model);
    if (!files) ASSERT_TEXT("files");
    const MdlSkeletonFile& skel = *instance->m_skel;
    // The records start after a table of 4-byte entries, one per sound. With 3 sounds they begin
    // at byte 12, and the second record is at 12 + 18 = 30.
    const uint8_t* records = skel.m_skeleton.m_sounds.data + 4ull * skel.m_skeleton.m_soundCount;
    for (unsigned i = 0; i < skel.m_skeleton.m_soundCount; ++i) {
        const uint8_t* record = records + 18 * i;
        // Records are 18 bytes long, so every other one is off a 4-byte boundary, and the fields
        // are copied out instead of read in place.
        uint32_t recordKey, file;
        memcpy(&recordKey, record, 4);
        memcpy(&file, record + 4, 4);
        // An index past the name list is skipped. The added pointers refer to strings of the
        // skeleton record and are valid as long as it keeps them; the array does not own them.
        if (recordKey == key && file < skel.m_soundNames.size()) files->Add(skel.m_soundNames[file].c_str());
    }
}

// ---- Appearance -------------------------------------------------------------------------------------------

void ModelSetAlpha(HModel model, uint32_t alpha) {
    // Just the low byte counts: 255 stays 255, but 256 becomes 0.
    MdlInstanceSetOpacity(Get(model), alpha & 0xFF, 1);
}

// The modes are kept in descending order without duplicates, with zeros filling the unused end.
// Adding 7 to a list that starts 9, 5, 0 stops at the 5 and gives 9, 7, 5.
void ModelAddRenderMode(HModel model, unsigned id) {
    MdlInstance* instance = Get(model);
    ASSERT(id <= 255);
    if (!(instance->m_flags & MODEL_FLAG_BUILT)) return;
    uint8_t* modes = instance->m_renderModes;
    unsigned at = 0;
    while (at < MODEL_MAX_RENDER_MODES && modes[at] > id) ++at;
    // An id lower than everything in a full list is dropped. Id 0 is not added either: it meets
    // the zero filling and counts as already present.
    if (at == MODEL_MAX_RENDER_MODES || modes[at] == id) return;
    // Moves the lower modes one place down. In a full list the last and lowest one falls off the
    // end.
    memmove(modes + at + 1, modes + at, MODEL_MAX_RENDER_MODES - 1 - at);
    modes[at] = (uint8_t)id;
    MdlInstanceRenderModesChanged(instance, true);
}

void ModelRemoveRenderMode(HModel model, unsigned id) {
    MdlInstance* instance = Get(model);
    ASSERT(id <= 255);
    if (!(instance->m_flags & MODEL_FLAG_BUILT)) return;
    uint8_t* modes = instance->m_renderModes;
    uint8_t* end = modes + MODEL_MAX_RENDER_MODES;
    uint8_t* at = std::find(modes, end, (uint8_t)id);
    // The test for 0 is needed because the search would find the zero filling and treat it as a
    // mode.
    if (at == end || !id) return;
    memmove(at, at + 1, end - at - 1);
    // The move leaves the last entry in place twice. Clearing it restores the zero filling that
    // ModelAddRenderMode depends on.
    end[-1] = 0;
    MdlInstanceRenderModesChanged(instance, false);
}

void ModelSetDrawGroup(HModel model, unsigned category) {
    const MdlInstance* instance = Get(model);
    // Either graphics model may be absent. The category is not stored on the instance here, so the
    // call reaches just the graphics models that exist at that moment.
    if (instance->m_grModel) GrModelSetCategory(instance->m_grModel, category);
    if (instance->m_grEffectModel) GrModelSetCategory(instance->m_grEffectModel, category);
}

void ModelSetMaterialParam(HModel model, unsigned index, const uint32_t value[4]) {
    MdlInstance* instance = Get(model);
    if (index > 3) ASSERT_TEXT("No valid case for switch variable 'param'");
    // Stored before the built check, so a value given early is kept on a model that is not built
    // yet.
    memcpy(instance->m_materialParams[index], value, sizeof(instance->m_materialParams[index]));
    if (!(instance->m_flags & MODEL_FLAG_BUILT)) return;
    // Parameter 0 takes effect at once through the tint, parameter 3 is deferred by marking the
    // materials dirty, and 1 and 2 are just stored here.
    if (index == 0 && (instance->m_flags & 0x1000)) ModelMtlApplyTint(instance);
    if (index == 3) instance->m_flags |= MODEL_FLAG_MATERIALS_DIRTY;
}

void ModelSetImpostorDistance(HModel model, float distance) {
    MdlInstance* instance = Get(model);
    const MdlSkeleton& skeleton = instance->m_skel->m_skeleton;
    if (!(skeleton.m_skeletonFlags & MDL_SKEL_FLAG_IMPOSTORS) || !(instance->m_flags & MODEL_FLAG_BUILT))
        return;
    // A distance of 0 asks for the one in the skeleton file.
    if (distance == 0) distance = skeleton.m_impostorDistance;
    // Squared, but with the sign kept: 10 gives 100 and -10 gives -100. A plain square would lose
    // the difference.
    instance->m_impostorDistSq = distance * std::fabs(distance);
    // An infinite distance turns the impostor off and asks for an update. For a finite one the
    // flag is set only when the instance has an impostor id.
    if (std::isinf(distance)) {
        instance->m_flags &= ~MODEL_FLAG_IMPOSTOR;
        instance->m_flags |= MODEL_FLAG_DIRTY;
    } else if (instance->m_impostorId) {
        instance->m_flags |= MODEL_FLAG_IMPOSTOR;
    }
}

HGrTexture ModelGetBlitTexture(HModel model, unsigned slot) {
    const MdlInstance* instance = Get(model);
    if (slot >= MODEL_NUM_TEX_BLITIDS) ASSERT_TEXT("blitTexId < MODEL_NUM_TEX_BLITIDS");
    HGrTexture texture = instance->m_blitTexs[slot];
    // The caller gets a handle of its own to close, or null for an empty slot.
    return texture ? HandleCast<HGrTexture>(HandleDuplicate(texture)) : nullptr;
}

void ModelSetBlitTexture(HModel model, unsigned slot, HGrTexture texture) {
    MdlInstance* instance = Get(model);
    if (slot >= MODEL_NUM_TEX_BLITIDS) ASSERT_TEXT("blitTexId<MODEL_NUM_TEX_BLITIDS");
    // The current materials were requested with the old texture, so they are released before the
    // slot changes. The steps below then request and apply new ones; a model that is not built
    // just keeps the texture in its slot.
    MdlInstanceReleaseMaterials(instance);
    HandleCloseIfValid(instance->m_blitTexs[slot]);
    instance->m_blitTexs[slot] = texture ? HandleCast<HGrTexture>(HandleDuplicate(texture)) : nullptr;
    if (!(instance->m_flags & MODEL_FLAG_BUILT)) return;
    MdlInstanceRequestMaterials(instance, false);
    MdlInstanceApplyMaterials(instance);
}

// Either output may be null when it is not wanted. What is returned are duplicates for the caller
// to close, or null where the slot is empty or the geometry has no materials.
void ModelGetTexture(HModel model, unsigned slot, HGrTexture* instanceTexture, HGrTexture* fileTexture) {
    const MdlInstance* instance = Get(model);
    if (slot >= MODEL_NUM_TEX_BLITIDS) ASSERT_TEXT("blitTexId < MODEL_NUM_TEX_BLITIDS");
    auto dup = [](HGrTexture t) { return t ? HandleCast<HGrTexture>(HandleDuplicate(t)) : nullptr; };
    if (instanceTexture) *instanceTexture = dup(instance->m_blitTexs[slot]);
    if (fileTexture) {
        const MdlGeometryMaterials* materials = instance->m_geom->m_geometry.m_materials.get();
        *fileTexture = materials ? dup(materials->textures.secondary[slot]) : nullptr;
    }
}

// Mode 0 shows the model by its render modes, 1 shows the mip view and 2 flat colours. A higher
// mode answers 0 and changes nothing.
unsigned ModelSetDebugMode(HModel model, unsigned mode) {
    MdlInstance* instance = Get(model);
    if (mode > 2) return 0;
    if (instance->m_flags & MODEL_FLAG_BUILT) {
        uint32_t key = MdlRenderModeKey(instance->m_renderModes);
        if (mode == 1) key = MDL_SET_MIP_VIEW;
        if (mode == 2) {
            // Cleared before the request, which gets the address of m_flags, and set again below
            // once the colours are in place.
            instance->m_flags &= ~0x1000u;
            key = MDL_SET_FLAT;
        }
        ModelMtlSetRequest(instance->m_geom, key, instance->m_blitTexs, 0, &instance->m_iOpaqueMtls,
                           &instance->m_flags);
        if (mode == 2) {
            const MdlGeometry& g = instance->m_geom->m_geometry;
            // Adds up the drawn pieces of all kinds. The total picks one colour, which all geosets
            // of the model share, so the colour tells how many parts the model is made of.
            const unsigned parts = (unsigned)g.m_geosets.size() + g.m_cloudCount + g.m_clothCount +
                                   g.m_lightningCount + g.m_streakGroupCount;
            const uint32_t color = MdlDebugColor(parts);
            for (unsigned i = 0; i < g.m_geosets.size() && instance->m_grModel; ++i)
                GrModelSetSubmodelColor(instance->m_grModel, i, &color);
            instance->m_flags |= 0x1000;
        }
    }
    // Recorded for a model that is not built as well, where the material request above is skipped.
    instance->m_debugMode = mode;
    MdlInstanceApplyMaterials(instance);
    return 1;
}

// ---- Module -----------------------------------------------------------------------------------------------

void ModelSetKeepUnusedFiles(uint32_t keep) {
    LogMsg(LOG_DEBUG, "ModelSetKeepUnusedFiles(%u)", keep);
    MdlSetKeepUnused(keep);
}

void ModelShutdown() {
    LogMsg(LOG_DEBUG, "ModelShutdown()");
    // The order matters: the preload cache is emptied first, so that files it kept can count as
    // unused and be deleted next. The shared textures and fallback materials go last, after the
    // records that may still refer to them.
    MdlPreloadClear();
    MdlDeleteUnused();
    ModelTexShutdown();
}
