// VnUnlockFlowTest.cpp: the hero unlock page against the game peer over loopback: the peer gives the reward
// points, the account's hero list and the page with the merchant's visit; the player unlocks the first hero
// (59 with 0x0E000000 | hero on the wire), the peer answers 204 and the hero's entry turns unlocked.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerUnlock.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Tools/Pack/PackSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnUnlockHero.h"

#include <string>
#include <vector>

namespace {

class VnUnlockFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        VnSetCallsForTest(nullptr);
        if (m_frames) {
            OnGameThread([&] {
                if (m_view) FrameDestroy(m_view);
                FrameSystemShutdown();
            });
        }
        GmFlowTest::TearDown();
    }
    template <class F> bool Until(F ready) {
        return PumpUntil(
            [&] {
                bool done = false;
                OnGameThread([&] { done = ready(); });
                if (!done) Frame();
                return done;
            },
            0);
    }
    uint32_t Page(int32_t index) {
        uint32_t page = 0;
        OnGameThread([&] {
            const uint32_t vendor = FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR);
            if (vendor) page = CtlPageGetPageFrame(FrameGetChild(vendor, VN_FRAME_CHILD_PAGES), index);
        });
        return page;
    }

    uint32_t m_view = 0;
    bool m_frames = false;
};

} // namespace

TEST_F(VnUnlockFlowTest, ThePlayerUnlocksAHeroWithThePeersPoints) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
    });
    ASSERT_NE(m_view, 0u);
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    VnSetCallsForTest(&calls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";

    // The merchant's visit, then the points, the hero list and the hero unlock page.
    std::vector<PeerGameStep> visit = PeerVendorVisitScript({PACK_SKILL_SPELL});
    PeerVendorAnswersInstall(m_game, visit);
    for (PeerGameStep& step : PeerUnlockScript({{1, 1, 0, 0, 0, false}, {2, 2, 0, 0, 6000, true}}, 3000))
        visit.push_back(std::move(step));
    PeerUnlockAnswersInstall(m_game);
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return Page(3) != 0; })) << "the vendor window with the hero unlock page";
    const uint32_t page = Page(3);
    ASSERT_TRUE(Until([] { return CharCliGetStat(11) == 3000; })) << "the peer's reward points";
    uint32_t entries = 0;
    OnGameThread([&] {
        entries = CtlViewGetPage(FrameGetChild(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_LIST), VN_UNLOCK_HERO_LIST_CHILD_VIEW));
    });
    ASSERT_TRUE(Until([&] { return CtlFrameListGetItemFrameId(entries, 1) && CtlFrameListGetItemFrameId(entries, 2); }));

    // Hero 1 chosen and unlocked: 59 {0x0E000001}; 204 back turns its entry unlocked.
    OnGameThread([&] { CtlFrameListSelectItem(entries, 1); });
    ASSERT_TRUE(Until([&] { return FrameIsEnabled(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK)) != 0; }));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK)); });
    EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN), (std::vector<uint32_t>{PEER_UNLOCK_HERO_TAG | 1}));
    std::u16string unlocked;
    OnGameThread([&] { unlocked = TextGet(1076); });
    ASSERT_TRUE(Until([&] {
        TArray<wchar> coded;
        CtlTextGetCodedText(FrameGetChild(CtlFrameListGetItemFrameId(entries, 1), VN_UNLOCK_HERO_ENTRY_CHILD_PRICE), &coded);
        return coded.Count() && std::u16string(coded.Ptr()) == unlocked;
    })) << "hero 1 unlocked";
    OnGameThread([&] { EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK))); });
}
