// FrameMsgTest.cpp: class chains built from their bases, what each class sees while the chain is created
// and destroyed, passing messages down the chain, notifications, broadcasts whose subscribers change while
// they are served, the calls that change a chain, and the assertions on misuse.
#include "Engine/Frame/Tests/FrameTestHarness.h"

using FrameMsg = FrameTest;

namespace {

struct Seen {
    uint32_t reserved;
    uint32_t classFlags;
    uint32_t styles;
};

} // namespace

TEST_F(FrameMsg, AThreeClassChainIsCreatedBaseFirstAndDestroyedTopFirst) {
    SetBase(1, 2, 0x5, 8); // a names b with flags 5 and create parameter 8
    SetBase(2, 3, 0x6, 9); // b names c
    std::vector<Seen> created;
    for (unsigned cls = 1; cls <= 3; ++cls)
        On(
            2, FRAME_MSG_CREATE,
            [&created, cls](const FrameMsgHdr* hdr, uintptr_t, void*) {
                created.push_back({hdr->reserved, hdr->classFlags, hdr->styles});
                // While the base is created, the classes above it cannot be reached yet.
                if (cls == 3) FrameSendMsg(hdr->frameId, FRAME_MSG_EX, 1, nullptr);
                return 0;
            },
            cls);
    const uint32_t frame = Create(0, 0x100000, 0, nullptr, 1, 7);
    ASSERT_EQ(frame, 2u);
    EXPECT_EQ(Log(),
              "0a CLASS_REGISTER, 0a CLASS_CREATE parent=1, 0b CLASS_REGISTER, 0b CLASS_CREATE parent=1, "
              "0c CLASS_REGISTER, 0c CLASS_CREATE parent=1, "
              "2c CREATE 9, 2c MSG85 1, 2b CREATE 8, 2a CREATE 7, "
              "2a NOTIFY_SELF 2 CREATED, 2b NOTIFY_SELF 2 CREATED, 2c NOTIFY_SELF 2 CREATED, "
              "2a POST_CREATE, 2b POST_CREATE, 2c POST_CREATE");
    // Every class is created with index 0 in its header and the flags the class above named for it.
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created[0].reserved, 0u);
    EXPECT_EQ(created[0].classFlags, 0x6u);
    EXPECT_EQ(created[1].reserved, 0u);
    EXPECT_EQ(created[1].classFlags, 0x5u);
    EXPECT_EQ(created[2].reserved, 0u);
    EXPECT_EQ(created[2].classFlags, 0u);
    EXPECT_EQ(created[2].styles, 0x100000u);

    // Afterwards each class sees its own index and its flags with the dispatchable bit.
    std::vector<Seen> sent;
    for (unsigned cls = 1; cls <= 3; ++cls)
        On(
            2, FRAME_MSG_EX + 1,
            [&sent](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                sent.push_back({hdr->reserved, hdr->classFlags, hdr->styles});
                return FrameCallBaseProc(hdr, msg, result);
            },
            cls);
    EXPECT_EQ(FrameSendMsg(frame, FRAME_MSG_EX + 1, 3, nullptr), 0); // the bottom answers 0
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].reserved, 2u);
    EXPECT_EQ(sent[0].classFlags, CLASS_FLAG_DISPATCHABLE);
    EXPECT_EQ(sent[1].reserved, 1u);
    EXPECT_EQ(sent[1].classFlags, CLASS_FLAG_DISPATCHABLE | 0x5);
    EXPECT_EQ(sent[2].reserved, 0u);
    EXPECT_EQ(sent[2].classFlags, CLASS_FLAG_DISPATCHABLE | 0x6);
    LogClear();

    FrameDestroy(frame);
    EXPECT_EQ(Log(), "2a NOTIFY_SELF 2 DESTROYING, 2b NOTIFY_SELF 2 DESTROYING, 2c NOTIFY_SELF 2 DESTROYING, "
                     "2a DESTROY, 2b DESTROY, 2c DESTROY");
}

TEST_F(FrameMsg, AClassThatConsumesAMessageAnswersForTheChain) {
    SetBase(1, 2);
    const uint32_t frame = Create(0, 0, 0, nullptr, 1);
    On(
        frame, FRAME_MSG_EX, [](const FrameMsgHdr*, uintptr_t msg, void*) { return (int32_t)msg + 1; }, 2);
    LogClear();
    EXPECT_EQ(FrameSendMsg(frame, FRAME_MSG_EX, 41, nullptr), 42);
    EXPECT_EQ(Log(), "2a MSG85 41, 2b MSG85 41");
    // Ids from FRAME_MSG_EX up are each class's own, so the text message goes the same way.
    wchar text[] = u"x";
    EXPECT_EQ(FrameSendTextMsg(frame, FRAME_MSG_EX + 2, text, 5, {0, 0, 1, 1}, 1, 2, 3, nullptr, nullptr), 0);
    EXPECT_EQ(Log().substr(0, 9), "2a MSG87 ");
}

TEST_F(FrameMsg, AClassMayChangeTheStyleWordWhileItIsNamingItsBase) {
    On(0, FRAME_MSG_CLASS_CREATE, [](const FrameMsgHdr*, uintptr_t msg, void*) {
        *((FrameClassCreate*)msg)->style |= FRAME_STYLE_POPUP | FRAME_STYLE_HIDDEN;
        return 0;
    });
    const uint32_t frame = Create();
    EXPECT_EQ(FrameTestStyles(frame, ~0u), (uint32_t)(FRAME_STYLE_POPUP | FRAME_STYLE_HIDDEN));
    EXPECT_FALSE(FrameIsShown(frame));
    TArray<CFrame*> popups;
    FrameCollectPopups(&popups);
    ASSERT_EQ(popups.Count(), 1u);
    EXPECT_EQ(popups[0], FrameFromId(frame));
}

TEST_F(FrameMsg, Notifications) {
    struct Case {
        const char* name;
        int selfAction; // 0 pass on, 1 set the result word, 2 destroy the child
        int32_t answer;
        const char* log;
    };
    static const Case cases[] = {
        {"the child, then its parent", 0, 11, "3 NOTIFY_SELF 3 N7, 2 NOTIFY 3 N7"},
        {"the child stops it", 1, 0, "3 NOTIFY_SELF 3 N7"},
        {"the child goes away", 2, 0,
         "3 NOTIFY_SELF 3 N7, 3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY 3 DESTROYING, 3 DESTROY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t parent = Create();
        const uint32_t child = Create(parent);
        ASSERT_EQ(child, 3u);
        On(parent, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, uintptr_t, void*) { return 11; });
        On(child, FRAME_MSG_NOTIFY_SELF, [&c](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            if (((const FrameNotifyRecord*)msg)->notifyId == FRAME_NOTIFY_EX) {
                if (c.selfAction == 1) *(uint32_t*)result = 1;
                if (c.selfAction == 2) FrameDestroy(hdr->frameId);
                if (c.selfAction) return 0;
            }
            return FrameCallBaseProc(hdr, msg, result);
        });
        LogClear();
        EXPECT_EQ(FrameNotify(child, FRAME_NOTIFY_EX, 1, 2), c.answer);
        EXPECT_EQ(Log(), c.log);
        On(parent, FRAME_MSG_NOTIFY, nullptr);
        On(child, FRAME_MSG_NOTIFY_SELF, nullptr);
        FrameDestroy(parent);
        RunPass(16);
    }
    // The root has no parent to tell: nothing is sent at all.
    LogClear();
    EXPECT_EQ(FrameNotify(1, FRAME_NOTIFY_EX, 0, 0), 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(FrameMsg, BroadcastServesSubscribersInOrderWhileTheyChange) {
    constexpr unsigned MSG = FRAME_MSG_EX + 10;
    const uint32_t a = Create(), b = Create(), c = Create(), d = Create(), e = Create();
    for (uint32_t frame : {b, a, c, d}) FrameSubscribeMsg(frame, MSG);
    FrameSubscribeMsg(a, MSG);   // a second subscription is a no-op
    FrameUnsubscribeMsg(e, MSG); // and so is ending one that does not exist
    LogClear();
    FrameBroadcastMsg(MSG, 1, nullptr);
    EXPECT_EQ(Log(), "3 MSG95 1, 2 MSG95 1, 4 MSG95 1, 5 MSG95 1");

    // While served, a ends c's subscription, destroys d and subscribes e: c and d are skipped, e waits for
    // the next broadcast.
    On(a, MSG, [c, d, e](const FrameMsgHdr*, uintptr_t, void*) {
        FrameUnsubscribeMsg(c, MSG);
        FrameDestroy(d);
        FrameSubscribeMsg(e, MSG);
        return 0;
    });
    FrameBroadcastMsg(MSG, 2, nullptr);
    EXPECT_EQ(Log(), "3 MSG95 2, 2 MSG95 2, 5 NOTIFY_SELF 5 DESTROYING, 5 DESTROY");
    On(a, MSG, nullptr);
    FrameBroadcastMsg(MSG, 3, nullptr);
    EXPECT_EQ(Log(), "3 MSG95 3, 2 MSG95 3, 6 MSG95 3");
    FrameBroadcastMsg(MSG + 1, 4, nullptr); // nobody ever subscribed
    EXPECT_EQ(Log(), "");
}

TEST_F(FrameMsg, ChangingTheChain) {
    const uint32_t frame = Create();
    LogClear();
    std::vector<Seen> seen;
    On(
        frame, FRAME_MSG_CREATE,
        [&seen](const FrameMsgHdr* hdr, uintptr_t, void*) {
            seen.push_back({hdr->reserved, hdr->classFlags, 0});
            return 12;
        },
        1);
    // A class added on top is created at once, with no base of its own and no CLASS_CREATE.
    EXPECT_EQ(FrameAddClass(frame, FrameTestProc(1), 0x3), 1u);
    EXPECT_EQ(Log(), "0a CLASS_REGISTER, 2a CREATE");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].reserved, 1u);
    EXPECT_EQ(seen[0].classFlags, CLASS_FLAG_DISPATCHABLE | 0x3);
    FrameSendMsg(frame, FRAME_MSG_EX, 0, nullptr);
    EXPECT_EQ(Log(), "2a MSG85 0, 2 MSG85 0");

    // Replacing it: the old class is destroyed, the new one created.
    EXPECT_EQ(FrameSetClass(frame, 1, FrameTestProc(2), 0x1), 0);
    EXPECT_EQ(Log(), "2a DESTROY, 0b CLASS_REGISTER, 2b CREATE");
    EXPECT_TRUE(FrameHasClass(frame, FrameTestProc(2)));
    EXPECT_FALSE(FrameHasClass(frame, FrameTestProc(1)));

    std::vector<Seen> flags;
    On(
        frame, FRAME_MSG_EX,
        [&flags](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            flags.push_back({hdr->reserved, hdr->classFlags, 0});
            return FrameCallBaseProc(hdr, msg, result);
        },
        2);
    FrameSetClassFlags(frame, FrameTestProc(2), 0x10, 0x1);
    FrameSendMsg(frame, FRAME_MSG_EX, 0, nullptr);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].classFlags, CLASS_FLAG_DISPATCHABLE | 0x10);

    // Removing the top class says nothing to it; the message reaches the class below only.
    LogClear();
    FrameRemoveClass(frame, 1);
    EXPECT_EQ(Log(), "");
    FrameSendMsg(frame, FRAME_MSG_EX, 0, nullptr);
    EXPECT_EQ(Log(), "2 MSG85 0");
    // An emptied slot stays in the chain and is passed over.
    FrameAddClass(frame, FrameTestProc(1), 0);
    FrameSetClass(frame, 1, nullptr, 0);
    LogClear();
    FrameSendMsg(frame, FRAME_MSG_EX, 0, nullptr);
    EXPECT_EQ(Log(), "2 MSG85 0");
    EXPECT_EQ(FrameGetChildCode(frame), 0u);
}

TEST_F(FrameMsg, MisuseAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t frame = Create();
    struct Case {
        const char* name;
        std::function<void(FrameTest&)> call;
        const char* message;
    };
    const Case cases[] = {
        {"a class naming itself as its base",
         [](FrameTest& t) {
             t.SetBase(1, 1);
             t.Create(0, 0, 0, nullptr, 1);
         },
         "baseProc != proc"},
        {"base flags with the dispatchable bit",
         [](FrameTest& t) {
             t.SetBase(1, 2, CLASS_FLAG_DISPATCHABLE);
             t.Create(0, 0, 0, nullptr, 1);
         },
         "!\\(baseFlags & CLASS_FLAG_DISPATCHABLE\\)"},
        {"a toolkit message sent", [frame](FrameTest&) { FrameSendMsg(frame, FRAME_MSG_EX - 1, 0, nullptr); },
         "msgId >= FRAME_MSG_EX"},
        {"a toolkit message broadcast",
         [](FrameTest&) { FrameBroadcastMsg(FRAME_MSG_TIME_STEP, 0, nullptr); }, "msgId >= FRAME_MSG_EX"},
        {"a toolkit notification", [frame](FrameTest&) { FrameNotify(frame, FRAME_NOTIFY_EX - 1, 0, 0); },
         "notifyId >= FRAME_NOTIFY_EX"},
        {"no frame", [](FrameTest&) { FrameSendMsg(0, FRAME_MSG_EX, 0, nullptr); }, "frameId"},
        {"no child", [](FrameTest&) { FrameNotify(0, FRAME_NOTIFY_EX, 0, 0); }, "childId"},
        {"a dead frame", [](FrameTest&) { FrameSendMsg(77, FRAME_MSG_EX, 0, nullptr); }, "Validate\\(id\\)"},
        {"replacing a class that keeps an object",
         [frame](FrameTest& t) {
             t.On(
                 frame, FRAME_MSG_CREATE,
                 [](const FrameMsgHdr* hdr, uintptr_t, void*) {
                     *hdr->param = 1;
                     return 0;
                 },
                 1);
             FrameAddClass(frame, FrameTestProc(1), 0);
             FrameSetClass(frame, 1, nullptr, 0);
         },
         "!m_classes\\[index\\].param"},
        {"removing a class below the top",
         [frame](FrameTest&) {
             FrameAddClass(frame, FrameTestProc(1), 0);
             FrameRemoveClass(frame, 0);
         },
         "index == m_classes.Count\\(\\) - 1"},
        {"setting the dispatchable bit",
         [frame](FrameTest&) { FrameSetClassFlags(frame, FrameTestProc(0), CLASS_FLAG_DISPATCHABLE, 0); },
         "!\\(set & CLASS_FLAG_DISPATCHABLE\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.call(*this), c.message);
    }
}
