// ChatEdit.h: what the chat window's two edit lines keep beyond the window's life: the history of sent
// lines and its walk, the recent whisper partners, the set of names offered for completion in the
// whisper-name line, and the half-typed text of both lines. Process globals; the game thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Event/Event.h"

#include <cstdint>

constexpr unsigned CHAT_EDIT_HISTORY_LINES = 50;
constexpr unsigned CHAT_EDIT_PARTNERS = 8;
constexpr unsigned CHAT_EDIT_PARTNER_COMPARE_CHARS = 20; // names equal on this many characters are one
constexpr unsigned CHAT_EDIT_NAME_TEXT_ID = 8;           // the coded form of each name in the name set

// ---- History

// Adds a copy of a sent line (not empty, else it asserts) at the end, dropping the oldest past 50. While a
// walk is under way, the line the last key showed is not added again: it only becomes the walk's anchor.
void ChatEditAddHistory(const wchar* line);
// The history keys: the first press places the walk after the anchor (the newest line sent or resent);
// Prev shows older lines and stops at the oldest; Next shows newer ones and answers null past the newest.
// The line is the history's (valid until the next history call); null when there is none.
const wchar* ChatEditHistoryPrev();
const wchar* ChatEditHistoryNext();
// Ends the walk (after a sent line and when the line is cancelled).
void ChatEditHistoryReset();

// ---- Whisper partners and the name set

// Records a partner (most recent first, at most 8; names equal on 20 characters are one partner) while
// tracking is on; a new partner rebuilds the name set.
void ChatEditAddWhisperName(const wchar* name);
const wchar* ChatEditGetLastWhisperName(); // the most recent partner; null when none
// Copies the name set (coded strings of text 8 with the name, each with its terminator, back to back) into
// *packedEncodedTextSet (not null, else it asserts), replacing its content.
void ChatEditGetNameSet(TArray<wchar>* packedEncodedTextSet);
// While tracking is on: the partners, the own party's other players, the friends whose status is not 0
// and the own guild's members online, less the player's own name; a set that changed is broadcast as
// UI_MSG_CHAT_NAME_SET with a pointer to the set (const TArray<wchar>*, valid during the call).
void ChatEditRebuildNameSet();
void ChatEditRefresh(); // the same, on the UI messages the UI root names
void ChatEditEnable();  // tracking on, then a rebuild (the game view)
void ChatEditDisable(); // tracking off
// The event-36 handler ChatCreate registers: friend records 38 and 44 rebuild the name set.
void ChatEditOnAccountRecord(const EventHdr* hdr, const void* data);

// ---- Fragments: the half-typed text of the message line and of the whisper-name line

// Stores a copy of text (not null, else it asserts) and the focus flag.
void ChatEditSetMessageFragment(const wchar* text, uint32_t hadFocus);
void ChatEditSetWhisperNameFragment(const wchar* text, uint32_t hadFocus);
// 1 when both fragments are set (ChatCreate sets them, ChatEditClear drops them), else 0.
uint32_t ChatEditHasFragments();
// Copies the stored text with its terminator into *text and the flag into *hadFocus. Null arguments, or a
// fragment never set since ChatCreate, assert.
void ChatEditGetMessageFragment(TArray<wchar>* text, uint32_t* hadFocus);
void ChatEditGetWhisperNameFragment(TArray<wchar>* text, uint32_t* hadFocus);

// ---- Life

// Forgets the history, the walk, the partners and both fragments, rebuilds the name set (nothing while
// tracking is off) and unregisters ChatEditOnAccountRecord. ChatCreate and ChatDestroy call it.
void ChatEditClear();
