// UiTipTest.cpp: the text and source tooltips over real frames: their text child, the width they offer it
// when measured, a source's refresh on the broadcasts it lists (and only those), the source's end with its
// frame, and the assertions on misuse.
#include "Vq/Ui/Controls/UiTip.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"

#include <string>
#include <vector>

namespace {

// Creates real tooltip frames through the harness and inspects their child 0, which holds the
// text. A test source and its factory play the caller's part: the factory builds the source from
// the create parameter, the source notes the broadcasts it is offered in s_uiTipSeen, and its
// destructor counts itself. SetUp clears both records. The tests destroy their tooltips
// themselves, so that the number of deleted sources can be checked before the test ends.
constexpr unsigned UI_TIP_TEST_TEXT_1 = 5001, UI_TIP_TEST_TEXT_2 = 5002;
// All three lie above 0x10000000, the bound below which the test source ignores messages.
constexpr uint32_t UI_TIP_TEST_MSG_A = 0x10000021, UI_TIP_TEST_MSG_B = 0x10000022,
                   UI_TIP_TEST_MSG_C = 0x10000023;

std::vector<uint32_t> s_uiTipSeen; // the broadcasts the sources were offered
unsigned s_uiTipSourcesDeleted = 0;

// Shows UI_TIP_TEST_TEXT_1 until it is offered refreshMsg, then UI_TIP_TEST_TEXT_2.
class CUiTipTestSource : public UiTipSource {
public:
    // Copies the list, so the source does not depend on the caller's vector after construction.
    CUiTipTestSource(const std::vector<uint32_t>& ids, uint32_t refreshMsg)
        : m_ids(ids), m_refreshMsg(refreshMsg) {}
    ~CUiTipTestSource() override { ++s_uiTipSourcesDeleted; }
    const wchar* GetText() override { return TextGet(m_text); }
    // A source is also offered its frame's own messages; skipping ids below 0x10000000 keeps those
    // out of the record. Returning 1 asks the tooltip to show its text again, so m_text has to
    // change before the return. Returning 0 leaves the shown text as it is.
    uint32_t OnFrameMsg(const FrameMsgHdr* hdr, uintptr_t, void*) override {
        if (hdr->msgId < 0x10000000) return 0;
        s_uiTipSeen.push_back(hdr->msgId);
        if (hdr->msgId != m_refreshMsg) return 0;
        m_text = UI_TIP_TEST_TEXT_2;
        return 1;
    }
    void GetSubscriptions(TArray<uint32_t>* ids) override {
        // The list must arrive empty, so that what the source adds is the whole set of
        // subscriptions.
        EXPECT_EQ(ids->Count(), 0u);
        for (uint32_t id : m_ids) ids->Add(id);
    }

private:
    std::vector<uint32_t> m_ids;
    uint32_t m_refreshMsg;
    unsigned m_text = UI_TIP_TEST_TEXT_1;
};

// A caller's record: the tooltip's create parameter first, then what its factory reads.
struct UiTipTestParam {
    // Has to stay the first member: the factory receives a pointer to it and casts that back to
    // the whole record.
    UiTipSourceCreateParam base;
    const std::vector<uint32_t>* ids;
    uint32_t refreshMsg;
};
UiTipSource* UiTipTestFactory(const UiTipSourceCreateParam* createParam) {
    const UiTipTestParam* param = (const UiTipTestParam*)createParam;
    // Ownership passes to the tooltip, which deletes the source when its frame is destroyed; the
    // deletion counts below check this.
    return new CUiTipTestSource(*param->ids, param->refreshMsg);
}

class UiTipTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_uiTipSeen.clear();
        s_uiTipSourcesDeleted = 0;
    }
    uint32_t TextTip(uint32_t style = 0) {
        uint32_t tip = 0;
        InContext([&] {
            // The text pointer itself is the create parameter, and it is fetched inside the
            // context just before the frame is created.
            tip = FrameCreate(0, style, 0, UiTipTextProc, (uintptr_t)TextGet(UI_TIP_TEST_TEXT_1), nullptr);
        });
        return tip;
    }
    uint32_t SourceTip(const std::vector<uint32_t>& ids, uint32_t refreshMsg = 0, uint32_t style = 0) {
        // A local whose address goes to FrameCreate, so the factory has to read it before that
        // call returns.
        const UiTipTestParam param = {{UiTipTestFactory}, &ids, refreshMsg};
        uint32_t tip = 0;
        InContext([&] { tip = FrameCreate(0, style, 0, UiTipSourceProc, (uintptr_t)&param, nullptr); });
        return tip;
    }
    // The coded string child 0 holds.
    static std::u16string Shown(uint32_t tip) {
        TArray<wchar> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded);
        // An empty array gives an empty string here instead of building one from its pointer.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    std::u16string Coded(unsigned textId) {
        std::u16string words;
        // Copies the words while the context is still current, for comparisons made outside it.
        InContext([&] { words = std::u16string(TextGet(textId)); });
        return words;
    }
};

} // namespace

TEST_F(UiTipTest, BothShowTheirTextInAMarkedUpChildThatIgnoresTheMouse) {
    const std::vector<uint32_t> none;
    for (const bool source : {false, true}) {
        SCOPED_TRACE(source ? "source" : "text");
        const uint32_t tip = source ? SourceTip(none) : TextTip();
        EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
        const uint32_t child = FrameGetChild(tip, 0);
        ASSERT_NE(child, 0u);
        EXPECT_TRUE(FrameHasClass(child, CtlTextMlProc));
        EXPECT_EQ(FrameTestStyles(child, 0xffffffff), 640u);
        EXPECT_EQ(FrameFromId(child)->mouse.m_mask, 0u);
        EXPECT_EQ(Shown(tip), Coded(UI_TIP_TEST_TEXT_1));
        FrameDestroy(tip);
    }
    // Two tooltips were destroyed, but the text one has no source, so the count is 1.
    EXPECT_EQ(s_uiTipSourcesDeleted, 1u);
}

TEST_F(UiTipTest, MeasuringOffersTheTextTheStylesLimitOrLessAndReportsItsSize) {
    // The width offered to the text is the smaller of the style's limit and the available width:
    // the limits are 400 by default, 200 narrow and 600 wide. So 1000 with the narrow style gives
    // 200, and 150 stays 150. An available width of 0 sets no bound.
    struct Case {
        uint32_t style;
        float available; // width offered to the tooltip's content
        float offered;   // width the text is measured at
    };
    static const Case cases[] = {
        {0, 1000, 400},
        {UI_TIP_STYLE_NARROW, 1000, 200},
        {UI_TIP_STYLE_WIDE, 1000, 600},
        {0, 300, 300},                   // a narrower offer wins
        {UI_TIP_STYLE_NARROW, 150, 150}, // under the narrow limit too
        {0, 0, 400},                     // unbounded: the limit alone
    };
    const std::vector<uint32_t> none;
    for (const bool source : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (source ? "source " : "text ") << c.style << " " << c.available);
            const uint32_t tip = source ? SourceTip(none, 0, c.style) : TextTip(c.style);
            const uint32_t child = FrameGetChild(tip, 0);
            // Puts a test class on the text child so that the handler below can answer the measure
            // message in place of the real text. The 1 here matches the last argument of On.
            FrameAddClass(child, FrameTestProc(1), 0);
            // Starts at -1, a size no case expects, so a handler that did not run shows up as a
            // failure.
            MathVec2 offered = {-1, -1};
            On(
                child, FRAME_MSG_MEASURE,
                [&offered](const FrameMsgHdr*, uintptr_t msg, void*) {
                    const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
                    offered = {measure->width, measure->height};
                    *measure->result = {123, 45};
                    return 0;
                },
                1);
            MathRect insets = {};
            FrameGetInsets(&insets, tip);
            const float insetX = insets.x0 + insets.x1, insetY = insets.y0 + insets.y1;
            MathVec2 size = {};
            // FrameMeasure takes the outer size, so the insets are added to leave exactly the
            // case's width for the content. A width of 0 is passed on as it is, because adding the
            // insets would turn "no bound" into a very small one.
            FrameMeasure(&size, tip, {c.available ? c.available + insetX : 0, 500 + insetY});
            EXPECT_FLOAT_EQ(offered.x, c.offered);
            EXPECT_FLOAT_EQ(offered.y, 500);
            // The tooltip reports the child's answer, 123 by 45, with its own insets added back.
            EXPECT_FLOAT_EQ(size.x, 123 + insetX);
            EXPECT_FLOAT_EQ(size.y, 45 + insetY);
            // The handler holds a reference to offered, which ends with this iteration, so it is
            // removed first.
            On(child, FRAME_MSG_MEASURE, nullptr, 1);
            FrameDestroy(tip);
        }
    }
}

TEST_F(UiTipTest, ASourceRefreshesOnlyOnTheBroadcastsItLists) {
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
        uint32_t refreshMsg;
        std::vector<uint32_t> seen; // of the broadcasts A, C, B, in that order
        unsigned textAfterA, textAtEnd;
    };
    // The second source waits for C without listing it, so C is not offered and the text stays.
    // The third is offered C but waits for A, which it does not list. In the first two cases C is
    // broadcast between A and B and must be absent from the record.
    const Case cases[] = {
        {"refreshes on A",
         {UI_TIP_TEST_MSG_A, UI_TIP_TEST_MSG_B},
         UI_TIP_TEST_MSG_A,
         {UI_TIP_TEST_MSG_A, UI_TIP_TEST_MSG_B},
         UI_TIP_TEST_TEXT_2,
         UI_TIP_TEST_TEXT_2},
        {"answers 0 to what it sees",
         {UI_TIP_TEST_MSG_A, UI_TIP_TEST_MSG_B},
         UI_TIP_TEST_MSG_C,
         {UI_TIP_TEST_MSG_A, UI_TIP_TEST_MSG_B},
         UI_TIP_TEST_TEXT_1,
         UI_TIP_TEST_TEXT_1},
        {"lists C only",
         {UI_TIP_TEST_MSG_C},
         UI_TIP_TEST_MSG_A,
         {UI_TIP_TEST_MSG_C},
         UI_TIP_TEST_TEXT_1,
         UI_TIP_TEST_TEXT_1},
        {"lists none", {}, UI_TIP_TEST_MSG_A, {}, UI_TIP_TEST_TEXT_1, UI_TIP_TEST_TEXT_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, while the deletion count runs on over all of them.
        s_uiTipSeen.clear();
        const uint32_t tip = SourceTip(c.ids, c.refreshMsg);
        InContext([&] {
            FrameBroadcastMsg(UI_TIP_TEST_MSG_A, 0, nullptr);
            // At once, without a pass.
            EXPECT_EQ(Shown(tip), std::u16string(TextGet(c.textAfterA)));
            FrameBroadcastMsg(UI_TIP_TEST_MSG_C, 0, nullptr);
            FrameBroadcastMsg(UI_TIP_TEST_MSG_B, 0, nullptr);
        });
        // Two passes show that nothing deferred adds to the record or changes the text afterwards.
        RunPass(16);
        RunPass(16);
        EXPECT_EQ(s_uiTipSeen, c.seen);
        EXPECT_EQ(Shown(tip), Coded(c.textAtEnd));
        FrameDestroy(tip);
    }
    // One source for each of the four cases, deleted with its tooltip.
    EXPECT_EQ(s_uiTipSourcesDeleted, 4u);
}

TEST_F(UiTipTest, MisuseAsserts) {
    const std::vector<uint32_t> none;
    EXPECT_DEATH(FrameCreate(0, 0, 0, UiTipTextProc, 0, nullptr), "msg.createParam");
    EXPECT_DEATH(FrameCreate(0, 0, 0, UiTipSourceProc, 0, nullptr), "msg.createParam");
    // The record itself is not null, so creation gets past the parameter check and stops at the
    // missing factory.
    const UiTipTestParam noFactory = {{nullptr}, &none, 0};
    EXPECT_DEATH(FrameCreate(0, 0, 0, UiTipSourceProc, (uintptr_t)&noFactory, nullptr),
                 "createParam.factory");
    // A second creation of a class whose instance word is taken.
    uintptr_t taken = 1, createParam = 1;
    const FrameMsgHdr hdr = {2, FRAME_MSG_CREATE, &taken, 0, 0, 0};
    EXPECT_DEATH(UiTipTextProc(&hdr, (uintptr_t)&createParam, nullptr), "!obj");
    EXPECT_DEATH(UiTipSourceProc(&hdr, (uintptr_t)&createParam, nullptr), "!obj");
}
