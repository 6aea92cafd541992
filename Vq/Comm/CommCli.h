// CommCli.h: the communication client: the one way a typed line leaves the client (game message 100, with a
// 16-line ring of the lines sent that the game server may ask to forward to the account server with message
// 262), the one way a module shows a line in chat (UI_MSG_CHAT_LINE), the chat type filter, and the texts of
// the result codes of chat and friend operations. Process globals; the game thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

// Chat types: every line shown in chat carries one below COMM_TYPES; COMM_TYPES itself means "no type".
constexpr uint32_t COMM_TYPES = 15;
constexpr uint32_t COMM_TYPE_UNLOGGED = 7;        // shown but never kept in the chat log
constexpr unsigned COMM_SENT_TEXTS = 16;          // lines the ring keeps
constexpr unsigned COMM_FORWARD_TEXT_CHARS = 256; // account message 17's text field, with the terminator

// ---- Sending and forwarding (CommCli.cpp)

// Sends text (not null) as game message 100 with value, cut to 137 characters, and keeps the whole text in
// the ring's next slot. Without a game connection nothing is sent or kept (an Error line, once until a
// connection is there again).
void CommCliSendText(const wchar* text, uint32_t value);
// Sends the ring's text in slot to the account server (account message 17), cut to its 255 characters. A
// slot of COMM_SENT_TEXTS or more, or an empty one, is ignored; so is an account connection that is not up.
// The slot keeps its text.
void CommCliForwardSentText(uint32_t slot);
// Frees the ring's texts; the next line still takes the slot it would have taken.
void CommCliFreeSentTexts();
// Frees the ring's texts; the next line takes slot 0.
void CommCliReset();

// The ring's text in slot (null when empty or out of range) and the slot the next line takes. Tests.
const wchar* CommCliGetSentText(uint32_t slot);
unsigned CommCliGetSentIndex();

// ---- Showing a line (CommCli.cpp)

// Broadcasts UI_MSG_CHAT_LINE {commType, the line} (Vq/UiMsg/UiMsg.h, UiMsgChatLine) with the line's player-id
// parameters (types 13 to 15) replaced by the players' names. A commType of COMM_TYPES or more, or a null or
// malformed coded string, is dropped with an Error line.
void CommCliDisplayCodedText(uint32_t commType, const wchar* codedText);

// ---- Texts and the chat type filter

// The text id that explains a result code of a chat or friend operation; 1272 for a code without its own.
uint32_t CommCliGetResultTextId(uint32_t code);
// The flag preference that hides commType's lines (Vq/Pref/Pref.h), or PREF_FLAGS when none does.
uint32_t ChatTypeGetFilterPref(uint32_t commType);
// 1 when the flag preference of commType's filter is set, else 0 (0 for a type without a filter).
uint32_t ChatTypeIsHidden(uint32_t commType);
// Both lookups answer "no filter" (PREF_FLAGS, 0) with an Error line for a commType of COMM_TYPES or more.

// ---- Message table

// The receive row of message 262, in COMM_SRV_MSGS's order (Vq/Comm/CommCliMsg.h); the handler returns 1.
extern const MsgRecvDesc COMM_SRV_RECV[];
extern const unsigned COMM_SRV_RECV_COUNT;

// ---- Test seams

// The connection message 100 goes on instead of the game connection (null: GcGetGameConn again).
void CommCliMsgTestSetConn(MsgConn* conn);
// The account-server send that forwarding calls instead of GcSendChatText (null: GcSendChatText again).
using FCommForwardText = int (*)(const wchar* text);
void CommCliTestSetForward(FCommForwardText forward);
