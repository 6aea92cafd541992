// GmCtlSkCardTest.cpp: the skill card: which figures it shows for fixture rows, the tag and the icon's grey by flags, the refresh rules of its description, the empty
// card and the drag from the icon as its owner allows it.
#include "Vq/Ui/Game/Controls/GmCtlSkCard.h"

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkStat.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Ui/Game/Tests/GmSkTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ids start at 1 because the card takes skill 0 as no skill. SetUpTestSuite builds one row for
// each, with just the figures its tests need.
enum : unsigned {
    SKC_TIMED = 1, // 25 energy, activation 1, recharge 20, attribute 7
    SKC_ENDLESS,   // adrenaline 50, recharge 0x7FFFFFFF
    SKC_UPKEEP,    // an energy upkeep
    SKC_SACRIFICE, // a health sacrifice
    SKC_EXTRA,     // an extra cost under flag bit 0
};

// The skill rows are set up once for the whole suite and shared, so a test must not change them.
// Each test makes its own card.
class GmCtlSkCardTest : public GmSkFrameTest {
protected:
    static void TearDownTestSuite() { TearDownSuite(); }
    static void SetUpTestSuite() {
        ConstSkillData timed = SkTestRow(SKC_TIMED, 4);
        // The cost is stored as an index, not an amount: index 12 is the 25 energy named in the
        // list above.
        timed.energyCostIndex = 12;
        timed.activation = 1;
        timed.recharge = 20;
        timed.attribute = SK_TEST_ATTRIB;
        timed.nameText = 5001;
        ConstSkillData endless = SkTestRow(SKC_ENDLESS, 14);
        endless.adrenaline = 50;
        // This largest signed value marks a skill that does not recharge, and the card shows no
        // recharge figure for it.
        endless.recharge = 0x7FFFFFFF;
        ConstSkillData upkeep = SkTestRow(SKC_UPKEEP, 4);
        // An upkeep is told by this special duration value and has no cost field of its own here.
        upkeep.duration0 = CONST_SKILL_UPKEEP;
        ConstSkillData sacrifice = SkTestRow(SKC_SACRIFICE, 4);
        sacrifice.healthSacrifice = 10;
        // The row carries the flag together with the amount set below, as the extra cost figure
        // goes by the flag.
        ConstSkillData extra = SkTestRow(SKC_EXTRA, 4, SKILLFLAG_EXTRA_COST);
        extra.extraCost = 15;
        // A fatal failure inside the helper would not by itself end this function; the macro
        // reports it here.
        ASSERT_NO_FATAL_FAILURE(SetUpSuite("GmCtlSkCardTest", {timed, endless, upkeep, sacrifice, extra}));
    }

    // The skill is sent last, so the agent and flags are in place when the card fills itself.
    // Agent 0 stands for no agent and skill 0 for the empty card.
    uint32_t Card(uint32_t parent, uint32_t agent, uint32_t flags, uint32_t skill) {
        uint32_t card = 0;
        InContext([&] {
            card = FrameCreate(parent, 0, 0, GmCtlSkCardProc, 0, nullptr);
            FrameSetRect(card, {0, 0}, {300, 300});
            FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_AGENT, agent, nullptr);
            FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, flags, nullptr);
            FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, skill, nullptr);
        });
        return card;
    }
    // The coded text of a text control.
    std::u16string Coded(uint32_t text, unsigned msgId = CTLTEXT_MSG_GET_CODED_TEXT) {
        // The control writes its words into the array passed as the result. Closing zeros are cut
        // off, because Str stops at the first zero and the two could not compare equal otherwise.
        std::u16string out;
        InContext([&] {
            TArray<wchar> words;
            FrameSendMsg(text, msgId, 0, &words);
            out.assign(words.Ptr(), words.Count());
            while (!out.empty() && out.back() == 0) out.pop_back();
        });
        return out;
    }
    // A null text becomes an empty string, since building a string from null is undefined.
    static std::u16string Str(const wchar* coded) { return coded ? std::u16string(coded) : std::u16string(); }
    uint32_t Child(uint32_t card, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(card, code); });
        return child;
    }
    // The description is a scrolling view, so its text belongs to the page inside it. Messages
    // about the text and the spy on it go to that page, not to the card's child.
    uint32_t DescPage(uint32_t card) {
        uint32_t page = 0;
        InContext([&] { page = CtlViewGetPage(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_DESC)); });
        return page;
    }
    void Broadcast(unsigned msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
};

// One card goes through all the rows, so each row also shows that the figures of the skill before
// it are gone: from the first to the second, children 2 and 3 must disappear.
TEST_F(GmCtlSkCardTest, StatChildrenFollowTheSkillsFigures) {
    struct Case {
        unsigned skill;
        uint32_t types[4]; // by child 1 (cost), 2 (activation), 3 (recharge), 4 (upkeep or sacrifice); 0 absent
    };
    const Case cases[] = {
        {SKC_TIMED, {GM_CTL_SKILL_STAT_TYPE_ENERGY, GM_CTL_SKILL_STAT_TYPE_ACTIVATION, GM_CTL_SKILL_STAT_TYPE_RECHARGE, 0}},
        {SKC_ENDLESS, {GM_CTL_SKILL_STAT_TYPE_ADRENALINE, 0, 0, 0}}, // no recharge figure for 0x7FFFFFFF
        {SKC_UPKEEP, {0, 0, 0, GM_CTL_SKILL_STAT_TYPE_UPKEEP}},
        {SKC_SACRIFICE, {0, 0, 0, GM_CTL_SKILL_STAT_TYPE_HEALTH_SACRIFICE}},
        {SKC_EXTRA, {0, 0, 0, GM_CTL_SKILL_STAT_TYPE_EXTRA_COST}},
    };
    const uint32_t card = Card(0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        InContext([&] { FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, c.skill, nullptr); });
        for (uint32_t code = 1; code <= 4; ++code) {
            SCOPED_TRACE(code);
            const uint32_t stat = Child(card, code);
            // Checks presence in both directions, so a figure too many fails just like a missing
            // one. Child code 1 matches types[0].
            ASSERT_EQ(stat != 0, c.types[code - 1] != 0);
            if (!stat) continue;
            std::u16string expected;
            // The expected text comes from the game's own function for the same skill and type, so
            // the test checks which figure sits in which place, not its wording.
            InContext([&] { expected = Str(GmCtlSkillGetStatText(c.skill, c.types[code - 1])); });
            EXPECT_EQ(Coded(Child(stat, GM_CTL_SKILL_STAT_CHILD_TEXT)), expected);
        }
    }
    // Another skill replaces the figures; none is left over from the last.
    InContext([&] { FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, SKC_UPKEEP, nullptr); });
    for (uint32_t code = 1; code <= 3; ++code) EXPECT_EQ(Child(card, code), 0u) << code;
}

// The rows run in order on one card, and each starts from the flags the last one left, so moving a
// row changes its expected counts. The icon is told only when bit 0 changes, and the description
// refreshes only when bit 1 or 2 changes. Adding bit 2 to bit 1 therefore refreshes once although
// the tag still says known.
TEST_F(GmCtlSkCardTest, FlagsGreyTheIconOrTagTheSkillWithoutTouchingTheOtherPart) {
    const uint32_t card = Card(0, 0, 0, SKC_TIMED);
    const uint32_t icon = Child(card, GM_CTL_SK_CARD_CHILD_ICON), page = DescPage(card);
    const uint32_t tag = Child(card, GM_CTL_SK_CARD_CHILD_TAG);
    Spy(icon);
    Spy(page);
    struct Case {
        const char* what;
        uint32_t flags;
        unsigned greyMsgs, textRefreshes;
        uint32_t tagText; // 0: hidden
    };
    const Case cases[] = {
        {"bit 0 alone greys the icon", GM_CTL_SK_CARD_FLAG_GREY, 1, 0, 0},
        {"the same flags again change nothing", GM_CTL_SK_CARD_FLAG_GREY, 0, 0, 0},
        {"bit 1 tags it known", GM_CTL_SK_CARD_FLAG_GREY | GM_CTL_SK_CARD_FLAG_KNOWN, 0, 1, GM_CTL_SK_CARD_TEXT_KNOWN},
        {"bit 1 wins over bit 2", GM_CTL_SK_CARD_FLAG_GREY | GM_CTL_SK_CARD_FLAG_KNOWN | GM_CTL_SK_CARD_FLAG_UNLOCKED, 0,
         1, GM_CTL_SK_CARD_TEXT_KNOWN},
        {"bit 2 alone: unlocked", GM_CTL_SK_CARD_FLAG_UNLOCKED, 1, 1, GM_CTL_SK_CARD_TEXT_UNLOCKED},
        {"no tag hides it", 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the messages of the row before, so the sizes below count this row's alone.
        GmSkSpy().clear();
        InContext([&] { FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, c.flags, nullptr); });
        EXPECT_EQ(Spied(icon, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED).size(), c.greyMsgs);
        EXPECT_EQ(Spied(page, CTLTEXTML_MSG_SET_TEXT).size(), c.textRefreshes);
        unsigned shown = 0;
        // The tag child stays in place all the time and is only shown or hidden, which is why its
        // id can be fetched once before the loop.
        InContext([&] { shown = FrameIsShown(tag); });
        EXPECT_EQ(shown != 0, c.tagText != 0);
        if (c.tagText) {
            std::u16string expected;
            InContext([&] { expected = Str(TextGet(c.tagText)); });
            EXPECT_EQ(Coded(tag), expected);
        }
    }
}

// A refresh shows as exactly one set-text message at the description page. An attribute record
// must match both the card's agent and its skill's attribute; the second and third rows each break
// one of the two.
TEST_F(GmCtlSkCardTest, TheDescriptionRefreshesForItsAgentsAttributeTheTitleAndTheFullTextPreference) {
    struct Case {
        const char* what;
        unsigned msgId;
        CharUiAttribRecord attrib;
        uint32_t value; // the title's or the preference's
        bool refreshed;
    };
    const Case cases[] = {
        {"own agent, the skill's attribute", CHAR_UI_ATTRIB_RECORD, {GMSK_PLAYER, {(int32_t)SK_TEST_ATTRIB, 0, 0, 0, 0}}, 0, true},
        {"another agent", CHAR_UI_ATTRIB_RECORD, {GMSK_OTHER, {(int32_t)SK_TEST_ATTRIB, 0, 0, 0, 0}}, 0, false},
        {"another attribute", CHAR_UI_ATTRIB_RECORD, {GMSK_PLAYER, {3, 0, 0, 0, 0}}, 0, false},
        {"another title", CHAR_UI_TITLE, {}, 5, false},
        {"full text", PREF_MSG_FLAG, {}, GM_SKILL_PREF_FLAG_FULL_TEXT, true},
        {"another preference", PREF_MSG_FLAG, {}, 52, false},
    };
    const uint32_t card = Card(0, GMSK_PLAYER, 0, SKC_TIMED);
    const uint32_t page = DescPage(card);
    Spy(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GmSkSpy().clear();
        // The three messages carry different records, so msgId decides which fields of the row are
        // used: value for the preference and the title, attrib for the rest.
        if (c.msgId == PREF_MSG_FLAG) {
            const PrefMsg pref = {c.value, 1};
            Broadcast(PREF_MSG_FLAG, &pref);
        } else if (c.msgId == CHAR_UI_TITLE) {
            const CharUiValue title = {c.value};
            Broadcast(CHAR_UI_TITLE, &title);
        } else {
            Broadcast(c.msgId, &c.attrib);
        }
        EXPECT_EQ(Spied(page, CTLTEXTML_MSG_SET_TEXT).size(), c.refreshed ? 1u : 0u);
    }
}

// The owner's answers to the card's drag queries.
struct SkcOwner {
    // allow is what the owner answers when asked about a drag; asked keeps the notification ids in
    // the order they came.
    uint32_t allow = 0;
    std::vector<unsigned> asked;
};
// The owner's frame is created with no data of its own, so its procedure and the test meet through
// this one object.
SkcOwner& Owner() {
    static SkcOwner owner;
    return owner;
}
// Records every notification the card sends, not only the drag ones, so an unexpected one fails
// the comparison of the lists. The allow query is answered through lparam. For the size query
// lparam points at two floats that already hold the default, which the owner checks and leaves
// alone.
int32_t SkcOwnerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
        Owner().asked.push_back(n.notifyId);
        if (n.notifyId == GM_CTL_SK_CARD_NOTIFY_DRAG_ALLOW) *(uint32_t*)n.lparam = Owner().allow;
        if (n.notifyId == GM_CTL_SK_CARD_NOTIFY_DRAG_SIZE) {
            EXPECT_FLOAT_EQ(((float*)n.lparam)[0], GM_CTL_SK_CARD_DRAG_SIZE);
            EXPECT_FLOAT_EQ(((float*)n.lparam)[1], GM_CTL_SK_CARD_DRAG_SIZE);
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A press passes three gates in turn: a left button with a real skill, then the owner's consent,
// then the size query. The list of questions asked shows how far each press got, so a refusal
// leaves only the allow query in it.
TEST_F(GmCtlSkCardTest, AnEmptyCardShowsTextOneAndOnlyAnAllowedLeftPressOnASkillDrags) {
    uint32_t owner = 0;
    InContext([&] { owner = FrameCreate(0, 0, 0, SkcOwnerProc, 0, nullptr); });
    const uint32_t card = Card(owner, GMSK_PLAYER, 0, SKC_TIMED);
    std::u16string one, name;
    InContext([&] {
        one = Str(TextGet(GM_SKILL_TEXT_NONE));
        name = Str(TextGet(5001));
    });
    EXPECT_EQ(Coded(Child(card, GM_CTL_SK_CARD_CHILD_NAME)), name);
    struct Case {
        const char* what;
        unsigned skill, button;
        uint32_t allow;
        std::vector<unsigned> asked;
        bool dragging;
    };
    const Case cases[] = {
        {"the owner refuses", SKC_TIMED, 0, 0, {GM_CTL_SK_CARD_NOTIFY_DRAG_ALLOW}, false},
        {"a right press asks nothing", SKC_TIMED, 2, 1, {}, false},
        {"the owner allows", SKC_TIMED, 0, 1, {GM_CTL_SK_CARD_NOTIFY_DRAG_ALLOW, GM_CTL_SK_CARD_NOTIFY_DRAG_SIZE}, true},
        {"an empty card asks nothing", 0, 0, 1, {}, false},
        {"a skill past the table empties the card", SKILLS, 0, 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets this row's answer and clears the list before the skill is sent, so notifications
        // from the change of skill would be counted too.
        Owner() = {c.allow, {}};
        InContext([&] {
            FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, c.skill, nullptr);
            FrameMsgMouse mouse = {};
            mouse.button = c.button;
            mouse.over = 1;
            FrameMsgSend(FrameFromId(card), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
            EXPECT_EQ(FrameMouseIsDragging() != 0, c.dragging);
            // Ends the drag and removes its frame, so the next row begins with nothing being
            // dragged.
            FrameDragCancel();
            FrameDestroyDragFrame();
        });
        EXPECT_EQ(Owner().asked, c.asked);
        // The checks below are for the empty card, so rows with a real skill stop here.
        if (c.skill == SKC_TIMED) continue;
        // Name and description both show the text for no skill. An id equal to SKILLS, one past
        // the last valid one, is treated just like 0.
        EXPECT_EQ(Coded(Child(card, GM_CTL_SK_CARD_CHILD_NAME)), one);
        EXPECT_EQ(Coded(DescPage(card), CTLTEXTML_MSG_GET_CODED_TEXT), one);
        // The row before the first empty one showed cost, activation and recharge, so this also
        // proves that emptying the card removes them.
        for (uint32_t code = 1; code <= 4; ++code) EXPECT_EQ(Child(card, code), 0u) << code;
    }
}

} // namespace
