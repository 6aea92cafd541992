// GmBundleTest.cpp: the bundle HUD over a scripted character module: entering with a bundle shows the drop
// button after its fade, another agent's bundle changes nothing, swapping bundles keeps it without a new
// fade, dropping fades it out and a click asks to drop.
#include "Vq/Ui/Game/GmBundle.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmEffectLocal.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t BN_PLAYER = 5, BN_OTHER = 9;

struct BnWorld {
    uint32_t bundle = 0;
    unsigned drops = 0;
};
BnWorld* s_bn;

class GmBundleTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        s_bn = &m_world;
        m_calls = GmEffectDefaultCalls();
        m_calls.controlledAgent = [] { return BN_PLAYER; };
        m_calls.agentBundle = [](uint32_t agent) { return agent == BN_PLAYER ? s_bn->bundle : 0u; };
        m_calls.dropBundle = [] { ++s_bn->drops; };
        GmEffectSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        FrameInputTest::TearDown();
        GmEffectSetCallsForTest(nullptr);
        s_bn = nullptr;
    }
    uint32_t Make() {
        InContext([&] {
            m_hud = FrameCreate(0, 0, 106, GmBundleProc, 0, nullptr);
            FrameSetRect(m_hud, {100, 100}, {120, 30});
            m_button = FrameGetChild(m_hud, GM_BUNDLE_CHILD_BUTTON);
        });
        return m_hud;
    }
    // Passes of 16 ms for about the given seconds.
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.016f) Pass(16);
    }
    float Opacity() {
        float opacity = -1;
        InContext([&] { opacity = FrameGetOpacity(m_button); });
        return opacity;
    }
    bool Enabled() {
        bool enabled = false;
        InContext([&] { enabled = FrameIsEnabled(m_button) != 0; });
        return enabled;
    }
    void Taken(uint32_t agent, uint32_t item) {
        const CharUiAgentValue msg = {agent, item};
        InContext([&] { FrameBroadcastMsg(CHAR_UI_BUNDLE_TAKEN, (uintptr_t)&msg, nullptr); });
    }

    BnWorld m_world;
    GmEffectCalls m_calls;
    uint32_t m_hud = 0, m_button = 0;
};

} // namespace

// The HUD's own button is a game button on the tooltip background: a click of the button inside it asks to
// drop.
TEST_F(GmBundleTest, EnteringWithABundleShowsTheButtonAfterItsFade) {
    m_world.bundle = 77;
    Make();
    ASSERT_NE(m_button, 0u);
    EXPECT_TRUE(Enabled());
    Run(0.2f);
    EXPECT_EQ(Opacity(), 1.0f);
    InContext([&] {
        EXPECT_EQ(FrameHasClass(m_button, UiCtlTipProc), 1u);
        const uint32_t inner = FrameGetChild(m_button, 0);
        ASSERT_NE(inner, 0u);
        EXPECT_NE(FrameIsEnabled(inner), 0u);
        CtlBtnClick(inner);
    });
    EXPECT_EQ(m_world.drops, 1u);
}

TEST_F(GmBundleTest, PickUpSwapAndDropOfTheControlledCharacterOnly) {
    Make();
    EXPECT_FALSE(Enabled());
    Run(0.2f);
    EXPECT_EQ(Opacity(), 0.0f);
    Taken(BN_OTHER, 12); // another agent's bundle: nothing
    Run(0.2f);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(Opacity(), 0.0f);
    Taken(BN_PLAYER, 12);
    Run(0.2f);
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(Opacity(), 1.0f);
    Taken(BN_PLAYER, 13); // a swap: no new fade
    Pass(16);
    EXPECT_EQ(Opacity(), 1.0f);
    uint32_t carried = 0;
    InContext([&] { FrameSendMsg(m_hud, GM_BUNDLE_MSG_GET_CARRIED, 0, &carried); });
    EXPECT_EQ(carried, 13u);
    const CharUiAgent dropped = {BN_PLAYER};
    InContext([&] { FrameBroadcastMsg(CHAR_UI_BUNDLE_DROPPED, (uintptr_t)&dropped, nullptr); });
    Run(0.2f);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(Opacity(), 0.0f);
}
