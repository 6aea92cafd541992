// UiCtlHandler.cpp: the handler base's dispatch of toolkit messages to its operations.
#include "Vq/Ui/UiCtlHandler.h"

// Turns one toolkit message into a virtual call on the handler object, then hands the same message
// to the class's base procedure, whose answer becomes the result. UiCtlInstance::Proc gets here
// through Deliver, once AnswerMsg has declined a class-defined message, and counts the running
// call in m_calls. The operations return nothing, so one that has an answer gives it through the
// result pointer, and none can keep a message from the base procedure.
int32_t UiCtlHandler::Dispatch(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_UPDATE:
        OnUpdate(msg);
        break;
    case FRAME_MSG_TIME_STEP:
        OnTimeStep(msg);
        break;
    case FRAME_MSG_DRAW_LAYER:
        OnDrawLayer(msg);
        break;
    case FRAME_MSG_CHAR:
        OnChar(msg);
        break;
    case FRAME_MSG_CLOSE_QUERY:
        OnCloseQuery((uint32_t*)result);
        break;
    case FRAME_MSG_CONTENT:
        OnContent(msg);
        break;
    case FRAME_MSG_CREATE:
        // OnCreate runs first, so OnCreateFlags can rely on whatever the handler set up there;
        // both get the same record.
        OnCreate(msg);
        OnCreateFlags(msg, hdr->classFlags);
        break;
    case FRAME_MSG_DESTROY:
        OnDestroy();
        break;
    case FRAME_MSG_ENABLE:
        OnEnable(msg);
        break;
    case FRAME_MSG_GAMEPAD_BUTTON:
        OnGamepadButton(msg, result);
        break;
    case FRAME_MSG_GAMEPAD_TARGET:
        OnGamepadTarget(msg, result);
        break;
    case FRAME_MSG_GET_INSETS:
        OnGetInsets(result);
        break;
    case FRAME_MSG_KEY_DOWN:
        OnKeyDown(msg);
        break;
    case FRAME_MSG_KEY_REMAP:
        OnKeyRemap();
        break;
    case FRAME_MSG_LANGUAGE:
        OnUiScale(msg);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(msg);
        break;
    case FRAME_MSG_MOUSE_HOVER:
        OnMouseHover(msg);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(msg);
        break;
    case FRAME_MSG_MOUSE_UP:
        OnMouseUp(msg);
        break;
    case FRAME_MSG_MOUSE_WHEEL:
        OnMouseWheel(msg);
        break;
    case FRAME_MSG_MOUSE_HWHEEL:
        OnMouseWheelH(msg);
        break;
    case FRAME_MSG_POSTED:
        OnFrameNet(msg);
        break;
    case FRAME_MSG_NOTIFY:
        OnNotify(msg);
        break;
    case FRAME_MSG_NOTIFY_SELF:
        OnNotifySelf(msg, result);
        break;
    case FRAME_MSG_RECT_CHANGED:
        OnRectChanged(msg);
        break;
    case FRAME_MSG_PREPARE:
        OnPrepare(msg);
        break;
    case FRAME_MSG_RENDER_3D:
        OnRender3D(msg);
        break;
    case FRAME_MSG_SHOW:
        OnShow(msg);
        break;
    case FRAME_MSG_LAYOUT:
        OnLayout(msg);
        break;
    case FRAME_MSG_MEASURE:
        OnMeasure(msg);
        break;
    case FRAME_MSG_TEXT_DECODED:
        OnTextDecoded(msg);
        break;
    case FRAME_MSG_TIMER:
        OnTimer(msg);
        break;
    default:
        break;
    }
    // An operation may have destroyed its frame by now. The object is still there, because the
    // binding frees it only once m_calls is back at zero, and this call reads no member of it.
    return FrameCallBaseProc(hdr, msg, result);
}
