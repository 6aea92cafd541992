// FrameReplayTest.cpp: a session of the frame toolkit recorded to a file and replayed: the frames receive
// the same messages and the headless device the same calls, and no divergence is raised.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> s_messages;
HGrDevice s_device = nullptr;
EventContext* s_context = nullptr;
CPlatGamepadFake s_noGamepads;

int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId != FRAME_MSG_TIME_STEP && hdr->msgId != FRAME_MSG_UPDATE &&
        hdr->msgId != FRAME_MSG_PREPARE)
        s_messages.push_back(std::to_string(hdr->frameId) + ":" + std::to_string(hdr->msgId));
    if (hdr->msgId == FRAME_MSG_MOUSE_DOWN) FrameSetKeyFocus(hdr->frameId);
    return FrameCallBaseProc(hdr, msg, result);
}

void Diverged(const EventHdr*, const void*) {
    s_messages.push_back("diverged");
}

void QuitHandler(const EventHdr*, const void*) {
    FrameSystemShutdown();
}

void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(s_device);
    EventRegisterHandler(EVENT_QUIT, QuitHandler, 0);
    EventRegisterHandler(EVENT_PLAYBACK_DIVERGED, Diverged, 0);
    const uint32_t window = FrameCreate(0, FRAME_STYLE_POPUP, 0, Proc, 0, nullptr);
    FrameSetRect(window, {50, 50}, {500, 400});
    const uint32_t button = FrameCreate(window, 0, 0, Proc, 0, nullptr);
    FrameSetRect(button, {20, 20}, {100, 40});
    FrameRegisterKey(window, 'Q', 0);
}

void NoIdle(FExeIdleProc) {}
void NoQuit() {}
void NoSleep(unsigned) {}
uint64_t Counter() {
    return 1000000;
}
const EvtHooks STAND_IN_HOOKS = {NoIdle, NoIdle, NoQuit, NoSleep, Counter};

// The device's calls but the cursor's: a replay does not show the recorded run's pointer.
std::vector<uint32_t> DeviceCalls() {
    std::vector<uint32_t> calls(GrNullDeviceGetCalls(s_device, nullptr, 0));
    GrNullDeviceGetCalls(s_device, calls.data(), (unsigned)calls.size());
    std::erase(calls, (uint32_t)GR_NULL_CALL_SET_CURSOR);
    return calls;
}

class FrameReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/FrameReplayTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        PlatGamepadSetFake(&s_noGamepads);
        EvtTestSetHooks(&STAND_IN_HOOKS);
    }
    void TearDown() override {
        EvtTestSetHooks(nullptr);
        PlatGamepadSetFake(nullptr);
        PropContextSet(nullptr);
        const std::string command = "rm -rf '" + m_folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // Runs passes 16 ms apart until the context ends; the device's calls and the frames' messages.
    void Run(unsigned passes) {
        for (unsigned i = 0; i < passes && EvtTestContextCount(); ++i) {
            m_tick.Advance(16);
            EventScheduler(ExeGetMs(), 1);
        }
    }
    void Begin() {
        s_messages.clear();
        s_context = nullptr;
        EvtTestReset();
        EvtOsTestReset();
        s_device = GrNullDeviceCreate();
    }
    void End() {
        EXPECT_EQ(EvtTestContextCount(), 0u);
        m_calls = DeviceCalls();
        HandleClose(s_device);
        s_device = nullptr;
    }

    CFakeTick m_tick{30000};
    std::string m_folder;
    std::vector<uint32_t> m_calls;
};

} // namespace

TEST_F(FrameReplayTest, ReplayGivesTheSameMessagesAndDeviceCalls) {
    const std::string path = m_folder + "/frames.rec";
    const std::u16string wide(path.begin(), path.end());

    Begin();
    EventContextCreate(StartHandler, 0, nullptr, wide.c_str());
    EventScheduler(ExeGetMs(), 1);
    ASSERT_NE(s_context, nullptr);
    EvtOsDispatchMsg(OsMsg{OS_MSG_SIZE, 1024, 768, 0, 0, nullptr}, s_context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_DPI, 96, 96, 0, 0, nullptr}, s_context);
    Run(2);
    EvtOsDispatchMsg(OsMsg{OS_MSG_MOUSE_MOVE, 100, 680, 0, 0, nullptr}, s_context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_MOUSE_DOWN, 100, 680, 0, 0, nullptr}, s_context);
    Run(2);
    EvtOsDispatchMsg(OsMsg{OS_MSG_MOUSE_UP, 100, 680, 0, 0, nullptr}, s_context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_KEY_DOWN, 0, 0, 'Q', 0, nullptr}, s_context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_KEY_UP, 0, 0, 'Q', 0, nullptr}, s_context);
    Run(3);
    EventPostQuit();
    Run(2);
    End();
    const std::vector<std::string> liveMessages = s_messages;
    const std::vector<uint32_t> liveCalls = m_calls;
    ASSERT_FALSE(liveCalls.empty());
    ASSERT_FALSE(liveMessages.empty());

    Begin();
    ASSERT_EQ(EventContextCreatePlayback(StartHandler, wide.c_str()), 1u);
    EventScheduler(ExeGetMs(), 1);
    Run(20);
    End();
    EXPECT_EQ(s_messages, liveMessages);
    EXPECT_EQ(m_calls, liveCalls);
}
