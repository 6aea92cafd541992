// CcFrameStandIn.cpp: the least body of character creation: it says it shows while it lives.
#include "Vq/Ui/CharCreate/CcFrame.h"

#include "Vq/Ui/UiMsg.h"

#include "Base/Rtl/Log.h"

int32_t CcFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LogMsg(LOG_DEBUG, "CcFrameProc: created");
        FrameSubscribeMsg(hdr->frameId, UI_MSG_CHAR_CREATE_LEAVE_QUERY);
        break;
    case UI_MSG_CHAR_CREATE_LEAVE_QUERY:
        if (msg && !FrameIsDestroying(hdr->frameId)) *(uint32_t*)msg = 1;
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
