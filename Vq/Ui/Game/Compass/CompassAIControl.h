// CompassAIControl.h: the hero flag buttons under the compass disc (a half ring with the party flag, heroes 1
// to 3 and a clear button) and the flag-placing state of the compass frame: a flag key or a button puts the
// compass into a flag mode, the next click on the compass, the ground or a world point plants the flag, which
// goes to the server through the character module; the positions come back to the canvas's flag icons. The
// game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"

#include <cstdint>

struct CompassObject;

constexpr uint32_t COMPASS_FLAG_BUTTONS = 4;     // the party flag and heroes 1 to 3
constexpr uint32_t COMPASS_FLAG_TIMER = 0;       // the compass frame's timer code of a flag key
constexpr float COMPASS_FLAG_KEY_SECONDS = 0.2f; // a second press within this clears instead
constexpr uint32_t COMPASS_TIP_NONE = 7;         // tooltip states 0 to 6, 7 none

class CompassAIControl {
public:
    // size: the square the compass layout gives (d, d); buttonImages: the compass's button image list (a
    // duplicate is kept).
    CompassAIControl(MathVec2 size, HFrameImageList buttonImages);
    ~CompassAIControl();
    CompassAIControl(const CompassAIControl&) = delete;
    CompassAIControl& operator=(const CompassAIControl&) = delete;

    void Resize(MathVec2 size);
    // The ring on layer 4, the four buttons on layer 5 and the clear button on layer 2 of the compass frame,
    // then the tooltip.
    void AddContent(uint32_t frameId);
    // A button, the clear button (while a flag is planted) or the ring is under the point.
    bool HitTest(MathVec2 point) const;
    // The button 0 to 3 under the point, or COMPASS_FLAG_NONE; *clearHit when on the clear button while some
    // flag is planted.
    uint32_t ButtonAtPoint(MathVec2 point, bool* clearHit) const;
    // The same, with *unusable: the button's flag cannot be used (for the clear button: nothing planted).
    uint32_t ButtonFromPoint(MathVec2 point, bool* clearHit, bool* unusable) const;
    void Hover(uint32_t frameId, MathVec2 point);
    void Leave(uint32_t frameId);

    // What the buttons show for the compass frame's mode and planted flags (tests read it).
    unsigned ButtonImage(uint32_t frameId, unsigned button) const;
    unsigned ClearImage(uint32_t frameId) const;
    uint32_t HoveredButton() const { return m_hovered; }
    uint32_t TooltipState() const { return m_tooltipState; }
    unsigned TooltipTextId() const { return m_tooltipTextId; }

private:
    void UpdateTooltip(uint32_t frameId);
    void SetTransforms();

    uint32_t m_hovered = 8;
    uint32_t m_tooltipState = COMPASS_TIP_NONE;
    HFrameImageList m_images = nullptr;
    bool m_clearHovered = false;
    MathVec2 m_size;
    HGrModel m_ring = nullptr;
    unsigned m_tooltipTextId = 0;
};

// ---- The flags

// Whether flag (0 the party's, 1 to 7 the heroes') can be used: never in an outpost; a hero's while the
// player has that many heroes; the party's with any hero, or for a leader of a party with henchmen or heroes.
bool CompassFlagIsUsable(uint32_t flag);
// The agent of the flag-th hero (1 to 7); 0 when there is none.
uint32_t CompassGetHeroAgent(uint32_t flag);
// Plants flag (0 to 7) at position; a hero gone by now gets nothing.
void CompassPlantFlag(uint32_t flag, const MapPoint& position);
// Clears flag (0 to 7) when it is planted, or every planted flag for COMPASS_FLAG_NONE.
void CompassClearFlag(uint32_t flag);

// ---- The compass frame's flag-placing state (the frame procedure calls these)

// The layout: the control is made (or resized) while the compass wants it; never destroyed by a layout.
void CompassFlagLayout(CompassObject* compass, float side);
// COMPASS_MSG_FLAG_KEY: a flag 0 to 7 (a press), or COMPASS_FLAG_NONE (cancel).
void CompassFlagKey(CompassObject* compass, uint32_t flag);
// The flag key's timer (code COMPASS_FLAG_TIMER), 0.2 s after a single press.
void CompassFlagTimer(CompassObject* compass);
// A mouse release on the compass (finite point).
void CompassFlagMouseUp(CompassObject* compass, MathVec2 point);
// A drop of the compass's own flag drag at point; doubleClick as the drop message says.
void CompassFlagDrop(CompassObject* compass, MathVec2 point, bool doubleClick);
// COMPASS_MSG_FLAG_AT_WORLD_POINT / _AT_SCREEN_POINT (screen point -1..1, +y up): plant the current flag, mode
// none. The screen form returns 1 when a mode was active.
void CompassFlagAtWorldPoint(CompassObject* compass, MathVec2 world);
uint32_t CompassFlagAtScreenPoint(CompassObject* compass, MathVec2 screen);
// COMPASS_MSG_CLEAR_FLAGS.
void CompassFlagClearAll(CompassObject* compass);
// The compass's own flag drag: the source's cursor by mode (accepted: whether the frame under the pointer
// takes it); the marker under a point of the drag (drawn opaque, its text as the tooltip); the drag leaving
// the compass or ending (unaccepted, the mode ends).
void CompassFlagDragCursor(CompassObject* compass, bool accepted);
void CompassUpdateMarkerHover(CompassObject* compass, MathVec2 point);
void CompassFlagDragLeave(CompassObject* compass);
void CompassFlagDragEnd(CompassObject* compass, bool accepted);
