// CtlEditAutoTest.cpp: the auto-complete edit over the candidates alpha, alphabet and beta: completing the
// typed text, Backspace, walking the list with Down, choosing a candidate, replacing the candidate set, and
// the list under the edit or over it near the bottom of the screen.
#include "Engine/Controls/CtlEditAuto.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlEditLocal.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Rtl/Str.h"

#include <string>
#include <vector>

namespace {

// Drives an auto-complete edit by sending it character and key messages, then compares its text,
// cursor and anchor, and candidate list with expected values. Edit() builds the edit, hands it
// coded candidate strings, focuses it and settles, because the items can be matched and read as
// text only once their strings are decoded. Text and Selection read the edit's own state, while
// Shown flattens the list into one string, so a single comparison covers its order, filtering and
// selected item. Messages are delivered synchronously, so most checks follow an input directly; a
// change of candidates or a newly opened list needs Settle first.
constexpr uint32_t BACKSPACE_KEY = 18, DOWN_KEY = 28;

// Holds the text pack that the coded candidates refer to and a 1024 x 768 parent for the edits.
// TearDown destroys that parent, which takes along whatever edits a test left under it.
class CtlEditAutoTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_pack.AddStandard();
        InContext([&] { m_pack.Register(); });
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        FrameDestroy(m_parent);
        FrameInputTest::TearDown();
    }
    // A focused edit at height y showing every candidate, with them decoded.
    uint32_t Edit(float y, const std::vector<const char16_t*>& names) {
        const uint32_t edit =
            FrameCreate(m_parent, CTL_EDIT_AUTO_STYLE_SHOW_ALL, 0, CtlEditAutoCompleteProc, 0, nullptr);
        FrameSetRect(edit, {100, y}, {200, 20});
        // The candidates go in before the focus, so the list that the focus opens already has its
        // items.
        InContext([&] {
            SetCandidates(edit, names);
            FrameSetKeyFocus(edit);
        });
        Settle();
        return edit;
    }
    void SetCandidates(uint32_t edit, const std::vector<const char16_t*>& names) {
        TArray<wchar> strings;
        for (const char16_t* name : names) {
            // The candidate is passed as a coded string built around the name, not as the plain
            // name. Its text is therefore unknown until the pack has delivered and decoding has
            // run, which is what Settle waits for.
            const wchar* coded = TextFormat(FIXTURE_STR1, 7, name);
            // The added 1 copies the terminator as well. The strings lie back to back in one
            // array, and their terminators are all that separates them.
            strings.Add(coded, StrLen(coded) + 1);
        }
        CtlEditAutoCompleteSetCandidates(edit, strings);
    }
    void Settle() {
        // The downloads must complete before the passes, since the passes can then work with the
        // delivered strings.
        m_pack.CompleteDownloads();
        Pass();
        Pass();
    }
    static void Send(uint32_t edit, unsigned msgId, uintptr_t msg) {
        // The message goes straight to the edit and does not pass through keyboard routing. It is
        // handled before the call returns, so the records that Type and Press keep on their stack
        // live long enough.
        FrameMsgSend(FrameFromId(edit), msgId, msg, nullptr);
    }
    static void Type(uint32_t edit, char16_t c) {
        const FrameMsgChar ch = {c, 0, 0};
        Send(edit, FRAME_MSG_CHAR, (uintptr_t)&ch);
    }
    static void Press(uint32_t edit, uint32_t key) {
        const FrameMsgKey record = {key, 0, 0};
        Send(edit, FRAME_MSG_KEY_DOWN, (uintptr_t)&record);
    }
    // The edit's text.
    static std::string Text(uint32_t edit) {
        wchar buffer[64];
        CtlEditGetText(edit, 64, buffer);
        std::string text;
        for (const wchar* c = buffer; *c; ++c) text += (char)*c;
        return text;
    }
    // The auto-complete class shares its frame with the plain edit class, so the frame's class
    // entries are searched for CtlEditProc, whose param is the CCtlEdit with the cursor and
    // anchor. If there is no such entry, the result is a pair of ~0u, which no test expects.
    static CtlEditSelection Selection(uint32_t edit) {
        const TArray<FrameClassEntry>& classes = FrameFromId(edit)->msg.m_classes;
        for (unsigned i = 0; i < classes.Count(); ++i) {
            if (classes[i].proc != CtlEditProc) continue;
            const CCtlEdit* object = (const CCtlEdit*)classes[i].param;
            return {object->cursorIndex, object->selectionTermIndex};
        }
        return {~0u, ~0u};
    }
    static uint32_t List(uint32_t edit) { return FrameGetChild(edit, CHILD_CANDIDATE_LIST); }
    // The shown items' texts in list order, the selected one marked with "*".
    static std::string Shown(uint32_t edit) {
        const uint32_t list = List(edit);
        // A missing list reads "closed", while an open list without items gives an empty string.
        // The tests depend on telling the two apart.
        if (!list) return "closed";
        uint32_t selected = ~0u;
        // Without a selection the code is put back to ~0u, so that no item gets the star.
        if (!CtlFrameListGetSelection(list, &selected)) selected = ~0u;
        std::string all;
        uint32_t item = 0, code = 0;
        CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        // The walk moves on from the code of the item just read and ends when no further item is
        // returned, leaving item at 0.
        for (; item; CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code)) {
            TArray<wchar> text;
            CtlTextSelectableGetText(item, &text);
            all += all.empty() ? "" : " ";
            if (code == selected) all += "*";
            // The last element is the terminator and is left out: "alpha" has a count of 6 and
            // yields five letters. Writing the test as i + 1 < Count also keeps an empty array
            // from wrapping below zero.
            for (unsigned i = 0; i + 1 < text.Count(); ++i) all += (char)text[i];
        }
        return all;
    }

    CTextTestPack m_pack{16, 1000};
    uint32_t m_parent = 0;
};

TEST_F(CtlEditAutoTest, TypingCompletesWithTheFirstMatchAndSelectsTheCompletedPart) {
    const uint32_t edit = Edit(400, {u"beta", u"alphabet", u"alpha", u"ALPHA", u""});
    EXPECT_EQ(Shown(edit), "alpha alphabet beta"); // sorted; duplicates and empty strings dropped

    struct Step {
        char16_t typed; // 0: Backspace
        const char* text;
        uint32_t cursor, anchor;
        const char* shown;
    };
    // The steps build on each other. After "a" the text is "alpha" with 1 to 5 selected, so typing
    // "l" replaces "lpha", gives "al" and completes again with the anchor at 2. Backspace at "alp"
    // removes just the selected "ha". The final "x" replaces the completed "a" and matches
    // nothing, but the list stays open and empty because the style shows it regardless.
    const Step steps[] = {
        {u'a', "alpha", 5, 1, "alpha alphabet"},
        {u'l', "alpha", 5, 2, "alpha alphabet"},
        {u'p', "alpha", 5, 3, "alpha alphabet"},
        {0, "alp", 3, 3, "alpha alphabet"}, // the text did not grow: no completion
        {u'h', "alpha", 5, 4, "alpha alphabet"},
        {u'x', "alphx", 5, 5, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        if (step.typed)
            Type(edit, step.typed);
        else
            Press(edit, BACKSPACE_KEY);
        EXPECT_EQ(Text(edit), step.text);
        const CtlEditSelection selection = Selection(edit);
        EXPECT_EQ(selection.cursorIndex, step.cursor);
        EXPECT_EQ(selection.selectionTermIndex, step.anchor);
        EXPECT_EQ(Shown(edit), step.shown);
    }
}

TEST_F(CtlEditAutoTest, DownWalksTheShownItemsAndPastTheLastRestoresTheTypedText) {
    const uint32_t edit = Edit(400, {u"alpha", u"alphabet", u"beta"});
    Type(edit, u'a');
    Press(edit, BACKSPACE_KEY); // "a" stays typed: no completion after a deletion
    EXPECT_EQ(Text(edit), "a");
    // Two items match "a". The third Down therefore passes the end, restores the typed text and
    // clears the selection, and the fourth starts again at the first item.
    const char* const walk[][2] = {
        {"alpha", "*alpha alphabet"},
        {"alphabet", "alpha *alphabet"},
        {"a", "alpha alphabet"},
        {"alpha", "*alpha alphabet"},
    };
    for (const auto& step : walk) {
        Press(edit, DOWN_KEY);
        EXPECT_EQ(Text(edit), step[0]);
        EXPECT_EQ(Shown(edit), step[1]);
    }
    // Choosing an item takes its text and closes the list.
    uint32_t item = 0;
    // The walk left "alpha" selected, so activating the last item shows that the text comes from
    // the activated item and not from the selection.
    CtlFrameListGetRelatedShownItem(List(edit), CTL_FRAMELIST_REL_LAST, 0, &item, nullptr);
    FrameNotify(item, CTL_TEXTSEL_NOTIFY_ACTIVATE, 0, 0);
    Pass();
    EXPECT_EQ(Text(edit), "alphabet");
    EXPECT_EQ(List(edit), 0u);
}

TEST_F(CtlEditAutoTest, ANewCandidateSetKeepsTheItemsOfCandidatesThatStay) {
    const uint32_t edit = Edit(400, {u"alpha", u"alphabet", u"beta"});
    const uint32_t beta = CtlFrameListGetItemFrameId(List(edit), 2);
    ASSERT_NE(beta, 0u);
    // "BETA" differs from the old "beta" in case alone, so it counts as the same candidate.
    InContext([&] { SetCandidates(edit, {u"gamma", u"BETA"}); });
    Settle();
    // Items are looked up by code. The first set took codes 0 to 2; beta keeps 2 and its frame,
    // alpha's code 0 is gone, and gamma gets the new code 3 instead of reusing a free one.
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(edit), 2), beta);
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(edit), 0), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(List(edit), 3), 0u);
    EXPECT_EQ(Shown(edit), "beta gamma");

    // Unterminated strings change nothing.
    TArray<wchar> broken;
    // Five characters are added without a terminator, so the array does not end in a complete
    // string.
    broken.Add(u"delta", 5);
    CtlEditAutoCompleteSetCandidates(edit, broken);
    EXPECT_EQ(Shown(edit), "beta gamma");

    // Losing the focus closes the list; the set survives for the next opening.
    FrameSetKeyFocus(0);
    EXPECT_EQ(List(edit), 0u);
    InContext([&] { FrameSetKeyFocus(edit); });
    Settle();
    EXPECT_EQ(Shown(edit), "beta gamma");
}

TEST_F(CtlEditAutoTest, WithoutShowAllTheListIsOpenOnlyWhileThereIsTypedText) {
    const uint32_t edit = FrameCreate(m_parent, 0, 0, CtlEditAutoCompleteProc, 0, nullptr);
    FrameSetRect(edit, {100, 400}, {200, 20});
    InContext([&] {
        SetCandidates(edit, {u"alpha", u"beta"});
        FrameSetKeyFocus(edit);
    });
    EXPECT_EQ(Shown(edit), "closed");
    InContext([&] { Type(edit, u'b'); });
    Settle();
    EXPECT_EQ(Shown(edit), "beta");
    EXPECT_EQ(Text(edit), "b"); // the items were not decoded yet when the text changed
    Type(edit, u'e');
    EXPECT_EQ(Text(edit), "beta");
    // The three presses take "beta" to "be", then to "b", then to the empty text, and the list
    // closes with the last one.
    Press(edit, BACKSPACE_KEY); // the completion
    Press(edit, BACKSPACE_KEY);
    Press(edit, BACKSPACE_KEY);
    EXPECT_EQ(Text(edit), "");
    EXPECT_EQ(Shown(edit), "closed");
}

TEST_F(CtlEditAutoTest, TheListOpensUnderTheEditAndFlipsAboveNearTheBottomOfTheScreen) {
    struct Case {
        float y;
        bool above;
    };
    // Heights grow upward from the bottom of the parent. At 400 there is room below, so the list's
    // top meets 400; at 10 just 10 units remain, so its bottom sits on the edit's top at 30.
    for (const Case c : {Case{400, false}, Case{10, true}}) {
        SCOPED_TRACE(c.y);
        const uint32_t edit = Edit(c.y, {u"alpha", u"alphabet", u"beta"});
        Pass();
        MathVec2 position, size;
        // The position is relative to the edit, which is why the corners are mapped to the root
        // before they are compared with c.y.
        FrameGetGeometry(List(edit), &position, &size, nullptr, nullptr);
        EXPECT_EQ(size.x, 200);
        EXPECT_GT(size.y, 0);
        EXPECT_LE(size.y, 100);
        // In root units: the list's bottom at the edit's top (y + 20), or its top at the edit's bottom.
        MathVec2 bottom, top;
        FrameMapPoint(&bottom, edit, position, 0);
        FrameMapPoint(&top, edit, {position.x, position.y + size.y}, 0);
        if (c.above)
            EXPECT_EQ(bottom.y, c.y + 20);
        else
            EXPECT_EQ(top.y, c.y);
        // The edit goes before the next case, so its focus and open list do not carry over.
        FrameDestroy(edit);
    }
}

} // namespace
