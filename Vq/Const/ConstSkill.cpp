// ConstSkill.cpp: the skill, effect, aura, attribute, title and hero tables, their image chunks, the
// rules that work on skills, and the start-up index sort.
#include "Vq/Const/ConstSkill.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"

#include <algorithm>
#include <initializer_list>
#include <type_traits>

namespace {

// The first four limits are exclusive bounds for ConstSkillFaultOf, so chapter 5 passes and
// chapter 6 is refused. Skills and attributes have separate profession limits, as an attribute row
// may name profession 11 and a skill row may not.
constexpr unsigned CONST_SKILL_CHAPTERS = 6;
constexpr unsigned CONST_SKILL_TYPES = 30;
constexpr unsigned CONST_SKILL_PROFESSIONS = 11;  // skills: 0 common, 1..10
constexpr unsigned CONST_ATTRIB_PROFESSIONS = 12; // attributes: 1..11
// The value extraCost holds when a skill has none. The range check accepts it beside the real
// costs 5, 10, 15 and 20.
constexpr unsigned CONST_SKILL_EXTRA_COST_NONE = 99;

// Skill rows store an index into this table, not the cost itself. Indices 0 to 10 equal their
// cost; from there they part, so index 11 costs 15 and index 17 costs 200.
const uint32_t s_energyTable[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};
static_assert(arrsize(s_energyTable) == CONST_ENERGY_STEPS);

// The tables in use, and the rows a read stages until commit.
ConstSkillData s_skill[SKILLS];
ConstEffectData s_effect[CONST_EFFECTS];
ConstAuraData s_aura[CONST_AURAS];
ConstAttribData s_attrib[CONST_ATTRIBS];
ConstTitleData s_titleClientData[CONST_TITLES];
ConstHeroData s_heroClientData[CONST_HEROES];

// Reads fill these rows and leave the live ones alone, so an image refused halfway through a table
// does not disturb the rows the accessors answer from.
ConstSkillData s_skillStage[SKILLS];
ConstEffectData s_effectStage[CONST_EFFECTS];
ConstAuraData s_auraStage[CONST_AURAS];
ConstAttribData s_attribStage[CONST_ATTRIBS];
ConstTitleData s_titleStage[CONST_TITLES];
ConstHeroData s_heroStage[CONST_HEROES];

// The attributes sorted by profession (key profession, index attribute id).
ConstSortEntry s_attribIndex[CONST_ATTRIBS];

// Bit n: table n of s_skillTables has committed rows (else the first accessor commits its placeholder).
unsigned s_skillTablesLive;

// ---- Record layouts: one field list a record serves reading, writing and the record size. ----

struct ConstSkillFieldIn {
    // The member's declared type picks the overload and so the number of bytes read. Changing a
    // field's type in a row struct therefore changes the image layout without any edit here.
    ConstReader& reader;
    void operator()(uint32_t& value) { value = reader.U32(); }
    void operator()(uint16_t& value) { value = reader.U16(); }
    void operator()(uint8_t& value) { value = reader.U8(); }
    void operator()(float& value) { value = reader.F32(); }
};

struct ConstSkillFieldOut {
    ConstWriter& writer;
    void operator()(uint32_t value) { writer.U32(value); }
    void operator()(uint16_t value) { writer.U16(value); }
    void operator()(uint8_t value) { writer.U8(value); }
    void operator()(float value) { writer.F32(value); }
};

struct ConstSkillFieldBytes {
    // Sums the sizes of the visited fields only, so struct padding does not count towards the
    // record size.
    unsigned bytes = 0;
    template <typename T> constexpr void operator()(const T&) { bytes += sizeof(T); }
};

// The order of these calls is the byte order of a record. The reader, the writer and the size
// count all run through it, so a field added here reaches all three together, while one left out
// is neither stored nor loaded. The row is not const because the reader assigns through it.
template <typename F> constexpr void ConstSkillVisit(F& field, ConstSkillData& row) {
    for (uint32_t* word : {&row.skillId, &row.skillKey, &row.chapter, &row.type, &row.flags, &row.flags2,
                           &row.flags3, &row.flags4, &row.flags5, &row.attackCompat})
        field(*word);
    field(row.profession);
    field(row.attribute);
    field(row.title);
    field(row.relatedSkill);
    for (uint8_t* byte : {&row.comboState, &row.targetKind, &row.kindByte, &row.skillClass, &row.extraCost,
                          &row.energyCostIndex, &row.healthSacrifice})
        field(*byte);
    field(row.adrenaline);
    field(row.activation);
    field(row.value64);
    for (uint32_t* word : {&row.duration0, &row.duration15, &row.recharge, &row.animation, &row.animation2,
                           &row.value88, &row.scale1At0, &row.scale1At15, &row.scale2At0, &row.scale2At15})
        field(*word);
    field(row.range);
    field(row.range2);
    for (uint32_t& effect : row.effects) field(effect);
    for (uint32_t* word : {&row.iconFileId, &row.iconHdFileId, &row.iconAltFileId, &row.nameText,
                           &row.descText, &row.descText2})
        field(*word);
}

template <typename F> constexpr void ConstSkillVisit(F& field, ConstEffectData& row) {
    for (uint32_t* word : {&row.effectId, &row.fileId, &row.fileId2, &row.lastWord}) field(*word);
}
template <typename F> constexpr void ConstSkillVisit(F& field, ConstAuraData& row) {
    for (uint32_t* word : {&row.auraId, &row.fileId, &row.lastWord}) field(*word);
}
template <typename F> constexpr void ConstSkillVisit(F& field, ConstAttribData& row) {
    for (uint32_t* word : {&row.profession, &row.attribId, &row.nameText, &row.descText, &row.primary})
        field(*word);
}
template <typename F> constexpr void ConstSkillVisit(F& field, ConstTitleData& row) {
    for (uint32_t* word : {&row.flag, &row.titleId, &row.nameText}) field(*word);
}
template <typename F> constexpr void ConstSkillVisit(F& field, ConstHeroData& row) {
    for (uint32_t* word : {&row.heroId, &row.value, &row.fileId, &row.nameText, &row.text2, &row.text3})
        field(*word);
}

// Runs the field list over an empty row at compile time, which gives the record size that
// ConstSkillTableEntry puts in the table description.
template <typename TRow> constexpr unsigned ConstSkillRecordBytes() {
    ConstSkillFieldBytes counter;
    TRow row{};
    ConstSkillVisit(counter, row);
    return counter.bytes;
}
// Stops the build when a change to the field list or to a field's type alters the size of a skill
// record.
static_assert(ConstSkillRecordBytes<ConstSkillData>() == 160);

// ---- Range checks: the first fault of a row read from the image, or null. ----

bool ConstSkillIsOneOf(unsigned value, std::initializer_list<unsigned> allowed) {
    for (unsigned a : allowed)
        if (value == a) return true;
    return false;
}

// The tests run in order and the first that fails names the fault. Some rely on an earlier one, so
// keep their order when adding more.
const char* ConstSkillFaultOf(const ConstSkillData& row, unsigned index) {
    // The accessors find a row by its position alone, so a row whose id differs from its position
    // would answer for the wrong skill.
    if (row.skillId != index) return "skillId is not the record's index";
    // With no flags and no title, skill 0 cannot meet the elite, limited or title rules of
    // ConstSkillGetHotkeyConflicts.
    if (index == 0 && (row.flags || row.title != CONST_TITLES)) return "skill 0 is not the empty skill";
    if (row.chapter >= CONST_SKILL_CHAPTERS) return "chapter above 5";
    if (row.type >= CONST_SKILL_TYPES) return "type above 29";
    if ((row.flags & SKILLFLAG_TOUCH) && (row.flags & SKILLFLAG_HALF_RANGE)) return "touch and half range";
    // Zero or exactly one of the five low bits may be set: 0x4 passes, 0x3 is refused.
    if (!ConstSkillIsOneOf(row.flags2, {0, 0x1, 0x2, 0x4, 0x8, 0x10})) return "flags2 is not one combo link";
    if (row.attackCompat > 0xFF) return "attackCompat above 255";
    if (row.profession >= CONST_SKILL_PROFESSIONS) return "profession above 10";
    // The bound is inclusive here and for title, relatedSkill and the effects, because the table's
    // own size serves as "none". A user of these fields must test for that value before indexing
    // with it.
    if (row.attribute > CONST_ATTRIBS) return "attribute above 51";
    if (row.title > CONST_TITLES) return "title above 48";
    if (row.relatedSkill > SKILLS) return "relatedSkill above 3436";
    if (row.comboState > 3) return "comboState above 3";
    // Why: the character module's target test has no answer for these; refused here, they cannot reach it.
    if (row.targetKind >= CONST_SKILL_TARGET_KINDS || row.targetKind == CONST_SKILL_TARGET_KIND_NONE)
        return "targetKind 17 or above 19";
    if (!ConstSkillIsOneOf(row.kindByte, {0, 5, 6, 7})) return "kindByte not 0, 5, 6 or 7";
    if (row.skillClass > 3) return "skillClass above 3";
    if (!ConstSkillIsOneOf(row.extraCost, {5, 10, 15, 20, CONST_SKILL_EXTRA_COST_NONE}))
        return "extraCost not 5, 10, 15, 20 or 99";
    // Must come before the energy and adrenaline test below, which indexes s_energyTable with this
    // value.
    if (row.energyCostIndex >= CONST_ENERGY_STEPS) return "energyCostIndex above 18";
    // Why: the skill card asserts on these pairs; refused here, they cannot reach it.
    if (s_energyTable[row.energyCostIndex] && row.adrenaline) return "both an energy cost and adrenaline";
    // CONST_SKILL_UPKEEP at either end of the duration scale is enough to count as an upkeep.
    const bool upkeep = row.duration0 == CONST_SKILL_UPKEEP || row.duration15 == CONST_SKILL_UPKEEP;
    if (upkeep && row.healthSacrifice) return "both an energy upkeep and a health sacrifice";
    if (row.value88 > 7) return "value88 above 7";
    for (uint32_t effect : row.effects)
        if (effect > CONST_EFFECTS) return "an effect above 2077";
    return nullptr;
}

const char* ConstSkillFaultOf(const ConstEffectData& row, unsigned index) {
    return row.effectId != index ? "effectId is not the record's index" : nullptr;
}
const char* ConstSkillFaultOf(const ConstAuraData& row, unsigned index) {
    return row.auraId != index ? "auraId is not the record's index" : nullptr;
}
// The profession checked here becomes the sort key of s_attribIndex once the attributes are
// committed.
const char* ConstSkillFaultOf(const ConstAttribData& row, unsigned index) {
    if (row.attribId != index) return "attribId is not the record's index";
    if (row.profession >= CONST_ATTRIB_PROFESSIONS) return "profession above 11";
    return row.primary > 1 ? "primary not 0 or 1" : nullptr;
}
const char* ConstSkillFaultOf(const ConstTitleData& row, unsigned index) {
    if (row.titleId != index) return "titleId is not the record's index";
    return row.flag > 1 ? "flag not 0 or 1" : nullptr;
}
const char* ConstSkillFaultOf(const ConstHeroData& row, unsigned index) {
    return row.heroId != index ? "heroId is not the record's index" : nullptr;
}

// ---- Placeholder rows: ids at their "none", texts CONST_NO_TEXT, except the fixture's skills. ----

// The fixture's skills from CONST_SKILL_FIXTURE_FIRST on: {chapter, profession, flags}; class 1, names from
// text 91200 on (the fixture's string files).
struct ConstSkillFixtureRow {
    uint32_t chapter;
    uint8_t profession;
    uint32_t flags;
};
// Rows are matched by position: the first belongs to skill CONST_SKILL_FIXTURE_FIRST, the next to
// the id after it. Inserting a row in the middle shifts the data of the skills behind it.
constexpr ConstSkillFixtureRow s_skillFixtureRows[] = {
    {0, 5, 0}, {0, 5, SKILLFLAG_ELITE}, {0, 5, 0}, {0, 5, SKILLFLAG_LIMITED}, {1, 5, 0},
    {1, 5, 0}, {0, 6, 0},               {0, 6, 0}, {1, 6, SKILLFLAG_ELITE},   {1, 6, 0},
};
static_assert(arrsize(s_skillFixtureRows) == CONST_SKILL_FIXTURE_LAST - CONST_SKILL_FIXTURE_FIRST + 1,
              "one fixture row per fixture skill");
constexpr uint32_t CONST_SKILL_FIXTURE_NAMES = 91200;

// The unnamed pointer is not read. Its type selects the overload for the row type, which lets
// ConstSkillWriteRows pass the table's stage array and get the matching row back.
ConstSkillData ConstSkillPlaceholder(ConstSkillData*, unsigned index) {
    ConstSkillData row{};
    row.skillId = index;
    // A zero here would name attribute 0, so the reference fields need their "none" set by hand
    // after the row is zeroed. The same holds for title, relatedSkill and the effects.
    row.attribute = CONST_ATTRIBS;
    row.title = CONST_TITLES;
    row.relatedSkill = SKILLS;
    row.extraCost = CONST_SKILL_EXTRA_COST_NONE;
    for (uint32_t& effect : row.effects) effect = CONST_EFFECTS;
    row.nameText = row.descText = row.descText2 = CONST_NO_TEXT;
    if (index >= CONST_SKILL_FIXTURE_FIRST && index <= CONST_SKILL_FIXTURE_LAST) {
        const ConstSkillFixtureRow& fixture = s_skillFixtureRows[index - CONST_SKILL_FIXTURE_FIRST];
        row.chapter = fixture.chapter;
        row.profession = fixture.profession;
        row.flags = fixture.flags;
        row.skillClass = 1;
        // Name texts run in step with the ids: the third fixture skill gets text 91200 + 2 =
        // 91202.
        row.nameText = CONST_SKILL_FIXTURE_NAMES + (index - CONST_SKILL_FIXTURE_FIRST);
    }
    return row;
}
ConstEffectData ConstSkillPlaceholder(ConstEffectData*, unsigned index) {
    return {index, 0, 0, 0x64000000};
}
ConstAuraData ConstSkillPlaceholder(ConstAuraData*, unsigned index) {
    return {index, 0, 0x64000000};
}
// Profession 0 for each attribute means that, on placeholder rows, ConstAttribEnumProfession lists
// all of them for profession 0 and none for the others.
ConstAttribData ConstSkillPlaceholder(ConstAttribData*, unsigned index) {
    return {0, index, CONST_NO_TEXT, CONST_NO_TEXT, 0};
}
ConstTitleData ConstSkillPlaceholder(ConstTitleData*, unsigned index) {
    return {0, index, CONST_NO_TEXT};
}
ConstHeroData ConstSkillPlaceholder(ConstHeroData*, unsigned index) {
    return {index, 0, 0, CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT};
}

// ---- The image's read, commit and placeholder, one instance a table. ----

template <typename TRow, unsigned N> struct ConstSkillTableOf {
    // Also the table's bit in s_skillTablesLive and its offset from CONST_CHUNK_SKILL in the chunk
    // id, so renumbering a table changes which chunk it is read from.
    unsigned number; // position in s_skillTables
    const char* name;
    // References to the arrays keep their length in the type, so the templates below take their
    // loop bounds from the table itself.
    TRow (&live)[N];
    TRow (&stage)[N];
};

// These objects serve as template arguments. Each table thereby gets its own read, commit and
// write functions, which fit the plain function pointers of ConstTable and need no context
// argument.
constexpr ConstSkillTableOf<ConstSkillData, SKILLS> CONST_SKILL_SKILLS = {0, "skills", s_skill, s_skillStage};
constexpr ConstSkillTableOf<ConstEffectData, CONST_EFFECTS> CONST_SKILL_EFFECTS = {1, "effects", s_effect,
                                                                                   s_effectStage};
constexpr ConstSkillTableOf<ConstAuraData, CONST_AURAS> CONST_SKILL_AURAS = {2, "auras", s_aura, s_auraStage};
constexpr ConstSkillTableOf<ConstAttribData, CONST_ATTRIBS> CONST_SKILL_ATTRIBS = {3, "attributes", s_attrib,
                                                                                   s_attribStage};
constexpr ConstSkillTableOf<ConstTitleData, CONST_TITLES> CONST_SKILL_TITLES = {
    4, "titles", s_titleClientData, s_titleStage};
constexpr ConstSkillTableOf<ConstHeroData, CONST_HEROES> CONST_SKILL_HEROES = {5, "heroes", s_heroClientData,
                                                                               s_heroStage};

// Stages one table from its chunk and stops at the first bad record. The rows before it stay in
// the stage array, which does no harm as long as commit is not called after a false answer.
template <const auto& TABLE> bool ConstSkillReadRows(ConstReader& reader) {
    for (unsigned index = 0; index < arrsize(TABLE.stage); ++index) {
        ConstSkillFieldIn in{reader};
        ConstSkillVisit(in, TABLE.stage[index]);
        // Failed is asked first, so a record cut short is reported as such and not as a range
        // fault in whatever its fields hold.
        const char* fault =
            reader.Failed() ? "the chunk ends inside it" : ConstSkillFaultOf(TABLE.stage[index], index);
        if (fault) {
            LogMsg(LOG_ERROR, "ConstSkillReadRows: %s record %u: %s; the image is refused", TABLE.name, index,
                   fault);
            return false;
        }
    }
    return true;
}

// Copies the whole stage array without checking it, so it must follow a read that answered true.
template <const auto& TABLE> void ConstSkillCommitRows() {
    for (unsigned index = 0; index < arrsize(TABLE.stage); ++index) TABLE.live[index] = TABLE.stage[index];
    // From here on ConstSkillCommitPlaceholders passes over this table, which keeps rows from an
    // image from being overwritten by placeholders.
    s_skillTablesLive |= 1u << TABLE.number;
}

// Writes through the same field list the reader uses, so the bytes come out in image layout. A
// placeholder value must also pass ConstSkillFaultOf, since these bytes are read back with the
// full checks.
template <const auto& TABLE> void ConstSkillWriteRows(ConstWriter& writer) {
    ConstSkillFieldOut out{writer};
    for (unsigned index = 0; index < arrsize(TABLE.stage); ++index) {
        auto row = ConstSkillPlaceholder(TABLE.stage, index);
        ConstSkillVisit(out, row);
    }
}

// The attributes need their own commit because the profession index derives from the live rows.
// Filling s_attrib without rebuilding it would leave ConstAttribEnumProfession answering from old
// professions.
void ConstAttribCommit() {
    ConstSkillCommitRows<CONST_SKILL_ATTRIBS>();
    for (unsigned index = 0; index < CONST_ATTRIBS; ++index)
        s_attribIndex[index] = {s_attrib[index].profession, index};
    // The sort is not stable, so attributes of the same profession need not come out in id order.
    ConstSortIndex(s_attribIndex, CONST_ATTRIBS);
}

// Builds the table's description. A table that derives further data from its rows passes its own
// commit, as the attributes do; the others take the plain copy.
template <const auto& TABLE>
constexpr ConstTable ConstSkillTableEntry(void (*commit)() = ConstSkillCommitRows<TABLE>) {
    using Row = std::remove_reference_t<decltype(TABLE.stage[0])>;
    const unsigned chunkId = CONST_CHUNK_SKILL + TABLE.number;
    return {chunkId,
            TABLE.name,
            arrsize(TABLE.stage),
            ConstSkillRecordBytes<Row>(),
            ConstSkillReadRows<TABLE>,
            commit,
            ConstSkillWriteRows<TABLE>};
}

// The order must match each table's number, because ConstSkillCommitPlaceholders tests bit n of
// s_skillTablesLive for entry n.
const ConstTable s_skillTables[] = {
    ConstSkillTableEntry<CONST_SKILL_SKILLS>(), ConstSkillTableEntry<CONST_SKILL_EFFECTS>(),
    ConstSkillTableEntry<CONST_SKILL_AURAS>(),  ConstSkillTableEntry<CONST_SKILL_ATTRIBS>(ConstAttribCommit),
    ConstSkillTableEntry<CONST_SKILL_TITLES>(), ConstSkillTableEntry<CONST_SKILL_HEROES>(),
};

// Commits the placeholder rows of every table that has none committed yet.
bool ConstSkillCommitPlaceholders() {
    for (unsigned number = 0; number < arrsize(s_skillTables); ++number) {
        // Tables already committed keep their rows, so loading some of them first and calling an
        // accessor afterwards fills in just the rest.
        if (s_skillTablesLive & (1u << number)) continue;
        const ConstTable& table = s_skillTables[number];
        // The rows make a round trip through bytes, so placeholders take the same write, read,
        // check and commit path as an image and a mismatch between writer and reader shows up
        // here.
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        table.writePlaceholder(writer);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        // The call stands outside the ASSERT, so filling the stage rows does not depend on how the
        // macro expands.
        const bool read = table.read(reader);
        ASSERT(read);
        // Goes through the table's own function pointer, so the attributes get their index built
        // as well.
        table.commit();
    }
    return true;
}

// Why: accessors may run before the image is loaded (tools, tests, other tables' start-up); they then answer
// from the same placeholder rows the compiled-in image holds.
void ConstSkillEnsureRows() {
    // A function-local static is initialised once, on the first call, and the bool exists only to
    // trigger that. Nothing reached from ConstSkillCommitPlaceholders may call an accessor that
    // comes back here, since re-entering the initialisation of a static is undefined behaviour.
    static const bool s_ready = ConstSkillCommitPlaceholders();
    (void)s_ready;
}

} // namespace

ConstTableList ConstSkillTables() {
    return {s_skillTables, arrsize(s_skillTables)};
}

// Writes one skill in the image's record layout without checking it; the range checks apply when
// the bytes are read.
void ConstSkillWriteRecord(ConstWriter& writer, const ConstSkillData& row) {
    ConstSkillFieldOut out{writer};
    // The field list takes a row it may modify, so the const argument is copied first.
    ConstSkillData copy = row;
    ConstSkillVisit(out, copy);
}

// ---- Skills ----

const ConstSkillData* ConstSkillGetData(unsigned index) {
    // SKILLS itself, the "none" of relatedSkill, is out of range here, so callers must sort it out
    // beforehand.
    ASSERT(index < arrsize(s_skill));
    ConstSkillEnsureRows();
    // Points into the live table. The address stays good for the whole run, but a later commit
    // changes the contents behind it.
    return &s_skill[index];
}

// Needs no ConstSkillEnsureRows, as the costs are fixed in code and do not come from the image.
const uint32_t* ConstSkillGetEnergy(unsigned index) {
    ASSERT(index < arrsize(s_energyTable));
    return &s_energyTable[index];
}

// Draws a straight line through the values at rank 0 and rank 15 and reads it at rank. From 10 to
// 40 at rank 7 the spread is 30 * 7 = 210, the step 210 / 15 = 14 and the answer 24. Ranks above
// 15 carry on along the same line.
uint32_t ConstSkillScaleValue(unsigned rank, uint32_t valueAt0, uint32_t valueAt15) {
    // Why: the game's numbers come from 32-bit integer arithmetic that wraps; unsigned arithmetic keeps
    // that without signed overflow.
    const int32_t spread = (int32_t)((valueAt15 - valueAt0) * rank);
    // The spread must be signed before it becomes a float. For a falling scale, 45 down to 15 at
    // rank 5, it is -150 and the step -10, giving 35; taken as unsigned it would be a huge
    // positive number.
    const int32_t step = MathRound((float)spread / 15.0f);
    const int32_t result = (int32_t)(valueAt0 + (uint32_t)step);
    // A falling scale can pass zero beyond rank 15: 15 down to 0 at rank 18 comes to -3 and is
    // answered as 0.
    return result < 0 ? 0 : (uint32_t)result;
}

// Answers a mask with bit n set when the skill on hotkey n clashes with placing skill.
// replacedSlot lifts the elite and limited rules for the hotkey being overwritten, but not the
// same-skill and title rules.
unsigned ConstSkillGetHotkeyConflicts(unsigned skill, unsigned replacedSlot,
                                      const uint32_t hotkeySkills[CHAR_SKILL_HOTKEYS]) {
    ASSERT(skill < arrsize(s_skill));
    ConstSkillEnsureRows();
    const ConstSkillData& placed = s_skill[skill];
    unsigned mask = 0;
    unsigned limited = 0;
    // Runs from the highest hotkey down, which decides which limited skills are marked. If hotkeys
    // 3, 2, 1 and 0 all share the limited flag and nothing else applies, 3 and 2 pass, and 1 and 0
    // are marked, giving mask 3.
    for (unsigned hotkey = CHAR_SKILL_HOTKEYS; hotkey-- > 0;) {
        ASSERT(hotkeySkills[hotkey] < arrsize(s_skill));
        const ConstSkillData& other = s_skill[hotkeySkills[hotkey]];
        const unsigned bit = 1u << hotkey;
        // A flag counts only when both skills carry it, so an elite skill does not clash with a
        // non-elite one.
        const uint32_t shared = placed.flags & other.flags;
        // A duplicable skill falls through to the rules below, so a second copy may still clash
        // through its elite or limited flag.
        if (hotkeySkills[hotkey] == skill && !(placed.flags & SKILLFLAG_DUPLICABLE)) {
            mask |= bit;
            continue;
        }
        if ((shared & SKILLFLAG_ELITE) && hotkey != replacedSlot) {
            mask |= bit;
            continue;
        }
        // The increment comes last in the condition so that only limited matches outside
        // replacedSlot are counted. Moving it forward would count other hotkeys and reach three
        // too early.
        if ((shared & SKILLFLAG_LIMITED) && hotkey != replacedSlot && ++limited >= 3) {
            mask |= bit;
            continue;
        }
        // Titles 5 and 6 exclude each other whichever of the two is being placed; two skills of
        // the same title do not clash under this rule.
        if ((placed.title == 5 && other.title == 6) || (placed.title == 6 && other.title == 5)) mask |= bit;
    }
    return mask;
}

unsigned ConstSkillTypeIsExempt(unsigned type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

// ---- Effects, auras, titles, heroes ----

const ConstEffectData* ConstEffectGetData(unsigned index) {
    ASSERT(index < arrsize(s_effect));
    ConstSkillEnsureRows();
    return &s_effect[index];
}

const ConstAuraData* ConstAuraGetData(unsigned index) {
    ASSERT(index < arrsize(s_aura));
    ConstSkillEnsureRows();
    return &s_aura[index];
}

const ConstTitleData* ConstTitleGetData(unsigned index) {
    ASSERT(index < arrsize(s_titleClientData));
    ConstSkillEnsureRows();
    return &s_titleClientData[index];
}

const ConstHeroData* ConstHeroGetClientData(unsigned index) {
    ASSERT(index < arrsize(s_heroClientData));
    ConstSkillEnsureRows();
    return &s_heroClientData[index];
}

// ---- Attributes ----

static const ConstAttribData& ConstAttribGet(unsigned index) {
    // The attribute accessors below all pass through here, so they share one range check and the
    // placeholder fallback. An attribute of CONST_ATTRIBS, which skill rows use for "none", fails
    // the check.
    ASSERT(index < arrsize(s_attrib));
    ConstSkillEnsureRows();
    return s_attrib[index];
}

unsigned ConstAttribGetProfession(unsigned index) {
    return ConstAttribGet(index).profession;
}
unsigned ConstAttribGetNameText(unsigned index) {
    return ConstAttribGet(index).nameText;
}
unsigned ConstAttribGetDescText(unsigned index) {
    return ConstAttribGet(index).descText;
}
unsigned ConstAttribIsPrimary(unsigned index) {
    return ConstAttribGet(index).primary;
}

// Position of the first index entry whose profession is not below profession.
static unsigned ConstAttribFirstOf(unsigned profession) {
    // A binary search, valid only while s_attribIndex is sorted by key. When all keys are below
    // profession it answers CONST_ATTRIBS, one past the last entry.
    const auto* first =
        std::partition_point(s_attribIndex, s_attribIndex + CONST_ATTRIBS,
                             [profession](const auto& entry) { return entry.key < profession; });
    return (unsigned)(first - s_attribIndex);
}

// Hands out one attribute id of profession a call and CONST_ATTRIBS when there are no more. The
// caller sets the cursor to 0 before the first call, then passes it back unchanged with the same
// profession.
unsigned ConstAttribEnumProfession(unsigned profession, unsigned* cursor) {
    ConstSkillEnsureRows();
    // Zero means "not started". A hit leaves the cursor at 1 or more, so a running enumeration
    // does not begin again by accident.
    if (*cursor == 0) *cursor = ConstAttribFirstOf(profession);
    // The bound is tested first because the cursor may be one past the end. The key test ends the
    // run: with keys 0, 0, 1, 1, 2, profession 1 starts at position 2, answers twice and stops at
    // position 4.
    if (*cursor >= CONST_ATTRIBS || s_attribIndex[*cursor].key != profession) return CONST_ATTRIBS;
    return s_attribIndex[(*cursor)++].index;
}

// ---- The start-up index sort ----

namespace {

struct ConstSortRange {
    // Half-open: begin belongs to the range and end does not, so equal values mean an empty range.
    unsigned begin, end;
};

void ConstSortSwap(ConstSortEntry* entries, unsigned a, unsigned b) {
    const ConstSortEntry held = entries[a];
    entries[a] = entries[b];
    entries[b] = held;
}

// Partitions [begin, end) around its middle element; answers the left part [begin, j) and the right
// part [i, end). The elements between them hold the pivot's key and are in place.
void ConstSortPartition(ConstSortEntry* entries, ConstSortRange range, ConstSortRange* left,
                        ConstSortRange* right) {
    // The range must not be empty: the scan for i starts at begin + 1 and would step past end
    // without meeting it.
    const unsigned begin = range.begin;
    const unsigned end = range.end;
    // Parks the pivot at begin, out of the way of both scans. Taking it from the middle splits an
    // already sorted range of distinct keys evenly.
    ConstSortSwap(entries, begin + (end - begin) / 2, begin);
    const uint32_t pivot = entries[begin].key;
    unsigned i = begin;
    unsigned bound = end;
    unsigned j;
    for (;;) {
        // Both scans step over keys equal to the pivot. When all keys are equal, as with the
        // placeholder attributes, i reaches end, j reaches begin and both parts come out empty
        // after a single pass.
        ++i;
        while (i != end && entries[i].key <= pivot) ++i;
        // Resumes just below the last swapped element, which is already known to belong on the
        // right.
        j = bound - 1;
        while (j != begin && entries[j].key >= pivot) --j;
        // The scans have crossed. Everything strictly between j and i was passed by both, so it is
        // neither above nor below the pivot.
        if (j < i) break;
        ConstSortSwap(entries, i, j);
        bound = j;
    }
    // Entry j is either below the pivot or the pivot itself, so it may move to the front. Keys 3,
    // 1, 2, 1, 3 become 2, 1, 3, 1, 3 after parking, 2, 1, 1, 3, 3 after the scans' swap and 1, 1,
    // 2, 3, 3 here, leaving [0, 2) and [3, 5).
    ConstSortSwap(entries, begin, j);
    *left = {begin, j};
    *right = {i, end};
}

} // namespace

// Sorts in place by ascending key without recursion, keeping postponed ranges on a small stack.
// With no entries or a single one the loop does not run.
void ConstSortIndex(ConstSortEntry* entries, unsigned count) {
    // Why 32: the longer part is the one pushed, so each pending range is at most half its parent.
    ConstSortRange pending[32];
    unsigned depth = 0;
    ConstSortRange range = {0, count};
    bool working = count >= 2;
    while (working || depth) {
        // The current range has nothing left to split, so the most recently postponed one is taken
        // up.
        if (!working) range = pending[--depth];
        ConstSortRange left, right;
        ConstSortPartition(entries, range, &left, &right);
        // The shorter part is worked on at once and the longer one waits. Each push thus leaves at
        // most half of the range to continue with, which keeps the stack depth logarithmic in
        // count.
        const bool leftShorter = left.end - left.begin < right.end - right.begin;
        const ConstSortRange push = leftShorter ? right : left;
        const ConstSortRange next = leftShorter ? left : right;
        // Parts of fewer than two entries are already in order, and an empty one must not reach
        // ConstSortPartition.
        if (push.end - push.begin >= 2) {
            ASSERT(depth < arrsize(pending));
            pending[depth++] = push;
        }
        working = next.end - next.begin >= 2;
        range = next;
    }
}
