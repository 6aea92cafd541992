// GmMobileLayout.h: the game view's touch layout on the mobile HUD: joystick and camera swipe zone, the
// centre column of bars, the action cluster and party window on the right, chat, compass and trackers on the
// left, the menu button and the effects. The game thread.
#pragma once

#include <cstdint>

// Places the view's mobile HUD children that exist in a client area of width x height (the view's layout
// pass calls it after its desktop steps when the mobile HUD is on).
void GmViewMobileLayout(uint32_t view, float width, float height);
