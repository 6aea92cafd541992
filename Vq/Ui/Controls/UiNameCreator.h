// UiNameCreator.h: the compound control in which a player types a new character name, guild name or guild
// tag: a chooser of the name mode, the edit with the characters that break a rule marked, a status text, a
// hint of the mode and one line per rule of the mode that shows whether the name passes it. The rules
// themselves are the name rules of Net/Msg/MsgRules.h. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Creator types: the create parameter (absent: a character name).
constexpr unsigned NAME_CREATOR_TYPES = 3;
enum : unsigned {
    NAME_CREATOR_CHARACTER = 0,
    NAME_CREATOR_GUILD = 1,
    NAME_CREATOR_GUILD_TAG = 2,
};

// The creator's messages.
enum : unsigned {
    UI_NAME_CREATOR_MSG_GET_TEXT = 85,        // msg: buffer size in characters; result: the wchar buffer
    UI_NAME_CREATOR_MSG_GET_TEXT_LENGTH = 86, // result: uint32_t* characters
    UI_NAME_CREATOR_MSG_IS_VALID = 87,        // result: uint32_t* 1 when the last check broke no rule
    UI_NAME_CREATOR_MSG_RELEASE_FOCUS = 88,   // takes the key focus away from the edit
};
// The creator tells its parent of every re-check with this notify code.
constexpr unsigned UI_NAME_CREATOR_NOTIFY_CHANGED = 7;

// Children by child code.
enum : uint32_t {
    UI_NAME_CREATOR_CHILD_MODES = 0,
    UI_NAME_CREATOR_CHILD_EDIT = 1,
    UI_NAME_CREATOR_CHILD_HINT = 2,
    UI_NAME_CREATOR_CHILD_MODES_LABEL = 3,
    UI_NAME_CREATOR_CHILD_STATUS = 4,
    UI_NAME_CREATOR_CHILD_RULES_FIRST = 5, // + the rule check
    CHILD_RULES_CHECK_TERM = 11,
};

// Rule checks: 0 maximum characters, 1 minimum characters, 2 characters and digits, 3 native characters,
// 4 a space, 5 no spaces.
constexpr unsigned RULE_CHECKS = 6;

// A rule check line's messages and its create parameter.
enum : unsigned {
    UI_NAME_RULE_MSG_SET_NAME_MODE = 85, // msg: the name mode (at most NAME_MODES, which means none)
    UI_NAME_RULE_MSG_SET_PASSED = 86,    // msg: 0 or 1
};
struct UiNameRuleCreate {
    uint32_t rulesCheck;  // below RULE_CHECKS
    uint32_t creatorType; // below NAME_CREATOR_TYPES
};
// The line's children: the passed or failed image, and its text.
enum : uint32_t {
    UI_NAME_RULE_CHILD_IMAGE = 0,
    UI_NAME_RULE_CHILD_TEXT = 1,
};

int32_t UiNameCreatorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiNameRuleCheckProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
