// TemplatesWindowsTest.cpp: the templates list control and the load, save and manage windows over a
// template store in a temporary user data folder, with the real list, buttons and edits and a scripted
// world (the player of profession 1, a hero of profession 2): entries, folders and their notifications,
// the entry list's border, grey templates sinking, the waiting panel fading once the type is listed, the
// buttons' rules, loading, saving and managing with the chat log's lines.
#include "Vq/Ui/Game/Templates/TemplatesListFrame.h"
#include "Vq/Ui/Game/Templates/TemplatesLoad.h"
#include "Vq/Ui/Game/Templates/TemplatesManage.h"
#include "Vq/Ui/Game/Templates/TemplatesSave.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Account/Tests/AcctTemplateTestRows.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Templates/TemplatesCode.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The two agents that the stubbed rules tell apart. Only TW_HERO has profession 2, the name "Hero"
// and an inventory; a call with another agent gets playerProfession and "Me". controlledAgent
// answers TW_PLAYER, so a window opened for TW_HERO works on somebody other than the controlled
// agent.
constexpr uint32_t TW_PLAYER = 10, TW_HERO = 20;

// The state that the stubs and the tests share. The stubbed calls capture nothing and reach it
// through s_tw. Tests set busy, playerProfession, inventory and record, which the stubs read at
// each call, so a change in mid-test counts from the next call on. Tests then read sent, chat,
// captions, summaryTemplate and requested, which the stubs fill.
struct TemplatesWindowsWorld {
    // Made in SetUp and owned by the fixture: TearDown releases it and then deletes it.
    AcctCliTemplateStore* store = nullptr;
    // One line for each stubbed send, in call order: "65:agent:profession", "attr:agent:count" or
    // "bar:agent:first skill". Sends of PvP items leave no line here.
    std::vector<std::string> sent;
    std::vector<std::u16string> chat;
    std::map<uint32_t, std::u16string> captions; // button frame -> last caption set
    std::map<uint32_t, uint32_t> summaryTemplate; // summary frame -> last stored template shown
    // The answer of the partyBusy rule. Setting it tells no window; a test that changes it also
    // broadcasts a message that makes the window check again.
    uint32_t busy = 0;
    uint32_t playerProfession = 1;
    uint32_t inventory = 0;          // the hero's
    std::vector<uint32_t> requested; // inventories asked for their PvP equipment
    ItemCliEquipSpec record = {};
};
// Points at the running test's m_world from SetUp to TearDown. The stubs use it without a null
// check, so it is set before the call tables that hold them are installed.
TemplatesWindowsWorld* s_tw;

// Stands in front of the real button procedure: it notes the caption first and then passes the
// message on, so the buttons still work fully. A null text is not noted, and the map keeps the
// caption from before.
int32_t TwButton(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CTL_BTN_MSG_SET_TEXT && msg) s_tw->captions[hdr->frameId] = (const wchar*)msg;
    return CtlBtnProc(hdr, msg, result);
}
// Replaces the summary panel by a bare frame that only notes which template id it was given. The
// rest is left to the base procedure, so the tests need nothing of what a summary would show.
int32_t TwSummary(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == TEMPLATES_SUMMARY_MSG_SET_TEMPLATE) s_tw->summaryTemplate[hdr->frameId] = (uint32_t)msg;
    return FrameCallBaseProc(hdr, msg, result);
}

// Puts a real store on a temporary folder and replaces two call tables: one for what the windows
// use (store, procedures, chat, equipment) and one for the game rules. Tests act through the
// helpers, which wrap frame work in InContext, and check the list's codes, the frames' state and
// the lines gathered in m_world and m_notes. The load, save and manage fixtures build on it.
class TemplatesWindowsTest : public FrameTest {
protected:
    // The order matters. The frame harness comes first, the user data path is set before the store
    // is made, so that the store works in the temporary folder, and s_tw is set before the stubs
    // that read it are installed.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        ASSERT_TRUE(m_folder.Ok());
        // A fatal failure inside a helper function would only leave that helper. The wrapper makes
        // it end SetUp too.
        ASSERT_NO_FATAL_FAILURE(AcctTestLoadRows(true));
        AcctCliTemplateTestSetUserDataPath(m_folder.Wide("user").c_str());
        m_world.store = new AcctCliTemplateStore();
        s_tw = &m_world;

        // Starts from the default table and replaces only the calls named here, so the members not
        // set keep their normal behaviour. The rules table further down starts zeroed instead: a
        // rule that the tested code calls must be set there.
        TemplatesWindowCalls windows = TemplatesWindowDefaultCalls();
        windows.store = [] { return s_tw->store; };
        windows.buttonProc = TwButton;
        windows.editProc = UiCtlGameEditProc;
        windows.summaryProc = TwSummary;
        windows.dialogProc = nullptr;
        windows.chatLog = [](const wchar* text) { s_tw->chat.push_back(text); };
        windows.requestPvpEquipment = [](uint32_t inventory) { s_tw->requested.push_back(inventory); };
        // Fills dest whatever the inventory; only the return value says whether the record counts.
        // With inventory set to 5, a question for 5 gives 1 and a question for 6 gives 0.
        windows.getPvpEquipment = [](uint32_t inventory, ItemCliEquipSpec* dest) {
            *dest = s_tw->record;
            return inventory == s_tw->inventory ? 1u : 0u;
        };
        TemplatesWindowSetCallsForTest(&windows);

        TemplatesCalls rules = {};
        rules.isObserver = [] { return 0u; };
        rules.mapKind = [] { return 0u; };
        rules.chapterMaskPvm = [] { return 0xFFu; };
        rules.chapterMaskPvp = [] { return 0xFFu; };
        rules.controlledAgent = [] { return TW_PLAYER; };
        rules.isPvpCharacter = [] { return 1u; };
        // Reads playerProfession at the time of the call, which lets a test turn the player to
        // another profession after the list is open.
        rules.primaryProfession = [](uint32_t agent) { return agent == TW_HERO ? 2u : s_tw->playerProfession; };
        rules.secondaryProfession = [](uint32_t) { return 0u; };
        rules.secondaryBits = [](uint32_t) { return 0u; };
        // Names are handed out as coded text, with the plain name as a string parameter. Loaded
        // builds the name it expects with the same call, so the two chat lines can be compared
        // whole.
        rules.agentName = [](uint32_t agent) -> const wchar* {
            return agent == TW_HERO ? TextFormat(8, TEXT_PARAM_STR1, u"Hero") : TextFormat(8, TEXT_PARAM_STR1, u"Me");
        };
        rules.attribEnum = [](uint32_t, unsigned*) -> const ChCliAttribRecord* { return nullptr; };
        rules.barSkill = [](uint32_t, uint32_t) { return 0u; };
        rules.skillRelated = [](uint32_t) { return (uint32_t)3436; };
        rules.pvpItemProfession = [](uint32_t) { return 11u; };
        rules.pvpUnlockProfession = [](uint32_t) { return 11u; };
        rules.agentInventory = [](uint32_t agent) { return agent == TW_HERO ? s_tw->inventory : 0u; };
        rules.equipped = [](uint32_t, uint32_t) { return 0u; };
        rules.itemFlags = [](uint32_t) { return 0u; };
        rules.pvpItemIndex = [](uint32_t) { return 0u; };
        rules.partyBusy = [] { return s_tw->busy; };
        rules.usesSecondary = [](const AccountTemplateDataSkill&) { return 0u; };
        rules.sendSecondary = [](uint32_t a, uint32_t p) { s_tw->sent.push_back("65:" + std::to_string(a) + ":" + std::to_string(p)); };
        // Notes the number of attributes and not their values. A template from Save has none, so
        // loading it for the player gives "attr:10:0".
        rules.sendAttributes = [](uint32_t a, unsigned n, const uint32_t*, const uint32_t*) {
            s_tw->sent.push_back("attr:" + std::to_string(a) + ":" + std::to_string(n));
        };
        // The first skill is enough to tell which template was applied, because the templates the
        // tests save fill only that slot.
        rules.sendSkillBar = [](uint32_t a, unsigned, const uint32_t* skills) {
            s_tw->sent.push_back("bar:" + std::to_string(a) + ":" + std::to_string(skills[0]));
        };
        rules.sendPvpItem = [](uint32_t, uint32_t, unsigned, const uint32_t*, uint32_t, uint32_t) {};
        TemplatesSetCallsForTest(&rules);
    }
    // The store is released in the frame context while the stubs, the data path and s_tw are still
    // in place, and deleted after that. s_tw is cleared once both tables have been reset, and the
    // harness goes last because SetUp started it first.
    void TearDown() override {
        InContext([this] { AcctCliTemplateRelease(m_world.store); });
        delete m_world.store;
        TemplatesWindowSetCallsForTest(nullptr);
        TemplatesSetCallsForTest(nullptr);
        AcctCliTemplateTestSetUserDataPath(nullptr);
        AcctTestLoadRows(false);
        s_tw = nullptr;
        FrameTest::TearDown();
    }

    // Saves a skill template of primary profession (1: the player's, 2: the hero's) under name.
    void Save(const std::u16string& name, uint32_t profession = 1, unsigned skill = ACCT_SKILL_P1) {
        // The fields not set stay zero: no secondary profession, no attributes, and one skill in
        // the first slot. Saving under a name that exists replaces that template's data, which
        // several tests use to change it.
        AccountTemplateDataSkill data = {};
        data.profPrimary = profession;
        data.skill[0] = skill;
        unsigned error = 0;
        InContext([&] { EXPECT_EQ(AcctCliTemplateSaveSkill(m_world.store, 0, name.c_str(), data, &error), 1u); });
    }
    // The id of the template name directly in folder ("" the root, else "A\").
    uint32_t IdOf(const std::u16string& folder, const std::u16string& leaf) {
        // The id is both the cursor and the result: it starts at 0 and each call moves it to the
        // next template of that folder. Names are compared exactly, with case. When none matches,
        // the test is marked failed but goes on with 0.
        unsigned id = 0;
        while (AcctCliTemplateNextInDir(m_world.store, ACCOUNT_TEMPLATE_TYPE_SKILL, folder.c_str(), &id))
            if (leaf == AcctCliTemplateGetName(m_world.store, id)) return id;
        ADD_FAILURE() << "no template " << OsTestNarrow(leaf);
        return 0;
    }
    // Splits the path to find the folder to search, then compares whole paths. "A\B" is searched
    // in "A\" and must equal "A\B"; "A" has no backslash and is searched in "", the root. The
    // result 0, given with a failure, would as a code mean the parent entry.
    uint32_t DirOf(const std::u16string& path) {
        const size_t slash = path.rfind(u'\\');
        const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
        unsigned id = 0;
        while (AcctCliTemplateNextDir(m_world.store, ACCOUNT_TEMPLATE_TYPE_SKILL, folder.c_str(), &id))
            if (path == AcctCliTemplateGetDirPath(m_world.store, id)) return id;
        ADD_FAILURE() << "no folder " << OsTestNarrow(path);
        return 0;
    }
    // A list of the skill type under the root, tested against agent.
    uint32_t OpenList(uint32_t agent = 0) {
        uint32_t list = 0;
        InContext([&] {
            list = FrameCreate(0, 0, 1, TemplatesListProc, 0, u"List");
            FrameSetRect(list, {0, 0}, {300, 300});
            m_owner = list;
            // The agent is sent before the type, so it is known when the type's entries are made.
            // The other order works too, since a later SET_AGENT marks the existing entries again.
            // Agent 0 means that nothing is tested.
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, agent, nullptr);
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
        });
        return list;
    }
    // The codes of the entries from top to bottom, copied into a standard vector so that one
    // comparison checks both which entries are there and their order. An empty list gives an empty
    // vector.
    std::vector<uint32_t> Codes(uint32_t list) {
        std::vector<uint32_t> codes;
        InContext([&] {
            TArray<uint32_t> found;
            TemplatesListEntryCodes(list, &found);
            for (unsigned n = 0; n < found.Count(); ++n) codes.push_back(found[n]);
        });
        return codes;
    }
    // Starts from {7, 7}, which no test expects, so a list that leaves the result untouched shows
    // up as a failure. {0, 1} stands for nothing selected and {0, 0} for the parent-folder entry.
    TemplatesListSelection Selection(uint32_t list) {
        TemplatesListSelection s = {7, 7};
        InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, 0, &s); });
        return s;
    }
    // Selects by message and not through an entry, so it takes an id with its kind instead of an
    // entry code: {b, 0} for folder b, {0, 0} for the parent entry.
    void Select(uint32_t list, TemplatesListSelection s) {
        InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&s, nullptr); });
    }
    // A press on the entry of code, as the mouse gives it (a double-click with twice).
    void Press(uint32_t list, uint32_t code, bool twice = false) {
        InContext([&] {
            // The notifications are sent from the entry's own frame, as a real click's would be. A
            // double-click is the plain press followed by SELECTED with 1. The first may already
            // have led to the entry's end, so its frame is checked again before the second is
            // sent. The assertion leaves only this lambda, not the calling test.
            const uint32_t entry = TemplatesListEntryFrame(list, code);
            ASSERT_NE(entry, 0u) << code;
            FrameNotify(entry, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
            if (twice && FrameIsValid(entry)) FrameNotify(entry, TEMPLATES_LIST_NOTIFY_SELECTED, 1, 0);
        });
    }
    // An entry that answers nothing leaves the array empty, and the result is then an empty
    // string.
    std::u16string CopyName(uint32_t list, uint32_t code) {
        TArray<wchar> name;
        InContext([&] { FrameSendMsg(TemplatesListEntryFrame(list, code), TEMPLATES_ENTRY_MSG_COPY_NAME, 0, &name); });
        return name.Count() ? std::u16string(name.Ptr()) : u"";
    }
    // The entry frames by code, to tell an entry kept from one made again.
    std::map<uint32_t, uint32_t> Frames(uint32_t list) {
        std::map<uint32_t, uint32_t> frames;
        for (uint32_t code : Codes(list)) InContext([&] { frames[code] = TemplatesListEntryFrame(list, code); });
        return frames;
    }
    // Asks an entry one question with a number for an answer: folder or not, its error, its
    // colour. An unanswered message reads as 0.
    uint32_t EntryWord(uint32_t list, uint32_t code, unsigned msg) {
        uint32_t word = 0;
        InContext([&] { FrameSendMsg(TemplatesListEntryFrame(list, code), msg, 0, &word); });
        return word;
    }
    // The path starts and ends with a backslash: "\" at the root and "\A\" inside A. IdOf takes
    // its folder without the leading one, as "A\".
    std::u16string Path(uint32_t list) {
        // The message carries no buffer size, so the buffer must have the full
        // ACCOUNT_TEMPLATE_NAME_CHARS.
        wchar path[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, 0, path); });
        return path;
    }
    // Records what a list tells the frame it sits in (the root here: the test's own recording frame).
    void Listen(uint32_t frame) {
        InContext([&] {
            On(frame, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
                // Other notifications reach the same frame. Only the list's own range is noted, so
                // the expected lines hold nothing else.
                if (n.notifyId < TEMPLATES_LIST_NOTIFY_CLEARED || n.notifyId > TEMPLATES_LIST_NOTIFY_SELECTED) return 0;
                std::string line = std::to_string(n.notifyId) + ":";
                // With SELECTED, wparam points to a selection, which is read while the
                // notification runs and written as "9:id,isTemplate". The others carry a plain
                // number: "7:0" when the selection is cleared, "8:code" for a double-click on a
                // template.
                if (n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED && n.wparam) {
                    const TemplatesListSelection& s = *(const TemplatesListSelection*)n.wparam;
                    line += std::to_string(s.id) + "," + std::to_string(s.isTemplate);
                } else {
                    line += std::to_string(n.wparam);
                }
                m_notes.push_back(line);
                return 0;
            });
        });
    }

    // Entry codes put templates and folders into one number range: id 3 gives 7 as a template and
    // 6 as a folder, so equal ids do not collide. Dir(0) is 0, the code of the parent-folder
    // entry.
    static constexpr uint32_t Tpl(uint32_t id) { return 2 * id + 1; }
    static constexpr uint32_t Dir(uint32_t id) { return 2 * id; }

    COsTestFolder m_folder;
    TemplatesWindowsWorld m_world;
    uint32_t m_owner = 0;
    // The lines that Listen writes, in the order they came. Tests clear it before the step they
    // want to look at.
    std::vector<std::string> m_notes;
};

// ---- The list control

TEST_F(TemplatesWindowsTest, ListShowsFoldersFirstAndEntersThem) {
    Save(u"10");
    Save(u"2");
    Save(u"9");
    Save(u"A\\inA");
    // Folders are not made separately: saving under "A\B\" brings both A and A\B into the store,
    // where DirOf finds them.
    Save(u"A\\B\\inB");
    uint32_t holder = 0;
    // Notifications go to the frame a list sits in, so a test that listens puts the list under a
    // holder instead of the root.
    InContext([&] { holder = Create(0, 0, 5, u"Holder"); });
    Listen(holder);
    uint32_t list = 0;
    InContext([&] {
        list = FrameCreate(holder, 0, 1, TemplatesListProc, 0, u"List");
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
    });
    const uint32_t a = DirOf(u"A"), b = DirOf(u"A\\B");
    // No parent entry at the root; folders first; names by their digit runs' values.
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Dir(a), Tpl(IdOf(u"", u"2")), Tpl(IdOf(u"", u"9")), Tpl(IdOf(u"", u"10"))}));
    EXPECT_EQ(Path(list), u"\\");
    // Id 0 with the template flag set is the answer for no selection. It must stay distinct from
    // {0, 0}, the parent entry, which is a real selection further on.
    EXPECT_EQ(Selection(list), (TemplatesListSelection{0, 1}));
    EXPECT_EQ(EntryWord(list, Dir(a), TEMPLATES_ENTRY_MSG_IS_FOLDER), 1u);
    InContext([&] {
        EXPECT_TRUE(FrameHasTooltip(TemplatesListEntryFrame(list, Tpl(IdOf(u"", u"2")))));
        EXPECT_FALSE(FrameHasTooltip(TemplatesListEntryFrame(list, Dir(a))));
    });

    // A press selects and tells the owner; a double-click on a folder enters it.
    Press(list, Dir(a));
    EXPECT_EQ(Selection(list), (TemplatesListSelection{a, 0}));
    Press(list, Dir(a), true);
    EXPECT_EQ(Path(list), u"\\A\\");
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{0, Dir(b), Tpl(IdOf(u"A\\", u"inA"))}));
    // Three steps leave two lines. The first press tells "9:id,0", the press within the
    // double-click tells nothing because the folder is already selected, and entering the folder
    // clears the selection with "7:0".
    EXPECT_EQ(m_notes, (std::vector<std::string>{"9:" + std::to_string(a) + ",0", "7:0"}));

    // Message 87 enters B; the parent entry inside B of A leads back to A.
    Select(list, {b, 0});
    InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, 0, nullptr); });
    EXPECT_EQ(Path(list), u"\\A\\B\\");
    Select(list, {0, 0});
    EXPECT_EQ(Selection(list), (TemplatesListSelection{0, 0}));
    Press(list, 0, true);
    EXPECT_EQ(Path(list), u"\\A\\");
    InContext([&] {
        // The label shows more than GET_PATH does: the type's folder on disk followed by the
        // list's path, coded as a literal string. The expected text is built the same way, with
        // "\A\" added to the root.
        TArray<wchar> label;
        CtlTextGetCodedText(FrameGetChild(list, TEMPLATES_LIST_CHILD_PATH), &label);
        wchar root[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        ASSERT_TRUE(AcctCliTemplateGetTypePath(ACCOUNT_TEMPLATE_TYPE_SKILL, root, ACCOUNT_TEMPLATE_NAME_CHARS));
        EXPECT_EQ(std::u16string(label.Ptr()), std::u16string(TextFormat(8, TEXT_PARAM_STR1, (std::u16string(root) + u"\\A\\").c_str())));
    });

    // A double-click on a template tells the owner its code.
    m_notes.clear();
    const uint32_t inA = IdOf(u"A\\", u"inA");
    Press(list, Tpl(inA), true);
    // SELECTED carries the id and the double-click notification the entry code. For a template
    // with id 4 the lines would be "9:4,1" and "8:9".
    EXPECT_EQ(m_notes, (std::vector<std::string>{"9:" + std::to_string(inA) + ",1", "8:" + std::to_string(Tpl(inA))}));
}

// The toolkit tells an entry the pointer came (1) and went (0); the entry lights and clears its highlight by it.
TEST_F(TemplatesWindowsTest, ThePointerEntersAndLeavesAnEntry) {
    Save(u"one");
    uint32_t list = 0;
    InContext([&] {
        list = FrameCreate(0, 0, 1, TemplatesListProc, 0, u"List");
        FrameSetRect(list, {0, 0}, {400, 300});
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
    });
    // The list gets its rectangle first and a frame pass runs before the geometry is read, so that
    // the entry has a place and a size to aim at.
    RunPass(16);
    uint32_t entry = 0;
    MathVec2 centre = {};
    InContext([&] {
        entry = TemplatesListEntryFrame(list, Tpl(IdOf(u"", u"one")));
        MathVec2 size = {};
        FrameGetGeometry(entry, nullptr, &size, nullptr, nullptr);
        // The centre is mapped from the entry's own coordinates to those of frame 0, because the
        // mouse event takes a place on the screen.
        FrameMapPoint(&centre, entry, {size.x / 2, size.y / 2}, 0);
    });
    ASSERT_NE(entry, 0u);
    // First the centre of the entry, then a point outside the list's 400 by 300 rectangle. The
    // same loop thus checks both coming and leaving.
    for (const MathVec2& at : {centre, MathVec2{1000, 700}}) {
        EventMouseData move = {};
        move.button = EVENT_NO_BUTTON;
        // Mouse events carry fractions of a 1024 by 768 screen: a point at x 512 is sent as 0.5.
        // The button field says that no button is involved, which makes it a plain move.
        move.x = at.x / 1024.0f, move.y = at.y / 768.0f;
        Inject(EVENT_MOUSE_MOVE, &move, sizeof(move));
        RunPass(16);
        InContext([&] { EXPECT_EQ(FrameHasMouseFocus(entry) != 0, at.x == centre.x) << "at " << at.x; });
    }
}

TEST_F(TemplatesWindowsTest, RefusedTemplatesSinkGreyAndFollowTheAgent) {
    Save(u"a", 2); // the hero's profession: refused for the player
    Save(u"b", 1);
    const uint32_t list = OpenList(TW_PLAYER);
    const uint32_t a = IdOf(u"", u"a"), b = IdOf(u"", u"b");
    // By name a would come first. The mark outweighs the name: a is refused for the player and
    // goes behind b.
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(b), Tpl(a)}));
    // One check of an entry: whether to press it first, then the error and the colour it must
    // answer.
    struct Case {
        uint32_t code;
        bool select;
        uint32_t error, colour;
    };
    // The order of the cases counts. Both entries are checked unselected before one is pressed,
    // and b is pressed last, which leaves it selected for the checks after the agent changes.
    const Case player[] = {
        {Tpl(a), false, 1, TEMPLATES_ENTRY_COLOUR_ERROR},
        {Tpl(b), false, 0, TEMPLATES_ENTRY_COLOUR},
        {Tpl(a), true, 1, TEMPLATES_ENTRY_COLOUR_ERROR_SELECTED},
        {Tpl(b), true, 0, TEMPLATES_ENTRY_COLOUR_SELECTED},
    };
    for (const Case& c : player) {
        SCOPED_TRACE(c.code);
        if (c.select) Press(list, c.code);
        EXPECT_EQ(EntryWord(list, c.code, TEMPLATES_ENTRY_MSG_ERROR), c.error);
        EXPECT_EQ(EntryWord(list, c.code, TEMPLATES_ENTRY_MSG_COLOUR), c.colour);
    }
    // The hero takes a, refuses b: each entry is handed the agent and marks itself, the order turns round,
    // and the entries and the selection stay.
    const std::map<uint32_t, uint32_t> frames = Frames(list);
    InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, TW_HERO, nullptr); });
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(a), Tpl(b)}));
    // The frames must be the same under the same codes: a new agent moves the entries and does not
    // make them again. The selection could otherwise point to an entry that has gone.
    EXPECT_EQ(Frames(list), frames);
    EXPECT_EQ(Selection(list), (TemplatesListSelection{b, 1}));
    EXPECT_EQ(EntryWord(list, Tpl(b), TEMPLATES_ENTRY_MSG_COLOUR), TEMPLATES_ENTRY_COLOUR_ERROR_SELECTED);
    // No agent: nothing is marked.
    InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, 0, nullptr); });
    EXPECT_EQ(EntryWord(list, Tpl(b), TEMPLATES_ENTRY_MSG_ERROR), 0u);
}

// The list's order is asked of the entries: folder or not, the copy name (message 88) and the mark.
TEST_F(TemplatesWindowsTest, EntriesGiveTheirCopyNamesForTheOrder) {
    for (const char16_t* name : {u"10", u"b", u"2", u"011", u"9", u"Zeta", u"F\\zz", u"F\\G\\deep"}) Save(name);
    const uint32_t list = OpenList();
    std::vector<std::u16string> names;
    for (uint32_t code : Codes(list)) names.push_back(CopyName(list, code));
    // The folder comes first, then the digit names by value, 2, 9, 10 and 011 as 11, and then the
    // letters. "Zeta" stands before "b" because capitals sort before small letters; an order
    // without case would turn these two round.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"F", u"2", u"9", u"10", u"011", u"Zeta", u"b"}));
    // Inside a folder: the parent-folder entry answers "..", a folder its whole path.
    Select(list, {DirOf(u"F"), 0});
    // ENTER opens whatever is selected, so the folder has to be selected by message first.
    InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_ENTER, 0, nullptr); });
    names.clear();
    for (uint32_t code : Codes(list)) names.push_back(CopyName(list, code));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"..", u"F\\G", u"zz"}));
}

// A template entry keeps its own mark: the agent handed to it, its template's data replaced, its agent's
// professions changed, and its file unreadable each recompute it, and the entry moves to its place.
TEST_F(TemplatesWindowsTest, EachEntryMarksItselfAndMoves) {
    Save(u"a", 1);
    Save(u"b", 1);
    std::filesystem::create_directories(m_folder.Native("user/Templates/Skills"));
    // Writes a template file without the store's help, with text that is no template code. The
    // stream is a temporary and closes at the end of the statement, so the file is complete before
    // the list reads the folder.
    std::ofstream(m_folder.Native("user/Templates/Skills/c broken.txt")) << "not a code";
    const uint32_t list = OpenList(); // lists the folder again: the broken file is listed
    const uint32_t a = IdOf(u"", u"a"), b = IdOf(u"", u"b"), c = IdOf(u"", u"c broken");
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(a), Tpl(b), Tpl(c)})); // no agent: no marks
    const std::map<uint32_t, uint32_t> frames = Frames(list);

    // The agent handed to one entry alone: only it is tested, and it sinks.
    InContext([&] { FrameSendMsg(TemplatesListEntryFrame(list, Tpl(c)), TEMPLATES_ENTRY_MSG_SET_AGENT, TW_PLAYER, nullptr); });
    EXPECT_EQ(EntryWord(list, Tpl(c), TEMPLATES_ENTRY_MSG_ERROR), 1u);
    EXPECT_EQ(EntryWord(list, Tpl(a), TEMPLATES_ENTRY_MSG_ERROR), 0u);
    // Now a and b are tested as well and both pass. Only c is marked, and it already stood last by
    // name, so the order stays the same.
    InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, TW_PLAYER, nullptr); });
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(a), Tpl(b), Tpl(c)}));

    // a saved again with the hero's profession: a sinks (before c by name).
    Save(u"a", 2);
    // Both a and c are refused now. Accepted entries come first, and among the refused ones the
    // name decides again, which gives b, a, c.
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(b), Tpl(a), Tpl(c)}));
    // The player turns to the hero's profession: a rises, b sinks.
    m_world.playerProfession = 2;
    InContext([&] {
        const CharUiProfessionBits bits = {TW_PLAYER, 0};
        FrameBroadcastMsg(CHAR_UI_PROFESSION_BITS, (uintptr_t)&bits, nullptr);
    });
    // With profession 2 the player takes a, saved with 2, and refuses b, saved with 1. The broken
    // c stays refused whatever the profession, so the order is a, b, c.
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(a), Tpl(b), Tpl(c)}));
    EXPECT_EQ(EntryWord(list, Tpl(b), TEMPLATES_ENTRY_MSG_ERROR), 1u);
    // The codes still belong to the frames noted at the start: replaced data, a changed profession
    // and each move kept the entries.
    EXPECT_EQ(Frames(list), frames);
}

// Measures the list's entry view against a plain view with the same skin under the same holder.
// What the skin itself takes is unknown to the test; only the difference is checked, one border
// width on each of the four sides.
TEST_F(TemplatesWindowsTest, TheEntryListWearsTheFrameBorder) {
    uint32_t holder = 0;
    InContext([&] { holder = Create(0, 0, 5, u"Holder"); });
    MathRect insets = {}, bare = {};
    InContext([&] {
        const uint32_t list = FrameCreate(holder, 0, 1, TemplatesListProc, 0, u"List");
        FrameGetInsets(&insets, FrameGetChild(list, TEMPLATES_LIST_CHILD_ENTRIES));
        // The same view without the border, for the insets of its own.
        const CtlViewPageDesc page = {0, CtlFrameListSelProc, 0};
        const uint32_t plain = FrameCreate(holder, 0x20200, 2, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        FrameGetInsets(&bare, plain);
    });
    EXPECT_EQ(insets.x0, bare.x0 + UI_FRAME_BORDER_WIDTH);
    EXPECT_EQ(insets.y0, bare.y0 + UI_FRAME_BORDER_WIDTH);
    EXPECT_EQ(insets.x1, bare.x1 + UI_FRAME_BORDER_WIDTH);
    EXPECT_EQ(insets.y1, bare.y1 + UI_FRAME_BORDER_WIDTH);
}

TEST_F(TemplatesWindowsTest, ListFollowsTheStore) {
    Save(u"keep");
    Save(u"gone");
    uint32_t holder = 0;
    InContext([&] { holder = Create(0, 0, 5, u"Holder"); });
    Listen(holder);
    uint32_t list = 0;
    InContext([&] {
        list = FrameCreate(holder, 0, 1, TemplatesListProc, 0, u"List");
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
    });
    const uint32_t gone = IdOf(u"", u"gone");
    // The template is pressed first so that deleting it has a selection to take away. The press's
    // own "9" line is then dropped, leaving "7:0" as the only line to expect.
    Press(list, Tpl(gone));
    m_notes.clear();
    // Deleting the selected template drops its entry and tells the owner the selection went.
    InContext([&] {
        unsigned error = 0;
        EXPECT_EQ(AcctCliTemplateDelete(m_world.store, gone, &error), 1u);
    });
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(IdOf(u"", u"keep"))}));
    EXPECT_EQ(Selection(list), (TemplatesListSelection{0, 1}));
    EXPECT_EQ(m_notes, (std::vector<std::string>{"7:0"}));
    // A template saved into the current folder appears; one saved elsewhere does not.
    Save(u"new");
    // The expected codes also hold no folder entry for X, although this save brings X into the
    // store under the root.
    Save(u"X\\deep");
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(IdOf(u"", u"keep")), Tpl(IdOf(u"", u"new"))}));
    // A type above none is refused and the list stays as it was.
    InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, 3, nullptr); });
    EXPECT_EQ(Codes(list).size(), 2u);
    // None is an accepted type and empties the list, unlike the refused type before it, which left
    // both entries standing.
    InContext([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, TEMPLATES_LIST_TYPE_NONE, nullptr); });
    EXPECT_TRUE(Codes(list).empty());
}

TEST_F(TemplatesWindowsTest, TheWaitingPanelFadesWhenTheTypeIsListed) {
    Save(u"keep");
    // A store that lists the type later: the list asks and waits.
    TemplatesWindowCalls later = TemplatesWindowGetCalls();
    later.list.listType = [](AcctCliTemplateStore*, unsigned) {};
    TemplatesWindowSetCallsForTest(&later);
    uint32_t list = 0, wait = 0;
    InContext([&] {
        list = FrameCreate(0, 0, 1, TemplatesListProc, 0, u"List");
        FrameSetRect(list, {0, 0}, {300, 400});
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
        // The frame id is kept because the panel later goes away: it lets the test ask whether
        // this very frame is still valid.
        wait = FrameGetChild(list, TEMPLATES_LIST_CHILD_WAIT);
    });
    ASSERT_NE(wait, 0u);
    EXPECT_TRUE(Codes(list).empty());
    // Steady 10 ms frames, so that the render time the fade advances by is the clock's.
    auto frames = [this](unsigned ms) {
        for (unsigned t = 0; t < ms; t += 10) RunPass(10);
    };
    frames(100);
    EXPECT_FLOAT_EQ(FrameGetOpacity(wait), 1.0f);
    // Another type listed leaves it waiting.
    InContext([&] { AcctCliTemplateLoad(m_world.store, ACCOUNT_TEMPLATE_TYPE_EQUIP); });
    frames(100);
    EXPECT_FLOAT_EQ(FrameGetOpacity(wait), 1.0f);
    // Its own type listed: the entries come and the panel fades out over the fade's time, then goes.
    InContext([&] { AcctCliTemplateLoad(m_world.store, ACCOUNT_TEMPLATE_TYPE_SKILL); });
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{Tpl(IdOf(u"", u"keep"))}));
    // Seconds times 500 is half the fade in milliseconds. The opacity should then be well between
    // full and none, and the wide bounds of 0.2 and 0.8 leave room for rounding to whole frames.
    frames((unsigned)(TEMPLATES_LIST_FADE_SECONDS * 500));
    ASSERT_TRUE(FrameIsValid(wait));
    EXPECT_GT(FrameGetOpacity(wait), 0.2f);
    EXPECT_LT(FrameGetOpacity(wait), 0.8f);
    // Another full fade time makes one and a half in all, so the fade must be over and the panel
    // destroyed, not just transparent.
    frames((unsigned)(TEMPLATES_LIST_FADE_SECONDS * 1000));
    EXPECT_FALSE(FrameIsValid(wait));
    EXPECT_EQ(FrameGetChild(list, TEMPLATES_LIST_CHILD_WAIT), 0u);
    InContext([&] { FrameDestroy(list); });
}

// ---- The load window

class TemplatesLoadTest : public TemplatesWindowsTest {
protected:
    // The request lives only inside the lambda, so the window must take the type and the agent
    // from it while it is being created.
    uint32_t OpenLoad(uint32_t agent) {
        uint32_t window = 0;
        InContext([&] {
            const TemplatesOpenRequest open = {ACCOUNT_TEMPLATE_TYPE_SKILL, agent};
            window = FrameCreate(0, 0, 2, TemplatesLoadProc, (uintptr_t)&open, u"Load");
            FrameSetRect(window, {0, 0}, {400, 500});
        });
        return window;
    }
    uint32_t Child(uint32_t window, uint32_t code) { return FrameGetChild(window, code); }
    uint32_t List(uint32_t window) { return Child(window, TEMPLATES_LOAD_CHILD_LIST); }
    // {shown, enabled} of a child.
    std::pair<unsigned, unsigned> State(uint32_t window, uint32_t code) {
        // Shown and enabled are independent: a button can be hidden and still enabled, as open
        // folder is when nothing is selected.
        std::pair<unsigned, unsigned> state;
        InContext([&] { state = {FrameIsShown(Child(window, code)), FrameIsEnabled(Child(window, code))}; });
        return state;
    }
    std::u16string Caption(uint32_t window, uint32_t code) {
        InContext([] {});
        // The last text TwButton noted for this button. A button that was given none reads as
        // empty.
        return m_world.captions[Child(window, code)];
    }
    // Builds the chat line a load should give: the target's coded name and the kind's name as
    // segments, then the template's plain name as a string. The text id chooses between success
    // and the various failures.
    static std::u16string Loaded(uint32_t textId, const char16_t* target, const char16_t* name) {
        const std::u16string targetName = TextFormat(8, TEXT_PARAM_STR1, target);
        const std::u16string kind = TemplatesGetKindName(0, ACCOUNT_TEMPLATE_TYPE_SKILL);
        return TextFormat(textId, TEXT_PARAM_SEGMENT1, targetName.c_str(), TEXT_PARAM_SEGMENT1 + 1, kind.c_str(),
                          TEXT_PARAM_STR1 + 2, name);
    }
};

TEST_F(TemplatesLoadTest, ButtonsFollowTheSelection) {
    Save(u"mine");
    Save(u"A\\inA");
    const uint32_t window = OpenLoad(TW_PLAYER);
    const uint32_t list = List(window);
    const uint32_t a = DirOf(u"A");
    using S = std::pair<unsigned, unsigned>;
    // Nothing selected: load shown but off.
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD), (S{1, 0}));
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_OPEN), (S{0, 1}));
    // A folder: open folder instead, captioned for a folder; the parent entry gets caption 27.
    Press(list, Dir(a));
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD).first, 0u);
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_OPEN).first, 1u);
    EXPECT_EQ(Caption(window, TEMPLATES_LOAD_CHILD_OPEN), std::u16string(TextGet(TEMPLATES_TEXT_OPEN_FOLDER)));
    // Clicks the real button, so the whole way is checked: the button notifies the window, the
    // window tells its list to enter, and the list's path changes.
    InContext([&] { CtlBtnClick(Child(window, TEMPLATES_LOAD_CHILD_OPEN)); });
    EXPECT_EQ(Path(list), u"\\A\\");
    Press(list, 0);
    EXPECT_EQ(Caption(window, TEMPLATES_LOAD_CHILD_OPEN), std::u16string(TextGet(TEMPLATES_TEXT_PARENT_FOLDER)));
    InContext([&] { CtlBtnClick(Child(window, TEMPLATES_LOAD_CHILD_OPEN)); });
    EXPECT_EQ(Path(list), u"\\");
    // A template the player can use: load on, its summary shown.
    const uint32_t mine = IdOf(u"", u"mine");
    Press(list, Tpl(mine));
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD), (S{1, 1}));
    // The summary is given the store's id and not the entry code of twice the id plus 1.
    EXPECT_EQ(m_world.summaryTemplate[Child(window, TEMPLATES_LOAD_CHILD_SUMMARY)], mine);
    InContext([&] { EXPECT_FALSE(FrameHasTooltip(Child(window, TEMPLATES_LOAD_CHILD_LOAD))); });
    // A party action pending keeps skills from loading.
    m_world.busy = 1;
    InContext([&] { FrameBroadcastMsg(UI_MSG_PARTY_MEMBERS_CHANGED, 0, nullptr); });
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD), (S{1, 0}));
}

TEST_F(TemplatesLoadTest, DoubleClickLoadsAndCloses) {
    Save(u"mine", 1, ACCT_SKILL_P1);
    const uint32_t window = OpenLoad(TW_PLAYER);
    Press(List(window), Tpl(IdOf(u"", u"mine")), true);
    // Attributes are sent before the skill bar, with a count of 0 for this template. No "65" line
    // comes, since the template has no secondary profession and usesSecondary answers 0.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"attr:10:0", "bar:10:" + std::to_string(ACCT_SKILL_P1)}));
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0], Loaded(TEMPLATES_TEXT_LOADED, u"Me", u"mine"));
    InContext([&] { EXPECT_FALSE(FrameIsValid(window)); });
}

TEST_F(TemplatesLoadTest, AnotherProfessionsTemplateStaysOffWithItsReason) {
    Save(u"mine", 1);
    // The template is of profession 1 and the target is the hero with 2. The controlled player
    // could use it, so this also shows that the window tests the agent it was opened for.
    const uint32_t window = OpenLoad(TW_HERO);
    Press(List(window), Tpl(IdOf(u"", u"mine")), true); // a double-click on a disabled load does nothing
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD), (std::pair<unsigned, unsigned>{1, 0}));
    // The tooltip gives the reason for the refusal. It is there only while load is refused;
    // ButtonsFollowTheSelection checks that a usable template has none.
    InContext([&] { EXPECT_TRUE(FrameHasTooltip(Child(window, TEMPLATES_LOAD_CHILD_LOAD))); });
    EXPECT_TRUE(m_world.sent.empty());
    EXPECT_TRUE(m_world.chat.empty());
}

TEST_F(TemplatesLoadTest, HeroLeavingShowsTheNoticeAndLoadStaysOff) {
    Save(u"hers", 2, ACCT_SKILL_P2);
    const uint32_t window = OpenLoad(TW_HERO);
    Press(List(window), Tpl(IdOf(u"", u"hers")));
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD).second, 1u);
    InContext([&] {
        // The same message about another agent comes first and must leave the window alone. A
        // child id of 0 means that there is no notice.
        CharCliHeroActive other = {};
        other.agent = TW_PLAYER;
        FrameBroadcastMsg(CHAR_UI_HERO_DEACTIVATED, (uintptr_t)&other, nullptr);
        EXPECT_EQ(Child(window, TEMPLATES_LOAD_CHILD_NOTICE), 0u);
        CharCliHeroActive hero = {};
        hero.agent = TW_HERO;
        FrameBroadcastMsg(CHAR_UI_HERO_DEACTIVATED, (uintptr_t)&hero, nullptr);
        const uint32_t notice = Child(window, TEMPLATES_LOAD_CHILD_NOTICE);
        ASSERT_NE(notice, 0u);
        EXPECT_EQ(CtlTextGetColor(notice), TEMPLATES_NOTICE_COLOUR);
        EXPECT_TRUE(FrameHasClass(notice, UiCtlTipProc)) << "on the tooltip's background";
    });
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD).second, 0u);
    // The template still fits the hero and is pressed again, so nothing but the hero's leaving
    // holds the load back.
    Press(List(window), Tpl(IdOf(u"", u"hers")), true);
    EXPECT_TRUE(m_world.sent.empty());
}

TEST_F(TemplatesLoadTest, UnreadableTemplateReportsAndCloses) {
    Save(u"broken");
    wchar folder[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    ASSERT_TRUE(AcctCliTemplateGetTypePath(ACCOUNT_TEMPLATE_TYPE_SKILL, folder, ACCOUNT_TEMPLATE_NAME_CHARS));
    // The store gives a wide path with backslashes, which is turned into a narrow one with forward
    // slashes for fopen. Opening for writing empties the file that Save made, so the template
    // keeps its name and id but no longer holds a code.
    std::string path = OsTestNarrow(std::u16string(folder) + u"\\broken.txt");
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("not a code", file);
    fclose(file);
    const uint32_t window = OpenLoad(TW_PLAYER); // lists the type again: the record is read from the file
    const uint32_t broken = IdOf(u"", u"broken");
    Press(List(window), Tpl(broken));
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD).second, 0u);
    // Only the window's own check refuses; a click that gets through still reports instead of applying.
    InContext([&] { FrameNotify(Child(window, TEMPLATES_LOAD_CHILD_LOAD), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_TRUE(m_world.sent.empty());
    // A failed load also ends the window. One chat line gives the reason, and the missing send
    // lines show that nothing reached the target.
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0], Loaded(TEMPLATES_TEXT_LOAD_FAILED_DECODE, u"Me", u"broken"));
    InContext([&] { EXPECT_FALSE(FrameIsValid(window)); });
}

TEST_F(TemplatesLoadTest, RequestWithoutTargetOpensWithLoadOff) {
    Save(u"mine");
    uint32_t window = 0;
    // The parameter is 0 instead of a request. The window still lists the skill templates, as the
    // press on one of them needs, but it has no agent to load onto, so even a sound template
    // leaves load off.
    InContext([&] { window = FrameCreate(0, 0, 2, TemplatesLoadProc, 0, u"Load"); });
    Press(List(window), Tpl(IdOf(u"", u"mine")));
    EXPECT_EQ(State(window, TEMPLATES_LOAD_CHILD_LOAD).second, 0u);
}

} // namespace

// ---- The save window

class TemplatesSaveTest : public TemplatesWindowsTest {
protected:
    // Adds a frame that listens for the store's two messages on top of the common set-up. The
    // tests can then tell a template overwritten in place from a new one, which the chat line
    // alone does not show.
    void SetUp() override {
        TemplatesWindowsTest::SetUp();
        InContext([&] {
            m_store = Create(0, 0, 9, u"StoreMessages");
            for (uint32_t id : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REPLACED}) {
                FrameSubscribeMsg(m_store, id);
                // The handler captures id by value because it runs long after the loop has ended.
                On(m_store, id, [this, id](const FrameMsgHdr*, uintptr_t, void*) {
                    m_storeMessages.push_back(id == UI_MSG_TEMPLATE_ADDED ? "added" : "replaced");
                    return 0;
                });
            }
        });
    }
    // A save window for the data a code window sends (a skill template of the player's profession).
    uint32_t OpenSave() {
        uint32_t window = 0;
        InContext([&] {
            TemplatesOpenSave open = {};
            open.templateType = ACCOUNT_TEMPLATE_TYPE_SKILL;
            open.skill.profPrimary = 1;
            // A different skill from the one Save uses by default. Reading the template back after
            // an overwrite then proves which data it holds.
            open.skill.skill[0] = ACCT_SKILL_S2;
            window = FrameCreate(0, 0, 3, TemplatesSaveProc, (uintptr_t)&open, u"Save");
            FrameSetRect(window, {0, 0}, {400, 500});
        });
        return window;
    }
    uint32_t Child(uint32_t window, uint32_t code) { return FrameGetChild(window, code); }
    // Sets the text and then sends the change notification that typing would give. The window acts
    // on the notification: it looks for a matching entry and sets its buttons.
    void Type(uint32_t window, const char16_t* text) {
        InContext([&] {
            CtlEditSetText(Child(window, TEMPLATES_SAVE_CHILD_NAME), text);
            FrameNotify(Child(window, TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    std::u16string Typed(uint32_t window) {
        std::u16string text;
        InContext([&] {
            const uint32_t edit = Child(window, TEMPLATES_SAVE_CHILD_NAME);
            // One place more than the text for the closing zero, and afterwards the string is cut
            // at that zero so that it compares equal to a plain literal.
            text.resize(CtlEditGetTextLength(edit) + 1);
            CtlEditGetText(edit, (unsigned)text.size(), text.data());
            text.resize(std::char_traits<char16_t>::length(text.c_str()));
        });
        return text;
    }
    std::pair<unsigned, unsigned> State(uint32_t window, uint32_t code) {
        std::pair<unsigned, unsigned> state;
        InContext([&] { state = {FrameIsShown(Child(window, code)), FrameIsEnabled(Child(window, code))}; });
        return state;
    }
    void Click(uint32_t window, uint32_t code) {
        InContext([&] { CtlBtnClick(Child(window, code)); });
    }
    // The stored name is the full path below the type's folder with a leading backslash, such as
    // "\Tank" or "\Builds\three".
    static std::u16string Saved(uint32_t textId, const char16_t* stored) {
        const std::u16string kind = TemplatesGetKindName(0, ACCOUNT_TEMPLATE_TYPE_SKILL);
        return TextFormat(textId, TEXT_PARAM_SEGMENT1, kind.c_str(), TEXT_PARAM_STR1 + 1, stored);
    }
    // The frame that listens for the store's messages. The store itself is m_world.store.
    uint32_t m_store = 0;
    std::vector<std::string> m_storeMessages;
};

TEST_F(TemplatesSaveTest, TypingAnExistingNameSelectsItAndSavingOverwrites) {
    Save(u"Tank");
    const uint32_t window = OpenSave();
    const uint32_t list = Child(window, TEMPLATES_SAVE_CHILD_LIST);
    using S = std::pair<unsigned, unsigned>;
    EXPECT_EQ(State(window, TEMPLATES_SAVE_CHILD_SAVE), (S{1, 0})); // an empty name keeps save off
    // Enter acts as save does and so is held to the same rule: with an empty name it saves nothing
    // and reports nothing.
    InContext([&] { FrameNotify(Child(window, TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0); });
    EXPECT_TRUE(m_world.chat.empty());
    Type(window, u"tANK"); // letters compared without case
    EXPECT_EQ(Selection(list), (TemplatesListSelection{IdOf(u"", u"Tank"), 1}));
    EXPECT_EQ(State(window, TEMPLATES_SAVE_CHILD_SAVE), (S{1, 1}));
    // One letter less matches no entry, so the selection made by the full name must go again. A
    // name is matched as a whole and not by its beginning.
    Type(window, u"Tan");
    EXPECT_EQ(Selection(list), (TemplatesListSelection{0, 1}));
    Type(window, u"Tank");
    // Drops the "added" line that came when Save first stored the template.
    m_storeMessages.clear();
    InContext([&] { FrameNotify(Child(window, TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0); });
    EXPECT_EQ(m_storeMessages, (std::vector<std::string>{"replaced"}));
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0], Saved(TEMPLATES_TEXT_SAVED, u"\\Tank"));
    InContext([&] { EXPECT_FALSE(FrameIsValid(window)); });
    AccountTemplateDataSkill data = {};
    unsigned error = 0;
    // Reads the template back under its old name. Save put ACCT_SKILL_P1 there, so finding
    // ACCT_SKILL_S2 proves that the window's data took its place.
    ASSERT_EQ(AcctCliTemplateLoadSkill(m_world.store, IdOf(u"", u"Tank"), &data, &error), 1u);
    EXPECT_EQ(data.skill[0], ACCT_SKILL_S2);
}

TEST_F(TemplatesSaveTest, TypedFolderNamesSelectFolders) {
    Save(u"Builds\\one");
    Save(u"Builds\\Inner\\two");
    const uint32_t window = OpenSave();
    const uint32_t list = Child(window, TEMPLATES_SAVE_CHILD_LIST);
    // The closing backslash makes the text a folder name. The match ignores case, the folder
    // becomes the selection, and the edit is emptied, ready for the name of the template inside
    // it.
    Type(window, u"bUILDS\\");
    EXPECT_EQ(Selection(list), (TemplatesListSelection{DirOf(u"Builds"), 0}));
    EXPECT_EQ(Typed(window), u"");
    EXPECT_EQ(State(window, TEMPLATES_SAVE_CHILD_SAVE).first, 0u);
    EXPECT_EQ(State(window, TEMPLATES_SAVE_CHILD_OPEN).first, 1u);
    // Enter opens the selected folder.
    InContext([&] { FrameNotify(Child(window, TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0); });
    EXPECT_EQ(Path(list), u"\\Builds\\");
    // Two dots with a backslash pick the parent entry. They only select it: the list stays in
    // Builds until open is used, which is why the later save still lands there.
    Type(window, u"..\\");
    EXPECT_EQ(Selection(list), (TemplatesListSelection{0, 0}));
    EXPECT_EQ(Typed(window), u"");
    EXPECT_EQ(m_world.captions[Child(window, TEMPLATES_SAVE_CHILD_OPEN)], std::u16string(TextGet(TEMPLATES_TEXT_PARENT_FOLDER)));
    // A folder that is not there changes nothing.
    Type(window, u"Nowhere\\");
    EXPECT_EQ(Typed(window), u"Nowhere\\");
    // Saved in the folder entered.
    Type(window, u"three");
    Click(window, TEMPLATES_SAVE_CHILD_SAVE);
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0], Saved(TEMPLATES_TEXT_SAVED, u"\\Builds\\three"));
    // IdOf searches only directly in "Builds\", so this shows that the template went into the
    // folder that was entered and not into the root.
    EXPECT_NE(IdOf(u"Builds\\", u"three"), 0u);
}

TEST_F(TemplatesSaveTest, TypedNamesStayInsideTheTemplateFolder) {
    wchar root[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    ASSERT_TRUE(AcctCliTemplateGetTypePath(ACCOUNT_TEMPLATE_TYPE_SKILL, root, ACCOUNT_TEMPLATE_NAME_CHARS));
    std::string rootNative = OsTestNarrow(root);
    for (char& ch : rootNative)
        if (ch == '\\') ch = '/';
    // Three ways a typed name could point elsewhere: up one folder, from the root, and through a
    // forward slash. Each gets its own window.
    for (const char16_t* name : {u"..\\x", u"\\x", u"a/b"}) {
        SCOPED_TRACE(OsTestNarrow(name));
        const uint32_t window = OpenSave();
        Type(window, name);
        Click(window, TEMPLATES_SAVE_CHILD_SAVE);
    }
    EXPECT_EQ(m_world.chat.size(), 3u); // each reported
    // Walks the whole temporary folder and not just the template folder, so a file written beside
    // it would be found. Searching backwards from position 0 gives 0 exactly when the file's path
    // begins with the template folder's.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.Native())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(entry.path().string().rfind(rootNative, 0), 0u) << entry.path().string();
    }
}

TEST_F(TemplatesSaveTest, HeroEquipmentWaitsAndItsLeavingShowsTheNotice) {
    // Set before the window opens, because the window looks up the hero's inventory and asks for
    // its equipment while it is being created.
    m_world.inventory = 5;
    uint32_t window = 0;
    InContext([&] {
        // A request instead of finished data: the window is given only the type and the agent and
        // has to fetch the equipment itself. The name can be typed meanwhile, but save waits for
        // the record.
        const TemplatesOpenRequest open = {ACCOUNT_TEMPLATE_TYPE_EQUIP, TW_HERO};
        window = FrameCreate(0, 0, 3, TemplatesSaveProc, (uintptr_t)&open, u"Save");
    });
    EXPECT_EQ(m_world.requested, (std::vector<uint32_t>{5}));
    Type(window, u"Gear");
    EXPECT_EQ(State(window, TEMPLATES_SAVE_CHILD_SAVE).second, 0u); // not ready
    InContext([&] {
        CharCliHeroActive hero = {};
        hero.agent = TW_HERO;
        FrameBroadcastMsg(CHAR_UI_HERO_DEACTIVATED, (uintptr_t)&hero, nullptr);
        const uint32_t notice = Child(window, TEMPLATES_SAVE_CHILD_NOTICE);
        ASSERT_NE(notice, 0u);
        EXPECT_EQ(CtlTextGetColor(notice), TEMPLATES_NOTICE_COLOUR);
        EXPECT_TRUE(FrameHasClass(notice, UiCtlTipProc)) << "on the tooltip's background";
        // The record arriving afterwards is ignored: the source is gone.
        const ItemUiInventory ready = {5};
        FrameBroadcastMsg(UI_MSG_PVP_EQUIPMENT_READY, (uintptr_t)&ready, nullptr);
    });
    // A new name makes the window work out its buttons again, so a save that wrongly became ready
    // would show here.
    Type(window, u"Gear2");
    EXPECT_EQ(State(window, TEMPLATES_SAVE_CHILD_SAVE).second, 0u);
}

TEST_F(TemplatesSaveTest, HeroEquipmentBecomesReadyWithItsOwnRecord) {
    m_world.inventory = 5;
    // The record holds no items. An empty set is still a valid answer, and save turns on with it.
    m_world.record.count = 0;
    uint32_t window = 0;
    InContext([&] {
        const TemplatesOpenRequest open = {ACCOUNT_TEMPLATE_TYPE_EQUIP, TW_HERO};
        window = FrameCreate(0, 0, 3, TemplatesSaveProc, (uintptr_t)&open, u"Save");
    });
    Type(window, u"Gear");
    InContext([&] {
        // Another inventory's record is announced first. getPvpEquipment would answer 0 for 6, and
        // the window must go on waiting for 5.
        const ItemUiInventory other = {6};
        FrameBroadcastMsg(UI_MSG_PVP_EQUIPMENT_READY, (uintptr_t)&other, nullptr);
    });
    EXPECT_EQ(State(window, TEMPLATES_SAVE_CHILD_SAVE).second, 0u);
    InContext([&] {
        const ItemUiInventory ready = {5};
        FrameBroadcastMsg(UI_MSG_PVP_EQUIPMENT_READY, (uintptr_t)&ready, nullptr);
    });
    EXPECT_EQ(State(window, TEMPLATES_SAVE_CHILD_SAVE).second, 1u);
}

// ---- The manage window

class TemplatesManageTest : public TemplatesWindowsTest {
protected:
    // The parameter is the address of the type, not its value, and it points to this call's own
    // argument. The window must read it while it is being created.
    uint32_t OpenManage(uint32_t type) {
        uint32_t window = 0;
        InContext([&] {
            window = FrameCreate(0, 0, 4, TemplatesManageProc, (uintptr_t)&type, u"Manage");
            FrameSetRect(window, {0, 0}, {400, 400});
        });
        return window;
    }
    uint32_t Page(uint32_t window, int32_t page) {
        uint32_t frame = 0;
        InContext([&] { frame = CtlPageGetPageFrame(FrameGetChild(window, TEMPLATES_MANAGE_CHILD_PAGES), page); });
        return frame;
    }
    int32_t Current(uint32_t window) {
        // Starts from -1, which is no page, so a missing answer cannot pass for page 0.
        int32_t page = -1;
        InContext([&] { page = CtlPageGetCurrentPage(FrameGetChild(window, TEMPLATES_MANAGE_CHILD_PAGES)); });
        return page;
    }
    // Takes the frame that holds the button. The list and the buttons sit on a page and not
    // directly in the window, so tests pass what Page gives them.
    void Click(uint32_t frame, uint32_t code) {
        InContext([&] { CtlBtnClick(FrameGetChild(frame, code)); });
    }
    void Rename(uint32_t page, uint32_t templateId, const char16_t* name) {
        Select(FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST), {templateId, 1});
        // The selection was set by message, so the page is notified by hand before the click.
        // Rename does nothing while it is off, and then the dialog would not open.
        InContext([&] { FrameNotify(FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0); });
        Click(page, TEMPLATES_PAGE_CHILD_RENAME);
        InContext([&] {
            const uint32_t dialog = FrameGetChild(page, TEMPLATES_PAGE_CHILD_DIALOG);
            ASSERT_NE(dialog, 0u);
            const uint32_t edit = FrameGetChild(dialog, TEMPLATES_RENAME_CHILD_NAME);
            // Works on the dialog as typing would: the text is set, the change is notified, and
            // the dialog's own rename button is clicked. The dialog closes whether or not the
            // store accepts the name.
            CtlEditSetText(edit, name);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
            CtlBtnClick(FrameGetChild(dialog, TEMPLATES_RENAME_CHILD_RENAME));
        });
    }
    static std::u16string Kind() { return TemplatesGetKindName(0, ACCOUNT_TEMPLATE_TYPE_SKILL); }
};

TEST_F(TemplatesManageTest, OpensOnTheRequestedPage) {
    struct Case {
        uint32_t type;
        int32_t page;
    };
    // Among these types only 1 opens page 1. Types 2 and 0 open the first page, and so does 7,
    // which stands for a type the window does not know.
    for (const Case& c : {Case{2, 0}, Case{1, 1}, Case{0, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.type);
        const uint32_t window = OpenManage(c.type);
        EXPECT_EQ(Current(window), c.page);
        // The close button sits on the page, yet it must end the whole window.
        Click(Page(window, c.page), TEMPLATES_PAGE_CHILD_CLOSE);
        InContext([&] { EXPECT_FALSE(FrameIsValid(window)); });
    }
}

TEST_F(TemplatesManageTest, DeleteAsksNothingAndLeavesEveryList) {
    Save(u"old");
    Save(u"A\\x");
    const uint32_t window = OpenManage(0);
    const uint32_t page = Page(window, 0);
    // A second list with no tie to the window. It must lose the entry too, which shows that the
    // deletion reaches lists through the store.
    const uint32_t other = OpenList();
    const uint32_t id = IdOf(u"", u"old");
    auto state = [&](uint32_t code) {
        std::pair<unsigned, unsigned> s;
        InContext([&] { s = {FrameIsShown(FrameGetChild(page, code)), FrameIsEnabled(FrameGetChild(page, code))}; });
        return s;
    };
    using S = std::pair<unsigned, unsigned>;
    // Nothing selected: delete shown but off; rename off and does nothing.
    EXPECT_EQ(state(TEMPLATES_PAGE_CHILD_DELETE), (S{1, 0}));
    EXPECT_EQ(state(TEMPLATES_PAGE_CHILD_RENAME).second, 0u);
    Click(page, TEMPLATES_PAGE_CHILD_RENAME);
    InContext([&] { EXPECT_EQ(FrameGetChild(page, TEMPLATES_PAGE_CHILD_DIALOG), 0u); });
    // A folder: open folder instead.
    Press(FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST), Dir(DirOf(u"A")));
    EXPECT_EQ(state(TEMPLATES_PAGE_CHILD_DELETE).first, 0u);
    EXPECT_EQ(state(TEMPLATES_PAGE_CHILD_OPEN).first, 1u);
    // The template: delete at once.
    Press(FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST), Tpl(id));
    EXPECT_EQ(state(TEMPLATES_PAGE_CHILD_DELETE), (S{1, 1}));
    EXPECT_EQ(state(TEMPLATES_PAGE_CHILD_RENAME).second, 1u);
    Click(page, TEMPLATES_PAGE_CHILD_DELETE);
    ASSERT_EQ(m_world.chat.size(), 1u);
    // The chat line names the deleted template plainly as "old", without the leading backslash of
    // the save window's lines.
    EXPECT_EQ(m_world.chat[0], std::u16string(TextFormat(TEMPLATES_TEXT_DELETED, TEXT_PARAM_SEGMENT1, Kind().c_str(),
                                                         TEXT_PARAM_STR1 + 1, u"old")));
    for (uint32_t list : {FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST), other})
        for (uint32_t code : Codes(list)) EXPECT_NE(code, Tpl(id));
    // The selection went with the template, so delete must be off again even though nothing else
    // was pressed.
    EXPECT_EQ(state(TEMPLATES_PAGE_CHILD_DELETE).second, 0u);
}

TEST_F(TemplatesManageTest, RenameRefusesAnExistingNameAndStaysInTheFolder) {
    Save(u"first");
    Save(u"second");
    const uint32_t window = OpenManage(0);
    const uint32_t page = Page(window, 0);
    const uint32_t first = IdOf(u"", u"first");
    Rename(page, first, u"second");
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0], std::u16string(TextFormat(TEMPLATES_TEXT_RENAME_FAILED, TEXT_PARAM_SEGMENT1, Kind().c_str(),
                                                         TEXT_PARAM_STR1 + 1, u"first")));
    InContext([&] { EXPECT_EQ(FrameGetChild(page, TEMPLATES_PAGE_CHILD_DIALOG), 0u); });
    // The refused rename must leave the old template in place under its old name.
    EXPECT_NE(IdOf(u"", u"first"), 0u);
    Rename(page, first, u"..\\third");
    ASSERT_EQ(m_world.chat.size(), 2u);
    // The report gives the old name as it was and the new one as typed, behind a backslash. The
    // text alone does not say where the file lies, so the walk over the folder checks that.
    EXPECT_EQ(m_world.chat[1], std::u16string(TextFormat(TEMPLATES_TEXT_RENAMED, TEXT_PARAM_SEGMENT1, Kind().c_str(),
                                                         TEXT_PARAM_STR1 + 1, u"first", TEXT_PARAM_STR1 + 2,
                                                         u"\\..\\third")));
    wchar root[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    ASSERT_TRUE(AcctCliTemplateGetTypePath(ACCOUNT_TEMPLATE_TYPE_SKILL, root, ACCOUNT_TEMPLATE_NAME_CHARS));
    std::string rootNative = OsTestNarrow(root);
    for (char& ch : rootNative)
        if (ch == '\\') ch = '/';
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.Native()))
        if (entry.is_regular_file()) EXPECT_EQ(entry.path().string().rfind(rootNative, 0), 0u) << entry.path().string();
}
