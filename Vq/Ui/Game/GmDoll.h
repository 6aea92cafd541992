// GmDoll.h: the doll control: one 3D model (a dressed player built from composites, or any composite's model)
// in a frame of the interface, drawn with its own camera, the two doll lights and an optional scrolling
// background when the toolkit asks the frame to render in 3D; the player turns and zooms it with the mouse.
// Speaker portraits, unlock popups and the windows that dress a figure use it. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Composite/CpsApi.h"

#include <cstdint>

// Frame styles of the doll.
enum : uint32_t {
    DOLL_STYLE_BACKGROUND = 0x1000,      // a background behind the model; message 87 needs it
    DOLL_STYLE_CREATE_FLAG = 0x2000,     // passed as the player composite's creation flag
    DOLL_STYLE_FIT = 0x4000,             // the model is scaled to 72 units of height
    DOLL_STYLE_BACKGROUND_PASS = 0x8000, // the background is drawn alone before the model
    DOLL_STYLE_KIND7 = 0x10000,          // the player composite is of kind 7 instead of 6
    DOLL_STYLE_NO_SLOTS = 0x20000,       // slot messages are ignored
};

constexpr uint32_t DOLL_VIEW_NONE = 14; // no view preset
constexpr uint32_t DOLL_VIEWS = 14;     // presets 0..13

// Class messages; msg points at the argument named (a value record), null where said.
enum : uint32_t {
    DOLL_MSG_FREEZE = 85,           // const float*: seconds the animation stands still
    DOLL_MSG_APPEARANCE = 86,       // const uint32_t*: packed appearance word
    DOLL_MSG_BACKGROUND = 87,       // const GmDollBackgroundColour*; only with DOLL_STYLE_BACKGROUND
    DOLL_MSG_HIDE = 88,             // const uint32_t*: basic parts to hide
    DOLL_MSG_SHOW = 89,             // const HComposite* or null: show that composite's model
    DOLL_MSG_SHOW_NARROW = 90,      // as 89, framed with the narrow field of view
    DOLL_MSG_SLOT = 91,             // const GmDollSlot*
    DOLL_MSG_MOUSE = 92,            // const GmDollMouse*
    DOLL_MSG_OPACITY = 93,          // const float*: 0..1
    DOLL_MSG_DYE = 94,              // const GmDollDyeRecord* or null
    DOLL_MSG_DYE_SOURCE = 95,       // const void* (the second dye source) or null
    DOLL_MSG_OPTIONS = 96,          // const GmDollOptions*
    DOLL_MSG_VIEW = 97,             // const GmDollView*
    DOLL_MSG_ITEM = 98,             // const GmDollItem*
};

// Option bits (message 96).
enum : uint32_t {
    DOLL_OPTION_NO_DYES = 0x1,
    DOLL_OPTION_HIDE_SLOT4 = 0x2,
    DOLL_OPTION_HIDE_SLOT7 = 0x4,
    DOLL_OPTION_HIDE_SLOT8 = 0x8,
};

// Notifications to the owner: a mouse press (FrameMsgMouse*) and a hover change.
constexpr uint32_t DOLL_NOTIFY_MOUSE_DOWN = 7;
constexpr uint32_t DOLL_NOTIFY_HOVER = 8;

struct GmDollBackgroundColour {
    uint8_t rgba[4]; // 0..255 each
    uint32_t jump;   // nonzero: the current colour jumps too
};
struct GmDollSlot {
    uint32_t item, slot, dye;
};
struct GmDollMouse {
    uint32_t rotate, customCursor, view;
};
struct GmDollOptions {
    uint32_t clear, set;
};
struct GmDollView {
    uint32_t view, jump;
};
struct GmDollItem {
    uint32_t compositeId, extra, dye;
};
struct GmDollDyeRecord {
    uint32_t words[7];
};
static_assert(sizeof(GmDollDyeRecord) == 28);

int32_t GmDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What a doll holds now (tests and diagnostics); false when frame is not a doll.
struct GmDollInfo {
    float yaw, yawTarget;
    float fov, fovTarget;
    float zoom, zoomTarget;
    float lookAt[3], lookAtTarget[3];
    uint32_t view, lastView, pendingView;
    uint32_t mouseMask;
    bool rotate, loaded, hasModel, hasPlayer, hasBasic;
    uint32_t slotItems[9], slotDyes[9];
    float lightDiffuse[2], lightAmbient[2]; // the intensities the last render gave the two lights
    float backgroundColour[4];
    float opacity; // message 93's, 0..1
};
bool GmDollGetInfo(uint32_t frame, GmDollInfo* info);
