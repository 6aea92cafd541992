// ItCliAgent.cpp: items lying in the world as agents of definition VQ_AGENTDEF_ITEM: the factory the agent
// engine calls, the agent's listener that ties the agent to its item record and its view, and the way from
// an agent to its item.
#include "Vq/Item/Cli/ItCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Vq/AgentView/AgentView.h"

namespace {

// What the agent engine keeps for an item agent.
struct ItCliAgentRecord {
    uint32_t agentId; // 0 until the agent's creation is delivered
    uint32_t itemId;
};

// The agent appeared: the item learns its agent, the item gets its view, an assigned item's view its owner.
void ItCliAgentCreated(ItCliAgentRecord* record, uint32_t agent) {
    record->agentId = agent;
    ItCliItem* item = ItCliItemFind(record->itemId);
    if (!item) {
        LogMsg(LOG_ERROR, "Item agent %u: no item %u; no view", agent, record->itemId);
        return;
    }
    item->agentId = agent;
    AvItemCreate(agent, item->itemId);
    if (!(item->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED)) return;
    const CItemTimer* timer = ItCliAssignFind(item->itemId);
    if (!timer) ASSERT_TEXT("ptr");
    AvItemSetOwner(agent, timer->m_ownerAgent);
}

// The agent went: the item (when still held) forgets it, its view goes, the record is freed.
void ItCliAgentDestroyed(ItCliAgentRecord* record, uint32_t agent) {
    ItCliItem* item = ItCliItemFind(record->itemId);
    if (item && item->agentId == agent) item->agentId = 0;
    AvItemRemove(agent);
    MemFree(record);
}

void ItCliAgentNotify(const AgentNotification* notification) {
    auto* record = static_cast<ItCliAgentRecord*>(notification->object);
    switch (notification->code) {
    case NOTIFY_CREATE:
        ItCliAgentCreated(record, notification->agent);
        break;
    case NOTIFY_DESTROY:
        ItCliAgentDestroyed(record, notification->agent);
        break;
    default:
        break;
    }
}

} // namespace

void ItCliItemFactory(uint32_t, uint32_t itemId, uint32_t serverData, FAgentNotify* func, void** object,
                      float*, uint32_t*) {
    // Why: the agent message's server data comes from the wire; the item agent has none to keep.
    if (serverData) LogMsg(LOG_ERROR, "Item agent of item %u: server data %u ignored", itemId, serverData);
    auto* record = static_cast<ItCliAgentRecord*>(MEM_ALLOC_ZERO(sizeof(ItCliAgentRecord)));
    record->itemId = itemId;
    *func = ItCliAgentNotify;
    *object = record;
}

uint32_t ItemCliGetAgentItem(uint32_t agentId) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetDefObject(agentId, &agentDef, &object)) ASSERT_TEXT("result");
    if (agentDef != VQ_AGENTDEF_ITEM) ASSERT_TEXT("def == VQ_AGENTDEF_ITEM");
    if (!object) ASSERT_TEXT("ptr");
    return static_cast<const ItCliAgentRecord*>(object)->itemId;
}
