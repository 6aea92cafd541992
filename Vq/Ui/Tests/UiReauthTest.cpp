// UiReauthTest.cpp: the re-authentication prompt over real frames: its children, the button that opens one
// box and stays disabled until the box reports the dialog cancelled, and the placement of text and button.
#include "Vq/Ui/Dialog/UiReauth.h"

#include "Vq/Ui/Account/UiAccountReauth.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiError.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Base/Rtl/StandIn.h"

#include <vector>

namespace {

class UiReauthTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        // The account screens' dialog reads the login preferences.
        PrefResetForTest();
        m_seams = PrefQuietSeams();
        m_seams.localCopyPath = u"UiReauthTestMissing.dat";
        PrefSetSeams(&m_seams);
        InContext([] { PrInitialize(); });
        StandInSetRecorder([](const char*, const char*) {});
        InContext([this] { m_prompt = FrameCreate(0, 0, 6, UiReauthProc, 0, nullptr); });
        FrameSetRect(m_prompt, {100, 100}, {400, 200});
        Pass(0);
    }
    void TearDown() override {
        StandInSetRecorder(nullptr);
        FrameInputTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    uint32_t Button() const { return FrameGetChild(m_prompt, UI_REAUTH_CHILD_BUTTON); }
    uint32_t Boxes() const {
        unsigned count = 0;
        for (uint32_t child = FrameGetRelated(m_prompt, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(m_prompt, FRAME_REL_CHILD_NEXT, child))
            count += FrameGetChildCode(child) == UI_REAUTH_CHILD_BOX;
        return count;
    }
    void Press() {
        InContext([this] { CtlBtnClick(Button()); });
        Pass(0);
    }
    // The account screens' dialog inside the open box ends with result.
    void DialogEnds(unsigned result) {
        const uint32_t dialog = FrameGetChild(FrameGetChild(m_prompt, UI_REAUTH_CHILD_BOX), 0);
        ASSERT_TRUE(FrameHasClass(dialog, UiAccountReauthProc));
        InContext([&] { FrameNotify(dialog, result, 0, 0); });
        Pass(0);
    }

    uint32_t m_prompt = 0;
    PrefSeams m_seams{};
};

} // namespace

TEST_F(UiReauthTest, HoldsAGameButtonAndItsText) {
    ASSERT_NE(Button(), 0u);
    EXPECT_TRUE(FrameHasClass(Button(), UiCtlBtnProc));
    EXPECT_EQ(FrameTestStyles(Button(), 0xFFFFF000), 0x644000u);
    const uint32_t text = FrameGetChild(m_prompt, UI_REAUTH_CHILD_TEXT);
    EXPECT_TRUE(FrameHasClass(text, CtlTextProc));
    EXPECT_EQ(FrameTestStyles(text, 0xFFFFF000), 0x24000u);
    EXPECT_EQ(Boxes(), 0u);
}

TEST_F(UiReauthTest, ASecondPressWhileTheBoxIsOpenOpensNothing) {
    Press();
    EXPECT_FALSE(FrameIsEnabled(Button()));
    EXPECT_EQ(Boxes(), 1u);
    Press();
    EXPECT_EQ(Boxes(), 1u);

    // Confirmed: the box answers 8 and the button stays disabled.
    DialogEnds(7);
    EXPECT_EQ(Boxes(), 0u);
    EXPECT_FALSE(FrameIsEnabled(Button()));
}

TEST_F(UiReauthTest, ACancelledDialogEnablesTheButtonAgain) {
    Press();
    DialogEnds(8); // the box passes it on as 7
    EXPECT_EQ(Boxes(), 0u);
    EXPECT_TRUE(FrameIsEnabled(Button()));
    Press();
    EXPECT_EQ(Boxes(), 1u);
}

TEST_F(UiReauthTest, PlacesTheTextAndCentresTheButton) {
    Pass(); // the children's rectangles set while the prompt was laid out take effect
    MathVec2 position, size, parent, measured;
    FrameGetGeometry(FrameGetChild(m_prompt, UI_REAUTH_CHILD_TEXT), &position, &size, &parent, nullptr);
    EXPECT_FLOAT_EQ(position.x, 50);
    EXPECT_FLOAT_EQ(position.y, 90);
    EXPECT_FLOAT_EQ(size.x, 300);
    EXPECT_FLOAT_EQ(size.y, 100);
    InContext([&] { FrameMeasure(&measured, Button(), {400, 200}); });
    FrameGetGeometry(Button(), &position, &size, &parent, nullptr);
    EXPECT_FLOAT_EQ(size.x, measured.x);
    EXPECT_FLOAT_EQ(position.x, (400 - measured.x) / 2);
    EXPECT_FLOAT_EQ(position.y, 50);
}
