// DlgMsgTest.cpp: the message box's buttons and their keys by style, results and closing (also when the
// parent destroys the box itself), the check box, the icon child, the least measured size, and a marked-up
// text whose list bullets and link the box shows.
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include <algorithm>
#include <vector>

namespace {

struct Result {
    uint32_t id;
    uintptr_t wparam;
    bool operator==(const Result&) const = default;
};

// Each test builds boxes under one parent frame whose notify handler collects their results, so a
// test acts on a child and then compares the whole list. The list keeps growing while a test makes
// several boxes, which is why tests clear it before the click they want to judge.
class DlgMsgTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_pack.AddStandard();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // Dropping the lower ids lets the tests compare results exactly: a toolkit
            // notification in the list would fail them.
            if (record->notifyId < FRAME_NOTIFY_EX) return 0; // the toolkit's own
            results.push_back({record->notifyId, record->wparam});
            // Destroys the sender while its own notification is still being handled, so the box's
            // click code resumes after its frame is gone.
            if (destroyOnResult) FrameDestroy(record->childId);
            return 0;
        });
    }
    // Returns a box that is laid out and ready for clicks. It stays alive until a result closes it
    // or the caller destroys it, so several boxes can stand side by side under the parent.
    uint32_t Box(uint32_t style, const char16_t* markup = u"Are you sure?") {
        uint32_t box = 0;
        InContext([&] {
            // The pack is registered inside the context and once per fixture; later boxes of the
            // same test reuse it.
            if (!m_registered) m_pack.Register();
            m_registered = true;
            // This record lives only until the lambda returns, so the box has to take what it
            // needs from it during creation.
            const DlgMsgCreateParam param = {TextFormat(FIXTURE_STR1, 7, markup)};
            box = FrameCreate(m_parent, style, 0, DlgMsgProc, (uintptr_t)&param, nullptr);
        });
        // Finished before the size is set and the passes run, so that the layout works on
        // completed text.
        m_pack.CompleteDownloads();
        FrameSetRect(box, {100, 100}, {420, 300});
        Pass();
        Pass();
        return box;
    }
    // Walks the siblings until the id 0 that ends the chain. Sorting makes the answer independent
    // of creation order, and duplicates are kept, so a child made twice shows up in a comparison.
    static std::vector<uint32_t> Codes(uint32_t frameId) {
        std::vector<uint32_t> codes;
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
            codes.push_back(FrameGetChildCode(child));
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    CTextTestPack m_pack{16, 1000};
    uint32_t m_parent = 0;
    bool m_registered = false;
    bool destroyOnResult = false;
    std::vector<Result> results;
};

} // namespace

TEST_F(DlgMsgTest, TheStyleChoosesTheButtonsTheirKeysAndResults) {
    struct Case {
        uint32_t style;
        std::vector<uint32_t> buttons; // child codes
        uint32_t enterResult, escapeResult;
    };
    // A lone button answers both keys: style 0 has only child 2, and Enter and Escape both cancel.
    // With Yes and No but no Cancel, Escape falls to No.
    const Case cases[] = {
        {0, {2}, DLG_MSG_RESULT_CANCEL, DLG_MSG_RESULT_CANCEL},
        {DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL, {2, 5}, DLG_MSG_RESULT_OK, DLG_MSG_RESULT_CANCEL},
        {DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_CANCEL,
         {2, 4, 6},
         DLG_MSG_RESULT_YES,
         DLG_MSG_RESULT_CANCEL},
        {DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO, {4, 6}, DLG_MSG_RESULT_YES, DLG_MSG_RESULT_NO},
        {DLG_MSG_STYLE_BTN_OK, {5}, DLG_MSG_RESULT_OK, DLG_MSG_RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const uint32_t box = Box(c.style);
        std::vector<uint32_t> expected = c.buttons;
        // The text view exists under every style here, so {4, 6} becomes {6, 4, 1}-like input and
        // is sorted to {1, 4, 6} to match Codes.
        expected.push_back(1); // the text view
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Codes(box), expected);
        // Each key belongs to exactly one button, whose click gives the key's result and closes the box.
        for (const auto& [key, result] : {std::pair{(uint32_t)CTL_BTN_STYLE_DEFAULT, c.enterResult},
                                          std::pair{(uint32_t)CTL_BTN_STYLE_CANCEL, c.escapeResult}}) {
            // A click closes its box, so each key needs a new one; the outer box stays open
            // meanwhile.
            const uint32_t fresh = Box(c.style);
            std::vector<uint32_t> owners;
            for (uint32_t code : c.buttons)
                if (FrameTestStyles(FrameGetChild(fresh, code), key)) owners.push_back(code);
            // Must stop the test here, since owners[0] is used next.
            ASSERT_EQ(owners.size(), 1u);
            results.clear();
            CtlBtnClick(FrameGetChild(fresh, owners[0]));
            EXPECT_EQ(results, (std::vector<Result>{{result, 0}}));
            EXPECT_FALSE(FrameIsValid(fresh));
        }
        FrameDestroy(box);
    }
}

TEST_F(DlgMsgTest, ThePressedButtonsResultKeepsAKeptOpenBoxAndAParentMayDestroyIt) {
    const uint32_t kept = Box(DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_KEEP_OPEN);
    CtlBtnClick(FrameGetChild(kept, DLG_MSG_BTN_OK));
    EXPECT_TRUE(FrameIsValid(kept));
    EXPECT_EQ(results, (std::vector<Result>{{DLG_MSG_RESULT_OK, 0}}));

    // The parent destroys the box while it handles the result: the box does not destroy itself again.
    destroyOnResult = true;
    results.clear();
    const uint32_t box = Box(DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL);
    CtlBtnClick(FrameGetChild(box, DLG_MSG_BTN_CANCEL));
    EXPECT_FALSE(FrameIsValid(box));
    EXPECT_EQ(results, (std::vector<Result>{{DLG_MSG_RESULT_CANCEL, 0}}));
    // One more pass after the destruction shows that nothing left pending still needs the box.
    Pass();
}

TEST_F(DlgMsgTest, TheCheckBoxReportsEachToggleAndLeavesTheBoxOpen) {
    const uint32_t box = Box(DLG_MSG_STYLE_BTN_CHECK);
    const uint32_t check = FrameGetChild(box, DLG_MSG_CHECK);
    ASSERT_NE(check, 0u);
    CtlBtnClick(check);
    EXPECT_EQ(DlgMsgIsChecked(box), 1u);
    CtlBtnClick(check);
    EXPECT_EQ(results, (std::vector<Result>{{DLG_MSG_RESULT_CHECK, 1}, {DLG_MSG_RESULT_CHECK, 0}}));
    EXPECT_TRUE(FrameIsValid(box));
    // Set by call rather than by click, after the results were compared, so only the state is
    // checked here.
    DlgMsgSetChecked(box, 1);
    EXPECT_EQ(DlgMsgIsChecked(box), 1u);
    const uint32_t plain = Box(0);
    // The death check runs its statement in a child process, so this process and its boxes go on.
    EXPECT_DEATH(DlgMsgIsChecked(plain), "DLG_MSG_STYLE_BTN_CHECK");
}

TEST_F(DlgMsgTest, AnIconStyleMakesAnIconChildThatStaysEmptyWithoutTheSharedList) {
    const uint32_t plain = Box(0);
    EXPECT_EQ(FrameGetChild(plain, DLG_MSG_ICON), 0u);
    // The same description goes to both boxes, so only the style decides whether it has an effect.
    // Its 16 is the width expected at the end.
    const CtlImgDesc desc = {nullptr, {1, 1}, {0, 0}, {16, 16}};
    FrameSendMsg(plain, DLG_MSG_MSG_SET_ICON, (uintptr_t)&desc, nullptr); // nothing to set
    EXPECT_EQ(FrameGetChild(plain, DLG_MSG_ICON), 0u);

    const uint32_t box = Box(DLG_MSG_STYLE_ICON_1);
    const uint32_t icon = FrameGetChild(box, DLG_MSG_ICON);
    ASSERT_NE(icon, 0u);
    MathVec2 size = {};
    FrameGetPreferredSize(&size, icon);
    EXPECT_EQ(size.x, 0); // no image
    FrameSendMsg(box, DLG_MSG_MSG_SET_ICON, (uintptr_t)&desc, nullptr);
    FrameGetPreferredSize(&size, icon);
    EXPECT_EQ(size.x, 16);
}

// The bounds are minimums, not exact sizes: "Hi" needs far less room, so the floor has to come
// from the box, with or without an icon or check box.
TEST_F(DlgMsgTest, AOneLineTextMeasuresAtLeastTheLeastSize) {
    for (uint32_t style : {0u, (uint32_t)DLG_MSG_STYLE_ICON_0, (uint32_t)DLG_MSG_STYLE_BTN_CHECK}) {
        SCOPED_TRACE(style);
        const uint32_t box = Box(style, u"Hi");
        MathVec2 size = {};
        FrameGetPreferredSize(&size, box);
        EXPECT_GE(size.x, 330);
        EXPECT_GE(size.y, 130);
    }
}

TEST_F(DlgMsgTest, AMarkedUpTextShowsItsBulletsAndItsLinkAnswersWithItsValue) {
    // The bullet is set without naming a frame, so it is shared state: it must be in place before
    // the box lays out its list, and is zeroed again below for later tests.
    CtlTextMlSetBullet(nullptr, {16, 16}, {0, 0}, {16, 16}, {0, 3});
    const uint32_t box =
        Box(DLG_MSG_STYLE_BTN_OK,
            u"<c=@Warning>Careful</c>, <b>really</b>:<li>one</li><li>two</li><a=9>read more</a>");
    const uint32_t page = CtlViewGetPage(FrameGetChild(box, DLG_MSG_TEXT));
    ASSERT_NE(page, 0u);
    // The bullets are image children (code 0) one line box apart, left of the indented items.
    std::vector<uint32_t> bullets, links;
    for (uint32_t child = FrameGetRelated(page, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(page, FRAME_REL_CHILD_NEXT, child)) {
        if (FrameGetChildCode(child) == 0) bullets.push_back(child);
        if (FrameGetChildCode(child) == 2) links.push_back(child);
    }
    ASSERT_EQ(bullets.size(), 2u);
    const float h0 = FrameGetTextHeight(page);
    MathVec2 first = {}, second = {}, size = {};
    FrameGetGeometry(bullets[0], &first, &size, nullptr, nullptr);
    FrameGetGeometry(bullets[1], &second, nullptr, nullptr, nullptr);
    EXPECT_EQ(size.x, 16);
    // This comes to 2.5 line heights less the bullet's width of 16; a line height of 20 would give
    // 34.
    EXPECT_FLOAT_EQ(first.x, -16 - 0.5f * h0 + 3 * h0);
    // Positions grow upward, so the first item has the larger y and the difference is positive.
    EXPECT_FLOAT_EQ(first.y - second.y, h0 + 2);
    ASSERT_FALSE(links.empty());
    const CFrameContent& content = FrameFromId(page)->content;
    // Guards the index 6 on the next line.
    ASSERT_GT(content.m_layers.Count(), 6u);
    EXPECT_GT(content.m_layers[6].Count(), 0u); // the words around the list
    wchar text[32];
    // Looks the link up by the 9 of its tag and expects the bare words without markup; 32 leaves
    // room for nine characters and the terminator.
    CtlTextMlGetAnchorText(page, 9, text, 32);
    EXPECT_EQ(std::u16string(text), u"read more");
    CtlTextMlSetBullet(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});

    // Comes last because the answer closes the box, and with it the page, its content and the link
    // frames read above.
    FrameSendMsg(links[0], CTLTEXTBTN_MSG_CLICK, 0, nullptr);
    EXPECT_EQ(results, (std::vector<Result>{{DLG_MSG_RESULT_LINK, 9}}));
    EXPECT_FALSE(FrameIsValid(box));
}
