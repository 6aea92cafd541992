// Quest.h: the quest windows: the quest log ("Quest" of the game view's floating-dialog registry) with its
// grouped list of the character's quests and the current mission, the details pages of the chosen entry, and
// the task tracker of the HUD (view child 124). All quest data is the character module's; the windows read it
// and send the player's choices back through it (character messages 17 to 20). The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The identity of one list entry.
enum : uint32_t {
    QUEST_TYPE_CHALLENGE = 0, // a quest of the character
    QUEST_TYPE_MISSION = 1,   // the current mission's objectives as one entry
    QUEST_TYPE_NONE = 2,
};
struct QuestTag {
    uint32_t questType;
    uint32_t challengeCode; // the quest id for QUEST_TYPE_CHALLENGE, 0xFFFFFFFF otherwise
    bool operator==(const QuestTag&) const = default;
};
constexpr QuestTag QUEST_TAG_NONE = {QUEST_TYPE_NONE, 0xFFFFFFFF};
constexpr QuestTag QUEST_TAG_MISSION = {QUEST_TYPE_MISSION, 0xFFFFFFFF};
// A quest's item code inside its group is this plus its id; quest ids at or above 0x7FFFFFFF are not listed
// (an Error line). The mission entry's code is 0.
constexpr uint32_t ITEM_CODE_CHALLENGE_FIRST = 0x80000000;
constexpr uint32_t QUEST_ID_LIMIT = 0x7FFFFFFF;

// Quest flags as the character module gives them.
enum : uint32_t {
    QUEST_FLAG_COMPLETED_STYLE = 0x2,
    QUEST_FLAG_GUIDE = 0x4,
    QUEST_FLAG_NO_ABANDON = 0x8,
    QUEST_FLAG_MISSION = 0x10,
    QUEST_FLAG_SECOND_GROUP = 0x20,
    QUEST_FLAG_HEADING_ALT = 0x40,
};

// ---- Quest log window

enum : uint32_t {
    QUEST_LOG_CHILD_ABANDON = 0,
    QUEST_LOG_CHILD_CONFIRM = 1,
    QUEST_LOG_CHILD_LIST = 3,
    QUEST_LOG_CHILD_HEADING = 4,
    QUEST_LOG_CHILD_CAPTION = 5,
    QUEST_LOG_CHILD_DETAILS = 6,
};
int32_t QuestLogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The confirmation: class messages 95 (result QuestTag*) and 96 (msg const QuestTag*) read and store the tag
// it was opened for.
int32_t QuestConfirmProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : unsigned { QUEST_CONFIRM_MSG_GET_TAG = 95, QUEST_CONFIRM_MSG_SET_TAG = 96 };

// ---- The list (the page of the log's view)

// Class messages of the list.
enum : unsigned {
    QUEST_LIST_MSG_ADD = 85,      // msg const QuestTag*
    QUEST_LIST_MSG_SELECTED = 86, // result QuestTag*: QUEST_TAG_NONE when nothing is selected
    QUEST_LIST_MSG_REMOVE = 87,   // msg const QuestTag*
    QUEST_LIST_MSG_SELECT = 88,   // msg const QuestTag*; QUEST_TYPE_NONE clears the selection
};
// What the list tells its owner: wparam const QuestTag*.
enum : unsigned { QUEST_LIST_NOTIFY_DESELECTED = 7, QUEST_LIST_NOTIFY_SELECTED = 8 };
int32_t QuestListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t QuestEntryGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t QuestChallengeEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t QuestMissionEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// A tag's group: its kind (the sort code, 0 to 3) and code (its item code in the list). False, with an Error
// line, for a tag that names no quest the character module holds or an id the list cannot hold.
struct QuestGroupKey {
    uint32_t kind;
    uint32_t code;
};
bool QuestGroupOf(const QuestTag& tag, QuestGroupKey* key);
// Whether the group whose heading is the coded text is shown expanded (1 for a heading never seen).
bool QuestGroupExpanded(const wchar* heading);

// ---- Task tracker (HUD child 124)

enum : uint32_t { QUEST_TRACKER_CHILD_ENTRY = 0, QUEST_TRACKER_CHILD_GUIDE = 1000 };
enum : uint32_t { QUEST_TRACKER_ENTRY_CHILD_PICTURE = 0, QUEST_TRACKER_ENTRY_CHILD_LABEL = 1 };
constexpr uint32_t QUEST_TRACKER_PREF_ENTRY = 35, QUEST_TRACKER_PREF_GUIDE = 14;
constexpr uint32_t QUEST_TRACKER_DEFAULT_PICTURE = 164483;
constexpr unsigned QUEST_TRACKER_LINES = 3;
constexpr float QUEST_TRACKER_WIDTH = 275, QUEST_TRACKER_HEIGHT = 356;
// The area (transparent to the mouse): the entry on top, the game view's input guide below it.
int32_t QuestTrackerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The entry: follows the character module's quest messages 0x1000014C to 0x1000015C.
int32_t QuestTrackerEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Class message 85 to the entry: result uint32_t[2], the tracked quest and objective (0xFFFFFFFF none).
constexpr unsigned QUEST_TRACKER_MSG_TRACKED = 85;

// ---- What the windows ask of the mission module, as one table tests replace

struct QuestCalls {
    uint32_t (*mapKind)();          // 0 an outpost
    uint32_t (*missionName)();      // the current mission's name text id; 0 when none
    uint32_t (*missionNameOf)(uint32_t mission); // 0 for none or an unknown mission
    uint32_t (*missionPictureOf)(uint32_t mission); // the picture's file id; 0 for none
    uint32_t (*mission)();                          // the current mission; MISSIONS for none
    bool (*windowVisible)(uint32_t pref);           // the window preference's visible bit
    bool (*gamepad)();                              // the client feature "Gamepad"
};
QuestCalls QuestDefaultCalls();
// Replaces the table; null restores the real calls.
void QuestSetCallsForTest(const QuestCalls* calls);
const QuestCalls& QuestCallsGet();
