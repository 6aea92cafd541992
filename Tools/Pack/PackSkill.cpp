// PackSkill.cpp: the fixture's skill figures in the constant tables' image.
#include "Tools/Pack/PackSkill.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Vq/Const/ConstSkill.h"

#include <cstring>

namespace {

// The figures a fixture skill gains over its placeholder row.
struct PackSkillFigures {
    uint32_t skill;
    uint32_t type;
    uint8_t targetKind; // 0 the user, 5 a living foe
    uint8_t energyCostIndex;
    float activation;
    uint32_t recharge;
    uint32_t duration0, duration15; // CONST_SKILL_UPKEEP: kept up
    uint32_t attribute;
};

// A few types apart (14 an attack), so the strip's sort and the card's texts have something to tell apart;
// type 0 is what the strip logs as unknown.
constexpr PackSkillFigures PACK_SKILL_FIGURES[] = {
    {3380, 2, 0, 5, 1.0f, 8, 10, 20, 7},
    {PACK_SKILL_UPKEEP, 2, 0, 5, 2.0f, 5, CONST_SKILL_UPKEEP, CONST_SKILL_UPKEEP, 7},
    {3382, 7, 5, 10, 2.0f, 15, 0, 0, 7},
    {3383, 22, 0, 2, 0.0f, 20, 5, 12, 7},
    {3384, 7, 5, 5, 1.0f, 4, 3, 9, 7},
    {3385, 14, 5, 4, 0.0f, 6, 0, 0, 7},
    {3386, 2, 0, 8, 1.0f, 12, 8, 24, 7},
    {3387, 7, 5, 6, 3.0f, 30, 0, 0, 7},
    {PACK_SKILL_MISSION, 2, 0, 0, 0.0f, 0, 0, 0, CONST_ATTRIBS},
    {PACK_SKILL_SPELL, 7, 5, 5, 1.0f, 8, 4, 10, 7},
};

ConstSkillData PackSkillRow(const PackSkillFigures& figures) {
    ConstSkillData row = *ConstSkillGetData(figures.skill);
    row.type = figures.type;
    row.targetKind = figures.targetKind;
    row.energyCostIndex = figures.energyCostIndex;
    row.activation = figures.activation;
    row.recharge = figures.recharge;
    row.duration0 = figures.duration0;
    row.duration15 = figures.duration15;
    row.attribute = (uint8_t)figures.attribute;
    row.scale1At0 = 10;
    row.scale1At15 = 40;
    row.range = figures.targetKind ? 1010.0f : 0.0f;
    if (figures.skill >= CONST_SKILL_FIXTURE_FIRST && figures.skill <= CONST_SKILL_FIXTURE_LAST) return row;
    // Why: outside the named fixture rows the placeholder has no class or chapter the store or lists know.
    row.skillClass = 1;
    row.profession = figures.skill == PACK_SKILL_SPELL ? 5 : 0;
    return row;
}

// The attributes the local run's character raises, by the profession each belongs to: its primary's (1) first,
// the first of them that profession's primary attribute, then its secondary's (2) and those of the third
// profession it may take as secondary (3).
constexpr uint32_t PACK_SKILL_ATTRIB_PROFESSIONS[PACK_SKILL_ATTRIBS] = {1, 1, 2, 2, 3, 3};

// Gives the fixture's attributes their professions in the attributes chunk of riff.
void PackSkillAttribRows(HRiff riff) {
    const ConstTable& attributes = ConstSkillTables().tables[3];
    unsigned bytes = 0;
    const void* placeholder = RiffChunkLock(riff, attributes.chunkId, &bytes);
    const bool placeholderRows = placeholder && bytes == 4 + attributes.count * attributes.recordBytes;
    ASSERT(placeholderRows);
    TArray<uint8_t> rows;
    rows.Add((const uint8_t*)placeholder, bytes);
    RiffChunkUnlock(riff, attributes.chunkId);
    for (uint32_t attribute = 0; attribute < PACK_SKILL_ATTRIBS; ++attribute) {
        // Each row: profession, id, name, description, primary.
        uint8_t* row = rows.Ptr() + 4 + attribute * attributes.recordBytes;
        const uint32_t primary = attribute == 0 ? 1 : 0;
        memcpy(row, &PACK_SKILL_ATTRIB_PROFESSIONS[attribute], 4);
        memcpy(row + 16, &primary, 4);
    }
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, attributes.chunkId);
    chunk->Add(rows.Ptr(), rows.Count());
    RiffChunkWriteUnlock(riff, attributes.chunkId);
}

} // namespace

void PackSkillRows(HRiff riff) {
    const ConstTable& skills = ConstSkillTables().tables[0];
    unsigned bytes = 0;
    const void* placeholder = RiffChunkLock(riff, skills.chunkId, &bytes);
    const bool placeholderRows = placeholder && bytes == 4 + skills.count * skills.recordBytes;
    ASSERT(placeholderRows);
    TArray<uint8_t> rows;
    rows.Add((const uint8_t*)placeholder, bytes);
    RiffChunkUnlock(riff, skills.chunkId);
    for (const PackSkillFigures& figures : PACK_SKILL_FIGURES) {
        TArray<uint8_t> record;
        ConstWriter writer(&record);
        ConstSkillWriteRecord(writer, PackSkillRow(figures));
        const bool fits = record.Count() == skills.recordBytes;
        ASSERT(fits);
        memcpy(rows.Ptr() + 4 + figures.skill * skills.recordBytes, record.Ptr(), record.Count());
    }
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, skills.chunkId);
    chunk->Add(rows.Ptr(), rows.Count());
    RiffChunkWriteUnlock(riff, skills.chunkId);
    PackSkillAttribRows(riff);
}
