// ItemMsgFuzz.cpp: any bytes as the game server's item messages (309 to 365) and agent messages (30 to 47)
// through the decoder and the real handlers of both receive tables, in the reads the fuzzer chooses with the
// agent clocks moved after each (assignment timers fire), on a fresh item state over the agent engine (the
// map fake) and a running agent view on the recording back end, with the player's character (agent 1, the
// dropper of the peer's inventory script) in the world. Item agents come and go through messages 32 and 33
// (definition 4, the creation value the item id). After every read the item state holds together: every
// item in a bag sits in that bag's slot and back, bag items and their bags name each other, inventories hold
// their bags where the bags say, weapon-set masks match the sets, an item's agent exists and names the item,
// an assignment flag has its timer. Afterwards ItemCliReset leaves no item, bag, inventory or timer, and the
// slot's destroyer frees the rest (LeakSanitizer checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads, bit 4 ItemCliReset after the first read (the
// map left while messages still come), bit 5 the clock steps in quarter seconds rather than 8 ms (so that
// assignments of many seconds end). Each read byte is its read's length and, times the step, the
// milliseconds the agent clocks move after it. Then the stream: a message's 16-bit id, then its fields.
#include "Base/Rtl/Time.h"
#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Model/Model.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Item/Cli/ItCliInv.h"
#include "Vq/Item/Cli/ItCliLocal.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/ItemCode.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t ITEM_MSG_FUZZ_DROPPER = 1; // the player's character
constexpr uint32_t ITEM_MSG_FUZZ_STEP_MS = 8;
constexpr uint32_t ITEM_MSG_FUZZ_LONG_STEP_MS = 256;

void ItemMsgFuzzNoNotify(const AgentNotification*) {}
void ItemMsgFuzzFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = ItemMsgFuzzNoNotify;
    *object = nullptr;
}

// A fresh property context with the item state, the map, the engine with the item factory, the agent view
// and the dropper.
PropContext* ItemMsgFuzzOpen() {
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    TimeSetRealTime(0x01D9000000000000ull, 0x1000); // the game thread's clock
    AgTestLoadWorld(ItemMsgFuzzFactory);
    AgentRegisterDef(VQ_AGENTDEF_ITEM, ItCliItemFactory);
    MapVisSetAllVisible();
    AvStartup();
    AgTestAgentCreate(AgTestAgentInit(ITEM_MSG_FUZZ_DROPPER, 0, 0));
    return prop;
}

void ItemMsgFuzzClose(PropContext* prop, PropContext* process) {
    AvShutdown(); // every agent, the item agents' records with them
    MapUnload();
    ModelShutdown();
    PropContextSet(process);
    PropContextDestroy(prop); // the item state's destroyer
    DdiRecordClearCalls();
}

// The item the table holds at the pointer's id is that item: no bag, set or held item keeps a freed one.
void ItemMsgFuzzCheckLive(const ItCliContext* c, const ItCliItem* item) {
    if (item && (item->itemId >= c->items.Count() || c->items[item->itemId] != item)) abort();
}

// Weapon set s of some inventory holds item exactly when bit s of its mask is set.
void ItemMsgFuzzCheckMask(const ItCliInvState* state, const ItCliItem* item) {
    if (item->equipSetMask & ~ITEM_EQUIP_SET_MASK) abort();
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        bool held = false;
        for (unsigned i = 0; i < state->inventories.Count(); ++i)
            for (const ItCliItem* member : state->inventories[i]->sets[set]) held |= member == item;
        if (held != ((item->equipSetMask >> set) & 1)) abort();
    }
}

void ItemMsgFuzzCheckItem(const ItCliContext* c, uint32_t id, const ItCliItem* item) {
    if (item->itemId != id) abort();
    const bool inInventory = item->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY;
    if (const ItCliBag* bag = item->bag) {
        if (ItCliBagFind(c->invState, bag->bagId) != bag || ItCliBagItemAt(bag, item->slot) != item ||
            !inInventory)
            abort();
    } else if (item->slot || (inInventory && !item->ownBag)) {
        abort();
    }
    if (item->ownBag &&
        (ItCliBagFind(c->invState, item->ownBag->bagId) != item->ownBag || item->ownBag->bagItem != item))
        abort();
    if ((item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL) &&
        (!item->code || !item->codeCount || item->code[item->codeCount - 1] != ITEM_CODE_TERMINATOR))
        abort();
    if (((item->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED) != 0) != (ItCliAssignFind(id) != nullptr))
        abort();
    if (item->agentId) {
        uint32_t agentDef = 0;
        void* object = nullptr;
        if (!AgentGetDefObject(item->agentId, &agentDef, &object) || agentDef != VQ_AGENTDEF_ITEM ||
            !object || ItemCliGetAgentItem(item->agentId) != id)
            abort();
    }
    ItemMsgFuzzCheckMask(c->invState, item);
}

void ItemMsgFuzzCheckBag(const ItCliContext* c, uint32_t id, const ItCliBag* bag) {
    if (bag->bagId != id || bag->slots.Count() >= 256) abort();
    uint32_t used = 0;
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        const ItCliItem* item = bag->slots[slot];
        if (!item) continue;
        ++used;
        ItemMsgFuzzCheckLive(c, item);
        if (item->bag != bag || item->slot != slot) abort();
    }
    if (used != bag->itemCount) abort();
    ItemMsgFuzzCheckLive(c, bag->bagItem);
    if (bag->bagItem && bag->bagItem->ownBag != bag) abort();
    if (const ItCliInventory* inv = bag->inventory) {
        if (ItCliInvFind(c->invState, inv->id) != inv) abort();
        const bool placed = bag->kind == ITEM_BAG_KIND_EQUIP
                                ? inv->bagEquip == bag
                                : bag->bagSlot < ITEM_BAG_SLOTS && inv->bags[bag->bagSlot] == bag;
        if (!placed) abort();
    }
}

void ItemMsgFuzzCheckInventory(const ItCliContext* c, const ItCliInventory* inv) {
    if (ItCliInvFind(c->invState, inv->id) != inv || inv->currentSet >= ITEM_PLAYER_EQUIP_SETS) abort();
    uint32_t storage = 0;
    for (uint32_t bagSlot = 0; bagSlot < ITEM_BAG_SLOTS; ++bagSlot) {
        const ItCliBag* bag = inv->bags[bagSlot];
        if (!bag) continue;
        if (bag->inventory != inv || bag->bagSlot != bagSlot || ItCliBagFind(c->invState, bag->bagId) != bag)
            abort();
        storage += bag->kind == ITEM_BAG_KIND_STORAGE;
    }
    if (storage != inv->storageBagCount) abort();
    if (inv->bagEquip && (inv->bagEquip->inventory != inv || inv->bagEquip->kind != ITEM_BAG_KIND_EQUIP))
        abort();
    ItemMsgFuzzCheckLive(c, inv->heldItem);
    for (const auto& pair : inv->sets)
        for (const ItCliItem* item : pair) {
            ItemMsgFuzzCheckLive(c, item);
            if (item && inv->other) abort();
        }
}

// After every read: the engine consistent and the item state whole.
void ItemMsgFuzzCheck() {
    if (!AgCheckInvariants(AgContextGet())) abort();
    const ItCliContext* c = ItCliGetContext();
    if (c->items.Count() > ITEM_ID_LIMIT) abort();
    for (uint32_t id = 0; id < c->items.Count(); ++id)
        if (const ItCliItem* item = c->items[id]) ItemMsgFuzzCheckItem(c, id, item);
    for (const CItemTimer* t = c->timers.Head(); t; t = c->timers.Next(t)) {
        const ItCliItem* item = ItCliItemFind(t->m_itemId);
        if (!item || !(item->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED) ||
            ItCliAssignFind(t->m_itemId) != t)
            abort();
    }
    const ItCliInvState* state = c->invState;
    for (uint32_t id = 0; id < state->bagsById.Count(); ++id)
        if (const ItCliBag* bag = state->bagsById[id]) ItemMsgFuzzCheckBag(c, id, bag);
    unsigned live = 0;
    for (uint32_t id = 0; id < state->inventoriesById.Count(); ++id)
        live += state->inventoriesById[id] != nullptr;
    if (live != state->inventories.Count()) abort();
    for (unsigned i = 0; i < state->inventories.Count(); ++i)
        ItemMsgFuzzCheckInventory(c, state->inventories[i]);
    if (state->player && (state->player->other || ItCliInvFind(state, state->player->id) != state->player))
        abort();
}

// After ItemCliReset: no item, bag, inventory or timer is left.
void ItemMsgFuzzCheckEmpty() {
    const ItCliContext* c = ItCliGetContext();
    for (uint32_t id = 0; id < c->items.Count(); ++id)
        if (c->items[id]) abort();
    const ItCliInvState* state = c->invState;
    if (c->timers.Head() || state->player || state->inventories.Count() || state->bagsById.Count() ||
        state->inventoriesById.Count())
        abort();
}

// The server's agent clock (world 0, whose queue holds the assignment timers), the shown world's, and the
// game thread's clock, as the client's frame moves them.
void ItemMsgFuzzStep(uint32_t ms) {
    TimeAdvance(ms);
    AgContextGet()->world[WORLD_SYNC].timerQueue.Advance(ms);
    AgentUpdate(ms);
    AgNotifyDeliver(AgContextGet());
}

} // namespace

int ItemMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = (FuzzRecordWorldOpen("ItemMsgFuzz"), ModelSetKeepUnusedFiles(0),
                                 AgMsgRegister(), ItemMsgRegister(), true);
    (void)s_ready;
    if (size < 2 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    const bool resetAfterFirst = data[0] & 0x10;
    const uint32_t stepMs = data[0] & 0x20 ? ITEM_MSG_FUZZ_LONG_STEP_MS : ITEM_MSG_FUZZ_STEP_MS;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    PropContext* prop = ItemMsgFuzzOpen();
    ItemMsgFuzzCheck();
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        ItemMsgFuzzCheck();
        if (!ok) return false;
        if (i == 0 && resetAfterFirst) ItemCliReset();
        ItemMsgFuzzStep(i < readCount ? steps[i] * stepMs : 2 * stepMs);
        ItemMsgFuzzCheck();
        return true;
    });
    MsgConnDestroy(conn, false, 0);
    ItemCliReset();
    ItemMsgFuzzCheckEmpty();
    ItemMsgFuzzClose(prop, process);
    return 0;
}
