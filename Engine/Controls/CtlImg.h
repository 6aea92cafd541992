// CtlImg.h: the image control: a frame that shows a rectangle of a texture.
#pragma once

#include "Engine/Frame/Frame.h"

// The control's own message: msg is a const CtlImgImage*; the control takes a reference on the texture.
constexpr unsigned CTL_IMG_MSG_SET_IMAGE = 87;

// What the control shows: the texture (null: nothing), the rectangle of it in texture coordinates (0..1,
// uvMin its top-left corner) and the image's size in frame units (kept; the drawing fills the frame, which
// its creator sizes).
struct CtlImgImage {
    HGrTexture texture;
    MathVec2 uvMin, uvMax;
    MathVec2 size;
};

// The control's frame procedure: keeps the image per frame (its instance word) from FRAME_MSG_CREATE to
// FRAME_MSG_DESTROY; on FRAME_MSG_CONTENT draws the texture rectangle stretched over the client rectangle in
// content layer 5 (nothing without a texture) and passes the message on, as every other message, to its
// base. The game thread.
int32_t CtlImgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Sends the control of frameId CTL_IMG_MSG_SET_IMAGE with these values; the previous texture's reference is
// released and layer 5 is redrawn at the next content update. A frame without the control ignores it. The
// game thread.
void CtlImgSetImage(uint32_t frameId, HGrTexture texture, const MathVec2& uvMin, const MathVec2& uvMax,
                    const MathVec2& size);
