// EventReplayFuzz.cpp: a recording of this build (its header and a start event) followed by arbitrary
// records, replayed into a small tree of frames that focus, register keys, drag, capture the mouse and
// take touches. Nothing may assert, read out of bounds or reach undefined behaviour, and the replay must end.
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Product.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

CPlatGamepadFake s_pads;

int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
        if (hdr->frameId % 3 == 0) FrameCaptureMouse(mouse->button);
        if (hdr->frameId % 3 == 1) {
            static const char DATA[] = "item";
            FrameDragBegin(id, mouse->button, mouse->button & 1, 7, DATA, sizeof(DATA));
        }
        FrameSetKeyFocus(id);
        break;
    }
    case FRAME_MSG_DRAG_QUERY:
        *((const FrameMsgDrag*)msg)->acceptWord = 1;
        break;
    case FRAME_MSG_TOUCH_DOWN:
        if (result) *(uint32_t*)result = 1;
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t Box(uint32_t parent, float x, float y, float w, float h, uint32_t style = 0) {
    const uint32_t frameId = FrameCreate(parent, style, 0, Proc, 0, nullptr);
    FrameSetRect(frameId, {x, y}, {w, h});
    return frameId;
}

void QuitHandler(const EventHdr*, const void*) {
    FrameSystemShutdown();
}

void StartHandler(const EventHdr*, const void*) {
    EventSetPlaybackUnpaced();
    FrameSystemInit(FuzzFrameDevice());
    EventRegisterHandler(EVENT_QUIT, QuitHandler, 0);
    const uint32_t window = Box(0, 50, 50, 700, 600, FRAME_STYLE_POPUP);
    const uint32_t edit = Box(window, 20, 100, 300, 40);
    Box(window, 20, 20, 100, 40);
    Box(window, 400, 20, 80, 80);
    const uint32_t target = Box(window, 400, 200, 80, 80);
    const uint32_t view = Box(0, 800, 50, 200, 200);
    Box(view, 10, 10, 50, 50);
    FrameSetKeyFocus(edit);
    FrameRegisterChars(edit, FRAME_KEY_REPEAT);
    FrameRegisterKey(view, 36, 0);
    FrameRegisterKey(view, 'A', FRAME_KEY_PREFERRED | FRAME_KEY_CTRL);
    FrameSetMouseMask(target, FRAME_MOUSE_DRAG | FRAME_MOUSE_WHEEL, 0);
    FrameSetTouchMask(view, FRAME_TOUCH_TAKES | FRAME_TOUCH_MULTI, 0);
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) out->push_back((uint8_t)(value >> (8 * i)));
}

} // namespace

int EventReplayFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // The header of this build and the start event; the input supplies every record after them.
    std::vector<uint8_t> recording = {'r', 't', 'v', 'e'};
    Put32(&recording, ExeGetBuildNumber());
    recording.insert(recording.end(), {EVENT_START | EVT_RECORD_SOURCE, 16, 0});
    Put32(&recording, 0);
    Put32(&recording, 0x01D00000);
    Put32(&recording, 1000);
    Put32(&recording, 0);
    recording.insert(recording.end(), data, data + size);

    s_pads = CPlatGamepadFake();
    PlatGamepadSetFake(&s_pads);
    FuzzFrameOpen();
    EvtContextCreatePlayback(StartHandler,
                             EvtReaderCreateMemory(recording.data(), (unsigned)recording.size()));
    // Each pass replays at least one record unless a recorded signal holds the replay; then it is ended.
    for (size_t pass = 0; pass < size + 4 && EvtTestContextCount(); ++pass) {
        PlatClockFakeAdvance(16);
        EventScheduler(ExeGetMs(), 1);
    }
    EventPostQuit();
    for (unsigned i = 0; i < 4 && EvtTestContextCount(); ++i) {
        PlatClockFakeAdvance(1);
        EventScheduler(ExeGetMs(), 1);
    }
    if (EvtTestContextCount()) {
        fprintf(stderr, "EventReplayFuzz: the replay did not end\n");
        abort();
    }
    FrameSystemShutdown(); // when the start never ran the quit handler, nothing is left to do
    FuzzFrameClose();
    PlatGamepadSetFake(nullptr);
    return 0;
}
