// FrameInputFuzz.cpp: random operating-system input records through the event loop's translation and the
// frame toolkit's keys, mouse, touch and cursors into a fixed tree of frames that focus, register keys,
// drag, capture the mouse and take touches. Nothing may assert; no key may come up that did not go down,
// neither as an event nor at a frame; and after a lost capture no frame may hold a mouse button.
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

// The input being run, shown when a check fails: the program's crash handler ends the process before the
// fuzzer could save it.
const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

[[noreturn]] void Fail(const char* what, int line) {
    fprintf(stderr, "FrameInputFuzz: check failed at line %d: %s\ninput:", line, what);
    for (size_t i = 0; i < s_inputSize; ++i) fprintf(stderr, " %02x", s_input[i]);
    fprintf(stderr, "\n");
    abort();
}
#define Check(ok) ((ok) ? (void)0 : Fail(#ok, __LINE__))

// The keys each frame was sent FRAME_MSG_KEY_DOWN for and not yet FRAME_MSG_KEY_UP; the OS keys down as the
// key events say.
std::map<uint32_t, std::set<uint32_t>> s_frameKeys;
std::set<uint32_t> s_eventKeys;

// The tree's frames.
struct Tree {
    uint32_t window, button, edit, hotKeys, source, target, view, item, multi, doomed;
};
Tree s_tree;
EventContext* s_context = nullptr;
CPlatGamepadFake s_pads;

int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)msg;
        if (!key->repeat) s_frameKeys[id].insert(key->key);
        break;
    }
    case FRAME_MSG_KEY_UP: {
        const FrameMsgKey* key = (const FrameMsgKey*)msg;
        Check(s_frameKeys[id].erase(key->key) == 1);
        break;
    }
    case FRAME_MSG_DESTROY:
        s_frameKeys.erase(id);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
        if (id == s_tree.button) FrameCaptureMouse(mouse->button);
        if (id == s_tree.source) {
            static const char DATA[] = "item";
            FrameDragBegin(id, mouse->button, mouse->button & 1, 7, DATA, sizeof(DATA));
            if (mouse->button == 2) FrameCreateDragFrame(0, Proc, 0, {20, 20}, {5, 5});
        }
        if (id == s_tree.edit) FrameSetKeyFocus(id);
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        if (id == s_tree.doomed) FrameDestroy(id); // a frame that goes from its own handler
        if (id == s_tree.button) {
            const uint32_t menu = FrameCreate(s_tree.window, FRAME_STYLE_EPHEMERAL, 9, Proc, 0, nullptr);
            if (FrameIsValid(menu)) FrameSetRect(menu, {0, 0}, {100, 100});
        }
        break;
    case FRAME_MSG_DRAG_QUERY:
        *((const FrameMsgDrag*)msg)->acceptWord = 1;
        break;
    case FRAME_MSG_TOUCH_DOWN:
        if (id == s_tree.multi && result) *(uint32_t*)result = 1;
        break;
    case FRAME_MSG_KEY_FOCUS:
        if (msg == 0 && id == s_tree.hotKeys) FrameSetCursor(id, 2);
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

// The events as they are dispatched, checked before the toolkit sees them.
void KeyWatch(const EventHdr* hdr, const void* data) {
    EventKeyData key;
    Check(hdr->bytes == sizeof(key));
    memcpy(&key, data, sizeof(key));
    if (hdr->id == EVENT_KEY_DOWN)
        s_eventKeys.insert(key.key);
    else
        Check(s_eventKeys.erase(key.key) == 1);
}

void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    EventRegisterHandler(EVENT_KEY_DOWN, KeyWatch, 1);
    EventRegisterHandler(EVENT_KEY_UP, KeyWatch, 1);
    s_tree.window = Box(0, 50, 50, 700, 600, FRAME_STYLE_POPUP);
    s_tree.button = Box(s_tree.window, 20, 20, 100, 40);
    s_tree.edit = Box(s_tree.window, 20, 100, 300, 40);
    s_tree.hotKeys = Box(0, 800, 50, 200, 200);
    s_tree.source = Box(s_tree.window, 400, 20, 80, 80);
    s_tree.target = Box(s_tree.window, 400, 200, 80, 80);
    s_tree.view = Box(s_tree.window, 20, 200, 300, 250);
    s_tree.item = Box(s_tree.view, 10, 10, 50, 50);
    s_tree.multi = Box(0, 800, 300, 200, 200);
    s_tree.doomed = Box(0, 800, 550, 100, 100);
    FrameSetKeyFocus(s_tree.edit);
    FrameRegisterChars(s_tree.edit, FRAME_KEY_REPEAT);
    FrameRegisterKey(s_tree.hotKeys, 36, 0);
    FrameRegisterKey(s_tree.hotKeys, 'A', FRAME_KEY_PREFERRED | FRAME_KEY_CTRL);
    FrameRegisterKey(s_tree.hotKeys, 'P', FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(s_tree.hotKeys, 'B', FRAME_KEY_REPEAT);
    FrameRegisterKey(s_tree.hotKeys, 1000, 0);
    FrameRegisterKey(s_tree.hotKeys, 110, 0); // mouse button 3
    uint32_t remap[KEYS];
    for (unsigned i = 0; i < KEYS; ++i) remap[i] = i;
    remap[(unsigned)'Q'] = 1000;
    FrameSetKeyRemapTable(KEYS, remap);
    FrameSetMouseMask(s_tree.target, FRAME_MOUSE_DRAG | FRAME_MOUSE_WHEEL, 0);
    FrameSetTouchMask(s_tree.view, FRAME_TOUCH_TAKES, 0);
    FrameSetTouchMask(s_tree.multi, FRAME_TOUCH_TAKES | FRAME_TOUCH_MULTI, 0);
    FrameSetCursorArt(s_tree.multi, u"Hand.tex", {3, 3});
}

void Pass(uint32_t ms) {
    PlatClockFakeAdvance(ms);
    EventScheduler(ExeGetMs(), 1);
}

// With the mouse in its own mode, a lost capture leaves no frame holding a button.
void CheckNothingHeld() {
    if (FrameMouseGetInputMode() != FRAME_INPUT_MOUSE) return;
    for (uint32_t id = 1; id < 64; ++id)
        if (FrameIsValid(id)) Check(!FrameFromId(id)->mouse.m_buttonState);
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int16_t Short() { return (int16_t)(Byte() | Byte() << 8); }
};

OsMsg ReadMsg(Reader* in, uint8_t op) {
    OsMsg msg = {};
    msg.type = op % (OS_MSG_TOUCH_UP + 2); // one past the last type: unknown records too
    msg.x = in->Short() % 1100;
    msg.y = in->Short() % 800;
    const uint8_t a = in->Byte();
    // Mostly small values (keys, buttons, slots), sometimes ones far out of range.
    msg.a = (a & 0x80) ? 0xFFFFFF00u | a : a;
    const uint8_t b = in->Byte();
    msg.b = (b & 1) ? 0x4000 : b >> 1;
    const bool carriesData = msg.type == OS_MSG_IME_CAND_CHANGE || msg.type == OS_MSG_IME_CAND_OPEN ||
                             msg.type == OS_MSG_IME_READING || msg.type == OS_MSG_IME_COMPOSITION;
    if (carriesData && (b & 2)) {
        const unsigned bytes = in->Byte();
        uint8_t* block = (uint8_t*)MemAlloc(bytes ? bytes : 1, MEM_FLAG_ZERO, __FILE__, __LINE__);
        for (unsigned i = 0; i < bytes; ++i) block[i] = in->Byte();
        msg.data = block;
    }
    return msg;
}

} // namespace

int FrameInputFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    s_frameKeys.clear();
    s_eventKeys.clear();
    PlatGamepadSetFake(&s_pads);
    s_pads = CPlatGamepadFake();
    s_context = nullptr;
    FuzzFrameStart(StartHandler);
    EventContext* context = s_context;
    Check(context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_SIZE, 1024, 768, 0, 0, nullptr}, context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_DPI, 96, 96, 0, 0, nullptr}, context);
    Pass(16);

    Reader in = {data, size, 0};
    while (in.More()) {
        const uint8_t op = in.Byte();
        if (op >= 0xF8) {
            // A gamepad comes, goes or changes its buttons.
            const unsigned pad = op & 3;
            s_pads.connected[pad] = (op & 4) != 0;
            s_pads.states[pad].buttons = (uint16_t)(in.Byte() << 8 | in.Byte());
            continue;
        }
        if (op >= 0xF0) {
            Pass((op - 0xF0) * 100u);
            continue;
        }
        const OsMsg msg = ReadMsg(&in, op);
        EvtOsDispatchMsg(msg, context);
        if (msg.type == OS_MSG_CAPTURE_LOST) {
            Pass(16);
            CheckNothingHeld();
        }
    }
    Pass(16);
    EvtOsDispatchMsg(OsMsg{OS_MSG_CAPTURE_LOST, 0, 0, 0, 0, nullptr}, context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_ACTIVATE, 0, 0, 0, 0, nullptr}, context);
    Pass(16);
    CheckNothingHeld();
    Check(s_eventKeys.empty()); // the deactivation released every key

    FuzzFrameQuit();
    FuzzFrameClose();
    PlatGamepadSetFake(nullptr);
    return 0;
}
