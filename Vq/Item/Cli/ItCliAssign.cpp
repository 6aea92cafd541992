// ItCliAssign.cpp: timed assignment of items lying in the world: the item timer that ends an assignment on
// the agent clock, the timer table keyed by item id, and the receivers of assignment (309) and pick-up (345).
#include "Vq/Item/Cli/ItCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Item/Cli/ItCliRecv.h"

#include <cmath>

namespace {

constexpr uint32_t ITCLI_ASSIGN_KEY = 0;

// The timer of one assignment: its expiry ends the assignment and destroys the timer.
class CItCliAssignTimer : public CItemTimer {
public:
    explicit CItCliAssignTimer(uint32_t itemId) : CItemTimer(itemId) {}
    void OnExpire(uint32_t key, uint32_t data) override;
};

// The assignment's seconds as a delay on the agent clock, to the nearest millisecond; NaN and negative
// seconds end at once, a longer time is cut to the longest delay the clock can wait.
uint32_t ItCliAssignDelayMs(float seconds) {
    if (!(seconds > 0)) return 0;
    const double ms = std::round((double)seconds * 1000.0);
    return ms >= (double)ITEM_TIMER_MAX_DELAY_MS ? ITEM_TIMER_MAX_DELAY_MS : (uint32_t)ms;
}

// The item's assignment ends: its view loses the owner and the item its assigned flag.
void ItCliAssignEnd(ItCliItem* item) {
    if (item->agentId) AvItemSetOwner(item->agentId, 0);
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
}

void CItCliAssignTimer::OnExpire(uint32_t key, uint32_t) {
    ItCliItem* item = ItCliItemFind(m_itemId);
    if (!item || !(item->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED)) ASSERT_TEXT("item->IsAssigned()");
    ItCliAssignEnd(item);
    RemoveEntry(key);
    Destroy();
}

} // namespace

CItemTimer* ItCliAssignFind(uint32_t itemId) {
    // Why: the item id is the table's key itself (ids are unique and the server's are dense), so the first
    // timer of the key is the item's, found without hashing or reading the timer.
    return ItCliGetContext()->timers.FindHash(itemId);
}

void ItCliAssignWithdraw(ItCliItem* item) {
    if (!(item->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED)) return;
    if (CItemTimer* timer = ItCliAssignFind(item->itemId)) timer->Destroy();
    ItCliAssignEnd(item);
}

void ItemCliOnAssign(uint32_t itemId, uint32_t owner, float seconds) {
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item || !(item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL)) {
        LogMsg(LOG_ERROR, "Item assignment: no item %u with details; dropped", itemId);
        return;
    }
    ItCliAssignWithdraw(item);
    item->internalFlags |= ITEM_FLAG_INTERNAL_ASSIGNED;
    CItCliAssignTimer* timer = new CItCliAssignTimer(itemId);
    ItCliGetContext()->timers.Add(timer, itemId);
    timer->m_ownerAgent = (uint16_t)owner;
    // Why: with a delay of 0 the entry expires here and the timer is gone on return.
    timer->AddEntry(ITCLI_ASSIGN_KEY, ItCliAssignDelayMs(seconds), 0);
}

void ItemCliOnPickUp(uint32_t itemId, uint32_t picker) {
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item) {
        LogMsg(LOG_ERROR, "Item pick-up: no item %u; dropped", itemId);
        return;
    }
    ItCliAssignWithdraw(item);
    item->data.flags &= ~ITEM_FLAG_ASSIGNABLE;
    if (item->agentId) AvItemPickUp(item->agentId, picker);
}
