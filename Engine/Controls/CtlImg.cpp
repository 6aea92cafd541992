// CtlImg.cpp: the image control's frame procedure and its setter.
#include "Engine/Controls/CtlImg.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"

namespace {

void SetImage(CtlImgImage* image, const CtlImgImage& next) {
    // The new reference first: the same texture set again must not be released in between.
    HGrTexture texture = next.texture ? HandleCast<HGrTexture>(HandleDuplicate(next.texture)) : nullptr;
    HandleCloseIfValid(image->texture);
    *image = next;
    image->texture = texture;
}

} // namespace

int32_t CtlImgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The registry messages come without an instance word.
    CtlImgImage* image = hdr->param ? (CtlImgImage*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        *hdr->param = (uintptr_t) new CtlImgImage{nullptr, {0, 0}, {1, 1}, {0, 0}};
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        if (image) {
            HandleCloseIfValid(image->texture);
            delete image;
            *hdr->param = 0;
        }
        return FrameCallBaseProc(hdr, msg, result);
    case CTL_IMG_MSG_SET_IMAGE:
        if (!msg) ASSERT_TEXT("image");
        if (image) SetImage(image, *(const CtlImgImage*)msg);
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

void CtlImgSetImage(uint32_t frameId, HGrTexture texture, const MathVec2& uvMin, const MathVec2& uvMax,
                    const MathVec2& size) {
    const CtlImgImage image = {texture, uvMin, uvMax, size};
    FrameSendMsg(frameId, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&image, nullptr);
}
