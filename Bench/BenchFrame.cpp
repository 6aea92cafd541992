// BenchFrame.cpp: the frame system of the toolkit's benchmarks.
#include "Bench/BenchFrame.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrNull.h"

#include <cstdlib>

namespace {

// Started receives nothing from the constructor, so the device reaches it through this variable,
// which must be set before the context is created. Both variables are shared, so two systems
// cannot overlap.
HGrDevice s_device = nullptr;
EventContext* s_context = nullptr;

void Started(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(s_device);
}

// Puts the pair straight on the context's own queue, so s_context must be set; a refused push
// aborts instead of leaving the benchmark without its window.
void Post(unsigned id, uint32_t a, uint32_t b) {
    const uint32_t pair[2] = {a, b};
    if (s_context->postQueue.Push(id, sizeof(pair), pair, 0, nullptr) != EVT_PUSH_DONE) abort();
}

} // namespace

CBenchFrameSystem::CBenchFrameSystem(HGrDevice device) {
    s_device = device ? device : GrNullDeviceCreate();
    EvtTestReset();
    EvtTestSetHooks(EvtTestWindowlessHooks());
    EventContextCreate(Started, 0, nullptr, nullptr);
    EventScheduler(ExeGetMs(), 1);
    FrameComputeRootSize(1024, 768, 1.0f);
}

CBenchFrameSystem::~CBenchFrameSystem() {
    // The frame system goes down while its context still exists, then a scheduler turn handles the
    // quit. The device closes last because the frame system was started over it.
    FrameSystemShutdown();
    EventPostQuit();
    EventScheduler(ExeGetMs(), 1);
    s_context = nullptr;
    if (m_window) EvtOsTestReset();
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    PropContextSet(nullptr);
    HandleClose(s_device);
    s_device = nullptr;
    DdiRecordClearCalls(); // the recording back end keeps every buffer; the next system starts empty
}

void CBenchFrameSystem::OpenWindow(uint32_t width, uint32_t height) {
    if (!s_context) abort();
    Post(EVENT_DPI, 96, 96);
    Post(EVENT_SIZE, width, height);
    EventScheduler(ExeGetMs(), 1);
    m_window = true;
}

void BenchFrameUseFixedAdvanceFont() {
    static const wchar* const NAMES[1] = {u"Absent glyphs"};
    // Characters below 0x20 fall outside this range.
    static const FrameFontRange RANGES[1] = {{0x20, 0xffff}};
    FrameFontTestReset();
    FrameFontRegister(0, 0, 0, 0, {7, 14}, 1, NAMES, RANGES, 0);
}
