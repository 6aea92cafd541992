// FrameTipTest.cpp: tooltips: where the anchor and alignment flags put one, the pointer moving onto the
// shown tooltip, a subscriber cancelling it, and changing, clearing and setting it while it is active.
#include "Engine/Frame/Tests/FrameInputTest.h"

#include <cstring>

namespace {

constexpr uint32_t TIP_CODE = 0xFFFFFFFF;
std::string s_tipLog;

// The tooltip frames of these tests: 100 x 20, with a child that fills them; they log the first word of a
// copied parameter.
int32_t TipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uintptr_t param = *(const uintptr_t*)msg;
        uint32_t word = 0;
        if (param) memcpy(&word, (const void*)param, sizeof(word));
        s_tipLog += "create " + std::to_string(word) + ";";
        return 0;
    }
    case FRAME_MSG_POST_CREATE:
        FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, 0, nullptr, 0, nullptr);
        return 0;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = {100, 20};
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

uint32_t Tip() {
    return FrameGetChild(1, TIP_CODE);
}

} // namespace

class FrameTip : public FrameInputTest {
public:
    void SetUp() override {
        FrameInputTest::SetUp();
        s_tipLog.clear();
    }
    // The tooltip's window origin after a rendered frame.
    MathVec2 TipOrigin() {
        Pass();
        const MathRect& w = FrameFromId(Tip())->rect.m_windowRect;
        return {w.x0, w.y0};
    }
};

struct PlaceCase {
    const char* name;
    bool place;
    uint32_t anchor, align;
    MathVec2 offset;
    MathVec2 origin;
};

TEST_F(FrameTip, TheAnchorAndTheAlignmentPlaceTheTooltip) {
    const uint32_t owner = Box(0, 400, 300, 50, 20); // 400..450 x 300..320
    const uint32_t small = Box(0, 10, 10, 50, 20);   // 10..60 x 10..30
    Pass();
    static const PlaceCase CASES[] = {
        {"default: bottom-left on top-right", false, 0, 0, {0, 0}, {450, 320}},
        {"top-right on bottom-left",
         true,
         FRAME_TIP_LEFT | FRAME_TIP_BOTTOM,
         FRAME_TIP_RIGHT | FRAME_TIP_TOP,
         {0, 0},
         {300, 280}},
        {"centres", true, 0, 0, {0, 0}, {375, 300}},
        {"with an offset",
         true,
         FRAME_TIP_RIGHT | FRAME_TIP_TOP,
         FRAME_TIP_LEFT | FRAME_TIP_BOTTOM,
         {5, -5},
         {455, 315}},
        {"centre right on the left middle", true, FRAME_TIP_LEFT, FRAME_TIP_RIGHT, {0, 0}, {300, 300}},
    };
    FrameSetTooltip(owner, 0, TipProc, 0, 0);
    FrameSetTooltip(small, 0, TipProc, 0, 0);
    for (const PlaceCase& c : CASES) {
        SCOPED_TRACE(c.name);
        if (c.place) FrameSetTooltipPlacement(owner, c.anchor, c.align, c.offset);
        Move(420, 310);
        Pass();
        ASSERT_NE(Tip(), 0u);
        const MathVec2 origin = TipOrigin();
        EXPECT_FLOAT_EQ(origin.x, c.origin.x);
        EXPECT_FLOAT_EQ(origin.y, c.origin.y);
        Move(900, 700); // the root: no tooltip
        Pass();
        EXPECT_EQ(Tip(), 0u);
    }
    // The edge case the rule is written for: a 100 x 20 tooltip of an owner at 10..60 x 10..30.
    Move(20, 20);
    Pass();
    const MathVec2 origin = TipOrigin();
    EXPECT_FLOAT_EQ(origin.x, 60);
    EXPECT_FLOAT_EQ(origin.y, 30);
}

TEST_F(FrameTip, MovingOntoTheTooltipKeepsIt) {
    const uint32_t owner = Box(0, 100, 100, 50, 20);
    FrameSetTooltip(owner, 0, TipProc, 0, 0);
    Pass();
    Move(120, 110);
    Pass();
    const uint32_t tip = Tip();
    ASSERT_NE(tip, 0u);
    Pass();
    // The tooltip (150..250 x 120..140) takes no hit test itself; its child does, and keeps it.
    Move(200, 130);
    Pass();
    EXPECT_EQ(Tip(), tip);
    Move(120, 110); // back onto its owner: still the same one
    Pass();
    EXPECT_EQ(Tip(), tip);
    EXPECT_EQ(s_tipLog, "create 0;");
}

TEST_F(FrameTip, ASubscriberCanKeepTheTooltipHidden) {
    const uint32_t owner = Box(0, 100, 100, 50, 20);
    const uint32_t watcher = Create();
    FrameSubscribeMsg(watcher, FRAME_MSG_TOOLTIP_QUERY);
    uint32_t askedFor = 0;
    On(watcher, FRAME_MSG_TOOLTIP_QUERY, [&askedFor](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameMsgTooltipQuery* query = (const FrameMsgTooltipQuery*)msg;
        askedFor = query->ownerId;
        *query->cancel = 1;
        return 0;
    });
    FrameSetTooltip(owner, 0, TipProc, 0, 0);
    Pass();
    Move(120, 110);
    Pass();
    EXPECT_EQ(askedFor, owner);
    EXPECT_EQ(Tip(), 0u);
    EXPECT_TRUE(FrameHasTooltip(owner));
}

TEST_F(FrameTip, ChangesWhileActiveShowAtOnce) {
    const uint32_t owner = Box(0, 100, 100, 50, 20);
    const uint32_t small = 7, large[2] = {9, 10};
    FrameSetTooltip(owner, 0, TipProc, (uintptr_t)&small, sizeof(small));
    Pass();
    Move(120, 110);
    Pass();
    const uint32_t first = Tip();
    ASSERT_NE(first, 0u);
    // A larger parameter: a new tooltip frame built from the new copy.
    FrameSetTooltip(owner, 0, TipProc, (uintptr_t)large, sizeof(large));
    const uint32_t second = Tip();
    EXPECT_NE(second, 0u);
    EXPECT_FALSE(FrameIsValid(first) && second == first);
    EXPECT_EQ(s_tipLog, "create 7;create 9;");

    // Clearing removes it while the owner stays active; setting again shows at once.
    FrameClearTooltip(owner);
    EXPECT_EQ(Tip(), 0u);
    EXPECT_FALSE(FrameHasTooltip(owner));
    FrameSetTooltip(owner, 0, TipProc, (uintptr_t)&small, sizeof(small));
    EXPECT_NE(Tip(), 0u);
    EXPECT_EQ(s_tipLog, "create 7;create 9;create 7;");
    EXPECT_TRUE(FrameHasTooltip(owner));

    // A new placement shows it again; the owner's end takes its tooltip along.
    FrameSetTooltipPlacement(owner, 0, 0, {0, 0});
    EXPECT_NE(Tip(), 0u);
    FrameDestroy(owner);
    EXPECT_EQ(Tip(), 0u);
}
