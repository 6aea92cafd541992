// GmMapCtlLocationIconTest.cpp: a location tag's icon frame over real frames with the mission scripted: the
// zoomed-out images with their pulse after message 86, only the changed image children set again, clicks
// reporting 7 or (modifier bit 0) 8, no hit on a never-visited kind, the mission answered by message 85.
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"

#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LocationTagInput s_input;
bool s_known = true;

class LocationIconTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_input = {};
        s_input.mission = 23;
        s_input.tagType = 5;
        s_input.faction = LOCATION_FACTION_NONE;
        s_known = true;
        m_calls.input = [](uint32_t mission, LocationTagInput* in) {
            *in = s_input;
            in->mission = mission;
            return s_known;
        };
        m_calls.travelFlags = [](uint32_t) { return (uint64_t)0; };
        GmMapCtlLocationSetCallsForTest(&m_calls);
        m_parent = Create();
        On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= FRAME_NOTIFY_EX) m_notes.push_back(n.notifyId);
            return 0;
        });
        InContext([&] { m_icon = FrameCreate(m_parent, 0x300, 0, GmMapCtlLocationIconProc, 23, nullptr); });
    }
    void TearDown() override {
        InContext([&] { FrameDestroy(m_icon); });
        GmMapCtlLocationSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    std::vector<ImageToken> Images(unsigned* sets = nullptr) {
        std::vector<ImageToken> out;
        InContext([&] {
            if (const std::vector<ImageToken>* images = GmMapCtlLocationIconImages(m_icon, sets)) out = *images;
        });
        return out;
    }
    uint32_t Child(unsigned i) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_icon, LOCATION_CHILD_IMAGE_FIRST + i); });
        return child;
    }
    void Broadcast(uint32_t id) {
        InContext([&] { FrameBroadcastMsg(id, 0, nullptr); });
    }

    GmMapCtlLocationCalls m_calls = {};
    uint32_t m_parent = 0, m_icon = 0;
    std::vector<uint32_t> m_notes;
};

TEST_F(LocationIconTest, ZoomedOutImagesAndOnlyChangedChildren) {
    // Zoomed in, kind 5 of world 0 not done: L(7) and the pending pulse.
    EXPECT_EQ(Images(), (std::vector<ImageToken>{{3, 7, 0, 0}, {3, 8, 0, 1}}));
    EXPECT_TRUE(Child(0) && Child(1) && !Child(2));
    InContext([&] { FrameSendMsg(m_icon, LOCATION_MSG_STATE, 1, nullptr); });
    EXPECT_EQ(Images(), (std::vector<ImageToken>{{3, 1, 3, 0}, {3, 2, 3, 1}}));

    // World 2, one step then two: the first two children stay and are not set again; one is added.
    InContext([&] { FrameSendMsg(m_icon, LOCATION_MSG_STATE, 0, nullptr); });
    s_input.world = 2;
    s_input.sd = true;
    Broadcast(0x1000011a);
    unsigned before = 0, after = 0;
    EXPECT_EQ(Images(&before), (std::vector<ImageToken>{{3, 16, 0, 0}, {3, 18, 0, 0}}));
    const uint32_t first = Child(0), second = Child(1);
    s_input.sd = false;
    s_input.sc = true; // a completion of 2
    Broadcast(0x1000011a);
    EXPECT_EQ(Images(&after), (std::vector<ImageToken>{{3, 16, 0, 0}, {3, 18, 0, 0}, {3, 19, 0, 0}}));
    EXPECT_EQ(after - before, 1u);
    EXPECT_EQ(Child(0), first);
    EXPECT_EQ(Child(1), second);
    // Back to none: the extra child goes.
    s_input.sc = false;
    s_input.world = 1;
    s_input.tagType = 10;
    Broadcast(0x1000011a);
    EXPECT_EQ(Images(), (std::vector<ImageToken>{{3, 12, 0, 0}}));
    EXPECT_FALSE(Child(1));
    // A mission without data shows nothing.
    s_known = false;
    Broadcast(0x1000011a);
    EXPECT_TRUE(Images().empty());
}

TEST_F(LocationIconTest, ClicksHitsAndMission) {
    struct Click {
        uint32_t button, modifiers, notify;
    };
    for (const Click& c : {Click{0, 0, LOCATION_NOTIFY_CLICK}, Click{0, EVENT_MOD_ALT, LOCATION_NOTIFY_CLICK_MODIFIED},
                           Click{2, 0, 0}}) {
        m_notes.clear();
        FrameMsgMouse mouse = {};
        mouse.button = c.button;
        mouse.modifiers = c.modifiers;
        InContext([&] { FrameMsgSend(FrameArg(m_icon), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
        if (c.notify)
            EXPECT_EQ(m_notes, (std::vector<uint32_t>{c.notify}));
        else
            EXPECT_TRUE(m_notes.empty());
    }
    struct Hit {
        uint32_t tagType, state, flags, result;
    };
    for (const Hit& h : {Hit{5, 0, 0, 1}, Hit{2, 0, 0, 0}, Hit{5, 1, 0, 0}, Hit{5, 1, 0x10000, 1}}) {
        s_input.tagType = h.tagType;
        s_input.flags = h.flags;
        uint32_t result = 1;
        const FrameMsgHitTest hit = {{1, 1}, {2, 2}, &result};
        InContext([&] {
            FrameSendMsg(m_icon, LOCATION_MSG_STATE, h.state, nullptr);
            FrameMsgSend(FrameArg(m_icon), FRAME_MSG_HIT_TEST, (uintptr_t)&hit, nullptr);
        });
        EXPECT_EQ(result, h.result) << h.tagType << " " << h.state << " " << h.flags;
    }
    int32_t mission = 0;
    InContext([&] { mission = FrameSendMsg(m_icon, LOCATION_MSG_MISSION, 0, nullptr); });
    EXPECT_EQ(mission, 23);
}

} // namespace
