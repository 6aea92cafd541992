// FrameFormLocal.h: the form and control tables, shared by the forms' use (FrameForm.cpp) and the reader of
// form files (FrameFormFile.cpp).
#pragma once

#include "Engine/Frame/FrameLocal.h"

// Flag of a control registered from code: its key is a child code, not a name hash.
constexpr uint32_t FRAME_FORM_FROM_CODE = 0x80000000;
// A form names its first control and its count in 16 bits, so the table holds at most this many.
constexpr unsigned FRAME_FORM_MAX_CONTROLS = 0xFFFF;

// One form; the name hash comes first, as the sorted table is searched by it.
struct FrameFormSpec {
    uint32_t nameHash;
    uint16_t defSizeX, defSizeY; // the design size
    uint16_t firstControl;
    uint16_t controlCount;
    uint32_t scaleMode; // FRAME_FORM_SCALE_...; CONTAIN only with a nonzero design size
};

struct FrameCtlSpec {
    uint32_t key; // the key name's hash, or the child code with FRAME_FORM_FROM_CODE
    uint32_t formHash;
    uint32_t flags; // FRAME_FORM_...
    int16_t x, y;   // top-down, from the parent's top-left corner
    uint16_t width, height;
    uint16_t minWidth, minHeight;
};

// The form of hash, or null; *at (may be null) receives its place in the sorted table either way.
const FrameFormSpec* FrameFormFind(uint32_t hash, unsigned* at);
// Enters form at its sorted place at (from FrameFormFind), its controls already appended.
void FrameFormInsert(const FrameFormSpec& form, unsigned at);
// The control table, which only grows (indices stay valid); at most FRAME_FORM_MAX_CONTROLS.
TArray<FrameCtlSpec>& FrameFormControls();
void FrameFormSetScreenDesignSize(uint16_t width, uint16_t height);
