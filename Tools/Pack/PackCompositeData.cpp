// PackCompositeData.cpp: the composite data file's writer and the composite fixture's description.
#include "Tools/Pack/PackComposite.h"

#include "Base/Rtl/Assert.h"

namespace {

// PackCpsListIndex has 11 and 20 written out and PackCpsRecord::file has 11 entries, so these
// counts must change together with them.
constexpr unsigned PACK_CPS_PROFESSION_COUNT = 11, PACK_CPS_TYPE_COUNT = 20, PACK_CPS_FILE_SLOTS = 11;

// Low byte first, whatever the host's byte order.
void PackCpsPut16(std::vector<uint8_t>* out, uint16_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

void PackCpsPut32(std::vector<uint8_t>* out, uint32_t value) {
    // The multiplication binds before the shift, so the shifts are 0, 8, 16 and 24: 0x12345678
    // goes out as 78 56 34 12.
    for (unsigned i = 0; i < 4; ++i) out->push_back((uint8_t)(value >> 8 * i));
}

// A record with geometry and textures 0..3 (0: none) for both sexes and the picture geometry.
PackCpsRecord PackCpsPart(uint32_t type, const uint32_t geometry[2], uint32_t tex0, uint32_t tex1, uint32_t tex2,
                          uint32_t tex3, uint32_t uiGeometry = 0) {
    PackCpsRecord record;
    record.type = type;
    for (unsigned sex = 0; sex < 2; ++sex) {
        // Each sex has five slots, geometry then textures 0 to 3: slots 0 to 4 for sex 0 and 5 to
        // 9 for sex 1. Both sexes get the same textures, so tex2 lands in slots 3 and 8.
        uint32_t* files = record.file + 5 * sex;
        files[0] = geometry[sex];
        files[1] = tex0;
        files[2] = tex1;
        files[3] = tex2;
        files[4] = tex3;
    }
    record.file[10] = uiGeometry;
    return record;
}

} // namespace

std::vector<uint8_t> PackCpsDataFile(const PackCpsDesc& desc) {
    // The group count is stored in a single byte.
    ASSERT(desc.raceGroups < 256);
    std::vector<uint8_t> out;
    out.push_back((uint8_t)desc.raceGroups);
    // The number of lists follows from raceGroups alone, 220 for one group; entries of desc.lists
    // beyond it are not written.
    const size_t lists = (size_t)desc.raceGroups * PACK_CPS_PROFESSION_COUNT * PACK_CPS_TYPE_COUNT;
    for (size_t i = 0; i < lists; ++i) {
        const std::vector<uint16_t>* list = i < desc.lists.size() ? &desc.lists[i] : nullptr;
        // A missing list still writes a zero count, because lists are told apart only by their
        // position. The count has 16 bits, so a list may hold at most 65535 ids.
        PackCpsPut16(&out, list ? (uint16_t)list->size() : 0);
        if (list)
            for (uint16_t id : *list) PackCpsPut16(&out, id);
    }
    // Records follow in id order with no count before them, and their length varies: 4 bytes plus
    // 4 for each slot in use.
    for (const PackCpsRecord& record : desc.records) {
        // Drops whatever the caller put in bits 0 to 10, so the slot bits always agree with the
        // ids that follow. A hair record uses slots 0, 1, 5 and 6, which gives 0x63 and 20 bytes
        // in all.
        uint32_t type = record.type & ~0x7FFu;
        for (unsigned k = 0; k < PACK_CPS_FILE_SLOTS; ++k)
            if (record.file[k]) type |= 1u << k;
        PackCpsPut32(&out, type);
        for (unsigned k = 0; k < PACK_CPS_FILE_SLOTS; ++k)
            if (record.file[k]) PackCpsPut32(&out, record.file[k]);
    }
    return out;
}

PackCpsDesc PackCpsFixtureDesc() {
    PackCpsDesc desc;
    desc.raceGroups = PACK_CPS_RACE + 1;
    // Sized in full up front because the list helper below indexes without a check; profession 1,
    // type 3 is entry (0 * 11 + 1) * 20 + 3 = 23.
    desc.lists.resize((size_t)desc.raceGroups * PACK_CPS_PROFESSION_COUNT * PACK_CPS_TYPE_COUNT);
    const uint32_t skeletons[2] = {PACK_CPS_ID_SKELETON_P1, PACK_CPS_ID_SKELETON_P2};
    for (unsigned p = 0; p < 2; ++p) {
        auto list = [&](unsigned type) -> std::vector<uint16_t>& {
            return desc.lists[PackCpsListIndex(PACK_CPS_RACE, PACK_CPS_PROFESSIONS[p], type)];
        };
        // Only the skeleton differs between the two professions; the other base lists name the
        // same records for both.
        list(1) = {(uint16_t)skeletons[p]}; // the world's figures
        list(2) = {(uint16_t)skeletons[p]}; // the interface's figures (creation flag 1)
        list(3) = {PACK_CPS_ID_BODY_3};
        list(4) = {PACK_CPS_ID_BODY_4};
        list(5) = {PACK_CPS_ID_BODY_5};
        list(6) = {PACK_CPS_ID_BODY_6};
        list(9) = {PACK_CPS_ID_EMBLEM};
        list(10) = {PACK_CPS_ID_FACE_SEX1};
        list(11) = {PACK_CPS_ID_FACE_SEX0};
        list(12) = {PACK_CPS_ID_HAIR_SEX1};
        list(13) = {PACK_CPS_ID_HAIR_SEX0};
    }
    // Ids index this array directly, so it must reach the costume's id, the last one. Records not
    // filled in below stay zero and are written as a bare 4-byte zero word.
    desc.records.resize(PACK_CPS_RECORDS);
    for (unsigned p = 0; p < 2; ++p) {
        PackCpsRecord& skeleton = desc.records[skeletons[p]];
        skeleton.type = PackCpsType(1, PACK_CPS_PROFESSIONS[p]);
        // A skeleton has geometry only, one file per sex in slots 0 and 5, so its slot bits come
        // out as 0x21.
        skeleton.file[0] = PACK_CPS_FILE_SKELETON[p][0];
        skeleton.file[5] = PACK_CPS_FILE_SKELETON[p][1];
    }
    // Both face records carry the geometry of both sexes and differ only in type; the hair records
    // below are built the same way.
    desc.records[PACK_CPS_ID_FACE_SEX0] = PackCpsPart(PackCpsType(11, 0), PACK_CPS_FILE_FACE, 0, 0, PACK_CPS_TEX_FACE_SKIN, 0);
    desc.records[PACK_CPS_ID_FACE_SEX1] = PackCpsPart(PackCpsType(10, 0), PACK_CPS_FILE_FACE, 0, 0, PACK_CPS_TEX_FACE_SKIN, 0);
    desc.records[PACK_CPS_ID_HAIR_SEX0] = PackCpsPart(PackCpsType(13, 0), PACK_CPS_FILE_HAIR, PACK_CPS_TEX_HAIR, 0, 0, 0);
    desc.records[PACK_CPS_ID_HAIR_SEX1] = PackCpsPart(PackCpsType(12, 0), PACK_CPS_FILE_HAIR, PACK_CPS_TEX_HAIR, 0, 0, 0);
    const struct {
        uint32_t id, type;
        const uint32_t* geometry;
    } bodies[] = {{PACK_CPS_ID_BODY_3, 3, PACK_CPS_FILE_BODY_3},
                  {PACK_CPS_ID_BODY_4, 4, PACK_CPS_FILE_BODY_4},
                  {PACK_CPS_ID_BODY_5, 5, PACK_CPS_FILE_BODY_5},
                  {PACK_CPS_ID_BODY_6, 6, PACK_CPS_FILE_BODY_6}};
    for (const auto& body : bodies)
        desc.records[body.id] =
            PackCpsPart(PackCpsType(body.type, 0), body.geometry, PACK_CPS_TEX_BODY_ARMOR, 0, PACK_CPS_TEX_BODY_SKIN, 0);
    desc.records[PACK_CPS_ID_EMBLEM] = PackCpsPart(PackCpsType(9, 0), PACK_CPS_FILE_EMBLEM, PACK_CPS_TEX_EMBLEM_PART, 0, 0, 0);
    // The items appear in no base list. This one fills slots 0 to 2, 5 to 7 and 10, so its type
    // word is written as 0x038404E7.
    desc.records[PACK_CPS_ID_ITEM_MASKED] =
        PackCpsPart(PackCpsType(14, PACK_CPS_PROFESSIONS[0]), PACK_CPS_FILE_ITEM_MASKED, PACK_CPS_TEX_ITEM_ARMOR,
                    PACK_CPS_TEX_ITEM_MASK, 0, 0, PACK_CPS_FILE_ITEM_MASKED_UI);
    desc.records[PACK_CPS_ID_COSTUME] =
        PackCpsPart(PackCpsType(15, PACK_CPS_PROFESSIONS[0]), PACK_CPS_FILE_COSTUME, PACK_CPS_TEX_COSTUME, 0, 0, 0);
    return desc;
}

std::vector<uint8_t> PackCpsFixtureDataFile() {
    return PackCpsDataFile(PackCpsFixtureDesc());
}

