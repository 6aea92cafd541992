// TemplatesCode.h: the template code window: shows a character's current build or PvP equipment as a code
// text, or turns a pasted code back into a template; from it the player applies the template to the own
// character, saves it (through the save window) or puts "[name;code]" into the chat line. Registered twice in
// the game view's floating-window registry (equipment and skills); its create parameter is the
// UI_MSG_TEMPLATES_OPEN_CODE record. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Account/AcctTemplate.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

// Children.
enum : uint32_t {
    TEMPLATES_CODE_CHILD_CLOSE = 0,
    TEMPLATES_CODE_CHILD_APPLY = 1,
    TEMPLATES_CODE_CHILD_SAVE = 2,
    TEMPLATES_CODE_CHILD_CHAT = 3,
    TEMPLATES_CODE_CHILD_CODE = 4,
    TEMPLATES_CODE_CHILD_NAME = 5,
    TEMPLATES_CODE_CHILD_SUMMARY = 6,
    TEMPLATES_CODE_CHILD_CODE_LABEL = 8,
    TEMPLATES_CODE_CHILD_NAME_LABEL = 9,
};
// Texts.
enum : uint32_t {
    TEMPLATES_CODE_TEXT_APPLY = 50491,
    TEMPLATES_CODE_TEXT_SAVE = 50492,
    TEMPLATES_CODE_TEXT_CHAT = 59954,
    TEMPLATES_CODE_TEXT_CODE_LABEL = 59956,
    TEMPLATES_CODE_TEXT_NAME_LABEL = 50801,
    TEMPLATES_CODE_TEXT_DEFAULT_SKILL = 44160,
    TEMPLATES_CODE_TEXT_DEFAULT_EQUIP = 59955,
    TEMPLATES_CODE_TEXT_TITLE_SKILL = 58904,
    TEMPLATES_CODE_TEXT_TITLE_EQUIP = 58903,
};
// The UI messages the window sends and follows.
constexpr uint32_t UI_MSG_CHAT_INSERT_TEXT = UI_MSG_GAME_190; // const wchar*: the chat window appends it to its line
constexpr uint32_t UI_MSG_PVP_EQUIPMENT_READY = ITEM_UI_EQUIP_SPEC_READY; // ItemUiInventory
constexpr uint32_t UI_MSG_PARTY_MEMBERS_CHANGED = UI_MSG_PARTY_LOCK; // the party lock was taken or released
// The save request's record when the code window asks for the save window: agent 0 and the data words.
struct TemplatesOpenSave {
    uint32_t templateType, agent; // agent 0
    union {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
    };
};

int32_t TemplatesCodeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the window asks of the modules around it, one table tests replace.
struct TemplatesCodeCalls {
    FrameProc buttonProc;  // UiCtlBtnProc
    FrameProc editProc;    // UiCtlGameEditProc
    FrameProc summaryProc; // TemplatesSummaryProc
    uint32_t (*agentInventory)(uint32_t agent);                       // GmItemGetAgentInventory
    void (*requestPvpEquipment)(uint32_t inventory);                   // ItemCliRequestEquipSpec
    uint32_t (*getPvpEquipment)(uint32_t inventory, ItemCliEquipSpec* dest); // ItemCliGetEquipSpec
};
TemplatesCodeCalls TemplatesCodeDefaultCalls();
// Replaces the table; null restores the real calls.
void TemplatesCodeSetCallsForTest(const TemplatesCodeCalls* calls);
