// GmSkDlgTest.cpp: the skill capture, placement and tome dialogs over scripted calls and a recording skill
// list: what each lists and tags, when its button is enabled, what it tells the server on each way out, the
// broadcasts that refill or close it, and offers from the server it refuses.
#include "Vq/Ui/Game/GmSkDlg.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/BitArray.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/GmSkDlgLocal.h"
#include "Vq/Ui/Game/Tests/GmSkTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Ids start at 1, which leaves 0 free to mean no skill: an empty selection, an empty bar slot, or
// a test case that picks nothing. The values also show up as plain digits in the expected server
// calls ("91 1" names SKD_OPEN, "91 2" SKD_OPEN_2), so reordering the names breaks those strings.
enum : unsigned {
    SKD_OPEN = 1,     // profession 3, chapter 1
    SKD_OPEN_2,       // profession 3, chapter 1
    SKD_CLOSED,       // profession 3, chapter 4 (not in the account's chapters)
    SKD_ELITE,        // profession 3, chapter 1, elite
    SKD_OTHER_PROF,   // profession 5, chapter 1
};
// One bit per chapter: chapter 1 gives 0x3 & 0x2, which is set, while chapter 4 gives 0x3 & 0x10,
// which is 0 and makes SKD_CLOSED closed.
constexpr uint32_t SKD_CHAPTERS = 0x3; // chapters 0 and 1
constexpr uint32_t SKD_BOSS = 40, SKD_TOME = 77;

// The skill list as the dialogs drive it: its entries in order, its selection and the messages it took.
struct SkdList {
    std::vector<SkillListEntryData> entries;
    SkillListSelection selection = {0, 0};
    uint32_t agent = 0, flags = 0, prefType = 0;
};
// Records are keyed by frame id and made by the first message or lookup for that id. A std::map
// keeps references valid while other lists are added, so tests may hold an SkdList& across later
// calls; the clear() in SetUp ends those references.
std::map<uint32_t, SkdList>& Lists() {
    static std::map<uint32_t, SkdList> lists;
    return lists;
}
// Stands in for the list control by storing what it is told, so a test can read entries and flags
// directly. Unlike the real control it raises no notification when its selection changes; Pick
// does that.
int32_t SkdListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SkdList& list = Lists()[hdr->frameId];
    switch (hdr->msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
        list.entries.clear();
        // The selection goes with the entries. A dialog that refills its list through this message
        // must select the skill again afterwards, which the tome test checks.
        list.selection = {0, 0};
        return 0;
    case GM_CTL_SKILL_LIST_MSG_ADD:
        // msg carries the address of the caller's entry. It is copied because that entry need not
        // outlive the message.
        list.entries.push_back(*(const SkillListEntryData*)msg);
        return 0;
    case GM_CTL_SKILL_LIST_MSG_REMOVE:
        // Walks from the back and erases one copy at most. Learning skill 1 out of {1, 2, 3} by a
        // remove and an add therefore leaves {2, 3, 1}, the order the capture test expects.
        for (size_t i = list.entries.size(); i-- > 0;)
            if (list.entries[i].skillId == msg) {
                list.entries.erase(list.entries.begin() + (long)i);
                break;
            }
        return 0;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
        *(SkillListSelection*)result = list.selection;
        return 0;
    case GM_CTL_SKILL_LIST_MSG_COPY_COUNT: {
        uint32_t count = 0;
        // Each comparison adds 0 or 1, so an unlisted skill counts 0 and duplicates are counted
        // separately.
        for (const SkillListEntryData& e : list.entries) count += e.skillId == msg;
        *(uint32_t*)result = count;
        return 0;
    }
    case GM_CTL_SKILL_LIST_MSG_SELECT:
        // The first entry with the id wins and its flags go into the selection. An id that is not
        // listed leaves the previous selection as it was.
        for (const SkillListEntryData& e : list.entries)
            if (e.skillId == msg) {
                list.selection = {e.skillId, e.flags};
                break;
            }
        return 0;
    case GM_CTL_SKILL_LIST_MSG_SET_AGENT:
        list.agent = (uint32_t)msg;
        return 0;
    case GM_CTL_SKILL_LIST_MSG_SET_FLAGS:
        list.flags = (uint32_t)msg;
        return 0;
    case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE:
        list.prefType = (uint32_t)msg;
        return 0;
    default:
        // Frame messages other than the list's own, creation among them, need the toolkit's normal
        // handling.
        return FrameCallBaseProc(hdr, msg, result);
    }
}

// The scripted character, account and server.
struct SkdWorld {
    std::vector<uint32_t> known;
    TBitArray unlocked;
    // When false, the account call answers null instead of an empty set.
    bool unlockedSent = true;
    bool tomeExists = true;
    std::map<uint32_t, uint32_t> bar; // slot -> skill
    // One string per server call, the number first and then the arguments, in calling order.
    // Comparing the whole vector checks the count and the order as well as the content.
    std::vector<std::string> sent;
};
SkdWorld& World() {
    static SkdWorld world;
    return world;
}

// The lambdas capture nothing and read World() at the time of the call, so a test can change the
// script after the calls are installed and while a dialog is open.
GmSkDlgCalls SkdCalls() {
    GmSkDlgCalls c = {};
    c.skillListProc = SkdListProc;
    c.controlledAgent = [] { return GMSK_PLAYER; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    // The answer is 3 and 5 for whichever agent is asked and never changes. The tome case that
    // loses its profession must therefore close on the words of the broadcast, since this call
    // would still report profession 3.
    c.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) {
        *primary = 3;
        *secondary = 5;
    };
    c.skillKnown = [](uint32_t skill) {
        for (uint32_t k : World().known)
            if (k == skill) return true;
        return false;
    };
    c.barSkill = [](uint32_t, uint32_t slot) {
        // find() rather than operator[], so that asking about an empty slot gives 0 without adding
        // that slot to the bar.
        const auto it = World().bar.find(slot);
        return it == World().bar.end() ? 0u : it->second;
    };
    c.chapterMaskPvm = [] { return SKD_CHAPTERS; };
    // Hands out the address of the world's own set, so bits a test sets later are seen without
    // installing the calls again.
    c.accountUnlockedSkills = []() -> const TBitArray* { return World().unlockedSent ? &World().unlocked : nullptr; };
    c.itemExists = [](uint32_t item) { return item == SKD_TOME && World().tomeExists; };
    c.captureCancel = [] { World().sent.push_back("90"); };
    c.captureChoose = [](uint32_t skill) { World().sent.push_back("91 " + std::to_string(skill)); };
    // The slot is written as an unsigned number, so 0xFFFFFFFF appears as 4294967295.
    c.skillPlace = [](uint32_t slot) { World().sent.push_back("60 " + std::to_string(slot)); };
    c.useTome = [](uint32_t item, uint32_t skill) {
        World().sent.push_back("109 " + std::to_string(item) + " " + std::to_string(skill));
    };
    return c;
}

class GmSkDlgTest : public GmSkFrameTest {
protected:
    static void TearDownTestSuite() { TearDownSuite(); }
    static void SetUpTestSuite() {
        // Builds a skill row from the shared test row and then overrides the profession and
        // chapter, the two fields the dialogs' filters are tested on besides the elite flag.
        auto row = [](unsigned id, uint8_t profession, uint32_t chapter, uint32_t flags = 0) {
            ConstSkillData r = SkTestRow(id, 4, flags);
            r.profession = profession;
            r.chapter = chapter;
            return r;
        };
        // A failed ASSERT inside SetUpSuite returns from that helper alone; the wrapper makes this
        // function stop too.
        ASSERT_NO_FATAL_FAILURE(SetUpSuite("GmSkDlgTest", {row(SKD_OPEN, 3, 1), row(SKD_OPEN_2, 3, 1), row(SKD_CLOSED, 3, 4),
                                                           row(SKD_ELITE, 3, 1, SKILLFLAG_ELITE),
                                                           row(SKD_OTHER_PROF, 5, 1)}));
    }
    void SetUp() override {
        GmSkFrameTest::SetUp();
        // The world and the lists are static and outlive a test. Both are emptied here so that
        // neither old server calls nor a record under a reused frame id reach the next test.
        World() = {};
        Lists().clear();
        const GmSkDlgCalls calls = SkdCalls();
        GmSkDlgSetCallsForTest(&calls);
    }
    void TearDown() override {
        // The base teardown runs while the scripted calls are still installed, so a dialog that
        // calls out as it goes away reaches the script.
        GmSkFrameTest::TearDown();
        GmSkDlgSetCallsForTest(nullptr);
    }

    // create is passed by address and may point to storage that ends soon after, as in Capture, so
    // a dialog has to take what it needs from it during creation.
    uint32_t Open(FrameProc proc, const void* create) {
        uint32_t dialog = 0;
        InContext([&] {
            dialog = FrameCreate(0, 0, 0, proc, (uintptr_t)create, nullptr);
            FrameSetRect(dialog, {0, 0}, {400, 500});
        });
        return dialog;
    }
    // The offer is a flat run of words: boss count, bosses, skill count, skills. {1, SKD_BOSS, 3,
    // a, b, c} is one boss and three skills. The size passed on counts words, not bytes.
    uint32_t Capture(std::vector<uint32_t> words) {
        const GmSkCaptureCreate create = {words.data(), (uint32_t)words.size()};
        return Open(GmSkCaptureProc, &create);
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        // A frame that is already gone gives 0 instead of being asked for a child, so the refusal
        // tests can look inside a dialog that may not have survived.
        InContext([&] { child = FrameIsValid(frame) ? FrameGetChild(frame, code) : 0; });
        return child;
    }
    bool Valid(uint32_t frame) {
        unsigned valid = 0;
        InContext([&] { valid = FrameIsValid(frame); });
        return valid != 0;
    }
    bool Enabled(uint32_t frame) {
        unsigned enabled = 0;
        InContext([&] { enabled = FrameIsEnabled(frame); });
        return enabled != 0;
    }
    void Notify(uint32_t child, unsigned notifyId, uintptr_t wparam = 0, uintptr_t lparam = 0) {
        InContext([&] { FrameNotify(child, notifyId, wparam, lparam); });
    }
    // Raises the clicked notification without looking at the button's enabled state, so a test
    // that cares must check Enabled itself.
    void Click(uint32_t button) { Notify(button, CTL_BTN_NOTIFY_CLICKED); }
    // The player picks skill in the list (the list's selection and its notification).
    void Pick(uint32_t list, uint32_t skill) {
        // The list is told first and the dialog second, so a dialog that answers the notification
        // by asking the list finds the new selection already there.
        InContext([&] {
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, skill, nullptr);
            // Reads the scripted record, so Pick works only with SkdListProc. The copy also gives
            // the notification an address that later changes to the list cannot touch.
            const SkillListSelection selection = Lists()[list].selection;
            FrameNotify(list, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&selection, 0);
        });
    }
    std::u16string MlText(uint32_t text) {
        std::u16string out;
        InContext([&] {
            TArray<wchar> words;
            FrameSendMsg(text, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &words);
            out.assign(words.Ptr(), words.Count());
            while (!out.empty() && out.back() == 0) out.pop_back();
        });
        return out;
    }
    std::u16string Text(uint32_t id) {
        std::u16string out;
        InContext([&] { out = TextGet(id); });
        return out;
    }
    void Broadcast(unsigned msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    static std::vector<uint32_t> Skills(const SkdList& list) {
        std::vector<uint32_t> out;
        for (const SkillListEntryData& e : list.entries) out.push_back(e.skillId);
        return out;
    }
};

// ---- Capture

TEST_F(GmSkDlgTest, CaptureTagsKnownSkillsAndEnablesCaptureOnlyForANewSkillOfAnOpenChapter) {
    World().known = {SKD_OPEN_2};
    // One boss and three skills. The skill of the closed chapter must still be listed, since its
    // refusal shows on the button and not in the list.
    const uint32_t dialog = Capture({1, SKD_BOSS, 3, SKD_OPEN, SKD_OPEN_2, SKD_CLOSED});
    const uint32_t list = Child(dialog, GM_SK_CAPTURE_CHILD_LIST), capture = Child(dialog, GM_SK_CAPTURE_CHILD_CAPTURE);
    const SkdList& entries = Lists()[list];
    ASSERT_EQ(entries.entries.size(), 3u);
    EXPECT_EQ(entries.entries[0].flags, 0u);
    EXPECT_EQ(entries.entries[1].flags, SKILL_LIST_ENTRY_DESATURATED | SKILL_LIST_ENTRY_TAG_903);
    EXPECT_EQ(entries.agent, GMSK_PLAYER);
    EXPECT_EQ(entries.prefType, SKILL_LIST_PREF_TYPE_CAPTURE);
    EXPECT_EQ(MlText(Child(dialog, GM_SK_CAPTURE_CHILD_INFO)), Text(GM_SK_CAPTURE_TEXT_NEW));
    // The cases run in order on one dialog, each starting from the selection the last one left.
    // The final case depends on this: it shows that the tooltip set for SKD_CLOSED is taken away
    // again.
    struct Case {
        const char* what;
        unsigned skill;
        bool enabled, tooltip;
    };
    const Case cases[] = {
        {"no selection", 0, false, false},
        {"a new skill", SKD_OPEN, true, false},
        {"a known skill", SKD_OPEN_2, false, false},
        {"a closed chapter explains itself", SKD_CLOSED, false, true},
        {"back to a new skill drops the tooltip", SKD_OPEN, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.skill) Pick(list, c.skill);
        EXPECT_EQ(Enabled(capture), c.enabled);
        unsigned tip = 0;
        InContext([&] { tip = FrameHasTooltip(capture); });
        EXPECT_EQ(tip != 0, c.tooltip);
    }
    // The character learns a listed skill: it stays listed, tagged, and cannot be captured.
    const CharUiSkillCopy learned = {SKD_OPEN, 0, -1};
    // The scripted world is not told about the new skill; the broadcast record alone names it.
    Broadcast(CHAR_UI_SKILL_KNOWN, &learned);
    // The learned skill has moved from the front to the end.
    ASSERT_EQ(Skills(entries), (std::vector<uint32_t>{SKD_OPEN_2, SKD_CLOSED, SKD_OPEN}));
    EXPECT_EQ(entries.entries[2].flags, SKILL_LIST_ENTRY_DESATURATED | SKILL_LIST_ENTRY_TAG_903);
}

TEST_F(GmSkDlgTest, CaptureInfoTextByWhatIsOffered) {
    struct Case {
        const char* what;
        std::vector<uint32_t> known, offer;
        uint32_t info;
    };
    // In the last case the counts match the words, so the offer can be read, but SKILLS and
    // 0xFFFFFFFF both lie past the last valid id. Dropping them leaves an empty list and the same
    // text as an offer of nothing.
    const Case cases[] = {
        {"all known", {SKD_OPEN, SKD_OPEN_2}, {1, SKD_BOSS, 2, SKD_OPEN, SKD_OPEN_2}, GM_SK_CAPTURE_TEXT_ALL_KNOWN},
        {"nothing offered", {}, {2, SKD_BOSS, SKD_BOSS + 1, 0}, GM_SK_CAPTURE_TEXT_NONE},
        {"only ids past the table", {}, {1, SKD_BOSS, 2, SKILLS, 0xFFFFFFFF}, GM_SK_CAPTURE_TEXT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Capture, because the list and the info text are filled when the dialog opens.
        World().known = c.known;
        const uint32_t dialog = Capture(c.offer);
        EXPECT_EQ(MlText(Child(dialog, GM_SK_CAPTURE_CHILD_INFO)), Text(c.info));
        EXPECT_FALSE(Enabled(Child(dialog, GM_SK_CAPTURE_CHILD_CAPTURE)));
        InContext([&] { FrameDestroy(dialog); });
    }
}

TEST_F(GmSkDlgTest, CaptureAnswersTheServerOnceByEachWayOut) {
    struct Case {
        const char* what;
        int way; // 0 capture, 1 cancel, 2 close box
        // The exact list of calls: a second answer on the way out, such as a cancel sent after a
        // capture, would fail the comparison.
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"capture", 0, {"91 1"}},
        {"cancel", 1, {"90"}},
        {"close box", 2, {"90"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World().sent.clear();
        const uint32_t dialog = Capture({1, SKD_BOSS, 1, SKD_OPEN});
        // A skill is picked for the cancelling ways too, so they show that a selection does not
        // turn closing into a capture.
        Pick(Child(dialog, GM_SK_CAPTURE_CHILD_LIST), SKD_OPEN);
        if (c.way == 0) Click(Child(dialog, GM_SK_CAPTURE_CHILD_CAPTURE));
        if (c.way == 1) Click(Child(dialog, GM_SK_CAPTURE_CHILD_CANCEL));
        if (c.way == 2) InContext([&] { FrameClose(dialog); });
        EXPECT_FALSE(Valid(dialog));
        EXPECT_EQ(World().sent, c.sent);
    }
}

TEST_F(GmSkDlgTest, CaptureOffersThatCannotBeReadOpenNothing) {
    // The counts are checked against the words that remain: {3, SKD_BOSS, 1} promises three bosses
    // with two words left, and {1, SKD_BOSS, 5, SKD_OPEN} five skills with one left.
    const std::vector<std::vector<uint32_t>> offers = {
        {},                          // empty
        {0, 1, SKD_OPEN},            // no boss
        {3, SKD_BOSS, 1},            // more bosses than words
        {1, SKD_BOSS, 5, SKD_OPEN},  // more skills than words
    };
    for (const std::vector<uint32_t>& offer : offers) {
        SCOPED_TRACE(offer.size());
        // The recorder must exist before the dialog opens to catch an error logged during
        // creation.
        CLogRecorder log;
        const uint32_t dialog = Capture(offer);
        // Checked before the pass: no list may be built even for the short time the refused dialog
        // might still stand.
        EXPECT_EQ(Child(dialog, GM_SK_CAPTURE_CHILD_LIST), 0u);
        RunPass(16);
        EXPECT_FALSE(Valid(dialog));
        EXPECT_EQ(log.Count(LOG_ERROR, "GmSkCaptureProc: a capture offer"), 1u);
        // A refused offer is not answered at all, not even with the cancel call.
        EXPECT_TRUE(World().sent.empty());
    }
}

TEST_F(GmSkDlgTest, CaptureOverTheRealSkillListSelectsTheFirstNewSkillAndCapturesIt) {
    // The real list has calls of its own, scripted here for a plain player: professions 3 and 5 as
    // in SkdCalls, no heroes, no attributes and preferences of 0.
    GmCtlSkListLocalCalls list = {};
    list.primaryProfession = [](uint32_t) { return 3u; };
    list.secondaryProfession = [](uint32_t) { return 5u; };
    list.controlledAgent = [] { return GMSK_PLAYER; };
    list.heroIndexOf = [](uint32_t) { return GM_CTL_SKILL_LIST_NO_HERO; };
    list.attributePresent = [](uint32_t, uint32_t) { return false; };
    list.heroAgentNext = [](unsigned*) { return 0u; };
    list.localPlayerId = [] { return 1u; };
    list.prefValue = [](uint32_t) { return 0u; };
    list.prefFlag = [](uint32_t) { return 0u; };
    list.prefSetValue = [](uint32_t, uint32_t) {};
    list.missionIsSealedDeck = [] { return false; };
    GmCtlSkListSetCallsForTest(&list);
    GmSkDlgCalls calls = SkdCalls();
    // Only the list procedure is exchanged; server calls still land in World().sent. This must be
    // installed before the dialog creates its list.
    calls.skillListProc = GmCtlSkListProc;
    GmSkDlgSetCallsForTest(&calls);
    const uint32_t dialog = Capture({1, SKD_BOSS, 2, SKD_OPEN, SKD_OPEN_2});
    RunPass(16);
    SkillListSelection selection = {0, 0};
    InContext([&] {
        FrameSendMsg(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection);
    });
    // No pick has been made yet, so a selection here is the list's own doing.
    EXPECT_NE(selection.skillId, 0u);
    // The player picks the other skill; the list tells the dialog (notification 9).
    InContext([&] {
        // The select message is sent alone, without Pick: the real list has to notify the dialog
        // itself.
        FrameSendMsg(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SELECT, SKD_OPEN_2, nullptr);
    });
    EXPECT_TRUE(Enabled(Child(dialog, GM_SK_CAPTURE_CHILD_CAPTURE)));
    Click(Child(dialog, GM_SK_CAPTURE_CHILD_CAPTURE));
    EXPECT_EQ(World().sent, (std::vector<std::string>{"91 2"}));
    // The fixture resets the dialogs' calls but not the list's, so this test removes its own.
    GmCtlSkListSetCallsForTest(nullptr);
}

// ---- Placement

TEST_F(GmSkDlgTest, PlacementMovesTheFloatingSkillBetweenSlotsAndSendsTheChosenOne) {
    // Slots 0 and 5 are filled and the rest are empty.
    World().bar = {{0, SKD_OPEN_2}, {5, SKD_CLOSED}};
    const GmSkPlaceCreate create = {SKD_OPEN, 0, 1};
    const uint32_t dialog = Open(GmSkPlaceProc, &create);
    RunPass(16);
    const uint32_t equip = Child(dialog, GM_SK_PLACE_CHILD_EQUIP), floating = Child(dialog, GM_SK_PLACE_CHILD_FLOATING);
    EXPECT_FALSE(Enabled(equip));
    uint32_t slots[8];
    for (uint32_t k = 0; k < 8; ++k) {
        slots[k] = Child(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST + k);
        // Fixed places make the expected geometry computable: slot k starts at x = 10 + 50k, y =
        // 100 and is 40 by 40.
        InContext([&] { FrameSetRect(slots[k], {10.0f + 50 * k, 100}, {40, 40}); });
        Spy(slots[k]);
    }
    RunPass(16); // the slots stand where the test put them
    struct Case {
        const char* what;
        uint32_t slot;
        // The order counts: when the choice moves from slot 2 to slot 6, the new slot is marked
        // before the old one is cleared.
        std::vector<std::pair<uint32_t, uintptr_t>> overlays; // {slot, 1 or 0}
        // The left edge of the chosen slot: 10 + 50 * 2 = 110 for slot 2 and 10 + 50 * 6 = 310 for
        // slot 6.
        float floatingX;
    };
    const Case cases[] = {
        {"first choice", 2, {{2, 1}}, 110},
        {"the same slot again changes nothing", 2, {}, 110},
        {"another slot moves the skill and clears the first", 6, {{6, 1}, {2, 0}}, 310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the messages read below come from this press alone.
        GmSkSpy().clear();
        // What the toolkit tells the dialog when a slot is pressed.
        FrameMsgMouse mouse = {};
        // The child code carries the slot number as an offset from GM_SK_PLACE_CHILD_SLOT_FIRST,
        // and the last field points to the mouse data, which must live until the send returns.
        const FrameNotifyRecord press = {slots[c.slot], GM_SK_PLACE_CHILD_SLOT_FIRST + c.slot, FRAME_NOTIFY_MOUSE_DOWN, 0,
                                         (uintptr_t)&mouse};
        InContext([&] { FrameMsgSend(FrameFromId(dialog), FRAME_MSG_NOTIFY, (uintptr_t)&press, nullptr); });
        std::vector<std::pair<uint32_t, uintptr_t>> overlays;
        // Turns the recorded frame ids back into slot numbers and keeps the order in which the
        // messages came.
        for (const GmSkSpied& s : GmSkSpy())
            if (s.msgId == GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_5)
                for (uint32_t k = 0; k < 8; ++k)
                    if (slots[k] == s.frameId) overlays.push_back({k, s.value});
        EXPECT_EQ(overlays, c.overlays);
        // The geometry is read after a pass, once the layout has caught up with the move.
        RunPass(16);
        MathVec2 position = {0, 0}, size = {0, 0};
        unsigned shown = 0;
        InContext([&] {
            FrameGetGeometry(floating, &position, &size, nullptr, nullptr);
            shown = FrameIsShown(floating);
        });
        EXPECT_TRUE(shown);
        EXPECT_FLOAT_EQ(position.x, c.floatingX);
        // The slot's y of 100, its height of 40 and a gap of 2.
        EXPECT_FLOAT_EQ(position.y, 142);
        EXPECT_TRUE(Enabled(equip));
    }
    // The pointer over a slot and away (the toolkit's hover word, 1 then 0).
    MathVec2 centre = {};
    // {20, 20} is the middle of a 40 by 40 slot, mapped from the slot's own coordinates. The other
    // point, {1000, 700}, lies clear of the slots, the last of which ends at x = 400.
    InContext([&] { FrameMapPoint(&centre, slots[3], {20, 20}, 0); });
    for (const MathVec2& at : {centre, MathVec2{1000, 700}}) {
        EventMouseData move = {};
        move.button = EVENT_NO_BUTTON;
        // Mouse events take positions as fractions of a 1024 by 768 screen, so x = 1000 becomes
        // about 0.977.
        move.x = at.x / 1024.0f, move.y = at.y / 768.0f;
        Inject(EVENT_MOUSE_MOVE, &move, sizeof(move));
        RunPass(16);
        InContext([&] { EXPECT_EQ(FrameHasMouseFocus(slots[3]) != 0, at.x == centre.x) << "at " << at.x; });
    }
    Click(equip);
    EXPECT_FALSE(Valid(dialog));
    // Hovering over slot 3 did not change the choice; the slot sent is the last one pressed,
    // counted from 0.
    EXPECT_EQ(World().sent, (std::vector<std::string>{"60 6"}));
}

TEST_F(GmSkDlgTest, PlacementShowsTheBarAndClosingWithoutEquippingSendsLater) {
    World().bar = {{0, SKD_OPEN_2}};
    // The later button exists only when the create record's last word is nonzero, but cancelling
    // must send the same call in both cases.
    for (uint32_t learned : {0u, 1u}) {
        SCOPED_TRACE(learned);
        World().sent.clear();
        const GmSkPlaceCreate create = {SKD_OPEN, 0, learned};
        const uint32_t dialog = Open(GmSkPlaceProc, &create);
        EXPECT_EQ(Child(dialog, GM_SK_PLACE_CHILD_LATER) != 0, learned != 0);
        const uint32_t first = Child(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST);
        unsigned tip = 0;
        InContext([&] { tip = FrameHasTooltip(first) && !FrameHasTooltip(FrameGetChild(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST + 1)); });
        EXPECT_TRUE(tip) << "a tooltip on the filled slot only";
        // The bar changes under the dialog: slot 1 now shows a skill.
        Spy(Child(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST + 1));
        GmSkSpy().clear();
        // Changed before the broadcast, because the record names just the agent and the dialog has
        // to read the bar again through barSkill.
        World().bar[1] = SKD_CLOSED;
        const uint32_t agent = GMSK_PLAYER;
        Broadcast(CHAR_UI_SKILL_BAR, &agent);
        const auto set = Spied(Child(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST + 1), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL);
        // An ASSERT, since the next line reads set[0]. One message also means the slot was not set
        // twice.
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].value, SKD_CLOSED);
        Click(Child(dialog, GM_SK_PLACE_CHILD_CANCEL));
        EXPECT_FALSE(Valid(dialog));
        // 4294967295 is 0xFFFFFFFF, the largest 32-bit value, sent where a slot from 0 to 7 would
        // otherwise stand.
        EXPECT_EQ(World().sent, (std::vector<std::string>{"60 4294967295"}));
        // Empties slot 1 again; otherwise the second round would open with it filled and fail the
        // tooltip check.
        World().bar.erase(1);
    }
}

// ---- Tome

TEST_F(GmSkDlgTest, TomeListsUnlockedSkillsOfItsProfessionEliteAndChaptersAndLearnsOne) {
    // All five are unlocked, so each absence has one cause: SKD_CLOSED its chapter, SKD_ELITE the
    // elite word of 0 in the create record, SKD_OTHER_PROF its profession.
    for (uint32_t skill : {SKD_OPEN, SKD_OPEN_2, SKD_CLOSED, SKD_ELITE, SKD_OTHER_PROF}) World().unlocked.SetBit(skill);
    World().known = {SKD_OPEN_2};
    const GmSkTomeCreate create = {SKD_TOME, 3, 0};
    const uint32_t dialog = Open(GmSkTomeProc, &create);
    const uint32_t list = Child(dialog, GM_SK_TOME_CHILD_LIST), learn = Child(dialog, GM_SK_TOME_CHILD_LEARN);
    const SkdList& entries = Lists()[list];
    EXPECT_EQ(Skills(entries), (std::vector<uint32_t>{SKD_OPEN, SKD_OPEN_2}));
    EXPECT_EQ(entries.entries[1].flags, SKILL_LIST_ENTRY_DESATURATED | SKILL_LIST_ENTRY_TAG_903);
    // All bits set except the one worth 2.
    EXPECT_EQ(entries.flags, 0xFFFFFFFDu);
    EXPECT_EQ(entries.prefType, SKILL_LIST_PREF_TYPE_TOME);
    EXPECT_FALSE(Enabled(learn));
    Pick(list, SKD_OPEN_2);
    EXPECT_FALSE(Enabled(learn)) << "a known skill";
    Pick(list, SKD_OPEN);
    EXPECT_TRUE(Enabled(learn));
    // A refill keeps the selection.
    World().unlocked.SetBit(SKD_OPEN_2 + 100); // no row of profession 3: not listed
    Broadcast(UI_MSG_SKILL_UNLOCKS_REPLACED, nullptr);
    EXPECT_EQ(Skills(entries).size(), 2u);
    // The scripted list forgets its selection when cleared, so a refill by clearing passes only if
    // the dialog selects the skill again.
    EXPECT_EQ(entries.selection.skillId, SKD_OPEN);
    EXPECT_TRUE(Enabled(learn));
    Click(learn);
    EXPECT_FALSE(Valid(dialog));
    EXPECT_EQ(World().sent, (std::vector<std::string>{"109 77 1"}));
}

TEST_F(GmSkDlgTest, TomeClosesWhenItsItemGoesOrItsProfessionIsLost) {
    World().unlocked.SetBit(SKD_ELITE);
    struct Case {
        const char* what;
        unsigned msgId;
        // The raw words of each record, whose layout depends on the message: the item comes first
        // in ITEM_UI_REMOVED but second in UI_MSG_ITEM_0F1, and CHAR_UI_PROFESSION holds agent,
        // primary and secondary.
        std::vector<uint32_t> record;
        bool closes;
    };
    const Case cases[] = {
        {"another item removed", ITEM_UI_REMOVED, {SKD_TOME + 1}, false},
        {"the tome removed", ITEM_UI_REMOVED, {SKD_TOME}, true},
        {"the tome taken out", UI_MSG_ITEM_0F1, {1, SKD_TOME}, true},
        {"another agent's professions", CHAR_UI_PROFESSION, {GMSK_OTHER, 1, 2}, false},
        {"the profession kept as secondary", CHAR_UI_PROFESSION, {GMSK_PLAYER, 1, 3}, false},
        {"the profession lost", CHAR_UI_PROFESSION, {GMSK_PLAYER, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last word of 1 asks for elite skills, so the one unlocked skill, SKD_ELITE, is
        // listed here although the previous test left it out.
        const GmSkTomeCreate create = {SKD_TOME, 3, 1};
        const uint32_t dialog = Open(GmSkTomeProc, &create);
        EXPECT_EQ(Skills(Lists()[Child(dialog, GM_SK_TOME_CHILD_LIST)]), (std::vector<uint32_t>{SKD_ELITE}));
        Broadcast(c.msgId, c.record.data());
        EXPECT_EQ(Valid(dialog), !c.closes);
        // Cases that leave the dialog open must remove it, or it would also receive the next
        // case's broadcast.
        if (Valid(dialog)) InContext([&] { FrameDestroy(dialog); });
    }
    // Checked once after all cases: closing because the item or profession is gone tells the
    // server nothing.
    EXPECT_TRUE(World().sent.empty());
}

TEST_F(GmSkDlgTest, TomeOffersThatCannotBeReadOpenNothing) {
    // Item 0 is no item, and CHAR_PROFESSIONS is one past the last valid profession; the other
    // words of each offer are good, so each refusal has a single cause.
    const GmSkTomeCreate offers[] = {{0, 3, 0}, {SKD_TOME, CHAR_PROFESSIONS, 0}};
    for (const GmSkTomeCreate& create : offers) {
        CLogRecorder log;
        const uint32_t dialog = Open(GmSkTomeProc, &create);
        RunPass(16);
        EXPECT_FALSE(Valid(dialog));
        EXPECT_EQ(log.Count(LOG_ERROR, "GmSkTomeProc: a tome offer"), 1u);
    }
}

} // namespace
