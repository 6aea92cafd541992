// AvTestContext.h: what the agent view's tests, and those of the game modules above it, run in: an
// interactive event context without a window, driven by hand on a fake clock, with the frame toolkit up on a
// current device of the recording back end, and a frame that receives the UI messages the test names.
#pragma once

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

class CAvTestContext {
public:
    // Call under ASSERT_NO_FATAL_FAILURE. The device, then the context, whose start makes a frame of
    // listener subscribed to msgIds; the context's property context is current afterwards.
    void Open(FrameProc listener, std::vector<unsigned> msgIds) {
        EvtOsTestReset();
        PlatGamepadSetFake(&m_noGamepads);
        DdiRecordInstall();
        DdiIdResetContexts();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr); // the current device
        ASSERT_NE(m_device, nullptr);
        m_listener = listener;
        m_msgIds = std::move(msgIds);
        EvtTestSetHooks(EvtTestWindowlessHooks());
        s_opening = this;
        EventContextCreate(Start, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
        s_opening = nullptr;
        ASSERT_NE(m_context, nullptr);
        PropContextSet(m_context->property);
    }
    // The context ends (every context of the test gone), then the device; what ran in the context must
    // be shut down first.
    void Close() {
        PropContextSet(nullptr);
        if (m_context) {
            FrameSystemShutdown();
            EventPostQuit();
            for (unsigned i = 0; i < 4 && EvtTestContextCount(); ++i) {
                m_tick.Advance(1);
                EventScheduler(ExeGetMs(), 1);
            }
            EXPECT_EQ(EvtTestContextCount(), 0u);
            m_context = nullptr;
        }
        EvtTestSetHooks(nullptr);
        EvtTestReset();
        EvtOsTestReset();
        PlatGamepadSetFake(nullptr);
        if (m_device) HandleClose(m_device);
        m_device = nullptr;
        DdiRecordUninstall();
    }

    HGrDevice Device() const { return m_device; }

private:
    static void Start(const EventHdr*, const void*) {
        CAvTestContext* self = s_opening;
        self->m_context = EventContextGetActive();
        FrameSystemInit(self->m_device);
        const uint32_t frame = FrameCreate(0, 0, 0, self->m_listener, 0, nullptr);
        for (unsigned id : self->m_msgIds) FrameSubscribeMsg(frame, id);
    }

    static inline CAvTestContext* s_opening = nullptr;
    CFakeTick m_tick{30000};
    CPlatGamepadFake m_noGamepads;
    HGrDevice m_device = nullptr;
    EventContext* m_context = nullptr;
    FrameProc m_listener = nullptr;
    std::vector<unsigned> m_msgIds;
};
