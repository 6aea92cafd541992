// InvSalvageTest.cpp: the salvage and upgrade dialogs over the scripted item world: every close acts as
// Cancel (120, or 129 for the upgrade), the materials salvage at once without candidates and asked again with
// them, a stack's materials salvage waiting disabled, the chance by tool kind and title ranks, the tool's
// leaving, and accept sending 130 alone; the game peer's salvage and upgrade offers and answers, byte for
// byte.
#include "Vq/Ui/Game/Inventory/InvSalvage.h"
#include "Vq/Ui/Game/Inventory/InvUpgrade.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Text/Text.h"
#include "Net/Peers/PeerSalvage.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Inventory/InvSalvageLocal.h"
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The numbers are item ids of the scripted world. The tests tell them apart only by id, so each
// must stay distinct and above 0, since 0 stands for an empty place or no item.
constexpr uint32_t SV_ITEM = 700, SV_TARGET = 701, SV_TOOL = 702, SV_OTHER = 703;
constexpr uint32_t SV_CANDIDATE_A = 710, SV_CANDIDATE_B = 711;
constexpr uint32_t SV_BASE = 720, SV_PREVIEW = 721, SV_COMPONENT = 722;

// Kept at file scope because the titleRank lambda captures nothing and so has no way to reach the
// fixture. SetUp zeroes both ranks, so one test's ranks do not reach the next.
uint32_t s_svRanks[2] = {}; // titles 45 and 46

// Runs the dialogs against a table of calls in which the game messages are replaced by log lines.
// A test opens a dialog, acts on it through the helpers below, then compares the world's log as
// one string joined with commas. Reading that log with Calls() also empties it, so a later check
// in the same test sees only what was added since.
class InvSalvageTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        s_svRanks[0] = s_svRanks[1] = 0;
        // The table starts from the default calls, so an entry not replaced below keeps its normal
        // behaviour. The messages are replaced with notes carrying their number, and the choice
        // adds the entry it names.
        m_salvage = InvSalvageDefaultCalls();
        m_salvage.titleRank = [](uint32_t title) {
            return title == 45 ? s_svRanks[0] : title == 46 ? s_svRanks[1] : 0u;
        };
        // Both texts are answered as null, as is the description below, so the entries have no
        // title or body text coming from the item here.
        m_salvage.itemTexts = [](uint32_t, uint32_t, const wchar** title, const wchar** body) {
            *title = nullptr;
            *body = nullptr;
        };
        m_salvage.itemDescription = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
        m_salvage.salvageCancel = [] { return Note("120"); };
        m_salvage.salvageMaterials = [] { return Note("122"); };
        m_salvage.salvageChoose = [](uint32_t entry) { return Note("123 " + std::to_string(entry)); };
        m_salvage.upgradeDecline = [] { return Note("129"); };
        m_salvage.upgradeAccept = [] { return Note("130"); };
        // The address passed belongs to a fixture member, so the table has to be complete before a
        // dialog opens and has to stay alive while one may use it.
        InvSalvageSetCallsForTest(&m_salvage);
        // The offer's item yields materials; the target is one item, the tool a kit of kind 2.
        m_world.items[SV_ITEM] = {.type = 2, .formula = 5};
        m_world.items[SV_TARGET] = {.type = 2};
        m_world.items[SV_TOOL] = {.type = 29, .toolKind = 2};
        m_world.items[SV_OTHER] = {.type = 2};
        for (uint32_t c : {SV_CANDIDATE_A, SV_CANDIDATE_B}) m_world.items[c] = {.type = 2};
    }
    void TearDown() override {
        // Passing null takes the fixture's table out of use before the member it points to is
        // destroyed.
        InvSalvageSetCallsForTest(nullptr);
        InvTest::TearDown();
    }
    // Static, so that the captureless lambdas in SetUp can call it. It finds the world through
    // InvTestWorldCurrent() and returns true, which reports the message as sent.
    static bool Note(const std::string& line) {
        InvTestWorldCurrent()->calls.push_back(line);
        return true;
    }

    // Opens the dialog for an offer with three candidate places, where 0 leaves a place empty. The
    // position matters: the tests expect entry numbers to be places in this array, not ranks among
    // the filled ones. The tool can be given as 0 to open the dialog without one.
    uint32_t Dialog(uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t tool = SV_TOOL) {
        // The record is a member rather than a local, so the pointer given to Make stays good
        // after this method returns. Opening another dialog overwrites it.
        m_record = {SV_ITEM, {a, b, c}, SV_TARGET, tool};
        m_dialog = Make(Salvage, (uintptr_t)&m_record, {400, 400});
        // One short pass runs before a test looks at the dialog, so frame work left for the next
        // pass is done by then.
        RunPass(16);
        return m_dialog;
    }
    // Answers 0 both when the dialog has no such child and when the dialog itself is gone. The
    // validity check comes first because tests also ask after a close.
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameIsValid(m_dialog) ? FrameGetChild(m_dialog, code) : 0; });
        return child;
    }
    bool Open() {
        bool open = false;
        InContext([&] { open = FrameIsValid(m_dialog) != 0; });
        return open;
    }
    bool Enabled() {
        bool enabled = false;
        InContext([&] { enabled = FrameIsEnabled(m_dialog) != 0; });
        return enabled;
    }
    InvSalvageState State() {
        // The state starts with 99, which is none of the candidate places 0 to 2, so a message
        // left unanswered is not mistaken for a selected first candidate.
        InvSalvageState state = {99, false, 0};
        InContext([&] { FrameSendMsg(m_dialog, INV_SALVAGE_MSG_GET_STATE, 0, &state); });
        return state;
    }
    void Click(uint32_t code) {
        InContext([&] { CtlBtnClick(FrameGetChild(m_dialog, code)); });
    }
    // The player presses on an entry of the list.
    void Pick(uint32_t entry) {
        InContext([&] {
            const uint32_t list = FrameGetChild(m_dialog, INV_SALVAGE_CHILD_ENTRIES);
            FrameNotify(CtlFrameListGetItemFrameId(list, entry), CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        });
    }
    bool HasEntry(uint32_t entry) {
        bool has = false;
        // The list answers 0 for an entry it does not have, and that becomes false here.
        InContext([&] {
            has = CtlFrameListGetItemFrameId(FrameGetChild(m_dialog, INV_SALVAGE_CHILD_ENTRIES), entry);
        });
        return has;
    }
    // The coded text of a text child equals the one textId makes with an empty name (the world names
    // nothing).
    bool Shows(uint32_t code, const wchar* expected) {
        // The child's text is copied into a local array, while the expected text usually lives in
        // the shared s_svExpected buffer, so the two never overwrite each other.
        TArray<wchar> shown;
        InContext([&] { CtlTextMlGetCodedText(FrameGetChild(m_dialog, code), &shown); });
        // The count is tested first because a string built from an empty array's pointer could
        // read from null. An empty text therefore counts as not shown.
        return shown.Count() &&
               std::u16string((const char16_t*)shown.Ptr()) == std::u16string((const char16_t*)expected);
    }
    void Close() {
        InContext([&] { FrameClose(m_dialog); });
    }
    void Removed(uint32_t item) {
        // The removal is broadcast rather than sent to the dialog, so the dialog has to pick out
        // its own tool by the id in the record's second field.
        const ItemUiBagItem record = {1, item, 1, 0};
        InContext([&] { FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, (uintptr_t)&record, nullptr); });
    }

    InvSalvageCalls m_salvage = {};
    InvSalvageCreate m_record = {};
    uint32_t m_dialog = 0;
};

// One buffer serves each expected text, so a returned pointer is good only until the next call
// that fills it. Compare the text within the same expression, or copy it first as the last test
// does.
TArray<wchar> s_svExpected;
const wchar* SvNamed(uint32_t textId) {
    return TextFormatInto(&s_svExpected, textId, (unsigned)TEXT_PARAM_STR1, (const wchar*)u"");
}
// The percentage goes in as the number parameter and the item's name as the string parameter, so a
// chance check compares the whole formatted text and not just its digits.
const wchar* SvChance(uint32_t percent) {
    return TextFormatInto(&s_svExpected, INV_SALVAGE_TEXT_CHANCE, (unsigned)TEXT_PARAM_NUM1, percent,
                          (unsigned)TEXT_PARAM_STR1, (const wchar*)u"");
}

} // namespace

// Two ways out, the frame's close and the Cancel button, must leave the same log. The message 120
// comes first and the remembered target and tool are reset to 0 0 after it.
TEST_F(InvSalvageTest, ClosingTheDialogActsAsCancelAndForgetsThePendingPair) {
    Dialog(SV_CANDIDATE_A);
    Close();
    EXPECT_FALSE(Open());
    // This check also empties the log, which is why the second round below expects the same string
    // and not a doubled one.
    EXPECT_EQ(m_world.Calls(), "120, salvage pending 0 0");
    // Cancel itself does the same.
    Dialog(SV_CANDIDATE_A);
    Click(INV_SALVAGE_CHILD_CANCEL);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_world.Calls(), "120, salvage pending 0 0");
}

// With the three candidate places at 0, the materials entry is the one selected from the start, so
// a single click on the salvage button sends 122 and closes.
TEST_F(InvSalvageTest, WithoutCandidatesTheMaterialsGoAtOnce) {
    Dialog();
    EXPECT_TRUE(Shows(INV_SALVAGE_CHILD_DESCRIPTION, SvNamed(INV_SALVAGE_TEXT_NO_CANDIDATE)));
    // With the materials selected the chance line is a fixed text without a percentage, so it is
    // fetched as it stands and not formatted through SvChance.
    EXPECT_TRUE(
        Shows(INV_SALVAGE_CHILD_CHANCE, TextGetInto(&s_svExpected, INV_SALVAGE_TEXT_MATERIALS_CHANCE)));
    EXPECT_EQ(State().selected, INV_SALVAGE_ENTRY_MATERIALS);
    EXPECT_TRUE(HasEntry(INV_SALVAGE_ENTRY_MATERIALS));
    Click(INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_EQ(Child(INV_SALVAGE_CHILD_CONFIRM), 0u) << "no question without candidates";
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_world.Calls(), "122, salvage pending 0 0");
}

// Walks both answers to the question. The first candidate place is left empty on purpose, to show
// that the selection skips it and that entries keep their place number.
TEST_F(InvSalvageTest, WithCandidatesTheMaterialsAreAskedForAndADeclineReenables) {
    Dialog(0, SV_CANDIDATE_A, SV_CANDIDATE_B);
    EXPECT_TRUE(Shows(INV_SALVAGE_CHILD_DESCRIPTION, SvNamed(INV_SALVAGE_TEXT_CANDIDATES)));
    EXPECT_EQ(State().selected, 1u) << "the first candidate offered";
    // A candidate is selected now, so the line carries a number: the kit of kind 2 with both title
    // ranks at 0 gives 50.
    EXPECT_TRUE(Shows(INV_SALVAGE_CHILD_CHANCE, SvChance(50)));
    // The empty place makes no entry, and the others do not move up: candidate A stays entry 1 and
    // candidate B entry 2.
    EXPECT_FALSE(HasEntry(0));
    Pick(INV_SALVAGE_ENTRY_MATERIALS);
    EXPECT_EQ(State().selected, INV_SALVAGE_ENTRY_MATERIALS);
    Click(INV_SALVAGE_CHILD_SALVAGE);
    // An ASSERT, since the steps below notify from this child and would have nothing to work on
    // without it.
    ASSERT_NE(Child(INV_SALVAGE_CHILD_CONFIRM), 0u);
    // While the question is open the dialog is disabled and nothing has been sent. The message
    // waits for the answer.
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(m_world.Calls(), "");
    // The answer is raised from the question's own frame, as its button would do, and so reaches
    // the dialog as a child's notify.
    InContext([&] { FrameNotify(Child(INV_SALVAGE_CHILD_CONFIRM), DLG_MSG_RESULT_NO, 0, 0); });
    EXPECT_TRUE(Enabled());
    EXPECT_TRUE(Open());
    EXPECT_EQ(m_world.Calls(), "");
    // Asked again and confirmed: the materials, and the dialog goes.
    Click(INV_SALVAGE_CHILD_SALVAGE);
    InContext([&] { FrameNotify(Child(INV_SALVAGE_CHILD_CONFIRM), DLG_MSG_RESULT_YES, 0, 0); });
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_world.Calls(), "122, salvage pending 0 0");
    // A candidate is chosen without a question.
    Dialog(0, SV_CANDIDATE_A, SV_CANDIDATE_B);
    Pick(2);
    // Candidate B sits at place 2 of the offer, so the message is 123 with 2, although it is only
    // the second entry in the list.
    Click(INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_world.Calls(), "123 2, salvage pending 0 0");
}

// After one piece of a stack is salvaged the offer is not finished, so the dialog stays and the
// target and tool remain remembered.
TEST_F(InvSalvageTest, AStackSalvagedForMaterialsStaysOpenDisabledAndKeepsThePendingPair) {
    m_world.items[SV_TARGET].quantity = 5;
    Dialog();
    EXPECT_TRUE(State().multiple);
    EXPECT_TRUE(Shows(INV_SALVAGE_CHILD_DESCRIPTION, SvNamed(INV_SALVAGE_TEXT_STACK)));
    Click(INV_SALVAGE_CHILD_SALVAGE);
    // No "salvage pending 0 0" follows the 122 here, unlike for a single item. That absence is the
    // proof that the pair was kept.
    EXPECT_EQ(m_world.Calls(), "122");
    EXPECT_TRUE(Open());
    EXPECT_FALSE(Enabled());
    // The last of the stack goes out alone: the dialog closes after its materials.
    m_world.items[SV_TARGET].quantity = 1;
    // The dialog disabled itself after the first 122, and the test lifts that by hand. The next
    // click looks at the quantity anew: with 1 left the dialog closes, while the pair is still
    // treated as a stack's because the dialog was opened for one.
    InContext([&] { FrameEnable(m_dialog, 1); });
    Click(INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_world.Calls(), "122") << "a stack's dialog leaves the remembered pair alone";
}

TEST_F(InvSalvageTest, TheChanceFollowsTheToolKindAndTitleRanks) {
    struct Case {
        uint32_t toolKind, rankA, rankB, percent;
    };
    // For kind 2 the rows fit 50 minus 3 for each rank of the two titles together, with 0 as the
    // floor. Ranks 2 and 1 give 50 - 9 = 41, rank 16 gives 50 - 48 = 2, and rank 17 would give -1
    // and so gives 0. In the last row the ranks would wrap to 1 if added in 32 bits and yield 47,
    // so it holds the sum to not wrapping. Kind 6 gives 0 at ranks where kind 2 gives 41.
    const Case cases[] = {
        {2, 0, 0, 50}, {2, 2, 1, 41}, {2, 0, 5, 35},         {6, 2, 1, 0},
        {2, 16, 0, 2}, {2, 17, 0, 0}, {2, 0xFFFFFFFF, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toolKind << " " << c.rankA << " " << c.rankB);
        m_world.items[SV_TOOL].toolKind = c.toolKind;
        s_svRanks[0] = c.rankA;
        s_svRanks[1] = c.rankB;
        EXPECT_EQ(InvSalvagePercentage(SV_TOOL), c.percent);
    }
    // A tool of kind 6 shows 0 and offers no materials.
    m_world.items[SV_TOOL].toolKind = 6;
    Dialog(SV_CANDIDATE_A);
    EXPECT_TRUE(Shows(INV_SALVAGE_CHILD_CHANCE, SvChance(0)));
    // The candidate stays on offer with a chance of 0. Only the materials entry depends on the
    // tool kind here.
    EXPECT_TRUE(HasEntry(0));
    EXPECT_FALSE(HasEntry(INV_SALVAGE_ENTRY_MATERIALS));
}

// The two results hang on different items: the materials entry on the flags and formula of the
// offer's item, the chance text on where the target is worn.
TEST_F(InvSalvageTest, TheMaterialsEntryAndTheChanceTextOnlyWhereTheyApply) {
    struct Case {
        const char* name;
        uint32_t itemFlags, formula, equipSlot, inventory;
        bool materials, chance;
    };
    // Either flag alone, or the formula 1498, removes the materials entry. The chance text goes
    // only when both conditions meet, equipment slot 3 and an inventory other than the player's 1;
    // the last two rows change one of them at a time. ITEM_EQUIP_SLOTS as the slot means the
    // target is not worn.
    const Case cases[] = {
        {"plain", 0, 5, ITEM_EQUIP_SLOTS, 1, true, true},
        {"item flag 0x100", 0x100, 5, ITEM_EQUIP_SLOTS, 1, false, true},
        {"item flag 0x1000", 0x1000, 5, ITEM_EQUIP_SLOTS, 1, false, true},
        {"no formula", 0, 1498, ITEM_EQUIP_SLOTS, 1, false, true},
        {"worn in slot 3 by another", 0, 5, 3, 2, true, false},
        {"worn in slot 1 by another", 0, 5, 1, 2, true, true},
        {"worn in slot 3 by the player", 0, 5, 3, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The world keeps its values between rows, so each of the four fields is written every
        // time, and before the dialog opens and reads them.
        m_world.items[SV_ITEM].flags = c.itemFlags;
        m_world.items[SV_ITEM].formula = c.formula;
        m_world.items[SV_TARGET].equipSlot = c.equipSlot;
        m_world.items[SV_TARGET].inventory = c.inventory;
        Dialog(SV_CANDIDATE_A);
        EXPECT_EQ(HasEntry(INV_SALVAGE_ENTRY_MATERIALS), c.materials);
        // Where the chance does not apply the child itself is missing, rather than present with an
        // empty text.
        EXPECT_EQ(Child(INV_SALVAGE_CHILD_CHANCE) != 0, c.chance);
        InContext([&] { FrameDestroy(m_dialog); });
    }
}

// When the tool goes, the dialog closes on its own. No 120 is sent, but the remembered pair is
// still reset.
TEST_F(InvSalvageTest, TheToolLeavingClosesTheDialogWithoutAGameMessage) {
    Dialog(SV_CANDIDATE_A);
    Removed(SV_OTHER);
    EXPECT_TRUE(Open());
    Removed(SV_TOOL);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_world.Calls(), "salvage pending 0 0");
    // Opened without a tool: logged, and no removal closes it.
    GrLogCapture log;
    // The capture above has to be in place before this call, because the error is logged while the
    // dialog is being opened.
    Dialog(SV_CANDIDATE_A, 0, 0, 0);
    EXPECT_EQ(log.Count(LOG_ERROR, "without a tool"), 1u);
    Removed(SV_OTHER);
    // An id of 0 equals the absent tool's id, so a plain comparison would close the dialog here.
    // It has to stay open.
    Removed(0);
    EXPECT_TRUE(Open());
    Click(INV_SALVAGE_CHILD_SALVAGE);
    // The dialog still works without a tool: the first candidate is entry 0, selected from the
    // start, and goes out as 123 0.
    EXPECT_EQ(m_world.Calls(), "123 0, salvage pending 0 0");
}

// Accepting closes the dialog as well, and that close must not add the 129 which the other closes
// send. The accept row therefore expects 130 and nothing after it.
TEST_F(InvSalvageTest, TheUpgradeDeclinesOnEveryCloseAndAcceptSendsOnly130) {
    m_world.items[SV_BASE] = {.type = 2};
    m_world.items[SV_PREVIEW] = {.type = 2};
    m_world.items[SV_COMPONENT] = {.type = 2};
    // The offer is a local that outlives the loop, since each dialog is given only its address.
    const InvUpgradeCreate offer = {SV_BASE, 0, SV_PREVIEW, SV_COMPONENT};
    struct Case {
        const char* name;
        int how; // 0 close, 1 Cancel, 2 accept
        const char* calls;
    };
    const Case cases[] = {{"close", 0, "129"}, {"Cancel", 1, "129"}, {"accept", 2, "130"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialog = Make(InvUpgrade, (uintptr_t)&offer, {300, 300});
        RunPass(16);
        for (uint32_t code :
             {INV_UPGRADE_CHILD_CANCEL, INV_UPGRADE_CHILD_ACCEPT, INV_UPGRADE_CHILD_QUESTION,
              INV_UPGRADE_CHILD_DESCRIPTION, INV_UPGRADE_CHILD_PICTURE, INV_UPGRADE_CHILD_NAME})
            EXPECT_NE(Child(code), 0u) << code;
        if (c.how == 0)
            Close();
        else
            Click(c.how == 1 ? INV_UPGRADE_CHILD_CANCEL : INV_UPGRADE_CHILD_ACCEPT);
        EXPECT_FALSE(Open());
        EXPECT_EQ(m_world.Calls(), c.calls);
    }
}

namespace {

// Packs each word as its four bytes in the machine's own order, which on a little-endian machine
// turns 119 into 77 00 00 00.
std::string SvRecord(const std::vector<uint32_t>& words) {
    std::string record;
    for (uint32_t word : words) record.append((const char*)&word, 4);
    return record;
}

std::vector<std::string> SvHexes(const std::vector<PeerGameStep>& steps) {
    std::vector<std::string> all;
    for (const PeerGameStep& step : steps) {
        std::string hex;
        // Room for the longest piece, a space and two digits, plus the terminator.
        char pair[4];
        // Read as unsigned, because a signed byte such as C6 would be widened with its sign and
        // printed as FFFFFFC6.
        for (unsigned char b : step.record) {
            snprintf(pair, sizeof pair, hex.empty() ? "%02X" : " %02X", b);
            hex += pair;
        }
        all.push_back(hex);
    }
    return all;
}

} // namespace

TEST(PeerSalvage, OffersAndAnswersByteForByte) {
    // The candidates are kept outside this test object, so they are emptied here and again below,
    // to leave nothing behind for other tests.
    PeerSalvageSetCandidates({});
    // The bytes are little-endian words: 63 01 is 355, 64 01 is 356 and 6B 01 is 363. Cancel,
    // materials and a candidate share the answer 356, and both upgrade answers share 363. A
    // request missing a word it needs, or one with an unknown number, gets no answer at all.
    const struct {
        const char* name;
        std::vector<uint32_t> request;
        std::vector<std::string> answer;
    } cases[] = {
        // 119 {inventory 1, tool 22, target 23}: 355 {0, 23, no candidates}.
        {"salvage request",
         {119, 1, 22, 23},
         {"63 01 00 00 00 00 00 00 17 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}},
        {"cancel", {120}, {"64 01 00 00"}},
        {"materials", {122}, {"64 01 00 00"}},
        {"candidate 2", {123, 2}, {"64 01 00 00"}},
        {"upgrade declined", {129}, {"6B 01 00 00"}},
        {"upgrade accepted", {130}, {"6B 01 00 00"}},
        {"salvage request cut short", {119, 1, 22}, {}},
        {"candidate without its word", {123}, {}},
        {"another request", {124, 1, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SvHexes(PeerSalvageAnswer(SvRecord(c.request))), c.answer);
    }
    // An empty record does not even hold a request number and must be survived without an answer.
    EXPECT_TRUE(PeerSalvageAnswer("").empty());
    // Candidates set are offered, the fourth dropped.
    PeerSalvageSetCandidates({710, 0, 711, 712});
    // 710 is C6 02 and 711 is C7 02 in the first bytes of their words. The 0 between them is sent
    // as it is, so 711 stays at place 2, and the word 3 before them is the same as when no
    // candidate is set.
    EXPECT_EQ(SvHexes(PeerSalvageAnswer(SvRecord({119, 1, 22, 23}))),
              (std::vector<std::string>{
                  "63 01 00 00 00 00 00 00 17 00 00 00 03 00 00 00 C6 02 00 00 00 00 00 00 C7 02 00 00"}));
    PeerSalvageSetCandidates({});
    // The upgrade offer 361 {value 2, item 9}.
    EXPECT_EQ(SvHexes({PeerUpgradeOfferStep(2, 9)}),
              (std::vector<std::string>{"69 01 00 00 02 00 00 00 09 00 00 00"}));
}

TEST_F(InvSalvageTest, TheDescriptionTopsTheListAboveTheButtonsAtTheBottomRight) {
    Dialog(SV_CANDIDATE_A);
    struct Box {
        MathVec2 at, size;
    };
    // Reads a child's position and size inside the frame context. The two outputs not needed are
    // passed as null.
    auto box = [&](uint32_t code) {
        Box b = {};
        InContext([&] { FrameGetGeometry(FrameGetChild(m_dialog, code), &b.at, &b.size, nullptr, nullptr); });
        return b;
    };
    const Box description = box(INV_SALVAGE_CHILD_DESCRIPTION), list = box(INV_SALVAGE_CHILD_ENTRIES),
              cancel = box(INV_SALVAGE_CHILD_CANCEL), salvage = box(INV_SALVAGE_CHILD_SALVAGE);
    // Frame y grows upward: the description ends at the top, the buttons start at the bottom.
    EXPECT_FLOAT_EQ(description.at.y + description.size.y, 400);
    EXPECT_FLOAT_EQ(cancel.at.y, 0);
    EXPECT_FLOAT_EQ(cancel.at.x + cancel.size.x, 400);
    // The salvage button ends exactly where Cancel begins, so the pair is packed against the right
    // edge with no gap in the frames.
    EXPECT_FLOAT_EQ(salvage.at.x + salvage.size.x, cancel.at.x);
    EXPECT_FLOAT_EQ(salvage.at.y, 0);
    EXPECT_GE(cancel.size.x, 100);
    EXPECT_GE(salvage.size.x, 100);
    // Both comparisons are strict, so the list must keep some space from the description above it
    // and from the buttons below.
    EXPECT_LT(list.at.y + list.size.y, description.at.y);
    EXPECT_GT(list.at.y, cancel.at.y + cancel.size.y);
    EXPECT_FLOAT_EQ(list.size.x, 400);
}

// An entry is built of child 0 the picture, child 1 the body and child 2 the title. The body
// exists only for a candidate, so its absence is part of what is checked.
TEST_F(InvSalvageTest, EntriesShowTheirItemOrTheMaterials) {
    struct Case {
        const char* name;
        uint32_t targetFlags, entry;
        uint32_t item; // the entry's picture's item; 0: the materials picture
        bool body, materialsTitle;
    };
    // The flag 0x80000 on the target changes only the picture of the materials entry: it shows the
    // target item itself, while the title stays the materials text.
    const Case cases[] = {
        {"a candidate", 0, 0, SV_CANDIDATE_A, true, false},
        {"plain materials", 0, INV_SALVAGE_ENTRY_MATERIALS, 0, false, true},
        {"materials of a target shown as materials", 0x80000, INV_SALVAGE_ENTRY_MATERIALS, SV_TARGET, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.items[SV_TARGET].flags = c.targetFlags;
        Dialog(SV_CANDIDATE_A);
        uint32_t entry = 0, picture = 0, pictureItem = 0;
        bool body = false;
        TArray<wchar> title;
        // The values are gathered inside the context and judged outside it, because a failing
        // ASSERT inside a lambda would leave only the lambda and not the test.
        InContext([&] {
            entry = CtlFrameListGetItemFrameId(FrameGetChild(m_dialog, INV_SALVAGE_CHILD_ENTRIES), c.entry);
            picture = FrameGetChild(entry, 0);
            // The plain materials picture is not asked for an item, so pictureItem keeps its 0 and
            // matches the row.
            if (c.item)
                pictureItem = (uint32_t)FrameSendMsg(picture, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, 0, nullptr);
            body = FrameGetChild(entry, 1) != 0;
            CtlTextMlGetCodedText(FrameGetChild(entry, 2), &title);
        });
        ASSERT_NE(entry, 0u);
        EXPECT_NE(picture, 0u);
        EXPECT_EQ(pictureItem, c.item);
        EXPECT_EQ(body, c.body);
        // Copied into a string at once, since the shared buffer is overwritten by the next
        // expected text.
        const std::u16string materials =
            (const char16_t*)TextGetInto(&s_svExpected, INV_SALVAGE_TEXT_MATERIALS);
        EXPECT_EQ(title.Count() && std::u16string((const char16_t*)title.Ptr()) == materials,
                  c.materialsTitle);
        InContext([&] { FrameDestroy(m_dialog); });
    }
}
