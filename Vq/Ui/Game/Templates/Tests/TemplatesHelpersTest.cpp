// TemplatesHelpersTest.cpp: the template rules over a scripted world (the player, a hero, the map, chapter
// masks, worn PvP items): the can-apply flags in one table, the refusal texts, what applying sends and when
// it sends nothing, the build read from a character, the range checks and the PvP record's conversion.
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The ids differ from one another on purpose: the expected strings in the sent log show agents as
// 10 or 20 and inventories as 1 or 2, so an agent id passed where an inventory belongs fails the
// comparison.
constexpr uint32_t TH_PLAYER = 10, TH_HERO = 20, TH_INV_PLAYER = 1, TH_INV_HERO = 2;

// The defaults describe an ordinary character in an outpost with every chapter bit set and nobody
// observing, so a test sets just what it varies. The player's secondaryBits of 0x7FE sets bits 1
// to 10, the profession numbers the range checks let through; the hero has none.
struct TemplatesHelpersWorld {
    uint32_t observer = 0, mapKind = 0, pvm = 0xFF, pvp = 0xFF, pvpCharacter = 0, busy = 0;
    std::map<uint32_t, uint32_t> primary = {{TH_PLAYER, 1}, {TH_HERO, 2}};
    std::map<uint32_t, uint32_t> secondary = {{TH_PLAYER, 0}, {TH_HERO, 0}};
    std::map<uint32_t, uint32_t> secondaryBits = {{TH_PLAYER, 0x7FE}, {TH_HERO, 0}};
    std::vector<ChCliAttribRecord> attribs;
    uint32_t bar[8] = {};
    std::map<uint32_t, uint32_t> related;         // skill -> related skill, for skills that use it
    std::map<uint32_t, uint32_t> pvpItemProf;     // PvP item index -> profession (11 any)
    std::map<uint32_t, uint32_t> pvpUnlockProf;   // unlock -> profession
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> worn; // {inventory, slot} -> item
    // Keyed by item id and read with operator[], so an item a test does not mention has flags 0
    // and counts as an ordinary item, not a PvP one.
    std::map<uint32_t, uint32_t> itemFlags, itemPvpIndex;
    // One string per send, in call order. Comparing the whole vector checks content, order and
    // number of messages at once, and an empty vector proves that nothing was sent.
    std::vector<std::string> sent;
};
// The lambdas in ThCalls capture nothing and reach the fixture's world through this pointer. It is
// set from SetUp to TearDown; a call outside that span would go through null.
TemplatesHelpersWorld* s_th;

// A count of 0 gives an empty string, which is why a piece without upgrades shows two colons in a
// row, as in "pvp:2:0::0:3".
std::string ThJoin(unsigned count, const uint32_t* words) {
    std::string s;
    for (unsigned n = 0; n < count; ++n) s += (n ? "," : "") + std::to_string(words[n]);
    return s;
}

// Every answer is looked up in the world at the time of the call, so a test may change m_world
// between two calls without installing the table again.
TemplatesCalls ThCalls() {
    TemplatesCalls c = {};
    c.isObserver = [] { return s_th->observer; };
    c.mapKind = [] { return s_th->mapKind; };
    c.chapterMaskPvm = [] { return s_th->pvm; };
    c.chapterMaskPvp = [] { return s_th->pvp; };
    c.controlledAgent = [] { return TH_PLAYER; };
    c.isPvpCharacter = [] { return s_th->pvpCharacter; };
    // operator[] answers 0 for an agent the world does not list, and adds that entry to the map.
    c.primaryProfession = [](uint32_t a) { return s_th->primary[a]; };
    c.secondaryProfession = [](uint32_t a) { return s_th->secondary[a]; };
    c.secondaryBits = [](uint32_t a) { return s_th->secondaryBits[a]; };
    // A hex escape runs until the first character that is no hex digit. H and M end it here; a
    // name beginning with A to F would be swallowed into the escape and change the string.
    c.agentName = [](uint32_t a) -> const wchar* { return a == TH_HERO ? u"\x3Hero\x1" : u"\x3Me\x1"; };
    // The cursor is the caller's: it must start at 0, moves one record per call, and null ends the
    // walk. The records point into the world's vector, so they hold until a test changes attribs.
    c.attribEnum = [](uint32_t, unsigned* it) -> const ChCliAttribRecord* {
        return *it < s_th->attribs.size() ? &s_th->attribs[(*it)++] : nullptr;
    };
    c.barSkill = [](uint32_t, uint32_t slot) { return s_th->bar[slot]; };
    // SKILLS, one past the last valid skill id, stands for "no related skill". 0 could not be told
    // from an empty bar slot.
    c.skillRelated = [](uint32_t skill) {
        auto it = s_th->related.find(skill);
        return it == s_th->related.end() ? (uint32_t)SKILLS : it->second;
    };
    // An index the test did not list answers 11, any profession, so it cannot cause a profession
    // refusal. The unlock lookup below follows the same rule.
    c.pvpItemProfession = [](uint32_t i) {
        auto it = s_th->pvpItemProf.find(i);
        return it == s_th->pvpItemProf.end() ? 11u : it->second;
    };
    c.pvpUnlockProfession = [](uint32_t i) {
        auto it = s_th->pvpUnlockProf.find(i);
        return it == s_th->pvpUnlockProf.end() ? 11u : it->second;
    };
    c.agentInventory = [](uint32_t a) { return a == TH_PLAYER ? TH_INV_PLAYER : a == TH_HERO ? TH_INV_HERO : 0u; };
    // An empty slot answers item 0, because operator[] creates the missing entry with that value.
    c.equipped = [](uint32_t inv, uint32_t slot) { return s_th->worn[{inv, slot}]; };
    c.itemFlags = [](uint32_t item) { return s_th->itemFlags[item]; };
    c.pvpItemIndex = [](uint32_t item) { return s_th->itemPvpIndex[item]; };
    c.partyBusy = [] { return s_th->busy; };
    // The world's rule: attribute 20 + profession belongs to the profession.
    c.usesSecondary = [](const AccountTemplateDataSkill& d) -> unsigned {
        if (!d.profSecondary) return 0;
        // The scan stops at ACCOUNT_TEMPLATE_ATTRIBS as well as at the count, so a template with
        // too high a count, like the 13 of the range test, is not scanned beyond what it can hold.
        for (unsigned n = 0; n < d.attribCount && n < ACCOUNT_TEMPLATE_ATTRIBS; ++n)
            if (d.attrib[n] == 20 + d.profSecondary) return 1;
        return 0;
    };
    // Logged as "65:agent:profession", for example "65:10:4" for the player taking secondary 4.
    c.sendSecondary = [](uint32_t a, uint32_t p) {
        s_th->sent.push_back("65:" + std::to_string(a) + ":" + std::to_string(p));
    };
    // Logged as "attr:agent:ids/ranks"; ids and ranks are parallel arrays of n, so "attr:10:0/12"
    // is attribute 0 at rank 12.
    c.sendAttributes = [](uint32_t a, unsigned n, const uint32_t* ids, const uint32_t* ranks) {
        s_th->sent.push_back("attr:" + std::to_string(a) + ":" + ThJoin(n, ids) + "/" + ThJoin(n, ranks));
    };
    c.sendSkillBar = [](uint32_t a, unsigned n, const uint32_t* skills) {
        s_th->sent.push_back("bar:" + std::to_string(a) + ":" + ThJoin(n, skills));
    };
    // Logged as "pvp:inventory:index:upgrades:dye:slot". The slot comes last, after the dye,
    // although it is the first field of a template entry; "pvp:2:100:7,8:3:2" is slot 2 with dye
    // 3.
    c.sendPvpItem = [](uint32_t inv, uint32_t index, unsigned n, const uint32_t* up, uint32_t dye, uint32_t slot) {
        s_th->sent.push_back("pvp:" + std::to_string(inv) + ":" + std::to_string(index) + ":" + ThJoin(n, up) + ":" +
                             std::to_string(dye) + ":" + std::to_string(slot));
    };
    return c;
}

// A skill template of primary 1; with a secondary, attribute 0 (profession 1) and attribute of the
// secondary's first attribute, so the secondary counts as used.
AccountTemplateDataSkill ThSkill(uint32_t primary, uint32_t secondary) {
    AccountTemplateDataSkill d = {};
    d.profPrimary = primary;
    d.profSecondary = secondary;
    // Attribute 0 is the single one set. With secondary 4 the world's rule looks for attribute 24,
    // so that secondary does not count as used until ThUseSecondary adds it.
    d.attribCount = 1;
    d.attrib[0] = 0;
    d.attribValue[0] = 12;
    d.skill[0] = 5;
    return d;
}

// googletest builds a new fixture for each TEST_F, so m_world starts from its defaults in every
// test. Within one test the changes stay, which is why the table loops write every field their
// rows vary.
class TemplatesHelpersTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The pointer is set before the calls are installed, so the lambdas have a world from the
        // first moment they can be reached.
        s_th = &m_world;
        const TemplatesCalls calls = ThCalls();
        TemplatesSetCallsForTest(&calls);
    }
    void TearDown() override {
        // The steps of SetUp in reverse: the test's calls are withdrawn before s_th becomes null.
        TemplatesSetCallsForTest(nullptr);
        s_th = nullptr;
        FrameTest::TearDown();
    }
    TemplatesHelpersWorld m_world;
};

// Gives the template an attribute of its secondary profession, so the secondary counts as used.
bool ThUseSecondary(AccountTemplateDataSkill* d) {
    // Writes entry 1 and then fixes the count at 2, so entry 0 must already be filled, as ThSkill
    // does. For secondary 4 the id is 20 + 4 = 24.
    d->attrib[1] = 20 + d->profSecondary;
    d->attribValue[1] = 3;
    d->attribCount = 2;
    return true;
}

// The flags the rows pin down: 0x1 wrong place or observer, 0x2 secondary not available, 0x4 and
// 0x8 its chapter missing from the ordinary and the PvP mask, 0x10 another primary. 0x1 hides the
// others: the observer row has primary 3 against the player's 1 and still expects no 0x10.
TEST_F(TemplatesHelpersTest, SkillFlagsTable) {
    struct Case {
        const char* what;
        uint32_t target, mapKind, observer, templatePrimary, useSecondary, secondaryBits, pvm, pvp, pvpCharacter;
        uint32_t flags;
    };
    // For an ordinary character a gap in the PvP mask counts just when the ordinary mask has it
    // too: 0xC with both empty, 0 with the PvP mask alone empty. A PvP character gets 0x8 from the
    // PvP mask alone.
    const Case cases[] = {
        {"own character, outpost", TH_PLAYER, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0},
        {"another primary for a hero", TH_HERO, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0x10},
        {"outside an outpost", TH_PLAYER, 1, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0x1},
        {"observer: 0x1 alone", TH_PLAYER, 0, 1, 3, 0, 0, 0xFF, 0xFF, 0, 0x1},
        {"no secondary: none of 0x2-0x8", TH_PLAYER, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {"secondary not available", TH_PLAYER, 0, 0, 1, 1, 0, 0xFF, 0xFF, 0, 0x2},
        {"secondary for a hero: not looked at", TH_HERO, 0, 0, 2, 1, 0, 0, 0, 0, 0},
        {"ordinary character lacks chapter in both masks", TH_PLAYER, 0, 0, 1, 1, 0x7FE, 0, 0, 0, 0xC},
        {"ordinary character lacks it in the PvP mask only", TH_PLAYER, 0, 0, 1, 1, 0x7FE, 0xFF, 0, 0, 0},
        {"PvP character lacks it in the PvP mask only", TH_PLAYER, 0, 0, 1, 1, 0x7FE, 0xFF, 0, 1, 0x8},
        {"ordinary character lacks it in the ordinary mask only", TH_PLAYER, 0, 0, 1, 1, 0x7FE, 0, 0xFF, 0, 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.mapKind = c.mapKind;
        m_world.observer = c.observer;
        // Written for the player alone; the hero's bits stay 0, and the hero row with a secondary
        // still expects 0.
        m_world.secondaryBits[TH_PLAYER] = c.secondaryBits;
        m_world.pvm = c.pvm;
        m_world.pvp = c.pvp;
        m_world.pvpCharacter = c.pvpCharacter;
        AccountTemplateDataSkill d = ThSkill(c.templatePrimary, c.useSecondary ? 4 : 0);
        if (c.useSecondary) ASSERT_TRUE(ThUseSecondary(&d));
        // A start value no row expects, so a function that left flags unwritten on success would
        // fail the rows that expect 0.
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(TemplatesSkillsCanApply(c.target, d, &flags), c.flags == 0 ? 1u : 0u);
        EXPECT_EQ(flags, c.flags);
        // The flags pointer is optional, and leaving it out must not change the answer.
        EXPECT_EQ(TemplatesSkillsCanApply(c.target, d, nullptr), c.flags == 0 ? 1u : 0u);
    }
}

TEST_F(TemplatesHelpersTest, EquipmentFlagsTable) {
    // Item 100 fits the hero (primary 2), 101 fits the player (primary 1), and 102 fits anyone.
    m_world.pvpItemProf = {{100, 2}, {101, 1}, {102, 11}};
    m_world.pvpUnlockProf = {{7, 2}, {8, 1}};
    struct Piece {
        uint32_t slot, item, unlock;
    };
    struct Case {
        const char* what;
        uint32_t target, pvpCharacter, mapKind;
        std::vector<Piece> pieces;
        // Result and flags are separate expectations: the own character that is not a PvP
        // character is refused with flags 0, so a caller must go by the result. A profession of 11
        // means that no piece bound the template to one.
        uint32_t result, flags, profession;
    };
    const Case cases[] = {
        {"weapons only never bind", TH_HERO, 0, 0, {{0, 101, 0}, {1, 101, 0}}, 1, 0, 11},
        {"hero wearing its profession", TH_HERO, 0, 0, {{2, 100, 0}}, 1, 0, 2},
        {"hero, another profession", TH_HERO, 0, 0, {{3, 101, 0}}, 0, 0x10, 1},
        {"piece of any profession", TH_HERO, 0, 0, {{4, 102, 0}}, 1, 0, 11},
        // Every upgrade of another profession refuses; the first upgrade, looked at last, names the profession.
        {"upgrades bind when no item", TH_HERO, 0, 0, {{5, 0, 7}}, 0, 0x10, 2},
        {"own character not a PvP character", TH_PLAYER, 0, 0, {{2, 101, 0}}, 0, 0, 11},
        {"own PvP character", TH_PLAYER, 1, 0, {{2, 101, 0}}, 1, 0, 1},
        {"outside an outpost", TH_HERO, 0, 2, {}, 0, 0x1, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.pvpCharacter = c.pvpCharacter;
        m_world.mapKind = c.mapKind;
        AccountTemplateDataEquip d = {};
        for (const Piece& p : c.pieces) {
            // Taking the entry also raises the count, so a row without pieces leaves an empty
            // template.
            AccountTemplateEquipItem& item = d.items[d.count++];
            item.slot = p.slot;
            item.item = p.item;
            // The upgrades are read from last to first. For unlock 7 the entry holds {7, 8}: 8
            // belongs to profession 1 and sets 0x10 for the hero, then 7 names profession 2. The
            // flag stays although 2 is the hero's own profession.
            if (p.unlock) {
                item.modifierCount = 2;
                item.modifiers[0] = p.unlock;
                item.modifiers[1] = 8; // profession 1, looked at first
            }
        }
        // Neither start value appears in the table, so both outputs must be written even when
        // nothing binds or is refused.
        uint32_t flags = 0xDEAD, profession = 0;
        EXPECT_EQ(TemplatesEquipmentCanApply(c.target, d, &flags, &profession), c.result);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(profession, c.profession);
    }
}

TEST_F(TemplatesHelpersTest, RefusalTexts) {
    InContext([&] {
        // Another primary for the hero: both professions and the hero's name, template's first.
        const wchar* text = TemplatesCanApplyErrorText(TH_HERO, 0x10, 1, 0);
        // Stops the lambda before a std::u16string is built from a null pointer, which is
        // undefined.
        ASSERT_NE(text, nullptr);
        const std::u16string expected = TextFormat(
            TEMPLATES_TEXT_PROFESSION, TEXT_PARAM_SEGMENT1, TextGet(ConstCharGetProfessionName(1)),
            TEXT_PARAM_SEGMENT1 + 1, TextGet(ConstCharGetProfessionName(2)), TEXT_PARAM_SEGMENT1 + 2,
            u"\x3Hero\x1");
        EXPECT_EQ(std::u16string(text), expected);
        // Outside an outpost, or nothing refused: no text.
        EXPECT_EQ(TemplatesCanApplyErrorText(TH_PLAYER, 0x1, 1, 0), nullptr);
        EXPECT_EQ(TemplatesCanApplyErrorText(TH_PLAYER, 0, 1, 0), nullptr);
        // The chapter and secondary texts, for the own character, by which flags are set.
        struct Case {
            uint32_t flags, textId;
        };
        // The row 0xE carries 0x2 as well as both chapter flags and expects the chapter text: a
        // missing chapter is reported ahead of an unavailable secondary.
        for (const Case& c : {Case{0xC, TEMPLATES_TEXT_CHAPTER_BOTH}, Case{0x4, TEMPLATES_TEXT_CHAPTER_PVM},
                              Case{0x8, TEMPLATES_TEXT_CHAPTER_PVP}, Case{0xE, TEMPLATES_TEXT_CHAPTER_BOTH},
                              Case{0x2, TEMPLATES_TEXT_SECONDARY}}) {
            SCOPED_TRACE(c.flags);
            const wchar* t = TemplatesCanApplyErrorText(TH_PLAYER, c.flags, 1, 4);
            ASSERT_NE(t, nullptr);
            // The secondary text takes one parameter, the profession's name; the three chapter
            // texts take a second one, the name of that profession's chapter.
            const std::u16string want =
                c.textId == TEMPLATES_TEXT_SECONDARY
                    ? std::u16string(TextFormat(c.textId, TEXT_PARAM_SEGMENT1, TextGet(ConstCharGetProfessionName(4))))
                    : std::u16string(TextFormat(c.textId, TEXT_PARAM_SEGMENT1, TextGet(ConstCharGetProfessionName(4)),
                                                TEXT_PARAM_SEGMENT1 + 1,
                                                TextGet(ConstChapterGetText3(ConstCharGetProfessionChapter(4)))));
            EXPECT_EQ(std::u16string(t), want);
        }
        // What the rules call fatal answers no text instead: out-of-range professions, a chapter flag for a
        // hero or without a secondary.
        EXPECT_EQ(TemplatesCanApplyErrorText(TH_PLAYER, 0x10, 11, 0), nullptr);
        // The skill check does not look at a hero's secondary, so 0x2 for a hero is a combination
        // it does not produce.
        EXPECT_EQ(TemplatesCanApplyErrorText(TH_HERO, 0x2, 1, 4), nullptr);
        EXPECT_EQ(TemplatesCanApplyErrorText(TH_PLAYER, 0x4, 1, 0), nullptr);
        EXPECT_EQ(std::u16string(TemplatesGetKindName(0, 0)), std::u16string(TextGet(TEMPLATES_TEXT_KIND_SKILL)));
        EXPECT_EQ(std::u16string(TemplatesGetKindName(0, 1)), std::u16string(TextGet(TEMPLATES_TEXT_KIND_EQUIP)));
    });
}

TEST_F(TemplatesHelpersTest, SkillsApplySendsTheBuild) {
    // With a used secondary: 65, the attributes, the bar, in that order.
    AccountTemplateDataSkill d = ThSkill(1, 4);
    ASSERT_TRUE(ThUseSecondary(&d));
    // Fills the last slot, so the expected bar shows that all eight slots are sent, with the empty
    // ones between as 0.
    d.skill[7] = 33;
    EXPECT_TRUE(TemplatesSkillsApply(TH_PLAYER, d));
    // Built from the template itself; with secondary 4 it reads "attr:10:0,24/12,3".
    const std::string attrs = "attr:10:" + ThJoin(2, d.attrib) + "/" + ThJoin(2, d.attribValue);
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"65:10:4", attrs, "bar:10:5,0,0,0,0,0,0,33"}));

    // Without a secondary the character's secondary is left: no 65.
    m_world.sent.clear();
    EXPECT_TRUE(TemplatesSkillsApply(TH_PLAYER, ThSkill(1, 0)));
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"attr:10:0/12", "bar:10:5,0,0,0,0,0,0,0"}));

    // A check that fails by the click sends nothing: the map changed, a party action began, another primary.
    struct Case {
        const char* what;
        uint32_t mapKind, busy, target;
    };
    // Each row breaks one condition and resets the others. In the last, the template's primary 1
    // meets the hero's 2.
    for (const Case& c : {Case{"map changed", 1, 0, TH_PLAYER}, Case{"party busy", 0, 1, TH_PLAYER},
                          Case{"another primary", 0, 0, TH_HERO}}) {
        SCOPED_TRACE(c.what);
        m_world.sent.clear();
        m_world.mapKind = c.mapKind;
        m_world.busy = c.busy;
        EXPECT_FALSE(TemplatesSkillsApply(c.target, ThSkill(1, 0)));
        EXPECT_TRUE(m_world.sent.empty());
    }
}

TEST_F(TemplatesHelpersTest, EquipmentApplyRequestsPieces) {
    // Item 100 matches the hero's primary 2. Unlocks 7 and 8 are not listed here and so fit any
    // profession, which lets the template pass the check that applying repeats.
    m_world.pvpItemProf = {{100, 2}};
    AccountTemplateDataEquip d = {};
    // An empty template requests nothing.
    EXPECT_TRUE(TemplatesEquipmentApply(TH_HERO, d));
    EXPECT_TRUE(m_world.sent.empty());

    // The entry fields are slot, item, upgrade count, upgrades and color, in that order.
    d.count = 4;
    d.items[0] = {2, 100, 2, {7, 8, 0}, 3}; // requested as given
    d.items[1] = {3, 0, 0, {}, 0};          // no item: a hero requests index 0
    d.items[2] = {4, 100, 0, {}, 0};        // the slot holds an ordinary item: skipped
    d.items[3] = {5, 100, 0, {}, 5};        // the slot holds a PvP item: replaced
    // Item 77 gets no flags, so it is an ordinary item and blocks slot 4; item 78 is given
    // ITEM_FLAG_PVP below and may be replaced.
    m_world.worn[{TH_INV_HERO, 4}] = 77;
    m_world.worn[{TH_INV_HERO, 5}] = 78;
    m_world.itemFlags[78] = ITEM_FLAG_PVP;
    EXPECT_TRUE(TemplatesEquipmentApply(TH_HERO, d));
    EXPECT_EQ(m_world.sent,
              (std::vector<std::string>{"pvp:2:100:7,8:3:2", "pvp:2:0::0:3", "pvp:2:100::5:5"}));

    // The own PvP character: an entry without an item keeps the worn PvP item's index, or is skipped.
    m_world.sent.clear();
    m_world.pvpCharacter = 1;
    m_world.primary[TH_PLAYER] = 2;
    m_world.worn[{TH_INV_PLAYER, 3}] = 90;
    m_world.itemFlags[90] = ITEM_FLAG_PVP;
    m_world.itemPvpIndex[90] = 55;
    AccountTemplateDataEquip own = {};
    own.count = 2;
    // Slot 3 holds PvP item 90 with index 55, so the request carries 55 and the template's color
    // 4. Slot 6 is empty and gives no index to keep, so that entry sends nothing.
    own.items[0] = {3, 0, 0, {}, 4};
    own.items[1] = {6, 0, 0, {}, 0};
    EXPECT_TRUE(TemplatesEquipmentApply(TH_PLAYER, own));
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"pvp:1:55::4:3"}));

    // Refused by the click (outside an outpost): nothing.
    m_world.sent.clear();
    // The template is the one accepted above, so the map is what causes the refusal.
    m_world.mapKind = 1;
    EXPECT_FALSE(TemplatesEquipmentApply(TH_HERO, d));
    EXPECT_TRUE(m_world.sent.empty());
}

TEST_F(TemplatesHelpersTest, ReadFromAgent) {
    m_world.primary[TH_PLAYER] = 1;
    m_world.secondary[TH_PLAYER] = 4; // nothing of it in the build: dropped
    // The first field is the attribute id and the third its rank: 0 at 9, 1 at 0, 2 at 3. None is
    // 24, the id that would keep secondary 4.
    m_world.attribs = {{0, 0, 9, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 3, 0, 0}};
    // Three cases in one bar: 40 is replaced by its related skill 41, 12 has none and stays, and
    // 3068 becomes 411 although the world lists no related skill for it.
    const uint32_t bar[8] = {3068, 12, 0, 0, 0, 0, 0, 40};
    memcpy(m_world.bar, bar, sizeof bar);
    m_world.related[40] = 41;
    AccountTemplateDataSkill d;
    TemplatesSkillsReadFromAgent(TH_PLAYER, &d);
    EXPECT_EQ(d.profPrimary, 1u);
    EXPECT_EQ(d.profSecondary, 0u);
    ASSERT_EQ(d.attribCount, 2u); // rank 0 is left out
    EXPECT_EQ(d.attrib[0], 0u);
    EXPECT_EQ(d.attribValue[0], 9u);
    EXPECT_EQ(d.attrib[1], 2u);
    EXPECT_EQ(d.attribValue[1], 3u);
    EXPECT_EQ(ThJoin(8, d.skill), "411,12,0,0,0,0,0,41");

    // A character whose professions the module does not know (its "none", 11) reads as a template's none (0),
    // which the encoder takes, and as none against a template.
    m_world.primary[TH_PLAYER] = 11;
    // 11 is outside the range a template may hold, so copying it unchanged would make the template
    // read here fail the range check below.
    m_world.secondary[TH_PLAYER] = 11;
    TemplatesSkillsReadFromAgent(TH_PLAYER, &d);
    EXPECT_EQ(d.profPrimary, 0u);
    EXPECT_EQ(d.profSecondary, 0u);
    EXPECT_EQ(TemplatesSkillsInRange(d), 1u);
    AccountTemplateDataSkill none = {};
    EXPECT_EQ(TemplatesSkillsCanApply(TH_PLAYER, none, nullptr), 1u);
    m_world.primary[TH_PLAYER] = 1;

    // More ranked attributes than a template holds: the first 12 are kept.
    m_world.attribs.clear();
    // Attributes 0 to 13, all at rank 1, so none is dropped for its rank and the limit alone cuts
    // the list: entry 11 holds attribute 11, and 12 and 13 are left out.
    for (int32_t a = 0; a < 14; ++a) m_world.attribs.push_back({a, 0, 1, 0, 0});
    TemplatesSkillsReadFromAgent(TH_PLAYER, &d);
    EXPECT_EQ(d.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    EXPECT_EQ(d.attrib[11], 11u);
}

TEST_F(TemplatesHelpersTest, RangeChecksRefuseBeforeTheTables) {
    struct SkillCase {
        const char* what;
        // Each edit puts one field of a valid template just past its limit, so a refusal can come
        // from that field alone.
        void (*edit)(AccountTemplateDataSkill&);
    };
    const SkillCase skillCases[] = {
        {"primary 11", [](AccountTemplateDataSkill& d) { d.profPrimary = 11; }},
        {"secondary 11", [](AccountTemplateDataSkill& d) { d.profSecondary = 11; }},
        {"13 attributes", [](AccountTemplateDataSkill& d) { d.attribCount = 13; }},
        {"attribute 51", [](AccountTemplateDataSkill& d) { d.attrib[0] = 51; }},
        {"skill 3436", [](AccountTemplateDataSkill& d) { d.skill[3] = SKILLS; }},
    };
    // 10 is the highest profession accepted. The range check does not object to the same
    // profession twice.
    EXPECT_EQ(TemplatesSkillsInRange(ThSkill(10, 10)), 1u);
    for (const SkillCase& c : skillCases) {
        SCOPED_TRACE(c.what);
        AccountTemplateDataSkill d = ThSkill(1, 0);
        c.edit(d);
        EXPECT_EQ(TemplatesSkillsInRange(d), 0u);
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(TemplatesSkillsCanApply(TH_PLAYER, d, &flags), 0u);
        EXPECT_FALSE(TemplatesSkillsApply(TH_PLAYER, d));
    }
    // An attribute id past the count is not looked at.
    AccountTemplateDataSkill unused = ThSkill(1, 0);
    // The count is 1, so entry 5 is unused and its 999 must not matter.
    unused.attrib[5] = 999;
    EXPECT_EQ(TemplatesSkillsInRange(unused), 1u);

    struct EquipCase {
        const char* what;
        void (*edit)(AccountTemplateDataEquip&);
    };
    // The same scheme for equipment: 7 entries, slot 8, item 339, 3 upgrades and upgrade 389 are
    // the last values accepted.
    const EquipCase equipCases[] = {
        {"8 entries", [](AccountTemplateDataEquip& d) { d.count = 8; }},
        {"slot 9", [](AccountTemplateDataEquip& d) { d.items[0].slot = 9; }},
        {"item 340", [](AccountTemplateDataEquip& d) { d.items[0].item = ITEM_PVP_ITEM_COUNT; }},
        {"4 upgrades", [](AccountTemplateDataEquip& d) { d.items[0].modifierCount = 4; }},
        {"upgrade 390", [](AccountTemplateDataEquip& d) { d.items[0].modifiers[1] = ITEM_PVP_UNLOCK_COUNT; }},
    };
    AccountTemplateDataEquip good = {};
    good.count = 1;
    // Slot, item, upgrade count and the middle upgrade all sit at their highest valid value, so a
    // limit set one too low would fail here.
    good.items[0] = {8, ITEM_PVP_ITEM_COUNT - 1, 3, {1, ITEM_PVP_UNLOCK_COUNT - 1, 2}, 0};
    EXPECT_EQ(TemplatesEquipmentInRange(good), 1u);
    for (const EquipCase& c : equipCases) {
        SCOPED_TRACE(c.what);
        AccountTemplateDataEquip d = good;
        c.edit(d);
        EXPECT_EQ(TemplatesEquipmentInRange(d), 0u);
        // Both output pointers may be null.
        EXPECT_EQ(TemplatesEquipmentCanApply(TH_HERO, d, nullptr, nullptr), 0u);
        EXPECT_FALSE(TemplatesEquipmentApply(TH_HERO, d));
        EXPECT_TRUE(m_world.sent.empty());
    }
}

// A plain TEST without the scripted world: the conversion is given nothing but the record.
TEST(TemplatesEquipmentFromRecord, DropsCostumeSlotsAndRefusesOutOfRange) {
    ItemCliEquipSpec record = {};
    record.count = 4;
    const uint32_t slots[4] = {7, 2, 8, 5};
    // The last group holds three upgrades and then the color. Entry n gets item 100 + n and
    // upgrade n + 1, so each result shows its source: slots 7 and 8 are dropped, and entries 1 and
    // 3 move up to 0 and 1 in their old order.
    for (unsigned n = 0; n < 4; ++n) record.entries[n] = {slots[n], 100 + n, 1, {n + 1, 0, 0, 6}};
    AccountTemplateDataEquip d;
    ASSERT_TRUE(TemplatesEquipmentFromRecord(record, &d));
    ASSERT_EQ(d.count, 2u);
    EXPECT_EQ(d.items[0].slot, 2u);
    EXPECT_EQ(d.items[0].item, 101u);
    EXPECT_EQ(d.items[0].modifiers[0], 2u);
    EXPECT_EQ(d.items[0].color, 6u);
    EXPECT_EQ(d.items[1].slot, 5u);
    EXPECT_EQ(d.items[1].item, 103u);

    // Entry 1 is for slot 2, one of the slots that are kept, so its item index has to pass the
    // range check.
    record.entries[1].second = ITEM_PVP_ITEM_COUNT;
    EXPECT_FALSE(TemplatesEquipmentFromRecord(record, &d));
    // d still held two entries from the first conversion; a refused record must leave it empty,
    // not with the old build.
    EXPECT_EQ(d.count, 0u);
}

} // namespace
