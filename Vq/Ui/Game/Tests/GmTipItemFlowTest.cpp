// GmTipItemFlowTest.cpp: an item tooltip open over an item of the inventory the game peer played, and the
// peer's quantity change of that item (server message 313) over loopback: the open tooltip's texts follow,
// those of a tooltip over another item stay.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Frame.h"
#include "Net/Peers/PeerItemScript.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Ui/Game/GmTipItem.h"

#include <string>

namespace {

// Runs the item client against a scripted peer: the setup script gives the client its items, one
// tooltip opens over each of two of them, and a second script changes the quantity of one. Item
// and tooltip calls go through OnGameThread, and their results come back in captured locals. The
// frame system has to be up before a tooltip is created, and it goes down before the base fixture
// does.
class GmTipItemFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        // A failed Enter ends the test before FrameSystemInit, yet TearDown still runs; m_frames
        // keeps it from shutting down a system that never started.
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmFlowTest::TearDown();
    }
    std::u16string Title(uint32_t tip) {
        std::u16string text;
        OnGameThread([&] {
            TArray<wchar> coded;
            CtlTextMlGetCodedText(FrameGetChild(tip, GM_TIP_ITEM_CHILD_TITLE), &coded);
            // Copied here because the array dies with the lambda; an empty array leaves the text
            // empty.
            if (coded.Count()) text = coded.Ptr();
        });
        return text;
    }
    std::u16string ItemTitle(uint32_t item) {
        std::u16string text;
        OnGameThread([&] {
            const wchar *title = nullptr, *body = nullptr;
            ItemCliGetText(item, 255, 0, 0, &title, &body);
            if (title) text = title;
        });
        return text;
    }
    bool m_frames = false;
};

TEST_F(GmTipItemFlowTest, TheServersQuantityChangeRefreshesAnOpenTooltip) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] { FrameSystemInit(m_device); });
    m_frames = true;
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerItemScript(PEER_ITEM_PHASE_SETUP), GM_FLOW_START_MS + m_ms));
    const uint32_t item = PEER_ITEM_FIRST, other = PEER_ITEM_FIRST + 1;
    // The check runs on the game thread, but Frame is called after that lambda has returned, and
    // only while the details are still missing.
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool ready = false;
            OnGameThread([&] { ready = ItemCliHasDetails(item) && ItemCliHasDetails(other); });
            if (!ready) Frame();
            return ready;
        },
        0));

    uint32_t tip = 0, otherTip = 0;
    OnGameThread([&] {
        const GmTipItemCreate create = {item, 255}, createOther = {other, 255};
        tip = FrameCreate(0, 0, 0, GmTipItemProc, (uintptr_t)&create, nullptr);
        otherTip = FrameCreate(0, 0, 0, GmTipItemProc, (uintptr_t)&createOther, nullptr);
    });
    const std::u16string before = Title(tip), otherBefore = Title(otherTip);
    ASSERT_FALSE(before.empty());
    uint32_t quantity = 0;
    OnGameThread([&] { quantity = ItemCliGetQuantity(item); });

    // The new quantity builds on the one just read, so it differs whatever the setup script gave:
    // 1 would become 6.
    const PeerGameStep change = PeerCharRecord(ITEM_SRV_QUANTITY).Word(item).Word(quantity + 5).Step(0);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {change}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool arrived = false;
            OnGameThread([&] { arrived = ItemCliGetQuantity(item) == quantity + 5; });
            if (!arrived) Frame();
            return arrived;
        },
        0));
    EXPECT_NE(Title(tip), before) << "the full name counts the items";
    EXPECT_EQ(Title(tip), ItemTitle(item));
    EXPECT_EQ(Title(otherTip), otherBefore);
    OnGameThread([&] {
        FrameDestroy(tip);
        FrameDestroy(otherTip);
    });
}

} // namespace
