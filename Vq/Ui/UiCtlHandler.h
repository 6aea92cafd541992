// UiCtlHandler.h: handler objects of game windows: the base class whose operations receive a frame class's
// toolkit messages, and the binding that gives every frame of such a class its own handler object.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <cstddef>
#include <new>

template <class T> class UiCtlInstance;

// The base of every handler class. Each operation receives one toolkit message of the frame the object is
// bound to; "record" is the message's msg argument, "result" its result pointer. Every default does nothing.
// Broadcasts (UPDATE, TIME_STEP, KEY_REMAP, LANGUAGE, POSTED, PREPARE) arrive only after the frame
// subscribed to them with FrameSubscribeMsg, which a handler does in OnCreate.
class UiCtlHandler {
public:
    UiCtlHandler() = default;
    UiCtlHandler(const UiCtlHandler&) = delete;
    UiCtlHandler& operator=(const UiCtlHandler&) = delete;
    virtual ~UiCtlHandler() = default;

    virtual void OnUpdate(uintptr_t /*record*/) {}     // FRAME_MSG_UPDATE (broadcast)
    virtual void OnTimeStep(uintptr_t /*record*/) {}   // FRAME_MSG_TIME_STEP (broadcast)
    virtual void OnDrawLayer(uintptr_t /*record*/) {}  // FRAME_MSG_DRAW_LAYER
    virtual void OnChar(uintptr_t /*record*/) {}       // FRAME_MSG_CHAR
    virtual void OnCloseQuery(uint32_t* /*refuse*/) {} // FRAME_MSG_CLOSE_QUERY: nonzero keeps the frame
    virtual void OnContent(uintptr_t /*record*/) {}    // FRAME_MSG_CONTENT
    virtual void OnCreateFlags(uintptr_t /*record*/, uint32_t /*classFlags*/) {} // FRAME_MSG_CREATE, second
    virtual void OnCreate(uintptr_t /*record*/) {} // FRAME_MSG_CREATE, first: uintptr_t* create param
    virtual void OnDestroy() {}                    // FRAME_MSG_DESTROY, the object still bound
    virtual void OnEnable(uintptr_t /*record*/) {} // FRAME_MSG_ENABLE
    virtual void OnGamepadButton(uintptr_t /*record*/, void* /*result*/) {} // FRAME_MSG_GAMEPAD_BUTTON
    virtual void OnGamepadTarget(uintptr_t /*record*/, void* /*result*/) {} // FRAME_MSG_GAMEPAD_TARGET
    virtual void OnGetInsets(void* /*result*/) {}       // FRAME_MSG_GET_INSETS: MathRect* of insets
    virtual void OnKeyDown(uintptr_t /*record*/) {}     // FRAME_MSG_KEY_DOWN
    virtual void OnKeyRemap() {}                        // FRAME_MSG_KEY_REMAP (broadcast)
    virtual void OnUiScale(uintptr_t /*record*/) {}     // FRAME_MSG_LANGUAGE (broadcast, 76)
    virtual void OnMouseDown(uintptr_t /*record*/) {}   // FRAME_MSG_MOUSE_DOWN
    virtual void OnMouseHover(uintptr_t /*record*/) {}  // FRAME_MSG_MOUSE_HOVER
    virtual void OnMouseMove(uintptr_t /*record*/) {}   // FRAME_MSG_MOUSE_MOVE
    virtual void OnMouseUp(uintptr_t /*record*/) {}     // FRAME_MSG_MOUSE_UP
    virtual void OnMouseWheel(uintptr_t /*record*/) {}  // FRAME_MSG_MOUSE_WHEEL
    virtual void OnMouseWheelH(uintptr_t /*record*/) {} // FRAME_MSG_MOUSE_HWHEEL
    virtual void OnFrameNet(uintptr_t /*record*/) {}    // FRAME_MSG_POSTED (broadcast)
    virtual void OnNotify(uintptr_t /*record*/) {}      // FRAME_MSG_NOTIFY: FrameNotifyRecord*
    virtual void OnNotifySelf(uintptr_t /*record*/, void* /*result*/) {} // FRAME_MSG_NOTIFY_SELF
    virtual void OnRectChanged(uintptr_t /*record*/) {}                  // FRAME_MSG_RECT_CHANGED
    virtual void OnPrepare(uintptr_t /*record*/) {}                      // FRAME_MSG_PREPARE (broadcast)
    virtual void OnRender3D(uintptr_t /*record*/) {}                     // FRAME_MSG_RENDER_3D
    virtual void OnShow(uintptr_t /*record*/) {}                         // FRAME_MSG_SHOW
    virtual void OnLayout(uintptr_t /*record*/) {}                       // FRAME_MSG_LAYOUT
    virtual void OnMeasure(uintptr_t /*record*/) {}                      // FRAME_MSG_MEASURE
    virtual void OnTextDecoded(uintptr_t /*record*/) {}                  // FRAME_MSG_TEXT_DECODED
    virtual void OnTimer(uintptr_t /*record*/) {}                        // FRAME_MSG_TIMER: FrameMsgTimer*

    // Calls the operation hdr->msgId maps to (none for any other id, toolkit or class-defined), then always
    // FrameCallBaseProc with the same arguments; returns the base procedure's answer. Game thread only.
    int32_t Dispatch(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

    // Hooks a handler class may hide with its own, found by the binding at compile time.
    // FRAME_MSG_CLASS_CREATE, before any object exists: a class standing on a base procedure names it here.
    static void ClassCreate(FrameClassCreate* /*record*/) {}
    // A class-defined message (FRAME_MSG_EX or more, the UI's messages included): true when the class
    // answered it, with *answer the procedure's result; such a message reaches neither Dispatch nor the base.
    bool AnswerMsg(const FrameMsgHdr* /*hdr*/, uintptr_t /*msg*/, void* /*result*/, int32_t* /*answer*/) {
        return false;
    }

    uint32_t frameId = 0; // the bound frame; set by the binding before OnCreate

private:
    template <class T> friend class UiCtlInstance;
    // Why: an operation may destroy its own frame (a dialog closing itself in OnNotify); the object then
    // lives on, unbound, until the outermost call of the frame procedure on it has returned.
    unsigned m_calls = 0;
    bool m_unbound = false;
};

// The binding of handler class T (derived from UiCtlHandler, default-constructible): Proc is the frame
// procedure passed to FrameCreate or FrameAddClass. It makes a T at FRAME_MSG_CREATE in the class's instance
// word, routes every message through T's hooks and Dispatch, and deletes the object at FRAME_MSG_DESTROY,
// or after the outermost running call on it returns. Messages while no object is bound do nothing.
template <class T> class UiCtlInstance {
public:
    // The object bound in hdr's instance word; asserts "hdr.param" and "ptr" when there is none.
    static T* Get(const FrameMsgHdr* hdr) {
        if (!hdr->param) ASSERT_TEXT("hdr.param");
        if (!*hdr->param) ASSERT_TEXT("ptr");
        return (T*)*hdr->param;
    }

    static int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
            T::ClassCreate((FrameClassCreate*)msg);
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_CREATE) Bind(hdr);
        T* handler = hdr->param ? (T*)*hdr->param : nullptr;
        if (!handler) return 0;
        ++handler->m_calls;
        const int32_t answer = Deliver(handler, hdr, msg, result);
        // The toolkit is taking the chain down right now, so the instance word is still there.
        if (hdr->msgId == FRAME_MSG_DESTROY) Unbind(hdr);
        // Why: after any other call the frame may be gone with its instance word: only the object is read.
        if (--handler->m_calls == 0 && handler->m_unbound) Free(handler);
        return answer;
    }

private:
    static_assert(alignof(T) <= alignof(std::max_align_t), "MemAlloc aligns to max_align_t only");

    static void Bind(const FrameMsgHdr* hdr) {
        if (!hdr->param) ASSERT_TEXT("hdr.param");
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        T* handler = new (MEM_ALLOC(sizeof(T))) T();
        *hdr->param = (uintptr_t)handler;
        Get(hdr)->frameId = hdr->frameId;
    }
    static int32_t Deliver(T* handler, const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        int32_t answer = 0;
        if (hdr->msgId >= FRAME_MSG_EX && handler->AnswerMsg(hdr, msg, result, &answer)) return answer;
        return handler->Dispatch(hdr, msg, result);
    }
    static void Unbind(const FrameMsgHdr* hdr) {
        Get(hdr)->m_unbound = true;
        *hdr->param = 0;
    }
    static void Free(T* handler) {
        handler->~T();
        MemFree(handler);
    }
};
