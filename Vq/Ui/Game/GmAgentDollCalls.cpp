// GmAgentDollCalls.cpp: the agent doll's and name control's table of outside calls, bound to the character,
// item, guild, mission, gadget and agent-view modules.
#include "Vq/Ui/Game/GmAgentDollLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/StandIn.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Gadget/Cli/GadgetCli.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmItemHelpers.h"

#include <cstring>

namespace {

// Binds the table of outside calls that the agent doll and name control use. Entries whose
// signatures already fit point straight at module functions; the small adapters here handle
// missing data, handle ownership or a differing type, and report absence as 0 or null.
// GmAgentDollDefaultCalls assembles the table, s_agentDollCalls holds the live copy, and
// GmAgentDollCallsGet hands it out by reference.
uint32_t AgentDollCallsAppearance() {
    CpsSummary summary;
    return CpsGetSummary(nullptr, &summary) ? summary.appearance : 0;
}

// Writes the hero id before returning, so the caller can tell a hero without a model from an agent
// that is no hero.
HComposite AgentDollCallsHeroModel(uint32_t agent, uint32_t* hero) {
    const CharCliHeroActive* active = CharCliHeroGetByAgent(agent);
    *hero = active ? active->hero : 0;
    if (!active) return nullptr;
    // The composites cannot yet build a hero's figure from its model record.
    StandInCall("CpsCreateModel", "hero %u", active->hero);
    return nullptr;
}

HComposite AgentDollCallsPetModel(uint32_t agent) {
    CharCliPetRecord pet = {};
    if (!CharCliPetGetInfo(agent, &pet)) return nullptr;
    StandInCall("CpsCreateModel", "pet %u", agent);
    return nullptr;
}

// The preview call yields two handles. The model is not needed and is closed at once; the
// composite passes to the caller, who must release it through closeComposite.
HComposite AgentDollCallsViewModel(uint32_t agent) {
    HModel model = nullptr;
    HHandle composite = nullptr;
    AvCharGetPreviewModels(agent, &model, &composite);
    HandleCloseIfValid((HHandle)model);
    return (HComposite)composite;
}

void AgentDollCallsClose(HComposite composite) {
    HandleCloseIfValid((HHandle)composite);
}

bool AgentDollCallsIsHero(uint32_t agent) {
    return CharCliHeroGetByAgent(agent) != nullptr;
}

// Agent 0, or no item inventory data yet, gives 0 without asking the item helper.
uint32_t AgentDollCallsInventory(uint32_t agent) {
    return agent && ItemCliHasInventory() ? GmItemGetAgentInventory(agent) : 0;
}

uint32_t AgentDollCallsEquipped(uint32_t inventory, uint32_t slot, uint32_t* out) {
    return ItemCliGetEquipped(inventory, slot, out);
}

// Returns a pointer to one static buffer that the next successful call overwrites, so use or copy
// it at once. The size check guards the raw copy, but does not prove that the fields line up.
const GmDollDyeRecord* AgentDollCallsGuildCape() {
    const uint32_t guild = GuildCliGetOwnGuildIndex();
    const GuildCape* cape = guild ? GuildCliGetGuildCape(guild) : nullptr;
    static_assert(sizeof(GuildCape) == sizeof(GmDollDyeRecord));
    static GmDollDyeRecord s_cape;
    if (!cape) return nullptr;
    std::memcpy(&s_cape, cape, sizeof(s_cape));
    return &s_cape;
}

int32_t AgentDollCallsNumber(uint32_t agent) {
    return (int32_t)CharCliAgentGetLevel(agent);
}

// Validates the id first, so an unknown item gives null and no name lookup.
const wchar* AgentDollCallsItemName(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetName(item, 255, 0) : nullptr;
}

// Filled during static initialisation; a static initialiser in another source file could run
// earlier and find null entries.
GmAgentDollCalls s_agentDollCalls = GmAgentDollDefaultCalls();

} // namespace

// Any entry not assigned below stays null, and the doll calls entries without checking them, so a
// new table member needs a binding here.
GmAgentDollCalls GmAgentDollDefaultCalls() {
    GmAgentDollCalls calls = {};
    calls.dollProc = GmDollProc;
    calls.controlled = CharCliAgentGetControlled;
    calls.controlledAppearance = AgentDollCallsAppearance;
    calls.charRecord = CharCliAgentGetCharRecord;
    // The agent record's two five-value arrays: a slot's composite item and second value, and its dye.
    calls.slotValue = CharCliAgentGetValueA;
    calls.slotExtra = CharCliAgentGetValueB;
    calls.heroModel = AgentDollCallsHeroModel;
    calls.petModel = AgentDollCallsPetModel;
    calls.viewModel = AgentDollCallsViewModel;
    calls.closeComposite = AgentDollCallsClose;
    calls.isHero = AgentDollCallsIsHero;
    calls.agentName = CharCliAgentGetName;
    calls.playerAgent = CharCliPlayerGetAgent;
    calls.agentPlayer = AvGetPlayerId;
    calls.playerRawName = CharCliPlayerGetRawName;
    calls.displayFlags = CharCliGetEquipDisplayFlags;
    calls.inventory = AgentDollCallsInventory;
    calls.equipped = AgentDollCallsEquipped;
    calls.equippable = ItemCliIsEquippable;
    calls.equipMask = ItemCliGetEquipSlotMask;
    // An amount, of which the doll tests only whether it is nonzero.
    calls.goldWithdrawable = GmGoldWithdrawableAmount;
    calls.ownGuildCape = AgentDollCallsGuildCape;
    calls.mapKind = MissionCliGetMap;
    calls.missionFlags = MissionCliGetMissionFlags;
    calls.viewType = AvGetType;
    calls.professions = AvGetProfessions;
    calls.number = AgentDollCallsNumber;
    calls.gadgetName = GadgetCliGetName;
    calls.itemName = AgentDollCallsItemName;
    return calls;
}

// The table is copied whole, so the caller's need not outlive the call, but every entry the test
// reaches must be filled in.
void GmAgentDollSetCallsForTest(const GmAgentDollCalls* calls) {
    s_agentDollCalls = calls ? *calls : GmAgentDollDefaultCalls();
}

// Refers to the live table, so a reference already held sees a later replacement.
const GmAgentDollCalls& GmAgentDollCallsGet() {
    return s_agentDollCalls;
}
