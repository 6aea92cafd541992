// ConstSkill.h: the skill, effect, aura, attribute, title and hero tables, the energy steps, the rules that
// work on skills (rank scaling, skill-bar conflicts, exempt types), the attribute profession index, and the
// start-up index sort that other tables' indexes use too.
//
// The rows come from the table image (ConstSkillTables, chunks CONST_CHUNK_SKILL + 0..5 in the order skills,
// effects, auras, attributes, titles, heroes); until an image is committed every accessor answers from the
// placeholder rows. Accessors return pointers into the tables in use: valid for the whole process, read on
// the game thread. An index out of range is a fatal assertion.
#pragma once

#include "Vq/Const/ConstImage.h"

#include <cstdint>

// Id spaces; each count is also the "none" value of a field that refers to the table.
constexpr unsigned SKILLS = 3436; // skill 0 is the empty slot
constexpr unsigned CONST_EFFECTS = 2077;
constexpr unsigned CONST_AURAS = 44;
constexpr unsigned CONST_ATTRIBS = 51;
constexpr unsigned CONST_TITLES = 48;
constexpr unsigned CONST_HEROES = 38;
constexpr unsigned CONST_ENERGY_STEPS = 19;
constexpr unsigned CHAR_SKILL_HOTKEYS = 8; // slots of the skill bar

// Skill flag bits of ConstSkillData::flags that client rules test.
enum : uint32_t {
    SKILLFLAG_EXTRA_COST = 0x1, // extraCost (unless 99) shows as skill-card stat 9
    SKILLFLAG_TOUCH = 0x2,
    SKILLFLAG_ELITE = 0x4,      // at most one on the bar
    SKILLFLAG_HALF_RANGE = 0x8, // never with SKILLFLAG_TOUCH
    SKILLFLAG_DUPLICABLE = 0x10,
    SKILLFLAG_LIMITED = 0x80000,      // at most three on the bar
    SKILLFLAG_USE_RELATED = 0x400000, // ownership and sealed-deck rules use relatedSkill (unless SKILLS)
    SKILLFLAG_NO_PRE_USE = 0x800000,  // see ConstSkillTypeIsExempt
    SKILLFLAG_MISSION_BARRED = 0x2000000,
};

constexpr uint32_t CONST_SKILL_UPKEEP = 0x20000; // a duration value: maintained with an energy upkeep
// Target kinds 0 to 19 (0: needs no target; 17 is no kind): which agents the character module's target test
// admits for a skill.
constexpr unsigned CONST_SKILL_TARGET_KINDS = 20, CONST_SKILL_TARGET_KIND_NONE = 17;

// The placeholder rows hold a few players' skills that the store's skill products list (professions 5 and 6
// of chapters 0 and 1, with names); every other placeholder row has its ids at their "none".
constexpr unsigned CONST_SKILL_FIXTURE_FIRST = 3380, CONST_SKILL_FIXTURE_LAST = 3389;

struct ConstSkillData {
    uint32_t skillId;  // the record's index
    uint32_t skillKey; // carried, no client rule
    uint32_t chapter;  // 0..5; usable when bit chapter of the account's chapter mask is set
    uint32_t type;     // 0..29
    uint32_t flags;    // SKILLFLAG_...
    uint32_t flags2;   // the combo link required of the target: 0 or one of 0x1, 0x2, 0x4, 0x8, 0x10
    uint32_t flags3, flags4, flags5;
    uint32_t attackCompat;   // 0..255, attack skills (type 14)
    uint8_t profession;      // 0..10, 0 common
    uint8_t attribute;       // 0..50, CONST_ATTRIBS none
    uint8_t title;           // 0..47, CONST_TITLES none; titles 5 and 6 exclude each other on the bar
    uint32_t relatedSkill;   // SKILLS none
    uint8_t comboState;      // 1..3 provided by an attack skill, 0 none
    uint8_t targetKind;      // below CONST_SKILL_TARGET_KINDS, never CONST_SKILL_TARGET_KIND_NONE
    uint8_t kindByte;        // 0, 5, 6 or 7
    uint8_t skillClass;      // 0..3
    uint8_t extraCost;       // 5, 10, 15, 20, or 99 none
    uint8_t energyCostIndex; // below CONST_ENERGY_STEPS
    uint8_t healthSacrifice; // 0 none; never with an upkeep
    uint16_t adrenaline;     // 0 none; never with an energy cost
    float activation;        // seconds, 0 instant
    float value64;
    uint32_t duration0, duration15; // third scaled pair; CONST_SKILL_UPKEEP marks an upkeep
    uint32_t recharge;              // seconds; 0 and 0x7FFFFFFF none
    uint32_t animation, animation2; // 0 none
    uint32_t value88;               // 0..7
    uint32_t scale1At0, scale1At15;
    uint32_t scale2At0, scale2At15;
    float range, range2;
    uint32_t effects[6];                              // CONST_EFFECTS none
    uint32_t iconFileId, iconHdFileId, iconAltFileId; // content file ids, 0 none
    uint32_t nameText, descText, descText2;
};

struct ConstEffectData {
    uint32_t effectId; // the record's index
    uint32_t fileId;   // model effect file, 0 none
    uint32_t fileId2;  // 0 none
    uint32_t lastWord; // carried, no client rule
};

struct ConstAuraData {
    uint32_t auraId; // the record's index
    uint32_t fileId;
    uint32_t lastWord; // carried, no client rule
};

struct ConstAttribData {
    uint32_t profession; // 1..11 (0 in the placeholder rows)
    uint32_t attribId;   // the record's index
    uint32_t nameText;
    uint32_t descText;
    uint32_t primary; // 0 or 1
};

struct ConstTitleData {
    uint32_t flag;    // 0 or 1
    uint32_t titleId; // the record's index
    uint32_t nameText;
};

struct ConstHeroData {
    uint32_t heroId; // the record's index; hero 0 is the empty hero
    uint32_t value;
    uint32_t fileId;
    uint32_t nameText, text2, text3;
};

const ConstSkillData* ConstSkillGetData(unsigned index); // index < SKILLS
// Appends row as the skills table's image record (the pack tool's fixture rows).
void ConstSkillWriteRecord(ConstWriter& writer, const ConstSkillData& row);
const uint32_t* ConstSkillGetEnergy(unsigned index);     // energy of a step < CONST_ENERGY_STEPS
// The value at rank (0..15, beyond for bonuses) between the values at ranks 0 and 15, rounded half away
// from zero; a result below 0 answers 0.
uint32_t ConstSkillScaleValue(unsigned rank, uint32_t valueAt0, uint32_t valueAt15);
// Mask of the bar slots whose skills skill cannot sit beside when it goes into replacedSlot (bit n: slot n):
// the same non-duplicable skill, a second elite, a third limited skill (counted from slot 7 down), the
// other of titles 5 and 6. Slot replacedSlot is exempt from the elite and limited rules; skills < SKILLS.
unsigned ConstSkillGetHotkeyConflicts(unsigned skill, unsigned replacedSlot,
                                      const uint32_t hotkeySkills[CHAR_SKILL_HOTKEYS]);
// 1 for the skill types whose use skips the controlled character's pre-use step (3, 15, 16, 20), else 0.
unsigned ConstSkillTypeIsExempt(unsigned type);

const ConstEffectData* ConstEffectGetData(unsigned index); // index < CONST_EFFECTS
const ConstAuraData* ConstAuraGetData(unsigned index);     // index < CONST_AURAS

// Fields of attribute index < CONST_ATTRIBS.
unsigned ConstAttribGetProfession(unsigned index);
unsigned ConstAttribGetNameText(unsigned index);
unsigned ConstAttribGetDescText(unsigned index);
unsigned ConstAttribIsPrimary(unsigned index);
// The next attribute of profession, CONST_ATTRIBS when there is none. Start with *cursor 0 and call until
// CONST_ATTRIBS; the order is the profession index's.
unsigned ConstAttribEnumProfession(unsigned profession, unsigned* cursor);

const ConstTitleData* ConstTitleGetData(unsigned index);     // index < CONST_TITLES
const ConstHeroData* ConstHeroGetClientData(unsigned index); // index < CONST_HEROES

// One entry of a start-up index: a sort key and the index of its record in table order.
struct ConstSortEntry {
    uint32_t key;
    uint32_t index;
};
// The start-up index sort: sorts count entries in place by key, ascending, with the tables' own quicksort.
// The order among equal keys is the one this sort gives, and enumerators rely on it; no other sort may stand
// in. Allocates nothing; any thread on its own entries.
void ConstSortIndex(ConstSortEntry* entries, unsigned count);
