// InvEquipment.cpp: the equipment pane: its children, showing an agent (own or hero), the places' item,
// flags and silhouettes, the guild cape, the item broadcasts it follows and the equip request of a drop.
#include "Vq/Ui/Game/Inventory/InvEquipment.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/Game/Inventory/InvVisibilityStatus.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Shows one agent's equipment through child frames and keeps the item id last shown in each place.
// OnCreate makes the children while no agent is set; SetAgent then looks up the inventory and
// refreshes what depends on the agent. Later item broadcasts go through ItemChanged to
// RefreshSlot, the one writer of m_items. Game state is read through the s_invEquipCalls table.
// Drops and button clicks leave as a broadcast or a notification, and the places change when the
// item broadcasts come back.
constexpr unsigned INV_EQUIP_SLOTS = 9;
constexpr uint32_t INV_EQUIP_BUTTON_STYLE = 0x40000, INV_EQUIP_GOLD_STYLE = 0x9000;
constexpr uint32_t INV_EQUIP_TEXT_CONFIG = 1160, INV_EQUIP_TEXT_PVP = 50515, INV_EQUIP_TEXT_TEMPLATES = 54245;
constexpr uint32_t INV_EQUIP_TEXT_CAPE_GUILD = 804, INV_EQUIP_TEXT_CAPE = 805;
constexpr uint32_t INV_EQUIP_TIP_STYLE = 0x1000, INV_EQUIP_TIP_ANCHOR = 10, INV_EQUIP_TIP_ALIGN = 5;
constexpr uint32_t INV_EQUIP_MAP_OUTPOST = 0;
constexpr uint32_t INV_EQUIP_GUILD_CAPE_STATUS = 20;
constexpr uint32_t INV_EQUIP_TEXTURE_FLAGS = 16;
constexpr MathVec2 INV_EQUIP_BACKGROUND_SIZE = {256, 256};

const wchar* const s_equipSlotNames[INV_EQUIP_SLOTS] = {u"PrimaryHand", u"SecondaryHand", u"ChestArmor",
                                                   u"LegArmor",    u"Helm",          u"Boots",
                                                   u"Gloves",      u"Costume1",      u"Costume2"};
// The silhouette of an empty place, by equipment slot.
constexpr uint32_t s_equipSlotKinds[INV_EQUIP_SLOTS] = {6, 7, 1, 3, 0, 5, 2, 14, 9};
const wchar* const s_equipToggleNames[INV_VISIBILITY_TOGGLES] = {u"VisCape", u"VisHelm", u"VisCostume1", u"VisCostume2"};

// Methods read this table each time they run, so a replacement also acts on panes that already
// exist, except for answers taken once in OnCreate, such as m_mobile.
InvEquipCalls s_invEquipCalls = InvEquipDefaultCalls();

uint32_t InvEquipInventory(uint32_t agent) {
    return agent ? GmItemGetAgentInventory(agent) : 0;
}

// Clears active first, so that a caller without an inventory reads 0 and not an old value.
uint32_t InvEquipEquipped(uint32_t inventory, uint32_t slot, uint32_t* active) {
    *active = 0;
    return inventory ? ItemCliGetEquipped(inventory, slot, active) : 0;
}

bool InvEquipIsHero(uint32_t agent) {
    return CharCliHeroGetActive(agent) != nullptr;
}

HGrTexture InvEquipBackground(uint32_t artId) {
    return GrTextureCreateFromFile(UiArtPath(artId).text, INV_EQUIP_TEXTURE_FLAGS);
}

void InvEquipSetTooltip(uint32_t frame, uint32_t textId) {
    if (!frame) return;
    const wchar* text = TextGet(textId);
    // The size is in bytes and covers the terminator: a text of 4 characters is passed as 5 units,
    // 10 bytes.
    FrameSetTooltip(frame, INV_EQUIP_TIP_STYLE, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * (unsigned)sizeof(wchar));
    FrameSetTooltipPlacement(frame, INV_EQUIP_TIP_ANCHOR, INV_EQUIP_TIP_ALIGN, {0, 0});
}

class InvEquipment : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const InvEquipCalls& calls = s_invEquipCalls;
        m_mobile = calls.mobileHud();
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        // These are the broadcasts AnswerMsg has cases for; a new case for a broadcast needs its
        // id here as well.
        for (uint32_t id : {UI_MSG_EQUIP_AGENT_QUERY, UI_MSG_GUILD_OWN, UI_MSG_GUILD_RESET, UI_MSG_GUILD_STATUS,
                            UI_MSG_ITEM_UPDATED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED})
            FrameSubscribeMsg(frameId, id);
        Child(INV_EQUIP_CHILD_BACKGROUND, 0, CtlImgProc, 0, u"Background", 0);
        Button(INV_EQUIP_CHILD_CONFIG, INV_EQUIP_TEXT_CONFIG, u"ConfigEquipSets", 4);
        Child(INV_EQUIP_CHILD_DOLL, 0, GmAgentDollProc, 0, u"Doll", 1);
        for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot) {
            // The place has to exist before RefreshSlot runs, because that asserts on a missing
            // child.
            const uint32_t place = Child(INV_EQUIP_CHILD_SLOT_FIRST + slot, 0, InvSlotProc, 0, s_equipSlotNames[slot], 2);
            // One bit per equipment slot: slot 4 gets 1 << 4 = 16.
            FrameSendMsg(place, INV_SLOT_MSG_SET_EQUIP_MASK, 1u << slot, nullptr);
            // m_inventory is still 0 here, so every place starts with item 0 and its silhouette.
            RefreshSlot(slot);
        }
        if (!m_mobile)
            if (const uint32_t gold = Child(INV_EQUIP_CHILD_GOLD, INV_EQUIP_GOLD_STYLE, GmGoldProc, 0, u"Gold", 5))
                FrameAddClass(gold, UiFrameBorderProc, 0);
        const uint32_t cape = Child(INV_EQUIP_CHILD_CAPE, 0, InvSlotProc, 0, u"Cape", 2);
        (void)cape;
        for (uint32_t toggle = 0; toggle < INV_VISIBILITY_TOGGLES; ++toggle)
            Child(INV_EQUIP_CHILD_VIS_FIRST + toggle, 0, InvVisibilityStatusProc, toggle, s_equipToggleNames[toggle], 3);
        // Read once for both the templates menu's style and the PvP button; a later change of the
        // flag or the map does not alter an existing pane.
        const bool flag11 = calls.playerFlag11();
        const uint32_t templates =
            Child(INV_EQUIP_CHILD_TEMPLATES, flag11 ? 0 : 1, TemplatesStorageMenuProc, 0, u"SaveLoad", 3);
        FrameSendMsg(templates, TEMPLATES_MENU_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_EQUIP, nullptr);
        InvEquipSetTooltip(templates, INV_EQUIP_TEXT_TEMPLATES);
        if (flag11 && calls.mapKind() == INV_EQUIP_MAP_OUTPOST)
            Button(INV_EQUIP_CHILD_PVP, INV_EQUIP_TEXT_PVP, u"PvpItem", 3);
        FrameApplyForm(frameId, u"Inventory-Equipment");
        // With no agent yet Own() is false, so this hides the cape toggle while still giving the
        // cape place its kind and tooltip.
        Cape();
        // Until the window names an agent the pane shows none: the controlled character's parts stay hidden.
        ShowOwnParts(false);
    }

    void OnLayout(uintptr_t record) override {
        // Only the mobile HUD applies the form again on each layout; elsewhere the one from
        // OnCreate stands.
        if (m_mobile) FrameApplyForm(frameId, u"Inventory-Equipment");
        (void)record;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == INV_EQUIP_CHILD_CONFIG && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, INV_EQUIP_NOTIFY_CONFIG, 0, 0);
            return;
        }
        if (n.childCode == INV_EQUIP_CHILD_PVP && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, INV_EQUIP_NOTIFY_PVP, 0, 0);
            return;
        }
        // Only codes 3-11 pass, which keeps the index into m_items below within 0-8.
        if (n.childCode < INV_EQUIP_CHILD_SLOT_FIRST || n.childCode >= INV_EQUIP_CHILD_SLOT_FIRST + INV_EQUIP_SLOTS)
            return;
        if (n.notifyId != INV_SLOT_NOTIFY_EQUIP_DROP) return;
        const uint32_t item = (uint32_t)n.wparam;
        // Drops that would not change the place send nothing.
        if (!item || !m_agent || item == m_items[n.childCode - INV_EQUIP_CHILD_SLOT_FIRST]) return;
        // The request lives on the stack, so a receiver must copy what it needs before the
        // broadcast returns. m_items stays as it is until an item broadcast reports the change.
        const InvEquipRequest request = {item, m_agent};
        FrameBroadcastMsg(UI_MSG_EQUIP_REQUEST, (uintptr_t)&request, nullptr);
    }

    // True marks a message as handled. The answer word is 0 in every case; the agent query replies
    // through msg, which points at the word to fill.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case INV_EQUIP_MSG_SET_AGENT: SetAgent((uint32_t)msg); return true;
        case UI_MSG_EQUIP_AGENT_QUERY:
            if (!msg) ASSERT_TEXT("selectedAgentId");
            *(uint32_t*)msg = m_agent;
            return true;
        case UI_MSG_GUILD_OWN:
        case UI_MSG_GUILD_RESET: Cape(); return true;
        case UI_MSG_GUILD_STATUS: {
            const uint32_t* words = (const uint32_t*)msg;
            // Word 0 is compared with the own guild's index, so a status change of another guild
            // leaves the cape alone.
            if (words && words[0] == s_invEquipCalls.ownGuildIndex()) Cape();
            return true;
        }
        case UI_MSG_ITEM_UPDATED:
            if (msg) ItemChanged(*(const uint32_t*)msg);
            return true;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
            // In these two records the item is word 1, while UI_MSG_ITEM_UPDATED carries it in
            // word 0.
            if (msg) ItemChanged(((const uint32_t*)msg)[1]);
            return true;
        default: return false;
        }
    }

private:
    // Takes the code before the style, the reverse of FrameCreate. Answers 0 when the frame could
    // not be made, and sets the depth layer only on success.
    uint32_t Child(uint32_t code, uint32_t style, FrameProc proc, uintptr_t param, const wchar* name, int32_t layer) {
        const uint32_t child = FrameCreate(frameId, style, code, proc, param, name);
        if (child) FrameSetDepthLayer(child, layer);
        return child;
    }
    uint32_t Button(uint32_t code, uint32_t textId, const wchar* name, int32_t layer) {
        // The caption is a local, so the button has to take what it needs from it during creation.
        const CtlBtnCreateParam caption = {TextGet(textId)};
        return Child(code, INV_EQUIP_BUTTON_STYLE, UiCtlBtnProc, (uintptr_t)&caption, name, layer);
    }
    uint32_t Get(uint32_t code) const { return FrameGetChild(frameId, code); }

    // The test of m_agent keeps a pane without an agent from counting as own when the controlled
    // agent is 0 too.
    bool Own() const { return m_agent && m_agent == s_invEquipCalls.controlledAgent(); }
    bool GuildCape() const {
        const InvEquipCalls& calls = s_invEquipCalls;
        return calls.guildStatus(calls.ownGuildIndex()) >= INV_EQUIP_GUILD_CAPE_STATUS;
    }

    // Hides what a hero's pane lacks: the set button, the cape, the two costume places (slots 7
    // and 8), the toggles and the gold. The doll, slots 0-6 and the templates menu are not
    // touched. Toggle 0 is handled apart because it also depends on the guild, and Cape must keep
    // to the same condition.
    void ShowOwnParts(bool own) {
        static constexpr uint32_t ownParts[] = {INV_EQUIP_CHILD_CONFIG,         INV_EQUIP_CHILD_CAPE,
                                                INV_EQUIP_CHILD_VIS_FIRST + 1,  INV_EQUIP_CHILD_SLOT_FIRST + 7,
                                                INV_EQUIP_CHILD_SLOT_FIRST + 8, INV_EQUIP_CHILD_VIS_FIRST + 2,
                                                INV_EQUIP_CHILD_VIS_FIRST + 3};
        for (uint32_t code : ownParts)
            FrameShowIfAny(Get(code), own ? 1 : 0);
        // Why both: the cape toggle means nothing without a guild cape, whichever agent is shown.
        FrameShowIfAny(Get(INV_EQUIP_CHILD_VIS_FIRST), own && GuildCape() ? 1 : 0);
        FrameShowAlt(Get(INV_EQUIP_CHILD_GOLD), own ? 1 : 0);
    }

    void SetAgent(uint32_t agent) {
        // The same agent again does nothing, so this message cannot be used to force a refresh;
        // setting 0 in between would.
        if (agent == m_agent) return;
        const InvEquipCalls& calls = s_invEquipCalls;
        // Both fields are set before anything else, because Own reads m_agent and RefreshSlot
        // reads m_agent and m_inventory.
        m_agent = agent;
        m_inventory = agent ? calls.agentInventory(agent) : 0;
        const bool own = Own();
        if (const uint32_t background = Get(INV_EQUIP_CHILD_BACKGROUND)) {
            HGrTexture texture = calls.backgroundTexture(own ? INV_EQUIP_ART_BACKGROUND : INV_EQUIP_ART_BACKGROUND_HERO);
            CtlImgSetImage(background, texture, {0, 0}, {1, 1}, INV_EQUIP_BACKGROUND_SIZE);
            // The pane owns the handle it got from the table and closes it once the image control
            // has been given the texture; it may be null.
            HandleCloseIfValid(texture);
        }
        ShowOwnParts(own);
        for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot) RefreshSlot(slot);
        if (const uint32_t doll = Get(INV_EQUIP_CHILD_DOLL)) FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, agent, nullptr);
        if (const uint32_t templates = Get(INV_EQUIP_CHILD_TEMPLATES))
            FrameSendMsg(templates, TEMPLATES_MENU_MSG_SET_AGENT, agent, nullptr);
    }

    // Reads one place's item afresh, records it in m_items and sends the place its item, flags and
    // kind. The child must exist, otherwise this asserts.
    void RefreshSlot(uint32_t slot) {
        if (slot >= INV_EQUIP_SLOTS) ASSERT_TEXT("equipSlot < ITEM_EQUIP_SLOTS");
        const uint32_t place = Get(INV_EQUIP_CHILD_SLOT_FIRST + slot);
        if (!place) ASSERT_TEXT("slotFrame");
        const InvEquipCalls& calls = s_invEquipCalls;
        uint32_t active = 0;
        // Without an inventory the item is 0, which is how SetAgent(0) empties all the places.
        const uint32_t item = m_inventory ? calls.equipped(m_inventory, slot, &active) : 0;
        m_items[slot] = item;
        uint32_t flags = 0;
        // Marks an item that is in the slot but not active as worn; an empty place never gets this
        // flag.
        if (item && !active) flags |= INV_SLOT_FLAG_INACTIVE;
        if (slot < 2) flags |= INV_SLOT_FLAG_TIP_ALT;
        // The mask holds this slot's bit alone, so the helper answers for this place only. The
        // agent is tested before the table is asked about heroes.
        if (GmItemEquipMaskHasSlots2To8(1u << slot) && m_agent && calls.isHero(m_agent)) flags |= INV_SLOT_FLAG_NO_EQUIP;
        FrameSendMsg(place, INV_SLOT_MSG_SET_ITEM, item, nullptr);
        FrameSendMsg(place, INV_SLOT_MSG_SET_FLAGS, flags, nullptr);
        // An empty helm place (slot 4) is sent kind 0 and an empty first costume place (slot 7)
        // kind 14.
        FrameSendMsg(place, INV_SLOT_MSG_SET_KIND, item ? INV_SLOT_KIND_OCCUPIED : s_equipSlotKinds[slot], nullptr);
    }

    void ItemChanged(uint32_t item) {
        if (!item || !m_inventory) return;
        const InvEquipCalls& calls = s_invEquipCalls;
        for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot) {
            uint32_t active = 0;
            // Both tests are needed: m_items finds the place an item has left, the live query the
            // place it has entered. If item 50 moves from slot 0 to slot 1, slot 0 matches by
            // m_items[0] == 50 and slot 1 by the query, and both are refreshed.
            if (m_items[slot] == item || calls.equipped(m_inventory, slot, &active) == item) RefreshSlot(slot);
        }
    }

    // Runs at creation and on guild broadcasts. The toggle needs both a guild cape and the own
    // character; the cape place's kind and tooltip depend on the guild alone, since ShowOwnParts
    // decides whether that place is visible.
    void Cape() {
        const bool guild = GuildCape();
        FrameShowIfAny(Get(INV_EQUIP_CHILD_VIS_FIRST), guild && Own() ? 1 : 0);
        if (const uint32_t cape = Get(INV_EQUIP_CHILD_CAPE)) {
            FrameSendMsg(cape, INV_SLOT_MSG_SET_KIND, guild ? INV_EQUIP_KIND_CAPE_GUILD : INV_EQUIP_KIND_CAPE, nullptr);
            InvEquipSetTooltip(cape, guild ? INV_EQUIP_TEXT_CAPE_GUILD : INV_EQUIP_TEXT_CAPE);
        }
    }

    uint32_t m_agent = 0, m_inventory = 0;
    // The item each place was last told to show, 0 for empty; OnNotify compares drops with it and
    // ItemChanged uses it to find vacated places.
    uint32_t m_items[INV_EQUIP_SLOTS] = {};
    bool m_mobile = false;
};

} // namespace

InvEquipCalls InvEquipDefaultCalls() {
    InvEquipCalls calls = {};
    calls.menuProc = UiCtlDropMenuProc;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.agentInventory = InvEquipInventory;
    calls.equipped = InvEquipEquipped;
    calls.isHero = InvEquipIsHero;
    // Turns the player test's number into the bool the table wants; a lambda without captures
    // converts to a plain function pointer.
    calls.playerFlag11 = [] { return CharCliPlayerTestFlag11() != 0; };
    calls.mapKind = MissionCliGetMap;
    calls.mobileHud = GmViewIsMobileHud;
    calls.ownGuildIndex = GuildCliGetOwnGuildIndex;
    calls.guildStatus = GuildCliGetGuildStatus;
    calls.displayFlags = CharCliGetEquipDisplayFlags;
    calls.requestVisibility = CharCliRequestVisibility;
    calls.backgroundTexture = InvEquipBackground;
    return calls;
}

void InvEquipSetCallsForTest(const InvEquipCalls* calls) {
    // Copies the whole table, so the caller's struct need not outlive the call.
    s_invEquipCalls = calls ? *calls : InvEquipDefaultCalls();
}

const InvEquipCalls& InvEquipCallsGet() {
    return s_invEquipCalls;
}

int32_t InvEquipmentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvEquipment>::Proc(hdr, msg, result);
}
