// GmCtlSkListSort.cpp: the eight grouping strategies of the skill list and its option menus' tables.
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListGroup.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"

#include <cmath>

namespace {

// Turns a skill's table row into the group it belongs to under one of eight sort methods, and
// holds the tables behind the option menus. GmCtlSkListGroupOf does the grouping: it yields a
// group code, a sort code and, on request, a heading text. The strategy functions wrap it behind
// one signature per method, adding the agent's professions where needed and handing out the entry
// comparison. The menu lookups are independent of the grouping and read constant tables by mode,
// value or icon code.
constexpr uint32_t SKL_RECHARGE_NONE = 0x7FFFFFFF;
constexpr uint32_t SKL_CHAPTERS = 6;

// Each skill's contradictory row is reported once, not at every regrouping.
bool SkListSortReportOnce(uint32_t skill) {
    // One bit per skill: skill 19 is bit 3 of byte 2. The bits are never cleared, so a skill is
    // reported once per run; an id outside the table has no bit and is reported each time.
    static uint8_t s_reported[SKILLS / 8 + 1];
    if (skill >= SKILLS) return true;
    const uint8_t bit = (uint8_t)(1u << (skill & 7));
    if (s_reported[skill >> 3] & bit) return false;
    s_reported[skill >> 3] |= bit;
    return true;
}

// A value equal to CONST_ATTRIBS or CONST_TITLES means "none" and passes; only larger ones are
// faults. The first fault found is the one logged, and grouping goes on regardless.
void SkListSortCheckRow(const ConstSkillData& row) {
    const char* fault = nullptr;
    if (row.attribute < CONST_ATTRIBS && row.title < CONST_TITLES) fault = "both an attribute and a title";
    else if (row.attribute > CONST_ATTRIBS) fault = "an attribute above 51";
    else if (row.title > CONST_TITLES) fault = "a title above 48";
    else if (row.chapter >= SKL_CHAPTERS) fault = "a chapter of 6 or more";
    if (fault && SkListSortReportOnce(row.skillId))
        LogMsg(LOG_ERROR, "GmCtlSkListGroupOf: skill %u has %s; grouped by its first rule", row.skillId, fault);
}

// Gives whole milliseconds so that activation times can serve as integer codes: 0.75 becomes 750.
// Zero, negative and non-finite times give 0, and values too large for 32 bits are clamped,
// because converting them directly would be undefined.
uint32_t SkListSortActivationMs(const ConstSkillData& row) {
    const float seconds = row.activation;
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    const double ms = std::nearbyint((double)seconds * 1000.0);
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)ms;
}

// Packs the code as k in bits 28 to 31, d in bits 16 to 27, the type in bits 8 to 15 and p in the
// low byte; the masks keep the fields from running into each other. Type 22 with profession 3
// gives 0x40001603. Type 16 is folded into type 10, so both give 0x40000A0B. Type 6 splits in two
// by one flag bit, and type 14 splits by its attack and combo fields.
uint32_t SkListSortTypeCode(const ConstSkillData& row) {
    uint32_t t = row.type, p = 11, k = 4, d = 0;
    if (t == 16) t = 10;
    if (t == 6) d = (row.flags >> 23) & 1;
    if (t == 14) {
        d = row.attackCompat & 0xFFF;
        k = row.comboState & 0xF;
    }
    if (t == 22) p = row.profession;
    return (k << 28) + (d << 16) + ((t & 0xFF) << 8) + (p & 0xFF);
}

const wchar* SkListSortAttributeName(const ConstSkillData& row) {
    if (row.attribute < CONST_ATTRIBS) return TextGet(ConstAttribGetNameText(row.attribute));
    if (row.title < CONST_TITLES) return TextGet(ConstTitleGetData(row.title)->nameText);
    return TextGet(886);
}

} // namespace

// Attributes keep their own number, CONST_ATTRIBS stands for neither, and titles start at 52, just
// past it, so the three ranges can't collide. The attribute wins when a row has both, the same
// order SkListSortAttributeName uses for the heading.
uint32_t GmCtlSkListAttributeGroupCode(const ConstSkillData& row) {
    if (row.attribute < CONST_ATTRIBS) return row.attribute;
    if (row.title < CONST_TITLES) return 52 + row.title;
    return CONST_ATTRIBS;
}

// The name stays null unless withName is set, which spares the text lookups when only the codes
// are wanted. The codes don't depend on withName.
GmCtlSkListGroup GmCtlSkListGroupOf(uint32_t sortMethod, const ConstSkillData& row,
                                    const GmCtlSkListAgentProfessions& agent, bool withName) {
    ASSERT(sortMethod < SKILL_LIST_SORT_METHODS);
    SkListSortCheckRow(row);
    GmCtlSkListGroup group = {0, 0, nullptr};
    switch (sortMethod) {
        case SKILL_LIST_SORT_ATTRIBUTE: {
            group.groupCode = GmCtlSkListAttributeGroupCode(row);
            // Attributes get 0, titles 1 and skills with neither 2, although the "neither" group
            // code lies between the other two ranges.
            group.sortCode = group.groupCode < CONST_ATTRIBS ? 0 : group.groupCode > CONST_ATTRIBS ? 1 : 2;
            if (withName) group.name = SkListSortAttributeName(row);
            break;
        }
        case SKILL_LIST_SORT_CHAPTER: {
            group.groupCode = group.sortCode = row.chapter;
            if (withName)
                group.name = row.chapter == 0 || row.chapter >= SKL_CHAPTERS ? TextGet(888)
                                                                           : TextGet(ConstChapterGetText2(row.chapter));
            break;
        }
        case SKILL_LIST_SORT_COST: {
            const uint32_t energy =
                row.energyCostIndex < CONST_ENERGY_STEPS ? *ConstSkillGetEnergy(row.energyCostIndex) : 0;
            // A row with both costs (refused by the table reader) goes by its energy cost, the first rule.
            if (energy > 0) {
                // The cap keeps the amount in the low 16 bits, so it can't carry into the part
                // that marks the kind of cost. An energy cost of 10 gives 0x2000A.
                const uint32_t shown = energy > 0xFFFF ? 0xFFFF : energy;
                group.groupCode = 0x20000 + shown;
                if (withName) group.name = TextFormat(58916, TEXT_PARAM_NUM1, shown);
            } else if (row.adrenaline > 0) {
                // Rounds up to whole strikes of 25 points: both 80 and 100 give 4, hence 0x10004.
                // Rows without any cost keep code 0, so free, adrenaline and energy groups occupy
                // separate ascending ranges.
                const uint32_t strikes = (row.adrenaline + 24u) / 25u;
                group.groupCode = 0x10000 + strikes;
                if (withName) group.name = TextFormat(58915, TEXT_PARAM_NUM1, strikes);
            } else if (withName) {
                group.name = TextFormat(892, TEXT_PARAM_NUM1, 0);
            }
            group.sortCode = group.groupCode;
            break;
        }
        case SKILL_LIST_SORT_ELITE: {
            const bool elite = (row.flags & SKILLFLAG_ELITE) != 0;
            group.groupCode = group.sortCode = elite ? 0 : 1;
            if (withName) group.name = TextGet(elite ? 59869 : 59870);
            break;
        }
        case SKILL_LIST_SORT_PROFESSION: {
            group.groupCode = row.profession;
            // Profession 0 is tested first so that it can't match an agent whose primary or
            // secondary is 0. Without an agent both are unset, so code 4 is chosen before they are
            // compared.
            if (row.profession == 0) group.sortCode = 0;
            else if (!agent.agent) group.sortCode = 4;
            else if (row.profession == agent.primary) group.sortCode = 1;
            else if (row.profession == agent.secondary) group.sortCode = 2;
            else group.sortCode = 3;
            if (withName) {
                static constexpr uint32_t s_names[] = {57818, 57820, 57822, 57819};
                // Codes 0 to 3 index s_names; code 4 has no entry there and takes a heading built
                // from the profession's own name.
                if (group.sortCode < 4) group.name = TextGet(s_names[group.sortCode]);
                else
                    group.name = TextFormat(57821, TEXT_PARAM_SEGMENT1,
                                            TextGet(row.profession < CHAR_PROFESSIONS
                                                        ? ConstCharGetProfessionName(row.profession)
                                                        : GM_SKILL_TEXT_MISSING));
            }
            break;
        }
        case SKILL_LIST_SORT_RECHARGE: {
            group.groupCode = group.sortCode = row.recharge;
            if (withName) {
                if (row.recharge == 0) group.name = TextFormat(58917, TEXT_PARAM_NUM1, 0);
                else if (row.recharge == SKL_RECHARGE_NONE) group.name = TextFormat(58918, TEXT_PARAM_NUM1, 0);
                else group.name = TextFormat(58919, TEXT_PARAM_NUM1, row.recharge);
            }
            break;
        }
        case SKILL_LIST_SORT_TYPE: {
            group.groupCode = SkListSortTypeCode(row);
            // All type groups share one sort code, so it sets no order among them.
            group.sortCode = 0;
            if (withName) group.name = TextGet(GmSkillGetTypeTextIdOf(row, false));
            break;
        }
        case SKILL_LIST_SORT_ACTIVATION: {
            group.groupCode = group.sortCode = SkListSortActivationMs(row);
            if (withName)
                group.name = group.groupCode > 0
                                 ? TextFormat(58921, TEXT_PARAM_SEGMENT1, GmSkillFormatQuarters(row.activation))
                                 : TextGet(58920);
            break;
        }
    }
    return group;
}

namespace {

// Instantiated per method so that each is a plain function pointer. Every output pointer may be
// null, and a null name also skips building the text. Professions are queried only for the
// profession method with a nonzero agent; an out-of-range skill id falls back to the row of skill
// 0.
template <uint32_t Method>
void SkListSortStrategy(uint32_t skillId, uint32_t agentId, uint32_t* groupCode, uint32_t* sortCode,
                        const wchar** name, CtlFrameListSortHandler* compare) {
    const GmCtlSkListLocalCalls& calls = GmCtlSkListCallsGet();
    GmCtlSkListAgentProfessions agent = {agentId, 0, 0};
    if (Method == SKILL_LIST_SORT_PROFESSION && agentId) {
        agent.primary = calls.primaryProfession(agentId);
        agent.secondary = calls.secondaryProfession(agentId);
    }
    const GmCtlSkListGroup group =
        GmCtlSkListGroupOf(Method, *ConstSkillGetData(skillId < SKILLS ? skillId : 0), agent, name != nullptr);
    if (groupCode) *groupCode = group.groupCode;
    if (sortCode) *sortCode = group.sortCode;
    if (name) *name = group.name;
    if (compare) *compare = GmCtlSkListCompareEntries;
}

// Indexed by sort method, so the template arguments must stay in the order of the method numbers.
constexpr GmCtlSkListGroupingStrategy s_strategies[SKILL_LIST_SORT_METHODS] = {
    SkListSortStrategy<0>, SkListSortStrategy<1>, SkListSortStrategy<2>, SkListSortStrategy<3>,
    SkListSortStrategy<4>, SkListSortStrategy<5>, SkListSortStrategy<6>, SkListSortStrategy<7>,
};

} // namespace

GmCtlSkListGroupingStrategy GmCtlSkListGetStrategy(uint32_t sortMethod) {
    ASSERT(sortMethod < SKILL_LIST_SORT_METHODS);
    return s_strategies[sortMethod];
}

// ---- Option menus

namespace {

// entries is indexed by the option's value, while popup lists those values in the order the menu
// shows them. In the third mode the third popup slot holds 6, which means entries[6].
struct SkListMenuMode {
    uint32_t notifyId;
    unsigned count;
    SkillListMenuEntry entries[8];
    uint32_t popup[8];
};

// Modes count from 1, so mode 1 is the first row. Each popup must be a permutation of 0 to count -
// 1; the last two modes share a notify id.
constexpr SkListMenuMode s_menuModes[] = {
    {7, 3, {{0, 57738, 57739}, {1, 57740, 57741}, {2, 57742, 57743}}, {2, 1, 0}},
    {8, 2, {{4, 57749, 57750}, {3, 57747, 57748}}, {0, 1}},
    {9,
     8,
     {{5, 901, 57811},
      {6, 57812, 57813},
      {7, 57814, 57815},
      {2, 59867, 59868},
      {8, 57816, 57817},
      {9, 57823, 57824},
      {10, 57825, 57826},
      {11, 57827, 57828}},
     {0, 4, 6, 2, 7, 5, 3, 1}},
    {10, 3, {{12, 57753, 57754}, {13, 57755, 57756}, {14, 57751, 57752}}, {2, 1, 0}},
    {10, 2, {{16, 89072, 89073}, {15, 89070, 89071}}, {1, 0}},
};

constexpr uint32_t s_iconBases[GM_CTL_SKILL_LIST_MENU_ICONS] = {16, 14, 12, 9, 7, 18, 20, 22, 24,
                                                               26, 28, 30, 4,  2, 0, 34, 32};

const SkListMenuMode* SkListMenuModeOf(uint32_t mode) {
    return mode >= 1 && mode <= arrsize(s_menuModes) ? &s_menuModes[mode - 1] : nullptr;
}

} // namespace

// On an unknown mode or a value past the count it returns false and leaves *entry untouched.
bool GmCtlSkListMenuEntryOf(uint32_t mode, uint32_t value, SkillListMenuEntry* entry) {
    const SkListMenuMode* m = SkListMenuModeOf(mode);
    if (!m || value >= m->count) return false;
    *entry = m->entries[value];
    return true;
}

// The returned pointer refers to the constant table, so the caller must not free it. An unknown
// mode gives null and a count of 0.
unsigned GmCtlSkListMenuPopupOrder(uint32_t mode, const uint32_t** values) {
    const SkListMenuMode* m = SkListMenuModeOf(mode);
    *values = m ? m->popup : nullptr;
    return m ? m->count : 0;
}

uint32_t GmCtlSkListMenuNotifyId(uint32_t mode) {
    const SkListMenuMode* m = SkListMenuModeOf(mode);
    return m ? m->notifyId : 0;
}

uint32_t GmCtlSkListMenuIconBase(uint32_t iconCode) {
    return iconCode < GM_CTL_SKILL_LIST_MENU_ICONS ? s_iconBases[iconCode] : 0;
}

// Kind 4 takes the image after the base and any other kind the base itself: code 5 gives 19 for
// kind 4 and 18 for kind 5. Disabled codes 0 to 2 share image 11, and codes 3 and 4 share image 6.
uint32_t GmCtlSkListMenuIconImage(uint32_t iconCode, uint32_t kind, bool enabled) {
    if (!enabled && iconCode <= 4) return iconCode >= 3 ? 6 : 11;
    return GmCtlSkListMenuIconBase(iconCode) + (kind == 4 ? 1 : 0);
}

// Answers 1 only when A's name sorts after B's; equal names give 0 in either order. Both pointers
// start as empty strings so that StrCmp has valid input even if an entry doesn't answer. Names
// still being decoded compare as empty, so an order taken then may not hold once they arrive.
uint32_t GmCtlSkListCompareEntries(uint32_t entryA, uint32_t entryB) {
    const wchar* a = u"";
    const wchar* b = u"";
    FrameSendMsg(entryA, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, 0, &a);
    FrameSendMsg(entryB, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, 0, &b);
    return StrCmp(a, b) > 0 ? 1 : 0;
}
