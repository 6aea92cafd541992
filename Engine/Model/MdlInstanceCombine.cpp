// MdlInstanceCombine.cpp: a skeleton model given several part geometries: the instance takes its own copy of
// the skeleton (and of its animation files), which the combination compacts, and the combined geometry.
#include "Engine/Model/MdlInstance.h"

#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlCursor.h"

#include <cstring>
#include <memory>

namespace {

// The record read again from its own chunk; null when it does not read again.
MdlSkeletonFile* ReadAgain(const MdlSkeletonFile& shared) {
    auto copy = std::make_unique<MdlSkeletonFile>(shared.m_name);
    const std::vector<uint8_t> chunk = shared.m_skeleton.m_chunk;
    if (MdlParseSkeleton(&copy->m_skeleton, chunk.data(), (unsigned)chunk.size())) return nullptr;
    copy->m_skeleton.m_camerasRead = shared.m_skeleton.m_camerasRead;
    copy->m_skeleton.m_cameraCount = shared.m_skeleton.m_cameraCount;
    copy->m_skeleton.m_cameras = shared.m_skeleton.m_cameras;
    copy->m_soundNames = shared.m_soundNames;
    copy->m_lineageNames = shared.m_lineageNames;
    copy->m_childNames = shared.m_childNames;
    return copy.release();
}

// The animation files' node lists shrink as the skeleton's did: kept nodes take the skeleton's new words.
void CompactLineage(MdlSkeletonFile* copy, const MdlCombineResult& result) {
    for (MdlSkeletonFile*& file : copy->m_lineage) {
        if (!file || file->m_skeleton.m_tracks.size() != result.remap.size()) continue;
        std::vector<MdlTrack> kept;
        for (unsigned i = 0; i < result.remap.size(); ++i) {
            if (result.remap[i].index < 0) continue;
            MdlTrack track = file->m_skeleton.m_tracks[i];
            track.words[3] = copy->m_skeleton.m_tracks[(size_t)result.remap[i].index].words[3];
            kept.push_back(track);
        }
        file->m_skeleton.m_tracks = std::move(kept);
    }
}

// Deformer records name nodes by index + 1: they follow the kept nodes, and one naming a dropped node names
// none (0).
void RenumberDeformers(MdlSkeleton* skeleton, const MdlCombineResult& result) {
    for (const MdlBytes& record : skeleton->m_deformers) {
        uint8_t* at = skeleton->m_chunk.data() + (record.data - skeleton->m_chunk.data());
        const uint32_t count = MdlU32(at + 12);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t node = MdlU32(at + 16 + 4 * i);
            const uint32_t renamed =
                node && node <= result.remap.size() ? (uint32_t)(result.remap[node - 1].index + 1) : 0;
            memcpy(at + 16 + 4 * i, &renamed, 4);
        }
    }
}

} // namespace

void MdlDeleteSkeletonCopy(MdlSkeletonFile* copy) {
    for (MdlSkeletonFile* file : copy->m_lineage) delete file;
    delete copy;
}

bool MdlInstanceCombine(MdlInstance* instance, const std::vector<MdlGeometryFile*>& parts) {
    MdlSkeletonFile* shared = instance->m_ownsSkeleton ? instance->m_skel->m_parent : instance->m_skel;
    MdlSkeletonFile* copy = ReadAgain(*shared);
    bool ok = copy != nullptr;
    if (copy)
        for (MdlSkeletonFile* file : shared->m_lineage) {
            MdlSkeletonFile* fileCopy = file ? ReadAgain(*file) : nullptr;
            ok = ok && (fileCopy || !file);
            copy->m_lineage.push_back(fileCopy);
        }
    if (!ok) {
        if (copy) MdlDeleteSkeletonCopy(copy);
        LogMsg(LOG_ERROR, u"Model: the skeleton of '%s' does not read again for its parts",
               shared->m_name.c_str());
        return false;
    }
    std::vector<std::vector<MdlVisTrack>> tracks;
    tracks.reserve(parts.size());
    std::vector<MdlCombinePart> list;
    for (const MdlGeometryFile* part : parts) {
        tracks.push_back(MdlVisTracksOf(part->m_geometry));
        list.push_back({part, &tracks.back()});
    }
    const uint32_t flags = instance->m_flags & MODEL_CREATE_BLITS_ONLY ? MDL_COMBINE_FLAG_BLITS_ONLY : 0;
    MdlCombineResult result;
    MdlCombineGeometry(&instance->m_geom->m_geometry, (unsigned)list.size(), list.data(), &copy->m_skeleton,
                       instance->m_blitTexs, flags, shared->m_name, &result);
    CompactLineage(copy, result);
    RenumberDeformers(&copy->m_skeleton, result);
    for (MdlSkeletonFile* file : copy->m_lineage)
        if (file) RenumberDeformers(&file->m_skeleton, result);
    // Why: the instance's one use of the shared record passes to the copy, which keeps it for later calls.
    copy->m_parent = shared;
    if (instance->m_ownsSkeleton) MdlDeleteSkeletonCopy(instance->m_skel);
    instance->m_skel = copy;
    instance->m_ownsSkeleton = true;
    return true;
}
