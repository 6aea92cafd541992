// AgentTextBaseTest.cpp: the agent texts' shared part over real frames: texts of a fixed size at scripted
// agents stack without covering one another in any order of creation, stay inside the view, hold the bottom
// edge when an edge text's agent is behind the camera, hide when an ordinary one's is; the translucent
// backgrounds; clicks and hovers that select the agent.
#include "Vq/Ui/Game/Tests/AgentTextTestWorld.h"

#include "Engine/Frame/FrameLocal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// A text of a fixed size: what a name label is to the overlap pass.
struct AtTestLabelCreate {
    uint32_t agent;
    float width, height;
    uint32_t flags;
    bool edge;
};

// Its rectangle has a fixed size, so the expected positions in the cases can be worked out by hand
// instead of depending on measured text.
class AtTestLabel : public AtSetMember {
public:
    // One argument, edge, picks both the set to join and AT_FLAG_EDGE, so the two cannot disagree.
    // The flags are OR-ed in, which keeps whatever the base constructor has already set.
    AtTestLabel(const AtTestLabelCreate& c, uint32_t frameId)
        : AtSetMember(c.edge ? AtEdgeSet() : AtAvoidSet(), frameId, c.agent), m_width(c.width), m_height(c.height) {
        m_flags |= c.flags | (c.edge ? (uint32_t)AT_FLAG_EDGE : 0u);
    }
    // The anchor comes first: when UpdateAnchor fails, the label reports failure and its size is
    // left alone.
    bool Layout() override {
        if (!UpdateAnchor()) return false;
        SetSize(m_width, m_height);
        return true;
    }
    float m_width, m_height;
};

// The frame's param slot owns the label from create to destroy. On create, msg points at a word
// that holds the address of the create data, hence the double dereference.
int32_t AtTestLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = (uintptr_t) new AtTestLabel(*(const AtTestLabelCreate*)*(const uintptr_t*)msg, hdr->frameId);
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        // The label is gone after this, so the slot is cleared and the message goes straight to
        // FrameCallBaseProc, past AtBaseFrameProc, which handles the other messages.
        delete (AtTestLabel*)*hdr->param;
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    }
    return AtBaseFrameProc(hdr, msg, result);
}

// The comparisons are strict, so rectangles that merely share an edge do not count as overlapping:
// heights 290 to 310 and 310 to 340 give 310 > 310, which is false.
bool Overlap(const MathRect& a, const MathRect& b) {
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

class AgentTextBaseTest : public AgentTextTest {
protected:
    // The create data lives on this stack frame; that is enough because the label's constructor
    // copies the values it needs.
    uint32_t Label(uint32_t agent, float w, float h, uint32_t flags = 0, bool edge = false) {
        const AtTestLabelCreate create = {agent, w, h, flags, edge};
        return Make(AtTestLabelProc, &create, 0x7000000 + agent);
    }
    static const AtBase& Text(uint32_t frame) {
        const AtBase* text = AtTextFind(frame);
        EXPECT_NE(text, nullptr);
        return *text;
    }
    void Destroy(uint32_t frame) {
        InContext([frame] { FrameDestroy(frame); });
    }
};

} // namespace

TEST_F(AgentTextBaseTest, TwoLabelsAtOnePointTouchAndFiveStackInAnyOrder) {
    m_world.agents[1].position = m_world.agents[2].position = WorldAt(500, 300);
    const uint32_t first = Label(1, 120, 20), second = Label(2, 80, 30);
    Pass();
    const AtBase &a = Text(first), &b = Text(second);
    // Screen y grows upward here. The first label is 20 high around 300, so it spans 290 to 310;
    // the second is 30 high and spans 310 to 340.
    EXPECT_FLOAT_EQ(b.m_rect.y0, a.m_rect.y1); // the one made second moves up until it touches
    EXPECT_FLOAT_EQ(a.m_rect.y0 + a.m_rect.y1, 2 * 300.0f + 2 * 0); // the first stays centred on its agent
    // The frame's own geometry is read after a full pass and must agree with the rectangle that
    // the overlap step worked out.
    RunPass(16);
    MathVec2 position, size;
    FrameGetGeometry(second, &position, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(position.y, b.m_rect.y0);
    EXPECT_FLOAT_EQ(size.x, 80.0f);
    // Destroying a text must also take it out of its set, and the permutations below need to start
    // with that set empty.
    Destroy(first);
    Destroy(second);
    EXPECT_EQ(AtAvoidCount(), 0u);

    // Five of different sizes at one point, made in every order: none covers another and each pass agrees.
    const std::array<MathVec2, 5> sizes = {{{100, 20}, {60, 14}, {140, 26}, {30, 30}, {90, 18}}};
    // next_permutation stops after the last sorted order, so the array has to start ascending for
    // all 120 orders to be visited.
    std::array<int, 5> order = {0, 1, 2, 3, 4};
    for (uint32_t agent = 10; agent < 15; ++agent) m_world.agents[agent].position = WorldAt(400, 200);
    do {
        std::vector<uint32_t> frames;
        // The agent number follows the size, not the turn of creation, so frames[0] belongs to a
        // different agent and size as the order changes.
        for (int i : order) frames.push_back(Label(10 + (uint32_t)i, sizes[(size_t)i].x, sizes[(size_t)i].y));
        // The second pass starts from the places the first one left, which shows that a settled
        // stack stays settled.
        for (int pass = 0; pass < 2; ++pass) {
            Pass();
            for (size_t i = 0; i < frames.size(); ++i) {
                for (size_t j = i + 1; j < frames.size(); ++j)
                    ASSERT_FALSE(Overlap(Text(frames[i]).m_rect, Text(frames[j]).m_rect)) << i << " " << j;
            }
            // The one made first keeps its place over the agent.
            EXPECT_FLOAT_EQ(Text(frames[0]).m_rect.y0 + Text(frames[0]).m_rect.y1, 400.0f);
        }
        // Labels left over from one order would push those of the next out of place.
        for (uint32_t frame : frames) Destroy(frame);
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(AtAvoidCount(), 0u);
}

TEST_F(AgentTextBaseTest, TextsStayInsideTheViewAndHideOrHoldTheEdgeBehindTheCamera) {
    struct Case {
        const char* name;
        MathVec3 position;
        bool edge;
        bool shown;
        float x0, x1, y0;      // expected rectangle (NAN: not checked)
        float anchorX, anchorY;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The view is 1000 by 700 with a margin of 1. Centred on 990, a label 100 wide would span 940
    // to 1040, so it is pushed back to 899 to 999 while its anchor stays at 990. The edge text
    // above the view has its anchor held at 700 and its top at 699, which puts its bottom at 679.
    const Case cases[] = {
        {"near the right border", WorldAt(990, 300), false, true, 1000 - 1 - 100, 999, nan, 990, 300},
        {"near the left border", WorldAt(10, 300), false, true, 1, 101, nan, 10, 300},
        {"off screen to the right", WorldAt(1100, 300), false, false, nan, nan, nan, nan, nan},
        {"behind the camera", {3, -10, -2}, false, false, nan, nan, nan, nan, nan},
        // An edge text behind the camera flips sides and holds the bottom edge, clamped inside the view.
        {"edge text behind the camera", {3, -10, -2}, true, true, 650 - 50, 650 + 50, 1, 650, 0},
        {"edge text off screen above", WorldAt(500, 900), true, true, 450, 550, 700 - 1 - 20, 500, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.agents[5].position = c.position;
        const uint32_t frame = Label(5, 100, 20, 0, c.edge);
        Pass();
        const AtBase& text = Text(frame);
        EXPECT_EQ((text.m_flags & AT_FLAG_HIDDEN) == 0, c.shown);
        EXPECT_EQ(FrameIsShown(frame) != 0, c.shown);
        if (!std::isnan(c.x0)) {
            EXPECT_NEAR(text.m_rect.x0, c.x0, 1e-3);
            EXPECT_NEAR(text.m_rect.x1, c.x1, 1e-3);
            EXPECT_NEAR(text.m_anchor.x, c.anchorX, 1e-3);
            EXPECT_NEAR(text.m_anchor.y, c.anchorY, 1e-3);
        }
        // Checked apart from x because the ordinary shown cases leave y0 open.
        if (!std::isnan(c.y0)) {
            EXPECT_NEAR(text.m_rect.y0, c.y0, 1e-3);
        }
        // A hidden text's agent comes back into view: it shows again; an agent that loses its view hides it.
        m_world.agents[5].position = WorldAt(500, 300);
        Pass();
        EXPECT_TRUE(FrameIsShown(frame));
        // This hides edge texts as well: they hold the border for an agent out of view, not for
        // one that is no longer valid.
        m_world.agents[5].valid = false;
        Pass();
        EXPECT_FALSE(FrameIsShown(frame));
        // The next case sets just the position, so the agent must be made valid again here.
        m_world.agents[5].valid = true;
        Destroy(frame);
    }
}

TEST_F(AgentTextBaseTest, TheAnchorRisesWithTheFlagsOverTheAgentsHeight) {
    struct Case {
        uint32_t flags;
        float lift; // world units above the feet
    };
    for (const Case c : {Case{0, -2}, Case{AT_FLAG_ABOVE_HEAD, 112}, Case{AT_FLAG_THREE_QUARTERS, 87},
                         Case{AT_FLAG_HIGH_ABOVE, 128}}) {
        SCOPED_TRACE(c.flags);
        // Feet at x 0 and z 0 project to the middle of the view, y 350, so the lift alone moves
        // the anchor. A lift of 112 at depth 1000 gives 350 + 0.112 * 350 = 389.2, and -2 gives
        // 349.3.
        m_world.agents[6] = {{0, 1000, 0}, 100};
        const uint32_t frame = Label(6, 10, 10, c.flags);
        Pass();
        // Depth 1000: one world unit is 1 / 1000 of half the view's height.
        EXPECT_NEAR(Text(frame).m_anchor.y, 350 + c.lift / 1000 * 350, 1e-2);
        Destroy(frame);
    }
}

TEST_F(AgentTextBaseTest, BackgroundsAreBlackAtAQuarterOrHalfOpacity) {
    m_world.agents[7].position = WorldAt(300, 300);
    struct Case {
        uint32_t flags;
        uint32_t colour; // 0: no background
    };
    // The top byte is the opacity: 0x40 is 64 of 255, about a quarter, and 0x80 about half. The
    // zero colour bytes below it make black.
    for (const Case c : {Case{AT_FLAG_BACKGROUND, 0x40000000}, Case{AT_FLAG_BACKGROUND | AT_FLAG_DARK, 0x80000000},
                         Case{0, 0}}) {
        SCOPED_TRACE(c.flags);
        const uint32_t frame = Label(7, 100, 20, c.flags);
        Pass();
        // Draws recorded earlier are dropped so that the counts cover the single pass that
        // follows.
        InContext([this] { GrNullDeviceClearDraws(m_device); });
        RunPass(16);
        // The first call, with no buffer, asks how many models there are; the second fills a
        // vector of that size.
        const unsigned count = GrNullDeviceGetDrawnModels(m_device, nullptr, 0);
        std::vector<HGrModel> models(count);
        GrNullDeviceGetDrawnModels(m_device, models.data(), count);
        unsigned quarter = 0, half = 0;
        for (HGrModel model : models) {
            const uint32_t texel = GrNullModelTexel(model, 0, 0, 0);
            // A true comparison adds 1. The colour is converted with GrNullColorTexel first so
            // that both sides are in the texture's own format.
            quarter += texel == GrNullColorTexel(0x40000000);
            half += texel == GrNullColorTexel(0x80000000);
        }
        EXPECT_EQ(quarter, c.colour == 0x40000000 ? 1u : 0u);
        EXPECT_EQ(half, c.colour == 0x80000000 ? 1u : 0u);
        Destroy(frame);
    }
}

TEST_F(AgentTextBaseTest, AClickSelectsTheAgentAndTheModifierAsksForKind3) {
    m_world.agents[8].position = WorldAt(300, 300);
    // Both labels belong to agent 8, so a difference in their answers comes from the clickable
    // flag and not from the agent.
    const uint32_t clickable = Label(8, 100, 20, AT_FLAG_CLICKABLE), plain = Label(8, 100, 20);
    Pass();
    struct Case {
        const char* name;
        uint32_t frame, button, buttonState, modifiers;
        bool valid;
        // Pairs of kind and agent: a plain left click records {2, 8}, the modifier turns it into
        // {3, 8}, and an empty list means nothing was selected.
        std::vector<std::pair<uint32_t, uint32_t>> selects;
    };
    const Case cases[] = {
        {"left click", clickable, 0, 1, 0, true, {{2, 8}}},
        {"left click with the modifier", clickable, 0, 1, 1, true, {{3, 8}}},
        {"right click", clickable, 2, 1, 0, true, {}},
        {"release", clickable, 0, 0, 0, true, {}},
        {"not clickable", plain, 0, 1, 0, true, {}},
        {"agent gone", clickable, 0, 1, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.selects.clear();
        // No Pass follows this change, so in the "agent gone" case the text is still laid out and
        // the click itself has to notice that the agent is invalid.
        m_world.agents[8].valid = c.valid;
        InContext([&] {
            FrameMsgMouse mouse = {};
            mouse.button = c.button;
            mouse.buttonState = c.buttonState;
            mouse.modifiers = c.modifiers;
            FrameMsgSend(FrameArg(c.frame), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        });
        EXPECT_EQ(m_world.selects, c.selects);
    }
    // The last case left the agent invalid, which could disturb the hovers below.
    m_world.agents[8].valid = true;
    InContext([&] {
        FrameMsgSend(FrameArg(clickable), FRAME_MSG_MOUSE_HOVER, 1, nullptr);
        FrameMsgSend(FrameArg(clickable), FRAME_MSG_MOUSE_HOVER, 0, nullptr);
        FrameMsgSend(FrameArg(plain), FRAME_MSG_MOUSE_HOVER, 1, nullptr);
    });
    // Entering records the agent and leaving records 0; the hover over the plain text adds no
    // entry.
    EXPECT_EQ(m_world.hovers, (std::vector<uint32_t>{8, 0}));
    // The hit test: a clickable text takes the mouse, another does not.
    for (const uint32_t frame : {clickable, plain}) {
        // Starting from 7, neither of the expected answers, exposes a handler that never writes
        // the result.
        uint32_t answer = 7;
        InContext([&] {
            // The point 5, 5 lies well inside the 100 by 20 area, so the outcome depends on the
            // flag alone.
            FrameMsgHitTest test = {{5, 5}, {100, 20}, &answer};
            FrameMsgSend(FrameArg(frame), FRAME_MSG_HIT_TEST_CLIENT, (uintptr_t)&test, nullptr);
        });
        EXPECT_EQ(answer, frame == clickable ? 1u : 0u);
    }
}

TEST_F(AgentTextBaseTest, ShutdownDestroysEveryTextAndASecondInitializeChangesNothing) {
    m_world.agents[9].position = WorldAt(300, 300);
    // One ordinary and one edge text, so that both sets have a member to keep through the repeated
    // AtInitialize and to lose at shutdown.
    const uint32_t a = Label(9, 10, 10), b = Label(9, 10, 10, 0, true);
    InContext([] { AtInitialize(); });
    EXPECT_EQ(AtAvoidCount(), 1u);
    EXPECT_EQ(AtEdgeCount(), 1u);
    InContext([] { AtShutdown(); });
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_EQ(AtAvoidCount() + AtEdgeCount(), 0u);
    // Starting again after a shutdown must also work, and the error list checked next covers the
    // whole sequence.
    InContext([] { AtInitialize(); });
    EXPECT_TRUE(m_world.errors.empty());
}
