// GmCinematicEffects.h: what the game view shows over the picture during a cut-scene: letterbox bars, a fade
// to and from a colour, the subtitle, the title label and the skip button with the count of players who voted
// to skip. One frame, the game view's child 1 at depth layer 5, follows the UI messages the cut-scene client
// broadcasts. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The children of the effects frame.
enum : uint32_t {
    GM_CINEMATIC_CHILD_SKIP = 0,       // the skip button, bottom right
    GM_CINEMATIC_CHILD_BAR_BOTTOM = 1,
    GM_CINEMATIC_CHILD_BAR_TOP = 2,
    GM_CINEMATIC_CHILD_FADE = 3,       // the fade overlay, made at first use and kept
    GM_CINEMATIC_CHILD_TITLE = 4,      // a label
    GM_CINEMATIC_CHILD_SKIP_COUNT = 5, // centred in the top bar
    GM_CINEMATIC_CHILD_SUBTITLE = 6,   // centred in the bottom bar
};
// The effects frame's style bit that asks for a black screen from the start.
constexpr uint32_t GM_CINEMATIC_STYLE_BLACK = 0x1000;
// The skip button's key binding.
constexpr uint32_t GM_CINEMATIC_BINDING_SKIP = 302;

// The effects frame procedure (create parameter none).
int32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The skip button: a button over the UI's button skin whose create parameter is its coded caption; binding
// 302 presses it, and while the gamepad is in use the binding's glyph shows left of it.
int32_t GmCinematicSkipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The height of each bar on a root of size: the bars letterbox the picture to 1.85 : 1 but cover at least an
// eighth and at most half of the height between them.
float GmCinematicBarHeight(const MathVec2& root);
// The letterboxed picture within the root as insets {left, bottom, right, top}.
void GmCinematicGetBarInsets(MathRect* insets);
// Shows (creates) or hides (destroys) both bars of the live effects frame; nothing without one.
void GmCinematicSetBars(bool show);
// Fades the live effects frame's overlay to colour (ARGB) drawn with textureOp over seconds; 0 or less
// covers at once. A texture operation the renderer does not draw plain (16 or more) or seconds that are not
// finite are logged at Error and refused.
void GmCinematicFade(uint32_t colour, uint32_t textureOp, float seconds);

// The calls the effects make outside the view (tests replace them; null restores the real ones).
struct GmCinematicCalls {
    bool (*isDeveloper)();  // the developer's bar toggle key
    void (*requestSkip)();  // the skip vote to the cut-scene client
};
void GmCinematicTestSetCalls(const GmCinematicCalls* calls);
