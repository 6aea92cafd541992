// GmMobileActionCluster.h: the touch controls of the mobile HUD: the action cluster (eight skill slots, the
// weapon button and three targeting buttons on a 12 x 10 grid), the weapon cluster (the four weapon sets side
// by side), the action image strip (a toggle that unfolds a row of command buttons), the mobile menu (a
// full-screen dialog showing one window as a page) and the camera swipe zone (one tracked touch turned into
// tap and drag notifications). All are frame procedures; every message also reaches the base procedure
// unless said. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Action cluster (view child 93)
// Create parameter: a pointer to this record (null: agent 0, flags 0).
struct GmMobileActionClusterCreate {
    uint32_t agent; // 0: the slots get no agent until message 85
    uint32_t flags; // GM_MOBILE_CLUSTER_USABLE, plus GM_MOBILE_CLUSTER_OUTPOST in an outpost
};
constexpr uint32_t GM_MOBILE_CLUSTER_USABLE = 0x4000;
constexpr uint32_t GM_MOBILE_CLUSTER_OUTPOST = 0x2000;
// Class message 85: msg const uint32_t* agent, forwarded to the eight slots.
constexpr unsigned GM_MOBILE_CLUSTER_MSG_AGENT = 85;
// Children.
constexpr uint32_t GM_MOBILE_CLUSTER_CHILD_WEAPON = 9;
constexpr uint32_t GM_MOBILE_CLUSTER_CHILD_BUTTON_FIRST = 10; // 10, 11, 12
// Notifications: 7 the weapon button was clicked; 8 a targeting button, wparam its key action (158, 147, 149).
int32_t GmMobileActionClusterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The grid: 10 rows, 12 columns (both outputs required).
void GmMobileActionClusterGetGrid(uint32_t* rows, uint32_t* cols);
// Tests: the slots' procedure in place of the skill-bar slot's (null restores it).
void GmMobileActionClusterSetSlotProcForTest(FrameProc proc);
// The targeting buttons' class over CtlBtnProc: no background layer, the picture fitted and allowed 8 units
// beyond each side.
int32_t GmMobileClusterBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The weapon button (child 9): shows the weapon slot; a press and release of the same mouse button notifies 7.
int32_t GmMobileWeaponSlotButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Weapon cluster (view child 95) and its bar (child 0, the weapon bar's subclass)
int32_t GmMobileWeaponClusterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmMobileWeaponBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Action image strip (view child 96)
struct GmMobileActionImageEntry {
    uint32_t value;              // notified (7, wparam) when the entry's button is clicked
    HFrameImageList imageList;   // required
    unsigned imageIndex;
};
struct GmMobileActionImages {
    uint32_t unused;
    HFrameImageList toggleImageList;
    unsigned toggleImageIndex;
    const GmMobileActionImageEntry* entries;
    unsigned count;
};
// Create parameter: const GmMobileActionImages* (null: no buttons). An entry without an image list is a
// caller's mistake (asserted).
int32_t GmMobileActionImagesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Mobile menu (view child 92)
constexpr uint32_t GM_MOBILE_MENU_NO_PAGE = 17;
// Create parameter: the page number (0 or above 16: an empty dialog); a nonzero page is kept as the frame's
// user data.
int32_t GmMobileMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Camera swipe zone (view child 12)
// Notifications carry a GmSwipeTouch (GmViewNotify.h) in lparam: 7 {touch, point} a touch began; 8 {touch,
// start} a tap; 9 {touch, point} it became a drag; 10 {touch, movement x scale} the drag moved; 11 {touch,
// start} the drag ended. One touch at a time; a touch passed on from a frame inside the zone is not taken.
constexpr unsigned GM_SWIPE_ZONE_MSG_SCALE = 85;  // msg: const GmSwipeZoneParams* (tuning ignored; tuning[5] cleared)
constexpr unsigned GM_SWIPE_ZONE_MSG_PARAMS = 86; // msg: const GmSwipeZoneParams*
struct GmSwipeZoneParams {
    uint32_t tuning[6];
    float scaleX, scaleY;
};
int32_t GmCameraSwipeZoneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
void GmCameraSwipeZoneSetParams(uint32_t zone, const uint32_t tuning[6], MathVec2 scale);
