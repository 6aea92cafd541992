// GmVote.h: the vote dialog ("Vote" of the game view's floating-dialog registry): names a player of the
// group, offers the six reasons as exclusive choices with the chosen one's explanation, and sends the vote
// with the chosen reason to the character module. The last reason chosen is kept in preference
// PREF_VALUE_VOTE and preselected the next time. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The create parameter is the UI message's record, CharUiNamedNotice (Vq/Char/CharMsgUi.h): the player's
// name and the leech-reason flag (0: the leech reason is not offered).
enum : uint32_t {
    GM_VOTE_CHILD_CHOICE_FIRST = 0, // children 0 to 5: the reasons' choices, in GM_VOTE_REASONS' order
    GM_VOTE_CHILD_CANCEL = 6,
    GM_VOTE_CHILD_VOTE = 7,
    GM_VOTE_CHILD_PICTURE = 8,
    GM_VOTE_CHILD_EXPLANATION = 9,
    GM_VOTE_CHILD_QUESTION = 10,
};
constexpr unsigned GM_VOTE_CHOICES = 6;
constexpr uint32_t GM_VOTE_REASON_LEECH = 3;   // the reason the record's flag may withhold
constexpr uint32_t GM_VOTE_REASON_DEFAULT = 2; // shown and sent in place of a withheld or unknown reason
constexpr uint32_t GM_VOTE_TEXT_QUESTION = 77607, GM_VOTE_TEXT_LEECH_TIP = 77612;

// One choice: its reason, caption and explanation, by child code.
struct GmVoteReason {
    uint32_t reason, caption, explanation;
};
extern const GmVoteReason GM_VOTE_REASONS[GM_VOTE_CHOICES];

int32_t GmVoteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
