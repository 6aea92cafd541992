// AvShadow.h: the ground shadows of the character views: a blob (the blob picture scaled to the model) or a
// texture shadow (the model's silhouette rendered from the sun into a render target every frame, laid on the
// ground stretched away from the sun). The few render targets of the shadow quality go to the shadows
// nearest the focus; a shadow that gains or loses one fades out and back in. The game thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

HANDLE_DECLARE(HShadow);

constexpr uint32_t AV_SHADOW_BLOB_FILE = 9087;
constexpr uint32_t AV_SHADOW_QUALITY_TOP = 4;
constexpr float AV_SHADOW_FADE_NEAR = 1000, AV_SHADOW_FADE_FAR = 1500, AV_SHADOW_FADE_FAR_TOP = 2500;
constexpr float AV_SHADOW_TOO_BIG_RADIUS = 150, AV_SHADOW_TOO_BIG_EXTENT = 200;
constexpr uint32_t AV_SHADOW_CAPS_RENDER_TARGETS = 0x100000; // metric 19

// The agent view's start: the sun from the map's environment, the blob picture, the texture groups of the
// quality (when the device renders into textures). Shut-down gives them all back; shadows still open become
// blobs without a picture.
void AvShadowStart();
void AvShadowShutdown();
// The quality 0..4 (above asserts; AvSetPref screens the preference): every texture goes back and the groups
// are built again while started. Kept across maps; 0 until set.
void AvShadowSetQuality(uint32_t quality);
uint32_t AvShadowGetQuality();
// The distance from the camera beyond which no shadow shows (2,500 at the top quality, else 1,500).
float AvShadowGetDistanceLimit();

// A shadow for model at position (null when the model is not loaded). With redistribute the textures are
// handed round at once around position. Close the handle to destroy it.
HShadow AvShadowCreate(HModel model, const MathVec3* position, bool redistribute);
// The frame's update: position on plane, elapsed seconds of the fades, the model's animation step and the
// distance from the camera (below the limit, asserted). 1 when a texture shadow was rendered, which animated
// the model by animStep (the caller then animates it by 0); else 0.
unsigned AvShadowUpdate(HShadow shadow, HModel model, const MathVec3* position, uint32_t plane, float elapsed,
                        float animStep, float distance);
// Fades the shadow out over seconds (at once for 0) from fully shown; a null shadow is ignored.
void AvShadowFadeOut(HShadow shadow, float seconds);
// The frame's hand-out of the textures to the shadows nearest the focus agent's view (the origin without
// one); nothing while a hand-out is still fading.
void AvShadowAssignNearest(uint32_t focusAgent);
// Completes a hand-out once its shadows have faded out: they swap texture and blob and fade back in.
void AvShadowStepTransitions();

// What a shadow is, for tests and debug displays.
struct AvShadowInfo {
    int32_t group;        // -1: a blob
    int32_t textureIndex; // -1: none
    int32_t targetGroup;  // of a running hand-out, -1: blob
    bool inTransition;
    float fade, rate;
    float shown; // of the last update: the smaller of the fade and the distance's fade
    float extentRadius, extentHeight;
    HMapOverlay overlay; // no reference
};
void AvShadowGetInfo(HShadow shadow, AvShadowInfo* info);
// The overlay colour channel (each of r, g, b) of a shown factor under the map's light: sun colour and
// intensity, ambient colour and intensity.
struct AvShadowLight {
    uint8_t sunB, sunG, sunR;
    float sunScale;
    uint8_t ambientB, ambientG, ambientR;
    float ambient;
};
void AvShadowColor(const AvShadowLight& light, float shown, uint8_t rgb[3]);

// The proximity sort: items by key, ascending (an in-place quicksort about the middle element; keys must be
// numbers).
struct AvShadowSortItem {
    float key;
    uint32_t index;
};
void AvShadowSort(AvShadowSortItem* items, unsigned count);
