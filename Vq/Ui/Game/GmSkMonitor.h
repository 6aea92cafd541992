// GmSkMonitor.h: the HUD pieces that show skills being used: the warm-up HUD (one progress row per skill the
// player's own character starts with an activation of at least 1.5 s) and the skill monitor (a group of
// progress rows for every agent that uses skills, only the selected agent's shown). Both follow the skill-use
// broadcasts 0x10000024 (finished), 0x10000025 (instant), 0x10000026 (ended or interrupted) and 0x10000027
// (started, {agent, skill, seconds f32}). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child-code ranges; codes are handed out in turn and wrap within their range.
constexpr uint32_t CHILD_MONITOR_FIRST = 0x1000000, CHILD_MONITOR_TERM = 0x1FFFFFF; // group of agent a: FIRST + a
constexpr uint32_t CHILD_FAST_BOOST_FIRST = 0x1000000, CHILD_FAST_BOOST_TERM = 0x1FFFFFF; // instant rows
constexpr uint32_t CHILD_WARMUP_FIRST = 0x2000000, CHILD_WARMUP_TERM = 0x2FFFFFF;         // warm-up rows
constexpr float GM_SKILL_WARMUP_MIN_SECONDS = 1.5f;
constexpr float GM_SKILL_MONITOR_ROW_LINGER = 5;

// Skill-use broadcasts.
enum : unsigned {
    GM_SKILL_USE_FINISHED = 0x10000024,
    GM_SKILL_USE_INSTANT = 0x10000025,
    GM_SKILL_USE_ENDED = 0x10000026,
    GM_SKILL_USE_STARTED = 0x10000027,
};
// The next code after code within [first, term).
uint32_t GmSkillMonitorNextCode(uint32_t code, uint32_t first, uint32_t term);

int32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Create parameter: the agent (nonzero, below CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST).
int32_t GmSkillMonitorGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
