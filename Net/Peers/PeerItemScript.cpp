// PeerItemScript.cpp: the inventory's phases as agent messages and item records, and the model of what each
// leaves the client knowing, written from what each message does rather than from the client.
#include "Net/Peers/PeerItemScript.h"

#include "Engine/Agent/AgMsg.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Tools/Pack/PackItemArt.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <algorithm>

namespace {

// The UI messages of the inventories.
enum : uint32_t {
    ITEM_SCRIPT_UI_BAG_ADDED = 0x100000E3,
    ITEM_SCRIPT_UI_SET_SELECTED = 0x100000E9,
    ITEM_SCRIPT_UI_SET_CHANGED = 0x100000EB,
    ITEM_SCRIPT_UI_GOLD = 0x100000EC,
    ITEM_SCRIPT_UI_PUT = 0x100000EE,
    ITEM_SCRIPT_UI_EQUIPPED = 0x100000EF,
    ITEM_SCRIPT_UI_SET_MASK = 0x100000F0,
    ITEM_SCRIPT_UI_TAKEN = 0x100000F1,
};

constexpr uint32_t ITEM_SCRIPT_KIND_BASIC = 1, ITEM_SCRIPT_KIND_EQUIP = 2, ITEM_SCRIPT_KIND_STORAGE = 4;
constexpr uint32_t ITEM_SCRIPT_SLOT_BASIC = 0, ITEM_SCRIPT_SLOT_STORAGE = 7;
constexpr uint32_t ITEM_SCRIPT_BASIC_SLOTS = 25, ITEM_SCRIPT_EQUIP_SLOTS = 9, ITEM_SCRIPT_STORAGE_SLOTS = 10;
constexpr uint32_t ITEM_SCRIPT_IN_BASIC = 20;   // items 101 to 120 go to the basic bag's slots 0 to 19
constexpr uint32_t ITEM_SCRIPT_IN_STORAGE = 5;  // 121 to 125 to the storage bag's slots 0 to 4
constexpr uint32_t ITEM_SCRIPT_TYPE_PLAIN = 11; // a type without an equipment slot
constexpr uint32_t ITEM_SCRIPT_TYPE_WEAPON = 2, ITEM_SCRIPT_TYPE_OFFHAND = 12;
constexpr uint32_t ITEM_SCRIPT_TYPE_BAG = 3, ITEM_SCRIPT_TEXT_BAG = 4012; // a bag item and its name's text
constexpr uint32_t ITEM_SCRIPT_AGENT_DEF_ITEM = 4;
constexpr uint32_t ITEM_SCRIPT_CODE_WORD = 1u << 20 | 1; // property id 1 (bits 20 up), value 1
constexpr float ITEM_SCRIPT_GROUND_X = 100, ITEM_SCRIPT_GROUND_Y = 0;
// The moves: an item to a free slot of its own bag, one into the storage bag, and a swap across the two.
constexpr uint32_t ITEM_SCRIPT_MOVED = 101, ITEM_SCRIPT_MOVED_SLOT = 22;
constexpr uint32_t ITEM_SCRIPT_STORED = 102, ITEM_SCRIPT_STORED_SLOT = 6;
constexpr uint32_t ITEM_SCRIPT_SWAP_BASIC = 103, ITEM_SCRIPT_SWAP_STORAGE = 121;
constexpr uint32_t ITEM_SCRIPT_SET = 1; // the weapon set the sets phase fills and selects

uint32_t ItemScriptType(uint32_t item) {
    if (item == PEER_ITEM_WEAPON) return ITEM_SCRIPT_TYPE_WEAPON;
    if (item == PEER_ITEM_OFFHAND) return ITEM_SCRIPT_TYPE_OFFHAND;
    return ITEM_SCRIPT_TYPE_PLAIN;
}

// The script's items, undyed: each names its model file, except the item that lies on the ground, which
// names the ground item's model, a file the file server serves, so that it is drawn.
PeerGameStep ItemScriptItem(uint32_t item) {
    const uint32_t model =
        item == PEER_ITEM_DROPPED ? PACK_ITEM_GROUND_MODEL_ID : PEER_ITEM_MODEL_BASE + item;
    return PeerItemRecordStep(item, model, ItemScriptType(item), ITEM_COLOR_DEFAULT);
}

// ---- The kit

constexpr uint32_t ITEM_SCRIPT_FLAG_APPLIED = 0x1000000; // used by applying it to another item, or at once
constexpr uint32_t ITEM_SCRIPT_PROP_COMPONENTS = 590, ITEM_SCRIPT_PROP_UPGRADE_FITS = 603,
                   ITEM_SCRIPT_PROP_TOOL_KIND = 606;
constexpr uint32_t ITEM_SCRIPT_SLOT_KIT = 1, ITEM_SCRIPT_SLOT_SPARE = 2;

struct ItemScriptKitItem {
    uint32_t type, flags, quantity, nameText;
    uint32_t prop, value; // one property word (prop 0: the plain code word)
};
// By item id from PEER_ITEM_KIT_FIRST; names are fixture texts 4002 and up.
const ItemScriptKitItem s_itemScriptKit[PEER_ITEM_KIT_COUNT] = {
    {10, ITEM_SCRIPT_FLAG_APPLIED, 5, 4002, ITEM_SCRIPT_PROP_COMPONENTS, PEER_ITEM_DYE_PLAIN_COLORS},
    {10, ITEM_SCRIPT_FLAG_APPLIED, 1, 4003, ITEM_SCRIPT_PROP_COMPONENTS, PEER_ITEM_DYE_PREMIXED_COLORS},
    {8, ITEM_SCRIPT_FLAG_APPLIED, 1, 4004, ITEM_SCRIPT_PROP_UPGRADE_FITS, ITEM_SCRIPT_TYPE_WEAPON},
    {29, ITEM_SCRIPT_FLAG_APPLIED, 1, 4005, ITEM_SCRIPT_PROP_TOOL_KIND, 1},
    {29, ITEM_SCRIPT_FLAG_APPLIED, 1, 4006, ITEM_SCRIPT_PROP_TOOL_KIND, 2},
    {29, ITEM_SCRIPT_FLAG_APPLIED, 1, 4007, ITEM_SCRIPT_PROP_TOOL_KIND, 6},
    {29, ITEM_SCRIPT_FLAG_APPLIED, 1, 4008, ITEM_SCRIPT_PROP_TOOL_KIND, 7},
    {9, ITEM_SCRIPT_FLAG_APPLIED, 3, 4009, 0, 0},
    {ITEM_SCRIPT_TYPE_WEAPON, 0, 1, 4000, 0, 0},
    {16, 0, 1, 4010, 0, 0},
    {ITEM_SCRIPT_TYPE_PLAIN, 0, PEER_ITEM_STACK_QUANTITY, 4011, 0, 0},
    {ITEM_SCRIPT_TYPE_BAG, 0, 1, ITEM_SCRIPT_TEXT_BAG, 0, 0},
};

PeerGameStep ItemScriptKitStep(uint32_t item) {
    const ItemScriptKitItem& kit = s_itemScriptKit[item - PEER_ITEM_KIT_FIRST];
    // The colours are read as the whole 18-bit value, the upgrade's fit and the tool kind as the 10-bit value
    // from bit 8.
    const uint32_t value = kit.prop == ITEM_SCRIPT_PROP_COMPONENTS ? kit.value : kit.value << 8;
    const uint32_t word = kit.prop ? kit.prop << 20 | value : ITEM_SCRIPT_CODE_WORD;
    return PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
        .Word(item)
        .Word(PEER_ITEM_MODEL_BASE + item)
        .Word(kit.type)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(kit.flags)
        .Word(0)
        .Word(item) // a kind key of its own
        .Word(kit.quantity)
        .Text(std::u16string(1, (char16_t)(0x100 + kit.nameText)))
        .Repeat(1)
        .Word(word)
        .Step(0);
}

PeerGameStep ItemScriptPut(uint32_t item, uint32_t bag, uint32_t slot) {
    return PeerCharRecord(ITEM_SRV_PUT).Word(PEER_ITEM_INVENTORY).Word(item).Word(bag).Word(slot).Step(0);
}

PeerGameStep ItemScriptBag(uint32_t kind, uint32_t bagSlot, uint32_t bag, uint32_t slots,
                           uint32_t bagItem = 0) {
    return PeerCharRecord(ITEM_SRV_BAG_ADD)
        .Word(PEER_ITEM_INVENTORY)
        .Word(kind)
        .Word(bagSlot)
        .Word(bag)
        .Word(slots)
        .Word(bagItem)
        .Step(0);
}

// Message 32 for the dropped item's agent: the character creation's words with the item's definition.
std::vector<uint32_t> ItemScriptAgentCreate() {
    std::vector<uint32_t> words = PeerAgentCharCreate(PEER_ITEM_AGENT, PEER_ITEM_DROPPED,
                                                      ITEM_SCRIPT_GROUND_X, ITEM_SCRIPT_GROUND_Y, 0);
    words[3] = ITEM_SCRIPT_AGENT_DEF_ITEM; // after the id, the agent and the creation value
    return words;
}

PeerItemUi ItemScriptUi(uint32_t id, std::vector<uint32_t> words) {
    return {id, std::move(words)};
}

// ---- The model's state after each phase

std::vector<uint32_t> ItemScriptSlots(uint32_t count, uint32_t first, uint32_t used) {
    std::vector<uint32_t> items(count, 0);
    for (uint32_t i = 0; i < used; ++i) items[i] = first + i;
    return items;
}

PeerItemModel ItemScriptSetupModel() {
    PeerItemModel model = {};
    model.gold = PEER_ITEM_GOLD;
    model.storageBags = 1;
    model.bags = {
        {ITEM_SCRIPT_SLOT_BASIC, PEER_ITEM_BAG_BASIC,
         ItemScriptSlots(ITEM_SCRIPT_BASIC_SLOTS, PEER_ITEM_FIRST, ITEM_SCRIPT_IN_BASIC)},
        {ITEM_SCRIPT_SLOT_STORAGE, PEER_ITEM_BAG_STORAGE,
         ItemScriptSlots(ITEM_SCRIPT_STORAGE_SLOTS, PEER_ITEM_FIRST + ITEM_SCRIPT_IN_BASIC,
                         ITEM_SCRIPT_IN_STORAGE)},
    };
    model.equipped = {PEER_ITEM_WEAPON, PEER_ITEM_OFFHAND};
    model.sets = {{{PEER_ITEM_WEAPON, PEER_ITEM_OFFHAND}}};
    model.masks = {{PEER_ITEM_WEAPON, 1}, {PEER_ITEM_OFFHAND, 1}};
    // The inventory and storage bag come silently; the basic bag, gold, puts and equipment are told.
    model.ui.push_back(
        ItemScriptUi(ITEM_SCRIPT_UI_BAG_ADDED, {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SLOT_BASIC, 0}));
    model.ui.push_back(ItemScriptUi(ITEM_SCRIPT_UI_GOLD, {PEER_ITEM_INVENTORY, PEER_ITEM_GOLD}));
    for (uint32_t i = 0; i < ITEM_SCRIPT_IN_BASIC; ++i)
        model.ui.push_back(ItemScriptUi(
            ITEM_SCRIPT_UI_PUT, {PEER_ITEM_INVENTORY, PEER_ITEM_FIRST + i, ITEM_SCRIPT_SLOT_BASIC, i}));
    for (uint32_t i = 0; i < ITEM_SCRIPT_IN_STORAGE; ++i)
        model.ui.push_back(
            ItemScriptUi(ITEM_SCRIPT_UI_PUT, {PEER_ITEM_INVENTORY, PEER_ITEM_FIRST + ITEM_SCRIPT_IN_BASIC + i,
                                              ITEM_SCRIPT_SLOT_STORAGE, i}));
    // The weapon into equipment slot 0: told active, then the current set 0 takes it.
    model.ui.push_back(ItemScriptUi(ITEM_SCRIPT_UI_EQUIPPED, {PEER_ITEM_INVENTORY, PEER_ITEM_WEAPON, 0, 1}));
    model.ui.push_back(ItemScriptUi(ITEM_SCRIPT_UI_SET_MASK, {PEER_ITEM_INVENTORY, PEER_ITEM_WEAPON, 1}));
    model.ui.push_back(ItemScriptUi(ITEM_SCRIPT_UI_SET_CHANGED, {PEER_ITEM_INVENTORY, 0}));
    // The off-hand item into slot 1 (active: the weapon is one-handed), slot 0 told again, set 0 takes it.
    model.ui.push_back(ItemScriptUi(ITEM_SCRIPT_UI_EQUIPPED, {PEER_ITEM_INVENTORY, PEER_ITEM_OFFHAND, 1, 1}));
    model.ui.push_back(ItemScriptUi(ITEM_SCRIPT_UI_EQUIPPED, {PEER_ITEM_INVENTORY, PEER_ITEM_WEAPON, 0, 1}));
    model.ui.push_back(ItemScriptUi(ITEM_SCRIPT_UI_SET_MASK, {PEER_ITEM_INVENTORY, PEER_ITEM_OFFHAND, 1}));
    model.ui.push_back(ItemScriptUi(ITEM_SCRIPT_UI_SET_CHANGED, {PEER_ITEM_INVENTORY, 0}));
    return model;
}

void ItemScriptMovesApply(PeerItemModel* model) {
    std::vector<uint32_t>& basic = model->bags[0].items;
    std::vector<uint32_t>& storage = model->bags[1].items;
    basic[0] = 0;
    basic[ITEM_SCRIPT_MOVED_SLOT] = ITEM_SCRIPT_MOVED;
    basic[1] = 0;
    storage[ITEM_SCRIPT_STORED_SLOT] = ITEM_SCRIPT_STORED;
    basic[2] = ITEM_SCRIPT_SWAP_STORAGE;
    storage[0] = ITEM_SCRIPT_SWAP_BASIC;
    // Items of no weapon class leave no weapon set on their way into storage: no mask message.
    model->ui = {
        ItemScriptUi(ITEM_SCRIPT_UI_TAKEN,
                     {PEER_ITEM_INVENTORY, ITEM_SCRIPT_MOVED, ITEM_SCRIPT_SLOT_BASIC, 0}),
        ItemScriptUi(ITEM_SCRIPT_UI_PUT, {PEER_ITEM_INVENTORY, ITEM_SCRIPT_MOVED, ITEM_SCRIPT_SLOT_BASIC,
                                          ITEM_SCRIPT_MOVED_SLOT}),
        ItemScriptUi(ITEM_SCRIPT_UI_TAKEN,
                     {PEER_ITEM_INVENTORY, ITEM_SCRIPT_STORED, ITEM_SCRIPT_SLOT_BASIC, 1}),
        ItemScriptUi(ITEM_SCRIPT_UI_PUT, {PEER_ITEM_INVENTORY, ITEM_SCRIPT_STORED, ITEM_SCRIPT_SLOT_STORAGE,
                                          ITEM_SCRIPT_STORED_SLOT}),
        // The swap: both out, then each into the other's place.
        ItemScriptUi(ITEM_SCRIPT_UI_TAKEN,
                     {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SWAP_BASIC, ITEM_SCRIPT_SLOT_BASIC, 2}),
        ItemScriptUi(ITEM_SCRIPT_UI_TAKEN,
                     {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SWAP_STORAGE, ITEM_SCRIPT_SLOT_STORAGE, 0}),
        ItemScriptUi(ITEM_SCRIPT_UI_PUT,
                     {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SWAP_BASIC, ITEM_SCRIPT_SLOT_STORAGE, 0}),
        ItemScriptUi(ITEM_SCRIPT_UI_PUT,
                     {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SWAP_STORAGE, ITEM_SCRIPT_SLOT_BASIC, 2}),
    };
}

void ItemScriptSetsApply(PeerItemModel* model) {
    model->sets[ITEM_SCRIPT_SET] = {PEER_ITEM_WEAPON, PEER_ITEM_OFFHAND};
    model->currentSet = ITEM_SCRIPT_SET;
    model->masks = {{PEER_ITEM_WEAPON, 3}, {PEER_ITEM_OFFHAND, 3}};
    model->ui = {
        ItemScriptUi(ITEM_SCRIPT_UI_SET_MASK, {PEER_ITEM_INVENTORY, PEER_ITEM_WEAPON, 3}),
        ItemScriptUi(ITEM_SCRIPT_UI_SET_MASK, {PEER_ITEM_INVENTORY, PEER_ITEM_OFFHAND, 3}),
        ItemScriptUi(ITEM_SCRIPT_UI_SET_CHANGED, {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SET}),
        ItemScriptUi(ITEM_SCRIPT_UI_SET_SELECTED, {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SET}),
    };
}

// The ground: the agent, the drop and the assignment speak to the item view, not to the windows.
void ItemScriptGroundApply(PeerItemModel* model) {
    model->itemAgents = {{PEER_ITEM_DROPPED, PEER_ITEM_AGENT}};
    model->assigned = {PEER_ITEM_DROPPED};
    model->ui.clear();
}

void ItemScriptPickUpApply(PeerItemModel* model) {
    model->itemAgents = {{PEER_ITEM_DROPPED, 0}};
    model->assigned.clear();
    model->bags[0].items[0] = PEER_ITEM_DROPPED;
    model->ui = {ItemScriptUi(ITEM_SCRIPT_UI_PUT,
                              {PEER_ITEM_INVENTORY, PEER_ITEM_DROPPED, ITEM_SCRIPT_SLOT_BASIC, 0})};
}

// The kit: two basic bags told with their bag items, then each item put into the kit bag.
void ItemScriptKitApply(PeerItemModel* model) {
    model->bags.push_back(
        {ITEM_SCRIPT_SLOT_KIT, PEER_ITEM_BAG_KIT,
         ItemScriptSlots(PEER_ITEM_KIT_BAG_SLOTS, PEER_ITEM_KIT_FIRST, PEER_ITEM_KIT_COUNT)});
    model->bags.push_back(
        {ITEM_SCRIPT_SLOT_SPARE, PEER_ITEM_BAG_SPARE, ItemScriptSlots(PEER_ITEM_SPARE_BAG_SLOTS, 0, 0)});
    model->ui = {ItemScriptUi(ITEM_SCRIPT_UI_BAG_ADDED,
                              {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SLOT_KIT, PEER_ITEM_KIT_BAG_ITEM}),
                 ItemScriptUi(ITEM_SCRIPT_UI_BAG_ADDED,
                              {PEER_ITEM_INVENTORY, ITEM_SCRIPT_SLOT_SPARE, PEER_ITEM_SPARE_BAG_ITEM})};
    for (uint32_t i = 0; i < PEER_ITEM_KIT_COUNT; ++i)
        model->ui.push_back(ItemScriptUi(
            ITEM_SCRIPT_UI_PUT, {PEER_ITEM_INVENTORY, PEER_ITEM_KIT_FIRST + i, ITEM_SCRIPT_SLOT_KIT, i}));
}

} // namespace

const uint32_t PEER_ITEM_UI_WATCHED[15] = {0x100000E3, 0x100000E4, 0x100000E5, 0x100000E6, 0x100000E7,
                                           0x100000E9, 0x100000EB, 0x100000EC, 0x100000ED, 0x100000EE,
                                           0x100000EF, 0x100000F0, 0x100000F1, 0x100000F2, 0x100000FA};

PeerGameStep PeerItemBagItemStep(uint32_t item, uint32_t fileId) {
    return PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
        .Word(item)
        .Word(fileId)
        .Word(ITEM_SCRIPT_TYPE_BAG)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(item)
        .Word(1)
        .Text(std::u16string(1, (char16_t)(0x100 + ITEM_SCRIPT_TEXT_BAG)))
        .Repeat(1)
        .Word(ITEM_SCRIPT_CODE_WORD)
        .Step(0);
}

PeerGameStep PeerItemRecordStep(uint32_t item, uint32_t fileId, uint32_t type, uint32_t dyeColor, uint32_t flags) {
    return PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
        .Word(item)
        .Word(fileId)
        .Word(type)
        .Word(0)
        .Word(dyeColor)
        .Word(0)
        .Word(0)
        .Word(flags)
        .Word(0)
        .Word(0)
        .Word(1)
        .Text(u"\x10A0") // the name code: a coded string of one text id (4000)
        .Repeat(1)
        .Word(ITEM_SCRIPT_CODE_WORD)
        .Step(0);
}

std::vector<PeerGameStep> PeerItemScript(unsigned phase) {
    std::vector<PeerGameStep> script;
    switch (phase) {
    case PEER_ITEM_PHASE_SETUP:
        script.push_back(PeerCharRecord(ITEM_SRV_INVENTORY_CREATE).Word(PEER_ITEM_INVENTORY).Word(0).Step(0));
        script.push_back(ItemScriptBag(ITEM_SCRIPT_KIND_BASIC, ITEM_SCRIPT_SLOT_BASIC, PEER_ITEM_BAG_BASIC,
                                       ITEM_SCRIPT_BASIC_SLOTS));
        script.push_back(
            ItemScriptBag(ITEM_SCRIPT_KIND_EQUIP, 0, PEER_ITEM_BAG_EQUIP, ITEM_SCRIPT_EQUIP_SLOTS));
        script.push_back(ItemScriptBag(ITEM_SCRIPT_KIND_STORAGE, ITEM_SCRIPT_SLOT_STORAGE,
                                       PEER_ITEM_BAG_STORAGE, ITEM_SCRIPT_STORAGE_SLOTS));
        script.push_back(
            PeerCharRecord(ITEM_SRV_GOLD).Word(PEER_ITEM_INVENTORY).Word(PEER_ITEM_GOLD).Step(0));
        for (uint32_t i = 0; i < PEER_ITEM_COUNT; ++i) script.push_back(ItemScriptItem(PEER_ITEM_FIRST + i));
        for (uint32_t i = 0; i < ITEM_SCRIPT_IN_BASIC; ++i)
            script.push_back(ItemScriptPut(PEER_ITEM_FIRST + i, PEER_ITEM_BAG_BASIC, i));
        for (uint32_t i = 0; i < ITEM_SCRIPT_IN_STORAGE; ++i)
            script.push_back(
                ItemScriptPut(PEER_ITEM_FIRST + ITEM_SCRIPT_IN_BASIC + i, PEER_ITEM_BAG_STORAGE, i));
        script.push_back(ItemScriptPut(PEER_ITEM_WEAPON, PEER_ITEM_BAG_EQUIP, 0));
        script.push_back(ItemScriptPut(PEER_ITEM_OFFHAND, PEER_ITEM_BAG_EQUIP, 1));
        break;
    case PEER_ITEM_PHASE_MOVES:
        script.push_back(PeerCharRecord(ITEM_SRV_MOVE)
                             .Word(PEER_ITEM_INVENTORY)
                             .Word(ITEM_SCRIPT_MOVED)
                             .Word(PEER_ITEM_BAG_BASIC)
                             .Word(ITEM_SCRIPT_MOVED_SLOT)
                             .Step(0));
        script.push_back(PeerCharRecord(ITEM_SRV_MOVE)
                             .Word(PEER_ITEM_INVENTORY)
                             .Word(ITEM_SCRIPT_STORED)
                             .Word(PEER_ITEM_BAG_STORAGE)
                             .Word(ITEM_SCRIPT_STORED_SLOT)
                             .Step(0));
        script.push_back(PeerCharRecord(ITEM_SRV_SWAP_ITEMS)
                             .Word(PEER_ITEM_INVENTORY)
                             .Word(ITEM_SCRIPT_SWAP_BASIC)
                             .Word(ITEM_SCRIPT_SWAP_STORAGE)
                             .Step(0));
        break;
    case PEER_ITEM_PHASE_SETS:
        script.push_back(PeerCharRecord(ITEM_SRV_WEAPON_SET)
                             .Word(PEER_ITEM_INVENTORY)
                             .Word(ITEM_SCRIPT_SET)
                             .Word(PEER_ITEM_WEAPON)
                             .Word(PEER_ITEM_OFFHAND)
                             .Step(0));
        script.push_back(PeerCharRecord(ITEM_SRV_WEAPON_SET_SELECT)
                             .Word(PEER_ITEM_INVENTORY)
                             .Word(ITEM_SCRIPT_SET)
                             .Step(0));
        break;
    case PEER_ITEM_PHASE_GROUND:
        script.push_back({0, ItemScriptAgentCreate(), {}});
        script.push_back(PeerCharRecord(ITEM_SRV_DROP).Word(PEER_ITEM_AGENT).Word(PEER_ITEM_DROPPER).Step(0));
        script.push_back(PeerCharRecord(ITEM_SRV_ASSIGN)
                             .Word(PEER_ITEM_DROPPED)
                             .Word(PEER_ITEM_DROPPER)
                             .Float(PEER_ITEM_ASSIGN_SECONDS)
                             .Step(0));
        break;
    case PEER_ITEM_PHASE_PICK_UP:
        script.push_back(
            PeerCharRecord(ITEM_SRV_PICK_UP).Word(PEER_ITEM_DROPPED).Word(PEER_ITEM_DROPPER).Step(0));
        script.push_back({0, {AG_SRV_AGENT_DESTROY, PEER_ITEM_AGENT}, {}});
        script.push_back(ItemScriptPut(PEER_ITEM_DROPPED, PEER_ITEM_BAG_BASIC, 0));
        break;
    case PEER_ITEM_PHASE_KIT:
        // The bag items first: a bag's record names an item the client already knows.
        script.push_back(PeerItemBagItemStep(PEER_ITEM_KIT_BAG_ITEM, PEER_ITEM_MODEL_BASE + PEER_ITEM_KIT_BAG_ITEM));
        script.push_back(PeerItemBagItemStep(PEER_ITEM_SPARE_BAG_ITEM, PEER_ITEM_MODEL_BASE + PEER_ITEM_SPARE_BAG_ITEM));
        script.push_back(ItemScriptBag(ITEM_SCRIPT_KIND_BASIC, ITEM_SCRIPT_SLOT_KIT, PEER_ITEM_BAG_KIT,
                                       PEER_ITEM_KIT_BAG_SLOTS, PEER_ITEM_KIT_BAG_ITEM));
        script.push_back(ItemScriptBag(ITEM_SCRIPT_KIND_BASIC, ITEM_SCRIPT_SLOT_SPARE, PEER_ITEM_BAG_SPARE,
                                       PEER_ITEM_SPARE_BAG_SLOTS, PEER_ITEM_SPARE_BAG_ITEM));
        for (uint32_t i = 0; i < PEER_ITEM_KIT_COUNT; ++i)
            script.push_back(ItemScriptKitStep(PEER_ITEM_KIT_FIRST + i));
        for (uint32_t i = 0; i < PEER_ITEM_KIT_COUNT; ++i)
            script.push_back(ItemScriptPut(PEER_ITEM_KIT_FIRST + i, PEER_ITEM_BAG_KIT, i));
        break;
    default:
        break;
    }
    return script;
}

std::vector<PeerGameStep> PeerItemScriptAll() {
    std::vector<PeerGameStep> script;
    for (unsigned phase = 0; phase < PEER_ITEM_PHASES; ++phase) {
        const std::vector<PeerGameStep> steps = PeerItemScript(phase);
        script.insert(script.end(), steps.begin(), steps.end());
    }
    return script;
}

PeerItemModel PeerItemScriptModel(unsigned phase) {
    PeerItemModel model = ItemScriptSetupModel();
    void (*const apply[])(PeerItemModel*) = {ItemScriptMovesApply, ItemScriptSetsApply, ItemScriptGroundApply,
                                             ItemScriptPickUpApply, ItemScriptKitApply};
    static_assert(sizeof(apply) / sizeof(*apply) == PEER_ITEM_PHASES - 1,
                  "one step per phase after the setup");
    for (unsigned i = 0; i < std::min(phase, (unsigned)PEER_ITEM_PHASES - 1); ++i) apply[i](&model);
    return model;
}
