// InvEquipSetTest.cpp: the equipment-set options window over the real preference store beside a weapon bar
// that reads it: the check boxes start from the preferences, and clearing or setting one takes its set off
// the bar or puts it back at once.
#include "Vq/Ui/Game/Inventory/InvEquipSet.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Game/GmWeaponBar.h"
#include "Vq/Ui/Game/GmWeaponBarLocal.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t EQUIP_SET_PREF_FIRST = 13;

class InvEquipSetTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PrefResetForTest();
        m_seams = PrefQuietSeams();
        // The preference broadcasts reach the frames, as the weapon bar needs.
        m_seams.broadcast = PrefGetSeams().broadcast;
        m_seams.localCopyPath = u"InvEquipSetTestMissing.dat";
        PrefSetSeams(&m_seams);
        m_bar = GmWeaponBarDefaultCalls();
        m_bar.switchSet = [](uint32_t) {};
        GmWeaponBarSetCallsForTest(&m_bar);
        InContext([] {
            PrInitialize();
            const uint32_t shown[4] = {1, 1, 0, 1};
            for (uint32_t n = 0; n < 4; ++n) PrSetFlag(EQUIP_SET_PREF_FIRST + n, shown[n]);
        });
    }
    void TearDown() override {
        FrameTest::TearDown();
        GmWeaponBarSetCallsForTest(nullptr);
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    bool Checked(uint32_t window, uint32_t set) {
        uint32_t checked = 7;
        InContext([&] {
            FrameSendMsg(FrameGetChild(window, INV_EQUIP_SET_CHILD_CHECK_FIRST + set), CTL_BTN_MSG_IS_CHECKED, 0,
                         &checked);
        });
        return checked != 0;
    }

    PrefSeams m_seams;
    GmWeaponBarCalls m_bar;
};

TEST_F(InvEquipSetTest, TheCheckBoxesMirrorThePreferencesAndTheBarFollowsThemAtOnce) {
    uint32_t window = 0, bar = 0;
    InContext([&] {
        window = FrameCreate(0, 0, 40, InvEquipSetProc, 0, nullptr);
        bar = FrameCreate(0, 0, 126, GmWeaponBarProc, 0, nullptr);
        FrameSetRect(bar, {0, 0}, {400, 100});
    });
    const bool start[4] = {true, true, false, true};
    for (uint32_t set = 0; set < 4; ++set) {
        SCOPED_TRACE(set);
        EXPECT_EQ(Checked(window, set), start[set]);
    }
    auto slot = [&](uint32_t set) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(bar, GmWeaponBarSlotCode(set)); });
        return child;
    };
    EXPECT_EQ(slot(2), 0u);
    const uint32_t click[] = {1, 1, 2}; // "CheckF2" cleared and set again, then "CheckF3" set
    const bool shown1[] = {false, true, true};
    for (size_t i = 0; i < std::size(click); ++i) {
        SCOPED_TRACE(i);
        InContext([&] { CtlBtnClick(FrameGetChild(window, INV_EQUIP_SET_CHILD_CHECK_FIRST + click[i])); });
        uint32_t flag = 0;
        InContext([&] { flag = PrGetFlag(EQUIP_SET_PREF_FIRST + 1); });
        EXPECT_EQ(flag != 0, shown1[i]);
        EXPECT_EQ(slot(1) != 0, shown1[i]);
    }
    EXPECT_NE(slot(2), 0u);
    InContext([&] {
        FrameDestroy(window);
        FrameDestroy(bar);
    });
    // Closing the window changed nothing.
    InContext([&] { EXPECT_NE(PrGetFlag(EQUIP_SET_PREF_FIRST + 2), 0u); });
}

} // namespace
