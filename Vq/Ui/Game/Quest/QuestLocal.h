// QuestLocal.h: what the quest windows' sources share: the details pages, the task lines and the step-markup
// splitter. The game thread.
#pragma once

#include "Vq/Ui/Game/Quest/Quest.h"

#include <string>

// A page's tag (class message 85 of both details pages): result QuestTag*.
constexpr unsigned QUEST_DETAILS_MSG_TAG = 85;
// The quest page (create parameter const QuestTag* of a quest) and the objectives page (QUEST_TAG_MISSION).
int32_t QuestChallengeDetailsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t QuestMissionDetailsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// A task line: create parameter const QuestTaskCreate*; the item style QUEST_TASK_STYLE_NO_BULLET leaves out
// the bullet.
struct QuestTaskCreate {
    const wchar* text; // coded; empty shows text 1
    bool done;
};
constexpr uint32_t QUEST_TASK_STYLE_NO_BULLET = 0x1000;
enum : unsigned {
    QUEST_TASK_MSG_DONE = 85,    // msg the done flag
    QUEST_TASK_MSG_TEXT = 86,    // msg the coded text; empty is ignored
    QUEST_TASK_MSG_IS_DONE = 87, // result uint32_t*
};
int32_t QuestTaskProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// One step of a step markup: characters [start, start + length) of the decoded text and whether it is done.
struct QuestStep {
    unsigned start, length;
    bool done;
};
// Appends the steps of the decoded markup text[0, length): each introduced by "{s}" (open) or "{sc}" (done),
// ASCII case ignored, running to the next "{" after its first character or to the end; text without a token
// is one open step. Never reads past length.
void QuestSplitSteps(const wchar* text, unsigned length, TArray<QuestStep>* steps);
// The step's characters fit for a literal parameter (the control characters below STRING_CHAR_FIRST left out).
std::u16string QuestStepText(const wchar* text, const QuestStep& step);
// Whether the character module holds the quest (its queries assert one it does not).
bool QuestIsHeld(uint32_t id);
// The tracker's label for a quest named by the coded name from its decoded step markup text[0, length): its
// first three open steps (text 79592, then 79593 for each further one); empty when no step is open.
std::u16string QuestTrackerQuestLabel(const wchar* name, const wchar* text, unsigned length);
