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
// type 0 is what the strip logs as unknown. Each type is one whose kind phrases cover the skill's flags (the
// upkeep skill is elite, and type 3 has an elite phrase), so that no card logs a missing phrase.
constexpr PackSkillFigures PACK_SKILL_FIGURES[] = {
    {3380, 2, 0, 5, 1.0f, 8, 10, 20, 7},
    {PACK_SKILL_UPKEEP, 3, 0, 5, 2.0f, 5, CONST_SKILL_UPKEEP, CONST_SKILL_UPKEEP, 7},
    {3382, 7, 5, 10, 2.0f, 15, 0, 0, 7},
    {3383, 10, 5, 2, 0.0f, 20, 5, 12, 7},
    {3384, 7, 5, 5, 1.0f, 4, 3, 9, 7},
    {3385, 14, 5, 4, 0.0f, 6, 0, 0, 7},
    {3386, 2, 0, 8, 1.0f, 12, 8, 24, 7},
    {3387, 7, 5, 6, 3.0f, 30, 0, 0, 7},
    {3388, 3, 0, 5, 1.0f, 10, 6, 14, 7},
    {3389, 10, 5, 5, 2.0f, 12, 4, 8, 7},
    {PACK_SKILL_MISSION, 2, 0, 0, 0.0f, 0, 0, 0, CONST_ATTRIBS},
    {PACK_SKILL_SPELL, 7, 5, 5, 1.0f, 8, 4, 10, 7},
};
// The attack compatibility of the attack skills: one the attack phrases name.
constexpr uint32_t PACK_SKILL_ATTACK_COMPAT = 1;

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
    if (figures.type == 14) row.attackCompat = PACK_SKILL_ATTACK_COMPAT;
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

// The skills with an icon, in the order of their files.
constexpr uint32_t PACK_SKILL_WITH_ICONS[PACK_SKILL_ICONS] = {
    3380, 3381, 3382, 3383, 3384, 3385, 3386, 3387, 3388, 3389, PACK_SKILL_MISSION, PACK_SKILL_SPELL};

// Why: a figured skill left out of the icon list would lose its figures too.
constexpr bool PackSkillFiguresHaveIcons() {
    for (const PackSkillFigures& figures : PACK_SKILL_FIGURES) {
        bool found = false;
        for (const uint32_t skill : PACK_SKILL_WITH_ICONS) found = found || skill == figures.skill;
        if (!found) return false;
    }
    return true;
}
static_assert(PackSkillFiguresHaveIcons(), "every figured skill is written with its icon");

// Writes row as skill's record into rows (the chunk's bytes).
void PackSkillPut(TArray<uint8_t>* rows, const ConstTable& skills, uint32_t skill,
                  const ConstSkillData& row) {
    TArray<uint8_t> record;
    ConstWriter writer(&record);
    ConstSkillWriteRecord(writer, row);
    const bool fits = record.Count() == skills.recordBytes;
    ASSERT(fits);
    memcpy(rows->Ptr() + 4 + skill * skills.recordBytes, record.Ptr(), record.Count());
}

} // namespace

uint32_t PackSkillIconFile(uint32_t skill) {
    for (unsigned i = 0; i < PACK_SKILL_ICONS; ++i)
        if (PACK_SKILL_WITH_ICONS[i] == skill) return PACK_SKILL_ICON_FIRST + i;
    return 0;
}

void PackSkillRows(HRiff riff) {
    const ConstTable& skills = ConstSkillTables().tables[0];
    unsigned bytes = 0;
    const void* placeholder = RiffChunkLock(riff, skills.chunkId, &bytes);
    const bool placeholderRows = placeholder && bytes == 4 + skills.count * skills.recordBytes;
    ASSERT(placeholderRows);
    TArray<uint8_t> rows;
    rows.Add((const uint8_t*)placeholder, bytes);
    RiffChunkUnlock(riff, skills.chunkId);
    for (const uint32_t skill : PACK_SKILL_WITH_ICONS) {
        const PackSkillFigures* figures = nullptr;
        for (const PackSkillFigures& f : PACK_SKILL_FIGURES)
            if (f.skill == skill) figures = &f;
        ConstSkillData row = figures ? PackSkillRow(*figures) : *ConstSkillGetData(skill);
        row.iconFileId = PackSkillIconFile(skill);
        PackSkillPut(&rows, skills, skill, row);
    }
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, skills.chunkId);
    chunk->Add(rows.Ptr(), rows.Count());
    RiffChunkWriteUnlock(riff, skills.chunkId);
    PackSkillAttribRows(riff);
}
