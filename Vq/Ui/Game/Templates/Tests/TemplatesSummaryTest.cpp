// TemplatesSummaryTest.cpp: the template summary over recording skill and item pictures and a scripted store:
// the same data twice rebuilds no picture, a stored template that cannot be read shows its error text and no
// code button, the attribute line's order by rank, the warning colour of a profession the character cannot
// use, the costume slots' rows never shown, and the code button's request for the code window.
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TS_PLAYER = 10, TS_HERO = 20;

// Holds both sides of a test: the counters and skillOf record what the summary did, while the
// stored type, load result, error, data and sealed flag script what the calls answer.
struct TemplatesSummaryWorld {
    unsigned skillSets = 0, itemSets = 0;
    std::map<uint32_t, uint32_t> skillOf; // image frame -> skill
    uint32_t storedType = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // By default a load fails with the file error; a test must set loadResult before a stored
    // template can be read.
    unsigned loadResult = 0, loadError = ACCOUNT_TEMPLATE_ERROR_FILE;
    AccountTemplateDataSkill stored = {};
    uint32_t sealed = 0;
};
// Dereferenced without a check, but only for the two set messages and in the scripted calls, so
// other messages to the image frames do not need it.
TemplatesSummaryWorld* s_ts;

// Notes each skill given to an image and leaves every other message to the base proc, so the frame
// otherwise behaves normally. Setting skill 0 counts too, which is why an incomplete bar still
// gives eight sets.
int32_t TsSkillImage(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_SET_SKILL) {
        ++s_ts->skillSets;
        s_ts->skillOf[hdr->frameId] = (uint32_t)msg;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
// Pieces and their upgrades both arrive here, so itemSets counts the two together: a piece with
// one upgrade gives 2.
int32_t TsItemImage(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == GM_CTL_ITEM_IMAGE_MSG_SET_ITEM) {
        ++s_ts->itemSets;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
int32_t TsButton(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

// Reads back a text control's coded text with its markup, so colour tags can be searched for. A
// control that returns nothing gives an empty string instead of a read through the array's
// pointer.
std::u16string TsMarkup(uint32_t frame) {
    TArray<wchar> text;
    FrameSendMsg(frame, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}

// Fixture that swaps in two sets of calls: one for the summary's pictures, store and text lookups,
// the other for the character rules in the template helpers. Tests change m_world to steer the
// answers and create the summary with MakeSummary.
class TemplatesSummaryTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_ts = &m_world;
        TemplatesSummaryCalls calls = {};
        calls.skillImageProc = TsSkillImage;
        calls.itemImageProc = TsItemImage;
        calls.buttonProc = TsButton;
        calls.templateType = [](uint32_t) { return s_ts->storedType; };
        calls.templateName = [](uint32_t) -> const wchar* { return u"Stored"; };
        // On failure the data is zeroed and loadError is reported; on success the stored data goes
        // out and loadError is ignored. The id plays no part, so any id gives the same template.
        calls.loadSkill = [](uint32_t, AccountTemplateDataSkill* d, unsigned* error) {
            *d = s_ts->loadResult ? s_ts->stored : AccountTemplateDataSkill{};
            *error = s_ts->loadResult ? ACCOUNT_TEMPLATE_ERROR_NONE : s_ts->loadError;
            return s_ts->loadResult;
        };
        // Equipment loads fail in every test here; equipment data is passed to the summary
        // directly instead.
        calls.loadEquip = [](uint32_t, AccountTemplateDataEquip* d, unsigned* error) {
            *d = {};
            *error = s_ts->loadError;
            return 0u;
        };
        calls.pvpView = [] { return 0u; };
        calls.sealedDeck = [] { return s_ts->sealed; };
        // Returns the skill unchanged, so a different skill in a picture cannot come from this
        // call.
        calls.pvpSkill = [](uint32_t skill) { return skill; };
        calls.skillAttribute = [](uint32_t) { return 0u; };
        // Gives each attribute its own text id, for example 1003 for attribute 3. The attribute
        // line test builds its expected text from the same sum.
        calls.attribNameText = [](uint32_t attribute) { return 1000 + attribute; };
        TemplatesSummarySetCallsForTest(&calls);
        // The character rules: the player is profession 1, the hero 2; an outpost.
        TemplatesCalls rules = {};
        rules.isObserver = [] { return 0u; };
        rules.mapKind = [] { return 0u; };
        rules.controlledAgent = [] { return TS_PLAYER; };
        rules.isPvpCharacter = [] { return 1u; };
        // Agent 20 has primary profession 2 and any other agent has 1, so a template for
        // profession 1 fits the player but not the hero.
        rules.primaryProfession = [](uint32_t agent) { return agent == TS_HERO ? 2u : 1u; };
        rules.usesSecondary = [](const AccountTemplateDataSkill&) { return 0u; };
        rules.pvpItemProfession = [](uint32_t) { return 11u; };
        rules.pvpUnlockProfession = [](uint32_t) { return 11u; };
        TemplatesSetCallsForTest(&rules);
    }
    void TearDown() override {
        // Both sets of calls are withdrawn before s_ts is cleared, because the scripted ones read
        // through it.
        TemplatesSummarySetCallsForTest(nullptr);
        TemplatesSetCallsForTest(nullptr);
        s_ts = nullptr;
        FrameTest::TearDown();
    }
    uint32_t MakeSummary(uint32_t style) {
        uint32_t summary = 0;
        InContext([&] { summary = FrameCreate(0, style, 1, TemplatesSummaryProc, 0, u"Summary"); });
        return summary;
    }
    // Fills only the first and last slots and leaves the other six at 0. Skill 411 in slot 7 is
    // the one the sealed deck test expects to see replaced.
    static AccountTemplateDataSkill Skill(uint32_t primary) {
        AccountTemplateDataSkill d = {};
        d.profPrimary = primary;
        d.skill[0] = 5;
        d.skill[7] = 411;
        return d;
    }
    TemplatesSummaryWorld m_world;
};

TEST_F(TemplatesSummaryTest, SameDataTwiceRebuildsNothing) {
    const uint32_t summary = MakeSummary(0);
    InContext([&] {
        AccountTemplateDataSkill d = Skill(1);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
        // One set for each of the eight slots, the six empty ones included.
        EXPECT_EQ(m_world.skillSets, 8u);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
        EXPECT_EQ(m_world.skillSets, 8u);
        d.skill[3] = 9;
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
        // Changing a single slot sets all eight pictures again: 8 + 8 = 16.
        EXPECT_EQ(m_world.skillSets, 16u);

        AccountTemplateDataEquip e = {};
        e.count = 1;
        // In order: slot 2, item 100, one upgrade, and the upgrade list, of which only the first
        // entry counts.
        e.items[0] = {2, 100, 1, {4, 0, 0}, 0};
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, (uintptr_t)&e, nullptr);
        EXPECT_EQ(m_world.itemSets, 2u); // the piece and its upgrade
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, (uintptr_t)&e, nullptr);
        EXPECT_EQ(m_world.itemSets, 2u);
        EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL), 0u); // the skill part went
        EXPECT_NE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_EQUIP), 0u);
    });
}

// Each case starts from a summary that shows good data, then sets a stored template that fails.
// The last case loads without an error but holds primary profession 11, which the summary itself
// must refuse with the decode text.
TEST_F(TemplatesSummaryTest, StoredTemplateThatCannotBeRead) {
    const uint32_t summary = MakeSummary(TEMPLATES_SUMMARY_STYLE_CODE_BUTTON);
    struct Case {
        const char* what;
        unsigned loadResult, loadError;
        uint32_t primary, textId;
    };
    const Case cases[] = {
        {"missing file", 0, ACCOUNT_TEMPLATE_ERROR_FILE, 1, TEMPLATES_TEXT_LOAD_FILE},
        {"no code", 0, ACCOUNT_TEMPLATE_ERROR_DECODE, 1, TEMPLATES_TEXT_LOAD_DECODE},
        {"other", 0, ACCOUNT_TEMPLATE_ERROR_NAME, 1, TEMPLATES_TEXT_LOAD_OTHER},
        {"decodes out of range", 1, 0, 11, TEMPLATES_TEXT_LOAD_DECODE},
    };
    // Raised before each use, so the cases get ids 2 to 5 and the readable template 6. A fresh id
    // each time keeps the summary from taking the request for the template it already has.
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.loadResult = c.loadResult;
        m_world.loadError = c.loadError;
        m_world.stored = Skill(c.primary);
        InContext([&] {
            // Data first, so the code button is there to go.
            AccountTemplateDataSkill d = Skill(1);
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
            // Without this check the later one for a missing button could pass on a button that
            // was never made. A failed ASSERT leaves only the lambda, and the loop goes on to the
            // next case.
            ASSERT_NE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE), 0u);
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, ++id, nullptr);
            EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE), 0u);
            EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL), 0u);
            const uint32_t error = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR);
            ASSERT_NE(error, 0u);
            EXPECT_EQ(TsMarkup(error), std::u16string(TextGet(c.textId)));
            // The name line carries the stored name.
            EXPECT_NE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_NAME), 0u);
        });
    }
    // A readable one: the part and the button, no error line.
    m_world.loadResult = 1;
    m_world.stored = Skill(1);
    InContext([&] {
        // The case before left an error line behind, so this also checks that a good load removes
        // it.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, ++id, nullptr);
        EXPECT_NE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL), 0u);
        EXPECT_NE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE), 0u);
        EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR), 0u);
        // The store forgets it: the summary lets the id go.
        const uint32_t removed = id;
        // The broadcast carries the address of the id, not its value, hence the local variable.
        FrameBroadcastMsg(UI_MSG_TEMPLATE_REMOVED, (uintptr_t)&removed, nullptr);
        EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL), 0u);
        EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE), 0u);
    });
}

// The pairs are already in falling rank order: (1, 12), (2, 9), (3, 9). Written from the last pair
// to the first they read 3, 2, 1, so the test also fixes how equal ranks are ordered.
TEST_F(TemplatesSummaryTest, AttributeLineLargestRankLast) {
    const uint32_t summary = MakeSummary(0);
    InContext([&] {
        AccountTemplateDataSkill d = Skill(1);
        d.attribCount = 3;
        const uint32_t ids[3] = {1, 2, 3}, ranks[3] = {12, 9, 9};
        memcpy(d.attrib, ids, sizeof ids);
        memcpy(d.attribValue, ranks, sizeof ranks);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
        const uint32_t part = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL);
        const uint32_t line = FrameGetChild(part, TEMPLATES_SKILL_CHILD_ATTRIBUTES);
        EXPECT_TRUE(FrameIsShown(line));
        auto piece = [](uint32_t id, uint32_t rank) {
            return std::u16string(TextFormat(TEMPLATES_TEXT_ATTRIBUTE_RANK, TEXT_PARAM_NUM1, rank, TEXT_PARAM_SEGMENT1,
                                             TextGet(1000 + id)));
        };
        // Both nines (the later one first, as the line is written from the last pair) and 12 last.
        std::u16string expected = piece(3, 9);
        // The 9 given to TextConcatId is not a rank: it stays the same in front of the piece with
        // rank 12.
        expected = TextConcat(TextConcatId(expected.c_str(), 9), piece(2, 9).c_str());
        expected = TextConcat(TextConcatId(expected.c_str(), 9), piece(1, 12).c_str());
        EXPECT_EQ(TsMarkup(line), expected);

        // No attribute: the line hides.
        d.attribCount = 0;
        // The ids and ranks are still in the data; the count of 0 alone must hide the line. The
        // same frame id is asked again, so the part has to be updated in place.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
        EXPECT_FALSE(FrameIsShown(line));
    });
}

TEST_F(TemplatesSummaryTest, ProfessionWarningColour) {
    const uint32_t summary = MakeSummary(0);
    InContext([&] {
        const AccountTemplateDataSkill d = Skill(1);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, TS_PLAYER, nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
        const uint32_t part = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL);
        const uint32_t line = FrameGetChild(part, TEMPLATES_SKILL_CHILD_PROFESSIONS);
        EXPECT_EQ(TsMarkup(line).find(u"<c=@Warning>"), std::u16string::npos);
        // The hero is of another profession.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, TS_HERO, nullptr);
        // Only the agent changed since the last check. The line must be written again without new
        // data, as the template for profession 1 does not fit the hero's 2.
        EXPECT_NE(TsMarkup(line).find(u"<c=@Warning>"), std::u16string::npos);
        // No primary: text 3.
        const AccountTemplateDataSkill none = Skill(0);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&none, nullptr);
        // The hero is still set, and the exact match shows that a template without a primary
        // profession gets the plain text with no warning tag.
        EXPECT_EQ(TsMarkup(line), std::u16string(TextGet(TEMPLATES_TEXT_NO_PROFESSION)));
    });
}

// Rows follow the order of the items, not their slots: rows 0 and 2 hold the costume slots 7 and
// 8, row 1 is an ordinary piece and row 3 has item 0. Only row 1 may show.
TEST_F(TemplatesSummaryTest, CostumeSlotsNeverShow) {
    const uint32_t summary = MakeSummary(0);
    InContext([&] {
        AccountTemplateDataEquip e = {};
        e.count = 4;
        e.items[0] = {7, 100, 0, {}, 0};
        e.items[1] = {2, 101, 2, {4, 5, 0}, 0};
        e.items[2] = {8, 102, 1, {6, 0, 0}, 0};
        e.items[3] = {3, 0, 0, {}, 0}; // no piece: the row hides too
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, (uintptr_t)&e, nullptr);
        const uint32_t part = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
        auto shown = [&](uint32_t code) { return FrameIsShown(FrameGetChild(part, code)); };
        for (uint32_t row = 0; row < TEMPLATES_EQUIP_ROWS; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(shown(TEMPLATES_EQUIP_CHILD_PIECE_FIRST + row), row == 1 ? 1u : 0u);
            EXPECT_EQ(shown(TEMPLATES_EQUIP_CHILD_UPGRADE_FIRST + row), row == 1 ? 1u : 0u);
            // A row's upgrades lie 10 child codes apart, so row 1 has them at 1, 11 and 21 past
            // the first. Its piece has two upgrades, which leaves the third hidden.
            EXPECT_EQ(shown(TEMPLATES_EQUIP_CHILD_UPGRADE_FIRST + row + 10), row == 1 ? 1u : 0u);
            EXPECT_EQ(shown(TEMPLATES_EQUIP_CHILD_UPGRADE_FIRST + row + 20), 0u);
        }
        // Item 101 and its upgrades 4 and 5. The hidden rows must not set a picture at all,
        // although item 102 has an upgrade of its own.
        EXPECT_EQ(m_world.itemSets, 3u);
    });
}

TEST_F(TemplatesSummaryTest, SealedDeckShowsTheSealedForm) {
    // Set before the summary exists, so every look at the flag sees a sealed deck.
    m_world.sealed = 1;
    const uint32_t summary = MakeSummary(0);
    InContext([&] {
        const AccountTemplateDataSkill d = Skill(1);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
        const uint32_t part = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL);
        // The picture is found by its frame id. An image that was never given a skill reads as 0
        // here and fails the comparison.
        EXPECT_EQ(m_world.skillOf[FrameGetChild(part, TEMPLATES_SKILL_CHILD_IMAGE_FIRST + 7)], 3068u);
        // A skill other than the replaced one must come through unchanged.
        EXPECT_EQ(m_world.skillOf[FrameGetChild(part, TEMPLATES_SKILL_CHILD_IMAGE_FIRST + 0)], 5u);
    });
}

TEST_F(TemplatesSummaryTest, CodeButtonAsksForTheCodeWindow) {
    const uint32_t summary = MakeSummary(TEMPLATES_SUMMARY_STYLE_CODE_BUTTON);
    std::vector<std::u16string> codes;
    std::vector<uint32_t> types;
    InContext([&] {
        const uint32_t view = Create();
        FrameSubscribeMsg(view, UI_MSG_TEMPLATES_OPEN_CODE);
        On(view, UI_MSG_TEMPLATES_OPEN_CODE, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            const TemplatesOpenCode* open = (const TemplatesOpenCode*)msg;
            EXPECT_EQ(open->agent, 0u);
            types.push_back(open->templateType);
            // Copied into a string while the broadcast runs, since the request's array need not
            // outlive it.
            codes.push_back(open->code->Ptr());
            return 0;
        });
        // Takes a primary profession, an attribute and two skills, so the code compared below
        // covers more than an empty template.
        AccountTemplateDataSkill d = Skill(3);
        d.attribCount = 1;
        d.attrib[0] = 4;
        d.attribValue[0] = 10;
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, (uintptr_t)&d, nullptr);
        const uint32_t button = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE);
        ASSERT_NE(button, 0u);
        // Sent in the button's name; the summary must answer it with the broadcast before the call
        // returns, as the next line already counts the codes.
        FrameNotify(button, 7, 0, 0);
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(types[0], (uint32_t)ACCOUNT_TEMPLATE_TYPE_SKILL);
        wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
        // The expected code comes from encoding the same data directly. The check for an empty
        // code rules out a match between two encodings that both gave nothing.
        AcctTemplateSkillToCode(d, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        EXPECT_EQ(codes[0], std::u16string(code));
        EXPECT_FALSE(codes[0].empty());
    });
}

} // namespace
