// GmAgentStatusDotTest.cpp: the status dots over a scripted agent view: which flag bits show which dots, which
// flag changes reach them, the combo icon (another agent's combo message hides it, an unknown state too) and
// the icons' size and places from the right edge.
#include "Vq/Ui/Game/GmAgentStatusDot.h"

#include "Engine/Controls/CtlImg.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The scripted validate call accepts this id alone; DOT_AGENT + 1 and DOT_AGENT + 5 below stand
// for another agent and an invalid one.
constexpr uint32_t DOT_AGENT = 12;
// The lambdas in the call table capture nothing, so the values they return live at file scope;
// SetUp zeroes both, so a test starts with no dots and no combo state.
uint32_t s_dotFlags, s_dotCombo;

class GmAgentStatusDotTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        s_dotFlags = s_dotCombo = 0;
        const GmAgentStatusDotCalls calls = {[](uint32_t agent) { return agent == DOT_AGENT; },
                                             [](uint32_t) { return 219u; }, [](uint32_t) { return s_dotFlags; },
                                             [](uint32_t) { return s_dotCombo; }};
        GmAgentStatusDotSetCallsForTest(&calls);
    }
    // The base tears down first, so the scripted calls are still installed while it runs.
    void TearDown() override {
        FrameRenderTest::TearDown();
        GmAgentStatusDotSetCallsForTest(nullptr);
    }
    // The creation parameter is the address of a local, which lives until InContext has returned.
    // Flags and combo state must be set before the call if the new frame is to show them.
    uint32_t Make(float height = 16) {
        uint32_t frame = 0;
        const uint32_t agent = DOT_AGENT;
        InContext([&] {
            frame = FrameCreate(0, 0, 0, GmAgentStatusDotProc, (uintptr_t)&agent, nullptr);
            FrameSetRect(frame, {100, 100}, {200, height});
        });
        return frame;
    }
    // The shown children as digits, "" when none.
    std::string Shown(uint32_t frame) {
        std::string shown;
        InContext([&] {
            // Codes are visited in ascending order, so the digits come out sorted and can be
            // compared with a literal such as "124".
            for (uint32_t code = 0; code < AGENT_DOT_CHILDREN; ++code)
                if (FrameIsShown(FrameGetChild(frame, code))) shown += char('0' + code);
        });
        return shown;
    }
    void Broadcast(unsigned msg, std::initializer_list<uint32_t> words) {
        const std::vector<uint32_t> record(words);
        InContext([&] { FrameBroadcastMsg(msg, (uintptr_t)record.data(), nullptr); });
    }
};

TEST_F(GmAgentStatusDotTest, FlagBitsShowTheirDots) {
    struct Case {
        uint32_t flags;
        const char* shown;
    };
    // Taken together the rows pair bit 0x0080 with child 1, 0x0002 with 2, 0x0800 with 3 and
    // 0x8000 with 4. So 0x8082 = 0x8000 | 0x0080 | 0x0002 gives "124", and 0x0001 belongs to no
    // dot. The combo state is 0 here, so digit 0 stays away.
    const Case cases[] = {{0x8082, "124"}, {0x0800, "3"}, {0x0001, ""}, {0x8882, "1234"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        s_dotFlags = c.flags;
        EXPECT_EQ(Shown(Make()), c.shown);
    }
}

TEST_F(GmAgentStatusDotTest, OnlyChangesOfTheDotBitsForThisAgentReachTheDots) {
    const uint32_t frame = Make();
    // The words are the agent, its new flags and the mask of changed bits. s_dotFlags stays 0
    // throughout, so dots that appear come from the message's own flags word.
    Broadcast(UI_MSG_AGENT_009, {DOT_AGENT, 0x0802, 0x0001});
    EXPECT_EQ(Shown(frame), "") << "changed mask 0x0001";
    Broadcast(UI_MSG_AGENT_009, {DOT_AGENT + 1, 0x0802, 0x0800});
    EXPECT_EQ(Shown(frame), "") << "another agent";
    // The mask names just 0x0800, yet dot 2 appears as well: one dot bit in the mask is enough for
    // the whole flags word 0x0802 to be applied.
    Broadcast(UI_MSG_AGENT_009, {DOT_AGENT, 0x0802, 0x0800});
    EXPECT_EQ(Shown(frame), "23");
}

TEST_F(GmAgentStatusDotTest, ComboIconFollowsThisAgentAndHidesForAnother) {
    s_dotCombo = 2;
    const uint32_t frame = Make();
    EXPECT_EQ(Shown(frame), "0");
    // The image index is the combo state less one: state 2 gives image 1, and state 3 further down
    // gives image 2.
    InContext([&] { EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(frame, AGENT_DOT_CHILD_COMBO)), 1); });
    Broadcast(UI_MSG_AGENT_00A, {DOT_AGENT + 1, 3});
    EXPECT_EQ(Shown(frame), "") << "a combo message for another agent hides this icon";
    Broadcast(UI_MSG_AGENT_00A, {DOT_AGENT, 3});
    EXPECT_EQ(Shown(frame), "0");
    InContext([&] { EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(frame, AGENT_DOT_CHILD_COMBO)), 2); });
    Broadcast(UI_MSG_AGENT_00A, {DOT_AGENT, 4});
    EXPECT_EQ(Shown(frame), "") << "an unknown state from the server hides the icon";
    // Set to an agent that is no longer valid: everything hides.
    s_dotFlags = 0x8882;
    InContext([&] { FrameSendMsg(frame, AGENT_DOT_MSG_SET_AGENT, DOT_AGENT + 5, nullptr); });
    EXPECT_EQ(Shown(frame), "");
}

TEST_F(GmAgentStatusDotTest, IconsAreSquaresOfTheHeightFromTheRightEdge) {
    // Two dots and the combo icon make three squares of side 10, hence the measured width of 30
    // although 200 is offered.
    s_dotFlags = 0x8002;
    s_dotCombo = 1;
    const uint32_t frame = Make(10);
    Pass();
    InContext([&] {
        MathVec2 size = {};
        FrameMeasure(&size, frame, {200, 10});
        EXPECT_FLOAT_EQ(size.x, 30);
        EXPECT_FLOAT_EQ(size.y, 10);
        // Right edges in the order combo, dot 2, dot 4; they must fall strictly, so a higher code
        // sits further left.
        float rights[3] = {};
        const uint32_t codes[3] = {0, 2, 4};
        for (int i = 0; i < 3; ++i) {
            MathVec2 position = {}, childSize = {};
            FrameGetGeometry(FrameGetChild(frame, codes[i]), &position, &childSize, nullptr, nullptr);
            EXPECT_FLOAT_EQ(childSize.x, 10);
            EXPECT_FLOAT_EQ(childSize.y, 10);
            rights[i] = position.x + childSize.x;
        }
        EXPECT_GT(rights[0], rights[1]) << "the combo icon rightmost";
        EXPECT_GT(rights[1], rights[2]);
    });
}

} // namespace
