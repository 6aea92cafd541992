// UiCtlSkin.h: the game's look for the standard controls: the game button and the skins of the view, scroll
// bar, label, drop list and the drop list's popup, and the look word that switches a few skins between the
// normal look and the mobile interface's.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Look word bits.
constexpr uint32_t UI_CTL_LOOK_MOBILE = 0x2; // the mobile HUD is on

// Game button class flags (FrameSetClassFlags).
constexpr uint32_t UI_CTL_BTN_SECOND_LOOK = 0x1;
constexpr uint32_t UI_CTL_BTN_MIN_WIDTH_100 = 0x2;
constexpr uint32_t UI_CTL_BTN_MIN_WIDTH_120 = 0x4;

// Game button styles that only choose the body's art (the button's own styles stay the button's): with
// CTL_BTN_STYLE_NO_BOX the button is drawn with a body; KEYS | DEFAULT takes the default button's art, and
// ALT_ART the alternate art.
constexpr uint32_t UI_CTL_BTN_STYLE_ALT_ART = 0x8000;

// The colour of disabled and dimmed captions (ARGB).
constexpr uint32_t UI_CTL_SKIN_DIM_COLOUR = 0xffa0a0a0;

// Replaces the look bits of mask by those of value. The game thread.
void UiCtlSetLook(uint32_t value, uint32_t mask);
// True when every bit of bits is set in the look word.
bool UiCtlTestLook(uint32_t bits);

int32_t UiCtlBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlViewSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlScrollSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlTextSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlDropListSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlDropPopupSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the skins' sources share; only while the frame's content is being built.
// A nine-slice of art file artId (of artDims, corners a third of it) over rect into layer.
void UiCtlSkinAddGrid(uint32_t frameId, const MathRect& rect, uint32_t artId, const GrImageDims& artDims,
                      unsigned layer, HGrModel* outModel);
// The mouse-over highlight (art file 134700, a 32 x 32 quad, additive) over rect into layer.
void UiCtlSkinAddHighlight(uint32_t frameId, const MathRect& rect, unsigned layer);
// A control's text record (its text, box, parameters and model list) in colour into layer, laid out with
// layoutFlags and drawn with fontFlags in place of the record's own a and b.
void UiCtlSkinAddText(uint32_t frameId, const FrameTextMsg& record, uint32_t layoutFlags, uint32_t fontFlags,
                      uint32_t colour, unsigned layer);
