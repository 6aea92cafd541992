// GmDeckBuilder.h: the deck builder window (the game view's floating dialog "DeckBuilder", key 143) as built so
// far: its attribute pane, for the controlled character or the agent another deck builder names; frames of it
// follow each other's agent changes. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : unsigned {
    GM_DECK_BUILDER_UI_MSG_AGENT = 0x10000192,     // the agent id as the message word; 0: a deck builder closed
    GM_DECK_BUILDER_UI_MSG_GET_AGENT = 0x10000193, // result: uint32_t* that receives the agent
};
enum : uint32_t { GM_DECK_BUILDER_CHILD_ATTRIBUTES = 0 };

int32_t GmDeckBuilderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
