// UiAccountScreensStandIn.cpp: the least bodies of the account screens and the store's in-game flag: each logs
// its creation and otherwise behaves as a plain frame; its notifications come from the player or a test.
#include "Vq/Ui/Account/UiAccountScreens.h"

#include "Base/Rtl/Log.h"

namespace {

uint32_t s_storeInGame;

int32_t UiAccountStandInProc(const char* name, const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) LogMsg(LOG_DEBUG, "%s: created (style 0x%x)", name, hdr->styles);
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

int32_t UiAccountEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiAccountStandInProc("UiAccountEditProc", hdr, msg, result);
}

void StoreSetInGame(uint32_t inGame) {
    s_storeInGame = inGame ? 1 : 0;
}

uint32_t StoreIsInGame() {
    return s_storeInGame;
}
