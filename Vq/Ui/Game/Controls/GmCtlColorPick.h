// GmCtlColorPick.h: the colour swatch picker: a grid of swatches, each a tinted copy of one shared swatch
// image, reporting the picked index to its parent (creation's equipment colours, the dye window, vendor
// pages). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The create parameter (a pointer to it); the colours are copied.
struct GmCtlColorPickCreate {
    const uint32_t* colors;   // count packed colour values
    uint32_t guildColors;     // nonzero: guild colour bytes; zero: item dyes (mixed)
    uint32_t firstSwatchMark; // nonzero: swatch 0 shows the bare frame
    uint32_t count;
    uint32_t rows; // at least 1
    int32_t selected; // -1 for none
};

// Message 87's record.
struct GmCtlColorPickBuild {
    const uint32_t* colors; // the picker's count of colours
    int32_t selected;
};

enum : unsigned {
    GM_CTL_COLOR_PICK_MSG_GET_SELECTED = 85, // result: int32_t* selected index (-1 none)
    GM_CTL_COLOR_PICK_MSG_SELECT = 86,       // msg: index below the count (else refused, Error line)
    GM_CTL_COLOR_PICK_MSG_BUILD = 87,        // msg: const GmCtlColorPickBuild*
};
// Notification to the parent: the picked swatch's index in wparam.
constexpr unsigned GM_CTL_COLOR_PICK_NOTIFY_PICKED = 7;

// The shared swatch art: four 32 x 32 images; image 3 is the swatch base, images 0 and 2 its frames.
constexpr uint32_t GM_CTL_COLOR_PICK_ART = 175123;
constexpr unsigned GM_CTL_COLOR_PICK_BASE_IMAGE = 3;

int32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What tests and owners read: the picker's own image list (image i is swatch i's colour; null before
// creation), the shared list (null while no picker class is registered), and a swatch's current scale of
// its cell (0.85 at rest, 1.0 under the mouse or pressed).
HFrameImageList GmCtlColorPickGetImageList(uint32_t pickerId);
HFrameImageList GmCtlColorPickGetSharedList();
float GmCtlColorPickGetSwatchScale(uint32_t swatchId);
