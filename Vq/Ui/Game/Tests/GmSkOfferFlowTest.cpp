// GmSkOfferFlowTest.cpp: the skill capture, placement and tome dialogs against the game peer over loopback on
// the fixture map, opened by the game view's own handling of the character and item modules' messages: an
// offer of known skills tags them and keeps Capture disabled, its close box refuses (90), Capture captures
// (91), the peer's answer offers the skill for the bar, closing that without equipping places it later (60
// with 0xFFFFFFFF), and a tome's dialog closes when the tome leaves the inventory (333).
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillOfferScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkTestTables.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmSkDlg.h"
#include "Vq/Ui/Game/GmSkDlgLocal.h"
#include "Vq/Ui/Game/GmSkOffer.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SKO_KNOWN_A = 101, SKO_KNOWN_B = 102, SKO_NEW = 103;
constexpr uint32_t SKO_TOME = PEER_ITEM_FIRST; // an item of the inventory the peer plays
constexpr uint32_t SKO_CAPTURE = GM_DIALOG_CHILD_FIRST + 44, SKO_PLACE = GM_DIALOG_CHILD_FIRST + 45,
                   SKO_TOME_DIALOG = GM_DIALOG_CHILD_FIRST + 46;

// The skill list the dialogs fill, as entries in order and a selection.
struct SkoList {
    std::vector<SkillListEntryData> entries;
    SkillListSelection selection = {0, 0};
};
std::map<uint32_t, SkoList>& SkoLists() {
    static std::map<uint32_t, SkoList> lists;
    return lists;
}
int32_t SkoListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SkoList& list = SkoLists()[hdr->frameId];
    switch (hdr->msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR: list = {}; return 0;
    case GM_CTL_SKILL_LIST_MSG_ADD: list.entries.push_back(*(const SkillListEntryData*)msg); return 0;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION: *(SkillListSelection*)result = list.selection; return 0;
    case GM_CTL_SKILL_LIST_MSG_SELECT:
        for (const SkillListEntryData& e : list.entries)
            if (e.skillId == msg) list.selection = {e.skillId, e.flags};
        return 0;
    case GM_CTL_SKILL_LIST_MSG_COPY_COUNT: {
        uint32_t count = 0;
        for (const SkillListEntryData& e : list.entries) count += e.skillId == msg;
        *(uint32_t*)result = count;
        return 0;
    }
    default: return FrameCallBaseProc(hdr, msg, result);
    }
}

// The game view's share: the UI messages that open the skill dialogs go through the view's own rows.
int32_t SkoViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CHAR_UI_LISTS_B || hdr->msgId == CHAR_UI_UNLOCK || hdr->msgId == ITEM_UI_TRIPLE) {
        GmViewUiMsg(hdr->frameId, hdr->msgId, msg, result);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class GmSkOfferFlowTest : public GmFlowTest {
protected:
    static void SetUpTestSuite() {
        SkTestLoad({SkTestRow(SKO_KNOWN_A, 8), SkTestRow(SKO_KNOWN_B, 8), SkTestRow(SKO_NEW, 8)});
    }
    static void TearDownTestSuite() { SkTestLoad({}); }
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmSkDlgSetCallsForTest(nullptr);
        SkoLists().clear();
        GmFlowTest::TearDown();
    }
    // In the game with the foe met, the inventory played, the view listening and the peer answering.
    void Start() {
        ItemMsgRegister(); // the tome and the inventory it lies in are item messages
        ASSERT_NO_FATAL_FAILURE(Enter());
        // The map information names the player, whose character the dialogs speak for.
        ASSERT_NO_FATAL_FAILURE(Play({PeerSkillMapKindStep(0, 0)}));
        ASSERT_NO_FATAL_FAILURE(MeetFoe());
        GmSkDlgCalls calls = GmSkDlgDefaultCalls();
        calls.skillListProc = SkoListProc;
        // Why the message itself: the character module sends a placement only for a living controlled
        // character object, which this map entry does not hand over; the dialog's answer is what is tested.
        calls.skillPlace = [](uint32_t slot) { CharMsgSendSkillUnequip(slot); };
        GmSkDlgSetCallsForTest(&calls);
        OnGameThread([&] {
            FrameSystemInit(m_device);
            m_frames = true;
            m_view = FrameCreate(0, 0, 6, SkoViewProc, 0, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
            for (uint32_t id : {(uint32_t)CHAR_UI_LISTS_B, (uint32_t)CHAR_UI_UNLOCK, (uint32_t)ITEM_UI_TRIPLE})
                FrameSubscribeMsg(m_view, id);
        });
        PeerSkillOfferAnswer(m_game, PEER_CHAR_AGENT, {});
        ASSERT_NO_FATAL_FAILURE(Play(PeerItemScript(PEER_ITEM_PHASE_SETUP)));
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                uint32_t controlled = 0;
                OnGameThread([&] { controlled = CharCliAgentGetControlled(); });
                return controlled == PEER_CHAR_AGENT;
            },
            0))
            << "the player's character";
    }
    void Play(const std::vector<PeerGameStep>& script) {
        ASSERT_TRUE(PeerGameScriptStart(m_game, script, GM_FLOW_START_MS + m_ms));
        for (int i = 0; i < 4; ++i) Frame();
    }
    uint32_t Dialog(uint32_t code) {
        uint32_t dialog = 0;
        OnGameThread([&] { dialog = FrameGetChild(m_view, code); });
        return dialog;
    }
    bool WaitDialog(uint32_t code, bool open) {
        return PumpUntil(
            [&] {
                Frame();
                return (Dialog(code) != 0) == open;
            },
            0);
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    std::u16string MlText(uint32_t text) {
        std::u16string out;
        OnGameThread([&] {
            TArray<wchar> words;
            FrameSendMsg(text, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &words);
            out.assign(words.Ptr(), words.Count());
            while (!out.empty() && out.back() == 0) out.pop_back();
        });
        return out;
    }

    bool m_frames = false;
    uint32_t m_view = 0;
};

} // namespace

TEST_F(GmSkOfferFlowTest, CaptureOfferThenPlacementAnswerTheServer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The character knows both skills the boss offers.
    std::vector<PeerGameStep> offer = {PeerCharRecord(CHAR_SRV_SKILL_VALUE_J).Word(SKO_KNOWN_A).Word(1).Step(0),
                                       PeerCharRecord(CHAR_SRV_SKILL_VALUE_J).Word(SKO_KNOWN_B).Word(1).Step(0)};
    for (PeerGameStep& step : PeerSkillCaptureOfferScript({PEER_CHAR_FOE}, {SKO_KNOWN_A, SKO_KNOWN_B}))
        offer.push_back(std::move(step));
    ASSERT_NO_FATAL_FAILURE(Play(offer));
    ASSERT_TRUE(WaitDialog(SKO_CAPTURE, true)) << "the capture dialog";
    uint32_t dialog = Dialog(SKO_CAPTURE);
    std::u16string allKnown;
    OnGameThread([&] { allKnown = TextGet(GM_SK_CAPTURE_TEXT_ALL_KNOWN); });
    EXPECT_EQ(MlText(Child(dialog, GM_SK_CAPTURE_CHILD_INFO)), allKnown);
    const SkoList known = SkoLists()[Child(dialog, GM_SK_CAPTURE_CHILD_LIST)];
    ASSERT_EQ(known.entries.size(), 2u);
    for (const SkillListEntryData& e : known.entries)
        EXPECT_TRUE(e.flags & SKILL_LIST_ENTRY_TAG_903) << "skill " << e.skillId << " tagged known";
    unsigned enabled = 1;
    OnGameThread([&] { enabled = FrameIsEnabled(Child(dialog, GM_SK_CAPTURE_CHILD_CAPTURE)); });
    EXPECT_EQ(enabled, 0u) << "nothing new to capture";
    OnGameThread([&] { FrameClose(dialog); }); // the close box
    EXPECT_TRUE(Heard(CHAR_CLI_CAPTURE_CANCEL).empty());
    EXPECT_TRUE(WaitDialog(SKO_CAPTURE, false));

    // A new skill: Capture sends it; the peer gives it and offers it for the bar.
    ASSERT_NO_FATAL_FAILURE(Play(PeerSkillCaptureOfferScript({PEER_CHAR_FOE}, {SKO_KNOWN_A, SKO_NEW})));
    ASSERT_TRUE(WaitDialog(SKO_CAPTURE, true));
    dialog = Dialog(SKO_CAPTURE);
    OnGameThread([&] {
        const uint32_t list = FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_LIST);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, SKO_NEW, nullptr);
        const SkillListSelection selection = SkoLists()[list].selection;
        FrameNotify(list, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&selection, 0);
        FrameNotify(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_CAPTURE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    });
    EXPECT_EQ(Heard(CHAR_CLI_CAPTURE_SELECT), std::vector<uint32_t>{SKO_NEW});
    EXPECT_EQ(Count(CHAR_CLI_CAPTURE_CANCEL), 1u) << "a capture is not also a refusal";
    ASSERT_TRUE(WaitDialog(SKO_PLACE, true)) << "the placement dialog for the captured skill";
    uint32_t copies = 0;
    OnGameThread([&] { copies = CharCliSkillGetCopies(SKO_NEW); });
    EXPECT_EQ(copies, 1u) << "the captured skill joined the inventory";
    OnGameThread([&] { FrameClose(Dialog(SKO_PLACE)); });
    EXPECT_EQ(Heard(CHAR_CLI_SKILL_UNEQUIP), std::vector<uint32_t>{GM_SK_PLACE_LATER});
    EXPECT_TRUE(WaitDialog(SKO_PLACE, false));
}

TEST_F(GmSkOfferFlowTest, TheTomeDialogClosesWhenTheTomeLeavesTheInventory) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Play({PeerSkillTomeStep(SKO_TOME, 3, 0)}));
    ASSERT_TRUE(WaitDialog(SKO_TOME_DIALOG, true)) << "the tome dialog";
    ASSERT_NO_FATAL_FAILURE(Play({PeerSkillItemGoneStep(SKO_TOME)}));
    EXPECT_TRUE(WaitDialog(SKO_TOME_DIALOG, false)) << "the tome went";
    EXPECT_EQ(Count(ITEM_CLI_USE_TOME), 0u);
}

TEST(GmSkCaptureOfferTest, ListsBecomeTheOfferWordsAndCountsWithoutValuesAreRefused) {
    const uint32_t bosses[] = {40, 41}, skills[] = {101, 102, 103};
    struct Case {
        const char* name;
        CharUiLists lists;
        bool ok;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {"bosses then skills", {2, bosses, 3, skills}, true, {2, 40, 41, 3, 101, 102, 103}},
        {"no skills", {1, bosses, 0, nullptr}, true, {1, 40, 0}},
        {"no boss (the dialog refuses it)", {0, nullptr, 1, skills}, true, {0, 1, 101}},
        {"bosses counted, none carried", {2, nullptr, 1, skills}, false, {}},
        {"skills counted, none carried", {1, bosses, 3, nullptr}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> words = {7};
        EXPECT_EQ(GmSkCaptureOffer(c.lists, &words), c.ok);
        EXPECT_EQ(words, c.words);
    }
}
