// GdCliLocal.h: the gadget module's state in property-context slot 14 (PROP_SLOT_GADGET): the kind table and
// the pending text; the record each gadget agent carries; and the calls the module makes of the agent view
// and the map, gathered so that tests can watch them. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/MapProp.h"
#include "Vq/Gadget/Cli/GadgetCli.h"

#include <cstdint>

// The module's state in slot 14.
struct GadgetCliContext {
    TArray<GadgetCliKind> kinds; // indexed by kind number; owns the names
    TArray<wchar> pendingText;   // the characters of message 267 since the last 268, unterminated
    bool pending;                // a 267 came since the last 268
};

// What the agent engine keeps for a gadget agent (its listener object).
struct GadgetCliGadget {
    uint32_t agent;
    uint32_t kindFlags; // the kind's flags when the agent was made
    uint32_t kind;
    uint32_t stateFlags; // message 277; GADGET_STATE_* reach the view
    wchar* name;         // owned; null: the kind's name
};

// ---- Life and lookup (GdCliBase.cpp)

// The slot's procedures (registered at start-up). Creation also registers the class factories of
// VQ_AGENTDEF_GADGET and VQ_AGENTDEF_GADGET_COMPANION with the agent engine.
GadgetCliContext* GadgetCliContextCreate();
void GadgetCliContextDestroy(GadgetCliContext* context); // null is ignored
GadgetCliContext* GadgetCliGetContext();                 // null when the current context has none

// The class factory of gadget agents: a record for a kind the table holds (the agent's creation value);
// for another kind an Error line and no record. The listener is GadgetCliAgentEvent either way.
void GadgetCliAgentCreate(uint32_t agent, uint32_t kind, uint32_t param, FAgentNotify* func, void** object,
                          float visibilityRadius[3], uint32_t visibilityDefMask[3]);
// Event 0 makes the view of a kind with one; event 1 removes it and frees the record.
void GadgetCliAgentEvent(const AgentNotification* notification);

// The gadget record of agent; null when the agent does not exist, is not a gadget, or has no record.
GadgetCliGadget* GadgetCliFindGadget(uint32_t agent);
// True when the gadget's kind had a view when it was made.
inline bool GadgetCliHasView(const GadgetCliGadget* gadget) {
    return !(gadget->kindFlags & GADGET_KIND_FLAG_NO_VIEW);
}

// The kind table grows (zeroed entries) so that it holds kind (< GADGET_KIND_LIMIT); the entry.
GadgetCliKind* GadgetCliKindGrow(GadgetCliContext* context, uint32_t kind);
// Message 277: stores the flags; a gadget with a view plays its active (bit 0 set) or idle animation with
// them; a change of bit 5 goes to the view as 0 or 1, with or without a view.
void GadgetCliSetState(GadgetCliGadget* gadget, uint32_t flags);

// ---- What the module asks of the agent view and the map

// The real operations by default. Tests only may replace entries (and must put them back); the game thread.
struct GadgetCliCalls {
    void (*viewCreate)(uint32_t agent, uint32_t kind);
    void (*viewRemove)(uint32_t agent);
    void (*viewLaunch)(uint32_t agent);
    void (*viewSetColor)(uint32_t agent, uint32_t color);
    void (*viewSetTeam)(uint32_t agent, uint32_t teamToken);
    void (*viewSetActive)(uint32_t agent, uint32_t flags);
    void (*viewSetIdle)(uint32_t agent, uint32_t flags);
    void (*viewSetMarked)(uint32_t agent, uint32_t marked);
    void (*propPlaySequence)(uint32_t propKey, uint32_t sequenceKey, uint32_t flags);
    void (*propSetColor)(uint32_t propKey, const float values[5]);
    void (*propResetColor)(uint32_t propKey, unsigned slot);
    void (*propSetTextureProc)(uint32_t propKey, uint32_t value, FPropTextureCallback proc);
    void (*propSetPathBlock)(uint32_t propKey, unsigned block, unsigned open);
    void (*propSetSightState)(uint32_t propKey, uint32_t state);
};
extern GadgetCliCalls g_gadgetCliCalls;
extern const GadgetCliCalls GADGET_CLI_CALLS_REAL;

// ---- The map props' team texture (GdCliApi.cpp)

// What the map calls when it colours a prop that message 272 gave a team: the texture takes the match
// team's colour. An invalid token, or a map that is not a game map, leaves the texture as the file has it.
void GadgetCliTeamTextureProc(HGrTexture texture, uint32_t teamToken, unsigned useEmblem);
