// GmSkHelpersTest.cpp: the skill helpers over fixture rows in the constant tables and a scripted world: the
// kind phrase of every kind and flag set (and the rows that have none), descriptions with scaled and fixed
// numbers, quarters, the power levels of attributes and titles (with the server's title data that cannot be
// read), availability by mission, sealed deck and chapter, and the target a hotkey's skill is used on.
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkTestTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The names carry the row's type number and the flags or fields that matter to its case. Ids count
// from 1, because 0 means no skill to the helpers.
enum : unsigned {
    SKH_TYPE4 = 1, SKH_TYPE4_ELITE, SKH_TYPE4_TOUCH, SKH_TYPE4_TOUCH_ELITE, SKH_TYPE4_HALF_ELITE,
    SKH_TYPE6_TOUCH_ELITE, SKH_TYPE6_VARIANT, SKH_TYPE6_VARIANT_ELITE, SKH_TYPE29, SKH_TYPE17, SKH_TYPE8,
    SKH_TYPE3_TOUCH, SKH_TYPE1_ELITE, SKH_TYPE0,
    SKH_GLOBAL_TITLE, SKH_GLOBAL_TITLE_ELITE, SKH_GLOBAL_P2, SKH_GLOBAL_P8_ELITE, SKH_GLOBAL_P5, SKH_GLOBAL_TOUCH,
    SKH_ATTACK_255_ELITE, SKH_ATTACK_2_HALF_ELITE, SKH_ATTACK_64_TOUCH, SKH_ATTACK_1_HALF, SKH_ATTACK_3,
    SKH_COMBO2_8, SKH_COMBO3_185, SKH_COMBO1_2,
    SKH_DESC, SKH_DESC_TITLE,
    SKH_LIMITED, SKH_BARRED, SKH_ELITE_P5, SKH_CHAPTER2, SKH_RELATED, SKH_RELATED_TO,
    SKH_TARGETED, SKH_UNTARGETED,
};

ConstSkillData SkhRow(unsigned skill, uint32_t type, uint32_t flags = 0) {
    return SkTestRow(skill, type, flags);
}
// Type 14 takes its phrase from attackCompat and comboState together, so both are arguments here.
// A combo of 0 leaves the choice to attackCompat.
ConstSkillData SkhAttack(unsigned skill, uint32_t compat, uint8_t combo, uint32_t flags = 0) {
    ConstSkillData row = SkTestRow(skill, 14, flags);
    row.attackCompat = compat;
    row.comboState = combo;
    return row;
}
// Type 22 takes its phrase from the title if there is one, otherwise from the profession.
// CONST_TITLES, which is 48, means no title.
ConstSkillData SkhGlobal(unsigned skill, uint8_t profession, uint8_t title, uint32_t flags = 0) {
    ConstSkillData row = SkTestRow(skill, 22, flags);
    row.profession = profession;
    row.title = title;
    return row;
}
// One row serves both kinds of description. With title CONST_TITLES it names its attribute; with a
// real title the title wins, although the attribute is set as well. The elite and touch flags make
// the kind phrase depend on the full text preference.
ConstSkillData SkhDesc(unsigned skill, uint8_t title) {
    ConstSkillData row = SkTestRow(skill, 4, SKILLFLAG_ELITE | SKILLFLAG_TOUCH);
    row.attribute = SK_TEST_ATTRIB;
    row.title = title;
    row.scale1At0 = 10, row.scale1At15 = 40; // scales: 12 at level 1
    row.scale2At0 = 5, row.scale2At15 = 5;   // fixed
    row.duration0 = 3, row.duration15 = 4;   // scales, yet 3 at levels 0 and 1
    // 5001 is the full body and 5002 the concise one. The helper picks between them by the
    // preference, so the tests can tell from the body which was used.
    row.descText = 5001, row.descText2 = 5002;
    return row;
}
// These rows are for the availability test. Chapter 0 is used where another rule is to decide, and
// chapter 2 where the chapter masks do.
ConstSkillData SkhChapter(unsigned skill, uint32_t chapter, uint32_t flags, uint8_t profession) {
    ConstSkillData row = SkTestRow(skill, 4, flags);
    row.chapter = chapter;
    row.profession = profession;
    return row;
}

// The scripted world behind the helpers' calls.
struct SkhWorld {
    bool fullText = true, chapter5 = false, pvp = false, flag11 = false;
    // The masks hold one bit per chapter, so 0x4 opens chapter 2 and 0x2 does not. Both start at
    // 0, with every chapter closed.
    uint32_t mission = SK_TEST_MISSION_PLAIN, seed = 0, maskPvm = 0, maskPvp = 0, profession = 5;
    // Profession 0 is the common deck, which serves characters of any profession.
    std::set<std::pair<unsigned, unsigned>> deck; // {skill, profession}
    std::vector<unsigned> deckAsked;
    bool hero = false;
    int32_t attribute = 0;
    std::vector<uint32_t> titles;         // held, in the character's order
    bool record = true;
    // The defaults describe a title that works: rank 4 with a lowest tier of 8 gives level 15.
    // Each failing case then changes one thing.
    uint32_t tier = 3, lowest = 8;
    bool tierKnown = true;
    uint32_t tierFlags = 0, rank = 4;
    uint32_t barSkill = 0;
    bool held148 = false;
    uint32_t manual = 0, automatic = 0;
    // An agent in viewless fails validation and counts as no target. An agent in targetable is one
    // the skill accepts, and an empty set refuses everyone.
    std::set<uint32_t> viewless, targetable;
    bool autoActive = false;
    // Holds the calls with an outside effect in the order they were made, so a test can check the
    // order as well as the calls.
    std::vector<std::string> log;
};
// The lambdas in SkhCalls capture nothing, so the world they read has to be reachable without a
// capture. SetUp puts it back to its defaults before each test.
SkhWorld s_skhWorld;
// The numbers appear as they are in the expected logs: "use 5 2 on 9" is the player using hotkey 2
// on SKH_FOE.
constexpr uint32_t SKH_PLAYER = 5, SKH_HERO = 6, SKH_FOE = 9, SKH_FRIEND = 11;

// Starts from an empty set, not from the default calls, so nothing reaches the real game. A helper
// that begins to use another call therefore needs an entry here first.
GmSkHelpersCalls SkhCalls() {
    GmSkHelpersCalls calls = {};
    calls.prefFlag = [](uint32_t pref) { return pref == GM_SKILL_PREF_FLAG_FULL_TEXT && s_skhWorld.fullText ? 1u : 0u; };
    calls.prefValue = [](uint32_t pref) { return pref == PREF_VALUE_SEALED_SEED ? s_skhWorld.seed : 0u; };
    calls.currentMission = [] { return s_skhWorld.mission; };
    calls.isChapter5Mission = [] { return (uint32_t)s_skhWorld.chapter5; };
    calls.isPvpMode = [] { return (uint32_t)s_skhWorld.pvp; };
    calls.playerFlag11 = [] { return (uint32_t)s_skhWorld.flag11; };
    calls.chapterMaskPvp = [] { return s_skhWorld.maskPvp; };
    calls.chapterMaskPvm = [] { return s_skhWorld.maskPvm; };
    calls.controlledAgent = [] { return SKH_PLAYER; };
    calls.primaryProfession = [](uint32_t agent) { return agent == SKH_PLAYER ? s_skhWorld.profession : 0u; };
    calls.isHero = [](uint32_t agent) { return agent == SKH_HERO; };
    // Answers for every agent alike, so the power level tests can pass SKH_FOE and still get the
    // scripted value.
    calls.attributeValue = [](uint32_t, uint32_t attribute) {
        return attribute == SK_TEST_ATTRIB ? s_skhWorld.attribute : 0;
    };
    // The cursor belongs to the caller and moves on by one with each title. 0xFFFFFFFF ends the
    // walk, and a character without titles gets it at once.
    calls.titleNext = [](unsigned* cursor) {
        return *cursor < s_skhWorld.titles.size() ? s_skhWorld.titles[(*cursor)++] : 0xFFFFFFFFu;
    };
    // The outputs are filled even when the result is false. In the "no record" case they still
    // hold values worth level 15, so only a helper that heeds the result returns 0.
    calls.titleRecord = [](uint32_t, uint32_t* tier, uint32_t* lowest) {
        *tier = s_skhWorld.tier;
        *lowest = s_skhWorld.lowest;
        return s_skhWorld.record;
    };
    // Knows just the tier that titleRecord hands out. For another tier, or when tierKnown is off,
    // it returns false and leaves the outputs untouched.
    calls.titleTier = [](uint32_t tier, uint32_t* flags, uint32_t* rank) {
        if (!s_skhWorld.tierKnown || tier != s_skhWorld.tier) return false;
        *flags = s_skhWorld.tierFlags;
        *rank = s_skhWorld.rank;
        return true;
    };
    // The seed has to match the one from the preference, so a helper that passed another seed
    // would find the deck empty.
    calls.sealedDeckHas = [](unsigned skill, uint32_t seed, unsigned profession, bool) {
        s_skhWorld.deckAsked.push_back(skill);
        return seed == s_skhWorld.seed && s_skhWorld.deck.count({skill, profession}) != 0;
    };
    // The slot is ignored, so barSkill sits in every slot of the player's bar. Other agents have
    // an empty one.
    calls.skillBarSkill = [](uint32_t agent, unsigned) { return agent == SKH_PLAYER ? s_skhWorld.barSkill : 0u; };
    calls.keyAction148Held = [] { return s_skhWorld.held148; };
    calls.selectManual = [] { return s_skhWorld.manual; };
    calls.selectAuto = [] { return s_skhWorld.automatic; };
    calls.validate = [](uint32_t agent) { return s_skhWorld.viewless.count(agent) == 0; };
    calls.autoIsActive = [] { return s_skhWorld.autoActive; };
    // Only logs the call and leaves s_skhWorld.manual as it was, so the scripted selection stays
    // fixed during a case.
    calls.setManual = [](uint32_t agent) { s_skhWorld.log.push_back("manual " + std::to_string(agent)); };
    calls.canTarget = [](uint32_t, uint32_t agent) { return s_skhWorld.targetable.count(agent) != 0; };
    calls.skillUse = [](uint32_t agent, unsigned hotkey, uint32_t target, bool queue) {
        s_skhWorld.log.push_back("use " + std::to_string(agent) + " " + std::to_string(hotkey) + " on " +
                              std::to_string(target) + (queue ? " queued" : ""));
    };
    return calls;
}

class GmSkHelpersTest : public FrameTest {
protected:
    // Loads all rows in one call for the whole suite. The tests change the world around the rows,
    // never the rows themselves; where a test needs a special row, it builds a local one and
    // passes it to an "Of" function.
    static void SetUpTestSuite() {
        SkTestLoad({
            SkhRow(SKH_TYPE4, 4), SkhRow(SKH_TYPE4_ELITE, 4, SKILLFLAG_ELITE),
            SkhRow(SKH_TYPE4_TOUCH, 4, SKILLFLAG_TOUCH),
            SkhRow(SKH_TYPE4_TOUCH_ELITE, 4, SKILLFLAG_TOUCH | SKILLFLAG_ELITE),
            SkhRow(SKH_TYPE4_HALF_ELITE, 4, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE),
            SkhRow(SKH_TYPE6_TOUCH_ELITE, 6, SKILLFLAG_TOUCH | SKILLFLAG_ELITE),
            SkhRow(SKH_TYPE6_VARIANT, 6, SKILLFLAG_NO_PRE_USE),
            SkhRow(SKH_TYPE6_VARIANT_ELITE, 6, SKILLFLAG_NO_PRE_USE | SKILLFLAG_ELITE),
            SkhRow(SKH_TYPE29, 29), SkhRow(SKH_TYPE17, 17), SkhRow(SKH_TYPE8, 8),
            SkhRow(SKH_TYPE3_TOUCH, 3, SKILLFLAG_TOUCH), SkhRow(SKH_TYPE1_ELITE, 1, SKILLFLAG_ELITE),
            SkhRow(SKH_TYPE0, 0),
            SkhGlobal(SKH_GLOBAL_TITLE, 5, SK_TEST_TITLE), SkhGlobal(SKH_GLOBAL_TITLE_ELITE, 5, SK_TEST_TITLE, SKILLFLAG_ELITE),
            SkhGlobal(SKH_GLOBAL_P2, 2, CONST_TITLES), SkhGlobal(SKH_GLOBAL_P8_ELITE, 8, CONST_TITLES, SKILLFLAG_ELITE),
            SkhGlobal(SKH_GLOBAL_P5, 5, CONST_TITLES), SkhGlobal(SKH_GLOBAL_TOUCH, 2, CONST_TITLES, SKILLFLAG_TOUCH),
            SkhAttack(SKH_ATTACK_255_ELITE, 255, 0, SKILLFLAG_ELITE),
            SkhAttack(SKH_ATTACK_2_HALF_ELITE, 2, 0, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE),
            SkhAttack(SKH_ATTACK_64_TOUCH, 64, 0, SKILLFLAG_TOUCH), SkhAttack(SKH_ATTACK_1_HALF, 1, 0, SKILLFLAG_HALF_RANGE),
            SkhAttack(SKH_ATTACK_3, 3, 0), SkhAttack(SKH_COMBO2_8, 8, 2), SkhAttack(SKH_COMBO3_185, 185, 3),
            SkhAttack(SKH_COMBO1_2, 2, 1),
            SkhDesc(SKH_DESC, CONST_TITLES), SkhDesc(SKH_DESC_TITLE, SK_TEST_TITLE),
            SkhChapter(SKH_LIMITED, 0, SKILLFLAG_LIMITED, 5), SkhChapter(SKH_BARRED, 0, SKILLFLAG_MISSION_BARRED, 5),
            SkhChapter(SKH_ELITE_P5, 0, SKILLFLAG_ELITE, 5), SkhChapter(SKH_CHAPTER2, 2, 0, 5),
            [] {
                // Both skills are of chapter 2, but this one has profession 5 and the related one
                // profession 6. A deck holding {SKH_RELATED_TO, 6} therefore matches only if both
                // the id and the profession come from the related row.
                ConstSkillData row = SkhChapter(SKH_RELATED, 2, SKILLFLAG_USE_RELATED, 5);
                row.relatedSkill = SKH_RELATED_TO;
                return row;
            }(),
            SkhChapter(SKH_RELATED_TO, 2, 0, 6),
            [] {
                ConstSkillData row = SkTestRow(SKH_TARGETED, 4);
                // This field alone makes the skill need a target. SKH_UNTARGETED is the same row
                // without it, so the two differ in nothing else that could steer the hotkey test.
                row.targetKind = 3;
                return row;
            }(),
            SkTestRow(SKH_UNTARGETED, 4),
        });
    }
    static void TearDownTestSuite() { SkTestLoad({}); }
    void SetUp() override {
        FrameTest::SetUp();
        s_skhWorld = SkhWorld();
        const GmSkHelpersCalls calls = SkhCalls();
        GmSkHelpersSetCallsForTest(&calls);
    }
    void TearDown() override {
        // Takes the scripted calls out before the base class tears down, so they do not stay
        // installed for other tests.
        GmSkHelpersSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // Copies the returned text inside the context, so both sides of a comparison are plain strings
    // by the time they are compared.
    template <typename F> std::u16string Coded(F f) {
        std::u16string words;
        InContext([&] { words = f(); });
        return words;
    }
    // Each test gets a new fixture object and with it a new recorder, so counts never carry over
    // from one test to the next. Within a test they add up.
    CLogRecorder m_log;
};

TEST_F(GmSkHelpersTest, KindPhrasesByTypeFlagsAndPreference) {
    struct Case {
        unsigned skill;
        // fullText lets touch and half range into the phrase. plain drops the elite part as well,
        // so an elite touch spell goes from 64889 to 949 without the preference and to 948 when
        // plain.
        bool fullText, chapter5, plain;
        uint32_t text;
        const char* error; // part of the Error line expected, or null
    };
    // Three outcomes are told apart. A row with a phrase gives its text, a type that has none
    // gives text 1 in silence, and a row that cannot be described gives text 3 with an error. Type
    // 29 moves from the first to the second in a chapter 5 mission.
    const Case cases[] = {
        {SKH_TYPE4, true, false, false, 948, nullptr},
        {SKH_TYPE4_ELITE, true, false, false, 949, nullptr},
        {SKH_TYPE4_TOUCH, true, false, false, 64891, nullptr},
        {SKH_TYPE4_TOUCH, false, false, false, 948, nullptr},     // touch needs preference 50
        {SKH_TYPE4_TOUCH_ELITE, true, false, false, 64889, nullptr},
        {SKH_TYPE4_TOUCH_ELITE, false, false, false, 949, nullptr}, // an elite spell, touch dropped
        {SKH_TYPE4_TOUCH_ELITE, true, false, true, 948, nullptr},   // plain drops elite too
        {SKH_TYPE4_HALF_ELITE, true, false, false, 71977, nullptr},
        {SKH_TYPE4_HALF_ELITE, false, false, false, 949, nullptr},
        {SKH_TYPE6_TOUCH_ELITE, true, false, false, 951, nullptr}, // touch ignored
        {SKH_TYPE6_VARIANT, true, false, false, 92313, nullptr},
        {SKH_TYPE6_VARIANT_ELITE, true, false, false, 92312, nullptr},
        {SKH_TYPE29, true, false, false, 51773, nullptr},
        {SKH_TYPE29, true, true, false, 1, nullptr},
        {SKH_TYPE17, true, false, false, 1, nullptr},
        {SKH_GLOBAL_TITLE, true, false, false, 73526, nullptr},
        {SKH_GLOBAL_TITLE_ELITE, true, false, false, 73527, nullptr},
        {SKH_GLOBAL_P2, true, false, false, 932, nullptr},
        {SKH_GLOBAL_P8_ELITE, true, false, false, 935, nullptr},
        {SKH_GLOBAL_P5, true, false, false, 3, "associated with profession 5 and title 48"},
        {SKH_GLOBAL_TOUCH, true, false, false, 3, "no phrase for"},
        {SKH_GLOBAL_TOUCH, false, false, false, 932, nullptr},
        {SKH_ATTACK_255_ELITE, true, false, false, 912, nullptr},
        {SKH_ATTACK_2_HALF_ELITE, true, false, false, 71973, nullptr},
        {SKH_ATTACK_64_TOUCH, true, false, false, 71975, nullptr},
        {SKH_ATTACK_1_HALF, true, false, false, 3, "no phrase for"},
        {SKH_ATTACK_1_HALF, false, false, false, 913, nullptr},
        {SKH_ATTACK_3, true, false, false, 3, "attackCompat flags of 0x0003"},
        {SKH_COMBO2_8, true, false, false, 929, nullptr},
        {SKH_COMBO3_185, true, false, false, 919, nullptr},
        {SKH_COMBO1_2, true, false, false, 3, "combo state 1 and has attackCompat flags of 0x0002"},
        {SKH_TYPE3_TOUCH, true, false, false, 3, "no phrase for"}, // a flag the row does not allow
        {SKH_TYPE1_ELITE, true, false, false, 3, "no phrase for"},  // elite without a text
        {SKH_TYPE0, true, false, false, 3, "There is no string to describe skill"},
        {SKILLS, true, false, false, 3, "past the skill table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " full " << c.fullText << " plain " << c.plain);
        s_skhWorld.fullText = c.fullText;
        s_skhWorld.chapter5 = c.chapter5;
        // The recorder keeps the lines of earlier cases, so the counts are taken before the call
        // and only the increase is judged.
        const unsigned errors = m_log.Count(LOG_ERROR, "GmSkillGetTypeTextId");
        const unsigned named = c.error ? m_log.Count(LOG_ERROR, c.error) : 0;
        EXPECT_EQ(GmSkillGetTypeTextId(c.skill, c.plain), c.text);
        // A case without an expected error must add no line at all, and a failing one exactly one.
        EXPECT_EQ(m_log.Count(LOG_ERROR, "GmSkillGetTypeTextId"), errors + (c.error ? 1 : 0));
        if (c.error) {
            // The same wording can come from several cases, such as "no phrase for", so this too
            // is an increase and not a total.
            EXPECT_EQ(m_log.Count(LOG_ERROR, c.error), named + 1) << m_log.Text(LOG_ERROR);
        }
    }
    // A row outside the table's own checks: touch with half range never has a phrase.
    ConstSkillData row = SkTestRow(77, 4, SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
    // The two flags exclude each other, so together they match no phrase. The plain form drops
    // both before the lookup and finds 948.
    EXPECT_EQ(GmSkillGetTypeTextIdOf(row, false), 3u);
    EXPECT_EQ(GmSkillGetTypeTextIdOf(row, true), 948u);
    // The last case left the full text preference on, which would give 64889 for this skill.
    // Getting 948 shows that this function asks for the plain phrase.
    EXPECT_EQ(Coded([] { return GmSkillGetTypeText(SKH_TYPE4_TOUCH_ELITE); }),
              Coded([] { return TextGet(948); }));
}

TEST_F(GmSkHelpersTest, DescriptionsColourWhatScalesAndNameTheAttributeOrTitle) {
    // The three parameters at levels a and b: {low, high}, coloured whenever low and high differ.
    auto fragment = [](unsigned a, unsigned b, uint32_t low, uint32_t high) {
        TArray<wchar> out;
        // The colour depends on the two ends of the scale and not on the values shown. 3 to 4
        // gives 3 at levels 0 and 1, yet it is coloured because the figure does grow with the
        // level.
        if (low != high) TextAppendFormat(&out, 8, TEXT_PARAM_STR1, u"<c=#8fff8f>");
        const uint32_t va = ConstSkillScaleValue(a, low, high), vb = ConstSkillScaleValue(b, low, high);
        // Equal values are written once and different ones as a range. With 10 to 40, levels 0 and
        // 1 give the range 10 to 12; with 5 to 5 a single 5 is left.
        if (va == vb) TextAppendFormat(&out, 4, TEXT_PARAM_NUM1, va);
        else TextAppendFormat(&out, 859, TEXT_PARAM_NUM1, va, TEXT_PARAM_NUM1 + 1, vb);
        // Repeats the condition of the opening tag, so the two stay paired.
        if (low != high) TextAppendFormat(&out, 8, TEXT_PARAM_STR1, u"</c>");
        return std::u16string(out.Ptr());
    };
    // Builds a description from the inside out: the three figures go into the body text, then kind
    // phrase, body and last line go into text 876.
    auto expected = [&](uint32_t kind, uint32_t body, unsigned a, unsigned b, const wchar* line) {
        // These pairs repeat the scales set in SkhDesc in the order of the body's parameters:
        // first scale, second scale, duration. A change there has to be made here too.
        const std::u16string f1 = fragment(a, b, 10, 40), f2 = fragment(a, b, 5, 5), f3 = fragment(a, b, 3, 4);
        const std::u16string bodyText(TextFormat(body, TEXT_PARAM_SEGMENT1, f1.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                                 f2.c_str(), TEXT_PARAM_SEGMENT1 + 2, f3.c_str()));
        const std::u16string lineText(line);
        return std::u16string(TextFormat(876, TEXT_PARAM_SEGMENT1, TextGet(kind), TEXT_PARAM_SEGMENT1 + 1,
                                         bodyText.c_str(), TEXT_PARAM_SEGMENT1 + 2, lineText.c_str()));
    };
    auto attributeLine = [] { return TextFormat(878, TEXT_PARAM_SEGMENT1, TextGet(SK_TEST_ATTRIB_NAME)); };
    auto titleLine = [] { return TextFormat(97702, TEXT_PARAM_SEGMENT1, TextGet(SK_TEST_TITLE_NAME)); };

    // Levels 0 and 1: 10..12 for the first, a plain 5, and 3 for the third still coloured.
    EXPECT_EQ(Coded([] { return GmSkillGetDescription(SKH_DESC, 0, 1, true); }),
              Coded([&] { return expected(64889, 5001, 0, 1, attributeLine()); }));
    // Makes sure that the comparison above covered a coloured figure with a single value. If the
    // fragment builder left the colour out, the equality alone would not show why.
    ASSERT_NE(fragment(0, 1, 3, 4).find(u"<c=#8fff8f>"), std::u16string::npos);
    // Preference 50 off: concise body, an elite spell.
    s_skhWorld.fullText = false;
    // The same level serves both ends, so each figure is a single number.
    EXPECT_EQ(Coded([] { return GmSkillGetDescriptionAtLevel(SKH_DESC, 9); }),
              Coded([&] { return expected(949, 5002, 9, 9, attributeLine()); }));
    // The range of an attribute skill runs from 0 to 12. The title row below has the same scales
    // but runs to 15, so the two calls would give different figures even without their last lines.
    EXPECT_EQ(Coded([] { return GmSkillGetDescriptionRange(SKH_DESC); }),
              Coded([&] { return expected(949, 5002, 0, 12, attributeLine()); }));
    // A title skill ranges to 15 and names its title.
    EXPECT_EQ(Coded([] { return GmSkillGetDescriptionRange(SKH_DESC_TITLE); }),
              Coded([&] { return expected(949, 5002, 0, 15, titleLine()); }));

    // No kind phrase: text 877; type 8 has no attribute line.
    ConstSkillData row = SkTestRow(88, 17);
    // This row is not in the table, so it goes through the function that takes a row. Type 17 has
    // no kind phrase, which is why text 877 has room for the body and the last line only.
    row.descText = 5003;
    // A scale from 0 to 0 gives a plain 0 without colour. One fragment does for all three
    // parameters, as this row sets none of its scales.
    const std::u16string zero = fragment(0, 0, 0, 0);
    EXPECT_EQ(Coded([&] { return GmSkillGetDescriptionOf(row, 0, 0, true); }), Coded([&] {
                  const std::u16string body(TextFormat(5003, TEXT_PARAM_SEGMENT1, zero.c_str(),
                                                       TEXT_PARAM_SEGMENT1 + 1, zero.c_str(),
                                                       TEXT_PARAM_SEGMENT1 + 2, zero.c_str()));
                  return TextFormat(877, TEXT_PARAM_SEGMENT1, body.c_str(), TEXT_PARAM_SEGMENT1 + 1, TextGet(1));
              }));
    // The row now has an attribute that would normally be named, so a missing line can only be due
    // to type 8.
    row.type = 8;
    row.attribute = SK_TEST_ATTRIB;
    // Searches for the coded attribute line inside the whole description, so the check holds
    // whatever the rest of the text is.
    const std::u16string described = Coded([&] { return GmSkillGetDescriptionOf(row, 0, 0, true); });
    EXPECT_EQ(described.find(Coded(attributeLine)), std::u16string::npos) << "type 8 names no attribute";
    EXPECT_EQ(Coded([] { return GmSkillGetAttributeName(SKH_DESC); }), Coded([] { return TextGet(SK_TEST_ATTRIB_NAME); }));
    EXPECT_EQ(Coded([] { return GmSkillGetAttributeName(SKH_TYPE4); }), Coded([] { return TextGet(1); }));

    // SKILLS + 5 is 3441, and the log line names that id. The lookup has to stop before it reads a
    // row and return text 3.
    EXPECT_EQ(Coded([] { return GmSkillGetDescription(SKILLS + 5, 0, 0, true); }), Coded([] { return TextGet(3); }));
    EXPECT_EQ(m_log.Count(LOG_ERROR, "GmSkillGetDescription: skill 3441 is past the skill table"), 1u);
}

TEST_F(GmSkHelpersTest, QuartersShowTheWholePartAndAFractionCharacter) {
    auto literal = [](const wchar* text) { return TextFormat(8, TEXT_PARAM_STR1, text); };
    struct Case {
        float seconds;
        std::function<const wchar*()> expected;
        bool error;
    };
    // The value is counted in quarters: 2.5 is ten of them, giving 2 and the half character, and a
    // whole 1 has no fraction. 0.01 is too small for a quarter but still shows one. Zero gives
    // text 1 quietly, while negative, infinite and NaN input gives the same text with an error.
    const Case cases[] = {
        {0, [] { return TextGet(1); }, false},
        {0.01f, [&] { return literal(u"\u00BC"); }, false}, // never empty for a positive value
        {0.1f, [&] { return literal(u"\u00BC"); }, false},
        {0.25f, [&] { return literal(u"\u00BC"); }, false},
        {0.75f, [&] { return literal(u"\u00BE"); }, false},
        {1, [] { return TextFormat(4, TEXT_PARAM_NUM1, 1u); }, false},
        {2.5f, [] { return TextConcatFormat(TextFormat(4, TEXT_PARAM_NUM1, 2u), 8, TEXT_PARAM_STR1, u"\u00BD"); },
         false},
        {-1, [] { return TextGet(1); }, true},
        {NAN, [] { return TextGet(1); }, true},
        {INFINITY, [] { return TextGet(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const unsigned errors = m_log.Count(LOG_ERROR, "GmSkillFormatQuarters");
        EXPECT_EQ(Coded([&] { return GmSkillFormatQuarters(c.seconds); }), Coded(c.expected));
        // The flag adds as 0 or 1, so valid input must log nothing and bad input exactly one line.
        EXPECT_EQ(m_log.Count(LOG_ERROR, "GmSkillFormatQuarters"), errors + c.error);
    }
}

TEST_F(GmSkHelpersTest, PowerLevelsFromAttributesAndTitles) {
    s_skhWorld.attribute = 9;
    EXPECT_EQ(GmSkillGetPowerLevel(SKH_DESC, SKH_FOE), 9u);
    // The result is unsigned, so an unchecked -2 would come out as 4294967294 and not as the
    // lowest level.
    s_skhWorld.attribute = -2;
    EXPECT_EQ(GmSkillGetPowerLevel(SKH_DESC, SKH_FOE), 0u) << "negative values read as 0";
    EXPECT_EQ(GmSkillGetPowerLevel(SKH_TYPE4, SKH_FOE), 0u) << "no attribute";

    struct Case {
        const char* name;
        uint32_t agent;
        bool held, record, tierKnown;
        uint32_t tierFlags, rank, lowest, level;
        const char* error;
    };
    // The levels follow rank x 30 / lowest, capped at 15: 3 x 30 / 10 is 9, and 4 x 30 / 8 is 15.
    // 0x8888889 x 30 is 14 more than 32 bits can hold, so a wrapped product would give 14 / 7 = 2
    // in place of the cap.
    const Case cases[] = {
        {"rank 4 of lowest 8", SKH_PLAYER, true, true, true, 0, 4, 8, 15, nullptr},
        {"rank 3 of lowest 10", SKH_PLAYER, true, true, true, 0, 3, 10, 9, nullptr},
        {"capped at 15", SKH_PLAYER, true, true, true, 0, 100, 1, 15, nullptr},
        {"a huge rank does not wrap", SKH_PLAYER, true, true, true, 0, 0x8888889, 7, 15, nullptr},
        {"a hero", SKH_HERO, true, true, true, 0, 4, 8, 0, nullptr},
        {"title not held", SKH_PLAYER, false, true, true, 0, 4, 8, 0, nullptr},
        {"no record", SKH_PLAYER, true, false, true, 0, 4, 8, 0, nullptr},
        {"lowest tier 0", SKH_PLAYER, true, true, true, 0, 4, 0, 0, "lowest displayable tier of 0"},
        {"tier in tenths", SKH_PLAYER, true, true, true, 1, 4, 8, 0, "counts in tenths"},
        {"tier never described", SKH_PLAYER, true, true, false, 0, 4, 8, 0, "which is not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The title stands second in the list, so the helper has to walk past another one to find
        // it. Without it the walk runs to the end and the level is 0, with no error.
        s_skhWorld.titles = c.held ? std::vector<uint32_t>{3, SK_TEST_TITLE, 41} : std::vector<uint32_t>{3, 41};
        s_skhWorld.record = c.record;
        s_skhWorld.tierKnown = c.tierKnown;
        s_skhWorld.tierFlags = c.tierFlags;
        s_skhWorld.rank = c.rank;
        s_skhWorld.lowest = c.lowest;
        const unsigned errors = m_log.Count(LOG_ERROR, "GmSkillGetPowerLevel");
        // The hero case has the same title data that gives the player level 15, so its 0 comes
        // from the agent alone.
        EXPECT_EQ(GmSkillGetPowerLevel(SKH_DESC_TITLE, c.agent), c.level);
        EXPECT_EQ(m_log.Count(LOG_ERROR, "GmSkillGetPowerLevel"), errors + (c.error ? 1 : 0));
        if (c.error) {
            // A total is enough here, because each expected wording belongs to a single case.
            EXPECT_EQ(m_log.Count(LOG_ERROR, c.error), 1u);
        }
    }
}

TEST_F(GmSkHelpersTest, AvailabilityByMissionSealedDeckAndChapter) {
    struct Case {
        const char* name;
        unsigned skill;
        uint32_t mission, seed, maskPvm, maskPvp;
        bool pvp, flag11;
        std::set<std::pair<unsigned, unsigned>> deck;
        bool available;
    };
    // The rules apply in layers. A mission's bar and its elite rule refuse a skill outright. In a
    // sealed mission the deck decides in place of the chapter masks: a skill in the deck passes
    // with all masks at 0, and one outside it fails even with 0xFF. Seed 0 means that there is no
    // deck, and then the chapter 2 skill is refused.
    const Case cases[] = {
        {"limited where the mission bars it", SKH_LIMITED, SK_TEST_MISSION_BARRED, 0, 0, 0, false, false, {}, false},
        {"barred where the mission bars it", SKH_BARRED, SK_TEST_MISSION_BARRED, 0, 0, 0, false, false, {}, false},
        {"limited elsewhere", SKH_LIMITED, SK_TEST_MISSION_PLAIN, 0, 0, 0, false, false, {}, true},
        {"elite under level 20", SKH_ELITE_P5, SK_TEST_MISSION_ELITE_RULE, 0, 0, 0, false, false, {}, false},
        {"elite at level 20", SKH_ELITE_P5, SK_TEST_MISSION_PLAIN, 0, 0, 0, false, false, {}, true},
        {"no mission", SKH_ELITE_P5, MISSIONS, 0, 0, 0, false, false, {}, true},
        {"chapter 2 open", SKH_CHAPTER2, SK_TEST_MISSION_PLAIN, 0, 0x4, 0, false, false, {}, true},
        {"chapter 2 closed", SKH_CHAPTER2, SK_TEST_MISSION_PLAIN, 0, 0x2, 0x4, false, false, {}, false},
        {"PvP mode reads the PvP mask", SKH_CHAPTER2, SK_TEST_MISSION_PLAIN, 0, 0, 0x4, true, false, {}, true},
        {"record flag 11 reads the PvP mask", SKH_CHAPTER2, SK_TEST_MISSION_PLAIN, 0, 0x4, 0, false, true, {}, false},
        {"all skills", SKH_CHAPTER2, SK_TEST_MISSION_ALL_SKILLS, 0, 0, 0, false, false, {}, true},
        {"sealed without a deck", SKH_CHAPTER2, SK_TEST_MISSION_SEALED, 0, 0, 0, false, false, {}, false},
        {"in the deck", SKH_CHAPTER2, SK_TEST_MISSION_SEALED, 7, 0, 0, false, false, {{SKH_CHAPTER2, 5}}, true},
        {"in the common deck", SKH_CHAPTER2, SK_TEST_MISSION_SEALED, 7, 0, 0, false, false, {{SKH_CHAPTER2, 0}}, true},
        {"not in the deck", SKH_CHAPTER2, SK_TEST_MISSION_SEALED, 7, 0xFF, 0, false, false, {{SKH_CHAPTER2, 6}}, false},
        {"the related skill decides", SKH_RELATED, SK_TEST_MISSION_SEALED, 7, 0, 0, false, false, {{SKH_RELATED_TO, 6}},
         true},
        {"skill 0", 0, SK_TEST_MISSION_BARRED, 0, 0, 0, false, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_skhWorld.mission = c.mission;
        s_skhWorld.seed = c.seed;
        s_skhWorld.maskPvm = c.maskPvm;
        s_skhWorld.maskPvp = c.maskPvp;
        s_skhWorld.pvp = c.pvp;
        s_skhWorld.flag11 = c.flag11;
        s_skhWorld.deck = c.deck;
        // Every input of the world that these rules read is set anew for each case, apart from the
        // profession, which stays at its default of 5. No case depends on the one before it.
        EXPECT_EQ(GmSkillIsAvailable(c.skill), c.available);
    }
    // An elite of another profession than the character's is out whatever the deck holds.
    s_skhWorld.mission = SK_TEST_MISSION_SEALED;
    s_skhWorld.seed = 7;
    s_skhWorld.deck = {{SKH_ELITE_P5, 5}};
    // The same deck has to admit the elite first. Then only the profession changes from 5 to 6, so
    // the refusal below has no other cause.
    EXPECT_TRUE(GmSkillIsAvailable(SKH_ELITE_P5));
    s_skhWorld.profession = 6;
    EXPECT_FALSE(GmSkillIsAvailable(SKH_ELITE_P5));
    // An id past the table is refused, unlike skill 0, which counts as available even in a mission
    // with bars.
    EXPECT_FALSE(GmSkillIsAvailable(SKILLS));
}

TEST_F(GmSkHelpersTest, AHotkeysSkillGoesToTheTargetItCanTake) {
    struct Case {
        const char* name;
        unsigned skill;
        uint32_t manual, automatic;
        bool autoActive, held;
        std::set<uint32_t> targetable, viewless;
        std::vector<std::string> log;
    };
    // The candidate is the automatic target while that is active, otherwise the manual one. If it
    // is refused the player is tried, then the automatic target. With manual 11 and only 9
    // targetable, 11 and 5 fail, 9 is used and then made the manual target. If nobody fits, the
    // skill still goes to 11. A skill that needs no target gets 0 even with a valid foe selected.
    const Case cases[] = {
        {"no target needed", SKH_UNTARGETED, SKH_FOE, 0, false, false, {SKH_FOE}, {}, {"use 5 2 on 0"}},
        {"queued while key 148 is held", SKH_UNTARGETED, 0, 0, false, true, {}, {}, {"use 5 2 on 0 queued"}},
        {"the active automatic target", SKH_TARGETED, SKH_FRIEND, SKH_FOE, true, false, {SKH_FOE, SKH_FRIEND}, {},
         {"use 5 2 on 9"}},
        {"the manual target while auto is idle", SKH_TARGETED, SKH_FRIEND, SKH_FOE, false, false,
         {SKH_FOE, SKH_FRIEND}, {}, {"use 5 2 on 11"}},
        {"self when the candidate is refused", SKH_TARGETED, SKH_FRIEND, 0, false, false, {SKH_PLAYER}, {},
         {"use 5 2 on 5"}},
        {"auto made manual", SKH_TARGETED, SKH_FRIEND, SKH_FOE, false, false, {SKH_FOE}, {},
         {"use 5 2 on 9", "manual 9"}},
        {"manual when nothing fits", SKH_TARGETED, SKH_FRIEND, SKH_FOE, false, false, {}, {}, {"use 5 2 on 11"}},
        {"a manual target without a view is none", SKH_TARGETED, SKH_FRIEND, 0, false, false, {}, {SKH_FRIEND},
         {"use 5 2 on 0"}},
        {"an empty hotkey", 0, SKH_FRIEND, 0, false, false, {SKH_FRIEND}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log outlives a case, so it is emptied before each one.
        s_skhWorld.log.clear();
        s_skhWorld.barSkill = c.skill;
        s_skhWorld.manual = c.manual;
        s_skhWorld.automatic = c.automatic;
        s_skhWorld.autoActive = c.autoActive;
        s_skhWorld.held148 = c.held;
        s_skhWorld.targetable = c.targetable;
        s_skhWorld.viewless = c.viewless;
        GmSkillUseHotkey(SKH_PLAYER, 2);
        // Comparing the whole list also catches extra calls and a wrong order: the use must come
        // before the change of the manual target, and an empty hotkey must log nothing.
        EXPECT_EQ(s_skhWorld.log, c.log);
    }
}

} // namespace
