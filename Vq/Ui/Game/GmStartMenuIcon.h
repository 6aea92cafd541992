// GmStartMenuIcon.h: the start-menu icon: a 24 x 24 button showing one start-menu item's icon, lit under the
// mouse, with the key focus or while active, that can be dragged out of the menu with a model of its icon.
// The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    START_MENU_ICON_STYLE_NO_TOOLTIP = 0x1000000,
    START_MENU_ICON_STYLE_OWN_CURSOR = 0x2000000, // a cursor of its own while hovered
};
enum : uint32_t {
    START_MENU_ICON_MSG_DRAG_MODEL = 96, // msg: const float[4] {width, height, offset x, offset y}; result HGrModel*
    START_MENU_ICON_MSG_ACTIVE = 97,     // msg: the active value (nonzero lights the icon)
};
// Notifications to the parent.
enum : uint32_t {
    START_MENU_ICON_NOTIFY_NO_DROP = 10, // a drag ended without a target, or dragging out was turned off: 0
    START_MENU_ICON_NOTIFY_HOVER = 11,   // 1 entered, 0 left
    START_MENU_ICON_NOTIFY_DROPPED = 12, // wparam: const MathVec2* point in the parent's units
};
constexpr uint32_t START_MENU_ICON_DRAG_KIND = 10;
constexpr float START_MENU_ICON_SIZE = 24;

// Create parameter: the item (below START_MENU_ITEMS, asserted). Any other message goes on to the base
// button, except the draw-layer and insets messages, which the icon swallows.
int32_t GmStartMenuIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The image of item (below START_MENU_ITEMS) in the icon list: four per icon group (normal, hot, pressed,
// hot and pressed).
unsigned GmStartMenuIconImage(unsigned item, bool hot, bool pressed);
// The tooltip's side for an icon at position (its lower-left corner in its parent, y growing upward) in a
// parent of parentSize: anchor and alignment of FrameSetTooltipPlacement, away from the nearer edges.
void GmStartMenuIconTipPlacement(const MathVec2& position, const MathVec2& parentSize, uint32_t* anchor,
                                 uint32_t* align);
