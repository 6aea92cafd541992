// AttribFlowTest.cpp: the deck builder and the attributes window against the game peer over loopback, the
// client's character in an outpost, both opened in the game view by their keys (143, 138) as a player opens
// them: a raise clicked in the deck builder's attribute list reaches the peer, which grants it, and the deck
// builder then draws (GL ES 3, headless) the same as one its key opens again over the same attributes set
// directly; a secondary profession chosen in the drop list reaches the peer, which tells it back, and the drop
// list selects it, the attributes window shows the agent's professions and the deck builder draws the same as
// one opened over those professions set directly; a skill dragged from the skills pane's list (a press on its
// entry, then the mouse layer's move and release over the first slot of the pane's bar) goes on the bar and
// to the peer (message 92), and the deck builder draws the same as one over that bar loaded directly.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerAttribAnswers.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerTemplateAnswers.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstSkill.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Ui/Game/Attributes/Attrib.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListGroup.h"
#include "Vq/Ui/Game/GmDeckBuilder.h"
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned ATTRIB_FLOW_SIZE = 320; // the drawing surface, square
constexpr uint32_t ATTRIB_FLOW_KEY_WINDOW = 138, ATTRIB_FLOW_KEY_DECK = 143; // the keys that toggle them
constexpr unsigned ATTRIB_FLOW_DIALOG_DECK = 10;                             // the deck builder's dialog
constexpr uint32_t ATTRIB_FLOW_BACKGROUND = 0xFF000000;
constexpr uint32_t ATTRIB_FLOW_PRIMARY = 1; // the primary, whose attributes 0 and 1 the content gives
// The secondary chosen (6 when that is the primary): the profession of the fixture skills the character owns,
// so that the skills pane lists them under either.
constexpr uint32_t ATTRIB_FLOW_SECONDARY = 5;
constexpr uint32_t ATTRIB_FLOW_SKILL = CONST_SKILL_FIXTURE_FIRST; // a fixture skill of profession 5
constexpr uint32_t ATTRIB_FLOW_PREF_EDIT = 12;                    // the skills pane shows its list and bar
constexpr float ATTRIB_FLOW_SCAN_STEP = 8;                        // the search for frames under the pointer

// The attributes and professions as the test sets them directly, for the window drawn a second time.
std::map<uint32_t, ChCliAttribRecord> s_attribFlowRecords;
int32_t s_attribFlowPoints, s_attribFlowTotal;
uint32_t s_attribFlowPrimary, s_attribFlowSecondary, s_attribFlowBits;

class AttribFlowTest : public GmFlowViewTest {
protected:
    AttribFlowTest() {
        m_width = m_height = ATTRIB_FLOW_SIZE;
        m_background = ATTRIB_FLOW_BACKGROUND;
    }
    void SetUp() override {
        GmFlowViewTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(LoadTables(true));
    }
    void TearDown() override {
        LoadTables(false);
        AttribSetCallsForTest(nullptr);
        GmFlowViewTest::TearDown();
    }
    // The content's table image (its attributes belong to professions, so the character may raise its
    // primary's), or the placeholder one back.
    static bool LoadTables(bool content) {
        TArray<uint8_t> image;
        if (content)
            PackUiConstImage(&image);
        else
            ConstImageWritePlaceholder(&image);
        return ConstLoadTables(image.Count(), image.Ptr());
    }
    // The character on the fixture map, its player told it stands in an outpost.
    void EnterOutpost() {
        ASSERT_NO_FATAL_FAILURE(Enter());
        // The game view over the GL ES 3 device with the start-up content a log-in brings.
        ASSERT_NO_FATAL_FAILURE(MakeView());
        ASSERT_NO_FATAL_FAILURE(MeetFoe());
        ASSERT_NO_FATAL_FAILURE(TellMap(PEER_CHAR_PLAYER, PEER_CHAR_MAP, MISSION_MAP_OUTPOST));
    }
    // Frames until check (read on the game thread) holds.
    template <class Check> bool Until(Check check) {
        return PumpUntil(
            [&] {
                bool done = false;
                OnGameThread([&] { done = check(); });
                if (!done) Frame();
                return done;
            },
            0);
    }
    // The key pressed as a player presses it (the game thread); the dialog it toggled, 0 once closed.
    uint32_t Key(uint32_t key, unsigned dialog) {
        const FrameMsgKey press = {key, 0, 0};
        GmViewKeyDown(m_view, &press);
        return Dialog(dialog);
    }
    // The deck builder, once open, placed over the whole surface (its form gives it no place of its own here).
    uint32_t ToggleDeck() {
        const uint32_t deck = Key(ATTRIB_FLOW_KEY_DECK, ATTRIB_FLOW_DIALOG_DECK);
        if (deck) FrameSetRect(deck, {0, 0}, {(float)ATTRIB_FLOW_SIZE, (float)ATTRIB_FLOW_SIZE});
        return deck;
    }
    // The attributes window, once open, kept out of the pictures.
    uint32_t ToggleWindow() {
        const uint32_t window = Key(ATTRIB_FLOW_KEY_WINDOW, GM_DIALOG_ATTRIBUTES);
        if (window) FrameShow(window, 0);
        return window;
    }
    // The deck builder alone, without the world and the rest of the HUD (the game thread). Why: the HUD's
    // frames, drawn without their art, would cover it.
    GlPicture DeckPicture() {
        const std::vector<uint32_t> hidden = HideHud();
        FrameEnableRender3D(m_view, 0);
        GmFlowToolkitFrame(0);
        const GlPicture picture = GmFlowRender(*m_gl, m_background);
        FrameEnableRender3D(m_view, 1);
        GmFlowShowAgain(hidden);
        return picture;
    }
    // The view's children but the deck builder hidden; those to show again.
    std::vector<uint32_t> HideHud() { return GmFlowHideViewBut(m_view, {Dialog(ATTRIB_FLOW_DIALOG_DECK)}); }
    // A mouse event as the input layer hands it to the toolkit, at a point in root units (the game thread).
    static void Mouse(unsigned id, uint32_t button, const MathVec2& at, uint32_t buttons) {
        MathVec2 root = {0, 0};
        FrameGetRootSize(&root);
        EventMouseData data = {};
        data.button = button;
        data.x = at.x / root.x;
        data.y = at.y / root.y;
        data.buttons = buttons;
        const EventHdr hdr = {0, id, sizeof data, nullptr, nullptr};
        FrameMouseOnEvent(&hdr, &data);
    }
    // The first entry of the first group of a skill list.
    static uint32_t FirstEntry(uint32_t list) {
        const uint32_t page = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
        uint32_t group = 0, entry = 0, code = 0;
        CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &group, &code);
        if (!group) return 0;
        CtlFrameListGetRelatedItem(FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES),
                                   CTL_FRAMELIST_REL_FIRST, 0, &entry, &code);
        return entry;
    }
    // A point (root units) over the deck builder, placed at the root's origin, where the mouse finds a frame
    // that found accepts with the mask's buttons.
    template <class Found> static bool PointOver(uint32_t deck, uint32_t mask, Found found, MathVec2* at) {
        MathVec2 size = {0, 0};
        FrameGetGeometry(deck, nullptr, &size, nullptr, nullptr);
        for (float y = ATTRIB_FLOW_SCAN_STEP / 2; y < size.y; y += ATTRIB_FLOW_SCAN_STEP)
            for (float x = ATTRIB_FLOW_SCAN_STEP / 2; x < size.x; x += ATTRIB_FLOW_SCAN_STEP) {
                uint32_t element = 0;
                const uint32_t hit = FrameHitTestMouse({x, y}, mask, &element);
                if (hit && found(hit)) {
                    *at = {x, y};
                    return true;
                }
            }
        return false;
    }
    uint32_t Dialog(unsigned dialog) { return FrameGetChild(m_view, GM_DIALOG_CHILD_FIRST + dialog); }
    static uint32_t RaiseButton(uint32_t deck, uint32_t attribute) {
        const uint32_t list = FrameGetChild(FrameGetChild(deck, GM_DECK_BUILDER_CHILD_ATTRIBUTES), ATTRIB_PANE_CHILD_LIST);
        const uint32_t row = CtlFrameListGetItemFrameId(AttribListGetRows(list), attribute);
        return FrameGetChild(FrameGetChild(row, ATTRIB_ITEM_CHILD_INC), ATTRIB_BTNS_CHILD_BUTTON);
    }
    // The deck builder opened again by its key over attributes set directly: the live table with the records,
    // points and total given.
    GlPicture DrawDirect(uint32_t raised) {
        AttribCalls table = AttribDefaultCalls();
        GmDeckCalls deckTable = GmDeckDefaultCalls();
        if (s_attribFlowPrimary) {
            table.secondaryBits = [](uint32_t) { return s_attribFlowBits; };
            deckTable.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) {
                *primary = s_attribFlowPrimary;
                *secondary = s_attribFlowSecondary;
            };
        }
        table.record = [](uint32_t, uint32_t attribute) -> const ChCliAttribRecord* {
            const auto it = s_attribFlowRecords.find(attribute);
            return it == s_attribFlowRecords.end() ? nullptr : &it->second;
        };
        table.enumerate = [](uint32_t, unsigned* iterator) -> const ChCliAttribRecord* {
            const auto it = s_attribFlowRecords.lower_bound(*iterator);
            if (it == s_attribFlowRecords.end()) return nullptr;
            *iterator = it->first + 1;
            return &it->second;
        };
        table.points = [](uint32_t) { return s_attribFlowPoints; };
        table.total = [](uint32_t) { return s_attribFlowTotal; };
        GlPicture picture;
        OnGameThread([&] {
            AttribSetCallsForTest(&table);
            GmDeckSetCallsForTest(&deckTable);
            const uint32_t deck = ToggleDeck();
            EXPECT_EQ(RaiseButton(deck, raised) != 0, true);
            picture = DeckPicture();
            EXPECT_EQ(ToggleDeck(), 0u);
            GmDeckSetCallsForTest(nullptr);
            AttribSetCallsForTest(nullptr);
        });
        return picture;
    }
    // The agent's attributes as the character module holds them (the game thread).
    static void Snapshot(uint32_t agent) {
        s_attribFlowRecords.clear();
        unsigned iterator = 0;
        while (const ChCliAttribRecord* record = CharCliAttribEnum(agent, &iterator))
            s_attribFlowRecords[(uint32_t)record->attribId] = *record;
        s_attribFlowPoints = CharCliAttribGetPoints(agent);
        s_attribFlowTotal = CharCliAttribGetTotal(agent);
        s_attribFlowPrimary = s_attribFlowSecondary = s_attribFlowBits = 0;
    }
    // And its professions as the character module holds them.
    static void SnapshotProfessions(uint32_t agent) {
        Snapshot(agent);
        s_attribFlowPrimary = CharCliAgentGetPrimaryProfession(agent);
        s_attribFlowSecondary = CharCliAgentGetSecondaryProfession(agent);
        s_attribFlowBits = CharCliAgentGetSecondaryBits(agent);
    }
};

TEST_F(AttribFlowTest, ARaiseASecondaryProfessionAndASkillDragGoToThePeerAndShowAsTheModulesHoldThem) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    PeerGameSetResponder(m_game, CHAR_CLI_ATTRIB_INCREASE, PeerAttribAnswer);
    PeerTemplateAnswersInstall(m_game);
    uint32_t agent = 0;
    OnGameThread([&] { agent = CharCliAgentGetControlled(); });
    ASSERT_NE(agent, 0u);
    // The peer tells the character's professions (two allowed as secondary), then gives it two attributes of
    // its primary and 10 of 30 points.
    const uint32_t primary = ATTRIB_FLOW_PRIMARY, raised = 0, other = 1;
    const uint32_t secondary = primary == ATTRIB_FLOW_SECONDARY ? ATTRIB_FLOW_SECONDARY + 1 : ATTRIB_FLOW_SECONDARY;
    // The skills pane shows its list and the bar; the character owns one fixture skill, its bar is empty.
    OnGameThread([] { PrSetFlag(ATTRIB_FLOW_PREF_EDIT, 1); });
    const PeerGameStep owned = PeerCharRecord(CHAR_SRV_SKILL_VALUE_J).Word(ATTRIB_FLOW_SKILL).Word(1).Step(0);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {owned, PeerSkillBarStep(agent, {}, 0)}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return CharCliSkillGetCopies(ATTRIB_FLOW_SKILL) != 0; }));
    const uint32_t bits = 1u << secondary | 1u << (secondary + 2);
    PeerTemplateSetProfessions(agent, primary, bits);
    const PeerGameStep allowed = PeerCharRecord(CHAR_SRV_PROFESSION_VALUE).Word(agent).Word(bits).Step(0);
    const PeerGameStep professions = PeerCharRecord(CHAR_SRV_PROFESSIONS).Word(agent).Word(primary).Word(0).Word(0).Step(0);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {professions, allowed}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] {
        return CharCliAgentGetPrimaryProfession(agent) == primary && CharCliAgentGetSecondaryBits(agent) == bits;
    }));
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerAttribSeed(agent, 10, 30, {{raised, 3}, {other, 2}}),
                                    GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return CharCliAttribGetPoints(agent) == 10 && CharCliAttribGetRecord(agent, other); }));


    // The raise clicked in the deck builder: the peer grants it (rank 4 costs 4).
    uint32_t deck = 0, window = 0;
    const unsigned raises = Count(CHAR_CLI_ATTRIB_INCREASE);
    OnGameThread([&] {
        deck = ToggleDeck();
        window = ToggleWindow();
        ASSERT_NE(deck, 0u);
        ASSERT_NE(window, 0u);
        const uint32_t raise = RaiseButton(deck, raised);
        ASSERT_NE(raise, 0u);
        EXPECT_TRUE(FrameIsEnabled(raise));
        CtlBtnClick(raise);
    });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_ATTRIB_INCREASE) > raises; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(Heard(CHAR_CLI_ATTRIB_INCREASE).back(), raised);
    ASSERT_TRUE(Until([&] {
        const ChCliAttribRecord* record = CharCliAttribGetRecord(agent, raised);
        return record && record->baseValue == 4 && CharCliAttribGetPoints(agent) == 6;
    }));
    for (int i = 0; i < 4; ++i) Frame();
    GlPicture peerRun;
    OnGameThread([&] {
        peerRun = DeckPicture();
        Snapshot(agent);
        EXPECT_EQ(ToggleDeck(), 0u);
        EXPECT_EQ(ToggleWindow(), 0u);
    });
    EXPECT_FALSE(peerRun.Covered(ATTRIB_FLOW_BACKGROUND).Empty());
    EXPECT_EQ(s_attribFlowPoints, 6);
    const GlPicture direct = DrawDirect(raised);
    ASSERT_EQ(direct.width, peerRun.width);
    EXPECT_TRUE(direct.rgba == peerRun.rgba);

    // The secondary profession chosen in a new deck builder's drop list: the peer tells it back.
    OnGameThread([&] {
        deck = ToggleDeck();
        window = ToggleWindow();
        ASSERT_NE(deck, 0u);
        const uint32_t drop = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_PROFESSIONS);
        EXPECT_TRUE(FrameIsEnabled(drop));
        for (uint32_t entry = 0; entry < CtlDropListGetCount(drop); ++entry)
            if (CtlDropListGetItemData(drop, entry) == secondary)
                FrameNotify(drop, CTL_DROPLIST_NOTIFY_SELECTED, entry, 0);
    });
    const std::vector<uint32_t> chosen = Heard(CHAR_CLI_SECONDARY_PROFESSION_SET);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], agent);
    EXPECT_EQ(chosen[1], secondary);
    ASSERT_TRUE(Until([&] { return CharCliAgentGetSecondaryProfession(agent) == secondary; }));
    for (int i = 0; i < 2; ++i) Frame();
    GlPicture chosenRun;
    OnGameThread([&] {
        const uint32_t drop = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_PROFESSIONS);
        const int32_t selected = CtlDropListGetSelection(drop);
        ASSERT_GE(selected, 0);
        EXPECT_EQ(CtlDropListGetItemData(drop, (uint32_t)selected), secondary);
        TArray<wchar> shown;
        CtlTextGetCodedText(FrameGetChild(window, ATTRIB_FRAME_CHILD_PROFESSIONS), &shown);
        const wchar* both = AttribFrameProfessions(agent);
        ASSERT_TRUE(both);
        EXPECT_EQ(std::u16string(shown.Count() ? shown.Ptr() : u""), std::u16string(both));
        chosenRun = DeckPicture();
        SnapshotProfessions(agent);
        EXPECT_EQ(ToggleDeck(), 0u);
        EXPECT_EQ(ToggleWindow(), 0u);
    });
    // A new deck builder over the same professions set directly draws the same.
    EXPECT_EQ(s_attribFlowSecondary, secondary);
    const GlPicture chosenDirect = DrawDirect(raised);
    ASSERT_EQ(chosenDirect.width, chosenRun.width);
    EXPECT_TRUE(chosenDirect.rgba == chosenRun.rgba);

    // The skill dragged with the mouse from the skills pane's list onto the bar's first slot: the slot takes
    // it, the bar holds it and the peer hears message 92 {agent, slot, skill, copy}.
    const unsigned placed = Count(CHAR_CLI_SKILL_BAR_SET);
    bool dragged = false;
    OnGameThread([&] {
        deck = ToggleDeck();
        ASSERT_NE(deck, 0u);
        const std::vector<uint32_t> hidden = HideHud();
        GmFlowToolkitFrame(0);
        const uint32_t skills = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_SKILLS);
        const uint32_t list = FrameGetChild(skills, GM_DECK_SKILLS_CHILD_LIST);
        const uint32_t slot = FrameGetChild(FrameGetChild(skills, GM_DECK_SKILLS_CHILD_BAR), 0);
        ASSERT_NE(slot, 0u);
        const uint32_t entry = FirstEntry(list);
        ASSERT_NE(entry, 0u);
        MathVec2 to = {0, 0};
        ASSERT_TRUE(PointOver(deck, FRAME_MOUSE_DRAG, [&](uint32_t hit) { return hit == slot; }, &to));
        // The press on the entry begins the drag; the mouse layer carries it to the slot and drops it there.
        FrameMsgMouse press = {};
        FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, nullptr);
        ASSERT_TRUE(FrameMouseIsDragging());
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, to, 1);
        Mouse(EVENT_MOUSE_UP, 0, to, 0);
        // Why the mouse then leaves: resting on the filled slot it lights the slot's hover mark, which a
        // deck builder opened under a still mouse does not show; the pictures compare what the bar holds.
        MathVec2 root = {0, 0};
        FrameGetRootSize(&root);
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, {root.x - 1, root.y - 1}, 0);
        GmFlowShowAgain(hidden);
        dragged = true;
    });
    ASSERT_TRUE(dragged);
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_SKILL_BAR_SET) > placed; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(Heard(CHAR_CLI_SKILL_BAR_SET), (std::vector<uint32_t>{agent, 0, ATTRIB_FLOW_SKILL, 0}));
    // The deck builder as the drop left it draws the same as a new one over the same bar loaded into the
    // character module directly, as the server's bar message loads it.
    GlPicture dropRun, dropDirect;
    OnGameThread([&] {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSkill(agent, 0, &skill, &copy);
        EXPECT_EQ(skill, ATTRIB_FLOW_SKILL);
        dropRun = DeckPicture();
        EXPECT_EQ(ToggleDeck(), 0u);
        CharCliSkillBarLoad(agent, 0, nullptr, nullptr, 0);
        const uint32_t skills[1] = {ATTRIB_FLOW_SKILL}, copies[1] = {0};
        CharCliSkillBarLoad(agent, 1, skills, copies, 0);
        ASSERT_NE(ToggleDeck(), 0u);
        dropDirect = DeckPicture();
        EXPECT_EQ(ToggleDeck(), 0u);
    });
    ASSERT_EQ(dropDirect.width, dropRun.width);
    EXPECT_TRUE(dropDirect.rgba == dropRun.rgba);
}

} // namespace
