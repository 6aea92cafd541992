// FrameTestHarness.h: what the frame toolkit's tests share: a fixture that runs one interactive event
// context by hand on a fake clock over a device on the recording back end (GrNull.h), injects events as the
// input layer would, and creates frames whose recording classes log every message with its decoded payload.
#pragma once

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// What a recording class does with a message once it has logged it; the answer is the procedure's. A
// class without an action for a message passes it to FrameCallBaseProc.
typedef std::function<int32_t(const FrameMsgHdr* hdr, uintptr_t msg, void* result)> FrameAction;

// The recording classes: class 0 logs "<frame id> <MESSAGE> <payload>"; classes 1, 2 and 3 log with the
// letters a, b and c after the id ("2a CREATE"). The registry messages log frame id 0.
constexpr unsigned FRAME_TEST_CLASSES = 4;
FrameProc FrameTestProc(unsigned cls);
// The name of a toolkit message ("SHOW"), or "MSG<id>" for the others.
std::string FrameTestMsgName(unsigned msgId);

// Public, so that the context's start handler and the step observer reach the fixture.
class FrameTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // One pass of the context after ms on the clock: the time step, the queued events, the event timers and
    // the render event.
    void RunPass(uint32_t ms);
    // Queues an event into the context as the input layer does; it is handled in the next pass.
    void Inject(unsigned id, const void* data, unsigned bytes);
    void InjectSize(uint32_t width, uint32_t height);
    void InjectDpi(uint32_t dpiX, uint32_t dpiY);
    // Gives the window a size and the display a DPI, in a pass where no time passes.
    void OpenWindow(uint32_t width = 1024, uint32_t height = 768, uint32_t dpi = 96);
    // Runs f with the context active, as code inside a pass would.
    void InContext(const std::function<void()>& f);
    // Moves the mouse as the window's events bring it, to the middle of frameId (0: outside every frame), and
    // runs a pass of ms so that the mouse focus follows. The hit test keeps within every parent's rectangle:
    // the frame's ancestors must be laid out under the root.
    void PointAt(uint32_t frameId, uint32_t ms = 16);

    // A frame under parent (0: the root) whose chain starts with the recording class cls.
    uint32_t Create(uint32_t parent = 0, uint32_t style = 0, uint32_t code = 0, const wchar* name = nullptr,
                    unsigned cls = 0, uintptr_t createParam = 0);
    // When class cls of frameId (0: the registry messages) receives msgId, runs action after logging; an
    // empty action removes the one set before.
    void On(uint32_t frameId, unsigned msgId, FrameAction action, unsigned cls = 0);
    // Class cls names base (a recording class, or FRAME_TEST_CLASSES for none) as its base, with flags and
    // the base's create parameter (0 passes its own on).
    void SetBase(unsigned cls, unsigned base, uint32_t flags = 0, uintptr_t createParam = 0);
    // Logs "#<step>" as each step of a rendered frame ends, after "dev:<call>" for the device calls made
    // since the last entry.
    void TraceSteps();

    // The log since the last look, joined with ", ".
    std::string Log();
    void LogClear();
    // The device calls made since the last look, by name, joined with spaces.
    std::string DeviceLog();

    CFakeTick m_tick{30000};
    HGrDevice m_device = nullptr;
    // The texture files: what a test puts there, and for any other name a white 32 x 32 image.
    CGrTestFiles m_files;
    EventContext* m_context = nullptr;
};
