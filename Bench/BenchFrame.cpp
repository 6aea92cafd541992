// BenchFrame.cpp: the frame system of the toolkit's benchmarks.
#include "Bench/BenchFrame.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrNull.h"

namespace {

HGrDevice s_device = nullptr;

void Started(const EventHdr*, const void*) {
    FrameSystemInit(s_device);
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
    FrameSystemShutdown();
    EventPostQuit();
    EventScheduler(ExeGetMs(), 1);
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    PropContextSet(nullptr);
    HandleClose(s_device);
    s_device = nullptr;
    DdiRecordClearCalls(); // the recording back end keeps every buffer; the next system starts empty
}

void BenchFrameUseFixedAdvanceFont() {
    static const wchar* const NAMES[1] = {u"Absent glyphs"};
    static const FrameFontRange RANGES[1] = {{0x20, 0xffff}};
    FrameFontTestReset();
    FrameFontRegister(0, 0, 0, 0, {7, 14}, 1, NAMES, RANGES, 0);
}
