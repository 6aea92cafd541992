// FrameStateTest.cpp: showing and enabling (and when that says nothing), frames created hidden, visibility
// and enabling through the tree, polite closing refused or not, and the interface-hiding count.
#include "Engine/Frame/Tests/FrameTestHarness.h"

using FrameState = FrameTest;

// A flip of the state is logged with the caller's own argument, while the query gives a plain 1:
// showing a hidden frame with 2 logs "2 SHOW 2", and FrameIsShown then returns 1. In the log the
// first number is the frame's id and the last is the argument.
TEST_F(FrameState, ShowAndEnableSayOnlyWhatChanged) {
    struct Case {
        const char* name;
        uint32_t style;
        bool enable; // FrameEnable instead of FrameShow
        unsigned arg;
        const char* log;
        unsigned after; // FrameIsShown or FrameIsEnabled afterwards
    };
    static const Case cases[] = {
        {"show a shown frame", 0, false, 1, "", 1},
        {"hide it", 0, false, 0, "2 SHOW 0", 0},
        {"show a hidden frame with 2", FRAME_STYLE_HIDDEN, false, 2, "2 SHOW 2", 1},
        {"hide a hidden frame", FRAME_STYLE_HIDDEN, false, 0, "", 0},
        {"disable", 0, true, 0, "2 ENABLE 0", 0},
        {"enable an enabled frame", 0, true, 7, "", 1},
        {"enable a disabled frame", FRAME_STYLE_DISABLED, true, 1, "2 ENABLE 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t frame = Create(0, c.style);
        // The expected logs spell out id 2, so a frame with another id would fail them for the
        // wrong reason.
        ASSERT_EQ(frame, 2u);
        // Creating the frame has logged messages of its own; the comparison below must start after
        // them.
        LogClear();
        if (c.enable)
            FrameEnable(frame, c.arg);
        else
            FrameShow(frame, c.arg);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(c.enable ? FrameIsEnabled(frame) : FrameIsShown(frame), c.after);
        // The next case asserts id 2 again, so this frame has to be gone before then.
        FrameDestroy(frame);
        RunPass(16);
    }
    FrameShowIfAny(0, 1); // 0 is no frame here, not the root
}

// The frame has two hidden bits. FrameIsVisible needs both clear, while FrameIsShown looks at the
// first alone, so a frame hidden by the second bit gives visible 0 and shown 1.
TEST_F(FrameState, TheSecondHiddenBitStandsApartFromTheFirst) {
    struct Step {
        const char* name;
        bool alt; // FrameShowAlt instead of FrameShow
        unsigned show;
        const char* log;
        unsigned visible; // FrameIsVisible afterwards
        unsigned shown;   // FrameIsShown (the first bit only) afterwards
    };
    // The message follows the change of a bit, not of the visibility: hiding by the first bit a
    // frame that the second already hides logs "2 SHOW 0" although it was invisible before.
    // Likewise "2 SHOW 3" is logged while the frame stays hidden by the first bit.
    static const Step steps[] = {
        {"show a shown frame by the second bit", true, 1, "", 1, 1},
        {"hide it by the second bit", true, 0, "2 SHOW 0", 0, 1},
        {"hide it by the second bit again", true, 0, "", 0, 1},
        {"hide it by the first bit too", false, 0, "2 SHOW 0", 0, 0},
        {"the second bit cleared: still hidden by the first", true, 3, "2 SHOW 3", 0, 0},
        {"the first bit cleared: shown", false, 1, "2 SHOW 1", 1, 1},
        {"hidden by the first, then by the second", false, 0, "2 SHOW 0", 0, 0},
        {"the first alone flips back", true, 0, "2 SHOW 0", 0, 0},
        {"the first cleared: the second still hides", false, 1, "2 SHOW 1", 0, 1},
        {"both cleared", true, 1, "2 SHOW 1", 1, 1},
    };
    const uint32_t frame = Create(0);
    ASSERT_EQ(frame, 2u);
    // One frame goes through the whole table, so a step starts from the bits the previous one
    // left; moving or inserting a step changes what the later ones must expect.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        LogClear();
        if (s.alt)
            FrameShowAlt(frame, s.show);
        else
            FrameShow(frame, s.show);
        EXPECT_EQ(Log(), s.log);
        EXPECT_EQ(FrameIsVisible(frame), s.visible);
        EXPECT_EQ(FrameIsShown(frame), s.shown);
    }
    LogClear();
    FrameShowAlt(0, 0); // 0 is no frame here, not the root
    EXPECT_EQ(Log(), "");
    // The root has id 1; it would be hidden now if the 0 above had been taken for it.
    EXPECT_EQ(FrameIsVisible(1), 1u);
}

TEST_F(FrameState, ACreatedHiddenFrameIsHiddenBeforeItsClassesAreCreated) {
    std::vector<unsigned> shownAtCreate;
    // The action is registered before the frame exists, which works because actions are looked up
    // by id and the first frame a test creates gets 2. With another id the vector would stay empty
    // and the comparison below would fail.
    On(2, FRAME_MSG_CREATE, [&shownAtCreate](const FrameMsgHdr* hdr, uintptr_t, void*) {
        shownAtCreate.push_back(FrameIsShown(hdr->frameId));
        shownAtCreate.push_back(FrameIsEnabled(hdr->frameId));
        return 0;
    });
    const uint32_t frame = Create(0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    EXPECT_EQ(shownAtCreate, std::vector<unsigned>({0, 0}));
    // Starting out hidden is not a change, so no SHOW message may appear among those of the
    // creation.
    EXPECT_EQ(Log().find("SHOW"), std::string::npos);
    EXPECT_EQ(FrameIsVisible(frame), 0u);
}

// FrameIsShown and FrameIsEnabled read the frame's own state; FrameIsVisible and
// FrameIsEnabledInTree also take the ancestors into account.
TEST_F(FrameState, VisibilityAndEnablingLookUpTheTree) {
    const uint32_t parent = Create(0, FRAME_STYLE_HIDDEN);
    const uint32_t child = Create(parent);
    EXPECT_EQ(FrameIsShown(child), 1u);
    EXPECT_EQ(FrameIsVisible(child), 0u);
    FrameShow(parent, 1);
    EXPECT_EQ(FrameIsVisible(child), 1u);

    // A disabled frame disables what lies below it, up to a popup or an overlay.
    FrameEnable(parent, 0);
    const uint32_t popup = Create(parent, FRAME_STYLE_POPUP);
    const uint32_t inPopup = Create(popup);
    const uint32_t overlay = Create(parent, FRAME_STYLE_OVERLAY);
    // The child's own state is untouched by its parent's, so the two queries differ here.
    EXPECT_EQ(FrameIsEnabled(child), 1u);
    EXPECT_EQ(FrameIsEnabledInTree(child), 0u);
    EXPECT_EQ(FrameIsEnabledInTree(inPopup), 1u);
    EXPECT_EQ(FrameIsEnabledInTree(popup), 1u);
    EXPECT_EQ(FrameIsEnabledInTree(overlay), 1u);
    // The walk up from inPopup includes the popup itself before it stops there, so disabling the
    // popup reaches its child, while the disabled parent above did not.
    FrameEnable(popup, 0);
    EXPECT_EQ(FrameIsEnabledInTree(inPopup), 0u);
    EXPECT_EQ(FrameIsEnabledInTree(1), 1u);
}

// A close goes through the frame's query, then its CLOSE notification to itself, which the base
// procedure passes on to the parent, and then the destruction. A refusal ends it at that point, so
// the log shows how far it got.
TEST_F(FrameState, CloseAsksTheFrameThenItsParent) {
    struct Case {
        const char* name;
        int refusal; // 0 none, 1 the frame's query, 2 the parent's notification, 3 the frame stops the
                     // notification, 4 the frame destroys itself when asked
        bool closed;
        const char* log;
    };
    static const Case cases[] = {
        {"nobody refuses", 0, true,
         "3 CLOSE_QUERY, 3 NOTIFY_SELF 3 CLOSE, 2 NOTIFY 3 CLOSE, 3 NOTIFY_SELF 3 DESTROYING, "
         "2 NOTIFY 3 DESTROYING, 3 DESTROY"},
        {"the frame refuses", 1, false, "3 CLOSE_QUERY"},
        {"the parent refuses", 2, false, "3 CLOSE_QUERY, 3 NOTIFY_SELF 3 CLOSE, 2 NOTIFY 3 CLOSE"},
        {"the frame keeps the parent out of it", 3, true,
         "3 CLOSE_QUERY, 3 NOTIFY_SELF 3 CLOSE, 3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY 3 DESTROYING, 3 "
         "DESTROY"},
        {"the frame goes away when asked", 4, true,
         "3 CLOSE_QUERY, 3 NOTIFY_SELF 3 DESTROYING, 2 NOTIFY 3 DESTROYING, 3 DESTROY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t parent = Create();
        const uint32_t frame = Create(parent);
        ASSERT_EQ(frame, 3u);
        // The frame refuses by writing 1 to the result. In case 4 it destroys itself inside the
        // query, so FrameClose comes back to an id that is no longer valid and must not send the
        // CLOSE notification.
        On(frame, FRAME_MSG_CLOSE_QUERY, [&c](const FrameMsgHdr* hdr, uintptr_t, void* result) {
            if (c.refusal == 1) *(uint32_t*)result = 1;
            if (c.refusal == 4) FrameDestroy(hdr->frameId);
            return 0;
        });
        On(frame, FRAME_MSG_NOTIFY_SELF, [&c](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            // Returning without the base procedure is what keeps the parent from hearing of the
            // close. Only CLOSE is caught, so the DESTROYING notification still reaches the
            // parent.
            if (c.refusal == 3 && ((const FrameNotifyRecord*)msg)->notifyId == FRAME_NOTIFY_CLOSE) {
                *(uint32_t*)result = 1;
                return 0;
            }
            return FrameCallBaseProc(hdr, msg, result);
        });
        On(parent, FRAME_MSG_NOTIFY, [&c](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // The parent's refusal goes through the pointer carried in lparam, not through its own
            // result.
            if (c.refusal == 2 && record->notifyId == FRAME_NOTIFY_CLOSE) *(uint32_t*)record->lparam = 1;
            return FrameCallBaseProc(hdr, msg, result);
        });
        LogClear();
        FrameClose(frame);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(FrameIsValid(frame) == 0, c.closed);
        // Actions are stored by frame id and outlive the frame. The next round reuses ids 2 and 3,
        // so one left behind would already answer while the new frames are being created.
        On(frame, FRAME_MSG_CLOSE_QUERY, nullptr);
        On(frame, FRAME_MSG_NOTIFY_SELF, nullptr);
        On(parent, FRAME_MSG_NOTIFY, nullptr);
        FrameDestroy(parent);
        RunPass(16);
    }
}

// Counting from 0: two hides give -2 and one show -1, still hidden; the next show gives 0, shown;
// one more gives 1, and the last hide returns to 0, still shown.
TEST_F(FrameState, TheInterfaceIsShownWhileTheCountIsNotNegative) {
    FrameShowInterface(0);
    FrameShowInterface(0);
    FrameShowInterface(1);
    EXPECT_EQ(FrameIsInterfaceShown(), 0u);
    FrameShowInterface(1);
    EXPECT_EQ(FrameIsInterfaceShown(), 1u);
    FrameShowInterface(1); // the count may rise above 0: one hide then leaves it shown
    FrameShowInterface(0);
    EXPECT_EQ(FrameIsInterfaceShown(), 1u);
}

TEST_F(FrameState, StateBitsAndTheCallersWord) {
    const uint32_t frame = Create(0, 0x80000 | FRAME_STYLE_MODAL);
    // The result is the part of the asked bits that the frame has: MODAL and POPUP are asked for,
    // MODAL comes back.
    EXPECT_EQ(FrameTestStyles(frame, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP), (uint32_t)FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameIsDestroying(frame), 0u);
    CFrame* object = FrameFromId(frame);
    EXPECT_EQ(object->state, (uint32_t)(FRAME_STATE_INITIAL | FRAME_STATE_CREATED));
    FrameSetOwnOpacity(frame, 1);
    // The state bit is a negative one, so disabling sets NO_RENDER_3D rather than clearing
    // something.
    FrameEnableRender3D(frame, 0);
    FrameSetCacheExclude(frame, 0);
    EXPECT_EQ(object->state,
              (uint32_t)(0x100 | FRAME_STATE_CREATED | FRAME_STATE_OWN_OPACITY | FRAME_STATE_NO_RENDER_3D));
    FrameSetUserData(frame, 0xDEADBEEF);
    EXPECT_EQ(FrameGetUserData(frame), 0xDEADBEEFu);
    std::vector<unsigned> destroying;
    On(frame, FRAME_MSG_DESTROY, [&destroying](const FrameMsgHdr* hdr, uintptr_t, void*) {
        // The query may return any non-zero value; the comparison turns it into the 1 expected
        // below. It was 0 before FrameDestroy, and DESTROY has to arrive within that call, as no
        // pass is run.
        destroying.push_back(FrameIsDestroying(hdr->frameId) != 0);
        return 0;
    });
    FrameDestroy(frame);
    EXPECT_EQ(destroying, std::vector<unsigned>({1}));
}
