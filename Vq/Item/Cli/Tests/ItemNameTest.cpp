// ItemNameTest.cpp: the name builder's names and description lines, the money format, the upgrade tests and
// the item texts the windows ask for. Texts are compared as coded strings: the ids and parameters a window
// would decode.
#include "Vq/Item/Cli/Tests/ItCliTestContext.h"

#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Composite/Tests/CpsDataTestSupport.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Item/Cli/ItemName.h"

#include <string>
#include <vector>

namespace {

using Coded = std::u16string;
constexpr unsigned SEG1 = TEXT_PARAM_SEGMENT1, SEG2 = TEXT_PARAM_SEGMENT1 + 1, SEG3 = TEXT_PARAM_SEGMENT1 + 2;
constexpr unsigned NUM1 = TEXT_PARAM_NUM1, NUM2 = TEXT_PARAM_NUM1 + 1;

Coded Str(const wchar* text) {
    return text ? Coded(text) : Coded(u"<null>");
}
template <typename... A> Coded Fmt(unsigned id, A... args) {
    return Coded(TextFormat(id, args...));
}
Coded Get(unsigned id) {
    return Coded(TextGet(id));
}
// Coded strings joined as the builder joins them (the second part follows a CONCAT_CODED).
Coded Join(std::initializer_list<Coded> parts) {
    Coded out;
    for (const Coded& part : parts) out = out.empty() ? part : Coded(TextConcat(out.c_str(), part.c_str()));
    return out;
}
Coded Lines(std::initializer_list<Coded> lines) {
    Coded out;
    for (const Coded& line : lines) out = out.empty() ? line : Join({out, Get(2), line});
    return out;
}
Coded Mods(const Coded& mods) {
    return Fmt(2472, SEG1, mods.c_str());
}
uint32_t W(uint32_t id, uint32_t value = 0, uint32_t flags = 0) {
    return id << ITEM_CODE_ID_SHIFT | value | flags;
}
uint32_t W2(uint32_t id, uint32_t v, uint32_t b, bool lastInGroup = true) {
    return id << ITEM_CODE_ID_SHIFT | v << 8 | b | (lastInGroup ? ITEM_CODE_GROUP_END : 0);
}

class ItemNameTest : public ItCliTestContext {
protected:
    struct Out {
        Coded full, single, description;
    };
    Out Build(std::vector<uint32_t> code, uint32_t type = 2, uint32_t textFlags = 0, uint32_t itemFlags = 0,
              uint32_t count = 1, uint32_t extra = 0, uint32_t price = 0, const wchar* name = nullptr) {
        const wchar *full = nullptr, *single = nullptr, *description = nullptr;
        m_builder.Build(name ? name : Base(), count, type, extra, textFlags, itemFlags, 0, price, (unsigned)code.size(),
                        code.data(), &full, &single, &description);
        return {Str(full), Str(single), Str(description)};
    }
    static const wchar* Base() { return TextGet(4000); }
    CItemName m_builder;
};

TEST_F(ItemNameTest, FormatGoldPicksTheFormByAmount) {
    struct Case {
        uint32_t amount, flag;
        Coded expected;
    };
    const Case cases[] = {
        {0, 0, Fmt(2498, NUM1, 0)},       {999, 1, Fmt(2498, NUM1, 999)},
        {1000, 0, Fmt(2499, NUM1, 1)},    {2000, 1, Fmt(2499, NUM1, 2)},
        {1500, 0, Fmt(2501, NUM1, 1, NUM2, 500)}, {1500, 1, Fmt(2500, NUM1, 1, NUM2, 500)},
        {4294967295u, 0, Fmt(2501, NUM1, 4294967u, NUM2, 295)},
    };
    for (const Case& c : cases) EXPECT_EQ(Coded(ItemCliFormatGold(c.amount, c.flag)), c.expected) << c.amount;
}

TEST_F(ItemNameTest, NamesByCountPrefixSuffixAndColour) {
    const Coded base = Base();
    // A single plain item is its name code; more than one takes the count form, or the plural flag does.
    Out plain = Build({}, 2, 0, 0, 3);
    EXPECT_EQ(plain.single, base);
    EXPECT_EQ(plain.full, Fmt(2357, NUM1, 3, SEG1, Base()));
    EXPECT_EQ(plain.description, u"<null>");
    EXPECT_EQ(Build({}, 2, ITEM_TEXT_PLURAL).single, Fmt(2357, NUM1, 1, SEG1, Base()));
    // Type 20 counts with the extra value.
    EXPECT_EQ(Build({}, 20, 0, 0, 1, 7).full, Fmt(2357, NUM1, 7, SEG1, Base()));

    // A prefix and a suffix attribute (the first of each counts); item flag 0x10 alone keeps neither.
    const uint32_t prefix = 3, suffix = 4, other = 5;
    const std::vector<uint32_t> named = {W(7, prefix << 1), W(7, other << 1), W(7, suffix << 1 | 1, ITEM_CODE_GROUP_END)};
    const Coded p = Get(ConstItemGetAttributeText(prefix)), s = Get(ConstItemGetAttributeText(suffix));
    Out both = Build(named, 2, 0, 0, 2);
    EXPECT_EQ(both.single, Fmt(2353, SEG1, Base(), SEG2, p.c_str(), SEG3, s.c_str()));
    EXPECT_EQ(both.full, Fmt(2359, NUM1, 2, SEG1, Base(), SEG2, p.c_str(), SEG3, s.c_str()));
    EXPECT_EQ(Build(named, 2, 0, 0x10).single, base);
    EXPECT_EQ(Build(named, 2, 0, 0x10 | 0x10000000).single, both.single);

    // Coloured output wraps the name by the item's flags.
    EXPECT_EQ(Build({}, 2, ITEM_TEXT_COLORED).single, Fmt(2365, SEG1, Base()));
    EXPECT_EQ(Build({}, 2, ITEM_TEXT_COLORED, 0x10).single, Fmt(2371, SEG1, Base()));
    EXPECT_EQ(Build({}, 2, ITEM_TEXT_COLORED, 0x10 | 0x10000000).single, Fmt(65820, SEG1, Base()));
    // A line in the property colour makes the name 2367.
    EXPECT_EQ(Build({W2(528, 0, 4)}, 2, ITEM_TEXT_COLORED).single, Fmt(2367, SEG1, Base()));

    // A colour attribute gives types other than components a line of 56261. (The placeholder tables give
    // every item attribute the "no text" id, which names no colour: a component then keeps its own name.)
    const uint32_t color = 6;
    const Coded c = Get(ConstItemGetAttributeText(color));
    EXPECT_EQ(Build({W(7, color << 1 | 0x20000, ITEM_CODE_GROUP_END)}).description, Fmt(56261, SEG1, c.c_str()));
    EXPECT_EQ(Build({W(7, color << 1 | 0x20000, ITEM_CODE_GROUP_END)}, ITEM_TYPE_COMPONENT).description, u"<null>");

    // The price shows after the name and as a closing line.
    Out priced = Build({}, 2, ITEM_TEXT_PRICE, 0, 1, 0, 1500);
    EXPECT_EQ(priced.single, Join({base, Get(71729)}));
    EXPECT_EQ(priced.description,
              Fmt(2442, SEG1, TextGet(71728), SEG2, ItemCliFormatGold(1500, 1)));
    EXPECT_EQ(Build({}, 2, ITEM_TEXT_PRICE).single, base); // no price, no price text
}

TEST_F(ItemNameTest, RowsThatSetTheSuffix) {
    const uint32_t suffixAttrib = W(7, 4 << 1 | 1);
    const Coded slaying = Get(ConstCharGetKindSlayingName(3));
    // 546 after a word of property 8 in a group with a suffix attribute: the kind's slaying text as it is.
    Out out = Build({suffixAttrib, W2(8, 3, 0, false), W2(546, 0x3FE, 0)});
    EXPECT_EQ(out.single, Fmt(2355, SEG1, Base(), SEG2, slaying.c_str()));
    EXPECT_EQ(out.description, Join({Fmt(2430, SEG1, TextGet(2382), NUM1, 2),
                                     Mods(Fmt(2479, SEG1, TextGet(ConstCharGetKindName(3))))}));
    // Without a suffix attribute in the group the suffix stays the attribute's own (none here).
    EXPECT_EQ(Build({W2(8, 3, 0, false), W2(546, 2, 0)}).single, Coded(Base()));
    // 589: a dye colour's text wrapped in 8, and the alternative name forms.
    const Coded color = Fmt(8, SEG1, TextGet(ConstItemGetColor(5)));
    EXPECT_EQ(Build({W2(589, 5, 0)}).single, Fmt(2356, SEG1, Base(), SEG2, color.c_str()));
}

TEST_F(ItemNameTest, EmptyOrMalformedNameCodesGiveEmptyNames) {
    const wchar empty[] = {0};
    Out none = Build({}, 2, 0, 0, 1, 0, 0, empty);
    EXPECT_EQ(none.single, u"");
    EXPECT_EQ(none.full, u"");
    EXPECT_EQ(g_itCliTestErrors.size(), 0u);
    const wchar malformed[] = {u'a', u'b', 0};
    EXPECT_EQ(Build({}, 2, 0, 0, 1, 0, 0, malformed).single, u"");
    EXPECT_EQ(ItCliTestErrorCount("CItemName::Build"), 1u);
}

TEST_F(ItemNameTest, PropertyRowsMakeTheirLines) {
    const Coded t2372 = Get(2372);
    struct Case {
        const char* name;
        std::vector<uint32_t> code;
        uint32_t extra;
        Coded expected;
    };
    const Case cases[] = {
        {"515 shows 100 - V", {W2(515, 30, 0)}, 0, Fmt(2431, SEG1, TextGet(2374), NUM1, 70)},
        {"515 past 100 shows 0", {W2(515, 130, 0)}, 0, Fmt(2431, SEG1, TextGet(2374), NUM1, 0)},
        {"527 positive", {W2(527, 5, 0)}, 0, Fmt(2436, SEG1, TextGet(2372), NUM1, 5)},
        {"527 S = -1", {W2(527, 0x3FF, 0)}, 0, Fmt(2430, SEG1, TextGet(2372), NUM1, 1)},
        {"584 twice: the last one", {W2(584, 9, 3, false), W2(584, 12, 4)}, 0,
         Fmt(2440, SEG1, TextGet(2382), NUM1, 4, NUM2, 12)},
        {"584 after 587 names the damage type", {W2(587, 2, 0, false), W2(584, 12, 4)}, 0,
         Fmt(2441, SEG1, TextGet(2382), SEG2, TextGet(ConstCharGetDamageName(2)), NUM1, 4, NUM2, 12)},
        {"573 with extra 20 shows V", {W2(573, 30, 10)}, 20,
         Join({Fmt(2438, SEG1, TextGet(2372), NUM1, 30), Mods(Get(51163))})},
        {"573 with extra 10 halfway", {W2(573, 30, 10)}, 10,
         Join({Fmt(2438, SEG1, TextGet(2372), NUM1, 20), Mods(Get(51163))})},
        {"573 without extra shows the range", {W2(573, 30, 10)}, 0,
         Join({Fmt(2440, SEG1, TextGet(2372), NUM1, 10, NUM2, 30), Mods(Get(51163))})},
        {"modifiers join with 2475", {W2(535, 0, 7, false), W2(3, 0, 0)}, 0,
         Join({Fmt(2436, SEG1, t2372.c_str(), NUM1, 7), Mods(Join({Get(2484), Get(2475), Get(2477)}))})},
        {"bit 18 adds nothing", {W2(527, 5, 0) | 0x40000}, 0, u"<null>"},
        {"ids without output", {W2(576, 1, 1, false), W2(633, 1, 1, false), W2(700, 1, 1)}, 0, u"<null>"},
        {"two groups, two lines", {W2(528, 0, 1), W2(528, 0, 2)}, 0,
         Lines({Fmt(2436, SEG1, TextGet(2372), NUM1, 1), Fmt(2436, SEG1, TextGet(2372), NUM1, 2)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Build(c.code, 2, 0, 0, 1, c.extra).description, c.expected);
    }
    EXPECT_EQ(g_itCliTestErrors.size(), 0u);
}

TEST_F(ItemNameTest, ThreeLineFormByType) {
    const uint32_t word = W2(620, 0, 5);
    auto line = [](uint32_t d) { return Fmt(2436, SEG1, TextGet(2383), NUM1, d); };
    EXPECT_EQ(Build({word}, 4).description, line(5));
    EXPECT_EQ(Build({word}, 13).description, line(5));
    EXPECT_EQ(Build({word}, 7).description, line(15));
    EXPECT_EQ(Build({word}, 19).description, line(10));
    EXPECT_EQ(Build({word}, 2).description, Lines({Join({line(15), Mods(Get(51815))}),
                                                  Join({line(10), Mods(Get(51816))}),
                                                  Join({line(5), Mods(Get(51817))})}));
}

TEST_F(ItemNameTest, SkillLinesScaleByRank) {
    const unsigned skill = 1;
    const ConstSkillData* data = ConstSkillGetData(skill);
    auto line = [&](unsigned step) {
        const Coded desc = Fmt(data->descText, NUM1, ConstSkillScaleValue(step, data->scale1At0, data->scale1At15));
        return Fmt(8, SEG1, desc.c_str());
    };
    // Property 638: rank ((W >> 16) & 3) + 1, step (r x 15 - 14) / 2.
    const unsigned steps[] = {0, 8, 15, 23};
    for (unsigned bits = 0; bits < 4; ++bits)
        EXPECT_EQ(Build({W(638, bits << 16 | skill, ITEM_CODE_GROUP_END)}).description, line(steps[bits])) << bits;
    // 600 before 601 waits for the rank; 600 alone is rank 1.
    EXPECT_EQ(Build({W(600, skill), W(601, 2, ITEM_CODE_GROUP_END)}).description, line(15));
    EXPECT_EQ(Build({W(600, skill, ITEM_CODE_GROUP_END)}).description, line(0));
    // With a suffix attribute in the group the suffix becomes the skill's ranked name.
    Out ranked = Build({W(7, 4 << 1 | 1), W(638, 1 << 16 | skill, ITEM_CODE_GROUP_END)});
    const Coded rankedName =
        Fmt(8, SEG1, TextFormat(2443, SEG1, TextGet(data->nameText), SEG2, TextGet(2395)));
    EXPECT_EQ(ranked.single, Fmt(2355, SEG1, Base(), SEG2, rankedName.c_str()));
}

TEST_F(ItemNameTest, OpeningAndClosingLinesFillTheirSlots) {
    // Item flag 0x800000 opens slot 1, a type line (0x40) slot 0, a 603 word slot 2: the description is
    // slot 0, 1, 2 in that order.
    Out out = Build({W2(603, 4, 0)}, 0, ITEM_TEXT_TYPE_FIRST | ITEM_TEXT_TYPE_LAST, 0x800000);
    EXPECT_EQ(out.description, Lines({Get(2461), Get(2453), Join({Fmt(37404, SEG1, TextGet(37287)), Get(2),
                                                                   Get(2462)})}));
    // Type 17 skips the code.
    EXPECT_EQ(Build({W2(528, 0, 1)}, 17).description, u"<null>");
}

TEST_F(ItemNameTest, WordsTheTablesCannotNameAddNothingWithOneErrorPerBuild) {
    const std::vector<uint32_t> code = {
        W2(1, 60, 3, false),              // attribute 60
        W2(8, 40, 0, false),              // character kind 40
        W2(529, 30, 1, false),            // damage type 30
        W(638, 3435 + 1),                 // skill 3436
        W2(589, 20, 0, false),            // colour 20
        W2(645, 20, 0, false),            // condition 20
        W2(631, 0, 12, false),            // condition 12 beside condition 0
        W(632, 400),                      // description 400
        W(7, 600 << 1, ITEM_CODE_GROUP_END), // item attribute 600
    };
    Out out = Build(code);
    EXPECT_EQ(out.description, u"<null>");
    EXPECT_EQ(out.single, Coded(Base()));
    EXPECT_EQ(ItCliTestErrorCount("CItemName::Build"), 1u);
    Build(code);
    EXPECT_EQ(ItCliTestErrorCount("CItemName::Build"), 2u);
}

TEST_F(ItemNameTest, UpgradeCategoriesAndFits) {
    EXPECT_EQ(ItemCliTypeMatchesCategory(12, 12), 1u);
    EXPECT_EQ(ItemCliTypeMatchesCategory(0, 4), 1u);  // mask 0x182, bit 1
    EXPECT_EQ(ItemCliTypeMatchesCategory(0, 2), 0u);  // mask 0x1E9
    EXPECT_EQ(ItemCliTypeMatchesCategory(40, 2), 1u); // bit 0
    EXPECT_EQ(ItemCliTypeMatchesCategory(41, 22), 1u); // mask 0x365, bit 2
    EXPECT_EQ(ItemCliTypeMatchesCategory(7, 2), 0u);
    EXPECT_EQ(ItemCliTypeMatchesCategory(0, 99), 0u);
    struct Case {
        uint32_t component, type, base, strict, expected;
    };
    const Case cases[] = {
        {0, 2, 0, 0, 0},                          // no kind bit
        {0x10000 | 0x100000, 2, 0, 0, 0},         // two kind bits
        {0x4000000, 2, 0x8000000, 0, 1},          // mask 0x1E9 bit 6
        {0x4000000, 2, 0, 0, 0},                  // the base lacks 0x8000000
        {0x10000, 2, 0, 0, 1},                    // bit 7
        {0x10000, 2, 0x42, 1, 0},                 // strict, 0x442 masked to 0x42
        {0x10000, 2, 0x42, 0, 1},
        {0x10000, 2, 0x4000, 0, 0},
        {0x100000, 2, 0, 0, 1},                   // bit 8
        {0x100000, 12, 0, 1, 0},                  // mask 0x351: strict, bit 9, no 0x400
        {0x100000, 12, 0x400, 1, 1},              // the base has 0x400: bit 8 of 0x351
        {0x100000, 2, 0x8000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemCliUpgradeFitsFlags(c.component, c.type, c.base, c.strict), c.expected)
            << std::hex << c.component << " " << c.type << " " << c.base << " " << c.strict;
}

TEST_F(ItemNameTest, ComponentsUpgradeItemsOfTheirCategory) {
    // Base items: type 2 (mask 0x1E9: bits 7 and 8 set) and type 12 (mask 0x351: bit 7 clear).
    MakeItem(1, 2);
    MakeItem(2, 12);
    // Components (type 8) of kind 0x10000 for category 2 (the type itself) and category 40 (mask bit 0).
    MakeItem(3, ITEM_TYPE_COMPONENT, 0x10000, {Word(ITEM_PROP_UPGRADE_TYPE, 2 << 8)});
    MakeItem(4, ITEM_TYPE_COMPONENT, 0x10000, {Word(ITEM_PROP_UPGRADE_TYPE, 40 << 8)});
    MakeItem(5, 2, 0x10000, {Word(ITEM_PROP_UPGRADE_TYPE, 2 << 8)}); // no component
    MakeItem(6, ITEM_TYPE_COMPONENT, 0x10000, {Word(ITEM_PROP_UPGRADE_TYPE, 37 << 8)});
    EXPECT_EQ(ItemCliCanUpgrade(1, 3), 1u);
    EXPECT_EQ(ItemCliCanUpgrade(1, 4), 1u);
    EXPECT_EQ(ItemCliCanUpgrade(2, 3), 0u) << "the kind does not fit type 12";
    EXPECT_EQ(ItemCliCanUpgrade(1, 5), 0u);
    EXPECT_EQ(ItemCliCanUpgrade(1, 6), 1u) << "category 37: mask bit 5 of 0x1E9";
    // A component of another profession than the base's.
    ItemCliOnProfession(3, 4);
    EXPECT_EQ(ItemCliCanUpgrade(1, 3), 0u);
    ItemCliOnProfession(1, 4);
    EXPECT_EQ(ItemCliCanUpgrade(1, 3), 1u);
}

TEST_F(ItemNameTest, ItemTextsCachedAndOnRequest) {
    MakeItem(5, 2, 0x40000000, {W2(528, 0, 3)}, 4);
    const ItCliItem* item = ItCliItemFind(5);
    const Coded base = ItCliTestNameCode(5);
    EXPECT_EQ(ItemCliGetName(5, ITEM_TEXT_COLORED | ITEM_TEXT_FULL_NAME, 0), item->fullName);
    EXPECT_EQ(Coded(ItemCliGetName(5, 0, 0)), base);
    EXPECT_EQ(Coded(ItemCliGetName(5, ITEM_TEXT_FULL_NAME, 0)), Fmt(2357, NUM1, 4, SEG1, base.c_str()));
    EXPECT_EQ(Coded(ItemCliGetName(5, ITEM_TEXT_FULL_NAME, 2)), Fmt(2357, NUM1, 2, SEG1, base.c_str()));
    const Coded line = Fmt(2436, SEG1, TextGet(2372), NUM1, 3);
    EXPECT_EQ(Str(ItemCliGetDescription(5, 0, 0)), line);
    // The note line for items with flag 0x40000000, after the separator.
    EXPECT_EQ(Str(ItemCliGetDescription(5, ITEM_TEXT_NOTE, 0)), Lines({line, Get(77462)}));
    // The customizer line (a literal) only when there is a customizer.
    EXPECT_EQ(Str(ItemCliGetDescription(5, ITEM_TEXT_CUSTOMIZER, 0)), line);
    ItemCliOnCustomizer(5, u"Ann");
    const wchar *name = nullptr, *description = nullptr;
    ItemCliGetText(5, ITEM_TEXT_CUSTOMIZER, 0, 0, &name, &description);
    EXPECT_EQ(Coded(name), base);
    EXPECT_EQ(Str(description), Lines({line, Fmt(2503, TEXT_PARAM_STR1, u"<quote=3>Ann")}));
    // Characters no literal may hold are left out of the line; the record keeps the name as it came.
    ItemCliOnCustomizer(5, u"A\x01n\x09n");
    EXPECT_EQ(Str(ItemCliGetDescription(5, ITEM_TEXT_CUSTOMIZER, 0)),
              Lines({line, Fmt(2503, TEXT_PARAM_STR1, u"<quote=3>Ann")}));
    EXPECT_EQ(Coded(ItCliItemFind(5)->customizer), u"A\x01n\x09n");
    // Markup in the name is quoted, so that marked-up text shows it as written.
    ItemCliOnCustomizer(5, u"<b>x");
    EXPECT_EQ(Str(ItemCliGetDescription(5, ITEM_TEXT_CUSTOMIZER, 0)),
              Lines({line, Fmt(2503, TEXT_PARAM_STR1, u"<quote=4><b>x")}));
}

// ---- Texts from the constant tables (the tables' rows made in use for the test)

TEST_F(ItemNameTest, AColouredComponentIsNamedByItsColourAlone) {
    const uint32_t color = 6, colorText = 4001;
    CCpsConstRows attributes(CCpsConstRows::Find(ConstItemTables(), CONST_CHUNK_ITEM + 5));
    attributes.Set(color, 0, colorText).Load();
    const std::vector<uint32_t> colored = {W(7, color << 1 | 0x20000, ITEM_CODE_GROUP_END)};
    const Coded named = Fmt(56261, SEG1, TextGet(colorText));
    // Neither the item's own name nor the count form: 56261 alone, and no description line for it.
    Out component = Build(colored, ITEM_TYPE_COMPONENT, 0, 0, 3);
    EXPECT_EQ(component.single, named);
    EXPECT_EQ(component.full, named);
    EXPECT_EQ(component.description, u"<null>");
    // Other types keep their name and show the colour as a line.
    Out sword = Build(colored, 2, 0, 0, 3);
    EXPECT_EQ(sword.single, Coded(Base()));
    EXPECT_EQ(sword.description, named);
    // Bit 18 marks a word the builder skips: no colour then.
    EXPECT_EQ(Build({W(7, color << 1 | 0x20000 | 0x40000, ITEM_CODE_GROUP_END)}, ITEM_TYPE_COMPONENT).single,
              Coded(Base()));
}

TEST_F(ItemNameTest, PvpItemAndUnlockTextsComeFromTheirTableEntries) {
    // PvP item 7: name 4000, type 27, item flags 0x11, armor +10 with attribute 5 at 9 required.
    const std::vector<uint32_t> itemWords = {W2(633, 5, 9), W2(528, 0, 10)};
    CCpsConstRows pvpItems(CCpsConstRows::Find(ConstItemTables(), CONST_CHUNK_ITEM + 0));
    pvpItems.Set(7, 1, 4000).Set(7, 2, 27).Set(7, 6, 0x10).Set(7, 7, (uint32_t)itemWords.size());
    for (unsigned i = 0; i < itemWords.size(); ++i) pvpItems.Set(7, 8 + i, itemWords[i]);
    pvpItems.Load();
    const Out expected = Build(itemWords, 27, 0, 0x10);
    ASSERT_NE(expected.description, u"<null>");
    const wchar *name = nullptr, *description = nullptr;
    ItemCliGetPvpItemText(7, 0, &name, &description);
    EXPECT_EQ(Str(name), expected.single);
    EXPECT_EQ(Str(description), expected.description);
    ItemCliGetPvpItemText(7, ITEM_TEXT_FULL_NAME | ITEM_TEXT_PLURAL, &name, nullptr);
    EXPECT_EQ(Str(name), Fmt(2357, NUM1, 1, SEG1, Base()));

    // Unlock 4: named 4001, its flags without bit 0, built as an upgrade from the caller's words.
    CCpsConstRows unlocks(CCpsConstRows::Find(ConstItemTables(), CONST_CHUNK_ITEM + 1));
    unlocks.Set(4, 1, 4001).Set(4, 4, 0x10 | 1).Load();
    const std::vector<uint32_t> unlockWords = {W2(528, 0, 4)};
    ItemCliGetUnlockText(4, 0, 1, unlockWords.data(), &name, &description);
    EXPECT_EQ(Str(name), Get(4001));
    const Out upgrade = Build(unlockWords, ITEM_TYPE_COMPONENT, 0, 0x10, 1, 0, 0, TextGet(4001));
    EXPECT_EQ(Str(description), upgrade.description);
    ItemCliGetUnlockText(4, 0, 0, nullptr, &name, &description);
    EXPECT_EQ(Str(description), u"<null>");
}

TEST_F(ItemNameTest, PvpItemRequirementTakesTheFirstRequirementWord) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t result, attribute, level;
    };
    const Case cases[] = {
        {"no words", {}, 0, 51, 0},
        {"property 1 alone", {W2(1, 3, 7)}, 0, 3, 7},
        {"property 1, then 633", {W2(1, 3, 7), W2(633, 5, 9)}, 1, 5, 9},
        {"633 first stops the scan", {W2(633, 5, 9), W2(1, 3, 7), W2(633, 6, 2)}, 1, 5, 9},
        {"other words only", {W2(528, 0, 10)}, 0, 51, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCpsConstRows pvpItems(CCpsConstRows::Find(ConstItemTables(), CONST_CHUNK_ITEM + 0));
        pvpItems.Set(3, 7, (uint32_t)c.words.size());
        for (unsigned i = 0; i < c.words.size(); ++i) pvpItems.Set(3, 8 + i, c.words[i]);
        pvpItems.Load();
        uint32_t attribute = 99, level = 99;
        EXPECT_EQ(ItemCliGetPvpItemRequirement(3, &attribute, &level), c.result);
        EXPECT_EQ(attribute, c.attribute);
        EXPECT_EQ(level, c.level);
    }
}

} // namespace
