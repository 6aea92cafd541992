// GmViewStandIn.cpp: the least body of the game view: it logs its creation with the map's connect flags.
#include "Vq/Ui/Game/GmView.h"

#include "Base/Rtl/Log.h"

int32_t GmViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const uint32_t connectFlags = (uint32_t)*(const uintptr_t*)msg;
        FrameSetUserData(hdr->frameId, connectFlags);
        LogMsg(LOG_DEBUG, "GmViewProc: the game view (connect flags %u)", connectFlags);
    }
    return FrameCallBaseProc(hdr, msg, result);
}
