// GmCtlSkProgress.h: the skill progress control, one row showing a skill being used: the skill image, a
// progress bar with the skill's name, and short flashes when the use ends or is interrupted. The skill
// monitor and the warm-up HUD stack them (GmSkMonitor.h). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE = 0x1000; // no skill image and no flashes

enum : unsigned {
    GM_CTL_SKILL_PROGRESS_MSG_FINISH = 85,      // none: flash 1, the bar's finished state
    GM_CTL_SKILL_PROGRESS_MSG_FINISH_FULL = 86, // none: as FINISH, and the bar full
    GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT = 87,   // none: the bar stops, flashes 2 and 3
    GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL = 88,   // result: uint32_t* (required)
    GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL = 89,   // msg: the skill id (ids past the table: logged, no skill)
    GM_CTL_SKILL_PROGRESS_MSG_START = 90,       // msg: const float* seconds of activation (null: 0)
};

// Children.
enum : uint32_t {
    GM_CTL_SKILL_PROGRESS_CHILD_IMAGE = 0,
    GM_CTL_SKILL_PROGRESS_CHILD_FLASH_FINISH = 1,
    GM_CTL_SKILL_PROGRESS_CHILD_FLASH_INTERRUPT = 2,
    GM_CTL_SKILL_PROGRESS_CHILD_FLASH_INTERRUPT_2 = 3,
    GM_CTL_SKILL_PROGRESS_CHILD_BAR = 4, // UiCtlProgressActionProc
};
// Notifications to the parent: 8 a click on a child (its two values), 7 the bar's own 7.
constexpr unsigned GM_CTL_SKILL_PROGRESS_NOTIFY_ENDED = 7;
constexpr unsigned GM_CTL_SKILL_PROGRESS_NOTIFY_CLICK = 8;

// A flash's create parameter.
struct GmCtlSkillProgressFlash {
    uint32_t artworkStaticFilename; // file id, nonzero (asserted)
    uint32_t artWidth, artHeight;
    float corners[4];
    float fadeInSeconds;
    float opacity;
    float fadeOutSeconds; // +inf: it stays
};

int32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmCtlSkillProgressFlashProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
