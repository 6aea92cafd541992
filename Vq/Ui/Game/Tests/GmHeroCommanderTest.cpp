// GmHeroCommanderTest.cpp: the hero commander slots (kept while numbers close up, no eighth slot, the sync
// after a map change reopening visible dialogs), the hero commander dialog (title, mode buttons, the target
// button's states and presses) and the pet commander (locking and releasing with the aggressive button,
// its enabled state, the pet's messages) over a scripted character module and party.
#include "Vq/Ui/Game/GmHeroCommander.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmAgentCommander.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/Game/GmSkLocal.h"
#include "Vq/Ui/Game/Tests/GmFightHudQuiet.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The first two are player ids, as found in an owned member's owner field. CMD_CONTROLLED is an
// agent id, so its 1 must not be compared with them.
constexpr uint32_t CMD_PLAYER = 3, CMD_OTHER_PLAYER = 4, CMD_CONTROLLED = 1;

// The party, the character module's records and the player's target as the commanders see them.
// The callbacks read it live, but a change alone reaches no open dialog: a test must also
// broadcast the matching message.
struct CmdWorld {
    // In party order. A hero's number is his place among the local player's heroes in this list,
    // so the order in which tests fill it matters.
    std::vector<PartyOwnedMember> owned;
    std::map<uint32_t, CharCliHeroActive> active; // by agent
    std::map<uint32_t, CharCliPetRecord> pets;    // by agent
    std::map<uint32_t, uint32_t> bundles;         // agent -> item
    std::set<uint32_t> enemies, visiblePrefs;
    uint32_t mapKind = 1, target = 0;
    // Requests to the server as text, beginning with the request's number: "21 111 2" sets agent
    // 111 to mode 2, "22 111 60" locks it on agent 60, "23 111" makes it drop its bundle and "46"
    // drops the player's own.
    std::vector<std::string> sent;
};
CmdWorld* s_cmd;
// Filled by CmdListener, which as a plain frame procedure has no fixture to write to. It outlives
// a test, so SetUp clears it, and tests clear it again before the step they want to watch.
std::vector<std::string> s_cmdBroadcasts;
unsigned s_cmdErrors;

// Hero h of the local player is agent 100 + h; agent 100 + h's record names hero h.
constexpr uint32_t HeroAgent(uint32_t hero) {
    return 100 + hero;
}

// Answers 0 to everything and creates nothing, so that a doll in a dialog needs no model.
int32_t CmdQuietDoll(const FrameMsgHdr*, uintptr_t, void*) {
    return 0;
}

// Writes down the messages the commanders broadcast, as the id in hex and the first word of the
// payload in decimal: "1000018b 112" is message 0x1000018b about agent 112. Whatever comes below
// FRAME_MSG_EX or without a payload goes to the base procedure, which the frame needs for its own
// life.
int32_t CmdListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId >= FRAME_MSG_EX && msg) {
        const uint32_t word = *(const uint32_t*)msg;
        char line[48];
        snprintf(line, sizeof line, "%x %u", hdr->msgId, word);
        s_cmdBroadcasts.push_back(line);
        // Plays the part that knows the pets' numbers. The 2 given here is the number expected in
        // the pet dialog's title.
        if (hdr->msgId == GM_PET_COMMANDER_UI_NUMBER && result) *(uint32_t*)result = 2;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Error lines of the commanders (the fixture has no string files, so decoding titles logs its own).
unsigned CmdCountErrors(unsigned severity, const wchar* line) {
    if (severity == LOG_ERROR && line && line[0] == u'G' && line[1] == u'm') ++s_cmdErrors;
    return 0;
}

// The commanders' way to the rest of the game, led to s_cmd. Lookups that find nothing answer with
// null, false or 0, and the actions are written to the sent list without changing the world, so a
// test has to play the server's reply itself.
GmCommanderCalls CmdCalls() {
    GmCommanderCalls calls = {};
    calls.playerId = [] { return CMD_PLAYER; };
    calls.ownedCount = [] { return (unsigned)s_cmd->owned.size(); };
    calls.owned = [](unsigned i) -> const PartyOwnedMember* { return i < s_cmd->owned.size() ? &s_cmd->owned[i] : nullptr; };
    calls.mapKind = [] { return s_cmd->mapKind; };
    // A hero has an agent just while his active record exists. One who is merely listed in the
    // party gives 0.
    calls.heroAgent = [](uint32_t hero) { return s_cmd->active.count(HeroAgent(hero)) ? HeroAgent(hero) : 0u; };
    calls.heroActive = [](uint32_t agent) -> const CharCliHeroActive* {
        // Points into the map, so the record can be changed in place and the commander sees it at
        // its next call. Erasing the entry ends the pointer's life.
        auto it = s_cmd->active.find(agent);
        return it == s_cmd->active.end() ? nullptr : &it->second;
    };
    calls.petInfo = [](uint32_t agent, CharCliPetRecord* out) {
        auto it = s_cmd->pets.find(agent);
        if (it == s_cmd->pets.end()) return false;
        *out = it->second;
        return true;
    };
    // Looks before indexing, because operator[] on a map would add an empty bundle for the agent.
    calls.bundle = [](uint32_t agent) { return s_cmd->bundles.count(agent) ? s_cmd->bundles[agent] : 0u; };
    calls.controlledAgent = [] { return CMD_CONTROLLED; };
    // No real names exist here. Each kind of text has its own id with the agent or item as number,
    // so the tests can build the same coded string with Text and tell names, items and professions
    // apart.
    calls.agentName = [](uint32_t agent) { return TextFormat(1, TEXT_PARAM_NUM1, agent); };
    calls.itemName = [](uint32_t item) { return TextFormat(2, TEXT_PARAM_NUM1, item); };
    calls.professions = [](uint32_t agent) { return TextFormat(3, TEXT_PARAM_NUM1, agent); };
    calls.setAiMode = [](uint32_t agent, uint32_t mode) { s_cmd->sent.push_back("21 " + std::to_string(agent) + " " + std::to_string(mode)); };
    calls.setTarget = [](uint32_t agent, uint32_t target) { s_cmd->sent.push_back("22 " + std::to_string(agent) + " " + std::to_string(target)); };
    calls.heroDropBundle = [](uint32_t agent) { s_cmd->sent.push_back("23 " + std::to_string(agent)); };
    calls.dropBundle = [] { s_cmd->sent.push_back("46"); };
    calls.currentTarget = [] { return s_cmd->target; };
    // Any agent but 0 exists, so the tests may use targets such as 60 without a record for them.
    calls.agentExists = [](uint32_t agent) { return agent != 0; };
    calls.isEnemy = [](uint32_t agent) { return s_cmd->enemies.count(agent) != 0; };
    calls.windowVisible = [](uint32_t pref) { return s_cmd->visiblePrefs.count(pref) != 0; };
    return calls;
}

// The dialogs' status bars, effects strips and skill bar follow no agent here.
void CmdQuietNeighbours() {
    GmAgentStatusCalls status = {};
    status.validate = status.charExists = [](uint32_t) { return false; };
    status.charFlags = status.agentType = status.colorIndex = status.teamToken = status.playerAgent = [](uint32_t) { return 0u; };
    status.allegiance = [](uint32_t) { return 7u; };
    status.nameColor = [](uint32_t) { return 0xFFFFFFFFu; };
    status.health = status.energy = [](uint32_t, AvStatRecord* s) { *s = {}; };
    status.selectTarget = status.selectManual = status.mapKind = status.missionFlags = status.controlledAgent = [] { return 0u; };
    status.selectSetManual = [](uint32_t) {};
    status.isObserver = status.mobileHud = status.keyAction148Held = [] { return false; };
    status.sendMsg35 = [](uint8_t, uint32_t) {};
    status.partyHasPlayer = status.partyPlayerReady = [](uint32_t) { return false; };
    GmAgentStatusSetCallsForTest(&status);
    GmFightHudQuietCalls();
}

// Sets up the scripted modules, a frame that owns the dialogs and a listener for the commanders'
// broadcasts. The usual course is to Join a hero to the world, tell the commanders with Added,
// open a dialog and then broadcast what the server would send.
class GmHeroCommanderTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // Comes before the frames and calls, as the scripted functions read s_cmd without checking
        // it.
        s_cmd = &m_world;
        s_cmdBroadcasts.clear();
        s_cmdErrors = 0;
        StandInSetRecorder([](const char*, const char*) {});
        GmContextCreate();
        const GmCommanderCalls calls = CmdCalls();
        GmCommanderSetCallsForTest(&calls);
        // Starts from the default calls and replaces those that would reach for characters, models
        // or inventory, so the members not named below keep their defaults.
        m_dollCalls = GmAgentDollDefaultCalls();
        m_dollCalls.dollProc = CmdQuietDoll;
        m_dollCalls.controlled = [] { return CMD_CONTROLLED; };
        m_dollCalls.controlledAppearance = [] { return 0u; };
        m_dollCalls.charRecord = [](uint32_t) { return 0u; };
        m_dollCalls.heroModel = [](uint32_t, uint32_t* hero) {
            *hero = 0;
            return (HComposite) nullptr;
        };
        m_dollCalls.petModel = [](uint32_t) { return (HComposite) nullptr; };
        m_dollCalls.viewModel = [](uint32_t) { return (HComposite) nullptr; };
        m_dollCalls.ownGuildCape = []() -> const GmDollDyeRecord* { return nullptr; };
        m_dollCalls.displayFlags = [] { return 0u; };
        m_dollCalls.inventory = [](uint32_t) { return 0u; };
        m_dollCalls.mapKind = [] { return 1u; };
        m_dollCalls.missionFlags = [] { return 0u; };
        m_dollCalls.agentName = [](uint32_t) { return (const wchar*)nullptr; };
        GmAgentDollSetCallsForTest(&m_dollCalls);
        CmdQuietNeighbours();
        LogAddHandler(CmdCountErrors);
        InContext([this] {
            m_owner = Create();
            // Created under the root and not under m_owner, so the listener is still there when
            // the dialogs' owner is destroyed.
            m_listener = FrameCreate(0, 0, 7, CmdListener, 0, nullptr);
            // The listener hears just the ids it is subscribed to. A broadcast under another id
            // doesn't show in s_cmdBroadcasts, so a new message needs a place in this list before
            // a test can expect it.
            for (uint32_t id : {GM_COMMANDER_UI_CLOSED, GM_COMMANDER_UI_OPENED, GM_COMMANDER_UI_RETITLE, GM_COMMANDER_UI_OPEN,
                                GM_PET_COMMANDER_UI_NUMBER, GM_PET_COMMANDER_UI_CLOSED, GM_PET_COMMANDER_UI_OPENED})
                FrameSubscribeMsg(m_listener, id);
        });
    }
    void TearDown() override {
        InContext([this] {
            // The owner goes before the listener, and both before the calls are put back and s_cmd
            // is cleared, since a closing dialog still broadcasts and may ask the scripted
            // modules.
            FrameDestroy(m_owner);
            FrameDestroy(m_listener);
        });
        LogRemoveHandler(CmdCountErrors);
        GmAgentDollSetCallsForTest(nullptr);
        GmAgentStatusSetCallsForTest(nullptr);
        GmEffectSetCallsForTest(nullptr);
        GmSkSetCallsForTest(nullptr);
        GmCommanderSetCallsForTest(nullptr);
        GmContextDestroy();
        StandInSetRecorder(nullptr);
        s_cmd = nullptr;
        FrameTest::TearDown();
    }
    // Hero h of owner joins the party (an active record for the local player's).
    void Join(uint32_t hero, uint32_t owner = CMD_PLAYER) {
        m_world.owned.push_back({HeroAgent(hero), owner, hero, {0, 0}, 0});
        if (owner == CMD_PLAYER) m_world.active[HeroAgent(hero)] = {HeroAgent(hero), hero, 0, 0, 0, 0, 0, 0, 0};
    }
    // Takes the hero out of the party and the records. GmHeroCommanderOnHeroRemoved must follow,
    // because the remaining heroes are renumbered from the party as it is then.
    void Leave(uint32_t hero) {
        std::erase_if(m_world.owned, [&](const PartyOwnedMember& m) { return m.hero == hero; });
        m_world.active.erase(HeroAgent(hero));
    }
    // Null means that the hero got no slot. Otherwise the record belongs to the commanders'
    // context, so it should be read before the hero is removed.
    const GmCommanderRecord* Added(uint32_t hero) {
        const GmCommanderRecord* record = nullptr;
        InContext([&] { record = GmHeroCommanderOnHeroAdded(hero); });
        return record;
    }
    // {slot, number} of each hero, or {-1, -1} without a slot.
    std::vector<std::pair<int, int>> Slots(std::initializer_list<uint32_t> heroes) {
        std::vector<std::pair<int, int>> slots;
        for (uint32_t hero : heroes) {
            const GmCommanderRecord* record = GmHeroCommanderGet(hero);
            slots.push_back(record ? std::pair<int, int>{(int)record->slotIndex, (int)record->rosterIndex} : std::pair<int, int>{-1, -1});
        }
        return slots;
    }
    uint32_t MakeDialog(FrameProc proc, uintptr_t param = 0) {
        uint32_t dialog = 0;
        InContext([&] {
            // Each dialog gets a child code of its own, 19, 20 and so on, so that several can
            // stand under m_owner in one test.
            dialog = FrameCreate(m_owner, 0x20, 19 + m_dialogs++, proc, param, nullptr);
            FrameAddClass(dialog, UiCtlDlgProc, 0);
            FrameSetRect(dialog, {100, 100}, {300, 90});
        });
        return dialog;
    }
    uint32_t HeroDialog(uint32_t agent) {
        const uint32_t dialog = MakeDialog(GmAgentCommanderProc);
        // The agent goes in by address and the dialog takes it up during the call. Up to here the
        // dialog commands nobody.
        InContext([&] { FrameSendMsg(dialog, GM_COMMANDER_MSG_AGENT, (uintptr_t)&agent, nullptr); });
        return dialog;
    }
    uint32_t InContextChild(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    GmCommanderButtonState State(uint32_t dialog, uint32_t code) {
        // 99 is no image or tip that the tests expect, so a missing button or an unanswered
        // message shows up as a mismatch instead of passing for image 0.
        GmCommanderButtonState state = {99, false, 99};
        InContext([&] { FrameSendMsg(FrameGetChild(dialog, code), GM_COMMANDER_BTN_MSG_GET_STATE, 0, &state); });
        return state;
    }
    void Click(uint32_t dialog, uint32_t code) {
        InContext([&] { CtlBtnClick(FrameGetChild(dialog, code)); });
    }
    // Hands over the record's address, so T has to be the very type the receivers read for this
    // message. The record needs to live no longer than the broadcast, which allows temporaries.
    template <typename T> void Broadcast(uint32_t msgId, const T& record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)&record, nullptr); });
    }
    std::u16string Title(uint32_t dialog) {
        std::u16string title;
        InContext([&] {
            const wchar* text = nullptr;
            FrameSendMsg(dialog, GM_COMMANDER_MSG_GET_TITLE, 0, &text);
            // A missing title becomes the word null, which keeps it apart from an empty one in a
            // failure's output.
            title = text ? text : u"null";
        });
        return title;
    }
    template <typename... A> std::u16string Text(unsigned id, A... args) {
        std::u16string text;
        InContext([&] { text = TextFormat(id, args...); });
        return text;
    }
    std::u16string Name(uint32_t agent) { return Text(1, TEXT_PARAM_NUM1, agent); }

    CmdWorld m_world;
    GmAgentDollCalls m_dollCalls;
    uint32_t m_owner = 0, m_listener = 0, m_dialogs = 0;
};

} // namespace

TEST_F(GmHeroCommanderTest, HeroesKeepTheirSlotsWhileTheirNumbersCloseUp) {
    Join(11);
    // Stands between heroes 11 and 12 in the party. If he were counted, hero 12 would get number 2
    // instead of 1.
    Join(50, CMD_OTHER_PLAYER); // another player's hero neither counts nor gets a slot
    Join(12);
    Join(13);
    for (uint32_t hero : {11u, 12u, 13u}) ASSERT_NE(Added(hero), nullptr);
    EXPECT_EQ(Slots({11, 12, 13}), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(Added(50), nullptr);
    EXPECT_EQ(s_cmdErrors, 1u);

    Leave(11);
    s_cmdBroadcasts.clear();
    InContext([] { GmHeroCommanderOnHeroRemoved(11); });
    // Hero 11's slot is empty while 12 and 13 keep slots 1 and 2. Only their numbers move up, from
    // 1 and 2 to 0 and 1.
    EXPECT_EQ(Slots({11, 12, 13}), (std::vector<std::pair<int, int>>{{-1, -1}, {1, 0}, {2, 1}}));
    // One message for each hero whose number changed, carrying the agent and not the hero id, so
    // that open dialogs can renew their titles.
    EXPECT_EQ(s_cmdBroadcasts, (std::vector<std::string>{"1000018b 112", "1000018b 113"}));
    EXPECT_EQ(GmHeroCommanderGetBySlot(0), nullptr);

    // A newcomer takes the free slot, and with it slot 0's dialog row and hot key.
    Join(14);
    ASSERT_NE(Added(14), nullptr);
    // Slot and number part ways here: hero 14 takes the lowest free slot, 0, but is last in the
    // party and so has number 2.
    EXPECT_EQ(Slots({14}), (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(GmContextGet()->commanderSlots[0], 14u);
    std::vector<uint32_t> order;
    // The iterator starts at 0 and walks the slots, not the party, which is why the newcomer in
    // slot 0 comes first.
    unsigned it = 0;
    while (const GmCommanderRecord* record = GmHeroCommanderEnum(&it)) order.push_back(record->heroId);
    EXPECT_EQ(order, (std::vector<uint32_t>{14, 12, 13}));

    // A hero without slot leaving changes nothing.
    s_cmdBroadcasts.clear();
    InContext([] { GmHeroCommanderOnHeroRemoved(77); });
    EXPECT_TRUE(s_cmdBroadcasts.empty());
    EXPECT_EQ(GmContextGet()->commanders.Count(), 3u);
}

TEST_F(GmHeroCommanderTest, AnEighthHeroGetsNoSlotAndEverySlotHoldsOneHero) {
    for (uint32_t hero = 1; hero <= 8; ++hero) Join(hero);
    for (uint32_t hero = 1; hero <= 7; ++hero) ASSERT_NE(Added(hero), nullptr);
    // Hero 8 is a genuine party member of the local player, so the full table is the sole reason
    // for the refusal and the Error line.
    EXPECT_EQ(Added(8), nullptr);
    EXPECT_EQ(s_cmdErrors, 1u);
    EXPECT_EQ(GmContextGet()->commanders.Count(), DLG_AGENT_COMMANDERS);
    for (uint32_t slot = 0; slot < DLG_AGENT_COMMANDERS; ++slot) {
        const GmCommanderRecord* record = GmHeroCommanderGetBySlot(slot);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->heroId, slot + 1);
    }
    // Added twice keeps the slot.
    EXPECT_EQ(Added(3)->slotIndex, 2u);
    // Slots run from 0 to 6. Asking past them gives null.
    EXPECT_EQ(GmHeroCommanderGetBySlot(7), nullptr);
}

TEST_F(GmHeroCommanderTest, SyncFreesGoneHeroesKeepsSlotsAndReopensVisibleDialogs) {
    for (uint32_t hero : {11u, 12u, 13u}) Join(hero);
    for (uint32_t hero : {11u, 12u, 13u}) Added(hero);
    // After the map change: 11 is gone, 15 came, the party lists 13 first.
    m_world.owned.clear();
    m_world.active.clear();
    // The party is rebuilt in another order to show that slots go by hero: 13 and 12 keep slots 2
    // and 1 while their numbers become 0 and 1, and 15 takes slot 0, which hero 11 left.
    for (uint32_t hero : {13u, 12u, 15u}) Join(hero);
    // The window preference is 54 plus the slot. Slot 1's would be 55, so hero 12's dialog is not
    // to be opened again.
    m_world.visiblePrefs = {54, 56}; // slots 0 and 2
    s_cmdBroadcasts.clear();
    InContext([] { GmHeroCommanderSync(); });
    EXPECT_EQ(Slots({11, 12, 13, 15}), (std::vector<std::pair<int, int>>{{-1, -1}, {1, 1}, {2, 0}, {0, 2}}));
    // The messages come in party order, 13 before 15, and carry the hero id here, unlike the
    // others, which carry the agent. Hero 15 gets a dialog because the preference belongs to the
    // slot, not to the hero who had it.
    EXPECT_EQ(s_cmdBroadcasts, (std::vector<std::string>{"1000019f 13", "1000019f 15"}));

    // More heroes than slots: seven get one, the rest an Error line.
    for (uint32_t hero = 20; hero < 26; ++hero) Join(hero);
    InContext([] { GmHeroCommanderSync(); });
    EXPECT_EQ(GmContextGet()->commanders.Count(), DLG_AGENT_COMMANDERS);
    EXPECT_EQ(s_cmdErrors, 2u);
}

TEST_F(GmHeroCommanderTest, TheDialogIsTitledWithTheHerosNumberAndAnnouncesItself) {
    Join(11);
    Join(12);
    Added(11);
    Added(12);
    const uint32_t agent = HeroAgent(12);
    const uint32_t dialog = HeroDialog(agent);
    // The title counts from 1, so number 1 in the record reads 2. The temporary strings behind the
    // c_str calls live until the whole expression ends, which is long enough for Text.
    EXPECT_EQ(Title(dialog), Text(50497, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_SEGMENT1, Text(3, TEXT_PARAM_NUM1, agent).c_str(),
                                  TEXT_PARAM_SEGMENT1 + 1, Name(agent).c_str()));
    // The dialog announces its agent when it is given one. Adding the heroes sent none of the
    // messages the listener hears.
    EXPECT_EQ(s_cmdBroadcasts, (std::vector<std::string>{"1000018a 112"}));
    uint32_t open = 0;
    // A question put as a broadcast: the dialog that commands this agent writes 1 into the result.
    // With no such dialog it would keep the 0 from above.
    InContext([&] { FrameBroadcastMsg(GM_COMMANDER_UI_IS_OPEN, (uintptr_t)&agent, &open); });
    EXPECT_EQ(open, 1u);

    // The first hero leaves: the dialog takes the number 1.
    Leave(11);
    InContext([] { GmHeroCommanderOnHeroRemoved(11); });
    // The dialog was not touched. It took the new number from the message that followed the
    // removal.
    EXPECT_EQ(Title(dialog), Text(50497, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_SEGMENT1, Text(3, TEXT_PARAM_NUM1, agent).c_str(),
                                  TEXT_PARAM_SEGMENT1 + 1, Name(agent).c_str()));
    // Any other agent: professions and name only.
    const uint32_t other = HeroDialog(7);
    EXPECT_EQ(Title(other), Text(44155, TEXT_PARAM_SEGMENT1, Text(3, TEXT_PARAM_NUM1, 7u).c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                 Name(7).c_str()));
    s_cmdBroadcasts.clear();
    InContext([&] { FrameClose(dialog); });
    EXPECT_EQ(s_cmdBroadcasts, (std::vector<std::string>{"10000188 112"}));
}

TEST_F(GmHeroCommanderTest, ModeButtonsShowTheHerosModeAndSetIt) {
    Join(11);
    Added(11);
    const uint32_t agent = HeroAgent(11);
    m_world.active[agent].aiMode = 1;
    const uint32_t dialog = HeroDialog(agent);
    // A mode button's image is twice its code, plus one if it shows the current mode. Mode 1 gives
    // 0, 3, 4, and with mode 2 the images are 0, 2, 5.
    const uint32_t images[] = {State(dialog, 0).image, State(dialog, 1).image, State(dialog, 2).image};
    EXPECT_EQ(std::vector<uint32_t>(images, images + 3), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(State(dialog, 2).tipText, 44158u);
    Click(dialog, 2);
    // The click sends the request. The new mode reaches the dialog below, when the record has
    // changed and the message about it arrives.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"21 111 2"}));
    m_world.active[agent].aiMode = 2;
    Broadcast(CHAR_UI_HERO_AI_MODE, m_world.active[agent]);
    EXPECT_EQ(State(dialog, 1).image, 2u);
    EXPECT_EQ(State(dialog, 2).image, 5u);
}

// One dialog is led through all the states, so the cases also show that nothing is left over from
// the state before.
TEST_F(GmHeroCommanderTest, TheTargetButtonFollowsMapLockBundleAndTarget) {
    Join(11);
    Added(11);
    const uint32_t agent = HeroAgent(11);
    // The locked field is the target in the hero's own record, while target is the player's
    // current selection. The hero field tells whether the hero has an active record at all.
    struct Case {
        const char* name;
        uint32_t mapKind, locked, bundle, target;
        bool hero;
        uint32_t image;
        bool enabled;
        uint32_t tip;
    };
    // The cases show what wins: an outpost disables the button even with a hostile target
    // selected, and a bundle takes over the button even when the hero is locked. A target must be
    // an enemy, so 61 counts as none.
    const Case cases[] = {
        {"outpost", 0, 0, 0, 60, true, 2, false, 56288},
        {"nothing to lock on", 1, 0, 0, 0, true, 2, false, 56287},
        {"a friendly target", 1, 0, 0, 61, true, 2, false, 56287},
        {"a hostile target", 1, 0, 0, 60, true, 0, true, 56285},
        {"locked", 1, 60, 0, 0, true, 1, true, 56286},
        {"carrying a bundle", 1, 60, 900, 60, true, 3, true, 57912},
        {"no hero record", 1, 0, 0, 60, false, 2, false, 0},
    };
    m_world.enemies = {60};
    const uint32_t dialog = HeroDialog(agent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.mapKind = c.mapKind;
        m_world.target = c.target;
        m_world.bundles.clear();
        if (c.bundle) m_world.bundles[agent] = c.bundle;
        if (c.hero)
            m_world.active[agent] = {agent, 11, 0, 0, 0, 0, 0, 0, c.locked};
        else
            m_world.active.erase(agent);
        // A selection message with empty contents is enough, because the button works out its
        // state from the scripted calls and not from the message.
        Broadcast(UI_MSG_AGENT_020, AvMsgSelect{});
        const GmCommanderButtonState state = State(dialog, GM_AGENT_COMMANDER_CHILD_TARGET);
        EXPECT_EQ(state.image, c.image);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.tipText, c.tip);
    }
}

TEST_F(GmHeroCommanderTest, TheTargetButtonReleasesRelocksAndDropsBundles) {
    Join(11);
    Added(11);
    const uint32_t agent = HeroAgent(11);
    m_world.enemies = {60};
    m_world.target = 60;
    // The hero is locked before the dialog opens, so its first state already is the locked one and
    // the first click must release.
    m_world.active[agent].value = 60;
    const uint32_t dialog = HeroDialog(agent);
    Click(dialog, GM_AGENT_COMMANDER_CHILD_TARGET); // locked: released
    // The server's answer to the release: the record changes, then the message about it. Without
    // this step the button would still count as locked and the next click would release again.
    m_world.active[agent].value = 0;
    Broadcast(CHAR_UI_HERO_AGENT_VALUE, m_world.active[agent]);
    Click(dialog, GM_AGENT_COMMANDER_CHILD_TARGET); // free with a hostile target: locked on it
    m_world.bundles[agent] = 900;
    // Makes the button notice the bundle, which was put into the world without a message.
    Broadcast(UI_MSG_AGENT_020, AvMsgSelect{});
    Click(dialog, GM_AGENT_COMMANDER_CHILD_TARGET); // a bundle: dropped, the lock untouched
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"22 111 0", "22 111 60", "23 111"}));

    // The controlled character's own bundle goes through its own request.
    m_world.active[CMD_CONTROLLED] = {CMD_CONTROLLED, 0, 0, 0, 0, 0, 0, 0, 0};
    m_world.bundles[CMD_CONTROLLED] = 901;
    const uint32_t own = HeroDialog(CMD_CONTROLLED);
    m_world.sent.clear();
    Click(own, GM_AGENT_COMMANDER_CHILD_TARGET);
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"46"}));
}

namespace {

constexpr uint32_t PET = 40, PET_TARGET = 60;

} // namespace

// The commander fixture with one pet owned by the controlled character and one enemy to lock on.
// The pet starts in mode 1, the mode that a release must bring back.
class GmPetCommanderTest : public GmHeroCommanderTest {
protected:
    void SetUp() override {
        GmHeroCommanderTest::SetUp();
        m_world.pets[PET] = {PET, CMD_CONTROLLED, u"Rex", 0, 0, 1, 0};
        m_world.enemies = {PET_TARGET};
    }
    uint32_t PetDialog() {
        const uint32_t pet = PET;
        // The pet's id is passed by address as the creation parameter and read while the dialog is
        // created, so a local is enough.
        return MakeDialog(GmPetCommanderProc, (uintptr_t)&pet);
    }
    std::vector<uint32_t> Images(uint32_t dialog) {
        return {State(dialog, 0).image, State(dialog, 1).image, State(dialog, 2).image};
    }
};

TEST_F(GmPetCommanderTest, TheAggressiveButtonLocksOnTheTargetAndReleasesToTheBehaviourMode) {
    const uint32_t dialog = PetDialog();
    EXPECT_EQ(Images(dialog), (std::vector<uint32_t>{0, 3, 4}));
    // The number comes from CmdListener, which answers the dialog's question with 2. The name is
    // quoted by the same function as in the title.
    EXPECT_EQ(Title(dialog), Text(63271, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_SEGMENT1, GmAgentNameQuote(u"Rex")));
    m_world.target = PET_TARGET;
    Broadcast(UI_MSG_AGENT_020, AvMsgSelect{});
    EXPECT_TRUE(State(dialog, 0).enabled);
    EXPECT_EQ(State(dialog, 0).tipText, 56285u);

    Click(dialog, 0);
    // Locking sends the target first and then mode 0. The images move from 0, 3, 4 to 1, 2, 4: the
    // first button is lit and the behaviour button goes dark.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"22 40 60", "21 40 0"}));
    EXPECT_EQ(Images(dialog), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(State(dialog, 0).tipText, 56286u);
    // The server's mode while locked does not replace the behaviour mode.
    Broadcast(CHAR_UI_PET_AI_MODE, CharUiPetWords{PET, 0});
    m_world.sent.clear();
    Click(dialog, 0); // the same target again: released
    // Mode 1 comes back, although the server last reported mode 0. Had that report been stored as
    // the behaviour mode, the release would send "21 40 0" and the pet would stay aggressive.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"22 40 0", "21 40 1"}));
    EXPECT_EQ(Images(dialog), (std::vector<uint32_t>{0, 3, 4}));

    m_world.sent.clear();
    Click(dialog, 2);
    // Choosing a mode sends the release of the target first, even when nothing is locked, as here.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"22 40 0", "21 40 2"}));
}

// The highlight lies over the mode button under the pointer, and over no other.
TEST_F(GmPetCommanderTest, TheHighlightLiesOverTheModeButtonUnderThePointer) {
    // Why under the root: the hit test keeps within every parent's rectangle, and a recording parent has none.
    const uint32_t pet = PET;
    uint32_t dialog = 0;
    InContext([&] {
        dialog = FrameCreate(0, 0x20, 19, GmPetCommanderProc, (uintptr_t)&pet, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        FrameSetRect(dialog, {100, 100}, {300, 90});
    });
    // The buttons need a pass to get their places before the pointer can be put over one.
    RunPass(16);
    const auto lit = [&] {
        return std::vector<bool>{State(dialog, 0).highlight, State(dialog, 1).highlight, State(dialog, 2).highlight};
    };
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    for (uint32_t code : {1u, 2u}) {
        PointAt(InContextChild(dialog, code));
        // All three are compared each time, so a highlight left behind on the button pointed at
        // before would be noticed.
        std::vector<bool> expected(3, false);
        expected[code] = true;
        EXPECT_EQ(lit(), expected) << "over button " << code;
    }
    PointAt(0);
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    // This dialog isn't a child of m_owner, so TearDown wouldn't reach it through the owner.
    InContext([&] { FrameDestroy(dialog); });
}

TEST_F(GmPetCommanderTest, WithoutTargetTheAggressiveButtonIsDisabledUnlessAlreadyLocked) {
    const uint32_t dialog = PetDialog();
    Broadcast(UI_MSG_AGENT_020, AvMsgSelect{});
    EXPECT_FALSE(State(dialog, 0).enabled);
    EXPECT_EQ(State(dialog, 0).tipText, 56287u);
    // The lock arrives from the server while the player still has no target. The button must stay
    // usable, or the pet could not be released.
    Broadcast(CHAR_UI_PET_VALUE, CharUiPetWords{PET, PET_TARGET});
    Broadcast(UI_MSG_AGENT_020, AvMsgSelect{});
    EXPECT_TRUE(State(dialog, 0).enabled);
    EXPECT_EQ(Images(dialog)[0], 1u);
    // A message about another pet changes nothing.
    Broadcast(CHAR_UI_PET_VALUE, CharUiPetWords{PET + 1, 0});
    EXPECT_EQ(Images(dialog)[0], 1u);
}

TEST_F(GmPetCommanderTest, ThePetsDialogAnswersForItsPetAndClosesWhenThePetIsGone) {
    const uint32_t dialog = PetDialog();
    EXPECT_NE(std::find(s_cmdBroadcasts.begin(), s_cmdBroadcasts.end(), "100001b6 40"), s_cmdBroadcasts.end());
    uint32_t open = 0, asked = 0;
    InContext([&] {
        const uint32_t pet = PET, other = PET + 1;
        // The question about another pet goes first, so the 0 is a real refusal and not a value
        // left from before.
        FrameBroadcastMsg(GM_PET_COMMANDER_UI_IS_OPEN, (uintptr_t)&other, &open);
        EXPECT_EQ(open, 0u);
        FrameBroadcastMsg(GM_PET_COMMANDER_UI_IS_OPEN, (uintptr_t)&pet, &open);
        // The same message that gives a hero dialog its agent reads it back when it comes without
        // a parameter and with a place for the result.
        FrameSendMsg(dialog, GM_COMMANDER_MSG_AGENT, 0, &asked);
    });
    EXPECT_EQ(open, 1u);
    EXPECT_EQ(asked, PET);
    s_cmdBroadcasts.clear();
    // The dialog closes by itself on this message, and its closing is announced under the pet's
    // id.
    Broadcast(CHAR_UI_PET_REMOVED, PET);
    bool valid = true;
    InContext([&] { valid = FrameIsValid(dialog) != 0; });
    EXPECT_FALSE(valid);
    EXPECT_EQ(s_cmdBroadcasts, (std::vector<std::string>{"100001b3 40"}));

    // A pet whose record is gone before its commander opens: an empty dialog commanding nobody.
    m_world.pets.clear();
    const uint32_t empty = PetDialog();
    EXPECT_EQ(s_cmdErrors, 1u);
    m_world.target = PET_TARGET;
    // An enemy is selected, so a commander with a pet would send a lock. Nothing being sent shows
    // that the empty dialog has no one to command.
    Click(empty, 0);
    EXPECT_TRUE(m_world.sent.empty());
}

// The game view's part over a scripted view world: a hero's dialog in his slot's row, toggled and closed; a
// pet's commander in the row of its owner.
TEST_F(GmHeroCommanderTest, TheViewShowsEachCommanderInItsSlotsRow) {
    GmTestWorld view;
    view.Install();
    for (uint32_t hero : {11u, 12u}) {
        Join(hero);
        Added(hero);
    }
    // Looks the child up anew at each call, as the dialogs come and go between the checks. 0 means
    // that the row is empty.
    auto open = [&](uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_owner, code); });
        return child;
    };
    InContext([&] { GmHeroCommanderShow(m_owner, 12, GM_COMMANDER_SHOW); });
    // Hero 12 has slot 1, so his dialog is the second child from GM_DIALOG_CHILD_FIRST, even
    // though it is the first one opened.
    const uint32_t dialog = open(GM_DIALOG_CHILD_FIRST + 1);
    ASSERT_NE(dialog, 0u);
    uint32_t commands = 0;
    InContext([&] {
        const uint32_t agent = HeroAgent(12);
        FrameBroadcastMsg(GM_COMMANDER_UI_IS_OPEN, (uintptr_t)&agent, &commands);
    });
    EXPECT_EQ(commands, 1u);
    // Toggling closes the dialog that is open. For hero 11 below, who has none, the same call
    // opens one.
    InContext([&] { GmHeroCommanderShow(m_owner, 12, GM_COMMANDER_TOGGLE); });
    EXPECT_EQ(open(GM_DIALOG_CHILD_FIRST + 1), 0u);
    InContext([&] { GmHeroCommanderShow(m_owner, 11, GM_COMMANDER_TOGGLE); });
    EXPECT_NE(open(GM_DIALOG_CHILD_FIRST + 0), 0u);
    InContext([&] { GmHeroCommanderShow(m_owner, 11, GM_COMMANDER_CLOSE); });
    EXPECT_EQ(open(GM_DIALOG_CHILD_FIRST + 0), 0u);
    // A hero without slot opens nothing.
    InContext([&] { GmHeroCommanderShow(m_owner, 77, GM_COMMANDER_SHOW); });
    EXPECT_EQ(s_cmdErrors, 1u);

    // Pets: the controlled character's in the player's row, hero 12's in his slot's (slot 1).
    m_world.pets[40] = {40, CMD_CONTROLLED, u"Rex", 0, 0, 1, 0};
    // The owner is hero 12's agent, 112, not his hero id. The row is found by way of that agent's
    // slot.
    m_world.pets[41] = {41, HeroAgent(12), u"Fang", 0, 0, 1, 0};
    InContext([&] {
        GmPetCommanderOpen(m_owner, 40);
        GmPetCommanderOpen(m_owner, 41);
    });
    uint32_t pets[2] = {};
    InContext([&] {
        // Child 50 is the row of the controlled character's pet and 52 that of the hero in slot 1.
        // An empty row would leave its 0, so the values also show that both dialogs exist.
        FrameSendMsg(FrameGetChild(m_owner, 50), GM_COMMANDER_MSG_AGENT, 0, &pets[0]);
        FrameSendMsg(FrameGetChild(m_owner, 52), GM_COMMANDER_MSG_AGENT, 0, &pets[1]);
    });
    EXPECT_EQ(pets[0], 40u);
    EXPECT_EQ(pets[1], 41u);
    // Takes the scripted view away before the fixture's TearDown puts back its own calls and
    // destroys the context.
    view.Uninstall();
}
