// CtlImg.h: the picture controls: CtlImg shows a rectangle of a material at its natural size, stretched,
// fitted or cropped to its frame and maps points between frame units and image coordinates; CtlImageList
// shows one image of a frame image list. Both report the mouse messages that reach them to their parent.
#pragma once

#include "Engine/Frame/Frame.h"

// CtlImg styles; without any of the three the image is stretched over the whole frame.
enum : uint32_t {
    CTL_IMG_STYLE_CROP_CENTER = 0x2000, // fills the frame keeping the aspect, the excess cut on both sides
    CTL_IMG_STYLE_CROP_ORIGIN = 0x4000, // the same, the excess cut beyond the origin side (wins over CENTER)
    CTL_IMG_STYLE_FIT = 0x8000,         // the whole image inside the frame keeping the aspect, centred
};

// CtlImg's messages.
enum : unsigned {
    CTL_IMG_MSG_IMAGE_TO_FRAME = 85,     // msg: const MathVec2* {u, v}; result: MathVec2*
    CTL_IMG_MSG_FRAME_TO_IMAGE = 86,     // msg: const MathVec2* {x, y}; result: MathVec2*
    CTL_IMG_MSG_SET_IMAGE = 87,          // msg: const CtlImgDesc*
    CTL_IMG_MSG_SET_TEX_TRANSFORMS = 88, // msg: const CtlImgTexTransforms*
};

// Notifications of both controls to the parent.
enum : unsigned {
    CTL_IMG_NOTIFY_HOVER = 7,      // wparam: 1 entered, 0 left
    CTL_IMG_NOTIFY_MOUSE_DOWN = 8, // wparam: the const FrameMsgMouse*
    CTL_IMG_NOTIFY_DRAG_END = 9,   // wparam: FRAME_MSG_DRAG_END's argument
};

// Sets the image (also the create parameter, or null): the material (the control keeps a duplicate; null
// shows nothing), the image's rectangle in texture coordinates (extent and its top-left origin) and the
// image's natural size in frame units.
struct CtlImgDesc {
    HGrMaterial material;
    MathVec2 extent;
    MathVec2 origin;
    MathVec2 dims;
};

// A texture transform of the drawn image: stage's matrix is the basis {a, b, c} (rows, 4 floats each).
struct CtlImgTexTransform {
    uint32_t stage;
    float a[4], b[4], c[4];
};
struct CtlImgTexTransforms {
    uint32_t count;
    const CtlImgTexTransform* items;
};

// The frame procedure (no base).
int32_t CtlImgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Sets the image from a material; the old material's duplicate is closed. The gamepad cursor's overlay is
// set so.
void CtlImgSetImage(uint32_t frameId, HGrMaterial material, const MathVec2& dims, const MathVec2& extent,
                    const MathVec2& origin);
// Sets the image from a texture (null: none) and its rectangle from uvMin (top-left) to uvMax, in a material
// of its own: the setter the frame toolkit's gamepad cursor calls.
void CtlImgSetImage(uint32_t frameId, HGrTexture texture, const MathVec2& uvMin, const MathVec2& uvMax,
                    const MathVec2& size);
// Replaces the texture transforms applied to the drawn image with copies of count items.
void CtlImgSetTexTransforms(uint32_t frameId, uint32_t count, const CtlImgTexTransform* items);
// Image coordinates (0..1, v down) to frame units over the last drawn rectangle, and back; before the first
// draw every image point maps to the origin and every frame point to (0, 0).
MathVec2 CtlImgImageToFrame(uint32_t frameId, const MathVec2& imagePoint);
MathVec2 CtlImgFrameToImage(uint32_t frameId, const MathVec2& framePoint);

// ---- Image-list control ---------------------------------------------------------------------------------

enum : unsigned {
    CTL_IMAGELIST_MSG_GET_IMAGE = 85, // result: CtlImageListDesc*, its list a new duplicate or null
    CTL_IMAGELIST_MSG_GET_INDEX = 86, // result: int32_t*
    CTL_IMAGELIST_MSG_SET_INDEX = 87, // msg: the index (a list must be set)
    CTL_IMAGELIST_MSG_SET_IMAGE = 88, // msg: const CtlImageListDesc* (a list, asserted)
};

// The list and the image index (-1: none); also the create parameter, or null.
struct CtlImageListDesc {
    HFrameImageList imageList;
    int32_t imageIndex;
};

// The frame procedure (no base).
int32_t CtlImageListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The list (where imageList is not null: a new duplicate the caller closes, or null) and the index.
void CtlImageListGetImage(uint32_t frameId, HFrameImageList* imageList, int32_t* imageIndex);
int32_t CtlImageListGetIndex(uint32_t frameId);
void CtlImageListSetIndex(uint32_t frameId, int32_t imageIndex);
// The control keeps a duplicate of imageList (not null) and closes the old one.
void CtlImageListSetImage(uint32_t frameId, HFrameImageList imageList, int32_t imageIndex);
