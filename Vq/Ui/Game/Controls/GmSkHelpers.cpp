// GmSkHelpers.cpp: skill kind phrases, descriptions, power levels, quarters, availability and hotkey use.
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"

#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Pref/Pref.h"

#include <cmath>

namespace {

// Text ids of the string files.
constexpr uint32_t SK_TEXT_NUMBER = 4;        // a number (parameter 1)
constexpr uint32_t SK_TEXT_LITERAL = 8;       // a literal text (parameter 7)
constexpr uint32_t SK_TEXT_NUMBER_RANGE = 859; // "a..b" (parameters 1 and 2)
constexpr uint32_t SK_TEXT_ATTRIBUTE = 878;   // the attribute line (parameter 10: its name)
constexpr uint32_t SK_TEXT_TITLE = 97702;     // the title line (parameter 10: the title's name)
constexpr uint32_t SK_TEXT_DESC_PLAIN = 877;  // {10: body, 11: attribute line}
constexpr uint32_t SK_TEXT_DESC_KIND = 876;   // {10: kind, 11: body, 12: attribute line}

// The two halves of the colour markup are added as separate literal pieces around the number, so
// they have to be used as a pair.
constexpr const wchar* SK_SCALED_OPEN = u"<c=#8fff8f>";
constexpr const wchar* SK_SCALED_CLOSE = u"</c>";
// The fraction characters by quarters 0..3.
constexpr const wchar* FRACTION_WCHAR_LUT[4] = {u"", u"\u00BC", u"\u00BD", u"\u00BE"};

constexpr uint32_t SK_TYPE_ATTACK = 14, SK_TYPE_GLOBAL = 22, SK_TYPE_CHAPTER5 = 29;
constexpr uint32_t SK_TYPE_VARIANT = 6;  // touch ignored; flag SKILLFLAG_NO_PRE_USE picks the variant texts
constexpr uint32_t SK_TYPE_NO_ATTRIBUTE_LINE = 8;
constexpr unsigned SK_LEVEL_TOP = 12, SK_LEVEL_TOP_TITLE = 15;
constexpr uint32_t SK_TITLE_GLOBAL = 40;
constexpr uint32_t SK_TIER_FLAG_TENTHS = 0x1;
constexpr uint32_t SK_MISSION_FLAG_BARS_LIMITED = 0x40000;
constexpr uint32_t SK_MISSION_TYPE_ELITE_RULE = 1, SK_MISSION_ELITE_LEVEL = 20;

// The kind phrases of one type or attack row; 0 where the row has no text for those flags.
struct SkKindTexts {
    // SkKindPick chooses one of these six from the elite, touch and half range flags. In the
    // tables below the columns stand in this order.
    uint32_t plain, elite, touch, touchElite, halfRange, halfRangeElite;
};

// By skill type; a row of all zeros has no phrase. Types 14 and 22 have tables of their own; 17 and 18
// have no phrase.
constexpr unsigned SK_TYPES = 30; // skill types 0..29
// Indexed directly by skill type, so rows must stay in type order. A row whose plain text is 0
// counts as having no phrase, whatever its other columns hold.
constexpr SkKindTexts SK_TYPE_TEXTS[SK_TYPES] = {
    {},                                         // 0
    {34036, 0, 0, 0, 0, 0},                     // 1
    {931, 0, 0, 0, 0, 0},                       // 2
    {956, 957, 0, 0, 0, 0},                     // 3
    {948, 949, 64891, 64889, 64890, 71977},     // 4
    {946, 947, 64888, 64886, 64887, 71976},     // 5
    {950, 951, 0, 0, 0, 0},                     // 6 (variants below)
    {936, 937, 64885, 64884, 82819, 82818},     // 7
    {940, 941, 0, 0, 0, 0},                     // 8
    {32224, 32225, 0, 0, 0, 0},                 // 9
    {960, 961, 64895, 64894, 71979, 71978},     // 10
    {32222, 32223, 0, 0, 0, 0},                 // 11
    {952, 953, 0, 0, 0, 0},                     // 12
    {52243, 0, 0, 0, 0, 0},                     // 13
    {},                                         // 14: attacks
    {944, 945, 0, 0, 0, 0},                     // 15
    {942, 943, 0, 0, 0, 0},                     // 16
    {},                                         // 17
    {},                                         // 18
    {923, 924, 0, 0, 0, 0},                     // 19
    {938, 939, 0, 0, 0, 0},                     // 20
    {958, 959, 0, 0, 0, 0},                     // 21
    {},                                         // 22: globals
    {32219, 0, 0, 0, 0, 0},                     // 23
    {32220, 32221, 0, 0, 0, 0},                 // 24
    {954, 955, 0, 0, 0, 0},                     // 25
    {38863, 39729, 0, 0, 0, 0},                 // 26
    {36382, 36383, 0, 0, 0, 0},                 // 27
    {18450, 18451, 0, 0, 0, 0},                 // 28
    {51773, 0, 0, 0, 0, 0},                     // 29
};
// Replaces the row of type 6 for skills that carry SKILLFLAG_NO_PRE_USE.
constexpr SkKindTexts SK_TYPE6_VARIANT_TEXTS = {92313, 92312, 0, 0, 0, 0};

// Attack skills providing no combo state, by attack compatibility.
struct SkAttackRow {
    uint32_t attackCompat;
    SkKindTexts texts;
};
// Rows are matched by equality, not by testing bits: 70 has its own row and does not fall back to
// that of 64. A value that is not listed is logged and shown as the missing text.
constexpr SkAttackRow SK_ATTACK_TEXTS[] = {
    {255, {911, 912, 0, 0, 0, 0}},
    {1, {913, 914, 0, 0, 0, 0}},
    {2, {915, 916, 0, 0, 64883, 71973}},
    {16, {917, 918, 0, 0, 0, 0}},
    {185, {919, 920, 0, 0, 0, 0}},
    {128, {921, 922, 0, 0, 0, 0}},
    {32, {36630, 36631, 0, 0, 0, 0}},
    {70, {40705, 40706, 0, 0, 0, 0}},
    {64, {36632, 36633, 71975, 71974, 0, 0}},
};
// Attack skills providing combo state 1, 2 or 3 (compatibility 8); compatibility 185 reads as above.
constexpr SkKindTexts SK_ATTACK_COMBO_TEXTS[3] = {
    {927, 928, 0, 0, 0, 0},
    {929, 930, 0, 0, 0, 0},
    {925, 926, 0, 0, 0, 0},
};
constexpr uint32_t SK_ATTACK_COMBO_COMPAT = 8, SK_ATTACK_ANY_COMBO_COMPAT = 185;

// Global skills: by title, then by profession.
constexpr SkKindTexts SK_GLOBAL_TITLE_TEXTS = {73526, 73527, 0, 0, 0, 0};
constexpr SkKindTexts SK_GLOBAL_PROFESSION2_TEXTS = {932, 933, 0, 0, 0, 0};
constexpr SkKindTexts SK_GLOBAL_PROFESSION8_TEXTS = {934, 935, 0, 0, 0, 0};

// The row's text for the flags, or 0 when the row has none for them (touch with half range never has).
uint32_t SkKindPick(const SkKindTexts& texts, uint32_t flags) {
    const bool elite = flags & SKILLFLAG_ELITE;
    const bool touch = flags & SKILLFLAG_TOUCH;
    const bool half = flags & SKILLFLAG_HALF_RANGE;
    // No column exists for both flags together, so this reads as a missing phrase. Otherwise one
    // column is picked: type 4 with elite and touch gives 64889, with elite alone 949.
    if (touch && half) return 0;
    if (touch) return elite ? texts.touchElite : texts.touch;
    if (half) return elite ? texts.halfRangeElite : texts.halfRange;
    return elite ? texts.elite : texts.plain;
}

// Why: rows are data-file input; a flag set the row has no phrase for is logged and shown as text 3, the
// way a missing text is, instead of stopping the client.
uint32_t SkKindOrRefuse(const SkKindTexts& texts, const ConstSkillData& row, uint32_t flags) {
    // Text id 0 is used as "no phrase" throughout the tables, so it can never be shown as a real
    // text.
    const uint32_t text = SkKindPick(texts, flags);
    if (text) return text;
    LogMsg(LOG_ERROR,
           "GmSkillGetTypeTextId: skill %u of type %u carries flags 0x%x that its kind has no phrase for; text %u "
           "shown",
           row.skillId, row.type, flags & (SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE),
           GM_SKILL_TEXT_MISSING);
    return GM_SKILL_TEXT_MISSING;
}

// Looks for the phrase by attack compatibility when the skill provides no combo state, and by the
// combo state otherwise.
uint32_t SkKindOfAttack(const ConstSkillData& row, uint32_t flags) {
    if (row.comboState == 0) {
        for (const SkAttackRow& attack : SK_ATTACK_TEXTS)
            if (attack.attackCompat == row.attackCompat) return SkKindOrRefuse(attack.texts, row, flags);
        LogMsg(LOG_ERROR,
               "GmSkillGetTypeTextId: There is no string to describe an attack skill with attackCompat flags of "
               "0x%04x. (skill %u)",
               row.attackCompat, row.skillId);
        return GM_SKILL_TEXT_MISSING;
    }
    // State 0 has returned above, so states 1..3 index the table at 0..2 without going below its
    // start.
    if (row.comboState <= 3 && row.attackCompat == SK_ATTACK_COMBO_COMPAT)
        return SkKindOrRefuse(SK_ATTACK_COMBO_TEXTS[row.comboState - 1], row, flags);
    // Compatibility 185 reads the same for each combo state, so the row of the plain attack table
    // is used again: 919, or 920 for elite.
    if (row.comboState <= 3 && row.attackCompat == SK_ATTACK_ANY_COMBO_COMPAT)
        for (const SkAttackRow& attack : SK_ATTACK_TEXTS)
            if (attack.attackCompat == SK_ATTACK_ANY_COMBO_COMPAT) return SkKindOrRefuse(attack.texts, row, flags);
    // Reached by combo states above 3 and by states 1..3 with a compatibility other than 8 or 185.
    LogMsg(LOG_ERROR,
           "GmSkillGetTypeTextId: There is no string to describe an attack skill that provides combo state %u and "
           "has attackCompat flags of 0x%04x. (skill %u)",
           row.comboState, row.attackCompat, row.skillId);
    return GM_SKILL_TEXT_MISSING;
}

uint32_t SkKindOfGlobal(const ConstSkillData& row, uint32_t flags) {
    // The title is tested before the profession, so a skill with title 40 and profession 2 gets
    // the title's phrase.
    if (row.title == SK_TITLE_GLOBAL) return SkKindOrRefuse(SK_GLOBAL_TITLE_TEXTS, row, flags);
    if (row.profession == 2) return SkKindOrRefuse(SK_GLOBAL_PROFESSION2_TEXTS, row, flags);
    if (row.profession == 8) return SkKindOrRefuse(SK_GLOBAL_PROFESSION8_TEXTS, row, flags);
    LogMsg(LOG_ERROR,
           "GmSkillGetTypeTextId: There is no string to describe a global skill that is associated with "
           "profession %u and title %u. (skill %u)",
           row.profession, row.title, row.skillId);
    return GM_SKILL_TEXT_MISSING;
}

// The row of a skill id, or null (logged) for an id past the table.
const ConstSkillData* SkRow(const char* function, unsigned skill) {
    // Callers must handle null; they answer with the missing text, 0, false or no action, so a bad
    // id never reaches the table.
    if (skill < SKILLS) return ConstSkillGetData(skill);
    LogMsg(LOG_ERROR, "%s: skill %u is past the skill table; shown as no skill", function, skill);
    return nullptr;
}

// One scaled description parameter as a coded fragment in buffer: coloured when it scales at all.
const wchar* SkScaledFragment(TArray<wchar>* buffer, unsigned levelA, unsigned levelB, uint32_t low,
                              uint32_t high) {
    // The colour depends on the two end values in the table, not on the levels shown: a value from
    // 10 to 40 is coloured even when it is shown for one level.
    const bool scales = low != high;
    if (scales) TextAppendFormat(buffer, SK_TEXT_LITERAL, TEXT_PARAM_STR1, SK_SCALED_OPEN);
    const uint32_t a = ConstSkillScaleValue(levelA, low, high);
    const uint32_t b = ConstSkillScaleValue(levelB, low, high);
    // Two levels can give the same value, and then one number is shown instead of a range such as
    // "5..5".
    if (a == b) TextAppendFormat(buffer, SK_TEXT_NUMBER, TEXT_PARAM_NUM1, a);
    else TextAppendFormat(buffer, SK_TEXT_NUMBER_RANGE, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b);
    if (scales) TextAppendFormat(buffer, SK_TEXT_LITERAL, TEXT_PARAM_STR1, SK_SCALED_CLOSE);
    // The text belongs to the buffer, which must stay alive and unchanged as long as the pointer
    // is used.
    return buffer->Ptr();
}

const wchar* SkAttributeLine(const ConstSkillData& row) {
    // A title skill shows its title here even if it also has an attribute. An id at or past the
    // table size means none, for titles and attributes alike.
    if (row.title < CONST_TITLES)
        return TextFormat(SK_TEXT_TITLE, TEXT_PARAM_SEGMENT1, TextGet(ConstTitleGetData(row.title)->nameText));
    if (row.attribute >= CONST_ATTRIBS || row.type == SK_TYPE_NO_ATTRIBUTE_LINE) return TextGet(GM_SKILL_TEXT_NONE);
    return TextFormat(SK_TEXT_ATTRIBUTE, TEXT_PARAM_SEGMENT1, TextGet(ConstAttribGetNameText(row.attribute)));
}

bool SkFullText() {
    return GmSkHelpersCallsGet().prefFlag(GM_SKILL_PREF_FLAG_FULL_TEXT) != 0;
}

// Turns the player's rank in a title into a skill level of 0..15. Each lookup that fails gives
// level 0.
uint32_t SkTitleRank(const GmSkHelpersCalls& calls, unsigned title, unsigned skill) {
    // The titles are walked through a cursor until the wanted one turns up; 0xFFFFFFFF ends the
    // walk and also stands for "not found".
    unsigned cursor = 0;
    uint32_t found = 0xFFFFFFFF;
    for (uint32_t next; (next = calls.titleNext(&cursor)) != 0xFFFFFFFF;)
        if (next == title) {
            found = next;
            break;
        }
    uint32_t tier = 0, lowest = 0, flags = 0, rank = 0;
    // A title the player has no record of is an ordinary case and gives 0 without logging, unlike
    // the inconsistent records below.
    if (found == 0xFFFFFFFF || !calls.titleRecord(found, &tier, &lowest)) return 0;
    if (!calls.titleTier(tier, &flags, &rank)) {
        LogMsg(LOG_ERROR, "GmSkillGetPowerLevel: title %u names tier %u, which is not known; level 0 (skill %u)",
               title, tier, skill);
        return 0;
    }
    // A rank counted in tenths does not fit the formula below, so it is refused instead of being
    // read as ten times too high.
    if (flags & SK_TIER_FLAG_TENTHS) {
        LogMsg(LOG_ERROR, "GmSkillGetPowerLevel: tier %u of title %u counts in tenths; level 0 (skill %u)", tier,
               title, skill);
        return 0;
    }
    // Why: the divisor is a word the server sent; 0 would divide by zero.
    if (lowest == 0) {
        LogMsg(LOG_ERROR, "GmSkillGetPowerLevel: title %u has a lowest displayable tier of 0; level 0 (skill %u)",
               title, skill);
        return 0;
    }
    // Why: 64 bits, so that a huge rank from the server reads as the top level instead of wrapping.
    const uint64_t level = (uint64_t)rank * 30 / lowest;
    // Rank 4 with a lowest tier of 10 gives 4 * 30 / 10 = 12; rank 6 gives 18, which is cut to 15.
    // The comparison is made before narrowing to 32 bits.
    return level < SK_LEVEL_TOP_TITLE ? (uint32_t)level : SK_LEVEL_TOP_TITLE;
}

} // namespace

// Settles the types without a phrase first, then removes the flags that are not to be shown, and
// last picks the table. The order matters because the pick reads the reduced flags.
uint32_t GmSkillGetTypeTextIdOf(const ConstSkillData& row, bool plain) {
    if (row.type == 17 || row.type == 18) return GM_SKILL_TEXT_NONE;
    if (row.type == SK_TYPE_CHAPTER5 && GmSkHelpersCallsGet().isChapter5Mission()) return GM_SKILL_TEXT_NONE;
    uint32_t flags = row.flags;
    // Plain drops all three qualifiers. Otherwise elite is kept, and touch and half range survive
    // only with the full text preference, so concise texts never mention them.
    if (plain) flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
    else if (!SkFullText()) flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
    if (row.type == SK_TYPE_ATTACK) return SkKindOfAttack(row, flags);
    if (row.type == SK_TYPE_GLOBAL) return SkKindOfGlobal(row, flags);
    // The bounds check has to come first, since the type is used as an index.
    if (row.type < SK_TYPES && SK_TYPE_TEXTS[row.type].plain) {
        if (row.type != SK_TYPE_VARIANT) return SkKindOrRefuse(SK_TYPE_TEXTS[row.type], row, flags);
        flags &= ~SKILLFLAG_TOUCH; // this kind has no touch phrase and reads as without
        return SkKindOrRefuse(row.flags & SKILLFLAG_NO_PRE_USE ? SK_TYPE6_VARIANT_TEXTS : SK_TYPE_TEXTS[row.type],
                              row, flags);
    }
    // Left for type 0 and for types past the table; the other empty rows have been dealt with
    // above.
    LogMsg(LOG_ERROR, "GmSkillGetTypeTextId: There is no string to describe skill %u's type.", row.skillId);
    return GM_SKILL_TEXT_MISSING;
}

uint32_t GmSkillGetTypeTextId(unsigned skill, bool plain) {
    const ConstSkillData* row = SkRow("GmSkillGetTypeTextId", skill);
    return row ? GmSkillGetTypeTextIdOf(*row, plain) : GM_SKILL_TEXT_MISSING;
}

// Asks for the plain phrase, so the text does not say whether the skill is elite, touch or half
// range.
const wchar* GmSkillGetTypeText(unsigned skill) {
    return TextGet(GmSkillGetTypeTextId(skill, true));
}

// Builds the text from the inside out: three number fragments, the body around them, then the kind
// phrase and attribute line around the body. With equal levels the fragments are single numbers,
// with different ones they may be ranges.
const wchar* GmSkillGetDescriptionOf(const ConstSkillData& row, unsigned levelA, unsigned levelB, bool full) {
    // These buffers hold the text that the body's parameters point to, so they must outlive the
    // formatting call below.
    TArray<wchar> fragments[3];
    // The order fixes which body parameter each pair fills: first scale, second scale, duration.
    // Each pair holds the values at levels 0 and 15.
    const uint32_t pairs[3][2] = {
        {row.scale1At0, row.scale1At15}, {row.scale2At0, row.scale2At15}, {row.duration0, row.duration15}};
    for (unsigned n = 0; n < 3; ++n) {
        fragments[n].SetCount(128, 0); // Why: most fragments fit the first block and never grow
        SkScaledFragment(&fragments[n], levelA, levelB, pairs[n][0], pairs[n][1]);
    }
    const wchar* line = SkAttributeLine(row);
    const wchar* body = TextFormat(full ? row.descText : row.descText2, TEXT_PARAM_SEGMENT1, fragments[0].Ptr(),
                                   TEXT_PARAM_SEGMENT1 + 1, fragments[1].Ptr(), TEXT_PARAM_SEGMENT1 + 2,
                                   fragments[2].Ptr());
    const uint32_t kind = GmSkillGetTypeTextIdOf(row, false);
    // The two outer texts number their parameters differently: the body comes first without a kind
    // phrase and second with one. Using the wrong text would shift each part by one place.
    if (kind == GM_SKILL_TEXT_NONE)
        return TextFormat(SK_TEXT_DESC_PLAIN, TEXT_PARAM_SEGMENT1, body, TEXT_PARAM_SEGMENT1 + 1, line);
    return TextFormat(SK_TEXT_DESC_KIND, TEXT_PARAM_SEGMENT1, TextGet(kind), TEXT_PARAM_SEGMENT1 + 1, body,
                      TEXT_PARAM_SEGMENT1 + 2, line);
}

const wchar* GmSkillGetDescription(unsigned skill, unsigned levelA, unsigned levelB, bool full) {
    const ConstSkillData* row = SkRow("GmSkillGetDescription", skill);
    return row ? GmSkillGetDescriptionOf(*row, levelA, levelB, full) : TextGet(GM_SKILL_TEXT_MISSING);
}

namespace {

// The description over the whole range of levels (0 .. 12, 0 .. 15 for a title skill).
const wchar* SkRangeDescription(const char* caller, unsigned skill, bool full) {
    const ConstSkillData* row = SkRow(caller, skill);
    if (!row) return TextGet(GM_SKILL_TEXT_MISSING);
    // Title skills reach level 15, the cap that SkTitleRank applies; the others are shown up to
    // 12.
    const unsigned top = row->title < CONST_TITLES ? SK_LEVEL_TOP_TITLE : SK_LEVEL_TOP;
    return GmSkillGetDescriptionOf(*row, 0, top, full);
}

} // namespace

const wchar* GmSkillGetDescriptionRange(unsigned skill) {
    return SkRangeDescription("GmSkillGetDescriptionRange", skill, SkFullText());
}

const wchar* GmSkillDescriptionText(uint32_t skill, uint32_t concise) {
    // The argument overrides the preference for the choice of body text. The kind phrase still
    // follows the preference, because GmSkillGetTypeTextIdOf reads it itself.
    return SkRangeDescription("GmSkillDescriptionText", skill, concise == 0);
}

const wchar* GmSkillGetDescriptionAtLevel(unsigned skill, unsigned level) {
    const ConstSkillData* row = SkRow("GmSkillGetDescriptionAtLevel", skill);
    // Passing the level twice makes both ends of each range equal, so single numbers are shown.
    return row ? GmSkillGetDescriptionOf(*row, level, level, SkFullText()) : TextGet(GM_SKILL_TEXT_MISSING);
}

// A title skill takes its level from the title rank, any other from the agent's attribute. A skill
// with neither has level 0.
unsigned GmSkillGetPowerLevel(unsigned skill, uint32_t agentId) {
    ASSERT(agentId);
    const ConstSkillData* row = SkRow("GmSkillGetPowerLevel", skill);
    if (!row) return 0;
    const GmSkHelpersCalls& calls = GmSkHelpersCallsGet();
    if (row->title >= CONST_TITLES) {
        if (row->attribute >= CONST_ATTRIBS) return 0;
        const int32_t value = calls.attributeValue(agentId, row->attribute);
        // Negative attribute values are cut to 0, as the cast would turn them into huge levels.
        return value > 0 ? (unsigned)value : 0;
    }
    if (calls.isHero(agentId)) return 0;
    // Title records are looked up without an agent, so the answer can only be for the controlled
    // one. Heroes have already returned 0.
    ASSERT(calls.controlledAgent() == agentId);
    return SkTitleRank(calls, row->title, skill);
}

const wchar* GmSkillGetAttributeName(unsigned skill) {
    const ConstSkillData* row = SkRow("GmSkillGetAttributeName", skill);
    // Unlike the description's attribute line, this ignores titles and does not leave out type 8.
    if (!row || row->attribute >= CONST_ATTRIBS) return TextGet(GM_SKILL_TEXT_NONE);
    return TextGet(ConstAttribGetNameText(row->attribute));
}

float GmSkillGetActivationTime(unsigned skill) {
    const ConstSkillData* row = SkRow("GmSkillGetActivationTime", skill);
    // An unknown skill gives 0, which GmSkillFormatQuarters shows as no text.
    return row ? row->activation : 0.0f;
}

const wchar* GmSkillFormatQuarters(float seconds) {
    // Why: the seconds come from the skill table, a data file; what cannot be shown reads as 0.
    if (!std::isfinite(seconds) || seconds < 0) {
        LogMsg(LOG_ERROR, "GmSkillFormatQuarters: %g seconds cannot be shown; shown as none", (double)seconds);
        return TextGet(GM_SKILL_TEXT_NONE);
    }
    if (seconds == 0) return TextGet(GM_SKILL_TEXT_NONE);
    // Rounds to the nearest quarter in double: 1.6 seconds is 6.4 quarters, becomes 6 and is shown
    // as 1½.
    const double rounded = std::round((double)seconds * 4);
    // Any time above 0 shows at least a quarter: 0.1 seconds rounds to 0 and is raised to 1. The
    // upper limit keeps the conversion to an integer in range.
    const uint64_t quarters = rounded < 1 ? 1 : rounded > 0xFFFFFFFF ? 0xFFFFFFFF : (uint64_t)rounded;
    const unsigned fraction = (unsigned)(quarters % 4);
    // Below one second the fraction stands alone, without a leading 0. The value is 1..3 here, so
    // the table's empty entry is not reached.
    if (quarters < 4) return TextFormat(SK_TEXT_LITERAL, TEXT_PARAM_STR1, FRACTION_WCHAR_LUT[fraction]);
    const wchar* whole = TextFormat(SK_TEXT_NUMBER, TEXT_PARAM_NUM1, (uint32_t)(quarters / 4));
    if (!fraction) return whole;
    // 2.75 seconds is 11 quarters: the whole part is 2, the remainder 3, and the result 2¾.
    return TextConcatFormat(whole, SK_TEXT_LITERAL, TEXT_PARAM_STR1, FRACTION_WCHAR_LUT[fraction]);
}

// Mission bans are tested first, then missions that offer every skill, then the sealed deck, and
// last the chapters. An earlier answer settles the matter, so moving a test changes the result.
bool GmSkillIsAvailable(unsigned skill) {
    const ConstSkillData* row = SkRow("GmSkillIsAvailable", skill);
    if (!row) return false;
    // Skill 0 is the empty choice and can always be picked.
    if (skill == 0) return true;
    const GmSkHelpersCalls& calls = GmSkHelpersCallsGet();
    const uint32_t mission = calls.currentMission();
    // A current mission outside the table has no client data to read, so its bans are skipped.
    if (mission < MISSIONS) {
        const ConstMissionClientData& data = ConstMissionGetClientData(mission);
        if ((row->flags & (SKILLFLAG_LIMITED | SKILLFLAG_MISSION_BARRED)) && (data.flags & SK_MISSION_FLAG_BARS_LIMITED))
            return false;
        // In missions of type 1, elite skills are allowed only where levelHigh is 20.
        if ((row->flags & SKILLFLAG_ELITE) && data.type == SK_MISSION_TYPE_ELITE_RULE &&
            data.levelHigh != SK_MISSION_ELITE_LEVEL)
            return false;
    }
    if (ConstMissionHasAllSkills(mission)) return true;
    const uint32_t seed = calls.prefValue(PREF_VALUE_SEALED_SEED);
    // A seed of 0 means no sealed deck was drawn, and the chapter rule below decides instead.
    if (ConstMissionIsSealedDeck(mission) && seed) {
        // A skill that stands for another is judged by that other one: its id, profession and
        // elite flag are used from here on. The range test protects the table lookup.
        if (row->relatedSkill < SKILLS && (row->flags & SKILLFLAG_USE_RELATED)) {
            skill = row->relatedSkill;
            row = ConstSkillGetData(skill);
        }
        const bool elite = row->flags & SKILLFLAG_ELITE;
        // An elite skill of another profession than the primary one is refused before the deck is
        // asked.
        if (elite && row->profession != calls.primaryProfession(calls.controlledAgent())) return false;
        // The deck is asked twice, once for the skill's own profession and once for profession 0;
        // either is enough.
        return calls.sealedDeckHas(skill, seed, row->profession, elite) || calls.sealedDeckHas(skill, seed, 0, elite);
    }
    // Chapter 0 skills need no bit in the mask.
    if (row->chapter == 0) return true;
    const uint32_t mask =
        calls.isPvpMode() || calls.playerFlag11() ? calls.chapterMaskPvp() : calls.chapterMaskPvm();
    // The bit with the chapter's number decides: chapter 3 needs bit 3, value 8, in the mask. The
    // remainder keeps the shift within 0..31, since shifting by 32 or more is undefined.
    return (mask >> (row->chapter % 32)) & 1;
}

// Tries targets in a fixed order: the active selection, the agent itself, the automatic selection,
// and finally the manual one without a test.
void GmSkillUseHotkey(uint32_t agentId, unsigned hotkeyIndex) {
    const GmSkHelpersCalls& calls = GmSkHelpersCallsGet();
    ASSERT(calls.controlledAgent() == agentId);
    ASSERT(hotkeyIndex < CHAR_SKILL_HOTKEYS);
    const uint32_t skill = calls.skillBarSkill(agentId, hotkeyIndex);
    if (!skill) return;
    const ConstSkillData* row = SkRow("GmSkillUseHotkey", skill);
    if (!row) return;
    const bool queue = calls.keyAction148Held();
    // Skills without a target are used with target 0, and the selections are not consulted.
    if (row->targetKind == 0) return calls.skillUse(agentId, hotkeyIndex, 0, queue);
    const uint32_t manualId = calls.selectManual();
    const uint32_t autoId = calls.selectAuto();
    // A selected id may no longer be valid, so each is checked and replaced by 0, which the code
    // below reads as no target.
    const uint32_t manual = manualId && calls.validate(manualId) ? manualId : 0;
    const uint32_t automatic = autoId && calls.validate(autoId) ? autoId : 0;
    // The automatic selection wins only while it is active; otherwise the manual one is tried
    // first, even if it is 0.
    const uint32_t candidate = automatic && calls.autoIsActive() ? automatic : manual;
    if (candidate && calls.canTarget(row->targetKind, candidate))
        return calls.skillUse(agentId, hotkeyIndex, candidate, queue);
    // Comes before the inactive automatic selection, so a skill that can target the user lands on
    // the user when the candidate does not suit.
    if (calls.canTarget(row->targetKind, agentId)) return calls.skillUse(agentId, hotkeyIndex, agentId, queue);
    // Gets its chance here when it was not active above. Once used, it also becomes the manual
    // selection, so the next use starts from the same target.
    if (automatic && calls.canTarget(row->targetKind, automatic)) {
        calls.skillUse(agentId, hotkeyIndex, automatic, queue);
        return calls.setManual(automatic);
    }
    // The manual target, possibly 0, is passed on even though nothing suited, which leaves the
    // response to skillUse.
    calls.skillUse(agentId, hotkeyIndex, manual, queue);
}
