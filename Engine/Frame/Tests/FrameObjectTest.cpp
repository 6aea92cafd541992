// FrameObjectTest.cpp: frame ids and their deferred reuse, what creating and destroying a frame tells whom
// and in which order, destruction started again from inside its own notifications, the root's size for
// screens of several sizes, the handheld layout's flag, pixel rounding, and the end of the system.
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <algorithm>
#include <utility>

using FrameObject = FrameTest;

TEST_F(FrameObject, RootIsOneAndZeroNamesIt) {
    EXPECT_EQ(FrameRoot()->msg.m_frameId, 1u);
    EXPECT_EQ(FrameIsValid(0), 0u);
    const uint32_t top = Create(0, 0, 7);
    EXPECT_EQ(top, 2u);
    EXPECT_EQ(FrameGetParent(top), 1u); // not 0: a top-level frame's parent is the root
    EXPECT_EQ(FrameGetParent(1), 0u);
    EXPECT_EQ(FrameGetChild(0, 7), top);
    EXPECT_EQ(FrameGetChild(1, 7), top);
}

TEST_F(FrameObject, FreedIdsComeBackLastFreedFirstAfterAPositiveStep) {
    const uint32_t a = Create(), b = Create(), c = Create();
    ASSERT_EQ(std::vector<uint32_t>({a, b, c}), std::vector<uint32_t>({2, 3, 4}));
    FrameDestroy(b);
    FrameDestroy(c);
    EXPECT_FALSE(FrameIsValid(b));
    FrameDestroy(b);         // a stale id is no error
    EXPECT_EQ(Create(), 5u); // destroyed in this pass: not free yet
    RunPass(0);
    EXPECT_EQ(Create(), 6u); // a pass where no time passed frees nothing
    RunPass(16);
    EXPECT_EQ(Create(), 4u); // c went last, so it comes back first
    EXPECT_EQ(Create(), 3u);
    EXPECT_EQ(Create(), 7u);
    EXPECT_TRUE(FrameIsValid(a));
}

TEST_F(FrameObject, CreationTellsTheFrameItsParentThenPostCreates) {
    const uint32_t parent = Create();
    EXPECT_EQ(Log(), "0 CLASS_REGISTER, 0 CLASS_CREATE parent=1, 2 CREATE, 2 NOTIFY_SELF 2 CREATED, "
                     "2 POST_CREATE");
    const uint32_t child = Create(parent, 0, 0, nullptr, 0, 9);
    EXPECT_EQ(Log(), "0 CLASS_CREATE parent=2, 3 CREATE 9, 3 NOTIFY_SELF 3 CREATED, 2 NOTIFY 3 CREATED, "
                     "3 POST_CREATE");
    EXPECT_TRUE(FrameIsValid(child));
}

TEST_F(FrameObject, AParentThatDestroysANewChildEndsItsCreation) {
    const uint32_t parent = Create();
    On(parent, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, uintptr_t msg, void*) {
        FrameDestroy(((const FrameNotifyRecord*)msg)->childId);
        return 0;
    });
    LogClear();
    const uint32_t child = Create(parent);
    EXPECT_FALSE(FrameIsValid(child));
    // No POST_CREATE for the frame that went away.
    EXPECT_EQ(Log(), "0 CLASS_CREATE parent=2, 3 CREATE, 3 NOTIFY_SELF 3 CREATED, 2 NOTIFY 3 CREATED, "
                     "3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY 3 DESTROYING, 3 DESTROY");
}

TEST_F(FrameObject, DestroyingASubtreeGoesLastChildFirstEachSubtreeBeforeItsParent) {
    const uint32_t p = Create();
    const uint32_t a = Create(p);
    const uint32_t b = Create(p);
    const uint32_t a1 = Create(a);
    ASSERT_EQ(std::vector<uint32_t>({p, a, b, a1}), std::vector<uint32_t>({2, 3, 4, 5}));
    LogClear();
    FrameDestroy(p);
    EXPECT_EQ(Log(), "2 NOTIFY_SELF 2 DESTROYING, "
                     "4 NOTIFY_SELF 4 DESTROYING, 2 NOTIFY 4 DESTROYING, 4 DESTROY, "
                     "3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY 3 DESTROYING, "
                     "5 NOTIFY_SELF 5 DESTROYING, 3 NOTIFY 5 DESTROYING, 5 DESTROY, 3 DESTROY, "
                     "2 DESTROY");
    for (uint32_t id : {p, a, b, a1}) EXPECT_FALSE(FrameIsValid(id));
}

TEST_F(FrameObject, DestroyingFromInsideTheDestroyingNotificationEndsQuietly) {
    struct Case {
        const char* name;
        uint32_t handlerFrame; // whose class acts: 2 the parent, 3 the child
        unsigned msgId;        // on this notification of the child's destruction
        uint32_t destroys;     // the frame it destroys
        const char* log;
    };
    static const Case cases[] = {
        {"the child destroys itself", 3, FRAME_MSG_NOTIFY_SELF, 3, "3 NOTIFY_SELF 3 DESTROYING, 3 DESTROY"},
        {"the child destroys its parent", 3, FRAME_MSG_NOTIFY_SELF, 2,
         "3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY_SELF 2 DESTROYING, 3 DESTROY, 2 DESTROY"},
        {"the parent destroys the child", 2, FRAME_MSG_NOTIFY, 3,
         "3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY 3 DESTROYING, 3 DESTROY"},
        {"the parent destroys itself", 2, FRAME_MSG_NOTIFY, 2,
         "3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY 3 DESTROYING, 2 NOTIFY_SELF 2 DESTROYING, 3 DESTROY, "
         "2 DESTROY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t parent = Create();
        const uint32_t child = Create(parent);
        ASSERT_EQ(child, 3u);
        On(c.handlerFrame, c.msgId, [&c](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            if (((const FrameNotifyRecord*)msg)->notifyId == FRAME_NOTIFY_DESTROYING)
                FrameDestroy(c.destroys);
            return FrameCallBaseProc(hdr, msg, result);
        });
        LogClear();
        FrameDestroy(child);
        EXPECT_EQ(Log(), c.log);
        EXPECT_FALSE(FrameIsValid(child));
        if (FrameIsValid(parent)) FrameDestroy(parent);
        On(c.handlerFrame, c.msgId, nullptr);
        RunPass(16); // ids 2 and 3 free again for the next case
        LogClear();
    }
}

TEST_F(FrameObject, RootFollowsTheScreen) {
    struct Case {
        uint32_t width, height;
        int32_t uiStep;
        float rootW, rootH, pixel;
    };
    static const Case cases[] = {
        {1024, 768, 0, 1024, 768, 1},                       // diagonal exactly 1280: no small-screen factor
        {1280, 1024, 0, 1280, 1024, 1},                     // large: the UI scale stays
        {800, 600, 0, 800 / 0.9f, 600 / 0.9f, 1 / 0.9f},    // diagonal 1000: 0.9 of the UI scale
        {640, 480, 0, 792, 594, 1},                         // narrower than 792: scaled up to cover it
        {1024, 768, -1, 1024 / 0.9f, 768 / 0.9f, 1 / 0.9f}, // UI step -1 is 0.9 without any font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FrameSetUiScale(c.uiStep);
        OpenWindow(c.width, c.height);
        EXPECT_NEAR(FrameRootSize().x, c.rootW, 1e-3);
        EXPECT_NEAR(FrameRootSize().y, c.rootH, 1e-3);
        EXPECT_FLOAT_EQ(FrameGetPixelSize(), c.pixel);
        MathVec2 unit;
        FrameScreenToUnit(&unit, {c.rootW / 2, c.rootH});
        EXPECT_NEAR(unit.x, 0.5f, 1e-5);
        EXPECT_NEAR(unit.y, 1.0f, 1e-5);
    }
}

TEST_F(FrameObject, WithoutAWindowTheRootIsTheStartUpScreenUntilTheFirstSize) {
    const uint32_t frame = Create();
    FrameSubscribeMsg(frame, FRAME_MSG_SCREEN_SIZE);
    EXPECT_FALSE(s_rootFromWindow);
    EXPECT_EQ(FrameRootSize().x, 1024.0f);
    EXPECT_EQ(FrameRootSize().y, 768.0f);
    FrameSetUiScale(-1); // no window yet: still the start-up screen, now at 0.9
    EXPECT_NEAR(FrameRootSize().x, 1024 / 0.9f, 1e-3);
    FrameSetUiScale(0);
    LogClear();
    InjectDpi(120, 120);
    RunPass(0);
    EXPECT_EQ(Log(), ""); // a DPI without a window changes nothing
    InjectSize(1280, 1024);
    RunPass(0);
    EXPECT_TRUE(s_rootFromWindow);
    EXPECT_EQ(Log(), "2 SCREEN_SIZE");
    InjectSize(1280, 1024);
    InjectDpi(96, 96);
    RunPass(0);
    EXPECT_EQ(Log(), ""); // the same screen again is no news
    InjectSize(800, 600);
    RunPass(0);
    EXPECT_EQ(Log(), "2 SCREEN_SIZE");
}

TEST_F(FrameObject, TheHandheldLayoutIsKeptAsGivenAndLeavesTheRootAndFramesAlone) {
    const uint32_t frame = Create();
    RunPass(16);
    LogClear();
    const MathVec2 root = FrameRootSize();
    EXPECT_FALSE(FrameHandheldLayout());
    const std::pair<uint32_t, bool> steps[] = {{1, true}, {2, true}, {0, false}};
    for (const auto& [flag, on] : steps) {
        SCOPED_TRACE(flag);
        FrameSetHandheldLayout(flag);
        EXPECT_EQ(FrameHandheldLayout(), on);
    }
    EXPECT_EQ(FrameRootSize().x, root.x);
    EXPECT_EQ(FrameRootSize().y, root.y);
    RunPass(16);
    EXPECT_EQ(Log(), "") << "no frame is placed again";
    (void)frame;
}

TEST_F(FrameObject, RoundingToPixelsAllowsAHundredthOfAPixel) {
    struct Case {
        float length, rounded, snapped;
    };
    static const Case cases[] = {
        {2.0f, 2, 2},    // whole
        {2.005f, 2, 2},  // within the slack
        {2.02f, 3, 2},   // beyond it: up
        {2.5f, 3, 3},    // a half: snapping rounds away from zero
        {-1.5f, -1, -2}, // up is toward zero below it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_FLOAT_EQ(FrameRoundToPixels(c.length), c.rounded);
        MathRect rect;
        FrameSnapRect(&rect, {c.length, 0, c.length, c.length});
        EXPECT_FLOAT_EQ(rect.x1, c.rounded);
        MathVec2 point;
        FrameSnapPoint(&point, {c.length, c.length});
        EXPECT_FLOAT_EQ(point.x, c.snapped);
    }
    OpenWindow(800, 600); // a pixel of 1 / 0.9 units
    EXPECT_FLOAT_EQ(FrameRoundToPixels(10.0f), 10.0f);
    EXPECT_NEAR(FrameRoundToPixels(10.05f), 10 / 0.9f, 1e-4);
}

namespace {

// The entries of log (joined with ", ") that contain part, in order.
std::vector<std::string> Entries(const std::string& log, const char* part) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find(", ", start);
        if (end == std::string::npos) end = log.size();
        const std::string entry = log.substr(start, end - start);
        if (entry.find(part) != std::string::npos) found.push_back(entry);
        start = end + 2;
    }
    return found;
}

} // namespace

TEST_F(FrameObject, ProceduresAreRegisteredOnceAndToldWhenTheLastFrameGoes) {
    Create(0, 0, 0, nullptr, 1);
    Create(0, 0, 0, nullptr, 1);
    Create(0, 0, 0, nullptr, 2);
    Create(0, 0, 0, nullptr, 3);
    EXPECT_EQ(Entries(Log(), "CLASS_REGISTER"),
              std::vector<std::string>({"0a CLASS_REGISTER", "0b CLASS_REGISTER", "0c CLASS_REGISTER"}));

    // From the last in the registry to the first, which is sorted by address.
    std::vector<std::pair<uintptr_t, std::string>> procs = {
        {(uintptr_t)FrameTestProc(1), "0a CLASS_UNREGISTER"},
        {(uintptr_t)FrameTestProc(2), "0b CLASS_UNREGISTER"},
        {(uintptr_t)FrameTestProc(3), "0c CLASS_UNREGISTER"},
    };
    std::sort(procs.rbegin(), procs.rend());
    FrameSystemShutdown();
    const std::string log = Log();
    EXPECT_EQ(Entries(log, "CLASS_UNREGISTER"),
              std::vector<std::string>({procs[0].second, procs[1].second, procs[2].second}));
    // Only once every frame is gone.
    EXPECT_GT(log.find("CLASS_UNREGISTER"), log.rfind("DESTROY,"));
}

TEST_F(FrameObject, MisuseAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(FrameSystemInit(m_device), "!s_initialized");
    EXPECT_DEATH(FrameDestroy(0), "frameId");
    EXPECT_DEATH(FrameCreate(42, 0, 0, nullptr, 0, nullptr), "Validate\\(id\\)");
    const uint32_t frame = Create();
    // A class that destroys its frame again while the frame's classes are being destroyed.
    On(frame, FRAME_MSG_DESTROY, [frame](const FrameMsgHdr*, uintptr_t, void*) {
        FrameDestroy(frame);
        return 0;
    });
    EXPECT_DEATH(FrameDestroy(frame), "!frame->tearingDown");
    On(frame, FRAME_MSG_DESTROY, nullptr);
}
