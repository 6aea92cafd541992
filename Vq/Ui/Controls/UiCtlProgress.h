// UiCtlProgress.h: the game's progress bars over the standard progress control: the stat bar (agent status,
// level, attribute, faction and title bars), the action bar (skins with a cross-fade and a pulse), the tinted
// bar (a fill and a border whose colours fade) and the flat bar (a thin flat bar that can flash); and the
// building blocks they share: fill sources, the three-slice fill, the placeholder fill, the rate arrows, the
// smoothstep and the colour fade. Each kind names CtlProgressProc as its base, so value, maximum and text are
// the base's messages (CtlProgress.h); the kinds only draw and add the messages below. The game thread.
#pragma once

#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

template <class T> class TArray;

// Bar colour ids: 0 to 7 a team colour (0 looks like 7), COLOR_IDS none.
constexpr unsigned COLOR_IDS = 8;

// The stat bar's fill sources: 0 to 9 the skins' images, 10 to 17 the team-health image in the eight team
// colours; FILL_SOURCE_INDICES means none.
constexpr unsigned FILL_SOURCE_INDICES = 18;
constexpr unsigned FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST = 10;
constexpr unsigned FILL_SOURCE_INDEX_TEAM_HEALTH_TERM = 18;
// Stat skins 0 to 8; UI_CTL_PROGRESS_STAT_SKINS is none.
constexpr unsigned UI_CTL_PROGRESS_STAT_SKINS = 9;
// Action skins 0 to 3; UI_CTL_PROGRESS_ACTION_SKINS is none.
constexpr unsigned UI_CTL_PROGRESS_ACTION_SKINS = 4;

// Stat bar styles, besides the base's automatic-text bits.
constexpr uint32_t UI_CTL_PROGRESS_STYLE_TEXT_OVERFLOW =
    0x8000; // text whenever there is one, 5,000 units wider
constexpr uint32_t UI_CTL_PROGRESS_STYLE_LARGE_BORDER =
    0x10000;                                            // 32 x 32 border, 7 left and right, 2 up and down
constexpr uint32_t UI_CTL_PROGRESS_STYLE_DIM = 0x20000; // no cross-fade; a redraw's models at alpha 60
constexpr uint32_t UI_CTL_PROGRESS_STYLE_OPEN_RIGHT = 0x40000; // large border: none on the right
constexpr uint32_t UI_CTL_PROGRESS_STYLE_OPEN_LEFT = 0x80000;  // large border: none on the left (wins)

// The kinds' messages; the argument is the message word.
enum : unsigned {
    UI_CTL_PROGRESS_STAT_MSG_SET_MARK = 95,      // nonzero sets mark 1, zero clears it
    UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX = 96,   // the low maximum (all bits: none)
    UI_CTL_PROGRESS_STAT_MSG_SET_RATE = 97,      // signed arrow count (int32_t in the word)
    UI_CTL_PROGRESS_STAT_MSG_SET_MARK_ALT = 98,  // mark 2
    UI_CTL_PROGRESS_STAT_MSG_SET_SKIN = 99,      // skin 0 .. UI_CTL_PROGRESS_STAT_SKINS (asserted)
    UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID = 100, // colour id 0 .. COLOR_IDS (asserted)

    UI_CTL_PROGRESS_ACTION_MSG_PULSE = 95,     // starts a pulse of kind 0
    UI_CTL_PROGRESS_ACTION_MSG_PULSE_ALT = 96, // starts a pulse of kind 1
    UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN = 97,  // skin 0 .. UI_CTL_PROGRESS_ACTION_SKINS (asserted)

    UI_CTL_PROGRESS_TINTED_MSG_SET_BORDER_COLOR = 95, // const uint32_t* ARGB (asserted): a 0.5 s fade to it
    UI_CTL_PROGRESS_TINTED_MSG_SET_FILL_COLOR = 96,   // const uint32_t* ARGB (asserted): a 0.5 s fade to it
    UI_CTL_PROGRESS_TINTED_MSG_SET_RATE = 97,         // signed arrow count

    UI_CTL_PROGRESS_FLAT_MSG_FLASH = 95,     // flashes white and falls back over about a second
    UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR = 96, // const uint32_t* ARGB (asserted); its alpha is not used
};

// The frame procedures (base CtlProgressProc).
int32_t UiCtlProgressStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlProgressTintedProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlProgressFlatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Building blocks ----

// One image a bar can be filled with: its page material (null until its class is registered), its texture
// rectangle on the page, its size in pixels, and the pixel columns between which the fill's end is drawn.
struct UiCtlProgressFillSource {
    HGrMaterial material;
    float uMin, vMin, uMax, vMax;
    unsigned imageWidth, imageHeight;
    unsigned headStartColumn, headEndColumn;
};

// The three-slice fill of rect {x0, y0, x1, y1} at value / maximum (0 when the maximum is 0): the body
// stretches the image's first column, the head is drawn at its pixel size at the fill's end, the tail
// stretches the last column. A new model (the caller's reference) with the source's material (asserted).
HGrModel UiCtlProgressBuildFill(const MathRect& rect, const UiCtlProgressFillSource& source, uint32_t value,
                                uint32_t maximum);
// What stands in for a missing fill source: magenta up to the fraction, dark magenta after it. A new model.
HGrModel UiCtlProgressBuildPlaceholder(const MathRect& rect, uint32_t value, uint32_t maximum);

// The rate arrows' request: arrows (nonzero) of arrowHeight (> 0) into contentLayer of frameId, centred on
// boundingRect (valid) and kept clear of a text of textWidth (>= 0; 0: no text) at its centre; each arrow
// added also goes to models with a reference of the caller's (models may be null).
struct UiCtlProgressRateArrowsDesc {
    uint32_t frameId;
    unsigned contentLayer;
    MathRect boundingRect;
    int32_t arrows;
    float arrowHeight;
    float textWidth;
    TArray<HGrModel>* models;
};
// Only while the frame's content is being built; needs a rate-arrow reference. Arrows right of the text for
// a positive count, left of it for a negative one; adding stops at the first arrow that would leave the rect.
void UiCtlProgressAddRateArrows(const UiCtlProgressRateArrowsDesc& desc);

// 1 when b <= 0; else 3c^2 - 2c^3 of c = 1 - a / b, clamped to 0..1: with a the seconds left of a fade of b
// seconds, rises from 0 to 1 as the fade runs out.
float UiCtlProgressSmoothStep(float a, float b);
// The colour a 0.5 s fade from from to to shows with secondsLeft left: to at 0, from at 0.5, each ARGB
// channel in between by the smoothstep, truncated.
uint32_t UiCtlProgressBlendColor(float secondsLeft, uint32_t from, uint32_t to);

// The rate arrows' image list, shared by every kind that shows rate arrows: made at the first reference,
// closed when the last goes (a release without a reference asserts).
void UiCtlProgressAcquireRateArrows();
void UiCtlProgressReleaseRateArrows();
