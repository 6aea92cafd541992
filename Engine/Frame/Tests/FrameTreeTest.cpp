// FrameTreeTest.cpp: lookups by child code and by name, the depth order of layers, reordering children,
// relations between siblings, and the order of popups as they are created, activated and destroyed.
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include "Base/Rtl/Hash.h"

using FrameTree = FrameTest;

namespace {

constexpr uint32_t TOOLTIP_CODE = 0xFFFFFFFF;
constexpr uint32_t DRAG_CODE = 0xFFFFFFFE;

// The children of parent by first and next relation, as ids joined with spaces.
std::string Walk(uint32_t parent, unsigned first, unsigned next) {
    std::string text;
    for (uint32_t child = FrameGetRelated(parent, first, 0); child;
         child = FrameGetRelated(parent, next, child)) {
        if (!text.empty()) text += ' ';
        text += std::to_string(child);
    }
    return text;
}
std::string Children(uint32_t parent) {
    return Walk(parent, FRAME_REL_CHILD_FIRST, FRAME_REL_CHILD_NEXT);
}
std::string Depth(uint32_t parent) {
    return Walk(parent, FRAME_REL_DEPTH_FIRST, FRAME_REL_DEPTH_NEXT);
}

std::string Popups() {
    TArray<CFrame*> popups;
    FrameCollectPopups(&popups);
    std::string text;
    for (unsigned i = 0; i < popups.Count(); ++i) {
        if (!text.empty()) text += ' ';
        text += std::to_string(popups[i]->msg.m_frameId);
    }
    return text;
}

} // namespace

TEST_F(FrameTree, ChildCodesFindTheEarliestLiveFrame) {
    const uint32_t a = Create(0, 0, 5), b = Create(0, 0, 5);
    const uint32_t c = Create(b, 0, 5);
    EXPECT_EQ(FrameGetChild(0, 5), a);
    EXPECT_EQ(FrameGetChild(b, 5), c); // the same code under another parent is another key
    EXPECT_EQ(FrameGetChild(0, 6), 0u);
    FrameDestroy(a);
    EXPECT_EQ(FrameGetChild(0, 5), b);
}

TEST_F(FrameTree, ANameTakenUnderTheSameParentIsNotEntered) {
    const uint32_t first = Create(0, 0, 0, u"Panel");
    const uint32_t second = Create(0, 0, 0, u"PANEL"); // names compare without case
    const uint32_t other = Create(first, 0, 0, u"panel");
    const uint32_t hash = StrHashI(u"panel");
    EXPECT_EQ(FrameFindNamed(FrameRoot(), hash), FrameFromId(first));
    EXPECT_EQ(FrameFindNamed(FrameFromId(first), hash), FrameFromId(other));
    FrameDestroy(first);
    EXPECT_EQ(FrameFindNamed(FrameRoot(), hash), nullptr);
    EXPECT_TRUE(FrameIsValid(second));
}

TEST_F(FrameTree, DepthLayersOrderTheDrawingNotTheChildren) {
    const uint32_t parent = Create();
    const uint32_t x = Create(parent), y = Create(parent), z = Create(parent);
    FrameSetDepthLayer(y, 5); // layers 0, 5, 0 in creation order
    EXPECT_EQ(Depth(parent), std::to_string(x) + " " + std::to_string(z) + " " + std::to_string(y));
    FrameSetDepthLayer(x, 5); // behind y among its equals: it came later
    EXPECT_EQ(Depth(parent), std::to_string(z) + " " + std::to_string(y) + " " + std::to_string(x));
    FrameSetDepthLayer(y, 5); // unchanged: stays where it is
    EXPECT_EQ(Depth(parent), std::to_string(z) + " " + std::to_string(y) + " " + std::to_string(x));
    FrameSetDepthLayer(x, -1);
    EXPECT_EQ(FrameGetRelated(parent, FRAME_REL_DEPTH_FIRST, 0), x);
    EXPECT_EQ(FrameGetRelated(parent, FRAME_REL_DEPTH_LAST, 0), y);
    EXPECT_EQ(Children(parent), std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    // A new frame of layer 0 goes behind the higher layers, in front of its equals.
    const uint32_t w = Create(parent);
    EXPECT_EQ(Depth(parent), std::to_string(x) + " " + std::to_string(z) + " " + std::to_string(w) + " " +
                                 std::to_string(y));
}

TEST_F(FrameTree, ReorderMovesAChildAmongItsSiblings) {
    struct Case {
        unsigned frame; // index of the child moved, 0..3
        unsigned where;
        int sibling; // index, or -1 for none
        const char* order;
    };
    static const Case cases[] = {
        {3, 0, -1, "d a b c"}, // first
        {0, 1, -1, "b c d a"}, // last
        {0, 0, 2, "b c a d"},  // right after c
        {3, 1, 1, "a d b c"},  // right before b
        {1, 2, 0, "a b c d"},  // any other value: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const uint32_t parent = Create();
        uint32_t kids[4];
        for (uint32_t& kid : kids) kid = Create(parent);
        const std::string depthBefore = Depth(parent);
        FrameReorder(kids[c.frame], c.where, c.sibling < 0 ? 0 : kids[c.sibling]);
        std::string order;
        for (uint32_t child = FrameGetRelated(parent, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(parent, FRAME_REL_CHILD_NEXT, child))
            order += std::string(order.empty() ? "" : " ") + (char)('a' + (child - kids[0]));
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(Depth(parent), depthBefore);
        FrameDestroy(parent);
    }
}

TEST_F(FrameTree, RelationsEndAtTheEndsOfTheLists) {
    const uint32_t parent = Create();
    const uint32_t first = Create(parent), last = Create(parent);
    EXPECT_EQ(FrameGetRelated(parent, FRAME_REL_CHILD_NEXT, last), 0u);
    EXPECT_EQ(FrameGetRelated(parent, FRAME_REL_CHILD_PREV, first), 0u);
    EXPECT_EQ(FrameGetRelated(parent, FRAME_REL_CHILD_LAST, 0), last);
    EXPECT_EQ(FrameGetRelated(parent, FRAME_REL_DEPTH_PREV, last), first);
    EXPECT_EQ(FrameGetRelated(first, FRAME_REL_CHILD_FIRST, 0), 0u);
    EXPECT_EQ(FrameIsAncestor(parent, last), 1u);
    EXPECT_EQ(FrameIsAncestor(1, last), 1u);
    EXPECT_EQ(FrameIsAncestor(last, last), 1u);
    EXPECT_EQ(FrameIsAncestor(last, parent), 0u);
    EXPECT_EQ(FrameIsAncestor(parent, 0), 0u);
}

TEST_F(FrameTree, TheTooltipStaysInFrontOfActivatedPopups) {
    const uint32_t p1 = Create(0, FRAME_STYLE_POPUP);
    const uint32_t inside = Create(p1);
    const uint32_t p2 = Create(0, FRAME_STYLE_POPUP);
    const uint32_t tooltip = Create(0, FRAME_STYLE_POPUP, TOOLTIP_CODE);
    const uint32_t plain = Create();
    EXPECT_EQ(Popups(), "2 4 5");
    EXPECT_EQ(Log().find("ACTIVATE"), std::string::npos); // no class is ready when a popup is created

    FrameActivate(inside); // the popup that holds it comes in front of p2, behind the tooltip
    EXPECT_EQ(Log(), "5 ACTIVATE 0, 2 ACTIVATE 1");
    EXPECT_EQ(Popups(), "4 2 5");
    FrameActivate(plain); // in no popup: the front one is deactivated, nothing activated
    EXPECT_EQ(Log(), "5 ACTIVATE 0");
    EXPECT_EQ(Popups(), "4 2 5");
    FrameActivate(tooltip);
    EXPECT_EQ(Log(), "5 ACTIVATE 0, 5 ACTIVATE 1");

    // The drag frame goes in front of the ordinary popups, behind the tooltip.
    const uint32_t drag = Create(0, FRAME_STYLE_POPUP, DRAG_CODE);
    s_dragFrame = FrameFromId(drag);
    FrameActivate(drag);
    EXPECT_EQ(Popups(), "4 2 7 5");
    FrameActivate(p2);
    EXPECT_EQ(Popups(), "2 4 7 5");
    s_dragFrame = nullptr;
    FrameDestroy(drag);
    LogClear();

    // Destroying the front popup hands the front to the one behind it; a popup behind is just removed.
    FrameDestroy(tooltip);
    EXPECT_EQ(Log(), "5 NOTIFY_SELF 5 DESTROYING, 5 ACTIVATE 0, 4 ACTIVATE 1, 5 DESTROY");
    EXPECT_EQ(Popups(), "2 4");
    FrameDestroy(p1);
    EXPECT_EQ(Log(), "2 NOTIFY_SELF 2 DESTROYING, 3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY 3 DESTROYING, "
                     "3 DESTROY, 2 DESTROY");
    EXPECT_EQ(Popups(), "4");
}

TEST_F(FrameTree, ADeactivatedPopupMayDestroyTheOneBeingActivated) {
    const uint32_t p1 = Create(0, FRAME_STYLE_POPUP);
    const uint32_t p2 = Create(0, FRAME_STYLE_POPUP);
    On(p2, FRAME_MSG_ACTIVATE, [p1](const FrameMsgHdr*, uintptr_t msg, void*) {
        if (!msg) FrameDestroy(p1);
        return 0;
    });
    LogClear();
    FrameActivate(p1);
    EXPECT_FALSE(FrameIsValid(p1));
    EXPECT_EQ(Log(), "3 ACTIVATE 0, 2 NOTIFY_SELF 2 DESTROYING, 2 DESTROY");
    EXPECT_EQ(Popups(), "3");
}

TEST_F(FrameTree, OverlaysAreKeptInCreationOrder) {
    const uint32_t a = Create(0, FRAME_STYLE_OVERLAY), b = Create(0, FRAME_STYLE_OVERLAY);
    TArray<CFrame*> overlays;
    FrameCollectOverlays(&overlays);
    ASSERT_EQ(overlays.Count(), 2u);
    EXPECT_EQ(overlays[0], FrameFromId(a));
    EXPECT_EQ(overlays[1], FrameFromId(b));
    FrameDestroy(a);
    overlays.Trim(0);
    FrameCollectOverlays(&overlays);
    ASSERT_EQ(overlays.Count(), 1u);
    EXPECT_EQ(Popups(), "");
}

TEST_F(FrameTree, MisuseAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t parent = Create();
    const uint32_t child = Create(parent);
    const uint32_t other = Create();
    EXPECT_DEATH(Create(0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY), "both a popup and an overlay");
    EXPECT_DEATH(FrameGetRelated(parent, FRAME_REL_CHILD_NEXT, 0), "node");
    EXPECT_DEATH(FrameGetRelated(parent, 8, 0), "No valid case for switch variable 'relation'");
    EXPECT_DEATH(FrameGetRelated(parent, FRAME_REL_CHILD_PREV, other), "node->m_parent == parent");
    EXPECT_DEATH(FrameReorder(child, 0, other), "sibling");
    EXPECT_DEATH(FrameReorder(1, 0, 0), "parent");
}
