// SkillListFuzz.cpp: the skill list control under any sequence of adds (skill ids of the table and past it,
// duplicates), removes, selections, agents, preference types, sort methods, view modes, profession changes,
// header clicks and frame passes. Nothing may assert; a listed skill's copy count never exceeds its adds.
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkHelpersQuiet.h"
#include "Vq/Ui/Game/SkillListContext.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <map>

namespace {

const uint8_t* s_skillListFuzzInput = nullptr;
size_t s_skillListFuzzSize = 0;

#define SKILL_LIST_FUZZ_CHECK(ok)                                                                            \
    ((ok) ? (void)0 : FuzzCheckFailed("SkillListFuzz", #ok, __LINE__, s_skillListFuzzInput, s_skillListFuzzSize))

// Taken in the start handler; the entry point installs its property at the top of every round.
EventContext* s_skillListFuzzContext = nullptr;
uint32_t s_skillListFuzzList = 0;
// What the callbacks report as professions and attributes. The two professions are the same for
// every agent, while the attribute bits are mixed with the agent id.
uint32_t s_skillListFuzzPrimary = 0, s_skillListFuzzSecondary = 0, s_skillListFuzzAttribs = 0;

void SkillListFuzzStart(const EventHdr*, const void*) {
    s_skillListFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_skillListFuzzList = FrameCreate(0, 0, 1, GmCtlSkListProc, 0, nullptr);
    FrameSetRect(s_skillListFuzzList, {0, 0}, {400, 500});
}

GmCtlSkListLocalCalls SkillListFuzzCalls() {
    GmCtlSkListLocalCalls calls = {};
    calls.primaryProfession = [](uint32_t) { return s_skillListFuzzPrimary; };
    calls.secondaryProfession = [](uint32_t) { return s_skillListFuzzSecondary; };
    calls.controlledAgent = [] { return 5u; };
    // Agents 6 to 49 are heroes with index 0 to 43. Agent 5, the controlled one, and ids from 50
    // up are not heroes.
    calls.heroIndexOf = [](uint32_t agent) { return agent >= 6 && agent < 50 ? agent - 6 : GM_CTL_SKILL_LIST_NO_HERO; };
    calls.attributePresent = [](uint32_t agent, uint32_t attribute) {
        // Adds the agent to the bits so that agents differ. With bits 0 and agent 5 (binary 101),
        // attributes 0 and 2 are present, and so are 32 and 34, because the index wraps at 32.
        return ((s_skillListFuzzAttribs + agent) >> (attribute % 32) & 1) != 0;
    };
    // Yields agents 6, 23 and 40, then 0 as the end. All three lie in the range heroIndexOf
    // accepts, as indices 0, 17 and 34.
    calls.heroAgentNext = [](unsigned* cursor) { return *cursor < 3 ? 6 + (*cursor)++ * 17 : 0u; };
    calls.localPlayerId = [] { return 3u; };
    calls.prefValue = [](uint32_t) { return 0u; };
    calls.prefFlag = [](uint32_t) { return 0u; };
    // Stores nothing: it only announces the change, from inside the caller's own call, so a
    // control that sets a preference can receive the message before the call returns. prefValue
    // still answers 0 afterwards.
    calls.prefSetValue = [](uint32_t pref, uint32_t value) {
        const PrefMsg msg = {pref, value};
        FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, (uintptr_t)&msg, nullptr);
    };
    calls.missionIsSealedDeck = [] { return false; };
    return calls;
}

} // namespace

int SkillListFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("SkillListFuzz");
    (void)s_archive;
    s_skillListFuzzInput = data;
    s_skillListFuzzSize = size;
    const GmCtlSkListLocalCalls calls = SkillListFuzzCalls();
    GmCtlSkListSetCallsForTest(&calls);
    // The entries ask the skill helpers whether a skill is available here: no mission, every chapter.
    GmSkHelpersCalls helpers = GmSkHelpersQuietCalls();
    GmSkHelpersSetCallsForTest(&helpers);
    FuzzReader in = {data, size, 0};
    s_skillListFuzzContext = nullptr;
    // Zeroed so that the check below can tell whether this run's start handler created the list.
    s_skillListFuzzList = 0;
    FuzzFrameStart(SkillListFuzzStart);
    SKILL_LIST_FUZZ_CHECK(s_skillListFuzzContext && s_skillListFuzzList);
    const uint32_t list = s_skillListFuzzList;
    // For each skill, the upper limit on the copies the list may report: raised by an add, lowered
    // by a remove and emptied by a clear.
    std::map<uint32_t, uint32_t> adds;
    static const uint32_t s_skills[] = {1, 2, 3, 4, 5, 3380, 3381, 3385, 3389, 3435, SKILLS, SKILLS + 1, 0, 0xFFFF};
    while (in.More()) {
        // Repeated each round, because the round before may have run a frame pass.
        PropContextSet(s_skillListFuzzContext->property);
        // Read in every round, even for operations that ignore it, because the copy count check
        // after the switch uses it.
        const uint32_t skill = in.Pick(s_skills);
        switch (in.Byte() % 12) {
            case 0:
            case 1: {
                const SkillListEntryData entry = {skill, in.Byte()};
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
                // Ids outside 1 to SKILLS - 1 are sent as well but not counted, matching the range
                // checked below.
                if (skill && skill < SKILLS) ++adds[skill];
                break;
            }
            case 2:
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, skill, nullptr);
                // The test keeps the unsigned count from wrapping below zero when a skill is
                // removed that was never added; a wrapped count would let any number of copies
                // pass.
                if (adds[skill]) --adds[skill];
                break;
            case 3: FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, skill, nullptr); break;
            // Ids 0 to 59 take in the controlled agent 5, the heroes 6 to 49 and agents that are
            // neither.
            case 4: FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, in.Byte() % 60, nullptr); break;
            case 5: FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, in.Byte() % 6, nullptr); break;
            case 6: {
                const PrefMsg msg = {in.Byte() & 1 ? PREF_VALUE_SKILL_LIST_SORT_METHOD : PREF_VALUE_SKILL_LIST_VIEW_MODE,
                                     (uintptr_t)(in.Byte() % 12)};
                FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, (uintptr_t)&msg, nullptr);
                break;
            }
            case 7: {
                // Both professions are stored before the broadcast, so a list that asks the
                // callbacks while handling it gets the values the message carries. The agent named
                // in the message may be any from 0 to 59.
                s_skillListFuzzPrimary = in.Byte() % 12;
                s_skillListFuzzSecondary = in.Byte() % 12;
                const CharUiProfession msg = {(uint32_t)(in.Byte() % 60), s_skillListFuzzPrimary, s_skillListFuzzSecondary};
                FrameBroadcastMsg(CHAR_UI_PROFESSION, (uintptr_t)&msg, nullptr);
                break;
            }
            case 8:
                SkillListContextToggleExpanded(in.Byte() % 60, in.Byte() % 6, in.Byte() % 8, in.Word() % 0x30000);
                break;
            case 9:
                // The new bits must be in place before the sync calls, so that attributePresent
                // answers from them.
                s_skillListFuzzAttribs = in.Word();
                if (in.Byte() & 1) SkillListContextSyncAll();
                else SkillListContextOnAttribute(in.Byte() % 60, in.Byte() % 60);
                break;
            // The limits are emptied together with the list, so any copy left after a clear fails
            // the check.
            case 10: FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0, nullptr), adds.clear(); break;
            default: FuzzFramePass(in.Byte() % 40); break;
        }
        if (skill && skill < SKILLS) {
            // Starts at 0, as the list writes its count through this pointer. The check is a
            // limit, not an equality, so a list that holds fewer copies than were added passes.
            uint32_t copies = 0;
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, skill, &copies);
            SKILL_LIST_FUZZ_CHECK(copies <= adds[skill]);
        }
    }
    // The last round may have ended in a frame pass, so the context is installed once more for the
    // reset, and dropped only after it.
    PropContextSet(s_skillListFuzzContext->property);
    SkillListContextReset();
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    // Both call tables are locals of this function, so they are withdrawn before it returns, but
    // after the frames that use them have shut down.
    GmCtlSkListSetCallsForTest(nullptr);
    GmSkHelpersSetCallsForTest(nullptr);
    return 0;
}
