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

// The secondary-profession drop list of agent: the professions offered in order (0, no secondary, offered
// as the primary's name alone) into out, their count (at most 11), and in *selected the index of the
// agent's secondary profession. A hero's entries are marked by its record's flag word (*heroMark 10 when set,
// 11 when clear; 0 for a character). Server data the list cannot show (equal professions, a profession of 11
// or more, a hero without its record) is logged at Error: equal professions offer the list as for no
// secondary, the others an empty list.
unsigned GmDeckProfessionChoices(uint32_t agent, uint32_t out[11], unsigned* selected, uint32_t* heroMark);
