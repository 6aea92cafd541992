// FuzzCharWorld.h: what the character fuzzers share: agents of the character world placed on a small grid
// around the origin, the close of their property context (every character object gone with the agent view),
// and the checks of the state's tables and names.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// An agent of agentDef in both worlds, 100 units apart by its id; nothing when it exists.
inline void FuzzCharAddAgent(uint32_t agent, uint32_t agentDef, uint32_t creationValue, uint32_t team) {
    if (AgentExists(agent)) return;
    AgAgentInit init =
        AgTestAgentInit(agent, 100.0f * (float)(agent % 4) - 200, 90.0f * (float)(agent / 4) - 100);
    init.agentDef = agentDef;
    init.creationValue = creationValue;
    init.teamToken = team;
    AgTestAgentCreate(init);
}

// Leaves the map (every agent and its character object with the agent view), makes process current again
// and destroys prop with the character state; the module tables emptied.
inline void FuzzCharClose(PropContext* prop, PropContext* process) {
    AvShutdown();
    if (!CharCliGetContext()->charList.Empty()) abort();
    MapUnload();
    ModelShutdown();
    PropContextSet(process);
    PropContextDestroy(prop);
    g_charCliModuleHooks = {};
    g_avModuleHooks = {};
    DdiRecordClearCalls();
}

// A table sorted by its first word, strictly.
template <typename T> void FuzzCharCheckSorted(const TArray<T>& table) {
    for (unsigned i = 1; i < table.Count(); ++i) {
        uint32_t a, b;
        memcpy(&a, &table[i - 1], 4);
        memcpy(&b, &table[i], 4);
        if (a >= b) abort();
    }
}

// The names the interface shows are coded strings whatever the server sent.
inline void FuzzCharCheckCoded(const wchar* text) {
    if (text && !TextValidateCoded(text)) abort();
}
