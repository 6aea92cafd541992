// GmDollTest.cpp: the doll control over a scripted composite and model world: its mouse masks, the zoom's
// bounds, the view presets (the overview while another preset is active, a view asked before the model
// loaded), the draw order of background and model by style and debug mode, slots kept until the composite
// exists, and the lights under the model engine's texture mode.
#include "Vq/Ui/Game/GmDoll.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrFvf.h"
#include "Vq/Ui/Game/GmDollLocal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the scripted world was asked, and what it answers.
struct GmDollWorld {
    // Only createPlayer, hideBasic and clearDepth write here, as texts such as "create 6 77",
    // "hide" with its flags, or "clear", so a test can compare the whole list.
    std::vector<std::string> events;
    // One inner list for each drawModels call, with the models in the order they were passed.
    std::vector<std::vector<HGrModel>> draws;
    std::vector<uint32_t> appliedSlotItems; // items[slot] of each applySlot, by call
    HGrModel part = nullptr;                // what the model animates into
    bool ready = false;
    bool hasCamera = false;
    unsigned texMode = 0;
    unsigned debugMode = 0;
    // Made handles are just distinct numbers. The scripted calls never look behind them.
    uintptr_t nextHandle = 0x1000;
    unsigned errors = 0;
};
// The scripted calls capture nothing, so they reach the running test's world through this pointer.
// It is set in SetUp and null again after TearDown.
GmDollWorld* s_world;

// The counter moves before it is read, so the first handle is 0x1010 and the next 0x1020. No two
// calls share a handle and none returns null.
template <class H> H GmDollTestHandle() {
    return (H)(s_world->nextHandle += 0x10);
}

// Builds the table from an empty record, not from GmDollDefaultCalls, so a call the doll starts to
// use must be scripted here as well.
GmDollCalls GmDollTestCalls() {
    GmDollCalls calls = {};
    calls.createPlayer = [](uint32_t kind, uint32_t, uint32_t appearance, HModel* model) {
        s_world->events.push_back("create " + std::to_string(kind) + " " + std::to_string(appearance));
        *model = GmDollTestHandle<HModel>();
        return GmDollTestHandle<HComposite>();
    };
    // An arbitrary value that the slot test finds again in the "create" event when the appearance
    // sent is 0.
    calls.defaultAppearance = [] { return 77u; };
    calls.setAppearance = [](HComposite, uint32_t) { return true; };
    calls.hideBasic = [](HComposite, uint32_t flags) { s_world->events.push_back("hide " + std::to_string(flags)); };
    calls.duplicate = [](HComposite) { return GmDollTestHandle<HComposite>(); };
    calls.closeComposite = [](HComposite) {};
    calls.compositeModel = [](HComposite) { return GmDollTestHandle<HModel>(); };
    // The doll passes its whole item array and an index. The record keeps just that one item, so a
    // position in appliedSlotItems matches a slot number only while slots are applied in order
    // from 0.
    calls.applySlot = [](HComposite, HModel, const uint32_t* items, const uint32_t*, unsigned slot, uint32_t) {
        s_world->appliedSlotItems.push_back(items[slot]);
    };
    // Item 666 plays the refused item and is answered with 0; other items pass unchanged.
    calls.itemValidate = [](uint32_t item) { return item == 666 ? 0u : item; };
    calls.applyDyes = [](HComposite, const GmDollDyeRecord*, const void*) {};
    calls.setItem = [](HComposite, uint32_t, uint32_t, uint32_t) {};
    calls.closeModel = [](HModel) {};
    calls.modelReady = [](HModel) { return s_world->ready; };
    calls.animate = [](HModel, float, uint32_t, TArray<HGrModel>* batch) {
        if (s_world->part) batch->Add(s_world->part);
    };
    // Position and size are written whatever the answer is; the return value alone says whether
    // the model has a camera.
    calls.modelCamera = [](HModel, MathVec3* position, float* size) {
        *position = {0, 0, -50};
        *size = 10;
        return s_world->hasCamera;
    };
    // The z of -60 is the base of the look-at height that the zoom test expects.
    calls.actionPoint = [](HModel, uint32_t, MathVec3* position, MathVec3* direction) {
        *position = {1, 2, -60};
        *direction = {0, 1, 0};
    };
    calls.modelScale = [](HModel) { return 1.0f; };
    calls.modelHeight = [](HModel) { return 80.0f; };
    calls.setScale = [](HModel, float) {};
    calls.setAlpha = [](HModel, uint32_t) {};
    calls.texMode = [] { return s_world->texMode; };
    calls.debugMode = [] { return s_world->debugMode; };
    calls.clearDepth = [] { s_world->events.push_back("clear"); };
    // The handles are copied, because the array belongs to the caller and is read after the call
    // has returned.
    calls.drawModels = [](unsigned count, const HGrModel* models) {
        s_world->draws.emplace_back(models, models + count);
    };
    calls.validateMaterial = [](HGrMaterial) { return 1u; };
    return calls;
}

// Counts error lines that begin with "Gm", so errors logged under other prefixes do not disturb
// the tests. The second character is read only after the first matched, so an empty text is never
// read past its end.
unsigned GmDollTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && text[0] == 'G' && text[1] == 'm') ++s_world->errors;
    return 0;
}

// Fixture that drives one doll through frame messages and reads the outcome from GmDollGetInfo and
// from the scripted world's records.
class GmDollTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Set before the calls and the log handler are installed, since both use the pointer
        // without a null check. TearDown removes them in turn before it clears the pointer.
        s_world = &m_world;
        m_calls = GmDollTestCalls();
        GmDollSetCallsForTest(&m_calls);
        LogAddHandler(GmDollTestLog);
        InContext([this] {
            // The recording back end is the current device the doll draws through.
            DdiRecordInstall();
            DdiIdResetContexts();
            m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
            // A failure here leaves the lambda, not SetUp itself. gtest then skips the test body
            // but still runs TearDown.
            ASSERT_NE(m_device, nullptr);
            // One triangle is enough, as the tests tell models apart by handle and never look at
            // the shape.
            const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            const uint16_t indices[3] = {0, 1, 2};
            HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0);
            const uint32_t white = 0xFFFFFFFF;
            HGrMaterial material = GrMaterialCreateColor(&white);
            m_world.part = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            HandleClose(geoset);
            HandleClose(material);
        });
    }
    // The doll goes first, while the scripted calls, the part and the device it may still use all
    // exist.
    void TearDown() override {
        InContext([this] {
            if (m_doll) FrameDestroy(m_doll);
            HandleClose(m_world.part);
            if (m_device) HandleClose(m_device);
        });
        LogRemoveHandler(GmDollTestLog);
        GmDollSetCallsForTest(nullptr);
        s_world = nullptr;
        FrameTest::TearDown();
    }
    // Overwrites m_doll, so a test that makes a second doll has to destroy the first one before
    // calling this, or TearDown can no longer reach it.
    uint32_t MakeDoll(uint32_t style) {
        InContext([&] { m_doll = FrameCreate(0, style, 5, GmDollProc, 0, nullptr); });
        return m_doll;
    }
    // Passes the record's address as the message argument, with no check that T is the type the
    // message expects. This is why plain words are written with a u suffix, as in 0x1234u: they
    // must be 32-bit unsigned.
    template <class T> void Send(uint32_t msgId, const T& record) {
        // Toolkit messages go through the frame's dispatch as the toolkit sends them.
        InContext([&] { FrameMsgSend(FrameArg(m_doll), msgId, (uintptr_t)&record, nullptr); });
    }
    void Render(float elapsed = 0.016f) {
        const FrameMsgRender3D render = {elapsed, {0, 0, 1, 1}};
        Send(FRAME_MSG_RENDER_3D, render);
    }
    // A doll showing a loaded player model.
    void MakeLoadedDoll(uint32_t style) {
        MakeDoll(style);
        Send(DOLL_MSG_APPEARANCE, 0x1234u);
        // Set after the appearance was sent, so the first doll of a test finishes loading in the
        // Render below. The flag stays true, so a later doll in the same test finds its model
        // ready from the start.
        m_world.ready = true;
        Render();
        // Drops what creating and loading recorded, so that a test sees its own passes alone.
        m_world.events.clear();
        m_world.draws.clear();
    }
    GmDollInfo Info() {
        GmDollInfo info;
        EXPECT_TRUE(GmDollGetInfo(m_doll, &info));
        return info;
    }

    GmDollWorld m_world;
    GmDollCalls m_calls;
    uint32_t m_doll = 0;
    HGrDevice m_device = nullptr;
};

} // namespace

// The expected masks add up from parts: 81 is the base, turning adds 4 and a valid preset adds 34.
// With both, 81 + 4 + 34 = 119.
TEST_F(GmDollTest, TheMouseMaskFollowsRotationAndViewPreset) {
    MakeDoll(0);
    EXPECT_EQ(Info().mouseMask, 85u) << "a new doll turns";
    struct Case {
        GmDollMouse mouse;
        uint32_t mask;
    };
    const Case cases[] = {
        {{0, 0, DOLL_VIEW_NONE}, 81}, // no turning: the drag is not captured
        {{1, 0, DOLL_VIEW_NONE}, 85},
        {{1, 0, 3}, 119},
        {{0, 0, 3}, 115},
        {{1, 0, 99}, 85}, // a view beyond the presets is none
    };
    // One doll takes all the cases in turn, so each message must replace the state before it. The
    // last case follows an active preset 3 and so also shows that view 99 clears the preset's part
    // of the mask.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Send(DOLL_MSG_MOUSE, c.mouse);
        EXPECT_EQ(Info().mouseMask, c.mask);
        EXPECT_EQ(Info().rotate, c.mouse.rotate != 0);
    }
}

TEST_F(GmDollTest, TheZoomStaysWithinZeroAndOneAndFramesThePreset) {
    MakeLoadedDoll(0);
    Send(DOLL_MSG_MOUSE, GmDollMouse{1, 0, 2});
    FrameMsgMouse wheel = {};
    // The extreme amounts check that the clamp holds near the limits of float. A NaN zoom would
    // fail as well, since it compares false with both bounds.
    for (const float amount : {100000.0f, -3e30f, 250.0f, 1e38f, -250.0f}) {
        SCOPED_TRACE(amount);
        wheel.amount = amount;
        Send(FRAME_MSG_MOUSE_WHEEL, wheel);
        const GmDollInfo info = Info();
        EXPECT_GE(info.zoom, 0.0f);
        EXPECT_LE(info.zoom, 1.0f);
        // The wheel sets the current zoom and its target together, so no Render is needed before
        // reading the result.
        EXPECT_EQ(info.zoom, info.zoomTarget);
    }
    // Fully in: the preset's field of view and its look-at point (the action point less the height offset).
    wheel.amount = 5000;
    Send(FRAME_MSG_MOUSE_WHEEL, wheel);
    GmDollInfo info = Info();
    EXPECT_FLOAT_EQ(info.zoom, 1);
    EXPECT_NEAR(info.fov, 0.53f, 1e-5);
    // The scripted action point lies at z -60, which gives an expected look-at height of -50.5.
    EXPECT_NEAR(info.lookAt[2], -60 + 9.5f, 1e-4);
    // Fully out: the wide default framing at the standing height.
    wheel.amount = -5000;
    Send(FRAME_MSG_MOUSE_WHEEL, wheel);
    info = Info();
    EXPECT_NEAR(info.fov, 0.90757126f, 1e-5);
    EXPECT_NEAR(info.lookAt[2], -40.12f, 1e-4);

    // Without a preset the wheel does nothing.
    Send(DOLL_MSG_MOUSE, GmDollMouse{1, 0, DOLL_VIEW_NONE});
    wheel.amount = 5000;
    Send(FRAME_MSG_MOUSE_WHEEL, wheel);
    // The zoom was already 0 from the step before. Had the wheel still worked, the 5000 would have
    // taken it to 1.
    EXPECT_FLOAT_EQ(Info().zoom, 0);
}

TEST_F(GmDollTest, TheOverviewWhileAnotherPresetIsActiveOnlyDropsAHighZoom) {
    MakeLoadedDoll(0);
    Send(DOLL_MSG_MOUSE, GmDollMouse{1, 0, 2});
    Send(DOLL_MSG_VIEW, GmDollView{2, 1});
    GmDollInfo before = Info();
    EXPECT_FLOAT_EQ(before.zoomTarget, 1) << "asking for the active preset zooms in";
    EXPECT_EQ(before.lastView, 2u);

    // View 6 is the overview. Its second word is 0, so only the target drops to 0; with no Render
    // in between, the current zoom is still 1.
    Send(DOLL_MSG_VIEW, GmDollView{6, 0});
    GmDollInfo after = Info();
    EXPECT_FLOAT_EQ(after.zoomTarget, 0);
    // The framing targets stay those of preset 2, which shows that the overview did not replace
    // the active preset.
    EXPECT_FLOAT_EQ(after.fovTarget, before.fovTarget);
    for (unsigned i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(after.lookAtTarget[i], before.lookAtTarget[i]);

    // At 0.5 (the wheel moves value and target from the current 1) the overview leaves the zoom alone.
    FrameMsgMouse wheel = {};
    wheel.amount = -250;
    Send(FRAME_MSG_MOUSE_WHEEL, wheel);
    // The wheel starts from the current zoom: 1 less a half gives 0.5. Counting from the target of
    // 0 would have ended at 0. The check is fatal because the next one means nothing from another
    // starting value.
    ASSERT_FLOAT_EQ(Info().zoomTarget, 0.5f);
    Send(DOLL_MSG_VIEW, GmDollView{6, 0});
    EXPECT_FLOAT_EQ(Info().zoomTarget, 0.5f);
}

TEST_F(GmDollTest, AViewAskedBeforeTheModelLoadedIsAppliedWhenItIsReady) {
    MakeDoll(0);
    Send(DOLL_MSG_APPEARANCE, 0x1234u);
    Send(DOLL_MSG_VIEW, GmDollView{9, 1});
    EXPECT_EQ(Info().pendingView, 9u);
    Render();
    EXPECT_EQ(Info().pendingView, 9u) << "still loading";
    m_world.ready = true;
    // No time passes in this pass, so a gradual move could not have advanced. Reaching the
    // preset's field of view at once proves that the jump flag was stored along with the view.
    Render(0);
    const GmDollInfo info = Info();
    EXPECT_TRUE(info.loaded);
    EXPECT_EQ(info.pendingView, DOLL_VIEW_NONE);
    EXPECT_EQ(info.lastView, 9u);
    EXPECT_NEAR(info.fov, 0.33f, 1e-5) << "the jump was kept";
}

TEST_F(GmDollTest, TheBackgroundPassDrawsTheModelOverTheBackgroundAndDebugModesDropIt) {
    struct Case {
        const char* name;
        uint32_t style;
        unsigned debugMode;
        std::vector<std::string> draws; // "b" background, "m" model, per draw call
    };
    // Each string is one draw call and each letter one model. So {"b", "m"} is two calls with the
    // background first, while {"mb"} is a single call holding both.
    const Case cases[] = {
        {"own pass", DOLL_STYLE_BACKGROUND | DOLL_STYLE_BACKGROUND_PASS, 0, {"b", "m"}},
        {"sorted together", DOLL_STYLE_BACKGROUND, 0, {"mb"}},
        {"own pass, debug view", DOLL_STYLE_BACKGROUND | DOLL_STYLE_BACKGROUND_PASS, 1, {"m"}},
        {"sorted, debug view", DOLL_STYLE_BACKGROUND, 1, {"m"}},
        {"no background", 0, 0, {"m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeLoadedDoll(c.style);
        // Set after loading, so the doll has to follow a mode that changes between two frames.
        m_world.debugMode = c.debugMode;
        Render();
        const HGrModel background = GmDollGetBackgroundModelForTest(m_doll);
        // The background model exists by style alone. A debug mode leaves it out of the draw but
        // does not remove it.
        EXPECT_EQ(background != nullptr, (c.style & DOLL_STYLE_BACKGROUND) != 0);
        std::vector<std::string> draws;
        for (const std::vector<HGrModel>& draw : m_world.draws) {
            std::string kinds;
            // Without a background the handle is null and cannot match the part. A '?' marks a
            // model that is neither and fails the comparison.
            for (HGrModel model : draw) kinds += model == background ? 'b' : model == m_world.part ? 'm' : '?';
            draws.push_back(kinds);
        }
        EXPECT_EQ(draws, c.draws);
        EXPECT_EQ(m_world.events, std::vector<std::string>{"clear"}) << "the depth is cleared once, first";
        InContext([this] { FrameDestroy(m_doll); });
        // Zeroed because the frame is gone; TearDown would otherwise destroy it a second time
        // after the last case.
        m_doll = 0;
        // Back to 0 so that the next case loads its doll outside a debug mode.
        m_world.debugMode = 0;
    }
}

TEST_F(GmDollTest, ASlotSetBeforeTheCompositeIsAppliedWhenItIsBuilt) {
    MakeDoll(0);
    Send(DOLL_MSG_SLOT, GmDollSlot{555, 2, 9});
    Send(DOLL_MSG_SLOT, GmDollSlot{666, 3, 0}); // refused by the item module: emptied
    Send(DOLL_MSG_SLOT, GmDollSlot{1, 12, 0});  // beyond the slots: an Error line, nothing stored
    // No composite exists yet, so the accepted items are only stored in the doll.
    EXPECT_TRUE(m_world.appliedSlotItems.empty());
    EXPECT_EQ(m_world.errors, 1u);
    GmDollInfo info = Info();
    EXPECT_EQ(info.slotItems[2], 555u);
    EXPECT_EQ(info.slotDyes[2], 9u);
    EXPECT_FALSE(info.hasPlayer);

    Send(DOLL_MSG_APPEARANCE, 0u); // no word: the default appearance
    ASSERT_EQ(m_world.events.size(), 1u);
    EXPECT_EQ(m_world.events[0], "create 6 77");
    // The world is never marked ready in this test, so the slots are applied when the composite is
    // created and do not wait for the model to load.
    ASSERT_EQ(m_world.appliedSlotItems.size(), 9u) << "all nine slots applied at once";
    EXPECT_EQ(m_world.appliedSlotItems[2], 555u);
    EXPECT_EQ(m_world.appliedSlotItems[3], 0u);
    info = Info();
    EXPECT_TRUE(info.hasPlayer && info.hasBasic && info.hasModel);

    // With the no-slots style every slot message is ignored.
    InContext([this] { FrameDestroy(m_doll); });
    // The same message that stored 555 in the first doll must leave slot 2 at 0 here.
    MakeDoll(DOLL_STYLE_NO_SLOTS | DOLL_STYLE_KIND7);
    Send(DOLL_MSG_SLOT, GmDollSlot{555, 2, 9});
    EXPECT_EQ(Info().slotItems[2], 0u);
}

TEST_F(GmDollTest, TextureModeHalvesBothLights) {
    MakeLoadedDoll(0);
    Render();
    GmDollInfo full = Info();
    // The base value times 1.5, here 0.347 * 1.5 = 0.5205, which the texture mode below halves to
    // 0.26025.
    EXPECT_NEAR(full.lightDiffuse[0], 0.347f * 1.5f, 1e-5);
    EXPECT_NEAR(full.lightAmbient[0], 1.0f, 1e-5);
    EXPECT_NEAR(full.lightDiffuse[1], 0.3232f * 1.5f, 1e-5);
    // No message announces the change, so the doll must ask for the mode again when it renders.
    m_world.texMode = 1;
    Render();
    GmDollInfo half = Info();
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(half.lightDiffuse[i], full.lightDiffuse[i] / 2);
        EXPECT_FLOAT_EQ(half.lightAmbient[i], full.lightAmbient[i] / 2);
    }
}

TEST_F(GmDollTest, DragsTurnTheModelUnlessFlaggedAndRecordsMissingAreRefused) {
    MakeLoadedDoll(0);
    const float yaw = Info().yaw;
    FrameMsgMouse drag = {};
    drag.x = 100;
    Send(FRAME_MSG_MOUSE_RELATIVE, drag);
    // A drag turns the model by 0.002 a unit against its direction: 100 units take 0.2 off the
    // yaw. Had the flagged drag below counted too, the yaw would be 0.4 lower.
    EXPECT_NEAR(Info().yaw, yaw - 0.2f, 1e-5);
    drag.flags = 0x4;
    Send(FRAME_MSG_MOUSE_RELATIVE, drag);
    EXPECT_NEAR(Info().yaw, yaw - 0.2f, 1e-5) << "flag bit 2: the drag does not turn";

    // A message without its record changes nothing.
    InContext([this] { FrameMsgSend(FrameArg(m_doll), DOLL_MSG_MOUSE, 0, nullptr); });
    EXPECT_EQ(m_world.errors, 1u);
    EXPECT_EQ(Info().mouseMask, 85u);
    // Nothing is drawn without a model.
    InContext([this] { FrameMsgSend(FrameArg(m_doll), DOLL_MSG_SHOW, 0, nullptr); });
    m_world.draws.clear();
    Render();
    EXPECT_TRUE(m_world.draws.empty());
}
