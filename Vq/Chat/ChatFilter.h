// ChatFilter.h: the chat filter: cleans a line of chat in place before it is shown, with the network
// library's built-in word filter, the player's own rules from "ChatFilter.ini" in the user data folder, and
// (with profanity filtering on) the rules of the "ChatFilter" section of the message-of-the-day file.
// Process globals; the game thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

// A rule list: rules {match kind, the word, 0} one after the other, ended by a single 0. The match kind is
// CHAT_FILTER_KIND_WORD (the word must stand alone) or CHAT_FILTER_KIND_ANYWHERE.
constexpr wchar CHAT_FILTER_KIND_WORD = u'w';
constexpr wchar CHAT_FILTER_KIND_ANYWHERE = u'a';

// Cleans text (not null) in place for level, the chat language filter mode (0: no profanity filter, so the
// message-of-the-day rules are skipped). A censored word's letters become '-'; a suppressed line becomes
// empty. The player's file is looked at again at most once a second and reloaded when its stamp grew.
void ChatFilterApply(wchar* text, uint32_t level);
// Applies one rule list (at least its final 0, else it asserts) to text: 1 when a suppress rule (censor 0)
// emptied the text, else 0. Only the first occurrence of each rule's word is looked at; words match with
// ASCII letters folded to lower case.
uint32_t ChatFilterMatch(wchar* text, const TArray<wchar>& list, uint32_t censor);
// Appends the rules of the file's "ChatFilter" section to the two lists (without their final 0). A file
// that cannot be loaded adds nothing; with logFailure it logs "Failed to load message of the day file.".
void ChatFilterLoad(const wchar* path, TArray<wchar>* censorList, TArray<wchar>* suppressList,
                    uint32_t logFailure);

// ---- Test seams

// Nonzero while the account client still waits for the message-of-the-day data.
using FChatFilterPending = int (*)();
// The player's file and the message-of-the-day file (null: the user data folder's "ChatFilter.ini" and
// archive file 10) and the pending query (null: the account client's).
void ChatFilterTestSetSources(const wchar* playerPath, const wchar* motdPath, FChatFilterPending pending);
// Forgets every rule list and the player's file's stamp, as at process start.
void ChatFilterTestReset();
