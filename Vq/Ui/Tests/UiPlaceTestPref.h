// UiPlaceTestPref.h: what the placement handle and customisation page tests share: input over real frames
// with the preferences started, their window broadcasts reaching the frames and counted, and the save
// timers they ask for recorded instead of set.
#pragma once

#include "Vq/Pref/PrefLocal.h"

#include "Engine/Frame/Tests/FrameInputTest.h"

#include <vector>

class UiPlacePrefTest : public FrameInputTest {
public:
    void SetUp() override {
        FrameInputTest::SetUp();
        PrefResetForTest();
        s_windowBroadcasts.clear();
        s_saveDelays.clear();
        PrefSeams& seams = m_seams;
        seams = PrefGetSeams();
        seams.localCopyPath = u"UiPlacePrefTestMissing.dat";
        seams.setTimer = [](uint32_t delayMs, uint32_t) { s_saveDelays.push_back(delayMs); };
        seams.killTimer = [](uint32_t) {};
        seams.broadcast = [](uint32_t msgId, const PrefMsg* msg) {
            if (msgId == PREF_MSG_WINDOW) s_windowBroadcasts.push_back(msg->pref);
            FrameBroadcastMsg(msgId, (uintptr_t)msg, nullptr);
        };
        PrefSetSeams(&seams);
        InContext([] { PrInitialize(); });
        s_saveDelays.clear();
    }
    void TearDown() override {
        FrameInputTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }

    static PrWindow Window(uint32_t pref) {
        PrWindow record;
        PrGetWindow(pref, &record);
        return record;
    }
    static MathRect Rect(uint32_t frameId) {
        MathVec2 position, size;
        FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }

    PrefSeams m_seams; // Why a member: the preferences keep a pointer to their seams

    // The window preferences each PrSetWindow-like change announced, and the save delays asked for.
    static inline std::vector<uint32_t> s_windowBroadcasts;
    static inline std::vector<uint32_t> s_saveDelays;
};
