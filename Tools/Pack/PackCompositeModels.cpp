// PackCompositeModels.cpp: the composite fixture's model files: skeletons, body, face, hair, emblem and item
// parts, the item picture geometry and the link weapon.
#include "Tools/Pack/PackCompositeModels.h"

#include "Tools/Pack/PackComposite.h"

namespace {

// Which blit slot each part's material samples: faces and bodies the skin, hair and items the armour.
struct PackCpsPartFile {
    uint32_t fileId;
    unsigned blitSlot;
    float halfWidth, z;
    uint32_t classFlags = 0;
};

void PackCpsAddPairs(std::vector<PackCpsPartFile>* parts, const uint32_t files[2], unsigned blitSlot,
                     float halfWidth, float z, uint32_t classFlags = 0) {
    parts->push_back({files[0], blitSlot, halfWidth, z, classFlags});
    parts->push_back({files[1], blitSlot, halfWidth, z, classFlags});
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
    return desc;
}

MdlDesc PackCpsPartDesc(unsigned blitSlot, float halfWidth, float z) {
    MdlDesc part;
    part.forceGroups = true;
    part.modeWord = 1;
    part.layered = {{0, 0, 0, {MdlDescStage{}}}};
    part.layered[0].stages[0].mode = (uint8_t)blitSlot;
    part.geosets[0].transformIds = {2};
    part.geosets[0].positions = {{-halfWidth, 0, z}, {halfWidth, 0, z}, {0, 0, z - 2 * halfWidth}};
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

bool PackCpsModels(HArchive archive, std::string* error) {
    for (const auto& bySex : PACK_CPS_FILE_SKELETON) {
        for (const uint32_t fileId : bySex) {
            if (PackCpsWriteModel(archive, fileId, PackCpsSkeletonDesc(PACK_CPS_SKELETON_HEIGHT))) continue;
            *error = "PackCpsModels: skeleton " + std::to_string(fileId) + " could not be written";
            return false;
        }
    }
    std::vector<PackCpsPartFile> parts;
    PackCpsAddPairs(&parts, PACK_CPS_FILE_FACE, 0, 6, -60);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_HAIR, 1, 7, -66);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_BODY_3, 0, 12, -30);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_BODY_4, 0, 10, -10);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_BODY_5, 0, 8, -40);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_BODY_6, 0, 9, -20);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_EMBLEM, 2, 10, -35);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_ITEM_MASKED, 1, 11, -20, PACK_CPS_ITEM_MASKED_CLASS_FLAGS);
    PackCpsAddPairs(&parts, PACK_CPS_FILE_COSTUME, 1, 14, -32);
    parts.push_back({PACK_CPS_FILE_ITEM_MASKED_UI, 1, 11, -20});
    for (const PackCpsPartFile& part : parts) {
        MdlDesc desc = PackCpsPartDesc(part.blitSlot, part.halfWidth, part.z);
        desc.classFlags = part.classFlags;
        if (PackCpsWriteModel(archive, part.fileId, desc)) continue;
        *error = "PackCpsModels: part " + std::to_string(part.fileId) + " could not be written";
        return false;
    }
    // The link weapon: a whole model of its own.
    MdlDesc weapon = MdlFixtureModel();
    weapon.lightRecords.clear();
    weapon.soundNames.clear();
    weapon.soundRecords.clear();
    if (!PackCpsWriteModel(archive, PACK_CPS_FILE_LINK_WEAPON, weapon)) {
        *error = "PackCpsModels: the link weapon could not be written";
        return false;
    }
    return true;
}
