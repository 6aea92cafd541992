// GmCtlSkImage.h: the skill image, the square picture of one skill in every skill-bearing window: the
// skill's icon inside a frame that tells its kind, with up to fifteen overlay children (adrenaline fill,
// recharge clock, duration bar, hotkey label, requirement marks, highlights, marks and a loading picture
// while the icon file is still downloading). Owners create it with FrameCreate (proc
// Controls::SkillImage::Proc) and drive it only through the messages below. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Vq/Ui/Game/Controls/GmCtlTextureCache.h"

#include <cstdint>

// Styles.
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES = 0x1000; // frame and bar colour by type
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000; // marks only when failed

// Messages ("bool": the msg word itself is the value).
enum : unsigned {
    GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE = 85,         // none: a new capture flare (child 2)
    GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL = 86,       // result: GmCtlSkImageIconModel* (asserted)
    GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 87,            // agent id, 0 none
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE = 88,       // const GmCtlSkImageAdrenaline* or null ({0, 0})
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER = 89, // const float* seconds (null asserted)
    GM_CTL_SKILL_IMAGE_MSG_SHOW_DISABLED_MARK = 90,   // bool
    GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 91,      // bool
    GM_CTL_SKILL_IMAGE_MSG_SET_DURATION = 92,         // const Controls::SkillImage::TimePair* or null
    GM_CTL_SKILL_IMAGE_MSG_SHOW_UNAVAILABLE = 93,     // bool
    GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_5 = 94,       // bool
    GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY = 95,           // key action id: 0 none, else CONST_KEY_FIRST..TERM
    GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT = 96,       // bool
    GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE = 97,          // bool
    GM_CTL_SKILL_IMAGE_MSG_SHOW_ORDERED_MARK = 98,    // bool
    GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 99,         // const Controls::SkillImage::TimePair* or null
    GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET = 100,    // bool
    GM_CTL_SKILL_IMAGE_MSG_ALLOW_READY_MARK = 101,    // bool
    GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 102,           // skill id; ids of SKILLS or more are refused (Error)
};

// The children, by child code.
enum : uint32_t {
    GM_CTL_SKILL_IMAGE_CHILD_DISABLED = 0,
    GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE = 1,
    GM_CTL_SKILL_IMAGE_CHILD_CAPTURE = 2,
    GM_CTL_SKILL_IMAGE_CHILD_DURATION = 3,
    GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE = 4,
    GM_CTL_SKILL_IMAGE_CHILD_MARK_5 = 5,
    GM_CTL_SKILL_IMAGE_CHILD_HOTKEY = 6,
    GM_CTL_SKILL_IMAGE_CHILD_LOADING = 7,
    GM_CTL_SKILL_IMAGE_CHILD_HIGHLIGHT = 8,
    GM_CTL_SKILL_IMAGE_CHILD_ACTIVE = 9,
    GM_CTL_SKILL_IMAGE_CHILD_ORDERED = 10,
    GM_CTL_SKILL_IMAGE_CHILD_READY = 11,
    GM_CTL_SKILL_IMAGE_CHILD_RECHARGE = 12,
    GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS = 13,
    GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET = 14,
    GM_CTL_SKILL_IMAGE_CHILDREN = 15,
};

// Message 88's record.
struct GmCtlSkImageAdrenaline {
    uint32_t current;
    uint32_t required;
};
// Message 86's result: a new model (the caller's) and the rectangle it fills.
struct GmCtlSkImageIconModel {
    HGrModel model;
    float x0, y0, x1, y1;
};

namespace Controls::SkillImage {

// The art: the frame atlas (4 x 4 cells of 56 texels over 256) and the empty skill's icon.
constexpr uint32_t FRAMES_ART = 265556;
constexpr uint32_t EMPTY_SKILL_ART = 265559;
constexpr unsigned ICON_QUADS = 12;
// The fallback texture's colour, which the grey icon material blends over the icon.
constexpr uint32_t DESATURATION_FALLBACK_COLOUR = 0xC0404040;

int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The frame kind (icon quad 0..11) of a skill for the style bits; skill 0 is no skill.
unsigned GetFrameKind(unsigned skill, uint32_t styles);
// The atlas cell a frame kind shows (column cell % 4, row cell / 4).
unsigned GetAtlasCell(unsigned frameKind);
// The duration bar's ARGB colour for a skill and the style bits.
uint32_t GetDurationBarColor(unsigned skill, uint32_t styles);

// What the requirement rule gives for skill shown for agent (0 none) with the style bits: the links and
// weapon kind its marks show and whether a requirement failed (read from the agent views, the controlled
// character, the observer state and the agent's main-hand item).
RequirementState GetRequirements(unsigned skill, uint32_t agent, uint32_t styles);

// A one-quad model over position .. position + extent showing the texture rectangle uvRect {left, top,
// right, bottom} of material (asserted) in draw category 6; the caller owns it.
HGrModel BuildSolidQuadModel(const MathRect& uvRect, HGrMaterial material, const MathVec2& position,
                             const MathVec2& extent);

} // namespace Controls::SkillImage
