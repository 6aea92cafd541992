// GmViewUiMsgCalls.cpp: the game view's UI-message rows' table of outside calls, bound to the real modules;
// the calls into modules not built yet report to the stand-in log.
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"

#include "Base/Rtl/StandIn.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Trade/Cli/TradeCli.h"
#include "Base/Rtl/Prop.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/GmHeroCommander.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/Ui/Game/GmPerson.h"
#include "Vq/Ui/Game/GmViewGameMaster.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/Ui/Game/SkillListContext.h"
#include "Vq/UiMsg/UiMsg.h"
#include "Vq/Ui/UiServices.h"

namespace {

void GmUiMsgCallSelectEnable(bool on) {
    if (on)
        AvSelectionEnable();
    else
        AvSelectionDisable();
}

void GmUiMsgCallSetAvOption(uint32_t pref, uint32_t value) {
    StandInCall("AvSetOption", "%u %u", pref, value);
}

const wchar* GmUiMsgCallAgentName(uint32_t agent) {
    return CharCliAgentGetName(agent);
}

uint32_t GmUiMsgCallSkillNameText(uint32_t skill) {
    // Why the check: the skill comes from a message; the table asserts its index.
    return skill < SKILLS ? ConstSkillGetData(skill)->nameText : 0;
}

const wchar* GmUiMsgCallQuestName(uint32_t quest) {
    // Why the walk: the character module asserts a quest it does not hold, and the id came from a message.
    unsigned iterator = 0;
    for (uint32_t id; (id = CharCliEnumQuests(&iterator)) != (uint32_t)-1;) {
        if (id != quest) continue;
        CharQuestInfo info = {};
        CharCliGetQuestInfo(quest, &info);
        return info.name;
    }
    return nullptr;
}

void GmUiMsgCallWalkSetOption(uint32_t value) {
    GmWalkEnableDoubleTap(value != 0);
}

bool GmUiMsgCallItemValid(uint32_t item) {
    return ItemCliValidate(item) != 0;
}

uint32_t GmUiMsgCallItemFlags(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetData(item)->flags : 0;
}

uint32_t GmUiMsgCallItemFormula(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetFormula(item) : 0;
}

uint32_t GmUiMsgCallItemQuantity(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0;
}

uint32_t GmUiMsgCallItemType(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetData(item)->type : ITEM_TYPES;
}

uint32_t GmUiMsgCallItemBagSlot(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetBagSlot(item) : ITEM_BAG_SLOTS;
}

const wchar* GmUiMsgCallItemName(uint32_t item) {
    return ItemCliValidate(item) ? ItemCliGetName(item, ITEM_TEXT_COLORED | ITEM_TEXT_FULL_NAME, 0) : nullptr;
}

uint32_t GmUiMsgCallKitKind(uint32_t kit) {
    return ItemCliValidate(kit) ? ItemCliGetProperty606(kit) : 0;
}


void GmUiMsgCallItemSend(uint32_t msg, uint32_t item, uint32_t a, uint32_t b) {
    switch (msg) {
    case 120: ItemCliRequest120(); break;
    case 121: ItemCliRequest121(); break;
    case 122: ItemCliRequest122(); break;
    default: StandInCall("ItemCliSend", "%u %u %u %u", msg, item, a, b); break;
    }
}

uint32_t GmUiMsgCallPlayerAgent(uint32_t player) {
    return player ? CharCliPlayerGetAgent(player) : 0;
}

bool GmUiMsgCallPostProcEnabled() {
    return PostProcIsEnabled() != 0;
}

void GmUiMsgCallPlaySound(const char* name) {
    wchar wide[64];
    unsigned i = 0;
    for (; name[i] && i + 1 < 64; ++i) wide[i] = (wchar)(uint8_t)name[i];
    wide[i] = 0;
    UiPlaySound(wide, 0x41);
}

bool GmUiMsgCallIsGameMaster() {
    return MissionCliIsGameMaster() != 0;
}

void GmUiMsgCallSkillListTake(uint32_t a, uint32_t b) {
    SkillListContextOnAttribute(a, b);
}

void GmUiMsgCallSkillListRecord(uint32_t agent, uint32_t player) {
    // Why the check: a view made without the character module's state has no heroes to read.
    if (PropGetSlot(PROP_SLOT_CHAR)) SkillListContextOnAgentRecord(agent, player);
}

// Friends (kind 1) and guild members (any other kind) coming online make notices of type 0, going offline
// of type 1. Why the check: a view made without the UI context (its own tests) has no notifications.
void GmUiMsgCallPersonNotify(uint32_t kind, bool online, const wchar* name, const wchar* characterName) {
    if (!GmPersonExists()) return;
    if (kind == FRIEND_CATEGORY_FRIEND)
        (online ? GmPersonNoteFriendType0 : GmPersonNoteFriendType1)(name, characterName);
    else
        (online ? GmPersonNoteGuildMemberType0 : GmPersonNoteGuildMemberType1)(name, characterName);
}

// The item icons' cache follows the item module: an item whose data changed or whose files arrived is drawn
// anew (its entry goes and the windows hear of it), a destroyed item's entry goes. An item leaving its bag
// keeps its picture.
void GmUiMsgCallIconCacheTake(uint32_t msgId, uintptr_t record) {
    const uint32_t* words = (const uint32_t*)record;
    if (!words || !words[0]) return;
    switch (msgId) {
    case UI_MSG_ITEM_106:
    case UI_MSG_ITEM_107: UiIconItemChanged(words[0]); break;
    case UI_MSG_ITEM_0F9: UiIconForgetItem(words[0]); break;
    default: break;
    }
}

void GmUiMsgCallFriendTell(uint32_t player, uint32_t mode) {
    StandInCall("FriendCliNotify", "%u %u", player, mode);
}

void GmUiMsgCallCommanders(uint32_t view, uint32_t msgId, uint32_t value) {
    // Why: the slots live in the game-UI context; a view made without the interface's context keeps none.
    if (!GmContextExists()) return;
    switch (msgId) {
    case UI_MSG_PARTY_OWN: GmHeroCommanderSync(); break;
    case UI_MSG_PARTY_HERO_ADDED: GmHeroCommanderOnHeroAdded(value); break;
    case UI_MSG_PARTY_HERO_REMOVED: GmHeroCommanderOnHeroRemoved(value); break;
    case UI_MSG_GAME_19E: GmHeroCommanderShow(view, value, GM_COMMANDER_CLOSE); break;
    case UI_MSG_GAME_19F: GmHeroCommanderShow(view, value, GM_COMMANDER_SHOW); break;
    case UI_MSG_GAME_1A0: GmHeroCommanderShow(view, value, GM_COMMANDER_TOGGLE); break;
    case UI_MSG_GAME_1B5: GmPetCommanderOpen(view, value); break;
    default: break;
    }
}

const wchar* GmUiMsgCallSearchLeaderName(uint32_t searchId) {
    const PartySearchEntry* entry = PartyCliGetSearchEntry(searchId);
    return entry ? entry->leaderName : nullptr;
}

uint32_t GmUiMsgCallCharStat(uint32_t stat) {
    // Why the check: the character module asserts the stat, and the stat came with the message.
    return stat < CHAR_STATS ? CharCliGetStat(stat) : 0;
}

GmUiMsgCalls& GmUiMsgCallsStore() {
    static GmUiMsgCalls calls = GmUiMsgDefaultCalls();
    return calls;
}

} // namespace

GmUiMsgCalls GmUiMsgDefaultCalls() {
    GmUiMsgCalls calls = {};
    calls.camAgentRemoved = GmCamAgentRemoved;
    calls.camSetAgent = GmCamSetAgent;
    calls.camSetTargetAgent = GmCamSetTargetAgent;
    calls.camSetMarker = GmCamSetMarker;
    calls.camShakeJitter = GmCamShakeJitter;
    calls.camShake = GmCamShake;
    calls.camEffectAdd = GmCamEffectAdd;
    calls.camEffectRemove = GmCamEffectRemove;
    calls.camGetView = GmCamGetView;
    calls.camSetMode = GmCamSetMode;
    calls.camNoteSelect = GmCamNoteSelect;
    calls.focusAgent = AvGetFocusAgent;
    calls.setHover = AvSelectSetHover;
    calls.selectEnable = GmUiMsgCallSelectEnable;
    calls.setAvOption = GmUiMsgCallSetAvOption;
    calls.agentName = GmUiMsgCallAgentName;
    calls.skillNameText = GmUiMsgCallSkillNameText;
    calls.questName = GmUiMsgCallQuestName;
    calls.walkClearRun = GmWalkCancelAutorun;
    calls.walkStop = GmWalkYield;
    calls.walkSetOption = GmUiMsgCallWalkSetOption;
    calls.walkSetPlayer = GmWalkSetPlayer;
    calls.itemValid = GmUiMsgCallItemValid;
    calls.itemFlags = GmUiMsgCallItemFlags;
    calls.itemFormula = GmUiMsgCallItemFormula;
    calls.itemQuantity = GmUiMsgCallItemQuantity;
    calls.itemType = GmUiMsgCallItemType;
    calls.itemBagSlot = GmUiMsgCallItemBagSlot;
    calls.itemName = GmUiMsgCallItemName;
    calls.kitKind = GmUiMsgCallKitKind;
    calls.itemMove = GmItemHelpersMove;
    calls.itemSend = GmUiMsgCallItemSend;
    calls.playerAgent = GmUiMsgCallPlayerAgent;
    calls.tradeRequest = CharCliTradeRequest;
    calls.tradeReset = TradeCliReset;
    calls.postProcEnabled = GmUiMsgCallPostProcEnabled;
    calls.postProcFadeIn = PostProcFadeIn;
    calls.postProcFadeOut = PostProcFadeOut;
    calls.postProcMotionBlur = PostProcSetMotionBlur;
    calls.postProcTint = PostProcSetTint;
    calls.postProcDistort = PostProcSetDistort;
    calls.playSound = GmUiMsgCallPlaySound;
    calls.isGameMaster = GmUiMsgCallIsGameMaster;
    calls.registerKeys = GmViewRegisterKeys;
    calls.partyLeader = PartyCliIsLeader;
    calls.openUrl = UiOpenUrl;
    calls.skillListTake = GmUiMsgCallSkillListTake;
    calls.skillListRecord = GmUiMsgCallSkillListRecord;
    calls.personNotify = GmUiMsgCallPersonNotify;
    calls.iconCacheTake = GmUiMsgCallIconCacheTake;
    calls.friendTell = GmUiMsgCallFriendTell;
    calls.commanders = GmUiMsgCallCommanders;
    calls.useItemOnAgent = GmItemHelpersUseOnAgent;
    calls.examine = GmViewExamineTarget;
    calls.guildSelfName = GuildCliGetMemberName;
    calls.searchLeaderName = GmUiMsgCallSearchLeaderName;
    calls.charStat = GmUiMsgCallCharStat;
    calls.missionId = MissionCliGetMission;
    return calls;
}

void GmUiMsgSetCallsForTest(const GmUiMsgCalls* calls) {
    GmUiMsgCallsStore() = calls ? *calls : GmUiMsgDefaultCalls();
}

const GmUiMsgCalls& GmUiMsgCallsGet() {
    return GmUiMsgCallsStore();
}
