// CtlImg.cpp: the image control (a material rectangle stretched, fitted or cropped to its frame, with point
// mapping over where it was drawn) and the image-list control, and their setters.
#include "Engine/Controls/CtlImg.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrModel.h"

#include <vector>

namespace {

// Implements two controls that fill a frame with a picture: one draws a material, the other an
// entry of an image list. Each keeps its state in the frame's instance word from create to destroy
// and owns a duplicated handle to what it shows. The public functions wrap their arguments in a
// message, and the procedures do the work. For the material control, drawing also records where
// the whole image lay, and the two point-mapping messages depend on that record. Both controls
// turn mouse messages into notifications to the parent.
constexpr unsigned IMG_LAYER = 5;
constexpr uint32_t IMG_MATERIAL_FLAGS = 0x20003e0;
constexpr int32_t MATERIAL_SORT_ORDER = 0;
constexpr uint32_t IMG_MOUSE_MASK_ALL = 0xffffffffu;

// Created zeroed, so the material starts as null and the drawn rectangle is empty until the first
// draw.
struct ImgState {
    MathVec2 dims;
    MathRect drawn; // where the whole image lay at the last draw, frame units
    // A reference of the control's own, closed when the image is replaced or the control is
    // destroyed.
    HGrMaterial material;
    // Size of the image's part of the texture, in texture coordinates; origin is the corner it
    // starts from, so origin + extent is the far corner.
    MathVec2 extent;
    MathVec2 origin;
    // Not touched by a change of image: the transforms stay in force until they are set again.
    std::vector<CtlImgTexTransform> transforms;
};

// A null material is allowed and leaves the control with nothing to draw.
void SetImage(uint32_t frameId, ImgState* state, const CtlImgDesc& desc) {
    // The new reference first: the same material set again must not be released in between.
    HGrMaterial material = desc.material ? HandleCast<HGrMaterial>(HandleDuplicate(desc.material)) : nullptr;
    HandleCloseIfValid(state->material);
    state->material = material;
    state->extent = desc.extent;
    state->origin = desc.origin;
    state->dims = desc.dims;
    FrameContentInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

// The natural size, shrunk (never enlarged) to fit the available size with its aspect kept.
MathVec2 MeasureImage(const MathVec2& dims, float availW, float availH) {
    const float height = availW < dims.x ? availW / dims.x * dims.y : dims.y;
    const float width = availW < dims.x ? availW : dims.x;
    if (availH >= height) return {width, height};
    return {width * (availH / height), availH};
}

// The quad, its texture rectangle and where the whole image lies, for the frame's size and style.
struct Placement {
    MathRect quad;
    MathVec2 extent, origin;
    MathRect drawn;
};
// Without a style bit the image is stretched over the frame. Cropping keeps the full quad and
// narrows the texture rectangle, while fitting keeps the texture and shrinks the quad. Cropping
// wins over fitting when both are set, and cropping from the origin wins over cropping round the
// centre.
Placement Place(const ImgState& state, uint32_t styles, float width, float height) {
    const MathRect frame = {0, 0, width, height};
    Placement place = {frame, state.extent, state.origin, frame};
    const float imageAspect = state.dims.x / state.dims.y, frameAspect = width / height;
    if (styles & (CTL_IMG_STYLE_CROP_CENTER | CTL_IMG_STYLE_CROP_ORIGIN)) {
        // The share of the image that stays visible along each axis: an image of 200 x 100 in a
        // frame of 100 x 100 gives 0.5 and 1, so half its width shows.
        const MathVec2 scale = imageAspect >= frameAspect ? MathVec2{frameAspect / imageAspect, 1}
                                                          : MathVec2{1, imageAspect / frameAspect};
        // The size the uncropped image would have at this scale, 200 x 100 in that example. The
        // drawn rectangle uses it and may reach outside the frame, so that point mapping still
        // covers the hidden parts.
        const MathVec2 full = {width / scale.x, height / scale.y};
        place.extent = {state.extent.x * scale.x, state.extent.y * scale.y};
        if (styles & CTL_IMG_STYLE_CROP_ORIGIN) {
            place.drawn = {0, 0, full.x, full.y};
        } else {
            // Centred, the example lies from -50 to 150 across, and with a texture running from 0
            // to 1 the visible part is 0.25 to 0.75.
            const MathVec2 corner = {-(full.x - width) / 2, -(full.y - height) / 2};
            place.drawn = {corner.x, corner.y, corner.x + full.x, corner.y + full.y};
            place.origin = {state.origin.x + state.extent.x * 0.5f * (1 - scale.x),
                            state.origin.y + state.extent.y * 0.5f * (1 - scale.y)};
        }
    } else if (styles & CTL_IMG_STYLE_FIT) {
        // Here the scale shrinks the quad instead: the same image and frame give 1 and 0.5, so the
        // picture covers 25 to 75 vertically and leaves a band on either side.
        const MathVec2 scale = imageAspect >= frameAspect ? MathVec2{1, frameAspect / imageAspect}
                                                          : MathVec2{imageAspect / frameAspect, 1};
        const MathVec2 corner = {width * 0.5f * (1 - scale.x), height * 0.5f * (1 - scale.y)};
        place.drawn = {corner.x, corner.y, corner.x + width * scale.x, corner.y + height * scale.y};
        place.quad = place.drawn;
    }
    return place;
}

// Adds the image's quad to the content and remembers its placement for the mapping messages. With
// no material, or when its layer is not being rebuilt, the earlier placement stays.
void DrawImage(const FrameMsgHdr* hdr, ImgState* state, const FrameMsgContent& content) {
    if (!state->material || !(content.layerMask & (1u << IMG_LAYER))) return;
    FrameInvalidateSize(hdr->frameId);
    const Placement place = Place(*state, hdr->styles, content.width, content.height);
    state->drawn = place.drawn;
    const MathVec2 end = {place.origin.x + place.extent.x, place.origin.y + place.extent.y};
    HGrModel model = nullptr;
    // The model is asked for only when there are texture transforms to put on it.
    FrameContentAddMaterial(hdr->frameId, place.quad, state->material, place.origin, end, IMG_LAYER,
                            state->transforms.empty() ? nullptr : &model);
    if (!model) return;
    for (const CtlImgTexTransform& item : state->transforms) {
        // The texture transform is shared working state, so each item starts from identity;
        // otherwise one stage's basis would be multiplied onto the next one's.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiplyBasis(GR_TRANSFORM_TEXTURE, item.a, item.b, item.c);
        GrModelSetTextureTransform(model, item.stage);
    }
    HandleClose(model); // the content layer holds its own reference
}

// The mouse messages that still reach the control (its creator may set mask bits again) go to the parent.
bool NotifyMouse(const FrameMsgHdr* hdr, uintptr_t msg) {
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        FrameNotify(hdr->frameId, CTL_IMG_NOTIFY_MOUSE_DOWN, msg, 0);
        return true;
    case FRAME_MSG_MOUSE_HOVER:
        FrameNotify(hdr->frameId, CTL_IMG_NOTIFY_HOVER, msg, 0);
        return true;
    case FRAME_MSG_DRAG_END:
        FrameNotify(hdr->frameId, CTL_IMG_NOTIFY_DRAG_END, msg, 0);
        return true;
    default:
        return false;
    }
}

// The list handle is the control's own reference. An index of -1 means no image, and nothing is
// then drawn or measured here.
struct ImageListState {
    uint32_t frameId;
    HFrameImageList imageList;
    int32_t imageIndex;
};

// Needs a list: unlike the material control, this one cannot be emptied by passing null. The new
// reference is taken before the old one is closed, so setting the same list again keeps it alive.
void SetImageList(ImageListState* state, const CtlImageListDesc& desc) {
    if (!desc.imageList) ASSERT_TEXT("image.imageList");
    HFrameImageList list = HandleCast<HFrameImageList>(HandleDuplicate(desc.imageList));
    HandleCloseIfValid(state->imageList);
    state->imageList = list;
    state->imageIndex = desc.imageIndex;
    FrameContentInvalidateLayers(state->frameId, 1u << IMG_LAYER);
}

} // namespace

int32_t CtlImgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The registry messages come without an instance word.
    ImgState* state = hdr->param ? (ImgState*)*hdr->param : nullptr;
    if (NotifyMouse(hdr, msg)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        state = new ImgState{};
        *hdr->param = (uintptr_t)state;
        // Clears every mouse bit, so by default the control takes no mouse messages and
        // NotifyMouse has nothing to report.
        FrameSetMouseMask(hdr->frameId, 0, IMG_MOUSE_MASK_ALL);
        // The message argument points to the create parameter, which in turn points to an optional
        // description; null creates an empty control.
        if (const CtlImgDesc* desc = (const CtlImgDesc*)*(const uintptr_t*)msg)
            SetImage(hdr->frameId, state, *desc);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        if (state) {
            HandleCloseIfValid(state->material);
            delete state;
            *hdr->param = 0;
        }
        return FrameCallBaseProc(hdr, msg, result);
    case CTL_IMG_MSG_IMAGE_TO_FRAME: {
        // Mapping goes by the last draw, so the rectangle has to be a proper one before a point
        // can be placed in it.
        if (!MathRectIsValid(state->drawn)) ASSERT_TEXT("MathRectIsValid(rect)");
        const MathVec2 point = *(const MathVec2*)msg;
        // Image points run from 0 to 1 with y downwards, while frame y grows upwards, hence the 1
        // - y. With the image drawn at x 0 to 100 and y 25 to 75, the point (0.5, 0) maps to (50,
        // 75), the middle of the top edge.
        const MathRect& rect = state->drawn;
        *(MathVec2*)result = {rect.x0 + point.x * (rect.x1 - rect.x0),
                              (1 - point.y) * (rect.y1 - rect.y0) + rect.y0};
        return 0;
    }
    case CTL_IMG_MSG_FRAME_TO_IMAGE: {
        const MathVec2 point = *(const MathVec2*)msg;
        const MathRect& rect = state->drawn;
        // The inverse mapping: (50, 75) in the same rectangle gives (0.5, 0) again. An empty
        // rectangle, as before the first draw, answers (0, 0) instead of dividing by zero.
        const float width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
        *(MathVec2*)result = width == 0 || height == 0
                                 ? MathVec2{0, 0}
                                 : MathVec2{(point.x - rect.x0) / width, 1 - (point.y - rect.y0) / height};
        return 0;
    }
    case CTL_IMG_MSG_SET_IMAGE:
        if (!state) ASSERT_TEXT("prop");
        SetImage(hdr->frameId, state, *(const CtlImgDesc*)msg);
        return 0;
    case CTL_IMG_MSG_SET_TEX_TRANSFORMS: {
        if (!state) ASSERT_TEXT("prop");
        const CtlImgTexTransforms& list = *(const CtlImgTexTransforms*)msg;
        // Copies the items, so the caller's array need not outlive the call; a count of 0 removes
        // all transforms.
        state->transforms.assign(list.items, list.items + list.count);
        FrameContentInvalidate(hdr->frameId);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        // Without positive dimensions the result is left as the sender set it. The check also
        // keeps MeasureImage from dividing by zero.
        if (state && state->dims.x > 0 && state->dims.y > 0)
            *measure->result = MeasureImage(state->dims, measure->width, measure->height);
        return 0;
    }
    case FRAME_MSG_CONTENT:
        if (state) DrawImage(hdr, state, *(const FrameMsgContent*)msg);
        return FrameCallBaseProc(hdr, msg, result);
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

void CtlImgSetImage(uint32_t frameId, HGrMaterial material, const MathVec2& dims, const MathVec2& extent,
                    const MathVec2& origin) {
    // The description's order differs from the parameters': extent and origin come before dims.
    // All three have the same type, so the compiler would not notice a mix-up.
    const CtlImgDesc desc = {material, extent, origin, dims};
    FrameSendMsg(frameId, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
}

void CtlImgSetTexTransforms(uint32_t frameId, uint32_t count, const CtlImgTexTransform* items) {
    const CtlImgTexTransforms list = {count, items};
    FrameSendMsg(frameId, CTL_IMG_MSG_SET_TEX_TRANSFORMS, (uintptr_t)&list, nullptr);
}

// Wraps the texture in a material with a single texture and uses the overload above. A null
// texture makes no material and so clears the image.
void CtlImgSetImage(uint32_t frameId, HGrTexture texture, const MathVec2& uvMin, const MathVec2& uvMax,
                    const MathVec2& size) {
    HGrMaterial material = nullptr;
    if (texture) {
        const uint32_t operation = 0, layerFlags = 0;
        material = GrMaterialCreate(1, &texture, &operation, &layerFlags, 0, 0, IMG_MATERIAL_FLAGS,
                                    MATERIAL_SORT_ORDER);
    }
    // The corners become origin and extent: from (0.25, 0) to (0.75, 1) gives an extent of (0.5,
    // 1).
    CtlImgSetImage(frameId, material, size, {uvMax.x - uvMin.x, uvMax.y - uvMin.y}, uvMin);
    // The control took its own reference during the call, so the one created here has to be
    // released.
    HandleCloseIfValid(material);
}

// Takes a point in image units, 0 to 1, and is meaningful once the image has been drawn; the
// result follows the last drawn placement, not a pending one.
MathVec2 CtlImgImageToFrame(uint32_t frameId, const MathVec2& imagePoint) {
    MathVec2 point = {0, 0};
    FrameSendMsg(frameId, CTL_IMG_MSG_IMAGE_TO_FRAME, (uintptr_t)&imagePoint, &point);
    return point;
}

MathVec2 CtlImgFrameToImage(uint32_t frameId, const MathVec2& framePoint) {
    MathVec2 point = {0, 0};
    FrameSendMsg(frameId, CTL_IMG_MSG_FRAME_TO_IMAGE, (uintptr_t)&framePoint, &point);
    return point;
}

// Unlike CtlImgProc, passes every message on to the base procedure after its own handling, mouse
// messages included.
int32_t CtlImageListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    ImageListState* state = hdr->param ? (ImageListState*)*hdr->param : nullptr;
    if (NotifyMouse(hdr, msg)) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (state) ASSERT_TEXT("!obj");
        state = new ImageListState{hdr->frameId, nullptr, -1};
        *hdr->param = (uintptr_t)state;
        FrameSetMouseMask(hdr->frameId, 0, IMG_MOUSE_MASK_ALL);
        if (const CtlImageListDesc* desc = (const CtlImageListDesc*)*(const uintptr_t*)msg)
            SetImageList(state, *desc);
        break;
    case FRAME_MSG_DESTROY:
        if (!state) ASSERT_TEXT("obj");
        HandleCloseIfValid(state->imageList);
        delete state;
        *hdr->param = 0;
        break;
    case CTL_IMAGELIST_MSG_GET_IMAGE: {
        if (!result) ASSERT_TEXT("image");
        CtlImageListDesc* out = (CtlImageListDesc*)result;
        // Hands out a new reference, which the receiver must close.
        out->imageList =
            state->imageList ? HandleCast<HFrameImageList>(HandleDuplicate(state->imageList)) : nullptr;
        out->imageIndex = state->imageIndex;
        break;
    }
    case CTL_IMAGELIST_MSG_GET_INDEX:
        if (!result) ASSERT_TEXT("imageIndex");
        *(int32_t*)result = state->imageIndex;
        break;
    case CTL_IMAGELIST_MSG_SET_INDEX:
        // An index means nothing without a list, so a list must have been set first.
        if (!state->imageList) ASSERT_TEXT("m_imageList");
        // The index travels in the message word itself, and the cast back to 32 bits restores a
        // negative value such as -1.
        state->imageIndex = (int32_t)msg;
        FrameContentInvalidateLayers(hdr->frameId, 1u << IMG_LAYER);
        break;
    case CTL_IMAGELIST_MSG_SET_IMAGE:
        SetImageList(state, *(const CtlImageListDesc*)msg);
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        // Excluding -1 here is what makes the cast to unsigned below valid.
        if (state && state->imageList && state->imageIndex != -1 && (content->layerMask & (1u << IMG_LAYER)))
            FrameContentAddImage(hdr->frameId, {0, 0, content->width, content->height}, state->imageList,
                                 (unsigned)state->imageIndex, IMG_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE:
        if (state && state->imageList && state->imageIndex != -1)
            FrameImageListGetImageDims(((const FrameMsgMeasure*)msg)->result, state->imageList);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Either output may be null. When the caller takes the list, it owns the reference it receives and
// must close it.
void CtlImageListGetImage(uint32_t frameId, HFrameImageList* imageList, int32_t* imageIndex) {
    CtlImageListDesc image = {nullptr, -1};
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_GET_IMAGE, 0, &image);
    if (imageList)
        *imageList = image.imageList;
    else
        HandleCloseIfValid(image.imageList);
    if (imageIndex) *imageIndex = image.imageIndex;
}

int32_t CtlImageListGetIndex(uint32_t frameId) {
    // Stays -1, the value for no image, if nothing answers the message.
    int32_t index = -1;
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_GET_INDEX, 0, &index);
    return index;
}

void CtlImageListSetIndex(uint32_t frameId, int32_t imageIndex) {
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_SET_INDEX, (uintptr_t)imageIndex, nullptr);
}

// imageList must not be null; the control duplicates it, so the caller keeps its own reference.
void CtlImageListSetImage(uint32_t frameId, HFrameImageList imageList, int32_t imageIndex) {
    const CtlImageListDesc desc = {imageList, imageIndex};
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
}

// Why: registered before main, so the toolkit's gamepad cursor finds the control in every program that links
// this library. Engine/Controls's link options name this symbol, so the linker keeps this file in every such
// program.
extern "C" const bool CtlImgRegistered;
// The comma expression runs the registration for its effect and then yields true. CtlImgSetImage
// is named twice because it is overloaded: each place picks the version, material or texture, that
// matches its type.
const bool CtlImgRegistered = (FrameRegisterImageControl({CtlImgProc, CtlImgSetImage, CtlImgSetImage}), true);
