// GmNpcLocal.h: what the dialogue bubble, the NPC dialog and the proximity tracker ask of the modules around
// them, as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Composite/CpsApi.h"

#include <cstdint>

struct GmNpcCalls {
    // The speaker's composite for a portrait (one new reference, null without one; the caller closes it) and
    // whether the agent is a player's character.
    HComposite (*speakerComposite)(uint32_t agent);
    void (*closeComposite)(HComposite composite);
    bool (*isPlayerChar)(uint32_t agent);
    // The appearance word the character module keeps for the agent; 0: none.
    uint32_t (*appearance)(uint32_t agent);
    // The doll control's procedure (null: bubbles show no portrait).
    FrameProc dollProc;
    // The frame border class the portrait wears (null: none until the UI shell has one).
    FrameProc dollBorderProc;
    // Interface sounds by content file id.
    void (*playSound)(uint32_t fileId);
    // Agents' names (coded or null): of a gadget, of a character.
    const wchar* (*gadgetName)(uint32_t agent);
    const wchar* (*charName)(uint32_t agent);
    // The answers: game message 59 (characters) and 83 (gadgets).
    void (*sendMsg59)(uint32_t value);
    void (*sendMsg83)(uint32_t value);
    // Asks the player, through the UI root, to open a page of the URL table.
    void (*openUrl)(uint32_t urlId);
    // The agent view: validity, the focus agent, an agent's position (x, y, altitude), the agents of the
    // kinds in mask within a rectangle, whether the player only observes, an agent's default world action.
    bool (*avValidate)(uint32_t agent);
    uint32_t (*focusAgent)();
    MathVec3 (*agentPosition)(uint32_t agent);
    void (*agentsInRect)(const MathRect& rect, uint32_t mask, TArray<uint32_t>* agents);
    bool (*isObserver)();
    uint32_t (*defaultAction)(uint32_t agent);
    // The blurb lines the character module holds, in order: 1 with the line at *iterator (which advances),
    // 0 at the end.
    uint32_t (*blurbLine)(unsigned* iterator, const wchar** text, uint32_t* flags);
};
GmNpcCalls GmNpcDefaultCalls();
// Replaces the table; null restores the real calls.
void GmNpcSetCallsForTest(const GmNpcCalls* calls);
const GmNpcCalls& GmNpcCallsGet();
