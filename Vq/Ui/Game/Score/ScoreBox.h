// ScoreBox.h: the score boxes of a match: small HUD panels (a label, an optional tinted icon, a value text or
// a countdown) the mission module announces by box id, and the host that creates, updates, removes and
// places them in fixed slots by id, by the half of the screen the host sits in and by its shape. The game
// thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t SCORE_BOX_SLOTS = 6; // box ids 0..5 have a slot; others are refused
constexpr float SCORE_BOX_CELL_W = 150; // every box is measured in a cell of this size
constexpr float SCORE_BOX_CELL_H = 100;
constexpr float SCORE_BOX_ICON = 52;            // the icon's side
constexpr float SCORE_BOX_LABEL_GAP = 4;        // below the label
constexpr float SCORE_BOX_REFRESH = 0.5f;       // seconds between countdown refreshes
constexpr unsigned SCORE_BOX_ICONS = 18;        // images of the icon art; kind 18 is none
constexpr uint32_t SCORE_BOX_ICON_ART = 332780; // 512 x 128 texels, 52 x 52 images
constexpr uint32_t SCORE_BOX_NO_SECONDS = 0xFFFFFFFF;

// Record flags.
enum : uint32_t {
    SCORE_BOX_FLAG_VALUE_STYLE = 0x1, // the value text in text style 10 (else 0)
    SCORE_BOX_FLAG_COUNTDOWN = 0x2,   // a countdown instead of the value text
    SCORE_BOX_FLAG_BACKDROP = 0x4,    // the tooltip backdrop
};

// Host placement flags.
enum : uint32_t {
    SCORE_BOX_PLACE_RIGHT = 0x1,    // the host's centre lies right of the screen's middle
    SCORE_BOX_PLACE_UPPER = 0x2,    // above the screen's middle
    SCORE_BOX_PLACE_PORTRAIT = 0x4, // the host is narrower than tall
};

// Children of a box.
enum : uint32_t {
    SCORE_BOX_CHILD_EFFECT = 0,
    SCORE_BOX_CHILD_ICON = 1,
    SCORE_BOX_CHILD_COUNTDOWN = 2,
    SCORE_BOX_CHILD_VALUE = 3,
    SCORE_BOX_CHILD_LABEL = 4,
};

// A box's message: msg const MissionUiScoreSet* {box id, record}; applied with the attention effect. The
// box's create parameter is the same record (applied without).
constexpr unsigned SCORE_BOX_MSG_UPDATE = 85;

// The host (no create parameter): follows UI_MSG_SCORE_ENTRY_SET and UI_MSG_SCORE_ENTRY_REMOVED. A record
// without its entry, or a box id without a slot, is logged at Error and changes nothing.
int32_t ScoreBoxHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A box (child code = box id).
int32_t ScoreBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The cell of box id (< SCORE_BOX_SLOTS, asserted) in a host of size with placement flags, in the host's
// client units (y upward): the box stands on the cell's bottom edge.
MathRect ScoreBoxSlot(uint32_t boxId, uint32_t placement, const MathVec2& size);
// The host's size for the available area.
MathVec2 ScoreBoxHostMeasure(const MathVec2& available);
// The placement flags of a host whose centre lies at centre in root units (y upward) on a root of rootSize.
uint32_t ScoreBoxPlacement(const MathVec2& centre, const MathVec2& rootSize, const MathVec2& hostSize);
// A box's height: label height + 4, plus the larger of the icon and the text when both show, either alone.
float ScoreBoxMeasureHeight(float labelHeight, bool icon, bool text, float textHeight);
// Whether icon kind shows an image (kinds 0 to 10, 14, 16 and 17).
bool ScoreBoxIconShown(uint32_t iconKind);
