// TemplatesStorageMenuTest.cpp: the templates menu over a recording drop menu: the entries offered by type
// and character and which are disabled (an open window, load on an explorable map), the refresh of an open
// list when a window of its type is asked for or closed and not when the same agent or type is set again,
// and the broadcast each entry sends.
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// What the drop menu was told: entries added ({entry, enabled}) and refreshes.
struct TemplatesMenuWorld {
    // Kept in the order the menu adds them; the tests compare the whole list, so a changed order
    // fails as much as a wrong entry.
    std::vector<std::pair<uint32_t, bool>> entries;
    unsigned clears = 0;
    std::vector<uint32_t> refreshed; // template types the store was asked to list again
    uint32_t mapKind = 0;
};
// The recording proc and the plain function pointers in the calls carry no state of their own, so
// they reach the running fixture's world through this pointer.
TemplatesMenuWorld* s_templatesMenu;

// Takes the place of the drop menu's own proc and passes nothing on. Messages that come while no
// world is set are dropped.
int32_t TemplatesRecordingMenu(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    if (!s_templatesMenu) return 0;
    switch (hdr->msgId) {
    case UI_CTL_DROP_MENU_MSG_ADD:
    case UI_CTL_DROP_MENU_MSG_ADD_DISABLED:
        // Both add messages carry the same spec, so the enabled flag comes from the message id
        // alone.
        s_templatesMenu->entries.push_back({((const UiCtlDropMenuEntrySpec*)msg)->userValue,
                                   hdr->msgId == UI_CTL_DROP_MENU_MSG_ADD});
        return 0;
    case UI_CTL_DROP_MENU_MSG_CLEAR: ++s_templatesMenu->clears; return 0;
    default: return 0;
    }
}

using TemplatesEntries = std::vector<std::pair<uint32_t, bool>>;
constexpr uint32_t TM_CODE = TEMPLATES_MENU_ENTRY_CODE, TM_LOAD = TEMPLATES_MENU_ENTRY_LOAD,
                   TM_MANAGE = TEMPLATES_MENU_ENTRY_MANAGE, TM_SAVE = TEMPLATES_MENU_ENTRY_SAVE;
constexpr uint32_t TM_SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL, TM_EQUIP = ACCOUNT_TEMPLATE_TYPE_EQUIP,
                   TM_NONE = ACCOUNT_TEMPLATE_TYPES;

// Fixture with two frames: m_frame is the menu under test, whose child 0 runs the recording proc,
// and m_view plays the game view, answering the is-open query from m_open and writing each open
// request to m_sent. Set m_open and m_world.mapKind before Open, since the entries depend on them.
class TemplatesMenuTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_templatesMenu = &m_world;
        TemplatesMenuCalls calls = {};
        calls.menuProc = TemplatesRecordingMenu;
        calls.refreshTemplates = [](uint32_t type) { s_templatesMenu->refreshed.push_back(type); };
        calls.mapKind = [] { return s_templatesMenu->mapKind; };
        // Installed before a test can call Make, so that the menu finds the recording proc when it
        // creates its drop menu.
        TemplatesMenuSetCallsForTest(&calls);
        InContext([this] {
            // The game view's answers: which template windows are open; and what the entries broadcast.
            m_view = Create();
            FrameSubscribeMsg(m_view, UI_MSG_TEMPLATES_DIALOG_IS_OPEN);
            // The answer goes back through the pointer inside the query, not through the handler's
            // result argument.
            On(m_view, UI_MSG_TEMPLATES_DIALOG_IS_OPEN, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const UiMsgTemplateShown* query = (const UiMsgTemplateShown*)msg;
                *query->shown = m_open.count(query->kind) ? 1 : 0;
                return 0;
            });
            for (uint32_t id : {UI_MSG_TEMPLATES_OPEN_LOAD, UI_MSG_TEMPLATES_OPEN_SAVE, UI_MSG_TEMPLATES_OPEN_MANAGE,
                                UI_MSG_TEMPLATES_OPEN_CODE}) {
                FrameSubscribeMsg(m_view, id);
                // The id is captured by value because the loop variable is gone when the handler
                // runs.
                On(m_view, id, [this, id](const FrameMsgHdr*, uintptr_t msg, void*) {
                    const uint32_t* words = (const uint32_t*)msg;
                    if (id == UI_MSG_TEMPLATES_OPEN_CODE) {
                        // This request is a struct with pointers, so it is flattened while they
                        // are valid. The code is noted by its count, which includes the
                        // terminator: an empty code counts 1. The name is noted only as present or
                        // not.
                        const TemplatesOpenCode* code = (const TemplatesOpenCode*)msg;
                        m_sent.push_back({id, code->agent, code->templateType, code->code->Count(),
                                          code->name ? 1u : 0u});
                    } else if (id == UI_MSG_TEMPLATES_OPEN_MANAGE) {
                        // One word only: the rebuild test broadcasts a one-word record for this
                        // id, and a second read would run past its end.
                        m_sent.push_back({id, words[0]});
                    } else {
                        // Load and save requests put the type first and the agent second, the
                        // reverse of the code request.
                        m_sent.push_back({id, words[0], words[1]});
                    }
                    return 0;
                });
            }
        });
    }
    void TearDown() override {
        // The frames go while the world and the calls are still in place, so messages sent as they
        // are destroyed still find both. m_frame is 0 if the test never called Make.
        InContext([this] {
            if (m_frame) FrameDestroy(m_frame);
            FrameDestroy(m_view);
        });
        TemplatesMenuSetCallsForTest(nullptr);
        s_templatesMenu = nullptr;
        FrameTest::TearDown();
    }
    // Replaces the menu of an earlier call, so a table of cases can start each one from a fresh
    // frame.
    void Make(uint32_t type, uint32_t agent) {
        InContext([&] {
            if (m_frame) FrameDestroy(m_frame);
            m_frame = FrameCreate(0, 256, 0, TemplatesStorageMenuProc, 0, u"SaveLoad");
            FrameSendMsg(m_frame, TEMPLATES_MENU_MSG_SET_TYPE, type, nullptr);
            FrameSendMsg(m_frame, TEMPLATES_MENU_MSG_SET_AGENT, agent, nullptr);
        });
        // Setting type and agent may itself clear the list; counting starts after that.
        m_world.clears = 0;
    }
    // The drop menu opens: the entries the menu adds.
    TemplatesEntries Open() {
        m_world.entries.clear();
        // Notifies in the name of the drop menu, child 0, as if it had just been opened. The menu
        // fills it during this call, so the entries can be returned at once.
        InContext([&] { FrameNotify(FrameGetChild(m_frame, 0), UI_CTL_DROP_MENU_NOTIFY_FILL, 0, 0); });
        return m_world.entries;
    }
    // Goes straight to the notification, so the entry need not have been listed or enabled before.
    void Pick(uint32_t entry) {
        InContext([&] { FrameNotify(FrameGetChild(m_frame, 0), UI_CTL_DROP_MENU_NOTIFY_PICKED, entry, 0); });
    }
    void Send(unsigned msgId, uint32_t value) {
        InContext([&] { FrameSendMsg(m_frame, msgId, value, nullptr); });
    }
    template <typename T> void Broadcast(uint32_t msgId, const T& record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)&record, nullptr); });
    }

    TemplatesMenuWorld m_world;
    std::set<uint32_t> m_open; // open template windows
    // One inner list per request: the message id first, then the fields in the order the handler
    // above reads them.
    std::vector<std::vector<uint32_t>> m_sent;
    uint32_t m_view = 0, m_frame = 0;
};

} // namespace

TEST_F(TemplatesMenuTest, TheEntriesByTypeAgentAndWhatIsOpen) {
    struct Case {
        const char* name;
        uint32_t type, agent;
        std::set<uint32_t> open;
        uint32_t mapKind;
        TemplatesEntries entries;
    };
    const Case cases[] = {
        {"equipment without an agent", TM_EQUIP, 0, {}, 0, {{TM_MANAGE, true}, {TM_CODE, true}}},
        {"equipment of a character", TM_EQUIP, 5, {}, 0, {{TM_LOAD, true}, {TM_SAVE, true}, {TM_MANAGE, true}, {TM_CODE, true}}},
        {"skills of a character", TM_SKILL, 5, {}, 0, {{TM_LOAD, true}, {TM_SAVE, true}, {TM_MANAGE, true}, {TM_CODE, true}}},
        {"no type", TM_NONE, 5, {}, 0, {{TM_MANAGE, true}}},
        {"the skill save window open: a skill menu's save is off", TM_SKILL, 5, {GM_INT_TEMPLATES_SAVE_SKILL}, 0,
         {{TM_LOAD, true}, {TM_SAVE, false}, {TM_MANAGE, true}, {TM_CODE, true}}},
        {"the skill save window open: an equipment menu's save is on", TM_EQUIP, 5, {GM_INT_TEMPLATES_SAVE_SKILL}, 0,
         {{TM_LOAD, true}, {TM_SAVE, true}, {TM_MANAGE, true}, {TM_CODE, true}}},
        {"the manager and the equipment load window open", TM_EQUIP, 5,
         {GM_INT_TEMPLATES_MANAGE, GM_INT_TEMPLATES_LOAD_EQUIP}, 0,
         {{TM_LOAD, false}, {TM_SAVE, true}, {TM_MANAGE, false}, {TM_CODE, true}}},
        {"code is asked of window 0 for both types", TM_SKILL, 0, {GM_INT_TEMPLATES_CODE_EQUIP}, 0,
         {{TM_MANAGE, true}, {TM_CODE, false}}},
        {"load is off on an explorable map", TM_SKILL, 5, {}, 1,
         {{TM_LOAD, false}, {TM_SAVE, true}, {TM_MANAGE, true}, {TM_CODE, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_open = c.open;
        m_world.mapKind = c.mapKind;
        m_world.refreshed.clear();
        Make(c.type, c.agent);
        EXPECT_EQ(Open(), c.entries);
        // Exactly one listing request is expected over Make and Open together, for the menu's own
        // type, and none without a type.
        EXPECT_EQ(m_world.refreshed, c.type == TM_NONE ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.type});
    }
}

// One skill menu is kept through all steps and its list stays open, since no close is ever sent.
TEST_F(TemplatesMenuTest, AnOpenListIsRebuiltOnlyWhenSomethingOfItsTypeChanged) {
    Make(TM_SKILL, 5);
    Open();
    struct Step {
        const char* name;
        unsigned msgId; // a message to the menu, or a broadcast
        std::vector<uint32_t> record;
        bool cleared;
    };
    // The steps build on each other: the agent goes from 5 to 6 to 0 while the type stays skill.
    // Moving the first step after "another agent" would turn it into a real change.
    const Step steps[] = {
        {"the same agent", TEMPLATES_MENU_MSG_SET_AGENT, {5}, false},
        {"the same type", TEMPLATES_MENU_MSG_SET_TYPE, {TM_SKILL}, false},
        {"another agent", TEMPLATES_MENU_MSG_SET_AGENT, {6}, true},
        {"no agent", TEMPLATES_MENU_MSG_SET_AGENT, {0}, true},
        {"a skill load window asked for", UI_MSG_TEMPLATES_OPEN_LOAD, {TM_SKILL, 5}, true},
        {"an equipment load window asked for", UI_MSG_TEMPLATES_OPEN_LOAD, {TM_EQUIP, 5}, false},
        {"an equipment save window asked for", UI_MSG_TEMPLATES_OPEN_SAVE, {TM_EQUIP, 5}, false},
        {"a skill save window asked for", UI_MSG_TEMPLATES_OPEN_SAVE, {TM_SKILL, 5}, true},
        {"the manager asked for", UI_MSG_TEMPLATES_OPEN_MANAGE, {TM_EQUIP}, true},
        {"the skill code window closed", UI_MSG_TEMPLATES_DIALOG_CLOSE, {GM_INT_TEMPLATES_CODE_SKILL}, true},
        {"the equipment save window closed", UI_MSG_TEMPLATES_DIALOG_CLOSE, {GM_INT_TEMPLATES_SAVE_EQUIP}, false},
        {"the manager closed", UI_MSG_TEMPLATES_DIALOG_CLOSE, {GM_INT_TEMPLATES_MANAGE}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        m_world.clears = 0;
        // The id's value tells the two kinds apart: below 0x10000000 it is a message to the menu
        // with the first word as its value, otherwise a broadcast whose record is the word list
        // itself.
        if (s.msgId < 0x10000000)
            Send(s.msgId, s.record[0]);
        else
            InContext([&] { FrameBroadcastMsg(s.msgId, (uintptr_t)s.record.data(), nullptr); });
        // Checks only whether the list was cleared, not how often.
        EXPECT_EQ(m_world.clears != 0, s.cleared);
    }
    // The code window's request names its type second.
    for (uint32_t type : {TM_EQUIP, TM_SKILL}) {
        m_world.clears = 0;
        TArray<wchar> code;
        // The view's handler counts this array, so the record needs a real one, here holding just
        // the terminator. That pointer is also why this request is not in the table of plain
        // words.
        code.Add(u'\0');
        const TemplatesOpenCode record = {5, type, &code, nullptr};
        Broadcast(UI_MSG_TEMPLATES_OPEN_CODE, record);
        EXPECT_EQ(m_world.clears != 0, type == TM_SKILL);
    }
}

// The picks run without opening the list, and m_sent must hold the four requests in the order
// picked. The menu's agent 9 and type have to appear in each request that carries them.
TEST_F(TemplatesMenuTest, EachEntryAsksTheGameViewForItsWindow) {
    Make(TM_EQUIP, 9);
    Pick(TM_CODE);
    Pick(TM_LOAD);
    Pick(TM_MANAGE);
    Pick(TM_SAVE);
    const std::vector<std::vector<uint32_t>> expected = {
        {UI_MSG_TEMPLATES_OPEN_CODE, 9, TM_EQUIP, 1, 0}, // an empty code text, no name
        {UI_MSG_TEMPLATES_OPEN_LOAD, TM_EQUIP, 9},
        {UI_MSG_TEMPLATES_OPEN_MANAGE, TM_EQUIP},
        {UI_MSG_TEMPLATES_OPEN_SAVE, TM_EQUIP, 9},
    };
    EXPECT_EQ(m_sent, expected);
}
