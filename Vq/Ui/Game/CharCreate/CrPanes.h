// CrPanes.h: the frame procedures of the character-creation panes; each pane's create parameter is the
// screen's CrContext*. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

int32_t CrStateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // "State", the step bar
int32_t CrChapterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // "Chapter"
int32_t CrProfessionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // "Profession"
int32_t CrNameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);       // "Name"
int32_t CrModesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // "Modes"
int32_t CrAppearanceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // "Appearance"
int32_t CrSexProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);        // "Sex"
int32_t CrBodyScaleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);  // "BodyScale"

// Name pane messages.
enum : unsigned {
    CR_NAME_MSG_GET = 85,          // msg: characters; result: wchar buffer of that many
    CR_NAME_MSG_DROP_FOCUS = 86,
};
// Mode box (a child of "Modes" by the table's row): message 96 {icon} re-creates its icon child (child 0,
// a mode icon below UI_MODE_ICONS, or that value for none) at the left of the caption.
constexpr unsigned CR_MODE_BOX_MSG_ICON = 96;
// Step bar: the camera preset sent to the model frame (the pregame scene's PREGAME_MSG_SET_CAMERA).
constexpr unsigned CR_MODEL_MSG_CAMERA = 96;
// The model frame's span of the character on screen: result float[2] {bottom, top}, normalised -1..1.
constexpr unsigned CR_MODEL_MSG_SPAN = 88;
// The camera preset of a step: 2, 1, 3 on steps 3, 4, 5; on steps 0 to 2, 3 once the appearance was
// visited, else 0.
uint32_t CrStateCameraPreset(unsigned step, bool appearanceVisited);
// Step bar: what the button of step shows while current is the current step (CREATE_STATES: none yet): the
// highlight band behind its label for the current step; else image 2 of the shared list, with image 1 (the
// done mark) over it for a step before the current one.
struct CrStateLook {
    bool band;
    unsigned image;
    bool done;
    unsigned doneImage;
};
CrStateLook CrStateButtonLook(unsigned step, unsigned current);

// Appearance pickers: the cell an arrow key (28 down, 29 left, 30 right, 31 up) moves to from selected in a
// grid of count cells, four to a row; -1 for another key or an empty grid.
int32_t CrPickArrow(uint32_t key, int32_t selected, int32_t count);
// Appearance pickers: message 85 {open} opens (1) or closes (0) a picker; children of the pane by code:
// 0 "HairStyle", 1 "HairColor", 2 "FaceType", 3 "SkinColor"; a picker's cells are its children 3 to 18.
constexpr unsigned CR_PICK_MSG_OPEN_CLOSE = 85;
// Appearance pickers' cells: 99 {selected} marks the cell of the current value; a hovered or selected cell
// comes forward and grows from 68 units to 78.2 about its slot's centre, over the slot the picker's layout
// gives it (102 {const MathVec2* lower left corner}). 101 answers where it stands now.
constexpr unsigned CR_CELL_MSG_SELECTED = 99, CR_CELL_MSG_GET_GROWTH = 101; // result: CrCellGrowth*
constexpr unsigned CR_CELL_MSG_SLOT = 102;
struct CrCellGrowth {
    float size, offset; // the cell's side, and how far it reaches out of its slot on the left and below
    bool hover, selected;
};
// Sex pane: the portrait material of a sex shared by the sex panes; null without render targets.
HGrMaterial CrSexPortraitMaterial(unsigned sex);
// Sex pane: draws model into render target from in front of its head point (a head-and-shoulders view, the
// target cleared first, the default target restored); drawList and points are scratch. The transforms are as
// they were afterwards. Outside a sub-frame.
class UiChModel;
void CrSexRenderPortrait(const UiChModel& model, HGrTexture target, TArray<HGrModel>* drawList,
                         TArray<MathVec3>* points);
