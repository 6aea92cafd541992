// TemplatesCodeTest.cpp: the template code window over a scripted world (the player, a hero, their builds and
// PvP equipment records) with the real edits and summary: the code of a hero's build with the chat button
// waiting for a name, the own character's default name, a hero's equipment waiting for its own record, an
// invalid code disabling everything, the chat text, the save request and applying a pasted build.
#include "Vq/Ui/Game/Templates/TemplatesCode.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Drives the real template code window inside the frame harness, with the three call tables around
// it swapped for lambdas. Those lambdas read and write the fixture's world through one static
// pointer: they answer for two agents, player 10 with inventory 1 and hero 20 with inventory 2,
// and log what would have gone to the server as strings. The chat text and the save request leave
// the window as frame messages instead, and a plain listener frame collects them. A test opens a
// window, types, clicks or broadcasts through the helpers, then compares edit texts, enabled
// states and the logs. The tables have to be in place before a window is created, since it reads
// the agent's build while opening.
constexpr uint32_t TC_PLAYER = 10, TC_HERO = 20, TC_INV_PLAYER = 1, TC_INV_HERO = 2;

struct TemplatesCodeWorld {
    // Served to whichever agent is asked about. The tests leave it zeroed, so a build read from an
    // agent has eight empty slots.
    uint32_t bar[8] = {};
    // One string per send in call order, so a test can check the sequence as well as the content.
    std::vector<std::string> sent;
    std::vector<uint32_t> requested; // inventories asked for their PvP equipment
    // Keyed by inventory. A missing key stands for a record that has not arrived yet.
    std::map<uint32_t, ItemCliEquipSpec> records;
    uint32_t busy = 0;
};
// The table entries are plain function pointers, so their lambdas cannot capture the fixture and
// reach its world through this. It is set from SetUp to TearDown and null otherwise.
TemplatesCodeWorld* s_tc;

// Hands every message to the base procedure. Buttons and images built on it have no click handling
// of their own, which is why Click sends the notification itself.
int32_t TcPlain(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

// The buffer has one character more than the text for the terminator, which the final resize cuts
// off again: "Tank" reads into 5 characters and comes back as 4, an empty edit reads into 1 and
// comes back empty.
std::u16string TcEditText(uint32_t edit) {
    const unsigned chars = CtlEditGetTextLength(edit) + 1;
    std::u16string text(chars, u'\0');
    CtlEditGetText(edit, chars, text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

class TemplatesCodeTest : public FrameTest {
protected:
    // The world pointer is set before any table that uses it, and all three tables are installed
    // before the listener frame and the test's own window exist.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_tc = &m_world;
        TemplatesCodeCalls code = {};
        code.buttonProc = TcPlain;
        code.editProc = UiCtlGameEditProc;
        code.summaryProc = TemplatesSummaryProc;
        // An agent that is neither the player nor the hero gets inventory 0.
        code.agentInventory = [](uint32_t agent) {
            return agent == TC_PLAYER ? TC_INV_PLAYER : agent == TC_HERO ? TC_INV_HERO : 0u;
        };
        code.requestPvpEquipment = [](uint32_t inventory) { s_tc->requested.push_back(inventory); };
        // Writes dest in both cases: a missing record gives an empty one and returns 0, a stored
        // one is copied out and returns 1.
        code.getPvpEquipment = [](uint32_t inventory, ItemCliEquipSpec* dest) {
            auto it = s_tc->records.find(inventory);
            *dest = it == s_tc->records.end() ? ItemCliEquipSpec{} : it->second;
            return it == s_tc->records.end() ? 0u : 1u;
        };
        TemplatesCodeSetCallsForTest(&code);

        TemplatesSummaryCalls summary = {};
        summary.skillImageProc = TcPlain;
        summary.itemImageProc = TcPlain;
        summary.buttonProc = TcPlain;
        // ACCOUNT_TEMPLATE_TYPES is the answer for an unknown id, so no stored template exists
        // here and the summary can show only data handed to it.
        summary.templateType = [](uint32_t) { return (uint32_t)ACCOUNT_TEMPLATE_TYPES; };
        summary.templateName = [](uint32_t) -> const wchar* { return u""; };
        summary.loadSkill = [](uint32_t, AccountTemplateDataSkill*, unsigned*) { return 0u; };
        summary.loadEquip = [](uint32_t, AccountTemplateDataEquip*, unsigned*) { return 0u; };
        summary.pvpView = [] { return 0u; };
        summary.sealedDeck = [] { return 0u; };
        summary.pvpSkill = [](uint32_t skill) { return skill; };
        summary.skillAttribute = [](uint32_t) { return 0u; };
        summary.attribNameText = [](uint32_t) { return 1000u; };
        TemplatesSummarySetCallsForTest(&summary);

        TemplatesCalls rules = {};
        rules.isObserver = [] { return 0u; };
        rules.mapKind = [] { return 0u; };
        rules.chapterMaskPvm = [] { return 0xFFu; };
        rules.chapterMaskPvp = [] { return 0xFFu; };
        rules.controlledAgent = [] { return TC_PLAYER; };
        rules.isPvpCharacter = [] { return 1u; };
        // The same profession that SkillCode encodes. The two must stay equal, or the hero's code
        // no longer matches the expected one.
        rules.primaryProfession = [](uint32_t) { return 1u; };
        rules.secondaryProfession = [](uint32_t) { return 0u; };
        rules.secondaryBits = [](uint32_t) { return 0u; };
        rules.agentName = [](uint32_t agent) -> const wchar* {
            return agent == TC_HERO ? TextFormat(8, TEXT_PARAM_STR1, u"Hero") : TextFormat(8, TEXT_PARAM_STR1, u"Me");
        };
        // Null ends the enumeration at once: no agent has attributes, which is where the count 0
        // in "attr:10:0" comes from.
        rules.attribEnum = [](uint32_t, unsigned*) -> const ChCliAttribRecord* { return nullptr; };
        rules.barSkill = [](uint32_t, uint32_t slot) { return s_tc->bar[slot]; };
        rules.skillRelated = [](uint32_t) { return (uint32_t)3436; };
        rules.pvpItemProfession = [](uint32_t) { return 11u; };
        rules.pvpUnlockProfession = [](uint32_t) { return 11u; };
        // Shares the window's own mapping, so the helpers and the window agree on which inventory
        // belongs to an agent.
        rules.agentInventory = code.agentInventory;
        rules.equipped = [](uint32_t, uint32_t) { return 0u; };
        rules.itemFlags = [](uint32_t) { return 0u; };
        rules.pvpItemIndex = [](uint32_t) { return 0u; };
        rules.partyBusy = [] { return s_tc->busy; };
        rules.usesSecondary = [](const AccountTemplateDataSkill&) { return 0u; };
        rules.sendSecondary = [](uint32_t a, uint32_t p) { s_tc->sent.push_back("65:" + std::to_string(a) + ":" + std::to_string(p)); };
        // Logs the agent and the count; the attribute ids and ranks are not recorded.
        rules.sendAttributes = [](uint32_t a, unsigned n, const uint32_t*, const uint32_t*) {
            s_tc->sent.push_back("attr:" + std::to_string(a) + ":" + std::to_string(n));
        };
        // Joins the skills with commas and leaves none at the end: two skills 5 and 6 for agent 10
        // would give "bar:10:5,6".
        rules.sendSkillBar = [](uint32_t a, unsigned n, const uint32_t* skills) {
            std::string s = "bar:" + std::to_string(a) + ":";
            for (unsigned k = 0; k < n; ++k) s += std::to_string(skills[k]) + (k + 1 < n ? "," : "");
            s_tc->sent.push_back(s);
        };
        rules.sendPvpItem = [](uint32_t inv, uint32_t index, unsigned, const uint32_t*, uint32_t, uint32_t slot) {
            s_tc->sent.push_back("pvp:" + std::to_string(inv) + ":" + std::to_string(index) + ":" + std::to_string(slot));
        };
        TemplatesSetCallsForTest(&rules);

        InContext([this] {
            m_view = Create();
            // Both messages share one handler body; the captured id tells which type the message
            // pointer has.
            for (uint32_t id : {UI_MSG_CHAT_INSERT_TEXT, UI_MSG_TEMPLATES_OPEN_SAVE}) {
                FrameSubscribeMsg(m_view, id);
                On(m_view, id, [this, id](const FrameMsgHdr*, uintptr_t msg, void*) {
                    // The vector holds strings, so the text is copied here and can be compared
                    // after the broadcast has returned.
                    if (id == UI_MSG_CHAT_INSERT_TEXT)
                        m_chat.push_back((const wchar*)msg);
                    else
                        m_saves.push_back(*(const TemplatesOpenSave*)msg);
                    return 0;
                });
            }
        });
    }
    // The tables go back first and the pointer is cleared after them, so no installed lambda can
    // run against a null world.
    void TearDown() override {
        TemplatesCodeSetCallsForTest(nullptr);
        TemplatesSummarySetCallsForTest(nullptr);
        TemplatesSetCallsForTest(nullptr);
        s_tc = nullptr;
        FrameTest::TearDown();
    }
    // A null code leaves the array empty, yet its address is still passed; a null name is passed
    // on as null. The length plus 1 carries the terminator along, so "ABC" adds 4 characters. The
    // array and the request live only until the creating call returns.
    uint32_t Open(uint32_t agent, uint32_t type, const char16_t* code = nullptr, const char16_t* name = nullptr) {
        uint32_t window = 0;
        InContext([&] {
            TArray<wchar> text;
            if (code) text.Add(code, (unsigned)std::char_traits<char16_t>::length(code) + 1);
            const TemplatesOpenCode open = {agent, type, &text, name};
            window = FrameCreate(0, 0, 1, TemplatesCodeProc, (uintptr_t)&open, u"TemplatesCode");
        });
        return window;
    }
    uint32_t Child(uint32_t window, uint32_t code) { return FrameGetChild(window, code); }
    unsigned Enabled(uint32_t window, uint32_t code) { return FrameIsEnabled(Child(window, code)); }
    // The text is set before the notification, because the window reads the edit when it is told
    // of the change.
    void Type(uint32_t window, uint32_t code, const char16_t* text) {
        InContext([&] {
            CtlEditSetText(Child(window, code), text);
            FrameNotify(Child(window, code), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    // Nothing here looks at the button's enabled state, so a test can also click a grey button and
    // see that the window refuses.
    void Click(uint32_t window, uint32_t code) {
        InContext([&] { FrameNotify(Child(window, code), 7, 0, 0); });
    }
    // True while the summary has a skill or an equipment child, which it has only when it was
    // given a template to show. It does not tell which of the two kinds is shown.
    bool SummaryShowsPart(uint32_t window) {
        const uint32_t summary = Child(window, TEMPLATES_CODE_CHILD_SUMMARY);
        return FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL) || FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
    }
    // A skill template of profession 1 whose code the decoder takes back.
    static std::u16string SkillCode() {
        // Apart from the profession everything is zero, which is also what the scripted agents'
        // build reads as.
        AccountTemplateDataSkill d = {};
        d.profPrimary = 1;
        wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AcctTemplateSkillToCode(d, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        return code;
    }
    // The test framework builds a new fixture for each test, so bars, records and logs start empty
    // every time.
    TemplatesCodeWorld m_world;
    uint32_t m_view = 0;
    std::vector<std::u16string> m_chat;
    std::vector<TemplatesOpenSave> m_saves;
};

// The hero's build reads as primary profession 1 with no attributes and an empty bar, so its code
// equals SkillCode. Saving needs only the code, while the chat text also contains the name, so
// chat stays grey until one is typed.
TEST_F(TemplatesCodeTest, HeroSkillsGiveACodeAndChatWaitsForAName) {
    const uint32_t window = Open(TC_HERO, ACCOUNT_TEMPLATE_TYPE_SKILL);
    InContext([&] {
        const std::u16string code = TcEditText(Child(window, TEMPLATES_CODE_CHILD_CODE));
        EXPECT_EQ(code, SkillCode());
        EXPECT_EQ(TcEditText(Child(window, TEMPLATES_CODE_CHILD_NAME)), u"");
        EXPECT_TRUE(SummaryShowsPart(window));
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_SAVE), 1u);
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_CHAT), 0u);
    });
    // A skill window must not ask for PvP equipment.
    EXPECT_TRUE(m_world.requested.empty());
    Type(window, TEMPLATES_CODE_CHILD_NAME, u"Tank");
    EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_CHAT), 1u);
    Click(window, TEMPLATES_CODE_CHILD_CHAT);
    ASSERT_EQ(m_chat.size(), 1u);
    // The chat form is the name, a semicolon and the code in square brackets.
    EXPECT_EQ(m_chat[0], u"[Tank;" + SkillCode() + u"]");
}

TEST_F(TemplatesCodeTest, CharacterWithoutAPrimaryProfessionGivesNoCode) {
    // Starts from the installed table and changes one entry, so the remaining lambdas stay in
    // force. It has to happen before Open, as the profession is read when the window opens.
    TemplatesCalls rules = TemplatesGetCalls();
    rules.primaryProfession = [](uint32_t) { return 11u; }; // the module's "not known"
    TemplatesSetCallsForTest(&rules);
    const uint32_t window = Open(TC_HERO, ACCOUNT_TEMPLATE_TYPE_SKILL);
    InContext([&] {
        EXPECT_EQ(TcEditText(Child(window, TEMPLATES_CODE_CHILD_CODE)), u"");
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_SAVE), 0u);
        EXPECT_FALSE(SummaryShowsPart(window));
    });
}

TEST_F(TemplatesCodeTest, OwnCharacterGetsTheDecodedDefaultName) {
    // The default name's string, decoded by the text service on a later pass.
    CTextTestPack pack(50000, 0);
    // Has the 50000 entries the pack was made for; the default name's text id is used as an index
    // and must stay below that.
    std::vector<PackString> strings(50000);
    strings[TEMPLATES_CODE_TEXT_DEFAULT_SKILL].text = u"My build";
    pack.AddFile(LANGUAGE_ENGLISH, strings);
    InContext([&] {
        TextContextReset();
        pack.Register();
    });
    // No name is passed in. The default appears because the agent is the controlled one; the hero
    // in the first test gets none.
    const uint32_t window = Open(TC_PLAYER, ACCOUNT_TEMPLATE_TYPE_SKILL);
    for (int pass = 0; pass < 5; ++pass) RunPass(16);
    InContext([&] {
        EXPECT_EQ(TcEditText(Child(window, TEMPLATES_CODE_CHILD_NAME)), u"My build");
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_CHAT), 1u);
        // The pack is a local of this test, so the window and the text context let go of its
        // strings while it still exists.
        FrameDestroy(window);
        TextContextReset();
    });
}

TEST_F(TemplatesCodeTest, HeroEquipmentWaitsForItsOwnRecord) {
    const uint32_t window = Open(TC_HERO, ACCOUNT_TEMPLATE_TYPE_EQUIP);
    // Exactly one request, made on opening and for the hero's inventory rather than the player's.
    EXPECT_EQ(m_world.requested, std::vector<uint32_t>{TC_INV_HERO});
    InContext([&] {
        EXPECT_FALSE(SummaryShowsPart(window));
        EXPECT_EQ(TcEditText(Child(window, TEMPLATES_CODE_CHILD_CODE)), u"");
        // Another inventory's record changes nothing.
        ItemCliEquipSpec other = {};
        other.count = 1;
        other.entries[0] = {2, 100, 0, {}};
        m_world.records[TC_INV_PLAYER] = other;
        const ItemUiInventory player = {TC_INV_PLAYER};
        // The record is present and the message is genuine, but it names inventory 1 while the
        // window waits for 2.
        FrameBroadcastMsg(UI_MSG_PVP_EQUIPMENT_READY, (uintptr_t)&player, nullptr);
        EXPECT_FALSE(SummaryShowsPart(window));
        // The hero's: pieces of slots 7 and 8 dropped, the code made.
        ItemCliEquipSpec own = {};
        own.count = 2;
        own.entries[0] = {7, 101, 0, {}};
        own.entries[1] = {3, 102, 1, {5, 0, 0, 0}};
        m_world.records[TC_INV_HERO] = own;
        const ItemUiInventory hero = {TC_INV_HERO};
        // The message carries only the inventory, and the window fetches the record in answer to
        // it, so the record must be stored first.
        FrameBroadcastMsg(UI_MSG_PVP_EQUIPMENT_READY, (uintptr_t)&hero, nullptr);
        EXPECT_TRUE(SummaryShowsPart(window));
        AccountTemplateDataEquip want = {};
        // Two entries went in and one is left, moved up to index 0 so that the list has no gap.
        want.count = 1;
        want.items[0] = {3, 102, 1, {5, 0, 0}, 0};
        wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AcctTemplateEquipToCode(want, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        EXPECT_EQ(TcEditText(Child(window, TEMPLATES_CODE_CHILD_CODE)), std::u16string(code));
    });
}

TEST_F(TemplatesCodeTest, OutOfRangeEquipmentRecordCountsAsNotDecodable) {
    const uint32_t window = Open(TC_HERO, ACCOUNT_TEMPLATE_TYPE_EQUIP);
    InContext([&] {
        ItemCliEquipSpec bad = {};
        bad.count = 1;
        // Slot 3 is one that the previous test keeps, so the refusal comes from the piece number
        // 5000, where 102 was accepted.
        bad.entries[0] = {3, 5000, 0, {}};
        m_world.records[TC_INV_HERO] = bad;
        const ItemUiInventory hero = {TC_INV_HERO};
        FrameBroadcastMsg(UI_MSG_PVP_EQUIPMENT_READY, (uintptr_t)&hero, nullptr);
        EXPECT_FALSE(SummaryShowsPart(window));
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_SAVE), 0u);
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_APPLY), 0u);
    });
}

TEST_F(TemplatesCodeTest, InvalidCodeDisablesEverythingAndClearsTheSummary) {
    const std::u16string code = SkillCode();
    // Agent 0 means the window shows the given code instead of reading a build. All three buttons
    // are checked as enabled first, so the zeros further down are the effect of the typed text.
    const uint32_t window = Open(0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), u"Tank");
    InContext([&] {
        EXPECT_TRUE(SummaryShowsPart(window));
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_APPLY), 1u);
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_SAVE), 1u);
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_CHAT), 1u);
        EXPECT_EQ(TcEditText(Child(window, TEMPLATES_CODE_CHILD_NAME)), u"Tank");
    });
    Type(window, TEMPLATES_CODE_CHILD_CODE, u"!!");
    InContext([&] {
        EXPECT_FALSE(SummaryShowsPart(window));
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_APPLY), 0u);
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_SAVE), 0u);
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_CHAT), 0u);
    });
    // The clicks reach the window although the buttons are grey; it must send no chat text, no
    // save request and nothing to the server.
    Click(window, TEMPLATES_CODE_CHILD_CHAT);
    Click(window, TEMPLATES_CODE_CHILD_SAVE);
    Click(window, TEMPLATES_CODE_CHILD_APPLY);
    EXPECT_TRUE(m_chat.empty());
    EXPECT_TRUE(m_saves.empty());
    EXPECT_TRUE(m_world.sent.empty());
}

TEST_F(TemplatesCodeTest, PastedCodeAppliesAndSaves) {
    const std::u16string code = SkillCode();
    const uint32_t window = Open(0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), u"Tank");
    Click(window, TEMPLATES_CODE_CHILD_APPLY);
    // The window was opened for agent 0, so the build goes to the controlled agent, 10. Attributes
    // go before the bar, and they are sent even with a count of 0.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"attr:10:0", "bar:10:0,0,0,0,0,0,0,0"}));
    Click(window, TEMPLATES_CODE_CHILD_SAVE);
    ASSERT_EQ(m_saves.size(), 1u);
    EXPECT_EQ(m_saves[0].templateType, (uint32_t)ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The save request keeps the window's own agent, 0, and does not put the controlled one in its
    // place.
    EXPECT_EQ(m_saves[0].agent, 0u);
    EXPECT_EQ(m_saves[0].skill.profPrimary, 1u);
    // A party action pending: apply goes grey when the lock changes.
    m_world.busy = 1;
    InContext([&] {
        const uint32_t taken = 1;
        FrameBroadcastMsg(UI_MSG_PARTY_MEMBERS_CHANGED, (uintptr_t)&taken, nullptr);
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_APPLY), 0u);
    });
}

TEST_F(TemplatesCodeTest, RequestOfAnUnknownTypeOpensEmpty) {
    // Type 7 is neither skill nor equipment. The code and name passed with it must not matter: the
    // code edit stays empty instead of showing "ABC".
    const uint32_t window = Open(0, 7, u"ABC", u"x");
    InContext([&] {
        ASSERT_NE(window, 0u);
        EXPECT_FALSE(SummaryShowsPart(window));
        EXPECT_EQ(Enabled(window, TEMPLATES_CODE_CHILD_SAVE), 0u);
        EXPECT_EQ(TcEditText(Child(window, TEMPLATES_CODE_CHILD_CODE)), u"");
    });
}

} // namespace
