// GmSkDlgLocal.h: what the skill capture, placement and tome dialogs ask of the modules around them (the
// controlled character, its professions, known skills and bar, the account's unlocks and chapters, the
// item table, and the requests they send), as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

class TBitArray;

struct GmSkDlgCalls {
    FrameProc skillListProc; // the skill list control the capture and tome dialogs embed
    uint32_t (*controlledAgent)(); // 0 none
    const wchar* (*agentName)(uint32_t agent); // coded; null when unknown
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    bool (*skillKnown)(uint32_t skill); // the controlled character has unlocked it
    uint32_t (*barSkill)(uint32_t agent, uint32_t slot); // 0 empty
    uint32_t (*chapterMaskPvm)();
    const TBitArray* (*accountUnlockedSkills)(); // null when the account sent none yet
    bool (*itemExists)(uint32_t item);
    // Requests.
    void (*captureCancel)();            // 90
    void (*captureChoose)(uint32_t skill); // 91
    void (*skillPlace)(uint32_t slot);  // 60: 0..7, or GM_SK_PLACE_LATER
    void (*useTome)(uint32_t item, uint32_t skill); // 109
};
GmSkDlgCalls GmSkDlgDefaultCalls();
// Replaces the table; null restores the real calls.
void GmSkDlgSetCallsForTest(const GmSkDlgCalls* calls);
const GmSkDlgCalls& GmSkDlgCallsGet();
