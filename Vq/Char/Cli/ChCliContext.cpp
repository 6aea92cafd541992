// ChCliContext.cpp: the character-object factory the agent engine calls for character agents, the way
// from an agent to its character object, and the owned texts and arrays of the context's table elements.
#include "Vq/Char/Cli/ChCliLocal.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Vq/Char/Cli/ChCliBase.h"

// ---- Character objects

void CharCliCharFactory(uint32_t agent, uint32_t classId, uint32_t, FAgentNotify* func, void** object, float*,
                        uint32_t*) {
    // The object links itself into the context's list and takes its status from the agent's pool record.
    ChCliBase* character = new ChCliBase(agent, classId);
    *func = ChCliBase::Notify;
    *object = character;
}

ChCliBase* CharCliAgentGetObject(uint32_t agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetDefObject(agent, &agentDef, &object) || agentDef != VQ_AGENTDEF_CHAR) return nullptr;
    return static_cast<ChCliBase*>(object);
}

// ---- Owned texts

wchar* CharCliTextDup(const wchar* text) {
    if (!text || !*text) return nullptr;
    return static_cast<wchar*>(MemDup(text, StrBytes(text), 0, __FILE__, __LINE__));
}

void CharCliTextSet(wchar** owned, const wchar* text) {
    wchar* copy = CharCliTextDup(text);
    MemFree(*owned);
    *owned = copy;
}

// ---- Elements of the tables

void CharCliPlayerDestroy(CharCliPlayer* player) {
    MemFree(player->displayName);
    MemFree(player->rawName);
    if (player->group.members) {
        player->group.members->~TArray<uint32_t>();
        MemFree(player->group.members);
    }
    *player = {};
}

void CharCliPlayersClear(TArray<CharCliPlayer>* players) {
    for (unsigned i = players->Count(); i--;) CharCliPlayerDestroy(&(*players)[i]);
    players->Clear();
}

void CharCliNpcClassesClear(TArray<CharCliNpcClass>* classes) {
    for (unsigned i = classes->Count(); i--;) {
        MemFree((*classes)[i].name);
        MemFree((*classes)[i].composites);
    }
    classes->Clear();
}

void CharCliAgentRecordsClear(TArray<CharCliAgentRecord>* records) {
    for (unsigned i = records->Count(); i--;) MemFree((*records)[i].nameOverride);
    records->Clear();
}

void CharCliAgentRecordClear(uint32_t agent) {
    TArray<CharCliAgentRecord>& records = CharCliGetContext()->agentRecords;
    if (agent >= records.Count()) return;
    MemFree(records[agent].nameOverride);
    records[agent] = {};
}

void CharCliTitleTiersClear(TArray<CharCliTitleTier>* tiers) {
    for (unsigned i = tiers->Count(); i--;) MemFree((*tiers)[i].name);
    tiers->Clear();
}
