// CtlImg.cpp: the image control's frame procedure, which draws its texture rectangle over the frame, and
// its setter.
#include "Engine/Controls/CtlImg.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"

namespace {

constexpr unsigned IMAGE_LAYER = 5;
constexpr uint32_t MATERIAL_FLAGS = 0x20003e0;
constexpr int32_t MATERIAL_SORT_ORDER = 0;

// The texture rectangle stretched over the client rectangle, in the image layer.
void Draw(uint32_t frameId, const CtlImgImage& image, const FrameMsgContent& content) {
    if (!image.texture || !(content.layerMask & (1u << IMAGE_LAYER))) return;
    const uint32_t operation = 0, layerFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &image.texture, &operation, &layerFlags, 0, 0, MATERIAL_FLAGS,
                                            MATERIAL_SORT_ORDER);
    FrameContentAddMaterial(frameId, content.client, material, image.uvMin, image.uvMax, IMAGE_LAYER,
                            nullptr);
    HandleClose(material);
}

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
        if (image) {
            SetImage(image, *(const CtlImgImage*)msg);
            FrameContentInvalidateLayers(hdr->frameId, 1u << IMAGE_LAYER);
        }
        return 0;
    case FRAME_MSG_CONTENT:
        if (image) Draw(hdr->frameId, *image, *(const FrameMsgContent*)msg);
        return FrameCallBaseProc(hdr, msg, result);
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

void CtlImgSetImage(uint32_t frameId, HGrTexture texture, const MathVec2& uvMin, const MathVec2& uvMax,
                    const MathVec2& size) {
    const CtlImgImage image = {texture, uvMin, uvMax, size};
    FrameSendMsg(frameId, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&image, nullptr);
}

// Why: registered before main, so the toolkit's gamepad cursor finds the control in every program that links
// this library. Engine/Controls's link options name this symbol, so the linker keeps this file in every such
// program.
extern "C" const bool CtlImgRegistered;
const bool CtlImgRegistered = (FrameRegisterImageControl({CtlImgProc, CtlImgSetImage}), true);
