// GmCtlSkImageEffect.h: the overlays a skill image stacks over its icon, each a frame class of its own that
// the skill image creates as one of its children: the disabled, ordered, ready, drop-target and fifth marks,
// the highlight, the unavailable cover, the animated adrenaline fill and activity overlay, the duration bar,
// the recharge clock, the hotkey label, the loading picture and the requirement marks. Each class keeps its
// art in one class-wide image list (made at class register, closed at class unregister). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Const/ConstKey.h"

#include <cstdint>

namespace Controls::SkillImage {

// A remaining and a total time in seconds (the duration bar's and the recharge clock's message 86 / 85).
struct TimePair {
    float remaining;
    float total;
};

// The requirement marks' state: provided combo link (6 none), required combo link (6 none), weapon kind
// (9 none), and whether a requirement failed.
struct RequirementState {
    uint32_t provided;
    uint32_t required;
    uint32_t weapon;
    uint32_t failed;
};
constexpr uint32_t COMBO_LINK_NONE = 6;
constexpr uint32_t SKILL_STIPULATIONS_WEAPON_TYPES = 9; // also the "none" weapon kind

// Messages of the overlay classes.
enum : unsigned {
    GM_CTL_SK_ADRENALINE_MSG_SET_FRACTION = 85, // msg: const float*, clamped to 0..1
    GM_CTL_SK_ADRENALINE_MSG_SET_BLINK = 86,    // msg: const float* seconds before it ends covered
    GM_CTL_SK_DURATION_MSG_SET_COLOR = 85,      // msg: the bar's ARGB colour
    GM_CTL_SK_DURATION_MSG_SET_TIME = 86,       // msg: const TimePair*
    GM_CTL_SK_RECHARGE_MSG_SET_TIME = 85,       // msg: const TimePair*
    GM_CTL_SK_HOTKEY_MSG_SET_ACTION = 85,       // msg: key action id, 0 or CONST_KEY_FIRST .. CONST_KEY_TERM
    GM_CTL_SK_REQUIREMENT_MSG_GET_FAILED = 85,  // answers the failed flag
    GM_CTL_SK_REQUIREMENT_MSG_SET = 86,         // msg: const RequirementState*; answers 1 when it changed
};
// What the recharge clock tells its parent when its time ran out.
constexpr unsigned GM_CTL_SK_RECHARGE_NOTIFY_DONE = 7;

// The frame procedures, by the skill image's child they serve.
int32_t DisabledMarkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);     // child 0
int32_t AdrenalineProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);       // child 1
int32_t DurationBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // child 3
int32_t UnavailableCoverProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // child 4
int32_t Mark5Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);            // child 5
int32_t HotkeyLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // child 6
int32_t LoadingPictureProc(const FrameMsgHdr* hdr, uintptr_t msg,
                           void* result);                                   // child 7; create param: file id
int32_t HighlightProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // child 8
int32_t ActivityProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);  // child 9
int32_t OrderedMarkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);   // child 10
int32_t ReadyMarkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);     // child 11
int32_t RechargeClockProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // child 12
int32_t RequirementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);   // child 13
int32_t DropTargetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // child 14

} // namespace Controls::SkillImage
