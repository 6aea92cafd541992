// GmView.h: the game view, the in-game root window (child 6 of the game frame): it has the 3D projection and
// draws the world through the game camera, takes the mouse input no HUD window takes (walking, mouse look,
// zoom, clicks in the world), drives the per-frame work of the game client (the account client's flush, the
// downloader, the camera, the agent views, the map and model time) and tells the modules when the player
// enters and leaves the map. HUD children, floating dialogs, keys and the UI messages come with their own
// windows. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// View flags.
enum : uint32_t {
    GM_VIEW_FLAG_MOUSE_MOVED = 0x1,
    GM_VIEW_FLAG_HOVER_LOCKED = 0x2,
    GM_VIEW_FLAG_SKILL_LOG = 0x4,
    GM_VIEW_FLAG_EXAMINE = 0x8,
    GM_VIEW_FLAG_MATCH_PANEL = 0x10,
    GM_VIEW_FLAG_MAP_NAME_DEFERRED = 0x20,
    GM_VIEW_FLAG_NO_MAP_NAME = 0x40,
    GM_VIEW_FLAG_NO_CLICK_INTERACT = 0x80,
    GM_VIEW_FLAG_POINTER_OVER = 0x100,
    GM_VIEW_FLAG_DRAG_HOVER = 0x200,
    GM_VIEW_FLAG_NO_CLICK_MOVE = 0x400,
    GM_VIEW_FLAG_MAP_OVERLAY = 0x800,
    GM_VIEW_FLAG_POST_INSIDE = 0x1000,
    GM_VIEW_FLAG_SHOW_NAMES_A = 0x4000,
    GM_VIEW_FLAG_SHOW_NAMES_B = 0x8000,
    GM_VIEW_FLAG_SUPPRESS_ACTIONS = 0x10000,
    GM_VIEW_FLAG_CONCISE_TOGGLE = 0x20000,
    GM_VIEW_FLAG_CINEMATIC_START = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP = 0x80000,
    GM_VIEW_FLAG_NAMES_TOGGLE = 0x100000,
};
// Child codes the view lays out.
constexpr uint32_t GM_VIEW_CHILD_SCORE_SUMMARY = 112;

// The frame procedure. Its create parameter is the map's connect flags word: bit 0 asks for the cinematic
// start (the HUD hidden until the cut-scene, no post-processing).
int32_t GmViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

bool GmViewIsMobileHud();          // the client feature "MobileHUD" as read when the view was created
void GmViewGetSize(MathVec2* out); // the size of the last layout; (0, 0) without a view
uint32_t GmViewGetFlags();         // GM_VIEW_FLAG_*
void GmViewSetFlag(uint32_t flag, bool on); // the HUD's flags (GM_VIEW_FLAG_WORLD_MAP)
// The pointer's point in the view's units, as a mouse move would set it (GM_VIEW_FLAG_MOUSE_MOVED when it
// changed); another frame than the view is ignored.
void GmViewSetCursor(uint32_t frameId, MathVec2 point);
// The pointer's last point over the game view frame: -1..1 of its client area (+y up), as the frame layer
// gives a 3D frame's positions and the picks and walks take them.
MathVec2 GmViewGetCursorNormalized(uint32_t frame);
// The view transform from eye to target (up -z) and the frame's projection (fov nonzero, asserted); a
// frustum whose corners reach past 1,000,000 units is logged at Error and the view becomes the identity.
void GmViewSetProjection(uint32_t frameId, const MathVec3& eye, const MathVec3& target, float fov);

// A hero of the player came into the map (UI message 0x10000038): its unspent attribute points are warned
// of as at the view's creation, and hero 16's line given in missions that have it.
void GmViewOnHeroActivated(uint32_t agent, uint32_t heroId);
// The view's timer 0: the error text fades out over 1.5 s and goes.
void GmViewErrorTextTimer(uint32_t view);
// Every child of the view is destroyed and the view made again with a create word of 0 (its HUD, its
// subscriptions, the camera on the focus agent); a shown party window shows again.
void GmViewRebuild(uint32_t view);

struct UiCustomizeQuery;
// Test seam: the windows the view offers the customisation page (UI_MSG_PLACE_QUERY): a copy of query (its
// arrays stay the caller's and must outlive the views that answer); a parent of 0 names the view itself.
// Null: the view answers nothing.
void GmViewTestSetPlaceQuery(const UiCustomizeQuery* query);
