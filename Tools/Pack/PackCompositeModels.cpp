// PackCompositeModels.cpp: the composite fixture's model files: skeletons, body, face, hair, emblem and item
// parts, the item picture geometry and the link weapon.
#include "Tools/Pack/PackCompositeModels.h"

#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/Pack/PackComposite.h"

#include <algorithm>
#include <cmath>

namespace {

// Which blit slot each part's material samples: faces and bodies the skin, hair and items the armour.
struct PackCpsPartFile {
    uint32_t fileId;
    unsigned blitSlot;
    float halfWidth, z, depth;
    uint32_t classFlags = 0;
};

void PackCpsAddPairs(std::vector<PackCpsPartFile>* parts, const uint32_t files[2], unsigned blitSlot,
                     float halfWidth, float z, float depth, uint32_t classFlags = 0) {
    parts->push_back({files[0], blitSlot, halfWidth, z, depth, classFlags});
    parts->push_back({files[1], blitSlot, halfWidth, z, depth, classFlags});
}

} // namespace

MdlDesc PackCpsSkeletonDesc(float height) {
    MdlDesc desc = MdlFixtureModel();
    desc.tracks = 4;
    desc.nodeFlags.clear();
    desc.lightRecords.clear();
    desc.soundNames.clear();
    desc.soundRecords.clear();
    desc.pointIds.assign(std::begin(PACK_CPS_LINK_POINTS), std::end(PACK_CPS_LINK_POINTS));
    desc.cylinders = {{0, 20, height, 0}, {1, 20, height, 0}, {2, 25, height, 0}};
    desc.sequenceRecords.push_back(
        {MDL_CHAR_SEQ_CINEMATIC, (int32_t)PACK_CPS_LEAN_START, (int32_t)(PACK_CPS_LEAN_START + PACK_CPS_LEAN_TICKS)});
    return desc;
}

MdlDesc PackCpsPartDesc(unsigned blitSlot, float halfWidth, float z, float depth) {
    MdlDesc part;
    part.forceGroups = true;
    part.modeWord = 1;
    part.layered = {{0, 0, 0, {MdlDescStage{}}}};
    part.layered[0].stages[0].mode = (uint8_t)blitSlot;
    part.geosets[0].transformIds = {2};
    part.geosets[0].positions = {
        {-halfWidth, depth, z}, {halfWidth, depth, z}, {0, depth, z - 2 * halfWidth}};
    part.geosets[0].indices = {0, 1, 2, 0, 2, 1}; // both sides, so no winding hides it
    part.tracks = 4;
    return part;
}

bool PackCpsWriteModel(HArchive archive, uint32_t fileId, const MdlDesc& desc) {
    const std::vector<uint8_t> bytes = MdlWriteFile(desc);
    for (const unsigned stream : {2u, 0u}) {
        HFile file = FileOpenId(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
        if (!file) return false;
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    return true;
}

namespace {

// Every fixture model file with its description, in the order PackCpsModels writes them.
std::vector<std::pair<uint32_t, MdlDesc>> PackCpsModelDescs() {
    std::vector<std::pair<uint32_t, MdlDesc>> models;
    for (const auto& bySex : PACK_CPS_FILE_SKELETON)
        for (const uint32_t fileId : bySex)
            models.push_back({fileId, PackCpsSkeletonDesc(PACK_CPS_SKELETON_HEIGHT)});
    // Why these sizes: the figure stands from its feet (z 0) to below the skeleton's height, which is what
    // the pregame camera frames by, and each part has a layer of its own (coplanar parts would flicker where
    // they overlap), body parts behind the items, the costume and the emblem, the face and the hair in front.
    std::vector<PackCpsPartFile> parts;
    PackCpsAddPairs(&parts, PACK_CPS_FILE_FACE, 0, 6, -46, 2.0f);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_HAIR, 1, 7, -56, 2.5f);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_BODY_3, 0, 10, -26, 0.5f);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_BODY_4, 0, 9, 0, 0);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_BODY_5, 0, 7, -32, 0.75f);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_BODY_6, 0, 8, -12, 0.25f);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_EMBLEM, 2, 5, -30, 1.5f);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_ITEM_MASKED, 1, 10, 0, 1.0f, PACK_CPS_ITEM_MASKED_CLASS_FLAGS);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_COSTUME, 1, 11, -22, 1.25f);
    parts.push_back({PACK_CPS_FILE_ITEM_MASKED_UI, 1, 10, 0, 1.0f});
    for (const PackCpsPartFile& part : parts) {
        MdlDesc desc = PackCpsPartDesc(part.blitSlot, part.halfWidth, part.z, part.depth);
        desc.classFlags = part.classFlags;
        models.push_back({part.fileId, desc});
    }
    // The link weapon: a whole model of its own.
    MdlDesc weapon = MdlFixtureModel();
    weapon.lightRecords.clear();
    weapon.soundNames.clear();
    weapon.soundRecords.clear();
    models.push_back({PACK_CPS_FILE_LINK_WEAPON, weapon});
    return models;
}

// The angle word of a turn in degrees: a x 2 pi / 65535 - pi radians.
uint16_t PackCpsAngle(float degrees) {
    const float pi = 3.14159265f;
    return (uint16_t)std::lround((degrees * pi / 180 + pi) * 65535 / (2 * pi));
}

// Why only the packed form: the expanded writer gives every node the same keys at fixed times, so only here
// can the parts' node alone turn, and only within the cut-scene animation's span (before it the first key,
// upright, holds).
void PackCpsAddLean(MdlPackDesc* skeleton) {
    if (skeleton->tracks.size() <= PACK_CPS_PART_NODE) return;
    for (const MdlPackSequence& sequence : skeleton->sequences) {
        if (sequence.id != MDL_CHAR_SEQ_CINEMATIC) continue;
        const uint16_t still = PackCpsAngle(0);
        const uint32_t start = sequence.words[0], middle = start + (sequence.words[1] - start) / 2;
        skeleton->tracks[PACK_CPS_PART_NODE].rotations = {{start, {still, still, still}},
                                                          {middle, {still, PackCpsAngle(PACK_CPS_LEAN_DEGREES), still}},
                                                          {sequence.words[1], {still, still, still}}};
    }
}

} // namespace

bool PackCpsModels(HArchive archive, std::string* error) {
    for (const auto& [fileId, desc] : PackCpsModelDescs()) {
        if (PackCpsWriteModel(archive, fileId, desc)) continue;
        *error = "PackCpsModels: model " + std::to_string(fileId) + " could not be written";
        return false;
    }
    return true;
}

std::vector<uint8_t> PackCpsPackedModel(const MdlDesc& desc) {
    MdlPackGeometry geometry;
    geometry.flags = 0x8 | (desc.forceGroups ? 0x1 : 0);
    geometry.classFlags = desc.classFlags;
    geometry.modeWord = desc.modeWord;
    geometry.layered = desc.layered;
    for (const MdlDescGeoset& source : desc.geosets) {
        MdlPackGeoset geoset;
        geoset.material = source.material;
        geoset.indices = source.indices;
        // Why (v, 0, 0): what the expanded writer gives a vertex without a position.
        for (uint32_t v = 0; v < source.vertexCount; ++v) {
            const MathVec3 p = v < source.positions.size() ? source.positions[v] : MathVec3{(float)v, 0, 0};
            geoset.positions.insert(geoset.positions.end(), {p.x, p.y, p.z});
        }
        // The expanded writer's normals (0, 0, -1) and texture coordinates (0.5, 0.5): the parts sample the
        // middle of their slot's texture.
        geoset.normals.assign(source.vertexCount, {32768, 0xC000});
        geoset.fractions.assign(source.vertexCount * geoset.texSets, {32768, 32768});
        geoset.groupTransforms = {
            std::vector<uint8_t>(source.transformIds.begin(), source.transformIds.end())};
        geometry.geosets.push_back(geoset);
    }
    MdlPackDesc skeleton;
    skeleton.sectionFlags = 0x8 | 0x10;
    skeleton.cylinders = desc.cylinders;
    skeleton.tracks.assign(desc.tracks, MdlPackTrack{});
    for (size_t t = 0; t < desc.nodeFlags.size() && t < desc.tracks; ++t)
        skeleton.tracks[t].flags = desc.nodeFlags[t];
    MdlPackTakePointsAndSequences(desc, &skeleton);
    PackCpsAddLean(&skeleton);
    return MdlWritePackedContainer(
        2, {{MDL_CHUNK_PACKED_GEOMETRY, MdlWritePackedGeometry(geometry)},
            {MDL_CHUNK_PACKED_SKELETON, MdlWritePackedSkeleton(skeleton)},
            {MDL_CHUNK_PACKED_TEXTURE_NAMES, MdlWritePackedNameList(desc.textureNames)}});
}

bool PackCpsServedFiles(std::vector<PackCpsFile>* files, std::string* error) {
    if (!PackCpsTextureFiles(files, error)) return false;
    for (const auto& [fileId, desc] : PackCpsModelDescs())
        files->push_back({fileId, PackCpsPackedModel(desc)});
    std::sort(files->begin(), files->end(),
              [](const PackCpsFile& a, const PackCpsFile& b) { return a.fileId < b.fileId; });
    return true;
}
