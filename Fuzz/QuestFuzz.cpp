// QuestFuzz.cpp: the mission HUD and the quest texts over fuzzed input: the step-markup splitter and the
// tracker's label over any decoded text; progress-bar announcements (any ids, fills, rates, looks and colours,
// indicators that vanish) into the progress list; clock, redirect and party-wait records (any flags, seconds,
// context values and titles) into the status panel and timer records straight into a timer panel; with time
// passing between; completion records (any message, medal, flags, rewards, worlds, party flag, models with
// or without their animation) into the completion display. Nothing may assert; every step lies within its
// text; the panels keep only their own children; the display holds at most one model and none once gone.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmMissionProgress.h"
#include "Vq/Ui/Game/GmMissionStatus.h"
#include "Vq/Ui/Game/GmQuestComplete.h"
#include "Vq/Ui/Game/Quest/QuestLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace {

// The current input, kept at file scope so that Check can hand it to FuzzCheckFailed from helpers
// and captureless lambdas that never receive data and size. QuestFuzzOneInput sets both before
// anything can fail a check.
const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

// An expression rather than a block, so it can stand as the whole body of a loop; the condition is
// evaluated once.
#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("QuestFuzz", #ok, __LINE__, s_input, s_inputSize))

// StartHandler fills these three in and QuestFuzzOneInput checks them for nonzero, so they must be
// back at 0 before the next run.
uint32_t s_status = 0, s_progress = 0, s_timer = 0;
// One word answers most of the game-state callbacks, each taking its own bits or remainder. With
// 467 (256+128+64+16+2+1) the map kind is 1, the mission type 3, a list is pending, there is a
// leader name, the party flag is off, the world is 5, and both the mission lookup and modelSeconds
// return false.
uint32_t s_mission = 0, s_clockMs = 0;
// What the progress callback can look up. Bar changes it separately from the announcements, so a
// message may name an id with no entry here.
std::map<uint32_t, MissionProgressData> s_bars;
std::u16string s_caption;
uint32_t s_complete = 0;
// Handles created and not yet released; the modelCreate, modelPlay and modelRelease callbacks keep
// and check this set.
std::set<uintptr_t> s_models;
// Starts at 1 so that no handle looks null, and is not reset between runs, so a handle left from
// an earlier run cannot match a new model.
uintptr_t s_nextModel = 1;

// Run through FuzzFrameStart. The frame system has to be initialised before the first FrameCreate.
// The completion display is not made here: Complete creates it on demand.
void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_status = FrameCreate(0, 0, 91, GmMissionStatusProc, 0, nullptr);
    FrameSetRect(s_status, {200, 500}, {600, 200});
    s_progress = FrameCreate(0, 0, 90, MissionProgressListProc, 0, nullptr);
    FrameSetRect(s_progress, {700, 40}, {300, 200});
    s_timer = FrameCreate(0, 0x300, 92, MissionTimerProc, 0, nullptr);
    FrameSetRect(s_timer, {10, 10}, {200, 120});
}

// Draws from small numbers, neighbours such as 3599 and 3600, and the 32-bit extremes. Where a
// caller casts to int32_t, 0xFFFFFFFF arrives as -1.
uint32_t FuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 3, 4, 5, 7, 8, 30, 31, 32, 467, 3599, 3600, 0x7FFFFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

float FuzzFloat(FuzzReader* in) {
    static const float special[] = {0, 0.5f, 1, -1, 2, 1e30f, -1e30f, NAN, INFINITY, -INFINITY};
    const uint8_t pick = in->Byte();
    // Byte 255 takes a further word as the raw bits of the float, so any NaN or denormal can
    // occur. Other bytes index the table by remainder: 254 gives entry 4, which is 2.
    if (pick == 255) {
        const uint32_t bits = in->Word();
        float value;
        static_assert(sizeof(value) == sizeof(bits));
        __builtin_memcpy(&value, &bits, sizeof(value));
        return value;
    }
    return special[pick % (sizeof(special) / sizeof(special[0]))];
}

// Any words, none of them 0, as decoded text or as a title the server sent.
std::u16string FuzzText(FuzzReader* in) {
    const unsigned length = in->Byte() % 48;
    std::u16string text;
    for (unsigned i = 0; i < length; ++i) {
        static const char16_t pieces[] = {u'{', u's', u'c', u'}', u'S', u'x', 1, 9, 0x108, 0xFFFF};
        const uint8_t b = in->Byte();
        // Bytes below 160 pick one of the ten pieces, 16 byte values to each, so markup characters
        // are frequent. The rest become 0x1A0 to 0x1FF. Neither branch yields 0, so the terminator
        // c_str() adds is the only one and size() agrees with it.
        text += b < 160 ? pieces[b % 10] : (char16_t)(b | 0x100);
    }
    return text;
}

void Splitter(FuzzReader* in) {
    const std::u16string text = FuzzText(in);
    TArray<QuestStep> steps;
    QuestSplitSteps(text.c_str(), (unsigned)text.size(), &steps);
    unsigned end = 0;
    for (unsigned i = 0; i < steps.Count(); ++i) {
        // Steps come in text order and may not overlap; gaps between them are allowed. A step at 3
        // of length 4 sets end to 7, so the next must start at 7 or later.
        Check(steps[i].start >= end);
        Check(steps[i].start + steps[i].length <= text.size());
        end = steps[i].start + steps[i].length;
        // The text pieces include 1 and 9, so this requires QuestStepText to leave such low codes
        // out of what it returns.
        for (char16_t c : QuestStepText(text.c_str(), steps[i])) Check(c >= 10);
    }
    // The result is not compared with anything; the call only has to get through the same
    // arbitrary text.
    QuestTrackerQuestLabel(u"\u0101", text.c_str(), (unsigned)text.size());
}

void Bar(FuzzReader* in) {
    const uint32_t id = in->Byte() % 40;
    // 0 adds or replaces the bar, 1 erases it, 2 and 3 leave the table alone. The message is
    // picked afterwards regardless of this, so a removal can be announced for a bar that still
    // exists.
    const uint8_t what = in->Byte() % 4;
    if (what == 0) {
        // Braces evaluate their elements left to right, so the input bytes are read in a fixed
        // order. The caption is supplied later, by the get callback.
        s_bars[id] = {id, nullptr, nullptr, (int32_t)FuzzValue(in), FuzzFloat(in), FuzzFloat(in), FuzzValue(in), FuzzValue(in)};
    } else if (what == 1) {
        s_bars.erase(id);
    }
    static const uint32_t messages[] = {UI_MSG_PROGRESS_BAR_ADDED, UI_MSG_PROGRESS_BAR_REMOVED, UI_MSG_PROGRESS_BAR_CHANGED};
    const MissionUiWord word = {id};
    // One byte value in eight sends no payload at all, so receivers meet a null record too.
    FrameBroadcastMsg(messages[in->Byte() % 3], in->Byte() & 7 ? (uintptr_t)&word : 0, nullptr);
}

void Status(FuzzReader* in) {
    const std::u16string title = FuzzText(in);
    // Null for one byte value in four. Otherwise it points into title, which must therefore
    // outlive the broadcasts below.
    const wchar* text = in->Byte() & 3 ? (const wchar*)title.c_str() : nullptr;
    switch (in->Byte() % 6) {
    case 0: {
        const MissionUiClock record = {FuzzValue(in), FuzzValue(in), text};
        FrameBroadcastMsg(UI_MSG_CLOCK_CHANGED, in->Byte() & 7 ? (uintptr_t)&record : 0, nullptr);
        break;
    }
    case 1: FrameBroadcastMsg(UI_MSG_CLOCK_REMOVED, 0, nullptr); break;
    case 2: {
        const PartyUiEntryText record = {text, FuzzValue(in), FuzzValue(in)};
        FrameBroadcastMsg(UI_MSG_PARTY_ENTRY_TEXT, in->Byte() & 7 ? (uintptr_t)&record : 0, nullptr);
        break;
    }
    case 3: {
        const GmMissionStatusPartyWait record = {text, FuzzValue(in), FuzzValue(in), FuzzValue(in)};
        FrameBroadcastMsg(UI_MSG_MISSION_13D, in->Byte() & 7 ? (uintptr_t)&record : 0, nullptr);
        break;
    }
    case 4: {
        const uint32_t value = FuzzValue(in);
        FrameBroadcastMsg(in->Byte() & 1 ? UI_MSG_PARTY_ENTERED : UI_MSG_PARTY_ENTRY_STATE, (uintptr_t)&value, nullptr);
        break;
    }
    default: {
        const MissionTimerMsg record = {FuzzValue(in), 0, FuzzValue(in), text, FuzzValue(in), FuzzValue(in)};
        // Sent directly to the one timer frame, unlike the broadcasts in the other cases.
        FrameSendMsg(s_timer, MISSION_TIMER_MSG_SET, (uintptr_t)&record, nullptr);
        break;
    }
    }
}

// A completion record as the character module builds it (at most six rewards), or none.
void Complete(FuzzReader* in) {
    // The display can go away during a frame pass or a message, so each call first makes sure
    // there is one that is not already being destroyed.
    if (!FrameIsValid(s_complete) || FrameIsDestroying(s_complete)) {
        s_complete = FrameCreate(0, 0x80, 8, GmQuestCompleteProc, 0, nullptr);
        FrameSetRect(s_complete, {0, 0}, {1024, 768});
    }
    CharUiQuestNotifyEntry rewards[6] = {};
    for (CharUiQuestNotifyEntry& reward : rewards)
        reward = {in->Byte() & 1 ? QUEST_COMPLETE_REWARD_PLAIN : FuzzValue(in), FuzzValue(in), FuzzValue(in), FuzzValue(in)};
    // 0 to 6, never more than the six entries in the arrays. The list pointer may still be null
    // while the count is not 0.
    const uint32_t count = in->Byte() % 7;
    const bool listed = in->Byte() & 7;
    const GmQuestCompleteRecord record = {0, count, listed ? rewards : nullptr, FuzzValue(in), FuzzValue(in)};
    // The medal message carries eight-word records, the medal and notes.
    CharCliPendingRecord pending[6] = {};
    // Holds the same rewards as the plain record, but with c placed before b.
    for (unsigned i = 0; i < 6; ++i)
        pending[i] = {{rewards[i].kind, rewards[i].a, rewards[i].c, rewards[i].b, FuzzValue(in), 0, 0, 0}};
    const std::u16string notes = FuzzText(in);
    const CharUiPendingRecords medal = {FuzzValue(in), in->Byte() & 3 ? (const wchar*)notes.c_str() : nullptr,
                                        count, listed ? pending : nullptr};
    const uint32_t msgId = QUEST_COMPLETE_MSG_QUEST + in->Byte() % 5;
    // The medal message has a record type of its own, so the pointer must be chosen by the message
    // id; the other four ids share the plain record.
    const uintptr_t sent = msgId == QUEST_COMPLETE_MSG_MISSION_MEDAL ? (uintptr_t)&medal : (uintptr_t)&record;
    FrameBroadcastMsg(msgId, in->Byte() & 7 ? sent : 0, nullptr);
}

// Builds the display's callbacks around s_models. Each handle is a serial number, so playing a
// model that is not live, or releasing one twice, fails a check at that call.
GmQuestCompleteCalls CompleteCalls() {
    GmQuestCompleteCalls calls = {};
    calls.modelCreate = [](uint32_t) {
        s_models.insert(s_nextModel);
        return (HModel)s_nextModel++;
    };
    calls.modelPlay = [](HModel model, uint32_t) { Check(s_models.count((uintptr_t)model) == 1); };
    calls.modelSeconds = [](HModel, uint32_t, float* seconds) {
        *seconds = (float)(s_mission % 4);
        // The length, 0 to 3 seconds, is written even when the answer is false, which stands for a
        // model without its animation.
        return (s_mission & 128) == 0;
    };
    calls.modelRelease = [](HModel model) { Check(s_models.erase((uintptr_t)model) == 1); };
    calls.lightCreate = [] { return (HGrLight) nullptr; };
    calls.lightRelease = [](HGrLight) {};
    calls.render = [](HModel, HGrLight, float) {};
    calls.partyFlag = [] { return (s_mission & 32) != 0; };
    calls.mission = [](uint32_t* world, uint32_t* nameText) {
        *world = s_mission % 7;
        *nameText = 8;
        return (s_mission & 64) == 0;
    };
    calls.chat = [](const wchar* coded) { Check(coded != nullptr); };
    return calls;
}

} // namespace

int QuestFuzzOneInput(const uint8_t* data, size_t size) {
    // Longer inputs are turned away before any state is touched or callback installed.
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    GmMissionProgressCalls progress = {};
    progress.get = [](uint32_t id, MissionProgressData* out) {
        const auto it = s_bars.find(id);
        if (it == s_bars.end()) return false;
        *out = it->second;
        // Points at s_caption rather than at a copy, so that string must stay unchanged while the
        // panels run.
        out->caption = s_caption.c_str();
        return true;
    };
    progress.mission = [] { return s_mission; };
    GmMissionProgressSetCallsForTest(&progress);
    GmMissionStatusCalls status = {};
    status.mapKind = [] { return s_mission & 1; };
    status.missionType = [] { return s_mission & 7; };
    status.pendingList = [] { return (s_mission & 2) != 0; };
    status.isLeader = [] { return (s_mission & 4) != 0; };
    status.testFlag40 = [] { return (s_mission & 8) != 0; };
    status.leaderName = [] { return s_mission & 16 ? (const wchar*)u"\u0101" : nullptr; };
    status.cancelEntry = [] {};
    status.gameClockMs = [] { return s_clockMs; };
    GmMissionStatusSetCallsForTest(&status);
    const GmQuestCompleteCalls complete = CompleteCalls();
    GmQuestCompleteSetCallsForTest(&complete);
    // Earlier runs must not leave models or bars behind, or the checks below would judge this
    // input by them.
    s_models.clear();
    s_bars.clear();
    s_caption = u"\u0101";
    s_mission = 0;
    // The tooltip look's art comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("QuestFuzz");
    (void)s_archive;
    FuzzFrameStart(StartHandler);
    Check(s_status != 0 && s_progress != 0 && s_timer != 0);
    while (in.More()) {
        switch (in.Byte() % 7) {
        case 6: Complete(&in); break;
        case 0: Splitter(&in); break;
        case 1: Bar(&in); break;
        case 2: Status(&in); break;
        case 3: s_mission = in.Byte() & 1 ? MISSION_PROGRESS_SMOOTH_MISSION : FuzzValue(&in); break;
        // The clock may jump either way between operations, for example from 3600 back to 0.
        case 4: s_clockMs = FuzzValue(&in); break;
        // Lets between 0 and 5100 units of time pass, in steps of 20.
        default: FuzzFramePass(in.Byte() * 20u); break;
        }
        // No message may cost one of the three panels its frame; only the completion display may
        // vanish during a run.
        Check(FrameIsValid(s_status) && FrameIsValid(s_progress) && FrameIsValid(s_timer));
        for (uint32_t child = FrameGetRelated(s_status, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(s_status, FRAME_REL_CHILD_NEXT, child))
            Check(FrameGetChildCode(child) <= GM_MISSION_STATUS_CHILD_CLOCK);
        // 40 is also the bound on the ids Bar draws, so a child with a higher code cannot stem
        // from an announced bar.
        for (uint32_t child = FrameGetRelated(s_progress, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(s_progress, FRAME_REL_CHILD_NEXT, child))
            Check(FrameGetChildCode(child) < 40);
        Check(s_models.size() <= 1);
        // A display that is gone must have released its model on the way out.
        if (!FrameIsValid(s_complete)) Check(s_models.empty());
    }
    FuzzFramePass(16);
    // The frames are destroyed while the callbacks are still installed, because the display's
    // modelRelease has to reach s_models for the check that follows.
    FrameDestroy(s_timer);
    FrameDestroy(s_progress);
    FrameDestroy(s_status);
    if (FrameIsValid(s_complete)) FrameDestroy(s_complete);
    Check(s_models.empty());
    s_status = 0, s_progress = 0, s_timer = 0, s_complete = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    // Uninstalled only after the frames and their context are closed, and before the local call
    // tables go out of scope.
    GmMissionStatusSetCallsForTest(nullptr);
    GmMissionProgressSetCallsForTest(nullptr);
    GmQuestCompleteSetCallsForTest(nullptr);
    return 0;
}
