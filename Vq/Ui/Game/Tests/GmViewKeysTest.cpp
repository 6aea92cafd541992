// GmViewKeysTest.cpp: the game view's key actions over real frames, with keys pressed through the input
// layer (remapped OS keys) and the modules around the view scripted: the gates a key passes, the name
// display, the party cycle, escape's order, the template windows, hero skills and pets, and the interaction
// decision that clicks share.
#include "Vq/Ui/Game/GmViewKeys.h"

#include "Base/Rtl/StandIn.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeysLocal.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// What the key actions' own table answers and records.
struct GmKeysWorld {
    // Calls made through the view keys' table, in order. Messages that go through GmTestWorld land
    // in its own sent list, so a test can tell the two routes apart.
    std::vector<std::string> log;
    std::vector<GmPartyEntry> party;
    // A slot that is not listed answers hero 0, which stands for no commander. The two maps below
    // answer 0 for a missing entry in the same way.
    std::map<unsigned, uint32_t> commanders; // slot -> hero
    std::map<uint32_t, uint32_t> heroAgents; // hero -> agent
    std::map<uint32_t, uint32_t> pets;       // owner -> pet
    // The controlled character's manual target, 0 for none. The scripted calls never change it, so
    // a test that clears the target must reset it itself.
    uint32_t manual = 0;
    uint32_t flag11 = 1;
    uint32_t missionType = 0;
    bool gmTakes = false;
    bool pending = false;
    bool autoTargeting = false;
    // Keyed by OS key and not by key action, so a test looks the key up with OsKey first.
    std::map<uint32_t, bool> osDown;

    // Returns a reference to the static pointer, so Install and Uninstall can assign it. The
    // lambdas below capture nothing and find the installed world through it.
    static GmKeysWorld*& Current() {
        static GmKeysWorld* world = nullptr;
        return world;
    }
    static GmKeysWorld& K() { return *Current(); }
    static void Log(const std::string& line) { K().log.push_back(line); }

    void Install() {
        Current() = this;
        GmViewKeysCalls calls = GmViewKeysDefaultCalls();
        calls.avManual = [] { return K().manual; };
        // Logs the search and finds no agent.
        calls.avTarget = [](unsigned search, uint32_t mask) {
            Log("target " + std::to_string(search) + " " + std::to_string(mask));
            return 0u;
        };
        // Agent 70 alone matches, whatever the mask. The escape and hero skill tests use it as the
        // manual target for that reason.
        calls.avMatches = [](uint32_t agent, uint32_t) { return agent == 70; };
        calls.avAutoTargeting = [] { return K().autoTargeting; };
        calls.avSetNameMask = [](uint32_t mask) { Log("names " + std::to_string(mask)); };
        calls.camGetMode = [](unsigned) { return 0u; };
        calls.camSetLookBack = [](bool on) { Log(on ? "lookBack on" : "lookBack off"); };
        calls.camSetCameraOnlyLook = [](bool on) { Log(on ? "onlyLook on" : "onlyLook off"); };
        calls.camSetTargetAgent = [](uint32_t agent) { Log("camTarget " + std::to_string(agent)); };
        calls.camNoteHint = [] { Log("noteHint"); };
        calls.camFreeRegisterKeys = [](uint32_t) {};
        calls.camFreeKeyDown = [](uint32_t) { return false; };
        calls.camFreeKeyUp = [](uint32_t) {};
        calls.gmRegisterKeys = [](uint32_t) {};
        // Answering true ends the key's way through the gates, as the game master test case
        // expects.
        calls.gmKeyDown = [](uint32_t, uint32_t, uint32_t) { return K().gmTakes; };
        calls.walkStop = [] { Log("walkStop"); };
        calls.cancelAction = [] { Log("cancel"); };
        calls.dropBundle = [] { Log("dropBundle"); };
        calls.useSkill = [](uint32_t agent, unsigned slot) {
            Log("skill " + std::to_string(agent) + " " + std::to_string(slot));
        };
        // Slots 0 to 3 hold skills 100 to 103 and higher slots are empty. Slot 2 gives 102, the
        // skill the pending test loads for its hero.
        calls.skillInSlot = [](uint32_t, unsigned slot) { return slot < 4 ? 100u + slot : 0u; };
        calls.heroSkillPending = [](uint32_t, unsigned) { return K().pending; };
        // The first number logged is the kind of order. In the tests 0 announces the skill, 1
        // withdraws it and 2 uses it on the target.
        calls.heroSkill = [](unsigned what, uint32_t agent, unsigned slot, uint32_t target) {
            Log("hero " + std::to_string(what) + " " + std::to_string(agent) + " " + std::to_string(slot) + " " +
                std::to_string(target));
        };
        calls.playerFlag11 = [] { return K().flag11; };
        // Player 2 has agent 20, player 3 agent 30 and so on. The party entries in the cycle test
        // follow the same numbering.
        calls.playerAgent = [](uint32_t player) { return player * 10; };
        calls.playerName = [](uint32_t) { return (const wchar*)u"Ann"; };
        calls.petOf = [](uint32_t owner) {
            auto it = K().pets.find(owner);
            return it == K().pets.end() ? 0u : it->second;
        };
        calls.heroAgent = [](uint32_t hero) {
            auto it = K().heroAgents.find(hero);
            return it == K().heroAgents.end() ? 0u : it->second;
        };
        calls.commanderHero = [](unsigned slot) {
            auto it = K().commanders.find(slot);
            return it == K().commanders.end() ? 0u : it->second;
        };
        // False past the last entry tells the caller that the list has ended, and entry is then
        // left untouched.
        calls.partyEntry = [](unsigned index, GmPartyEntry* entry) {
            if (index >= K().party.size()) return false;
            *entry = K().party[index];
            return true;
        };
        calls.partyNamedAgent = [] { return 0u; };
        calls.replyName = [] { return (const wchar*)nullptr; };
        calls.missionType = [] { return K().missionType; };
        calls.chapter5 = [] { return false; };
        calls.steamDeck = [] { return false; };
        calls.gameMaster = [] { return false; };
        // Writes are dropped here. The preferences that the name display reads are set by the
        // tests in GmTestWorld.
        calls.prefSetFlag = [](uint32_t, uint32_t) {};
        calls.osKeyDown = [](uint32_t osKey) { return K().osDown[osKey]; };
        GmViewKeysSetCallsForTest(&calls);
    }
    // Removes the table before it clears the pointer, so no scripted call can run without a world.
    static void Uninstall() {
        GmViewKeysSetCallsForTest(nullptr);
        Current() = nullptr;
    }
};

// The UI messages the key actions broadcast, as "<id in hex> <first word> <second word>".
constexpr uint32_t GM_KEYS_TEST_BROADCASTS[] = {UI_MSG_GAME_0B3, UI_MSG_GAME_0B4, UI_MSG_GAME_1A0, UI_MSG_GAME_1B7,
                                                UI_MSG_GAME_1BC, UI_MSG_GAME_1BE, UI_MSG_GAME_1BF, UI_MSG_GAME_1C0,
                                                UI_MSG_HINT};

// Runs the real view procedure. Keys go in as OS key events and come back as lines in three
// places: the keys' log, the world's sent list and the recorded broadcasts.
class GmViewKeysTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // The dialog chrome reads the real preferences.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmViewKeysTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        // Agent 1 is the controlled character. In these entries the second value separates allied
        // (1) from hostile (3), and the fifth is the player number, 0 for an agent without a
        // player.
        m_world.agents[1] = {219, 1, 0, 0, 1, {}};
        m_world.Install();
        m_keys.Install();
        StandInSetRecorder([](const char*, const char*) {});
    }
    void TearDown() override {
        // A test that stops before MakeView has no frame to destroy. The view goes first, while
        // both worlds can still answer the calls it makes on its way out.
        if (m_view) InContext([&] { FrameDestroy(m_view); });
        StandInSetRecorder(nullptr);
        GmKeysWorld::Uninstall();
        GmTestWorld::Uninstall();
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Not part of SetUp, because some tests must set preferences, the mission type or the observer
    // state before the view is created.
    void MakeView() {
        InContext([&] {
            m_view = FrameCreate(0, 0, 6, GmViewProc, 0, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
            // A separate top-level frame that receives the broadcasts, so they are recorded
            // without touching the view.
            m_recorder = FrameCreate(0, 0, 90, FrameTestProc(0), 0, nullptr);
            for (uint32_t id : GM_KEYS_TEST_BROADCASTS) {
                FrameSubscribeMsg(m_recorder, id);
                // The id is captured by value because one handler is made per loop pass and
                // outlives the loop variable.
                On(m_recorder, id, [this, id](const FrameMsgHdr*, uintptr_t msg, void*) {
                    char line[48];
                    // The message is read as plain words. How many of them are printed depends on
                    // the id: some messages are recorded with two words and the others with their
                    // first one alone.
                    const uint32_t* words = (const uint32_t*)msg;
                    if (id == UI_MSG_HINT)
                        snprintf(line, sizeof(line), "hint %x %u", words[0], ((const UiMsgHint*)msg)->milliseconds);
                    else if (id == UI_MSG_GAME_0B3 || id == UI_MSG_GAME_0B4 || id == UI_MSG_GAME_1BE ||
                             id == UI_MSG_GAME_1C0)
                        snprintf(line, sizeof(line), "%x %u %u", id, words[0], words[1]);
                    else
                        snprintf(line, sizeof(line), "%x %u", id, words[0]);
                    m_broadcasts.push_back(line);
                    return 0;
                });
            }
        });
        // Lets the new frames settle for one pass. What creation logged or broadcast is then
        // dropped, so a test starts with empty records.
        RunPass(16);
        Clear();
    }
    // Empties the records only. Scripted answers such as manual, pending or bundle stay as the
    // test left them.
    void Clear() {
        m_keys.log.clear();
        m_world.sent.clear();
        m_broadcasts.clear();
    }
    // The OS key standing for key action `action` (remapped on first use).
    uint32_t OsKey(uint32_t action) {
        auto it = m_osKeys.find(action);
        if (it != m_osKeys.end()) return it->second;
        // The size is read before the new entry goes in, so the first action gets OS key 40, the
        // second 41. The table ends at 116, which leaves room for 77 actions in one test.
        const uint32_t osKey = 40 + (uint32_t)m_osKeys.size();
        m_osKeys[action] = osKey;
        uint32_t table[117];
        // Installing a table replaces the former one. It is therefore rebuilt as identity and then
        // gets the mappings made so far, not just the new one.
        for (uint32_t i = 0; i < 117; ++i) table[i] = i;
        for (auto& [a, k] : m_osKeys) table[k] = a;
        InContext([&] { FrameSetKeyRemapTable(117, table); });
        return osKey;
    }
    // Injects the event and runs a pass so that the view has handled it on return. The key stays
    // down until Up is called for the same action.
    void Down(uint32_t action, uint32_t modifiers = 0) {
        const EventKeyData data = {OsKey(action), 0, modifiers};
        Inject(EVENT_KEY_DOWN, &data, sizeof(data));
        RunPass(16);
    }
    void Up(uint32_t action) {
        const EventKeyData data = {OsKey(action), 0, 0};
        Inject(EVENT_KEY_UP, &data, sizeof(data));
        RunPass(16);
    }
    void Press(uint32_t action, uint32_t modifiers = 0) {
        Down(action, modifiers);
        Up(action);
    }
    bool Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_view, code); });
        return child != 0;
    }

    PrefSeams m_prefSeams{};
    GmTestWorld m_world;
    GmKeysWorld m_keys;
    uint32_t m_view = 0, m_recorder = 0;
    std::map<uint32_t, uint32_t> m_osKeys;
    std::vector<std::string> m_broadcasts;
};

constexpr uint32_t GM_KEYS_TEST_FRIENDS = GM_DIALOG_CHILD_FIRST + 13; // key 185's dialog
constexpr uint32_t GM_KEYS_TEST_SCORES = GM_DIALOG_CHILD_FIRST + 42;  // key 189's dialog

// A case shows whether a key reached its action by whether the action's dialog opened. The gates
// are set anew for each case and no dialog is left open between them.
TEST_F(GmViewKeysTest, AKeyPassesTheGatesBeforeItsAction) {
    struct Case {
        const char* name;
        uint32_t key;
        bool cutscene, gmTakes, fullScreenMap;
        uint32_t child; // the dialog the key's action opens
        bool opens;
    };
    const Case cases[] = {
        {"a plain key acts", 185, false, false, false, GM_KEYS_TEST_FRIENDS, true},
        {"every key waits out a cut-scene", 185, true, false, false, GM_KEYS_TEST_FRIENDS, false},
        {"the game master's keys come first", 185, false, true, false, GM_KEYS_TEST_FRIENDS, false},
        {"the full-screen world map lets only 140 and 302 through", 185, false, false, true, GM_KEYS_TEST_FRIENDS,
         false},
        // Item 16 (the scores) carries key 189 and is unavailable without scores, so the key does nothing
        // though it has a view action.
        {"a key whose start-menu items are all unavailable", 189, false, false, false, GM_KEYS_TEST_SCORES, false},
    };
    MakeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.cutscene = c.cutscene;
        m_keys.gmTakes = c.gmTakes;
        uint32_t overlay = 0;
        if (c.fullScreenMap)
            InContext([&] {
                // An empty frame under the world map's child code. Its user data plays the
                // overlay's state, which is what the gate looks at.
                overlay = FrameCreate(m_view, 0, GM_HUD_WORLD_MAP, FrameTestProc(1), 0, nullptr);
                FrameSetUserData(overlay, GM_WORLD_MAP_FULL);
            });
        Press(c.key);
        EXPECT_EQ(Child(c.child), c.opens);
        if (c.fullScreenMap) {
            // Escape and the world-map key still reach the overlay: it starts closing.
            for (uint32_t key : {GM_KEY_ESCAPE, GM_KEY_WORLD_MAP}) {
                // Set back to full before each key, because the key before it has already moved
                // the state to closing.
                InContext([&] { FrameSetUserData(overlay, GM_WORLD_MAP_FULL); });
                Press(key);
                InContext([&] { EXPECT_EQ(FrameGetUserData(overlay), GM_WORLD_MAP_CLOSING) << key; });
            }
            InContext([&] { FrameDestroy(overlay); });
        }
        // The same key toggles its dialog. Without this press the next case would find it open and
        // close it instead.
        if (Child(c.child)) Press(c.key); // closes it again
    }
}

TEST_F(GmViewKeysTest, AWalkingKeyClosesTheTransientDialogsAndNothingElseActs) {
    MakeView();
    const uint32_t contextMenu = GM_DIALOG_CHILD_FIRST + GM_DIALOG_PARTY_CONTEXT_MENU;
    // Opened directly rather than by a key, so that the walking key is the first input the view
    // gets.
    InContext([&] { GmViewDialogShow(m_view, GM_DIALOG_PARTY_CONTEXT_MENU, true, 0); });
    ASSERT_TRUE(Child(contextMenu));
    Press(173); // walk forward
    EXPECT_FALSE(Child(contextMenu));
    EXPECT_TRUE(m_keys.log.empty() && m_broadcasts.empty());
}

// The shown value is a mask that is logged in decimal. The groups share no bits (8200 is 0x2008),
// so showing both is the two masks combined with or.
TEST_F(GmViewKeysTest, TheNameKeysAndTheirToggle) {
    // Explorable map: group A (preference 89) shows 0xA000693, group B (90) 8200.
    m_world.prefs[89] = 1;
    m_world.prefs[90] = 0;
    MakeView();
    const std::string a = "names " + std::to_string(0xA000693u), b = "names 8200",
                      both = "names " + std::to_string(0xA000693u | 8200u);
    struct Step {
        const char* name;
        bool down;
        uint32_t key;
        std::string shown;
    };
    // The steps build on one another. Holding 137 hides A, since preference 89 is 1, and leaves B
    // from the second toggle. Releasing it brings A back, which gives both. Holding 148 shows B,
    // since preference 90 is 0, and releasing it returns B to hidden, which leaves A.
    const Step steps[] = {
        {"304 once: each group as its preference says", true, GM_KEY_NAMES_TOGGLE, a},
        {"304 twice: both groups", true, GM_KEY_NAMES_TOGGLE, both},
        {"137 held: group A the opposite of its preference", true, GM_KEY_SHOW_NAMES_A, b},
        {"137 released: preference 89 again, though 304 forced both on", false, GM_KEY_SHOW_NAMES_A, both},
        {"148 held: group B the opposite of preference 90", true, GM_KEY_SHOW_NAMES_B, both},
        {"148 released", false, GM_KEY_SHOW_NAMES_B, a},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        m_keys.log.clear();
        if (s.down)
            Down(s.key);
        else
            Up(s.key);
        // The toggle acts on a press, so it is released at once and the next step counts as a new
        // press. Keys 137 and 148 stay down until their own release step.
        if (s.key == GM_KEY_NAMES_TOGGLE) Up(s.key);
        ASSERT_FALSE(m_keys.log.empty());
        // The last mask logged is what the player ends up seeing, even if a step sets the names
        // more than once.
        EXPECT_EQ(m_keys.log.back(), s.shown);
    }
}

// Player 3 is in the party but agent 30 is not in the world, so the cycle has to step over that
// entry.
TEST_F(GmViewKeysTest, ThePartyCycleWrapsAndSkipsPlayersWithoutAView) {
    m_world.agents[20] = {219, 1, 0, 0, 2, {}}; // player 2's character
    m_world.agents[40] = {219, 1, 0, 0, 4, {}}; // player 4's character
    m_world.agents[50] = {219, 1, 0, 0, 0, {}}; // a hero
    struct Case {
        const char* name;
        std::vector<GmPartyEntry> party;
        uint32_t target; // the controlled character's target
        uint32_t key;
        uint32_t modifiers;
        const char* selected; // null: nothing
    };
    // An entry is its kind (0 player, 1 hero), the player number and the agent. In the expected
    // lines the message id gives the direction, b4 forward and b3 backward. The last word is the
    // player number for a player and the agent for the hero.
    const std::vector<GmPartyEntry> party = {{0, 2, 20}, {0, 3, 30}, {0, 4, 40}, {1, 0, 50}};
    const Case cases[] = {
        {"an empty party does nothing", {}, 20, GM_KEY_PARTY_NEXT, 0, nullptr},
        {"forward from the first", party, 20, GM_KEY_PARTY_NEXT, 0, "100000b4 4 4"}, // player 3 has no view
        {"backward from the first wraps to the last", party, 20, GM_KEY_PARTY_PREVIOUS, 0, "100000b3 4 50"},
        {"203 with the modifier goes forward", party, 20, GM_KEY_PARTY_PREVIOUS, GM_KEY_MOD_4, "100000b4 4 4"},
        {"forward from the last wraps to the first", party, 50, GM_KEY_PARTY_NEXT, 0, "100000b4 4 2"},
        {"a reference outside the party starts before the first", party, 99, GM_KEY_PARTY_NEXT, 0,
         "100000b4 4 2"},
        {"a lone entry comes back to itself", {{0, 2, 20}}, 20, GM_KEY_PARTY_NEXT, 0, nullptr},
    };
    MakeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_keys.party = c.party;
        // The cycle starts from the current target's place in the party. Agent 99 has no place
        // there, so a forward step lands on the first entry, player 2.
        m_keys.manual = c.target;
        Clear();
        Press(c.key, c.modifiers);
        if (c.selected) {
            ASSERT_EQ(m_broadcasts.size(), 1u);
            EXPECT_EQ(m_broadcasts[0], c.selected);
        } else {
            // Covers the empty party and the lone entry, where a full turn ends on the entry it
            // started from and nothing is selected.
            EXPECT_TRUE(m_broadcasts.empty());
        }
    }
}

// Five things can be ended at the start and each press must end one. The scripted worlds do not
// change by themselves, so the loop removes what a press has ended before it sends the next.
TEST_F(GmViewKeysTest, EscapeEndsOneThingAtATimeInItsOrder) {
    m_world.bundle = 9;
    MakeView();
    uint32_t overlay = 0;
    InContext([&] {
        overlay = FrameCreate(m_view, 0, GM_HUD_WORLD_MAP, FrameTestProc(1), 0, nullptr);
        FrameSetUserData(overlay, GM_WORLD_MAP_OPENING);
        GmViewDialogShow(m_view, 13, true, 0);
    });
    m_keys.manual = 70;
    struct Step {
        const char* name;
        const char* ended;
    };
    const Step steps[] = {
        {"the opening overlay closes", "overlay"},
        {"then the manual target is cleared", "manual 0"},
        {"then the bundle is dropped", "dropBundle"},
        {"then the dialogs close", "dialogs"},
        {"then the action is cancelled", "cancel"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Clear();
        // Read before the key goes in, so a dialog that is gone afterwards was closed by this
        // press.
        const bool friendsOpen = Child(GM_KEYS_TEST_FRIENDS);
        // Straight to the view: an open dialog's chrome takes escape itself when the key goes through input.
        const FrameMsgKey key = {GM_KEY_ESCAPE, 0, 0};
        InContext([&] { FrameMsgSend(FrameArg(m_view), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, nullptr); });
        // Stays a question mark if the press had no visible effect, and the comparison below then
        // fails.
        std::string ended = "?";
        bool overlayClosing = false;
        // The overlay is destroyed after the first step, so its handle must be checked before the
        // user data is read.
        InContext([&] { overlayClosing = FrameIsValid(overlay) && FrameGetUserData(overlay) == GM_WORLD_MAP_CLOSING; });
        // The checks follow the expected order and stop at the first match. The overlay is
        // destroyed here so that the next press can get past it.
        if (overlayClosing) {
            ended = "overlay";
            InContext([&] { FrameDestroy(overlay); });
        } else if (!m_world.sent.empty()) {
            ended = m_world.sent[0];
            // Clears the scripted target as the sent message asks. Otherwise the next press would
            // find the target again and never reach the bundle.
            m_keys.manual = 0;
        } else if (!m_keys.log.empty() && m_keys.log[0] == "dropBundle") {
            ended = "dropBundle";
            m_world.bundle = 0;
        } else if (friendsOpen && !Child(GM_KEYS_TEST_FRIENDS)) {
            ended = "dialogs";
        } else if (!m_keys.log.empty()) {
            ended = m_keys.log[0];
            // With nothing else left, escape cancels the action and then stops walking, in this
            // order.
            EXPECT_EQ(m_keys.log, (std::vector<std::string>{"cancel", "walkStop"}));
        }
        EXPECT_EQ(ended, s.ended);
    }
}

// Before it opens or closes a window, the view broadcasts a question and reads the reply. The test
// plays the window and answers through the pointer in the message.
TEST_F(GmViewKeysTest, TemplateKeysAskWhetherTheWindowIsOpen) {
    MakeView();
    uint32_t answer = 0;
    InContext([&] {
        // Subscribed here and not in MakeView's list, since this message needs an answer and would
        // otherwise add a line to the broadcasts.
        FrameSubscribeMsg(m_recorder, UI_MSG_GAME_1BD);
        On(m_recorder, UI_MSG_GAME_1BD, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            *((const UiMsgTemplateShown*)msg)->shown = answer;
            return 0;
        });
    });
    struct Case {
        const char* name;
        uint32_t key, flag11, shown;
        const char* sent;
    };
    // For 209 and 210 the first word tells the kinds apart and the second is agent 1, the
    // controlled character. Key 213 sends the open message when the window is hidden and 1bc with
    // its kind 6 when it is shown.
    const Case cases[] = {
        {"209 opens kind 2 for the controlled character", 209, 1, 0, "100001be 1 1"},
        {"209 needs character flag 11", 209, 0, 0, nullptr},
        {"210 needs no flag", 210, 0, 0, "100001be 0 1"},
        {"211 opens the manager", 211, 1, 0, "100001bf 2"},
        {"212 kind 5", 212, 1, 0, "100001c0 1 1"},
        {"213 kind 6", 213, 1, 0, "100001c0 0 1"},
        {"an open window closes", 213, 1, 1, "100001bc 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_keys.flag11 = c.flag11;
        answer = c.shown;
        Clear();
        Press(c.key);
        if (c.sent) {
            ASSERT_EQ(m_broadcasts.size(), 1u);
            EXPECT_EQ(m_broadcasts[0], c.sent);
        } else {
            EXPECT_TRUE(m_broadcasts.empty());
        }
    }
}

// The character module's own pending list decides, as the server's messages left it (not scripted).
TEST_F(GmViewKeysTest, AHeroSkillTheServerHoldsPendingIsWithdrawnAndUsedOnceReleased) {
    // Takes the scripted table and puts back one default call. The pending answer then comes from
    // the character module, while the orders are still logged.
    GmViewKeysCalls calls = GmViewKeysCallsGet();
    calls.heroSkillPending = GmViewKeysDefaultCalls().heroSkillPending;
    GmViewKeysSetCallsForTest(&calls);
    m_world.agents[51] = {219, 1, 0, 0, 0, {}};
    m_keys.commanders = {{1, 5}};
    m_keys.heroAgents = {{5, 51}};
    m_keys.manual = 70;
    MakeView();
    constexpr uint32_t HERO = 51, SKILL = 102;
    InContext([&] {
        const uint32_t skills[] = {100, 101, SKILL, 103}, copies[] = {0, 0, 0, 0};
        // The bar holds the same skills as the scripted skillInSlot, so slot 2 is skill 102 on
        // both sides. The pending entry is added after the bar has been loaded.
        CharCliSkillBarLoad(HERO, 4, skills, copies, 1);
        CharCliSkillPendingAdd(HERO, SKILL, 0);
    });
    struct Step {
        const char* name;
        bool released;
        const char* done;
    };
    // The order matters: the second step releases the entry the first one found pending. The same
    // key then changes from withdrawing (1, target 0) to using (2, target 70).
    for (const Step& step : {Step{"pending: withdrawn", false, "hero 1 51 2 0"},
                             Step{"released: used on the target", true, "hero 2 51 2 70"}}) {
        SCOPED_TRACE(step.name);
        if (step.released) InContext([&] { CharCliSkillPendingRelease(HERO, SKILL, 0); });
        Clear();
        Press(239); // slot 1's hero, skill 2
        ASSERT_EQ(m_keys.log.size(), 1u);
        EXPECT_EQ(m_keys.log[0], step.done);
    }
    // The character module keeps its lists beyond this test, so the skill bar and the pending
    // state are dropped here.
    InContext([] { CharCliReset(); });
}

// The chain runs from slot to hero to agent to pet: slot 1 gives hero 5, agent 51 and pet 61. Slot
// 0 holds 38, the henchmen group, which has no agent.
TEST_F(GmViewKeysTest, HeroSkillsAndPetsFollowTheCommanderSlots) {
    m_world.agents[51] = {219, 1, 0, 0, 0, {}};
    m_keys.commanders = {{0, 38}, {1, 5}};
    m_keys.heroAgents = {{5, 51}};
    m_keys.pets = {{51, 61}};
    m_keys.manual = 70;
    MakeView();
    struct Case {
        const char* name;
        uint32_t key;
        bool suppress, pending;
        uint32_t mapKind;
        const char* done; // null: nothing
    };
    // The keys fit 229 + 8 * slot + skill. Key 239 is slot 1, skill 2, and 243 is slot 1, skill 6,
    // which is empty. Key 245 is slot 2, where there is no commander.
    const Case cases[] = {
        {"the henchmen group has no skills to order", 229, false, false, 1, nullptr},
        {"slot 1's hero uses skill 2 on the target", 239, false, false, 1, "hero 2 51 2 70"},
        {"a pending skill is withdrawn", 239, false, true, 1, "hero 1 51 2 0"},
        {"with actions suppressed the skill is announced", 239, true, false, 1, "hero 0 51 2 0"},
        {"outside explorable maps nothing is ordered", 239, false, false, 0, nullptr},
        {"an empty skill slot does nothing", 243, false, false, 1, nullptr},
        {"a slot without a commander does nothing", 245, false, false, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_keys.pending = c.pending;
        m_world.mapKind = c.mapKind;
        Clear();
        // Held around the press, since the flag lasts as long as its key is down. The key itself
        // must log nothing, as one line is expected in total.
        if (c.suppress) Down(GM_KEY_SUPPRESS_ACTIONS);
        Press(c.key);
        if (c.suppress) Up(GM_KEY_SUPPRESS_ACTIONS);
        if (c.done) {
            ASSERT_EQ(m_keys.log.size(), 1u);
            EXPECT_EQ(m_keys.log[0], c.done);
        } else {
            EXPECT_TRUE(m_keys.log.empty());
        }
    }
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_SUPPRESS_ACTIONS) << "released with its key";

    // Pets: slot 1's hero has one; the controlled character has none, which does nothing.
    Clear();
    // Key 225 takes slot 1's hero and broadcasts his pet 61. The controlled character's pet key
    // finds none, so one line is expected from two presses.
    Press(225);
    Press(GM_KEY_PET);
    EXPECT_EQ(m_broadcasts, (std::vector<std::string>{"100001b7 61"}));
    Press(220); // the henchmen's commander
    Press(221);
    // The records were not cleared after the pets, so their line comes first. The commander keys
    // broadcast the hero number (38, 5) and not an agent.
    EXPECT_EQ(m_broadcasts, (std::vector<std::string>{"100001b7 61", "100001a0 38", "100001a0 5"}));
}

// First checks the decision by itself through GmViewGetDefaultAction, then what GmViewInteract
// sends for it, and last the key that interacts with the current target.
TEST_F(GmViewKeysTest, TheDefaultActionOfAClickOrAKey) {
    m_world.agents[30] = {219, 1, 0, 0, 0, {}};  // allied
    m_world.agents[31] = {219, 3, 0, 0, 0, {}};  // hostile
    m_world.agents[32] = {512, 7, 0, 0, 0, {}};  // gadget
    m_world.agents[33] = {219, 1, 0x10, 0, 0, {}}; // allied, dead
    m_world.weaponFlags = 0x2000000;
    MakeView();
    // The flags say where the request came from. A value of 0 stands for a key, which acts on an
    // ally at once, where a click needs to be a double click.
    const uint32_t single = UiMsgGameSelect::FLAG_DUE_TO_CLICK;
    const uint32_t dbl = UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_DBL_CLICK;
    struct Case {
        const char* name;
        uint32_t agent, alt, flags;
        uint32_t action;
    };
    const Case cases[] = {
        {"a single click on an ally selects only", 30, 0, single, WORLD_ACTION_NONE},
        {"a double click on an ally interacts", 30, 0, dbl, WORLD_ACTION_INTERACT},
        {"a key on an ally interacts", 30, 0, 0, WORLD_ACTION_INTERACT},
        {"a single click on a foe attacks", 31, 0, single, WORLD_ACTION_ATTACK},
        {"alt turns the attack into interaction", 31, 1, 0, WORLD_ACTION_INTERACT},
        {"alt turns a gadget's use into interaction", 32, 1, 0, WORLD_ACTION_INTERACT},
        {"the controlled character itself", 1, 0, 0, WORLD_ACTION_NONE},
        {"an agent without a view", 99, 0, 0, WORLD_ACTION_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t action = 0;
        InContext([&] { action = GmViewGetDefaultAction(c.agent, c.alt, c.flags); });
        EXPECT_EQ(action, c.action);
    }
    // Nothing to do but call the target out while key action 148 is held (never on a single click).
    m_world.key148 = true;
    const uint32_t osKey = OsKey(GM_KEY_SHOW_NAMES_B);
    m_keys.osDown[osKey] = true;
    // The single click on agent 30 sends nothing. The double click sends the interaction, 51, and
    // then a call-out, 35, of kind 3. The controlled character gives kind 10 and the dead ally
    // kind 0.
    InContext([&] {
        GmViewInteract(30, 0, single);
        GmViewInteract(30, 0, dbl);
        GmViewInteract(1, 0, 0);
        // With actions suppressed a dead character has no action either: its call-out is the dead kind.
        GmViewSetFlag(GM_VIEW_FLAG_SUPPRESS_ACTIONS, true);
        GmViewInteract(33, 0, 0);
        GmViewSetFlag(GM_VIEW_FLAG_SUPPRESS_ACTIONS, false);
    });
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"51 {30}", "35 {3, 30}", "35 {10, 1}", "35 {0, 33}"}));
    EXPECT_EQ(std::count(m_keys.log.begin(), m_keys.log.end(), "noteHint"), 1) << "only the click that acted";

    // Key 128 interacts with the current target.
    Clear();
    m_keys.osDown[osKey] = false;
    m_world.key148 = false;
    m_keys.manual = 31;
    // Agent 31 is hostile, so the key attacks with message 38. With key 148 up again, no call-out
    // follows.
    Press(GM_KEY_INTERACT);
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"38 {31, 0}"}));
}

// The same decision reached through real mouse messages: the picked agent comes from the world and
// the click flags from the message.
TEST_F(GmViewKeysTest, AClickOnAnAllySelectsItAndADoubleClickInteracts) {
    m_world.agents[30] = {219, 1, 0, 0, 0, {}};
    MakeView();
    m_world.picked = 30;
    const auto interacted = [&] {
        return std::find(m_world.sent.begin(), m_world.sent.end(), "51 {30}") != m_world.sent.end();
    };
    FrameMsgMouse click = {};
    click.buttonState = 1;
    // Sent straight to the view, so no cursor position or hit test between frames takes part.
    InContext([&] { FrameMsgSend(FrameArg(m_view), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&click, nullptr); });
    EXPECT_NE(std::find(m_world.sent.begin(), m_world.sent.end(), "manual 30"), m_world.sent.end());
    EXPECT_FALSE(interacted()) << "a single click only selects an ally";
    // The same message with the double click flag added. The sent list is not cleared, but the
    // check above has shown that it held no interaction yet.
    click.flags = FRAME_MOUSE_DOUBLE_CLICK;
    InContext([&] { FrameMsgSend(FrameArg(m_view), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&click, nullptr); });
    EXPECT_TRUE(interacted());
}

TEST_F(GmViewKeysTest, AttacksInTrainingMissionsCountTowardsAHint) {
    m_world.agents[31] = {219, 3, 0, 0, 0, {}};
    m_world.weaponFlags = 0x2000000;
    // Set before the view is created, together with the window entry below.
    m_keys.missionType = 7;
    m_world.windows[13] = PrWindow{1, 0, 0, 0, 0}; // the hint queue shown by the customisation
    MakeView();
    InContext([&] {
        // Each attack adds 1. Four of them bring the countdown to exactly 4, which is not yet
        // enough for the hint.
        for (int i = 0; i < 4; ++i) GmViewInteract(31, 0, 0);
    });
    EXPECT_TRUE(m_broadcasts.empty());
    EXPECT_FLOAT_EQ(GmViewKeysGetCountdown(), 4.0f);
    // The countdown decays with the time steps: one second brings it to 3, two more attacks show the hint.
    for (int i = 0; i < 10; ++i) {
        // Ten steps of 0.1 seconds take 1 off the countdown. The sum of rounded steps is not
        // exact, hence the tolerance in the check below.
        const FrameMsgTimeStep step = {0.1f, 0.1f};
        InContext([&] { FrameMsgSend(FrameArg(m_view), FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr); });
    }
    EXPECT_NEAR(GmViewKeysGetCountdown(), 3.0f, 1e-4);
    InContext([&] {
        // Goes from 3 to 4 and stays silent. The next attack would make 5, so it shows the hint
        // and sets the countdown back to 0.
        GmViewInteract(31, 0, 0);
        EXPECT_TRUE(m_broadcasts.empty());
        GmViewInteract(31, 0, 0);
    });
    EXPECT_EQ(m_broadcasts, (std::vector<std::string>{"hint 10000012 15000"}));
    EXPECT_EQ(GmViewKeysGetCountdown(), 0.0f);
}

TEST_F(GmViewKeysTest, AnObserverAsksBeforeLeavingAndHasNoPlayingKeys) {
    // Must be set before MakeView, because the view chooses which keys to register when it is
    // created.
    m_world.observer = 1;
    MakeView();
    Press(194);
    EXPECT_TRUE(Child(98)) << "the leave-observation question";
    Press(175); // the cancel key is not registered while observing
    EXPECT_TRUE(m_keys.log.empty());
    InContext([&] { EXPECT_FALSE(GmIsKeyAction148Held()) << "an observer never calls targets out"; });
}

// No key event is injected. The answer comes from the state of the OS key that the remap table
// binds to action 148, so the mapping has to exist before the first check.
TEST_F(GmViewKeysTest, KeyAction148IsHeldWhileAKeyBoundToItIsDown) {
    MakeView();
    const uint32_t osKey = OsKey(GM_KEY_SHOW_NAMES_B);
    InContext([&] { EXPECT_FALSE(GmIsKeyAction148Held()); });
    m_keys.osDown[osKey] = true;
    InContext([&] { EXPECT_TRUE(GmIsKeyAction148Held()); });
}

} // namespace
