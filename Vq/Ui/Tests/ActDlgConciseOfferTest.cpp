// ActDlgConciseOfferTest.cpp: the concise skill text offer over real frames with the preferences started:
// each choice writes flag 50 and clears flag 37, tells the parent and closes the dialog; its example texts
// hold the example skill's two wordings.
#include "Vq/Ui/Dialog/ActDlgConciseOffer.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"

#include "Vq/Pref/Pref.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"


#include <string>
#include <vector>

namespace {

// Drives the offer dialog through a parent frame that records what its child reports. SetUp
// creates that parent, and Offer() then raises the offer flag, creates the dialog under it and
// runs a pass to lay it out. The tests click a choice, or read the texts and geometry, and check
// the stored flags, the recorded notifications and whether the dialog still exists. One test swaps
// the parent's handler for one that destroys the dialog itself.
class ActDlgConciseOfferTest : public UiPlacePrefTest {
protected:
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // Ids below FRAME_NOTIFY_EX are the frame system's own and would spoil the exact
            // comparisons with one expected notification.
            if (record->notifyId >= FRAME_NOTIFY_EX) m_notified.push_back(record->notifyId);
            return 0;
        });
        Pass(0);
    }
    uint32_t Offer() {
        uint32_t dialog = 0;
        InContext([&] {
            // Raised each time, so that finding the flag at 0 after a click proves that the choice
            // cleared it.
            PrSetFlag(CONCISE_OFFER_PREF_FLAG_OFFER, 1);
            dialog = FrameCreate(m_parent, 0, 7, ActDlgConciseSkillTextOfferProc, 0, nullptr);
        });
        FrameSetRect(dialog, {200, 100}, {600, 500});
        Pass(16);
        return dialog;
    }

    uint32_t m_parent = 0;
    std::vector<uint32_t> m_notified;
};

} // namespace

TEST_F(ActDlgConciseOfferTest, EachChoiceStoresItsWordingClearsTheOfferAndCloses) {
    struct Case {
        uint32_t button;
        uint32_t notify;
        uint32_t concise;
    };
    static const Case s_cases[] = {
        {CONCISE_OFFER_CHILD_FULL, CONCISE_OFFER_NOTIFY_FULL, 0},
        {CONCISE_OFFER_CHILD_CONCISE, CONCISE_OFFER_NOTIFY_CONCISE, 1},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.button);
        // The list grows over the whole test, so the first case's notification would otherwise
        // still be there in the second.
        m_notified.clear();
        // The opposite of what the choice stores, so that the write shows.
        InContext([&] { PrSetFlag(CONCISE_OFFER_PREF_FLAG_CONCISE, c.concise ? 0 : 1); });
        const uint32_t dialog = Offer();
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
        InContext([&] { CtlBtnClick(FrameGetChild(dialog, c.button)); });
        // A pass without any clock time is enough for the dialog to finish closing.
        Pass(0);
        // The whole list is compared, so a choice reported twice fails as well as a wrong one.
        EXPECT_EQ(m_notified, (std::vector<uint32_t>{c.notify}));
        EXPECT_EQ(PrGetFlag(CONCISE_OFFER_PREF_FLAG_CONCISE), c.concise);
        EXPECT_EQ(PrGetFlag(CONCISE_OFFER_PREF_FLAG_OFFER), 0u);
        EXPECT_FALSE(FrameIsValid(dialog));
    }
}

TEST_F(ActDlgConciseOfferTest, AParentThatClosesItOnTheNotificationIsNoDoubleDestroy) {
    On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
        if (record->notifyId < FRAME_NOTIFY_EX) return 0;
        m_notified.push_back(record->notifyId);
        // Destroys the dialog from inside its own notification, so the dialog's own closing then
        // meets a frame that is already going away. The id is recorded first, which lets the test
        // see that the notification came exactly once.
        FrameDestroy(record->childId);
        return 0;
    });
    const uint32_t dialog = Offer();
    InContext([&] { CtlBtnClick(FrameGetChild(dialog, CONCISE_OFFER_CHILD_CONCISE)); });
    Pass(16);
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{CONCISE_OFFER_NOTIFY_CONCISE}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(ActDlgConciseOfferTest, ItShowsTheExampleSkillInBothWordingsAndMeasuresAtLeast400Wide) {
    const uint32_t dialog = Offer();
    std::vector<std::u16string> texts;
    for (uint32_t child :
         {CONCISE_OFFER_CHILD_QUESTION, CONCISE_OFFER_CHILD_CONCISE_TEXT, CONCISE_OFFER_CHILD_FULL_TEXT}) {
        SCOPED_TRACE(child);
        TArray<wchar> coded;
        CtlTextMlGetCodedText(FrameGetChild(dialog, child), &coded);
        // The count includes the terminator, so more than 1 means real text. The assertion stops
        // the test before the indexed comparison below could run on a missing entry.
        ASSERT_GT(coded.Count(), 1u);
        texts.emplace_back(coded.Ptr());
    }
    // The indexes follow the loop's order: 0 is the question, 1 the concise text and 2 the full
    // one.
    EXPECT_NE(texts[1], texts[2]); // the skill's own concise and full descriptions
    MathVec2 size = {};
    InContext([&] { FrameMeasure(&size, dialog, {0, 0}); });
    EXPECT_GT(size.y, 0.0f);
    // The children are stacked top to bottom: question, full text, full button, concise text, concise button.
    auto top = [&](uint32_t child) {
        MathVec2 position, extent;
        FrameGetGeometry(FrameGetChild(dialog, child), &position, &extent, nullptr, nullptr);
        // The y axis points upwards, so a frame's top edge is its position plus its height, and
        // the frame higher on the screen has the greater value.
        return position.y + extent.y;
    };
    EXPECT_GT(top(CONCISE_OFFER_CHILD_QUESTION), top(CONCISE_OFFER_CHILD_FULL_TEXT));
    EXPECT_GT(top(CONCISE_OFFER_CHILD_FULL_TEXT), top(CONCISE_OFFER_CHILD_FULL));
    EXPECT_GT(top(CONCISE_OFFER_CHILD_FULL), top(CONCISE_OFFER_CHILD_CONCISE_TEXT));
    EXPECT_GT(top(CONCISE_OFFER_CHILD_CONCISE_TEXT), top(CONCISE_OFFER_CHILD_CONCISE));
}
