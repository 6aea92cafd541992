// GmQuestComplete.h: the completion display over the world (view child 8): an animated model chosen by the
// kind of completion, the notes near the top and the rewards near the bottom, each fading in, staying seven
// seconds and fading out, the same texts written into the chat; it closes itself when all three are gone.
// The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/Char/Cli/ChCliQuest.h"

#include <cstdint>

// The five completion messages.
enum : uint32_t {
    QUEST_COMPLETE_MSG_QUEST = 0x10000155,
    QUEST_COMPLETE_MSG_QUEST_LISTED = 0x10000156,
    QUEST_COMPLETE_MSG_MISSION_MEDAL = 0x10000157,
    QUEST_COMPLETE_MSG_MISSION_NON_MEDAL = 0x10000158,
    QUEST_COMPLETE_MSG_OTHER = 0x10000159,
};
// Completion flags of a mission.
enum : uint32_t {
    COMPLETION_FLAG_PRIMARY = 1,
    COMPLETION_FLAG_SECONDARY = 2,
};
// Children and timers of the display.
enum : uint32_t {
    QUEST_COMPLETE_CHILD_NOTES = 0,
    QUEST_COMPLETE_CHILD_REWARDS = 1,
    QUEST_COMPLETE_TIMER_MODEL = 0,
    QUEST_COMPLETE_TIMER_NOTES = 1,
    QUEST_COMPLETE_TIMER_REWARDS = 2,
    QUEST_COMPLETE_TIMER_CHECK = 3,
};
constexpr uint32_t QUEST_COMPLETE_REWARD_PLAIN = 4; // a reward's kind; 1 to 3 are mission medals

// The record of the completion messages but the medal one, laid out as the character module sends it: the
// notes slot is the 32-bit word the character module leaves 0 (it carries no notes), then the rewards; the
// non-medal mission message adds the flags held (`fourth`) and gained (`fifth`). The medal message carries
// CharUiPendingRecords {medal, notes, count, eight-word rewards} (Vq/Char/Cli/CharCli.h).
struct GmQuestCompleteRecord {
    uint32_t notes;
    uint32_t count;
    const CharUiQuestNotifyEntry* rewards; // {kind, value 1, value 2, value 3}
    uint32_t fourth, fifth;
};

int32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The model of a completion: file and animation. False (nothing written) for a combination outside the
// known ones. medal: the medal message's medal; held/gained: the non-medal message's flags; world: the
// current mission's world.
struct GmQuestCompleteModel {
    uint32_t fileId, animation;
};
bool GmQuestCompleteChooseModel(uint32_t msgId, uint32_t medal, uint32_t held, uint32_t gained,
                                bool partyFlag, uint32_t world, GmQuestCompleteModel* out);
// The rewards' coded text into text; false (text emptied) when there is nothing to show or a record is bad.
bool GmQuestCompleteRewardsText(const CharUiQuestNotifyEntry* rewards, uint32_t count, TArray<wchar>* text);

// What the display asks of the engine and the game modules, as one table tests replace.
struct GmQuestCompleteCalls {
    HModel (*modelCreate)(uint32_t fileId);                                 // at the origin, flags 18
    void (*modelPlay)(HModel model, uint32_t animation);                    // flags 4
    bool (*modelSeconds)(HModel model, uint32_t animation, float* seconds); // false: no sequence
    void (*modelRelease)(HModel model);
    HGrLight (*lightCreate)();
    void (*lightRelease)(HGrLight light);
    void (*render)(HModel model, HGrLight light, float elapsed);
    bool (*partyFlag)();
    bool (*mission)(uint32_t* world, uint32_t* nameText); // false: no current mission
    void (*chat)(const wchar* coded);
};
GmQuestCompleteCalls GmQuestCompleteDefaultCalls();
// Replaces the table; null restores the real calls.
void GmQuestCompleteSetCallsForTest(const GmQuestCompleteCalls* calls);
