// MdlInstance.cpp: construction, build, rebuild with new geometry, opacity and destruction of model
// instances.
#include "Engine/Model/MdlInstance.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Model/MdlAttach.h"
#include "Engine/Model/MdlEffectModel.h"
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlMaterialSet.h"

#include <cmath>
#include <cstring>

namespace {

// The constructor raises this count and the destructor lowers it. When it reaches zero with
// s_keepUnused at 0, the unused file records are deleted and the model textures shut down.
unsigned s_liveCount = 0;
unsigned s_keepUnused = 0;

constexpr uint32_t WHITE = 0xFFFFFFFF;
// These floats are copied bit for bit into row 3 of m_materialParams, whose elements are uint32_t,
// so readers must copy them back to float as MdlInstanceBaseColor does, not convert the integers.
constexpr float DEFAULT_COLOR[4] = {0.4f, 0.4f, 0.5f, 1.0f};

bool IsArchiveName(const wchar* name) {
    return ExtractArchiveFileId(name, nullptr) != 0;
}

// A file as messages name it: "%#08x" of an archive id, or its path.
FileNameRec ShownName(const std::u16string& name) {
    // The record is returned by value. A caller that passes ShownName(...).name has it only until
    // the end of that full expression, so the pointer must not be kept.
    FileNameRec rec;
    FileNameRecInit(&rec, name.c_str());
    return rec;
}

// Counts one component per geoset, cloud, cloth, lightning and streak group, the same kinds
// MdlInstanceBuild puts in its component list. Zero makes the model unbuildable, and in
// MdlInstanceSetGeometry a part with zero stops the whole set of parts from being used.
unsigned PartCount(const MdlGeometry& geometry) {
    return (unsigned)geometry.m_geosets.size() + geometry.m_cloudCount + geometry.m_clothCount +
           geometry.m_lightningCount + geometry.m_streakGroupCount;
}

// The graphics core asserts on blend groups a geoset does not have and on groups without transforms; such a
// geoset in a file makes the model unbuildable instead.
bool GeosetFitsGraphics(const MdlGeoset& geoset) {
    // With several groups each vertex must name its own, so the vertex format needs the group
    // field. One group without it is accepted.
    if (geoset.groupCount > 1 && !(geoset.grFvf & GR_FVF_GROUP)) return false;
    // Why: the groups take their transforms from the geoset's list in turn; more than it holds would be
    // read past its end.
    uint64_t transforms = 0;
    // The sum is 64 bits wide so that large 32-bit counts cannot wrap round to a small total.
    // Counts of 3 and 2 against a list of 4 ids give 5 and are refused; a list longer than the sum
    // is accepted.
    for (uint32_t group = 0; group < geoset.groupCount; ++group) {
        const uint32_t count = MdlU32(geoset.groupTransformCounts + 4 * group);
        if (!count) return false;
        transforms += count;
    }
    if (transforms > geoset.transformIdCount) return false;
    // The group number is the 32-bit word at byte 12 of a vertex. With 3 groups only 0, 1 and 2
    // pass. The offset is computed in 64 bits so that a large stride times vertex number does not
    // wrap.
    if (geoset.grFvf & GR_FVF_GROUP)
        for (uint32_t v = 0; v < geoset.vertexCount; ++v)
            if (MdlU32(geoset.vertices + (uint64_t)geoset.stride * v + 12) >= geoset.groupCount) return false;
    return true;
}

// A skeleton without sequences or a geometry without parts fails without a message; a geoset that
// does not fit is logged. In either case MdlInstanceBuild falls back to the placeholder.
bool Buildable(const MdlInstance& instance) {
    const MdlGeometry& geometry = instance.m_geom->m_geometry;
    if (!instance.m_skel->m_skeleton.m_seqCount || !PartCount(geometry)) return false;
    for (const MdlGeoset& geoset : geometry.m_geosets)
        if (!GeosetFitsGraphics(geoset)) {
            LogMsg(LOG_ERROR, u"Model: '%s' has a geoset the graphics core cannot take",
                   ShownName(instance.m_skel->m_name).name);
            return false;
        }
    return true;
}

// The file bytes need not be aligned for 32-bit reads, so they are copied into a proper array. The
// test on count keeps memcpy away from a pointer that may be null for an empty list.
std::vector<uint32_t> Words(const uint8_t* at, uint32_t count) {
    std::vector<uint32_t> words(count);
    if (count) memcpy(words.data(), at, 4ull * count);
    return words;
}
std::vector<uint16_t> Indices(const uint16_t* at, uint32_t count) {
    std::vector<uint16_t> indices(count);
    if (count) memcpy(indices.data(), at, 2ull * count);
    return indices;
}

// The geometry's three detail levels of every geoset, made by its first build.
void MakeLevelGeosets(MdlGeometry* geometry) {
    // The levels belong to the geometry, so later instances find the list filled and share it.
    // Geosets added to the geometry after this point would get no levels.
    if (!geometry->m_levelGeosets.empty()) return;
    for (const MdlGeoset& geoset : geometry->m_geosets) {
        std::array<HGrGeoset, 3> levels{};
        const std::vector<uint32_t> groupCounts = Words(geoset.groupTransformCounts, geoset.groupCount);
        const std::vector<uint32_t> ids = Words(geoset.transformIds, geoset.transformIdCount);
        const std::vector<uint16_t> level0 = Indices(geoset.indices[0], geoset.indexCount[0]);
        levels[0] = GrGeosetCreateGrouped(geoset.vertexCount, geoset.grFvf, geoset.vertices,
                                          geoset.indexCount[0], level0.data(), geoset.groupCount,
                                          groupCounts.data(), geoset.transformIdCount, ids.data(), 0);
        for (unsigned level = 1; level < 3; ++level) {
            // A level with as many indices as the one before gets a second handle to the same
            // geoset, so each of the three entries holds a handle of its own. With counts 900, 900
            // and 300, level 1 duplicates level 0 and level 2 is made from its own indices.
            if (geoset.indexCount[level] == geoset.indexCount[level - 1]) {
                levels[level] = HandleCast<HGrGeoset>(HandleDuplicate(levels[level - 1]));
                continue;
            }
            const std::vector<uint16_t> indices = Indices(geoset.indices[level], geoset.indexCount[level]);
            // The source is levels[0] for both coarser levels, so level 0 has to exist first; only
            // the index list differs.
            levels[level] = GrGeosetCopyWithIndices(levels[0], geoset.indexCount[level], indices.data(), 0);
        }
        geometry->m_levelGeosets.push_back(levels);
    }
}

void MakeStreaks(MdlInstance* instance, std::vector<HGrGeoset>* components) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    for (unsigned g = 0; g < geometry.m_streakGroupCount; ++g) {
        // Group records are 16 bytes, with the bone at byte 8. A negative bone becomes index
        // m_boneCount, one past the last bone, which SetReservedTransforms sets to identity when
        // the geometry asks for the extra transform.
        const int32_t bone = (int32_t)MdlU32(geometry.m_streakGroups.data + 16 * g + 8);
        instance->m_iStreaks.push_back(GrStreakCreate(bone < 0 ? geometry.m_boneCount : (unsigned)bone));
    }
    for (unsigned s = 0; s < geometry.m_streakCount; ++s) {
        // Emitter records are 84 bytes: flags in the first word, of which the low three bits are
        // used, the group at byte 4 and three floats from byte 68.
        const uint8_t* streak = geometry.m_streaks.data + 84 * s;
        const uint32_t group = MdlU32(streak + 4);
        if (group >= instance->m_iStreaks.size()) continue; // the reader keeps groups in range
        GrStreakAddEmitter(instance->m_iStreaks[group], MdlF32(streak + 68), MdlF32(streak + 72),
                           MdlF32(streak + 76), MdlU32(streak) & 7);
    }
    // Streaks go in after everything the caller has already listed, so they take the last submodel
    // numbers. m_iStreaks keeps the handles, and CloseGraphics closes them.
    for (HGrStreak streak : instance->m_iStreaks)
        components->push_back(HandleCast<HGrGeoset>((HHandle)streak));
}

void MakeLights(MdlInstance* instance) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    for (unsigned i = 0; i < geometry.m_lightCount; ++i) {
        // Light records are packed in 28 bytes: the type in byte 0, the colour from byte 1, then
        // floats at 4, 8 and 12. A type other than 1 is treated as an omni light.
        const uint8_t* light = geometry.m_lights.data + 28 * i;
        const unsigned type = light[0] == 1 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
        HGrLight grLight = GrLightCreateGlobal(type, light + 1, MdlF32(light + 4));
        // A range means nothing to a directional light (the core refuses it).
        if (MdlF32(light + 12) != 0 && type == GR_LIGHT_OMNI)
            GrLightSetRange(grLight, MdlF32(light + 8), MdlF32(light + 12));
        instance->m_iLights.push_back(grLight);
    }
}

// Sound records: every record's sequence index, then per record {key, file index, value, offset x, y, z}.
void StartAmbientSounds(MdlInstance* instance) {
    const MdlSkeletonFile& skel = *instance->m_skel;
    const unsigned count = skel.m_skeleton.m_soundCount;
    const uint8_t* indices = skel.m_skeleton.m_sounds.data;
    // Records are 18 bytes and begin after all the sequence indices. With 3 sounds the records
    // start at byte 12, and record 2 lies at 12 + 36 = 48.
    const uint8_t* records = indices + 4ull * count;
    for (unsigned i = 0; i < count; ++i) {
        // An index below the sequence count belongs to that sequence and is not started here. One
        // at or above the count marks an ambient sound.
        if (MdlU32(indices + 4 * i) < skel.m_skeleton.m_seqCount) continue; // bound to a sequence
        const uint8_t* record = records + 18 * i;
        const uint32_t file = MdlU32(record + 4);
        if (file >= skel.m_soundNames.size()) {
            LogMsg(LOG_ERROR, u"Model: '%s' names sound %u of %u", ShownName(skel.m_name).name, file,
                   (unsigned)skel.m_soundNames.size());
            continue;
        }
        // The offsets are signed 16-bit values in the model's own axes. The sound starts at the
        // world position worked out from them, but the local offset is what is stored beside the
        // handle.
        const MathVec3 offset = {(float)(int16_t)MdlU16(record + 12), (float)(int16_t)MdlU16(record + 14),
                                 (float)(int16_t)MdlU16(record + 16)};
        const MathVec3 world = MdlInstancePlace(instance, offset);
        const float position[3] = {world.x, world.y, world.z};
        const std::u16string name = MdlSkeletonFileName(skel, skel.m_soundNames[file]);
        const ModelSoundCalls* calls = ModelGetSoundCalls();
        HModelSound sound = calls->play3d(name.c_str(), MODEL_SOUND_AMBIENT, position, MdlF32(record + 8));
        // A sound that did not start is not stored, so the destructor and MdlInstanceSetGeometry
        // can close every stored handle without a test.
        if (!sound) continue;
        MdlGiveSoundValues(*instance, sound);
        instance->m_attachedSounds.push_back({sound, offset});
    }
    instance->m_flags |= MODEL_FLAG_HAS_SOUNDS;
}

// A skeleton whose last spawned child has the time 0x7FFFFFFF gets that child at once, linked for good at
// the child's attach point.
void SpawnPermanentChild(MdlInstance* instance) {
    const MdlSkeletonFile& skel = *instance->m_skel;
    const unsigned count = skel.m_skeleton.m_childCount;
    // The test for an empty list comes first because count - 1 would wrap at zero. Only the last
    // entry is looked at; its time is a 4-byte word, and its record is 8 bytes with the wanted
    // word at byte 4.
    if (!count || (int32_t)MdlU32(skel.m_skeleton.m_childTimes.data + 4 * (count - 1)) != MDL_SPAWN_FOREVER)
        return;
    MdlSpawnChild(instance, skel, MdlU32(skel.m_skeleton.m_childRecords.data + 8 * (count - 1) + 4),
                  MDL_SPAWN_FOREVER);
}

void BuildPlaceholder(MdlInstance* instance) {
    // Without the built flag, MdlInstanceSetOpacity and MdlInstanceApplyMaterials return at once,
    // so the placeholder keeps its white material. The height is negative because up is negative
    // z, as in the default m_up.
    instance->m_flags &= ~MODEL_FLAG_BUILT;
    const MathVec2 centre = {0, 0};
    const MathVec2 height = {0, -MDL_PLACEHOLDER_HEIGHT};
    HGrMaterial white = GrMaterialCreateColor(&WHITE);
    instance->m_grModel =
        GrBuildModelCylinder(&centre, MDL_PLACEHOLDER_RADIUS, &height, MDL_PLACEHOLDER_SIDES, white);
    HandleClose(white);
}

// The texture transforms the geometry reserves after the skeleton's curves (identity, then the projection),
// and the extra transform of parts that follow no bone.
void SetReservedTransforms(const MdlInstance& instance) {
    const MdlGeometry& geometry = instance.m_geom->m_geometry;
    // The reserved numbers follow the last curve and are handed out in turn. With 5 curves and
    // both flags, identity goes to 5 and the projection to 6; with only the projection flag, the
    // projection takes 5. The geometry must have been numbered in the same way.
    unsigned next = (unsigned)instance.m_skel->m_skeleton.m_curves.size();
    // The changes are made on a pushed entry and popped afterwards, so the caller's transform
    // stack comes back as it was.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    if (geometry.m_geometryFlags & MDL_GEO_FLAG_RESERVED_TRANSFORM) {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(instance.m_grModel, next++);
    }
    if (geometry.m_geometryFlags & MDL_GEO_FLAG_GENERATED_COORDS) {
        const MathVec3 half = {0.5f, 0.5f, 0}, scale = {0.5f, -0.5f, 1.0f};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        GrModelSetTextureTransform(instance.m_grModel, next);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    if (geometry.m_geometryFlags & MDL_GEO_FLAG_EXTRA_TRANSFORM) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(instance.m_grModel, geometry.m_boneCount);
        GrModelSetTransform(instance.m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

// Decides whether the instance needs work from frame to frame: anything that can move, emit or
// change colour marks it live. Bits are only added here. Colour and material tracks also get flags
// of their own.
void SetLiveFlags(MdlInstance* instance) {
    const MdlGeometry& geometry = instance->m_geom->m_geometry;
    const MdlSkeleton& skeleton = instance->m_skel->m_skeleton;
    if ((skeleton.m_skeletonFlags & MDL_SKEL_FLAG_ANIMATES) ||
        (geometry.m_geometryFlags & MDL_GEO_FLAG_EFFECTS) || geometry.m_lightCount ||
        !geometry.m_animRecords.empty() || geometry.m_clothCount || geometry.m_streakCount ||
        !skeleton.m_curves.empty())
        instance->m_flags |= MODEL_FLAG_LIVE;
    if (!skeleton.m_records0x40.empty()) instance->m_flags |= MODEL_FLAG_LIVE | MODEL_FLAG_COLOR_TRACKS;
    if (!geometry.m_binaryMtls.empty()) instance->m_flags |= MODEL_FLAG_LIVE | MODEL_FLAG_MATERIAL_TRACKS;
}

// Lets go of every child in the states; answers how many there were.
unsigned ReleaseActionPoints(std::vector<MdlActionPointState>* states) {
    unsigned released = 0;
    for (MdlActionPointState& state : *states)
        for (MdlInstance* child : state.children) {
            // The flag is cleared before the reference is dropped, because dropping the last
            // reference may destroy the child.
            child->m_flags &= ~MODEL_FLAG_LINKED;
            child->DecRef();
            ++released;
        }
    states->clear();
    return released;
}

std::vector<MdlActionPointState> MakeActionPoints(const MdlSkeleton& skeleton) {
    return std::vector<MdlActionPointState>(skeleton.m_actionPointCount);
}

// Closes the graphics objects that a new build makes again and leaves m_grModel null, which
// MdlInstanceBuild asserts. Lights, attached sounds and the fallback material are not touched;
// callers deal with those themselves.
void CloseGraphics(MdlInstance* instance) {
    MdlCloseEffects(instance);
    MdlCloseCloths(instance);
    MdlInstanceReleaseMaterials(instance);
    for (HGrStreak streak : instance->m_iStreaks) HandleClose(streak);
    instance->m_iStreaks.clear();
    HandleCloseIfValid(instance->m_grModel);
    instance->m_grModel = nullptr;
}

} // namespace

void MdlMakeLevelGeosets(MdlGeometry* geometry) {
    MakeLevelGeosets(geometry);
}

// Action point records are 24 bytes with the id in the first word. The index is not checked, so it
// must be below m_actionPointCount.
uint32_t MdlActionPointId(const MdlSkeleton& skeleton, unsigned index) {
    return MdlU32(skeleton.m_actionPoints.data + 24 * index);
}

// A sequence record is packed: skeleton index in byte 0, id at byte 1, start at 5, end at 9 and
// loop start at 15. The words are unaligned, so they are read through MdlU32 and not through a
// struct or a cast.
int32_t MdlSequenceStart(const uint8_t* sequence) {
    return (int32_t)MdlU32(sequence + 5);
}

int32_t MdlSequenceEnd(const uint8_t* sequence) {
    return (int32_t)MdlU32(sequence + 9);
}

uint32_t MdlSequenceId(const uint8_t* sequence) {
    return MdlU32(sequence + 1);
}

uint32_t MdlSequenceLoopStart(const uint8_t* sequence) {
    return MdlU32(sequence + 15);
}

unsigned MdlSequenceSkelIndex(const uint8_t* sequence) {
    return sequence[0];
}

// Takes its users on both records and sets up the state, but makes no graphics model; m_grModel
// stays null until MdlInstanceBuild. The impostor comes last because it is made from the placement
// and the skeleton's bounds.
MdlInstance::MdlInstance(MdlSkeletonFile* skeleton, MdlGeometryFile* geometry, uint32_t flags,
                         const MathVec3* position)
    : m_geom(geometry), m_skel(skeleton), m_position(*position),
      m_flags(flags | MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY) {
    memcpy(m_materialParams[3], DEFAULT_COLOR, sizeof(DEFAULT_COLOR));
    ++s_liveCount;
    MdlFileAcquire(m_geom);
    MdlFileAcquire(m_skel);
    m_actionPoints = MakeActionPoints(m_skel->m_skeleton);
    // A skeleton without sequences leaves the slot's sequence null, so code that reads the slot
    // must test it.
    if (m_skel->m_skeleton.m_seqCount) {
        m_seqSlot.sequence = m_skel->m_skeleton.m_sequences.data;
        m_seqSlot.time = MdlSequenceStart(m_seqSlot.sequence);
    }
    const MdlSkeleton& skel = m_skel->m_skeleton;
    const MdlCylinder& bounds = skel.m_cylinders[0];
    // Why: the picture and its quad are made from the bounds and the distance; values a file gives that
    // are not finite would make a quad of no size anywhere.
    const bool measurable = std::isfinite(bounds.radius) && std::isfinite(bounds.maximum) &&
                            std::isfinite(bounds.minimum) && std::isfinite(skel.m_impostorDistance);
    if (!(flags & MODEL_CREATE_NO_IMPOSTOR) && (skel.m_skeletonFlags & MDL_SKEL_FLAG_IMPOSTORS) && measurable) {
        m_impostorId = MdlImpostorCreate(m_geom, m_skel, m_position, m_forward, m_up, flags & 0x40);
        m_flags |= MODEL_FLAG_IMPOSTOR;
        // Squared so that it can be held against a squared view distance without a root: 3000
        // becomes 9000000. An instance without an impostor keeps infinity here and the id 0.
        m_impostorDistSq = skel.m_impostorDistance * skel.m_impostorDistance;
    }
}

// Graphics objects, sounds and children go first and the two file records after them, so the
// records are still there while the objects made from them are closed.
MdlInstance::~MdlInstance() {
    HandleCloseIfValid(m_fallbackMtl);
    for (HGrLight light : m_iLights) HandleClose(light);
    for (HGrTexture texture : m_blitTexs) HandleCloseIfValid(texture);
    for (const MdlAttachedSound& sound : m_attachedSounds) HandleClose(sound.sound);
    for (const MdlAttachedSound& sound : m_sounds) HandleClose(sound.sound);
    ReleaseActionPoints(&m_actionPoints);
    CloseGraphics(this);
    HandleCloseIfValid(m_grEffectModel);
    // An instance that never had an impostor passes 0, which is ignored.
    MdlImpostorRelease(m_impostorId);
    if (m_ownsGeometry)
        delete m_geom;
    else
        MdlFileRelease(m_geom, 0);
    // While an instance uses a private skeleton copy, its user on the shared record is still held
    // through m_parent. That user is given back first, since m_parent can no longer be read once
    // the copy is deleted.
    if (m_ownsSkeleton) {
        MdlFileRelease(m_skel->m_parent, 0);
        MdlDeleteSkeletonCopy(m_skel);
    } else {
        MdlFileRelease(m_skel, 0);
    }
    // Children released above may have been destroyed and counted down already, but this instance
    // was still counted then. The cleanup therefore waits until the last instance has also let go
    // of its own file records.
    if (!--s_liveCount && !s_keepUnused) {
        MdlDeleteUnused();
        ModelTexShutdown();
    }
}

uint32_t MdlInstanceBaseColor(const MdlInstance& instance) {
    float rgb[3];
    memcpy(rgb, instance.m_materialParams[3], sizeof(rgb));
    uint32_t color = instance.m_drawAlpha << 24;
    // Each channel is scaled by 255 and cut to a whole number, red in bits 16-23 and blue in bits
    // 0-7. The default 0.4, 0.4, 0.5 gives 102, 102, 127, so with full opacity the colour is
    // 0xFF66667F.
    for (unsigned i = 0; i < 3; ++i) color |= ((uint32_t)(rgb[i] * 255) & 0xFF) << (16 - 8 * i);
    return color;
}

MdlInstance* MdlInstanceFromHandle(HModel model, const char* what) {
    CRefObject* object = HandleGetObject(model, MODEL_HANDLE_KEY);
    if (!object) ASSERT_TEXT(what);
    // The cast is unchecked. It relies on MODEL_HANDLE_KEY being used for handles of model
    // instances and nothing else.
    return static_cast<MdlInstance*>(object);
}

MathVec3 MdlInstancePlace(const MdlInstance* instance, const MathVec3& l) {
    const MathVec3& f = instance->m_forward;
    const MathVec3& u = instance->m_up;
    const MathVec3& p = instance->m_position;
    // The right axis is forward cross up. With the default forward (0, 1, 0) and up (0, 0, -1) it
    // is (-1, 0, 0), and the signs below cancel so that local (10, 20, 30) lands at position +
    // (10, 20, 30). Forward and up must be unit length and perpendicular, or the result is skewed.
    // m_scale is not applied.
    const MathVec3 r = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    return {-r.x * l.x + r.y * l.y - r.z * l.z + p.x, -f.x * l.x + f.y * l.y - f.z * l.z + p.y,
            -u.x * l.x + u.y * l.y - u.z * l.z + p.z};
}

void MdlInstanceBuild(MdlInstance* instance) {
    ASSERT(!instance->m_grModel);
    // The tests run in order and stop at the first failure, so effects or cloths may be half made
    // at this point. Both are closed before the placeholder is built, and the placeholder gets no
    // lights, sounds or children.
    if (!Buildable(*instance) || !MdlMakeEffects(instance) ||
        !MdlMakeCloths(instance, ShownName(instance->m_skel->m_name).name)) {
        MdlCloseEffects(instance);
        MdlCloseCloths(instance);
        BuildPlaceholder(instance);
        return;
    }
    MdlSetEffectRamps(instance);
    instance->m_flags |= MODEL_FLAG_BUILT;
    SetLiveFlags(instance);
    MdlGeometry& geometry = instance->m_geom->m_geometry;
    MakeLevelGeosets(&geometry);

    // The order of this list fixes the submodel numbers: geosets, clouds, cloths, lightnings,
    // streaks. Materials are looked up by the same numbers, so a change of order here would give
    // parts the wrong material. Two geosets, one cloud and one streak group become submodels 0, 1,
    // 2 and 3.
    std::vector<HGrGeoset> components;
    components.reserve(PartCount(geometry));
    for (const auto& levels : geometry.m_levelGeosets) components.push_back(levels[0]);
    for (const MdlCloudState& cloud : instance->m_iClouds)
        components.push_back(HandleCast<HGrGeoset>((HHandle)cloud.cloud));
    for (HGrCloth cloth : instance->m_iCloths) components.push_back(HandleCast<HGrGeoset>((HHandle)cloth));
    for (HGrLightning lightning : instance->m_iLightnings)
        components.push_back(HandleCast<HGrGeoset>((HHandle)lightning));
    MakeStreaks(instance, &components);

    // The material sets have to be requested before the loop below asks for each submodel's
    // material. A component without one gets the white fallback, so the list passed on has no gap
    // from a missing file material.
    MdlInstanceRequestMaterials(instance, true);
    std::vector<HGrMaterial> materials(components.size());
    for (unsigned i = 0; i < materials.size(); ++i) {
        HGrMaterial material = MdlInstanceSubmodelMaterial(instance, i);
        materials[i] = material ? material : MdlInstanceFallbackMaterial(instance);
    }
    const std::vector<uint32_t> colors(components.size(), MdlInstanceBaseColor(*instance));
    instance->m_grModel = GrModelCreate((unsigned)components.size(), components.data(), materials.data(),
                                        nullptr, colors.data());
    instance->m_stateFlags |= MDL_STATE_LEVEL1;
    if (instance->m_flags & MDL_STATE_TEXTURES_READY) instance->m_stateFlags |= MDL_STATE_TEXTURES_READY;

    const uint32_t fileId = ExtractArchiveFileId(instance->m_skel->m_name.c_str(), nullptr);
    // The top four bits tell a geometry with a name (0xF) from one without (0xE). Archive id
    // 0x1234 gives 0xF0001234 or 0xE0001234; a skeleton opened by path has id 0 and leaves just
    // the top bits.
    GrModelSetTag(instance->m_grModel, fileId | (instance->m_geom->m_name.empty() ? 0xE0000000 : 0xF0000000));
    SetReservedTransforms(*instance);

    MakeLights(instance);
    if (!(instance->m_flags & MODEL_CREATE_NO_SOUNDS)) StartAmbientSounds(instance);
    MdlEffectModelRebuild(instance);
    SpawnPermanentChild(instance);
}

void MdlInstanceApplyMaterials(MdlInstance* instance) {
    // The placeholder has a graphics model but not the built flag, so both tests are needed.
    if (!instance->m_grModel || !(instance->m_flags & MODEL_FLAG_BUILT)) return;
    const unsigned parts = MdlInstanceSubmodelCount(instance);
    for (unsigned i = 0; i < parts; ++i) {
        HGrMaterial material = MdlInstanceSubmodelMaterial(instance, i);
        GrModelSetSubmodelMaterial(instance->m_grModel, i,
                                   material ? material : MdlInstanceFallbackMaterial(instance));
    }
}

// Why: most models have a file material for every component; a material made for each instance regardless
// was a good part of what making one cost.
HGrMaterial MdlInstanceFallbackMaterial(const MdlInstance* instance) {
    // The handle is kept across rebuilds and closed only by the destructor. Callers borrow it and
    // must not close it. The field is mutable so that it can be made on first use through a const
    // instance.
    if (!instance->m_fallbackMtl) instance->m_fallbackMtl = GrMaterialCreateColor(&WHITE);
    return instance->m_fallbackMtl;
}

// Mode 1 stores m_alpha; other modes store m_drawAlpha, the value that goes into the base colour.
// Before the instance is built the call does nothing and does not reach the children either.
void MdlInstanceSetOpacity(MdlInstance* instance, uint32_t value, unsigned mode) {
    if (!(instance->m_flags & MODEL_FLAG_BUILT)) return;
    if (mode == 1) {
        if (instance->m_alpha == value) return;
        instance->m_alpha = value;
    } else if (instance->m_drawAlpha != value) {
        // Materials change only between fully opaque and faded: 255 to 200 and 100 to 255 cross,
        // 200 to 100 does not. The new value is stored before the materials are chosen again.
        const bool crosses = instance->m_drawAlpha == 255 || value == 255;
        instance->m_drawAlpha = value;
        if (crosses) MdlInstanceApplyMaterials(instance);
    }
    instance->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_MATERIALS_DIRTY;
    // The value goes down the tree through children that follow alpha. A child that does not
    // follow also shields its own children.
    for (MdlActionPointState& state : instance->m_actionPoints)
        for (MdlInstance* child : state.children)
            if (child->m_flags & MODEL_FLAG_FOLLOW_ALPHA) MdlInstanceSetOpacity(child, value, mode);
}

// Tears down the old graphics, empties the combined geometry in place, goes back to the shared
// skeleton, loads and merges the parts, builds again and then puts the children back. Only an
// instance with its own geometry may come here, because the record is overwritten.
void MdlInstanceSetGeometry(MdlInstance* instance, unsigned count, const wchar* const* names,
                            uint32_t* classFlags) {
    ASSERT(instance->m_ownsGeometry);
    CloseGraphics(instance);
    for (HGrLight light : instance->m_iLights) HandleClose(light);
    instance->m_iLights.clear();
    // The build starts the skeleton's ambient sounds again.
    for (const MdlAttachedSound& sound : instance->m_attachedSounds) HandleClose(sound.sound);
    instance->m_attachedSounds.clear();

    // The ids are read now, while m_skel is still the skeleton these states were made for. Further
    // down a private copy may be deleted and a different one put in its place.
    std::vector<MdlActionPointState> old = std::move(instance->m_actionPoints);
    std::vector<uint32_t> oldIds;
    for (unsigned i = 0; i < old.size(); ++i)
        oldIds.push_back(MdlActionPointId(instance->m_skel->m_skeleton, i));

    // The combined geometry is made anew.
    MdlGeometryFile* combined = instance->m_geom;
    // Destroyed and constructed again at the same address, so every field returns to its default
    // while the file record around it, with its users and m_geom, stays valid.
    combined->m_geometry.~MdlGeometry();
    new (&combined->m_geometry) MdlGeometry;
    if (instance->m_stateFlags & 0x10) instance->m_flags &= ~MDL_STATE_TEXTURES_READY;
    // The mask drops bits 0x6 and 0x70000000 and keeps the other state bits.
    instance->m_stateFlags = (instance->m_stateFlags & 0x8FFFFFF9u) | MDL_STATE_LEVEL1;

    // Parts are combined on the shared skeleton, never on a copy an earlier combination compacted.
    if (instance->m_ownsSkeleton) {
        MdlSkeletonFile* copy = instance->m_skel;
        // No user is taken here: the one the instance has held on the shared record since
        // construction simply goes on. The parent pointer is read before the copy is deleted.
        instance->m_skel = copy->m_parent;
        instance->m_ownsSkeleton = false;
        MdlDeleteSkeletonCopy(copy);
    }

    std::vector<MdlGeometryFile*> parts;
    bool allHaveParts = true;
    for (unsigned i = 0; i < count; ++i) {
        MdlGeometryFile* part = nullptr;
        MdlLoad(names[i], &part, nullptr, nullptr);
        // The user taken here keeps the part's record in place while its data is read and merged;
        // it is given back once the combined geometry is complete.
        MdlFileAcquire(part);
        parts.push_back(part);
        if (classFlags) classFlags[i] = part->m_geometry.m_classFlags;
        // A single part without components keeps the combined geometry empty. The build then makes
        // the placeholder and not a model with pieces missing.
        allHaveParts = allHaveParts && PartCount(part->m_geometry);
    }
    if (allHaveParts && count == 1) {
        // One part stands as it is: its chunk is read again into the instance's own record.
        const MdlGeometry& source = parts[0]->m_geometry;
        combined->m_geometry.m_textureNames = source.m_textureNames;
        combined->m_geometry.m_textureNames2 = source.m_textureNames2;
        const std::vector<uint8_t> chunk = source.m_chunk;
        // A nonzero result means the chunk did not read. The half-filled geometry is thrown away
        // for an empty one, which again leads to the placeholder.
        if (MdlReadGeometry(&combined->m_geometry, chunk.data(), (unsigned)chunk.size())) {
            combined->m_geometry.~MdlGeometry();
            new (&combined->m_geometry) MdlGeometry;
        }
    } else if (allHaveParts) {
        MdlInstanceCombine(instance, parts);
    }
    for (MdlGeometryFile* part : parts) MdlFileRelease(part, 0);

    MdlInstanceBuild(instance);
    if (instance->m_grModel) GrModelSetCategory(instance->m_grModel, 1);

    // Children keep their place at the first new action point with the same id.
    instance->m_actionPoints = MakeActionPoints(instance->m_skel->m_skeleton);
    for (unsigned i = 0; i < old.size(); ++i) {
        // Id 0 matches nothing, so children at such a point are let go. With old ids 7 and 9 and
        // new ids 9 and 12, the state of 9 moves to new point 0 and the children of 7 are
        // released.
        if (!oldIds[i]) continue;
        for (unsigned j = 0; j < instance->m_actionPoints.size(); ++j) {
            if (MdlActionPointId(instance->m_skel->m_skeleton, j) != oldIds[i]) continue;
            instance->m_actionPoints[j] = std::move(old[i]);
            instance->m_actionPoints[j].word = 1;
            // The new state now owns these references. Clearing the old list makes sure the
            // release below cannot drop them a second time.
            old[i].children.clear();
            break;
        }
    }
    // What is left in the old states found no matching point. Those children are unlinked and
    // released, and the child count falls by their number.
    instance->m_childCount -= ReleaseActionPoints(&old);
    instance->m_visBits = ~0u;
    instance->m_flags |= MODEL_FLAG_DIRTY;
    if (instance->m_drawAlpha != 255) instance->m_flags |= MODEL_FLAG_MATERIALS_DIRTY;
}

// A disk model's relative names are found in its own folder.
std::u16string MdlSkeletonFileName(const MdlSkeletonFile& skeleton, const std::u16string& name) {
    // Names inside an archive model and full paths are used as they stand. For a skeleton in
    // folder art, the name step.wav becomes a path in art. If the path cannot be formed, the name
    // is returned unchanged.
    if (IsArchiveName(skeleton.m_name.c_str()) || !PathIsRelative(name.c_str())) return name;
    wchar dir[MAX_PATH], full[MAX_PATH];
    PathGetDir(dir, skeleton.m_name.c_str(), MAX_PATH);
    if (!PathGetFullPathIn(full, name.c_str(), MAX_PATH, dir)) return name;
    return full;
}

unsigned MdlInstanceLiveCount() {
    return s_liveCount;
}

void MdlSetKeepUnused(unsigned keep) {
    // The switch is read only when the last instance goes. Setting it to 0 while none is alive
    // deletes nothing by itself.
    s_keepUnused = keep;
}
