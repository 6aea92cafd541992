// GmViewUiMsgTest.cpp: the game view's UI messages over real frames with the modules around it scripted: the
// NPC dialogue's way to the chat, distance shakes, the NPC interaction, the vendor's two layouts, the flag
// preferences, the cut-scene bracket, notify texts, hints and labels, selection, kit uses, post-processing,
// and the records the view refuses (one Error line each, nothing else).
#include "Vq/Ui/Game/GmViewUiMsg.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameGamepadLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Account/Cli/AccountCliLocal.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/AgentText/AgentText.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmNotice.h"
#include "Vq/Ui/Game/GmNpc.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"
#include "Vq/Ui/Game/Inventory/Inv.h"
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"
#include "Vq/Ui/Game/Score/ScoreSummary.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/UiInput.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_uiMsgLog;    // the scripted calls, in order
// Filled by GmUiMsgTestLogHandler, which keeps a line only when its severity is LOG_ERROR and it
// starts with "GmView". An error from another module therefore doesn't disturb a count of 0 or 1
// here.
std::vector<std::string> s_uiMsgErrors; // Error lines of the view's handlers
// Stands for the items that exist. Presence of the key makes an item valid, whatever its flags:
// item 30 is entered with flags 0 and can be moved, while item 404 is never entered and so counts
// as not held.
std::map<uint32_t, uint32_t> s_uiMsgItemFlags;
uint32_t s_uiMsgKitKind = 0;
uint32_t s_uiMsgFocus = 1;
// SetUp does not reset these two, so the test that changes the mission puts 100 back itself.
uint32_t s_uiMsgStat9 = 0, s_uiMsgMission = 100;
// The scripted calls hand out pointers into these strings. They are assigned in SetUp after the
// text pack is registered, because coding a text needs the pack.
std::u16string s_uiMsgTraderName, s_uiMsgQuestName; // coded, as the character module keeps them

// Arguments travel as doubles, so a format must use %g or %f even for integers, and arguments the
// format doesn't name are ignored. %g prints six significant digits: a colour like 16735232 would
// come out as 1.67352e+07, which is why the tint uses %.0f.
void GmUiMsgTestCall(const char* format, double a = 0, double b = 0, double c = 0) {
    char line[96];
    snprintf(line, sizeof(line), format, a, b, c);
    s_uiMsgLog.push_back(line);
}

// Characters are narrowed one by one, which is enough because the result is only tested for its
// "GmView" start and counted. The rfind at position 0 is a starts-with test.
unsigned GmUiMsgTestLogHandler(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (const wchar* c = text; *c; ++c) line += (char)*c;
    if (line.rfind("GmView", 0) == 0) s_uiMsgErrors.push_back(line);
    return 0;
}

void GmUiMsgTestStandIn(const char* receiver, const char* args) {
    s_uiMsgLog.push_back(std::string(receiver) + (args[0] ? " " : "") + args);
}

// Starts from the default calls and replaces those the tests watch or steer. Actions write a log
// line; questions such as focusAgent, itemFlags or camGetView answer silently, so that the view
// may ask as often as it likes without breaking an exact log comparison.
GmUiMsgCalls GmUiMsgTestCalls() {
    GmUiMsgCalls calls = GmUiMsgDefaultCalls();
    // The kind tells the sources apart in the log: the friend test expects 1 and the guild test
    // 100. Both names go through CStandInText to become narrow text, giving lines like
    // "GmPersonOnline 1 Ann Bo".
    calls.personNotify = [](uint32_t kind, bool online, const wchar* name, const wchar* characterName) {
        s_uiMsgLog.push_back(std::string(online ? "GmPersonOnline " : "GmPersonOffline ") + std::to_string(kind) +
                             " " + CStandInText(name).Str() + " " + CStandInText(characterName).Str());
    };
    calls.camAgentRemoved = [](uint32_t a) { GmUiMsgTestCall("camAgentRemoved %g", a); };
    calls.camSetAgent = [](uint32_t a) { GmUiMsgTestCall("camSetAgent %g", a); };
    calls.camSetTargetAgent = [](uint32_t a) { GmUiMsgTestCall("camSetTargetAgent %g", a); };
    calls.camSetMarker = [](uint32_t m) { GmUiMsgTestCall("camSetMarker %g", m); };
    calls.camShakeJitter = [](float m, float s) { GmUiMsgTestCall("jitter %.4f %g", m, s); };
    calls.camShake = [](float a, float p, float s) { GmUiMsgTestCall("shake %g %g %g", a, p, s); };
    calls.camEffectAdd = [](const GmCamEffectRecord& r) { GmUiMsgTestCall("effectAdd %g", r.effect); };
    calls.camEffectRemove = [](uint32_t e) { GmUiMsgTestCall("effectRemove %g", e); };
    calls.camGetView = [](MathVec3* eye, MathVec3* target, float* fov) {
        *eye = {1, 2, 3};
        *target = {4, 5, 6};
        *fov = 0.5f;
    };
    calls.camSetMode = [](unsigned mode, bool on) { GmUiMsgTestCall(on ? "mode %g on" : "mode %g off", mode); };
    calls.camNoteSelect = [] { GmUiMsgTestCall("camNoteSelect"); };
    calls.focusAgent = [] { return s_uiMsgFocus; };
    calls.setHover = [](uint32_t a) { GmUiMsgTestCall("hover %g", a); };
    calls.selectEnable = [](bool on) { GmUiMsgTestCall("selectEnable %g", on); };
    calls.setAvOption = [](uint32_t pref, uint32_t value) { GmUiMsgTestCall("avOption %g %g", pref, value); };
    // Only agent 5 has a name; other agents get null. A test that finds the trader's name in a
    // line has thereby shown that the view asked for agent 5 and not for some other number in the
    // record.
    calls.agentName = [](uint32_t agent) -> const wchar* { return agent == 5 ? s_uiMsgTraderName.c_str() : nullptr; };
    calls.skillNameText = [](uint32_t skill) { return 100 + skill; };
    calls.questName = [](uint32_t quest) -> const wchar* { return quest == 9 ? s_uiMsgQuestName.c_str() : nullptr; };
    calls.walkClearRun = [] { GmUiMsgTestCall("walkClearRun"); };
    calls.walkStop = [] { GmUiMsgTestCall("walkStop"); };
    calls.walkSetOption = [](uint32_t v) { GmUiMsgTestCall("walkOption %g", v); };
    calls.walkSetPlayer = [](uint32_t p) { GmUiMsgTestCall("walkPlayer %g", p); };
    calls.itemValid = [](uint32_t item) { return s_uiMsgItemFlags.count(item) != 0; };
    // The count test comes first because operator[] on a map inserts a missing key. Without it,
    // asking for the flags of an unknown item would make itemValid answer true for that item from
    // then on.
    calls.itemFlags = [](uint32_t item) { return s_uiMsgItemFlags.count(item) ? s_uiMsgItemFlags[item] : 0u; };
    calls.itemFormula = [](uint32_t item) { return item == 1498 ? 1498u : 0u; };
    calls.itemQuantity = [](uint32_t) { return 12u; };
    // The type is the last two digits of the item number, so a test picks a type by picking a
    // number: items 7 and 107 are both of type 7, item 6 is of type 6 and item 20 of type 20.
    calls.itemType = [](uint32_t item) { return item % 100; };
    calls.itemName = [](uint32_t) -> const wchar* { return nullptr; };
    // The argument is ignored: whichever kit the view asks about, it gets the kind the current
    // test case has set.
    calls.kitKind = [](uint32_t) { return s_uiMsgKitKind; };
    calls.itemMove = [](uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot) {
        char line[64];
        snprintf(line, sizeof(line), "move %u x%u to %u/%u", item, quantity, bag, slot);
        s_uiMsgLog.push_back(line);
    };
    calls.itemSend = [](uint32_t msg, uint32_t item, uint32_t, uint32_t) { GmUiMsgTestCall("item %g %g", msg, item); };
    // Player 40 is mapped to agent 4, which agrees with the player number 40 that SetUp gives
    // agent 4 in the world. The two have to be changed together.
    calls.playerAgent = [](uint32_t player) { return player == 40 ? 4u : 0u; };
    calls.tradeRequest = [](uint32_t agent) { GmUiMsgTestCall("tradeRequest %g", agent); };
    calls.tradeReset = [] { GmUiMsgTestCall("tradeReset"); };
    calls.postProcEnabled = [] { return true; };
    calls.postProcFadeIn = [](float s) { GmUiMsgTestCall("fadeIn %g", s); };
    calls.postProcFadeOut = [](float s) { GmUiMsgTestCall("fadeOut %g", s); };
    calls.postProcMotionBlur = [](float a, float z) { GmUiMsgTestCall("blur %.4f %.4f", a, z); };
    calls.postProcTint = [](float a, const uint32_t* c, float s) {
        GmUiMsgTestCall("tint %.4f %.0f %g", a, (double)*c, s);
    };
    calls.postProcDistort = [](float a, float sc, float sp) { GmUiMsgTestCall("distort %.4f %g %g", a, sc, sp); };
    // The sound's name is left out of the log, so the tests check that a sound was played and at
    // what point in the order, not which one.
    calls.playSound = [](const char*) { GmUiMsgTestCall("sound"); };
    calls.isGameMaster = [] { return false; };
    calls.registerKeys = [](uint32_t) { GmUiMsgTestCall("registerKeys"); };
    calls.guildSelfName = [] { return (const wchar*)u"Self"; };
    calls.charStat = [](uint32_t stat) { return stat == 9 ? s_uiMsgStat9 : 0u; };
    calls.missionId = [] { return s_uiMsgMission; };
    // Only listing 3 has a leader, and the brackets in the name are there on purpose: they make
    // the text system escape the literal, which the party request test checks.
    calls.searchLeaderName = [](uint32_t id) -> const wchar* { return id == 3 ? u"[Lead]" : nullptr; };
    calls.partyLeader = [] { return true; };
    calls.skillListTake = [](uint32_t a, uint32_t b) { GmUiMsgTestCall("skillListTake %g %g", a, b); };
    calls.skillListRecord = [](uint32_t a, uint32_t p) { GmUiMsgTestCall("skillListRecord %g %g", a, p); };
    return calls;
}

// Receives what the view broadcasts to others.
std::vector<std::pair<uint32_t, GmChatLineRecord>> s_uiMsgChat;
// Counts each notify text the listener receives, including those a test broadcasts itself, so a
// test that wants the view's own announcements sets it to 0 after its own broadcast.
unsigned s_uiMsgNotifyCount = 0;

// Subscribed to two messages by SetUp. It looks at them and then passes them on to the base proc,
// so recording doesn't change how a message is otherwise handled. A null chat record is not
// stored, as there would be nothing to copy.
int32_t GmUiMsgTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_GAME_080 && msg) s_uiMsgChat.push_back({hdr->msgId, *(const GmChatLineRecord*)msg});
    if (hdr->msgId == UI_MSG_GAME_0A2) ++s_uiMsgNotifyCount;
    return FrameCallBaseProc(hdr, msg, result);
}

// Each test gets a fresh game view and a listener frame beside it, on top of a scripted world. A
// test sends a message with Broadcast and then reads the effects in four places: the call log, the
// error lines, the world's chat and sent lists, and the view's children.
class GmViewUiMsgTest : public FrameTest {
protected:
    // The order matters. Preferences and their seams, the world and the scripted calls are in
    // place before the view is created, since creating it already asks them questions; the text
    // pack is registered before the first Coded call.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmViewUiMsgTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        // The NPC dialogue queues and the hint queue are shown (their window preferences visible).
        for (uint32_t pref : {0u, 1u, 13u}) m_world.windows[pref] = PrWindow{1, 0, 0, 0, 0};
        // Agent 1 is the focus agent and stands at the origin, so another agent's coordinates are
        // its distances from the focus. Agent 5, at 300 units on x, is the trader who speaks in
        // most tests. Agent 4 belongs to player 40, the fifth value of its record.
        m_world.agents[1] = {219, 1, 0, 0, 1, {0, 0, 0}};
        m_world.agents[5] = {219, 6, 0, 0, 0, {300, 0, 0}};
        m_world.agents[4] = {219, 1, 0, 0, 40, {10, 0, 0}};
        m_world.Install();
        m_calls = GmUiMsgTestCalls();
        GmUiMsgSetCallsForTest(&m_calls);
        // This first round of clearing drops what an earlier test left in the shared statics. The
        // second one, after the first frame pass, drops what creating the view has logged.
        s_uiMsgLog.clear();
        s_uiMsgErrors.clear();
        s_uiMsgChat.clear();
        s_uiMsgItemFlags.clear();
        s_uiMsgKitKind = 0;
        s_uiMsgFocus = 1;
        StandInSetRecorder(GmUiMsgTestStandIn);
        LogAddHandler(GmUiMsgTestLogHandler);
        s_uiMsgNotifyCount = 0;
        m_pack.AddStandard();
        InContext([this] { m_pack.Register(); });
        s_uiMsgTraderName = Coded(u"Trader");
        s_uiMsgQuestName = Coded(u"The Road");
        InContext([&] {
            // The view and the listener are separate frames, neither a child of the other, so the
            // listener hears broadcasts as a frame outside the view would.
            m_view = FrameCreate(0, 0, 6, GmViewProc, 0, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
            m_listener = FrameCreate(0, 0, 7, GmUiMsgTestListener, 0, nullptr);
            FrameSubscribeMsg(m_listener, UI_MSG_GAME_080);
            FrameSubscribeMsg(m_listener, UI_MSG_GAME_0A2);
        });
        RunPass(16);
        // From here a test may compare the whole log without clearing it first, because calls made
        // while the view was built and ran its first pass are gone.
        s_uiMsgLog.clear();
        s_uiMsgErrors.clear();
    }
    // The frames go first, while the scripted calls and the world are still installed, so that
    // whatever the view does on its way out meets the scripted modules. The preference seams go
    // last, after the preference store has been reset with them still set.
    void TearDown() override {
        InContext([&] {
            FrameDestroy(m_listener);
            FrameDestroy(m_view);
        });
        LogRemoveHandler(GmUiMsgTestLogHandler);
        StandInSetRecorder(nullptr);
        GmUiMsgSetCallsForTest(nullptr);
        GmGoldSetCallsForTest(nullptr);
        GmTestWorld::Uninstall();
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // The record is passed by address, and nothing checks that its type fits the message: the
    // caller must pick the layout the view expects for that id. Messages carrying a single number
    // take a uint32_t here, which arrives as a pointer to it and not as the value.
    template <typename T> void Broadcast(uint32_t msgId, const T& record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)&record, nullptr); });
    }
    // Sends the message with a null record. For some messages that is the normal form, such as the
    // start and end of a cut-scene; for others it is input the view has to refuse or ignore.
    void BroadcastNull(uint32_t msgId) {
        InContext([&] { FrameBroadcastMsg(msgId, 0, nullptr); });
    }
    // Returns 0 when the view has no child with that code, so one call serves both to test for
    // presence and to get the frame. It is also called inside InContext blocks, so InContext must
    // allow nesting.
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_view, code); });
        return child;
    }
    // Wraps a plain text as the string parameter of a fixture format, which gives the coded form
    // that the records carry. The result can be compared with what the view stored or passed on,
    // and the returned string must outlive the pointers taken from it.
    std::u16string Coded(const std::u16string& text) {
        std::u16string coded;
        InContext([&] { coded = TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, text.c_str()); });
        return coded;
    }
    // Looks for one complete line anywhere in the log. Use it where other calls may surround the
    // expected one; where the order or the absence of further calls matters, compare the log
    // itself.
    bool Logged(const std::string& call) const {
        return std::find(s_uiMsgLog.begin(), s_uiMsgLog.end(), call) != s_uiMsgLog.end();
    }
    // Every child of the view, for "nothing else happened".
    std::vector<uint32_t> Children() {
        std::vector<uint32_t> ids;
        InContext([&] {
            // The search covers this fixed list of codes, in this order, and leaves out absent
            // ones. Frames coded by agent, such as bubbles and agent texts, are not in the list,
            // so the refusal test checks those separately.
            for (uint32_t code : {2u, 3u, 4u, 6u, 8u, 9u, 44u, 60u, 73u, 74u, 75u, 110u, 111u, 119u})
                if (uint32_t c = FrameGetChild(m_view, code)) ids.push_back(c);
        });
        return ids;
    }

    GmTestWorld m_world;
    PrefSeams m_prefSeams; // Why a member: the store keeps a pointer to its seams
    CTextTestPack m_pack{16, 1000};
    GmUiMsgCalls m_calls{};
    uint32_t m_view = 0;
    uint32_t m_listener = 0;
};

TEST_F(GmViewUiMsgTest, AnNpcLineGoesToItsQueueOrToTheChatWhenTheQueueIsHidden) {
    const std::u16string welcome = Coded(u"Welcome."), goodbye = Coded(u"Goodbye.");
    // The last field is the "second" mark: 1 sends the line to the first dialogue queue, while the
    // later record with 0 is meant for the other. The queue keeps the line under the speaker's
    // agent number, hence the 5 used to fetch it.
    const CharUiSpeech second = {5, u"Trader", welcome.c_str(), 0, 1};
    Broadcast(UI_MSG_CHAR_00C, second);
    uint32_t item = 0;
    InContext([&] { FrameSendMsg(Child(GM_HUD_NPC_DIALOGUE_1), UI_FRAME_QUEUE_MSG_GET_ITEM, 5, &item); });
    EXPECT_NE(item, 0u) << "a line with second set goes to queue 104";
    EXPECT_TRUE(s_uiMsgChat.empty());

    // The player hid queue 105: the line reaches the chat as message 0x10000080 and a bubble over the speaker.
    InContext([&] { GmViewSetChildShown(m_view, GM_HUD_NPC_DIALOGUE_2, false, GM_SHOW_TYPE_CUSTOMIZE); });
    const CharUiSpeech first = {5, u"Trader", goodbye.c_str(), 0, 0};
    Broadcast(UI_MSG_CHAR_00C, first);
    ASSERT_EQ(s_uiMsgChat.size(), 1u);
    const GmChatLineRecord& line = s_uiMsgChat[0].second;
    EXPECT_EQ(line.kind, 11u);
    EXPECT_EQ(std::u16string(line.text), goodbye);
    EXPECT_EQ(line.agent, 5u);
    EXPECT_EQ(line.flag, 0u);
    EXPECT_NE(Child(GM_HUD_AGENT_BUBBLE + 5), 0u);
    // The variable still holds the id from the first queue at this point. Reading 0 proves that
    // the hidden queue answered "no item", and not merely that nothing was written.
    InContext([&] { FrameSendMsg(Child(GM_HUD_NPC_DIALOGUE_2), UI_FRAME_QUEUE_MSG_GET_ITEM, 5, &item); });
    EXPECT_EQ(item, 0u) << "nothing queued in the hidden queue";

    // A player's line shows over the player's agent for kinds 1, 3 and 11.
    Broadcast(UI_MSG_CHAR_082, GmPlayerLineRecord{40, welcome.c_str(), 2});
    EXPECT_EQ(Child(GM_HUD_AGENT_BUBBLE + 4), 0u);
    Broadcast(UI_MSG_CHAR_082, GmPlayerLineRecord{40, welcome.c_str(), 3});
    EXPECT_NE(Child(GM_HUD_AGENT_BUBBLE + 4), 0u);
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

TEST_F(GmViewUiMsgTest, ADistanceShakeFadesWithDistanceAndStopsBeyondMagnitudeOverFalloff) {
    // The focus agent (1) stands at the origin; magnitude 1 reaches 312.5 units.
    struct Case {
        float x;
        uint32_t agent;
        const char* jitter; // null: none
    };
    // The strength left is magnitude minus 0.0032 per unit of distance: at 300 units 1 - 0.96 =
    // 0.04, and at 312.5 exactly 0. The 2 at the end of the line is the record's second field,
    // passed through. In the last case x is 0, which would give full strength if agent 99 existed.
    const Case cases[] = {
        {300, 5, "jitter 0.0400 2"}, // 1 - 0.0032 * 300
        {312.5f, 5, nullptr},        // exactly at the reach: nothing left
        {320, 5, nullptr},           // beyond
        {0, 99, nullptr},            // no such agent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        s_uiMsgLog.clear();
        // The agent is moved in the world the view reads from, so the next broadcast sees the new
        // distance without installing the world again.
        m_world.agents[5].position.x = c.x;
        Broadcast(UI_MSG_AGENT_073, CharUiPairAgent{1, 2, c.agent});
        EXPECT_EQ(s_uiMsgLog, c.jitter ? std::vector<std::string>{c.jitter} : std::vector<std::string>{});
    }
    // From a point, in two axes.
    s_uiMsgLog.clear();
    // The point lies 100 units from the origin along the second axis, so 1 - 0.32 = 0.68 remains.
    // A distance taken from x alone would give 1.
    Broadcast(UI_MSG_CHAR_074, CharUiPairPoint{1, 2, 0, 100, 0, 0});
    EXPECT_EQ(s_uiMsgLog, std::vector<std::string>{"jitter 0.6800 2"});
}

TEST_F(GmViewUiMsgTest, AnNpcSpeakingOpensTheInteractionAndSilenceClosesIt) {
    Broadcast(UI_MSG_CHAR_0A6, CharUiAgentSpeak{1, 5, u"Hello."});
    const uint32_t open = Child(GM_VIEW_CHILD_NPC_INTERACT);
    ASSERT_NE(open, 0u);
    EXPECT_EQ(GmViewGetLastInteractAgent(), 5u);

    // Empty text is the signal to close. The null text that follows arrives with no window open
    // and must neither open one nor count as an error, which the check at the end confirms.
    Broadcast(UI_MSG_CHAR_0A6, CharUiAgentSpeak{1, 5, u""});
    EXPECT_EQ(Child(GM_VIEW_CHILD_NPC_INTERACT), 0u);
    Broadcast(UI_MSG_CHAR_0A6, CharUiAgentSpeak{1, 5, nullptr});
    EXPECT_EQ(Child(GM_VIEW_CHILD_NPC_INTERACT), 0u) << "no text opens nothing";
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

TEST_F(GmViewUiMsgTest, AVoteOnNobodyOpensNothing) {
    // Null and empty names are told apart here because they take different paths through a
    // careless test for "no name". Either way the dialog stays closed and one error line is
    // written.
    for (const wchar* name : {(const wchar*)nullptr, u""}) {
        s_uiMsgErrors.clear();
        Broadcast(UI_MSG_GAME_06E, CharUiNamedNotice{name, 1});
        EXPECT_EQ(Child(GM_DIALOG_CHILD_FIRST + 57), 0u);
        EXPECT_EQ(s_uiMsgErrors.size(), 1u);
    }
}

TEST_F(GmViewUiMsgTest, ABigServiceTurnsTheOpenVendorBigKeepingItsPagesAndOnlyTheNormalOneKeepsItsPlace) {
    // Reads the frame's placement offset, not its place on screen, so the value can be compared
    // with what the window preference brings back.
    const auto left = [&](uint32_t frame) {
        FramePosition position = {};
        InContext([&] { FrameGetPosition(frame, &position); });
        return position.left;
    };
    const auto pages = [&](uint32_t frame) {
        std::vector<uint32_t> found;
        InContext([&] {
            const uint32_t control = FrameGetChild(frame, VN_FRAME_CHILD_PAGES);
            // The loop ends at the first code with no page, so it counts on page codes running
            // from 0 without gaps. The frame ids are returned, which lets the test see whether a
            // page was kept or made anew.
            for (int32_t code = 0; const uint32_t page = CtlPageGetPageFrame(control, code); ++code)
                found.push_back(page);
        });
        return found;
    };
    // The first word is the service's kind and the second the agent. The fourth is 1 in the
    // records that begin an interaction and 0 in those that add a service to the window already
    // open; the faction records further down follow the same pattern.
    Broadcast(UI_MSG_CHAR_0B5, CharUiDialogueChoice{{1, 5, 0, 1}, 1.0f, 0, nullptr, nullptr, 0});
    const uint32_t normal = Child(GM_VIEW_CHILD_VENDOR);
    ASSERT_NE(normal, 0u);
    // The vendor's user data tells its layout: 0 for normal, 1 for big. The move is saved
    // explicitly, because setting the position by code is not the same as a player's drag and
    // stores nothing by itself.
    InContext([&] {
        EXPECT_EQ(FrameGetUserData(normal), 0u);
        // The player moves it; the placement is stored in window preference 95.
        FramePosition moved = {FRAME_PIN_LEFT | FRAME_PIN_BOTTOM, 123, 77, 0, 0};
        FrameSetPosition(normal, &moved);
        GmViewDialogSaveWindowPref(normal, 95);
    });
    // Taken while the window is still in its normal layout. After it has been big for a while, the
    // rebuilt normal window must return to this value, which shows that the big layout didn't
    // overwrite the stored place.
    const float stored = left(normal);
    const std::vector<uint32_t> before = pages(normal);
    ASSERT_EQ(before.size(), 1u);

    // A guild register announced to the open normal vendor: the same window, big now, its page kept and a tab added.
    Broadcast(UI_MSG_CHAR_0B5, GmVendorRecord{8, 5, 0, 0});
    EXPECT_EQ(Child(GM_VIEW_CHILD_VENDOR), normal);
    InContext([&] { EXPECT_EQ(FrameGetUserData(normal), 1u); });
    const std::vector<uint32_t> after = pages(normal);
    ASSERT_EQ(after.size(), 2u);
    // The same id in the first slot means the page itself survived the change of layout. A page
    // rebuilt with equal contents would have another id and lose whatever the player had entered.
    EXPECT_EQ(after[0], before[0]);

    // Another big service: the open big window takes the record.
    Broadcast(UI_MSG_CHAR_0B5, GmVendorRecord{9, 5, 0, 0});
    EXPECT_EQ(Child(GM_VIEW_CHILD_VENDOR), normal);
    EXPECT_EQ(pages(normal).size(), 3u);

    // A new interaction with a normal vendor: rebuilt in the normal layout, at the stored place.
    Broadcast(UI_MSG_CHAR_0B5, CharUiDialogueChoice{{1, 5, 0, 1}, 1.0f, 0, nullptr, nullptr, 0});
    const uint32_t again = Child(GM_VIEW_CHILD_VENDOR);
    // A different frame id shows that the window was built again and not just resized back, which
    // also explains why it holds one page and not the three gathered before.
    ASSERT_NE(again, normal);
    InContext([&] { EXPECT_EQ(FrameGetUserData(again), 0u); });
    EXPECT_EQ(left(again), stored);
    EXPECT_EQ(pages(again).size(), 1u);
    EXPECT_EQ(GmViewGetLastInteractAgent(), 5u);

    // Kind 6 (the faction donation, 201 {6, faction}) opens the faction window, the vendor window of its own
    // row, with the service as its page; a second one adds a page to it.
    Broadcast(UI_MSG_CHAR_0B5, CharUiDialogueWords{{6, 5, 0, 1}, {1, 0, 0}});
    const uint32_t faction = Child(GM_VIEW_CHILD_NPC_VENDOR);
    ASSERT_NE(faction, 0u);
    EXPECT_EQ(pages(faction).size(), 1u);
    // The 0 in the fourth word makes this an addition: the faction window keeps its frame id and
    // goes from one page to two.
    Broadcast(UI_MSG_CHAR_0B5, CharUiDialogueWords{{6, 5, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(Child(GM_VIEW_CHILD_NPC_VENDOR), faction);
    EXPECT_EQ(pages(faction).size(), 2u);
}

TEST_F(GmViewUiMsgTest, AnAttachedBagIsRememberedAsShownBySellPages) {
    struct Case {
        uint32_t bag, pref;
    };
    // Bags 0 to 3 use consecutive preferences, 61 to 64, but bag 4 uses 79, so the preference
    // can't be computed by adding the bag number to 61.
    const Case cases[] = {{0, 61}, {1, 62}, {2, 63}, {3, 64}, {4, 79}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bag);
        // Cleared first, so that the 1 read afterwards must come from this broadcast and not from
        // the default value or an earlier case.
        PrSetFlag(c.pref, 0);
        Broadcast(UI_MSG_ITEM_0E3, std::array<uint32_t, 3>{1, c.bag, 100});
        EXPECT_EQ(PrGetFlag(c.pref), 1u);
    }
    // Bag 5 and the equipment name no preference: nothing changes, nothing asserts.
    PrSetFlag(61, 0);
    Broadcast(UI_MSG_ITEM_0E3, std::array<uint32_t, 3>{1, 5, 100});
    Broadcast(UI_MSG_ITEM_0E3, std::array<uint32_t, 3>{1, 21, 100});
    BroadcastNull(UI_MSG_ITEM_0E3);
    EXPECT_EQ(PrGetFlag(61), 0u);
}

TEST_F(GmViewUiMsgTest, FlagPreferencesChangeTheViewAtOnce) {
    struct Case {
        uint32_t pref, value, flag;
        bool flagOn;
    };
    // Preferences 21 and 23 work in reverse: they allow something, while the view's flag forbids
    // it, so value 0 sets the flag. 89 and 90 set their flags directly. Each pair turns its flag
    // on and then off, so the second step also shows that the first one took effect.
    const Case cases[] = {
        {21, 0, GM_VIEW_FLAG_NO_CLICK_INTERACT, true}, {21, 1, GM_VIEW_FLAG_NO_CLICK_INTERACT, false},
        {23, 0, GM_VIEW_FLAG_NO_CLICK_MOVE, true},     {23, 1, GM_VIEW_FLAG_NO_CLICK_MOVE, false},
        {89, 1, GM_VIEW_FLAG_SHOW_NAMES_A, true},      {89, 0, GM_VIEW_FLAG_SHOW_NAMES_A, false},
        {90, 1, GM_VIEW_FLAG_SHOW_NAMES_B, true},      {90, 0, GM_VIEW_FLAG_SHOW_NAMES_B, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pref * 10 + c.value);
        Broadcast(UI_MSG_PREF_FLAG_CHANGED, PrefMsg{c.pref, c.value});
        EXPECT_EQ((GmViewGetFlags() & c.flag) != 0, c.flagOn);
    }
    // The controlled character's player walks, unless the player observes.
    s_uiMsgLog.clear();
    Broadcast(UI_MSG_CHAR_021, uint32_t{7});
    m_world.observer = 1;
    // The observer mark is set only around this broadcast. Its player, 8, must not reach the walk
    // module, so "walkPlayer 7" stays the single line.
    Broadcast(UI_MSG_CHAR_021, uint32_t{8});
    m_world.observer = 0;
    EXPECT_EQ(s_uiMsgLog, std::vector<std::string>{"walkPlayer 7"});
    s_uiMsgLog.clear();
    // Three routes for a changed preference: 66 goes to the walk module, 57 to the agent view's
    // options with its number and value, and 500 is of no interest to the view and leaves no line.
    Broadcast(UI_MSG_PREF_FLAG_CHANGED, PrefMsg{66, 1});
    Broadcast(UI_MSG_PREF_FLAG_CHANGED, PrefMsg{57, 3});
    Broadcast(UI_MSG_PREF_FLAG_CHANGED, PrefMsg{500, 1});
    EXPECT_EQ(s_uiMsgLog, (std::vector<std::string>{"walkOption 1", "avOption 57 3"}));
}

TEST_F(GmViewUiMsgTest, ACutSceneTurnsTheCinematicCameraOnHidesTheHudAndKeepsBubblesAway) {
    // A set bit in the show mask means hidden for that reason. Only the cinematic bit is read, so
    // other reasons for hiding the chat can't influence the result.
    const auto hiddenByCutScene = [] { return (GmViewGetShowMask(GM_HUD_CHAT) >> GM_SHOW_TYPE_CINEMATIC) & 1; };
    ASSERT_EQ(hiddenByCutScene(), 0);
    BroadcastNull(UI_MSG_CINEMATIC_BEGIN);
    EXPECT_TRUE(Logged("mode 0 on"));
    EXPECT_TRUE(Logged("walkClearRun"));
    EXPECT_TRUE(Logged("selectEnable 0"));
    EXPECT_EQ(hiddenByCutScene(), 1);
    // Speech bubbles wait for the cut-scene's end.
    const std::u16string hm = Coded(u"Hm.");
    Broadcast(UI_MSG_CHAR_017, CharUiAgentSays{5, hm.c_str(), {3000, 0}});
    EXPECT_EQ(Child(GM_HUD_AGENT_BUBBLE + 5), 0u);

    s_uiMsgLog.clear();
    BroadcastNull(UI_MSG_CINEMATIC_END);
    EXPECT_TRUE(Logged("mode 0 off"));
    EXPECT_TRUE(Logged("selectEnable 1"));
    EXPECT_EQ(hiddenByCutScene(), 0);
    // The speech is broadcast a second time. The test therefore asks that new speech gets its
    // bubble once the cut-scene is over, and says nothing about whether the earlier line returns.
    Broadcast(UI_MSG_CHAR_017, CharUiAgentSays{5, hm.c_str(), {3000, 0}});
    EXPECT_NE(Child(GM_HUD_AGENT_BUBBLE + 5), 0u);
}

TEST_F(GmViewUiMsgTest, NotifyTextsHintsLabelsAndQuestsReachTheirQueues) {
    const std::u16string arrived = Coded(u"Arrived.");
    const GmNotifyTextRecord notify = {arrived.c_str()};
    Broadcast(UI_MSG_GAME_0A2, notify);
    // The conditional yields 0 when the queue itself is missing, so a missing queue and a queue
    // without its child 0 fail the same check. The lambda is there only to allow statements inside
    // the expression.
    EXPECT_NE(Child(GM_HUD_NOTIFY_TEXT) ? [&] {
        uint32_t item = 0;
        InContext([&] { item = FrameGetChild(Child(GM_HUD_NOTIFY_TEXT), 0); });
        return item;
    }() : 0u, 0u);
    // A quest the character module holds is announced as a notify text; an unknown one is not.
    s_uiMsgNotifyCount = 0;
    Broadcast(UI_MSG_CHAR_14E, uint32_t{9});
    EXPECT_EQ(s_uiMsgNotifyCount, 1u);
    Broadcast(UI_MSG_CHAR_14E, uint32_t{10});
    EXPECT_EQ(s_uiMsgNotifyCount, 1u);

    const std::u16string press = Coded(u"Press the key.");
    const CharUiHint hint = {20, {press.c_str(), nullptr, nullptr}, 2500, {0, 0, 0, 0}};
    Broadcast(UI_MSG_HINT, hint);
    uint32_t item = 0;
    InContext([&] { FrameSendMsg(Child(GM_HUD_HINT), UI_FRAME_QUEUE_MSG_GET_ITEM, 20, &item); });
    ASSERT_NE(item, 0u);
    // The same record again, with the same hint number 20. Getting the same frame id back means
    // the entry was kept; a second entry would be a second frame.
    Broadcast(UI_MSG_HINT, hint);
    uint32_t again = 0;
    InContext([&] { FrameSendMsg(Child(GM_HUD_HINT), UI_FRAME_QUEUE_MSG_GET_ITEM, 20, &again); });
    EXPECT_EQ(again, item) << "the same hint is queued once";
    Broadcast(UI_MSG_CHAR_0E2, CharUiWords{{20, 0, 0, 0}});
    // A closed hint may already be destroyed, or may still exist but be marked as out of the
    // queue; both count as closed. The validity test has to come first, so that the user data of a
    // destroyed frame is not read.
    InContext([&] {
        EXPECT_TRUE(!FrameIsValid(item) || FrameGetUserData(item) == UI_FRAME_QUEUE_NOT_QUEUED)
            << "the server's close takes the hint out of its queue";
    });

    // The count is compared with its value just before the notice, so labels made by the view
    // itself don't matter.
    const unsigned labels = GmLabelCount();
    const std::u16string title = Coded(u"Title");
    CharUiNotice notice = {};
    notice.codedText = title.c_str();
    notice.minusOne = -1.0f;
    Broadcast(UI_MSG_NOTICE, notice);
    EXPECT_EQ(GmLabelCount(), labels + 1);
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

// The agent view's name tag is the label's record: shown makes the agent's name label with its name at the
// depth of its kind, the update re-applies it to the same label (a description, the targeted depth), hidden
// destroys it.
TEST_F(GmViewUiMsgTest, NameTagsMakeUpdateAndDestroyTheAgentsNameLabel) {
    const std::u16string name = Coded(u"Lever"), description = Coded(u"Pull me");
    // Reads a text back in coded form, so it can be compared with the coded string that was sent.
    // A missing child and an empty text both give an empty string.
    const auto line = [&](uint32_t label, uint32_t code) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            if (const uint32_t child = FrameGetChild(label, code))
                FrameSendMsg(child, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &coded);
            if (coded.Count()) text = coded.Ptr();
        });
        return text;
    };
    const auto depth = [&](uint32_t frame) {
        int32_t layer = 0;
        InContext([&] { layer = FrameGetDepthLayer(FrameFromId(frame)); });
        return layer;
    };
    AtNameCreate tag = {};
    tag.agent = 5;
    tag.background = tag.clickable = 1;
    tag.name = name.c_str();
    tag.nameColour = 0xFFFFFF00;
    Broadcast(UI_MSG_GAME_019, tag);
    const uint32_t label = Child(GM_HUD_AGENT_MARKER + 5);
    ASSERT_NE(label, 0u);
    EXPECT_EQ(line(label, 0), name);
    // With depthLayer left at 0 the label lies at -8; with 2 it lies at -6, so the record's value
    // moves the label by the same amount from that base.
    EXPECT_EQ(depth(label), -8);
    InContext([&] {
        const AtBase* object = AtTextFind(label);
        ASSERT_NE(object, nullptr) << "a name label, not an empty frame";
        EXPECT_EQ(object->m_agent, 5u);
        EXPECT_EQ(object->m_flags & (AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE),
                  AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE);
        EXPECT_FALSE(FrameIsShown(FrameGetChild(label, 1))) << "no description";
    });

    tag.depthLayer = 2; // targeted
    tag.description = description.c_str();
    Broadcast(UI_MSG_GAME_01B, tag);
    EXPECT_EQ(Child(GM_HUD_AGENT_MARKER + 5), label);
    EXPECT_EQ(line(label, 1), description);
    EXPECT_EQ(depth(label), -6);
    InContext([&] { EXPECT_TRUE(FrameIsShown(FrameGetChild(label, 1))); });
    // Agent 4 exists in the world but never received the message that creates a label. An update
    // must look for an existing label and stop when there is none, otherwise late updates would
    // bring back labels that have been destroyed.
    tag.agent = 4; // no label over agent 4: the update makes none
    Broadcast(UI_MSG_GAME_01B, tag);
    EXPECT_EQ(Child(GM_HUD_AGENT_MARKER + 4), 0u);

    Broadcast(UI_MSG_AGENT_01A, uint32_t{5});
    EXPECT_EQ(Child(GM_HUD_AGENT_MARKER + 5), 0u);
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

TEST_F(GmViewUiMsgTest, SelectionTargetsWatchesAndNotesTheClickWithoutActingWhenAsked) {
    m_world.mapKind = 0;
    // The click flag causes the camera's note, and the no-interact flag keeps the selection from
    // going on to act on the agent. The agent module's manual target has to be the first request
    // sent; later entries in the list are left open.
    Broadcast(UI_MSG_GAME_0B3, UiMsgGameSelect{UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT, 5});
    ASSERT_FALSE(m_world.sent.empty());
    EXPECT_EQ(m_world.sent[0], "manual 5");
    EXPECT_TRUE(Logged("camNoteSelect"));

    // A player's agent through 0x100000b4; the watch request goes by player.
    m_world.sent.clear();
    // The record holds player number 40, and the target sent is agent 4, so the number must be
    // translated before it is used as an agent.
    Broadcast(UI_MSG_GAME_0B4, UiMsgGameSelect{UiMsgGameSelect::FLAG_NO_INTERACT, 40});
    ASSERT_FALSE(m_world.sent.empty());
    EXPECT_EQ(m_world.sent[0], "manual 4");

    // The agent views' target change: a moved target goes to the hover, a changed manual target lets the
    // camera's target go.
    s_uiMsgLog.clear();
    // Each record exercises one mark: the first has the second field set and the last clear,
    // giving only the hover line; the other has them the other way round, giving only the camera
    // line.
    Broadcast(AV_MSG_SELECT, AvMsgSelect{5, 1, 0, 0, 5, 0});
    Broadcast(AV_MSG_SELECT, AvMsgSelect{5, 0, 0, 0, 0, 1});
    EXPECT_EQ(s_uiMsgLog, (std::vector<std::string>{"hover 5", "camSetTargetAgent 0"}));

    // An agent that is gone selects nothing.
    m_world.sent.clear();
    Broadcast(UI_MSG_GAME_0B3, UiMsgGameSelect{UiMsgGameSelect::FLAG_NO_INTERACT, 77});
    EXPECT_TRUE(m_world.sent.empty());
}

TEST_F(GmViewUiMsgTest, AKitUseOnAnItemAsksSalvagesIdentifiesOrRefusesByTheItemsFlags) {
    enum Outcome { KIT_ON_KIT, ASK_ID, ASK_SALVAGE, SALVAGE_DIALOG, SEND_122 };
    struct Case {
        uint32_t item, flags, kitKind;
        Outcome outcome;
    };
    // The flags are tested in an order that shows in the third row: 0x100 alone makes the item a
    // kit, but together with 0x10000 (0x10100) it no longer counts as one and falls through to the
    // salvage dialog. Kind 3 stands for identification in these rows and kind 0 for salvage.
    const Case cases[] = {
        {1498, 0, 0, KIT_ON_KIT},                // a kit's formula
        {20, 0x100, 0, KIT_ON_KIT},              // a kit's flag
        {21, 0x100 | 0x10000, 0, SALVAGE_DIALOG}, // kit-like but barred from kit use: the salvage dialog
        {22, 0x20000, 3, ASK_ID},                // identification of an item that asks
        {23, 0, 3, SEND_122},                    // identification at once
        {24, 0x800000, 0, ASK_SALVAGE},          // salvage that asks
        {25, 0x400000, 0, SALVAGE_DIALOG},       // salvage through the dialog
        {26, 0, 0, SEND_122},                    // salvage at once
    };
    // Sent once, before the loop. What it sets up must still hold for all the cases, so using the
    // kit on one item must not end it for the next.
    Broadcast(UI_MSG_GAME_102, GmUiMsgWords{{1, 600, 0, 0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        s_uiMsgLog.clear();
        m_world.chat.clear();
        // Entering the flags also makes the item valid. Without this, the use would be refused
        // before any of the branches under test was reached.
        s_uiMsgItemFlags[c.item] = c.flags;
        s_uiMsgKitKind = c.kitKind;
        // A window left open by the case before would make the checks below pass or fail for the
        // wrong reason, so the three possible ones are destroyed first.
        for (uint32_t code : {GM_VIEW_CHILD_QUESTION_ID, GM_VIEW_CHILD_QUESTION_SALVAGE, GM_VIEW_CHILD_SALVAGE})
            if (const uint32_t open = Child(code)) InContext([&] { FrameDestroy(open); });
        Broadcast(UI_MSG_ITEM_0FD, GmItemUseRecord{0, c.item, 1, 2, 3});
        // Each case checks all the outcomes and not just its own, so an item that opened a
        // question and also sent the request at once would be caught.
        EXPECT_EQ(m_world.chat.size(), c.outcome == KIT_ON_KIT ? 1u : 0u);
        EXPECT_EQ(Logged("item 120 " + std::to_string(c.item)), c.outcome == KIT_ON_KIT);
        EXPECT_EQ(Logged("item 122 " + std::to_string(c.item)), c.outcome == SEND_122);
        EXPECT_EQ(Child(GM_VIEW_CHILD_QUESTION_ID) != 0, c.outcome == ASK_ID);
        EXPECT_EQ(Child(GM_VIEW_CHILD_QUESTION_SALVAGE) != 0, c.outcome == ASK_SALVAGE);
        EXPECT_EQ(Child(GM_VIEW_CHILD_SALVAGE) != 0, c.outcome == SALVAGE_DIALOG);
    }
}

TEST_F(GmViewUiMsgTest, ItemMovesSplitOrMoveTheWholeStackAndTheOperationMovesItsAmount) {
    s_uiMsgItemFlags[30] = 0;
    // The last field is the split mark. With 0 the whole stack goes at once, at the quantity the
    // scripted item module reports: "x12". With 1, further down, the same item opens the prompt
    // instead and aims it at bag 2, slot 5.
    Broadcast(UI_MSG_GAME_1A5, GmItemMoveRecord{30, 2, 4, 0});
    EXPECT_TRUE(Logged("move 30 x12 to 2/4"));
    // A split opens the item prompt over the stack, aimed at the move's bag and slot.
    GmGoldCalls gold = GmGoldDefaultCalls();
    gold.quantity = [](uint32_t item) { return item == 30 ? 12u : 0u; };
    GmGoldSetCallsForTest(&gold);
    Broadcast(UI_MSG_GAME_1A5, GmItemMoveRecord{30, 2, 5, 1});
    const uint32_t split = Child(GM_VIEW_CHILD_SPLIT);
    ASSERT_NE(split, 0u);
    GmItemSplitTarget target = {};
    InContext([&] { FrameSendMsg(split, GM_ITEM_SPLIT_MSG_GET_TARGET, 0, &target); });
    EXPECT_EQ(target.bagSlot, 2u);
    EXPECT_EQ(target.slot, 5u);

    s_uiMsgLog.clear();
    // This record only stores the operation: item 30 to bag 3, slot 7. The move happens when the
    // amount arrives in the second word of the next message, so 5 gives "move 30 x5 to 3/7" and 0
    // gives nothing.
    Broadcast(UI_MSG_GAME_1A9, GmUiMsgWords{{0, 3, 30, 7, 0}});
    EXPECT_EQ(GmViewGetItemOperation().item, 30u);
    Broadcast(UI_MSG_ITEM_108, GmUiMsgWords{{0, 0, 0, 0, 0}});
    Broadcast(UI_MSG_ITEM_108, GmUiMsgWords{{0, 5, 0, 0, 0}});
    const std::vector<std::string> moves = {"move 30 x5 to 3/7"};
    std::vector<std::string> seen;
    // Filtered by prefix because the subject is the moves alone; other calls logged on the way are
    // allowed here.
    for (const std::string& s : s_uiMsgLog)
        if (s.rfind("move", 0) == 0) seen.push_back(s);
    EXPECT_EQ(seen, moves) << "an amount of 0 moves nothing";
}

TEST_F(GmViewUiMsgTest, PostProcessingPresetsScaleByTheAmountSquaredExceptKindZero) {
    // The amount is 0.5, so a value scaled in direct proportion is halved and one scaled by the
    // square is quartered. An amount of 1 would hide the difference between the two rules.
    Broadcast(UI_MSG_CHAR_034, CharUiFifths{0.5f, 0});
    EXPECT_EQ(s_uiMsgLog, (std::vector<std::string>{"blur 0.3000 1.0050", "tint 0.3750 16735232 1",
                                                    "distort 0.0075 3.4 2", "fadeIn 1"}));
    s_uiMsgLog.clear();
    Broadcast(UI_MSG_CHAR_034, CharUiFifths{0.5f, 2});
    EXPECT_EQ(s_uiMsgLog[0], "blur 0.1500 1.0025");
    // The preset's three colour bytes are the tint's ARGB word in memory order: blue, green, red (0x009543).
    EXPECT_EQ(s_uiMsgLog[1], "tint 0.2500 38211 1");
    s_uiMsgLog.clear();
    // With amount 0 the picture fades out and nothing else is set, whatever the preset: no blur,
    // tint or distortion line may come before it.
    Broadcast(UI_MSG_CHAR_034, CharUiFifths{0, 4});
    EXPECT_EQ(s_uiMsgLog, std::vector<std::string>{"fadeOut 1"});
}

// An account counter that changed (0x10000001) tells, on the system channel, how many unlocks of its kind the
// account may still use: nothing for a counter of no kind, nor for a kind with none left.
TEST_F(GmViewUiMsgTest, AChangedUnlockCounterSaysHowManyOfItsKindAreLeft) {
    // The account module's counters as its handler of the server's counter message keeps them: {message id,
    // counter, total, used}.
    const uint32_t counters[][4] = {{15, 5, 4, 1}, {15, 36, 2, 2}, {15, 44, 5, 2}, {15, 100, 9, 0}};
    InContext([&] {
        for (const auto& record : counters) AcctCliRecvCounter(record, nullptr);
    });
    const struct {
        uint32_t feature;
        bool line;
    } cases[] = {{5, true}, {2, true}, {36, false}, {100, false}, {7, false}};
    // Counter 2 has no record of its own and still produces a line, because the sum is over its
    // kind and not over the counter that changed. That is the case a lookup by counter number
    // would miss.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        m_world.chat.clear();
        Broadcast(UI_MSG_ACCOUNT_COUNTER, c.feature);
        ASSERT_EQ(m_world.chat.size(), c.line ? 1u : 0u);
        if (c.line) EXPECT_EQ(m_world.chat[0].first, 10u);
    }
    // The account counters live in module state outside the fixture, so they are reset here to
    // keep them from reaching other tests.
    InContext([] { AccountCliReset(); });
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

// A hero's behaviour line names the hero's agent from the character module's record (agent first, hero
// second), not the hero's number.
TEST_F(GmViewUiMsgTest, AHerosBehaviourLineNamesItsAgent) {
    CharCliHeroActive hero = {};
    // The agent and the hero number are chosen to differ, and only agent 5 has a scripted name.
    // Had the view used the hero's 12, the lookup would have given null and the name would be
    // missing from the line.
    hero.agent = 5;
    hero.hero = 12;
    hero.aiMode = 1;
    Broadcast(UI_MSG_CHAR_03A, hero);
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0].first, 11u);
    EXPECT_NE(m_world.chat[0].second.find(s_uiMsgTraderName), std::u16string::npos) << "the agent's name";
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

// A hero coming into the map: its unspent points are warned of as at the view's creation (only when it is one
// of the player's heroes and past the threshold), and hero 16 has its own notice line in missions with flag
// 0x40000.
TEST_F(GmViewUiMsgTest, AHeroComingIntoTheMapIsWarnedOfItsPoints) {
    // The first value is the agent, the second the unspent points and the last the hero number.
    // With 10 points agent 20 lies just past the threshold and with 9 agent 21 lies just below it.
    m_world.heroes = {{20, 10, 19, nullptr, nullptr, false, false, 3},
                      {21, 9, 10, nullptr, nullptr, false, false, 4},
                      {22, 0, 0, nullptr, nullptr, false, false, 16}};
    struct Case {
        uint32_t agent, hero, missionFlags;
        std::vector<uint32_t> channels;
    };
    // In the last row agent 20 arrives as hero 16, although the list has it as hero 3. Both lines
    // appear, so the points are looked up by agent while the notice depends on the hero number in
    // the message. The channel list also fixes the order: 11 before 10.
    const Case cases[] = {
        {20, 3, 0, {11}},            // 10 of 19 points
        {21, 4, 0, {}},              // 9 points
        {23, 3, 0, {}},              // not one of the player's heroes
        {22, 16, 0x40000, {10}},     // hero 16's line
        {22, 16, 0, {}},             // not in this mission
        {20, 16, 0x40000, {11, 10}}, // the warning, then the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.agent << " " << c.hero << " " << c.missionFlags);
        m_world.chat.clear();
        m_world.missionFlags = c.missionFlags;
        CharCliHeroActive active = {};
        active.agent = c.agent;
        active.hero = c.hero;
        Broadcast(UI_MSG_CHAR_038, active);
        std::vector<uint32_t> channels;
        for (const auto& line : m_world.chat) channels.push_back(line.first);
        EXPECT_EQ(channels, c.channels);
    }
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

// Each case breaks one rule of an otherwise sendable record. The view has to test a record
// completely before acting on it, since a handler that logs, sends or creates something before it
// refuses would fail one of the checks in the loop.
TEST_F(GmViewUiMsgTest, ARecordTheViewCannotTakeLeavesOneErrorLineAndNothingElse) {
    struct Case {
        const char* name;
        uint32_t msgId;
        std::function<void()> send;
    };
    // These records are named variables because the lambdas below capture them by reference; they
    // must live until the loop has run. Each is valid but for one field, so the refusal can be put
    // down to that field.
    const CharUiAgentSays farAgent = {0x1000000, u"Hm.", {3000, 0}};
    const CharUiAgentSays silent = {5, u"", {3000, 0}};
    CharCliHeroActive badMode = {};
    badMode.agent = 5;
    badMode.aiMode = 3;
    const UiMsgChatLine emptyError = {7, u""};
    const GmNotifyTextRecord emptyNotify = {nullptr};
    const std::u16string markerName = Coded(u"Lever");
    AtNameCreate badMarker = {};
    badMarker.agent = 5;
    badMarker.name = markerName.c_str();
    badMarker.depthLayer = 7;
    const CharUiFifths badPreset = {1, 9};
    const GmItemUseRecord noItem = {0, 404, 0, 0, 0};
    const UiMsgGameSelect dblNoClick = {UiMsgGameSelect::FLAG_DBL_CLICK, 5};
    AtNumberCreate farSkill = {};
    farSkill.agent = 5;
    farSkill.displayMode = 1;
    farSkill.icon = 3436; // past the skill table
    farSkill.value = 12;
    AtFloatCreate noStyle = {5, 0, u"", 0xFFFFFFFF, 0xFFFFFFFF, 0};
    const Case cases[] = {
        {"speech agent past the agent ids", UI_MSG_CHAR_017, [&] { Broadcast(UI_MSG_CHAR_017, farAgent); }},
        {"empty speech", UI_MSG_CHAR_017, [&] { Broadcast(UI_MSG_CHAR_017, silent); }},
        {"hero mode 3", UI_MSG_CHAR_03A, [&] { Broadcast(UI_MSG_CHAR_03A, badMode); }},
        {"0x100000a4", UI_MSG_GADGET_0A4, [&] { BroadcastNull(UI_MSG_GADGET_0A4); }},
        {"empty error text", UI_MSG_CHAT_LINE, [&] { Broadcast(UI_MSG_CHAT_LINE, emptyError); }},
        {"empty notify text", UI_MSG_GAME_0A2, [&] { Broadcast(UI_MSG_GAME_0A2, emptyNotify); }},
        {"marker kind 7", UI_MSG_GAME_019, [&] { Broadcast(UI_MSG_GAME_019, badMarker); }},
        {"preset 9", UI_MSG_CHAR_034, [&] { Broadcast(UI_MSG_CHAR_034, badPreset); }},
        {"kit use on an item not held", UI_MSG_ITEM_0FD, [&] { Broadcast(UI_MSG_ITEM_0FD, noItem); }},
        {"trade with no agent", UI_MSG_GAME_1A8, [&] { Broadcast(UI_MSG_GAME_1A8, uint32_t{77}); }},
        {"double click without a click", UI_MSG_GAME_0B3, [&] { Broadcast(UI_MSG_GAME_0B3, dblNoClick); }},
        {"number with a skill past the table", UI_MSG_AGENT_00F, [&] { Broadcast(UI_MSG_AGENT_00F, farSkill); }},
        {"rising text without a text style", UI_MSG_AGENT_00D, [&] { Broadcast(UI_MSG_AGENT_00D, noStyle); }},
        {"account feature 132", UI_MSG_ACCOUNT_COUNTER, [&] { Broadcast(UI_MSG_ACCOUNT_COUNTER, uint32_t{132}); }},
        {"item on agent without the agent", UI_MSG_GAME_1A4, [&] { Broadcast(UI_MSG_GAME_1A4, GmUiMsgWords{{30, 0, 0, 0, 0}}); }},
        {"no record", UI_MSG_CHAR_00C, [&] { BroadcastNull(UI_MSG_CHAR_00C); }},
        {"no record", UI_MSG_CHAR_0B5, [&] { BroadcastNull(UI_MSG_CHAR_0B5); }},
        {"no answer word", UI_MSG_GAME_1A2, [&] { BroadcastNull(UI_MSG_GAME_1A2); }},
    };
    // Taken after the view has settled and before the first case. The comparison is by frame id,
    // so a child destroyed and made again counts as a change too.
    const std::vector<uint32_t> before = Children();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_uiMsgErrors.clear();
        s_uiMsgLog.clear();
        m_world.sent.clear();
        c.send();
        EXPECT_EQ(s_uiMsgErrors.size(), 1u);
        EXPECT_TRUE(s_uiMsgLog.empty());
        EXPECT_TRUE(m_world.sent.empty());
        EXPECT_EQ(Children(), before);
        // Agent 5 is the agent in most of the records, so a bubble or a text made by mistake would
        // carry its number. These codes are not part of Children(), hence the separate checks.
        EXPECT_EQ(Child(GM_HUD_AGENT_BUBBLE + 5), 0u);
        EXPECT_EQ(Child(GM_HUD_AGENT_TEXT + 5), 0u);
    }
    // A trade while the trade window is open is refused the same way.
    InContext([&] { GmViewDialogShow(m_view, GM_DIALOG_TRADE, true, 0); });
    s_uiMsgErrors.clear();
    s_uiMsgLog.clear();
    Broadcast(UI_MSG_TRADE_OPENED, GmUiMsgWords{{0, 40, 0, 0, 0}});
    EXPECT_EQ(s_uiMsgErrors.size(), 1u);
    EXPECT_TRUE(s_uiMsgLog.empty());
}

TEST_F(GmViewUiMsgTest, TradeRequestsGoOutOrReachTheOpenWindowTradingWithThatPlayer) {
    Broadcast(UI_MSG_GAME_1A8, uint32_t{4});
    EXPECT_EQ(s_uiMsgLog, std::vector<std::string>{"tradeRequest 4"});
    // With a trade window open that trades with someone else, it goes and the trade starts over.
    InContext([&] { GmViewDialogShow(m_view, GM_DIALOG_TRADE, true, 0); });
    s_uiMsgLog.clear();
    // Agent 4 is not the partner of the open window, so the order is reset first and request
    // second. The other way round, the reset would throw away the trade just asked for.
    Broadcast(UI_MSG_GAME_1A8, uint32_t{4});
    EXPECT_EQ(s_uiMsgLog, (std::vector<std::string>{"tradeReset", "tradeRequest 4"}));
    EXPECT_EQ(Child(GM_VIEW_CHILD_TRADE), 0u);
}

TEST_F(GmViewUiMsgTest, TheErrorTextShowsAndFadesOnTheViewsTimer) {
    const std::u16string energy = Coded(u"Not enough energy.");
    // Kind 7 is what makes a chat line an error text. The frame id is kept so that the next line
    // can show a replacement and not a changed text in the old frame.
    Broadcast(UI_MSG_CHAT_LINE, UiMsgChatLine{7, energy.c_str()});
    const uint32_t first = Child(GM_VIEW_CHILD_ERROR_TEXT);
    ASSERT_NE(first, 0u);
    Broadcast(UI_MSG_CHAT_LINE, UiMsgChatLine{7, energy.c_str()});
    const uint32_t second = Child(GM_VIEW_CHILD_ERROR_TEXT);
    EXPECT_NE(second, first) << "a new error text replaces the old";
    Broadcast(UI_MSG_CHAT_LINE, UiMsgChatLine{5, energy.c_str()});
    EXPECT_EQ(Child(GM_VIEW_CHILD_ERROR_TEXT), second) << "only kind 7 is an error text";
    // The passes add up to 3216 in RunPass's unit. The test asks only that the text is gone by
    // then, not on which pass its fade starts or ends.
    RunPass(1600);
    RunPass(1600);
    RunPass(16);
    EXPECT_EQ(Child(GM_VIEW_CHILD_ERROR_TEXT), 0u);
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

} // namespace

namespace {

TEST_F(GmViewUiMsgTest, TemplateWindowsOpenCloseAndAnswerByKind) {
    const auto shown = [&](uint32_t kind) {
        // The answer starts at 7, a value the view does not give here, so a 0 proves that the
        // handler wrote it. The record carries a pointer to the variable, which is valid just for
        // the length of the broadcast.
        uint32_t answer = 7;
        Broadcast(UI_MSG_GAME_1BD, UiMsgTemplateShown{kind, &answer});
        return answer;
    };
    EXPECT_EQ(shown(2), 0u);
    // Loading opens kind 2 (mode 1) outside explorable maps only.
    Broadcast(UI_MSG_GAME_1BE, GmUiMsgWords{{1, 5, 0, 0, 0}});
    EXPECT_EQ(shown(2), 0u) << "the test map is explorable";
    // The remaining steps run outside an explorable map, where the window may open. Before this,
    // the same request ended quietly, with neither a window nor an error line.
    m_world.mapKind = 0;
    // Without an agent (none controlled) the record holds no template to save: refused with one line.
    Broadcast(UI_MSG_GAME_1BE, GmUiMsgWords{{1, 0, 0, 0, 0}});
    Broadcast(UI_MSG_GAME_1C0, GmUiMsgWords{{0, 0, 0, 0, 0}});
    EXPECT_EQ(shown(2), 0u);
    EXPECT_EQ(shown(6), 0u);
    EXPECT_EQ(s_uiMsgErrors.size(), 2u);
    s_uiMsgErrors.clear();
    // The second word names the agent whose template is meant. It is 5 here and was 0 in the
    // refused request above; nothing else differs, so the agent alone decides.
    Broadcast(UI_MSG_GAME_1BE, GmUiMsgWords{{1, 5, 0, 0, 0}});
    EXPECT_EQ(shown(2), 1u);
    Broadcast(UI_MSG_GAME_1BC, uint32_t{2});
    EXPECT_EQ(shown(2), 0u);
    // Closing a window that is not open, or a kind past the table, is refused with one line.
    Broadcast(UI_MSG_GAME_1BC, uint32_t{2});
    // The answer pointer is null and the kind is past the table. The kind must be checked before
    // the answer is written, so the single error line is all that happens.
    Broadcast(UI_MSG_GAME_1BD, UiMsgTemplateShown{9, nullptr});
    EXPECT_EQ(s_uiMsgErrors.size(), 2u);
    // The code window is made again when asked while open.
    Broadcast(UI_MSG_GAME_1C1, GmUiMsgWords{{5, 1, 0, 0, 0}});
    const uint32_t first = Child(GM_DIALOG_CHILD_FIRST + GmViewTemplateDialog(0));
    ASSERT_NE(first, 0u);
    // Asking again for the open code window gives a new frame under the same child code, so
    // anything that keeps the first id must fetch it again.
    Broadcast(UI_MSG_GAME_1C1, GmUiMsgWords{{5, 1, 0, 0, 0}});
    const uint32_t second = Child(GM_DIALOG_CHILD_FIRST + GmViewTemplateDialog(0));
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
}

TEST_F(GmViewUiMsgTest, DeathTurnsTheDeathCameraOnAndFadesToGreyRevivalUndoesIt) {
    BroadcastNull(UI_MSG_AGENT_08D);
    // The exact list fixes the order: camera mode, then the tint, then the fade that brings it in.
    // Fading in before the tint is set would show the wrong picture at first.
    EXPECT_EQ(s_uiMsgLog, (std::vector<std::string>{"mode 1 on", "tint 0.0000 0 0.4", "fadeIn 4", "sound"}));
    s_uiMsgLog.clear();
    BroadcastNull(UI_MSG_AGENT_08E);
    EXPECT_EQ(s_uiMsgLog, (std::vector<std::string>{"mode 1 off", "walkClearRun", "fadeOut 1", "sound"}));
    // An observer's view keeps its picture.
    m_world.observer = 1;
    s_uiMsgLog.clear();
    BroadcastNull(UI_MSG_AGENT_08D);
    EXPECT_EQ(s_uiMsgLog, std::vector<std::string>{"mode 1 on"});
}

TEST_F(GmViewUiMsgTest, TheSkillListsTakeAttributeRecordsAndAnOwnedMembersAgentAndOwner) {
    // The owned member's first two fields are its agent, 21, and its owner, 40. They appear in
    // that order in "skillListRecord 21 40".
    const PartyOwnedMember owned = {21, 40, 3, {0, 0}, 0};
    struct Case {
        const char* name;
        std::function<void()> send;
        std::vector<std::string> skillLines;
    };
    const Case cases[] = {
        {"attribute record", [&] { Broadcast(UI_MSG_CHAR_030, GmUiMsgWords{{21, 7, 0, 0, 0}}); }, {"skillListTake 21 7"}},
        {"hero added", [&] { Broadcast(UI_MSG_PARTY_HERO_ADDED, PartyUiEntry{0, &owned}); }, {"skillListRecord 21 40"}},
        {"hero added without its entry", [&] { Broadcast(UI_MSG_PARTY_HERO_ADDED, PartyUiEntry{0, nullptr}); }, {}},
        {"hero removed", [&] { Broadcast(UI_MSG_PARTY_HERO_REMOVED, GmUiMsgWords{{0, 21, 40, 3, 0}}); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_uiMsgLog.clear();
        c.send();
        std::vector<std::string> skillLines;
        // Only the skill list lines are kept, since the same messages may cause other calls that
        // are not the subject here.
        for (const std::string& line : s_uiMsgLog)
            if (line.rfind("skillList", 0) == 0) skillLines.push_back(line);
        EXPECT_EQ(skillLines, c.skillLines);
    }
}

TEST_F(GmViewUiMsgTest, AFriendComingOnOrGoingOfflineIsNotifiedOnce) {
    struct Case {
        uint32_t category, now, before;
        const char* notice; // null: none
    };
    // Status 0 is offline and 1 to 3 differ only in how the friend is online: 2 after 3 changes
    // nothing worth telling. Coming from 0 to 4 gives no notice either, nor does a change in
    // category 2. Equal states give none, which makes the notice appear once.
    const Case cases[] = {
        {1, 0, 2, "GmPersonOffline 1 Ann Bo"}, {1, 2, 0, "GmPersonOnline 1 Ann Bo"},
        {1, 4, 0, nullptr},                    {1, 2, 3, nullptr},
        {2, 2, 0, nullptr},                    {1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now * 10 + c.before);
        s_uiMsgLog.clear();
        FriendRecord record = {};
        record.category = c.category;
        record.status = c.now;
        // The count includes the closing zero, so "Ann" copies 4 characters.
        std::copy_n(u"Ann", 4, record.friendName);
        std::copy_n(u"Bo", 3, record.characterName);
        Broadcast(UI_MSG_FRIEND_CHANGED, FriendUiChanged{&record, c.category, c.before});
        EXPECT_EQ(s_uiMsgLog, c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
    }
    s_uiMsgErrors.clear();
    Broadcast(UI_MSG_FRIEND_CHANGED, FriendUiChanged{nullptr, 1, 0});
    EXPECT_EQ(s_uiMsgErrors.size(), 1u);
}

} // namespace

namespace {

std::vector<std::u16string> s_uiMsgChatLines;

// The text is copied into a string at once, because the pointer in the record is promised only for
// as long as the message is being handled.
int32_t GmUiMsgTestChatListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_CHAT_LINE && msg) s_uiMsgChatLines.push_back(((const UiMsgChatLine*)msg)->text);
    return FrameCallBaseProc(hdr, msg, result);
}

TEST_F(GmViewUiMsgTest, TheSkillLogWritesALineOnlyWhileItIsOnAndExamineModeFlipsForAGameMaster) {
    uint32_t listener = 0;
    InContext([&] {
        listener = FrameCreate(0, 0, 8, GmUiMsgTestChatListener, 0, nullptr);
        FrameSubscribeMsg(listener, UI_MSG_CHAT_LINE);
    });
    s_uiMsgChatLines.clear();
    const uint32_t use[2] = {5, 12};
    // Sent straight to the view and not broadcast, so the one thing the extra listener can hear is
    // a chat line that the view itself writes in answer.
    InContext([&] { FrameSendMsg(m_view, UI_MSG_CHAR_025, (uintptr_t)use, nullptr); });
    EXPECT_TRUE(s_uiMsgChatLines.empty()) << "the log is off";
    // The flag is on for just this one message and then off again, so the single line counted
    // afterwards belongs to it.
    InContext([&] {
        GmViewSetFlag(GM_VIEW_FLAG_SKILL_LOG, true);
        FrameSendMsg(m_view, UI_MSG_CHAR_025, (uintptr_t)use, nullptr);
        GmViewSetFlag(GM_VIEW_FLAG_SKILL_LOG, false);
    });
    ASSERT_EQ(s_uiMsgChatLines.size(), 1u);
    EXPECT_FALSE(s_uiMsgChatLines[0].empty());

    // Examine mode: only a game master's view flips it.
    BroadcastNull(UI_MSG_GAME_199);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE);
    // The table is changed and then set again, so the new answer is used whether the view's side
    // keeps the address or takes a copy.
    m_calls.isGameMaster = [] { return true; };
    GmUiMsgSetCallsForTest(&m_calls);
    BroadcastNull(UI_MSG_GAME_199);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE);
    ASSERT_FALSE(m_world.chat.empty());
    EXPECT_EQ(m_world.chat.back().first, 10u);
    BroadcastNull(UI_MSG_GAME_199);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE);
    // TearDown destroys only the fixture's own frames, so a test that creates another one outside
    // the view removes it itself.
    InContext([&] { FrameDestroy(listener); });
}

} // namespace

namespace {

TEST_F(GmViewUiMsgTest, ARebuildMakesEveryChildOfTheViewAgain) {
    const uint32_t chat = Child(GM_HUD_CHAT);
    ASSERT_NE(chat, 0u);
    Broadcast(UI_MSG_GAME_086, uint32_t{2});
    EXPECT_EQ(Child(GM_HUD_CHAT), chat) << "only kind 3 rebuilds";
    // Set by hand as a trace of the old state. If the rebuild only replaced the children and kept
    // the view's own data, this flag would survive it.
    InContext([&] { GmViewSetFlag(GM_VIEW_FLAG_HOVER_LOCKED, true); });
    Broadcast(UI_MSG_GAME_086, uint32_t{3});
    const uint32_t again = Child(GM_HUD_CHAT);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, chat);
    InContext([&] { EXPECT_FALSE(FrameIsValid(chat)); });
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_HOVER_LOCKED) << "the view's state starts over";
    EXPECT_NE(Child(GM_HUD_CUTSCENE), 0u);
    EXPECT_TRUE(s_uiMsgErrors.empty());
}

} // namespace

namespace {

TEST_F(GmViewUiMsgTest, GuildInvitationsQuoteTheNamesPlayersWroteAndMembersComingOnlineAreNotified) {
    GuildInviteEntry invite = {};
    // "<b>Wolves" has nine characters, and the tenth copied is the closing zero. The quote's
    // number must be that same 9: the text reader skips so many characters as a literal, and only
    // the right count keeps the markup in the name from being read as markup.
    std::copy_n(u"<b>Wolves", 10, invite.guildName);
    std::copy_n(u"Ann", 4, invite.name);
    invite.kind = GUILD_INVITE_MEMBER;
    Broadcast(UI_MSG_GUILD_INVITE_ADDED, GuildUiInvite{&invite});
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0].first, 10u);
    EXPECT_NE(m_world.chat[0].second.find(u"<quote=9><b>Wolves"), std::u16string::npos)
        << "a guild name with markup stays a literal";
    EXPECT_NE(m_world.chat[0].second.find(u"<quote=3>Ann"), std::u16string::npos);
    // A party request names the listing's leader the same way; an unlisted one is refused.
    Broadcast(UI_MSG_PARTY_REQUEST_RECEIVED, GmUiMsgWords{{3, 9, 0, 0, 0}});
    ASSERT_EQ(m_world.chat.size(), 2u);
    // The text system escapes the brackets of a literal; the quote counts the name's own characters.
    EXPECT_NE(m_world.chat[1].second.find(u"<quote=6>\\[Lead\\]"), std::u16string::npos);
    Broadcast(UI_MSG_PARTY_REQUEST_RECEIVED, GmUiMsgWords{{4, 9, 0, 0, 0}});
    EXPECT_EQ(m_world.chat.size(), 2u);
    EXPECT_EQ(s_uiMsgErrors.size(), 1u);
    s_uiMsgErrors.clear();
    // Drops the party request's line, so the refusal below can be checked against a count of 1.
    m_world.chat.resize(1);

    invite.kind = 7;
    Broadcast(UI_MSG_GUILD_INVITE_ADDED, GuildUiInvite{&invite});
    EXPECT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(s_uiMsgErrors.size(), 1u) << "an unknown kind is refused";

    struct Case {
        const char16_t* name;
        uint32_t online, before;
        const char* notice; // null: none
    };
    const Case cases[] = {
        {u"Bo", 1, 0, "GmPersonOnline 100 Bo Bo"},
        {u"Bo", 0, 1, "GmPersonOffline 100 Bo Bo"},
        {u"Bo", 1, 1, nullptr},
        {u"Self", 1, 0, nullptr}, // the player himself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online * 10 + c.before);
        s_uiMsgLog.clear();
        GuildMemberEntry member = {};
        std::copy_n(c.name, std::char_traits<char16_t>::length(c.name) + 1, member.name);
        std::copy_n(c.name, std::char_traits<char16_t>::length(c.name) + 1, member.charName);
        member.online = c.online;
        // The record gives the state before and a pointer to the name, while the present state
        // stands only in the member entry. The name must therefore be the one inside a complete
        // GuildMemberEntry, not a loose copy, since the view reaches the other fields from it.
        Broadcast(UI_MSG_GUILD_MEMBER_UPDATED, GuildUiMemberUpdated{member.name, 0, c.before});
        EXPECT_EQ(s_uiMsgLog, c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
    }
}

} // namespace

namespace {

TEST_F(GmViewUiMsgTest, TheFirstItemOpensTheInventoryOnceInTheFirstWorldOnly) {
    // The inventory's bags: basic bags in slots 0 and 2; item 7 lies in bag 2, item 107 in none.
    InvTestWorld bags;
    bags.AddBag(0, 900, 4);
    bags.AddBag(2, 902, 4);
    // The inventory's scripted calls find the bags through this global pointer. It leads to a
    // local object, so it is set back to null before the test ends.
    InvTestWorldCurrent() = &bags;
    const InvCalls inventoryCalls = InvTestCalls();
    InvSetCallsForTest(&inventoryCalls);
    // ITEM_BAG_SLOTS, one past the last slot, is the answer for an item that lies in no bag. The
    // table is set again after the change.
    m_calls.itemBagSlot = [](uint32_t item) { return item == 7 ? 2u : ITEM_BAG_SLOTS; };
    GmUiMsgSetCallsForTest(&m_calls);
    struct Case {
        uint32_t world, item;
        bool opens, prefCleared;
        uint32_t bag; // the bag the window opens
    };
    // The type comes from the item number's last two digits: 7 and 107 are both type 7 and open
    // the window, differing only in the bag. Types 6 and 20 open nothing and leave the preference
    // alone, so the next ordinary item can still bring up the window.
    const Case cases[] = {
        {1, 7, true, true, 2},                // an ordinary item in the first world: the window shows its bag
        {1, 107, true, true, ITEM_BAG_SLOTS}, // in no bag: the window alone
        {1, 6, false, false, 0},              // a bundle shows nothing and keeps the hint for the next
        {1, 20, false, false, 0},
        {2, 7, false, true, 0}, // another world: the hint is no longer wanted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item + 1000 * c.world);
        // The scripted calls are written as lambdas without captures, so they can't see the loop
        // variable. A static is reachable without a capture and carries the case's world to them.
        static uint32_t s_world;
        s_world = c.world;
        GmHudCalls hud = m_world.hudCalls;
        hud.playerWorld = [] { return s_world; };
        hud.setFlag = [](uint32_t pref, uint32_t value) { GmUiMsgTestCall("setFlag %g %g", pref, value); };
        GmHudSetCallsForTest(&hud);
        // Set again for each case, because the scripted setFlag writes a log line and doesn't
        // change the table.
        m_world.prefs[48] = 1;
        bags.pref9 = 0; // no bag remembered from the case before
        s_uiMsgLog.clear();
        if (const uint32_t open = Child(GM_DIALOG_CHILD_FIRST + GM_DIALOG_INVENTORY))
            InContext([&] { FrameDestroy(open); });
        Broadcast(UI_MSG_AGENT_0F6, c.item);
        const uint32_t inventory = Child(GM_DIALOG_CHILD_FIRST + GM_DIALOG_INVENTORY);
        EXPECT_EQ(inventory != 0, c.opens);
        // The preference is cleared in two situations: the window has opened, or the character is
        // in another world, where nothing opens. In the latter case the log line is the only
        // trace.
        EXPECT_EQ(Logged("setFlag 48 0"), c.prefCleared);
        if (!inventory) continue;
        uint32_t open = 0;
        InContext([&] { FrameSendMsg(inventory, INV_MSG_GET_OPEN_BAG, 0, &open); });
        EXPECT_EQ(open, c.bag);
    }
    // With the hint seen, nothing.
    m_world.prefs[48] = 0;
    s_uiMsgLog.clear();
    Broadcast(UI_MSG_AGENT_0F6, uint32_t{7});
    EXPECT_TRUE(s_uiMsgLog.empty());
    if (const uint32_t open = Child(GM_DIALOG_CHILD_FIRST + GM_DIALOG_INVENTORY))
        InContext([&] { FrameDestroy(open); });
    InvSetCallsForTest(nullptr);
    InvTestWorldCurrent() = nullptr;
}

} // namespace

namespace {

TEST_F(GmViewUiMsgTest, StatNineAtItsSecondStepOpensItsDialogOutsideQuietMissions) {
    const uint32_t dialog10 = GM_DIALOG_CHILD_FIRST + 10;
    struct Case {
        uint32_t stat, value, mission;
        bool opens;
    };
    const Case cases[] = {{9, 2, 100, true}, {9, 1, 100, false}, {8, 2, 100, false}, {9, 2, 212, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stat * 1000 + c.mission + c.value);
        if (const uint32_t open = Child(dialog10)) InContext([&] { FrameDestroy(open); });
        // The message carries only the number of the stat that changed, and the view asks for the
        // value itself, so the value has to be in place before the broadcast.
        s_uiMsgStat9 = c.value;
        s_uiMsgMission = c.mission;
        Broadcast(UI_MSG_CHAR_066, c.stat);
        EXPECT_EQ(Child(dialog10) != 0, c.opens);
    }
    s_uiMsgMission = 100;
}

} // namespace

namespace {

// A pet commander as the view asks it: message 85 answers the pet it shows (its user data).
int32_t GmUiMsgTestPetCommander(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Answers with the pet stored in the frame's user data and returns at once. A request without
    // a place for the answer goes to the base proc like other messages.
    if (hdr->msgId == 85 && result) {
        *(uint32_t*)result = FrameGetUserData(hdr->frameId);
        return 1;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

TEST_F(GmViewUiMsgTest, ClosingAPetCommanderClosesOnlyTheOneShowingThatPet) {
    InContext([&] {
        // The test makes the two commanders itself under codes 50 and 51, so that the view finds
        // them by code and tells them apart by asking. They show pets 40 and 41.
        for (uint32_t code : {50u, 51u}) {
            const uint32_t commander = FrameCreate(m_view, 0, code, GmUiMsgTestPetCommander, 0, nullptr);
            FrameSetUserData(commander, code == 50 ? 40 : 41);
        }
    });
    Broadcast(UI_MSG_GAME_1B2, 41u);
    EXPECT_NE(Child(50), 0u);
    EXPECT_EQ(Child(51), 0u);
    // No commander shows pet 99, so the remaining one must stay. Closing whichever is open would
    // pass the step above by luck only if it met 51 first.
    Broadcast(UI_MSG_GAME_1B2, 99u);
    EXPECT_NE(Child(50), 0u);
}

TEST_F(GmViewUiMsgTest, TheScoreSummaryIsTheViewsChild112AndHearsTheLaterRecords) {
    const std::u16string blue = Coded(u"Blue 3"), red = Coded(u"Red 4");
    // The first and third values, 1 and 2, put a text on either side of the banner. In the neutral
    // record below both are 0, and the single line takes the place of the two sides.
    Broadcast(UI_MSG_CHAR_15D, CharUiScoreText{1, blue.c_str(), 2, red.c_str(), 0});
    const uint32_t banner = Child(GM_VIEW_CHILD_SCORE_SUMMARY);
    ASSERT_NE(banner, 0u);
    InContext([&] {
        EXPECT_NE(FrameGetChild(banner, SCORE_SUMMARY_CHILD_LEFT), 0u);
        EXPECT_NE(FrameGetChild(banner, SCORE_SUMMARY_CHILD_RIGHT), 0u);
    });
    // A neutral record goes to the same banner, which shows its single line instead.
    Broadcast(UI_MSG_CHAR_15D, CharUiScoreText{0, blue.c_str(), 0, nullptr, 0});
    EXPECT_EQ(Child(GM_VIEW_CHILD_SCORE_SUMMARY), banner);
    InContext([&] {
        EXPECT_EQ(FrameGetChild(banner, SCORE_SUMMARY_CHILD_LEFT), 0u);
        EXPECT_NE(FrameGetChild(banner, SCORE_SUMMARY_CHILD_SINGLE), 0u);
    });
    // A null record neither updates nor removes the banner, which keeps its frame.
    BroadcastNull(UI_MSG_CHAR_15D);
    EXPECT_EQ(Child(GM_VIEW_CHILD_SCORE_SUMMARY), banner);
}

// With a gamepad in use, the agent the proximity window selects carries the prompt of its key (311) and the
// target the prompt of the interact key (128), unless the proximity window already offers that action.
TEST_F(GmViewUiMsgTest, GamepadPromptsStandOverTheSelectedAgentAndTheTarget) {
    m_world.agents[9] = {219, 3, 0, 0, 0, {50, 0, 0}}; // a foe: talked to unarmed, not a proximity interaction
    // Returns the agent the prompt stands over, or 0 when there is no prompt. This also tells a
    // prompt that moved to another agent from one that stayed where it was.
    const auto promptOver = [&](uint32_t code) {
        uint32_t agent = 0;
        InContext([&] {
            const AtBase* prompt = AtTextFind(FrameGetChild(m_view, code));
            agent = prompt ? prompt->m_agent : 0;
        });
        return agent;
    };
    const GmProximityEntry offered = {5, 2}, none = {0, 0};
    Broadcast(UI_MSG_PROXIMITY_SELECTED, offered);
    EXPECT_EQ(promptOver(GM_HUD_PROMPT_PROXIMITY), 0u) << "no prompt on the keyboard";

    // Bindings must be in place before the device changes, since a prompt shows the button bound
    // to its key. Buttons 1 and 2 get the two keys in question; the remaining buttons and the axes
    // stay at zero, which leaves them unbound.
    InContext([] {
        FrameEnableGamepadSupport();
        FrameGamepadBinding buttons[GAMEPAD_BUTTON_COUNT] = {};
        buttons[1].key = GM_PROXIMITY_KEY_ACT;
        buttons[2].key = GM_KEY_INTERACT;
        const uint32_t axes[GAMEPAD_AXIS_COUNT] = {};
        FrameSetGamepadBindings(0, GAMEPAD_BUTTON_COUNT, buttons, GAMEPAD_AXIS_COUNT, axes);
        FrameSetInputDevice(1, 0);
    });
    Broadcast(UI_MSG_PROXIMITY_SELECTED, offered);
    EXPECT_EQ(promptOver(GM_HUD_PROMPT_PROXIMITY), 5u);
    Broadcast(AV_MSG_SELECT, AvMsgSelect{9, 1, 0, 0, 9, 1});
    EXPECT_EQ(promptOver(GM_HUD_PROMPT_TARGET), 9u);
    // Agent 5 is now both the target and the agent the proximity window offers. One prompt over it
    // is enough, so the target's prompt, which stood over agent 9 a moment ago, goes away.
    Broadcast(AV_MSG_SELECT, AvMsgSelect{5, 1, 0, 0, 5, 1});
    EXPECT_EQ(promptOver(GM_HUD_PROMPT_TARGET), 0u) << "its interaction is the proximity window's";
    Broadcast(UI_MSG_PROXIMITY_SELECTED, none);
    EXPECT_EQ(promptOver(GM_HUD_PROMPT_PROXIMITY), 0u) << "nothing selected any more";
    // Gamepad support, the bindings and the prompt art belong to the process and not to the
    // fixture, so they are undone here; otherwise later tests would run with a gamepad in use.
    InContext([] {
        UiInputReleaseArt();
        FrameGamepadTestReset();
    });
}
