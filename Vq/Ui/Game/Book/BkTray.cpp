// BkTray.cpp: the page tray (book type 2).
#include "Vq/Ui/Game/Book/BkLocal.h"

#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

class BkTray : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override { BkArtLoad(BK_ART_SET_TRAY); }
};

} // namespace

int32_t BkTrayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkTray>::Proc(hdr, msg, result);
}
