// VnFrameTest.cpp: the vendor window over real frames: a tab per announced service in arrival order, none for
// kinds without a service, every page told of a tab change, and a page's close request closing the window.
#include "Vq/Ui/Game/Vendor/VnFrame.h"

#include "Engine/Controls/CtlPages.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLearnSkill.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTrade.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"

#include <gtest/gtest.h>

namespace {

class VnFrameTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        InContext([&] {
            m_window = FrameCreate(0, 0, 74, VnFrameProc, 0, nullptr);
            FrameSetRect(m_window, {0, 0}, {600, 500});
        });
    }
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_window)) FrameDestroy(m_window);
        });
        FrameTest::TearDown();
    }
    void Announce(uint32_t kind) {
        const uint32_t record[8] = {kind, 5, 0, 0, 0, 0, 0, 0};
        InContext([&] { FrameSendMsg(m_window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)record, nullptr); });
    }
    uint32_t Pages() { return FrameGetChild(m_window, VN_FRAME_CHILD_PAGES); }
    uint32_t Page(int32_t code) {
        uint32_t page = 0;
        InContext([&] { page = CtlPageGetPageFrame(Pages(), code); });
        return page;
    }

    VnTestWorld m_world;
    VnTestWorldScope m_scope{&m_world};
    uint32_t m_window = 0;
};

} // namespace

TEST_F(VnFrameTest, OneTabPerServiceInArrivalOrderAndNoneForKindsWithoutAService) {
    Announce(CHAR_TRANSACTION_BUY);
    Announce(VN_SERVICE_NONE);
    Announce(17);
    Announce(0xFFFFFFFF);
    Announce(CHAR_TRANSACTION_CRAFT);
    EXPECT_NE(Page(0), 0u);
    EXPECT_NE(Page(1), 0u);
    EXPECT_EQ(Page(2), 0u);
    EXPECT_EQ(m_world.errors.size(), 3u);
    // The tabs carry the kinds' titles: the tab of page 0 was made for kind 1 (text 964), page 1 for kind 3.
    EXPECT_NE(FrameGetChild(Pages(), (uint32_t)~0), 0u);
    EXPECT_NE(FrameGetChild(Pages(), (uint32_t)~1), 0u);
    EXPECT_EQ(VnServiceTitleText(CHAR_TRANSACTION_BUY), 964u);
    EXPECT_EQ(VnServiceTitleText(CHAR_TRANSACTION_CRAFT), 972u);
    // The sell kind gets the sell page.
    EXPECT_EQ(VnServicePageProc(CHAR_TRANSACTION_SELL), VnSellProc);
}

TEST_F(VnFrameTest, ATabChangeReachesEveryPageAndAPageClosesTheWindow) {
    Announce(CHAR_TRANSACTION_BUY);
    Announce(CHAR_TRANSACTION_CRAFT);
    const uint32_t first = Page(0), second = Page(1);
    InContext([&] {
        FrameAddClass(first, FrameTestProc(1), 0);
        FrameAddClass(second, FrameTestProc(2), 0);
    });
    LogClear();
    InContext([&] { FrameNotify(Pages(), CTL_PAGE_NOTIFY_SELECTED, 1, 0); });
    const std::string log = Log();
    // The recording classes log "<frame id><class letter> <message>".
    EXPECT_NE(log.find(std::to_string(first) + "a MSG85"), std::string::npos) << log;
    EXPECT_NE(log.find(std::to_string(second) + "b MSG85"), std::string::npos) << log;
    // A page's own notifications other than 7 leave the window; 7 closes it.
    InContext([&] { FrameNotify(second, 9, 0, 0); });
    EXPECT_TRUE(FrameIsValid(m_window));
    InContext([&] { FrameNotify(second, VN_PAGE_NOTIFY_CLOSE, 0, 0); });
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(VnFrameTest, TheTraderRecordsOfTheCharacterModuleOpenTheTraderPages) {
    const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls();
    GmCtlItemImageSetCallsForTest(&image);
    m_world.items[40] = {3, 1, 0, false, 0, 9, u"Hide", u""};
    // 205 as the character module hands it on: the trader kind, the lot size and a third word.
    const CharUiDialogueWords buy = {{CHAR_TRANSACTION_TRADE_BUY, 5, 0, 1}, {VN_TRADER_KIND_PROFESSIONS, 6, 0}};
    const CharUiDialogueWords sell = {{CHAR_TRANSACTION_TRADE_SELL, 5, 0, 0}, {11, 6, 0}};
    InContext([&] {
        FrameSendMsg(m_window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)&buy, nullptr);
        FrameSendMsg(m_window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)&sell, nullptr);
    });
    const uint32_t buyPage = Page(0), sellPage = Page(1);
    ASSERT_NE(buyPage, 0u);
    ASSERT_NE(sellPage, 0u);
    // The trader kind gave the profession buttons; the lot size is the count the offers' texts name.
    EXPECT_NE(FrameGetChild(buyPage, VN_TRADE_BUY_CHILD_PROFESSION + 10), 0u);
    EXPECT_NE(FrameGetChild(sellPage, VN_TRADE_SELL_CHILD_INVENTORY), 0u);
    uint32_t ids[1] = {40}, prices[1] = {9};
    const CharUiIntListPairs list = {CHAR_TRANSACTION_TRADE_BUY, 1, ids, prices};
    InContext([&] { FrameBroadcastMsg(VN_UI_PRICE_LIST, (uintptr_t)&list, nullptr); });
    ASSERT_FALSE(m_world.textCalls.empty());
    EXPECT_EQ(m_world.textCalls.back(), (VnTestTextCall{40, VN_ITEM_TEXT_FLAGS_CONTEXT, 6}));
    EXPECT_EQ(VnServicePageProc(CHAR_TRANSACTION_LEARN_SKILL), VnLearnSkillProc);
    InContext([&] { FrameDestroy(m_window); });
    GmCtlItemImageSetCallsForTest(nullptr);
}
