// UiAccountReauthStandIn.cpp: the re-authentication dialog until the account screens exist: an empty frame
// that records its creation; it never answers by itself.
#include "Vq/Ui/Account/UiAccountReauth.h"

#include "Base/Rtl/StandIn.h"

int32_t UiAccountReauthProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) StandInCall("UiAccountReauthProc", "style %#x", hdr->styles);
    return FrameCallBaseProc(hdr, msg, result);
}
