// BkCipher.cpp: the cipher book (book type 1).
#include "Vq/Ui/Game/Book/BkLocal.h"

#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

class BkCipherBook : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override { BkArtLoad(BK_ART_SET_CIPHER); }
};

} // namespace

int32_t BkCipherBookProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<BkCipherBook>::Proc(hdr, msg, result);
}
