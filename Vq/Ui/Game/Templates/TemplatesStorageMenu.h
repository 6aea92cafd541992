// TemplatesStorageMenu.h: the templates menu, a small icon button whose drop-down list offers the template
// windows (code, load, manage, save) for a skill or equipment template of one character; each entry asks
// the game view to open its window by a UI broadcast. Also the template windows' numbering and the UI
// messages with which windows open, close and ask about them. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

// The template windows (the game view's template dialogs 0..6).
enum : uint32_t {
    GM_INT_TEMPLATES_CODE_EQUIP = 0,
    GM_INT_TEMPLATES_CODE_SKILL = 1,
    GM_INT_TEMPLATES_LOAD_EQUIP = 2,
    GM_INT_TEMPLATES_LOAD_SKILL = 3,
    GM_INT_TEMPLATES_MANAGE = 4,
    GM_INT_TEMPLATES_SAVE_EQUIP = 5,
    GM_INT_TEMPLATES_SAVE_SKILL = 6,
    GM_INT_TEMPLATES_DIALOGS = 7,
};

// The UI messages of the template windows.
constexpr uint32_t UI_MSG_TEMPLATES_DIALOG_CLOSE = UI_MSG_GAME_1BC;   // {dialog}
constexpr uint32_t UI_MSG_TEMPLATES_DIALOG_IS_OPEN = UI_MSG_GAME_1BD; // UiMsgTemplateShown
constexpr uint32_t UI_MSG_TEMPLATES_OPEN_LOAD = UI_MSG_GAME_1BE;     // TemplatesOpenRequest
constexpr uint32_t UI_MSG_TEMPLATES_OPEN_MANAGE = UI_MSG_GAME_1BF;   // {initial template type}
constexpr uint32_t UI_MSG_TEMPLATES_OPEN_SAVE = UI_MSG_GAME_1C0;     // TemplatesOpenRequest
constexpr uint32_t UI_MSG_TEMPLATES_OPEN_CODE = UI_MSG_GAME_1C1;     // TemplatesOpenCode
// {template type, agent}; the save request's template data follows only when the agent is 0.
struct TemplatesOpenRequest {
    uint32_t templateType, agent;
};
struct TemplatesOpenCode {
    uint32_t agent, templateType;
    TArray<wchar>* code; // a growable code text
    const wchar* name;   // coded, or null
};

// The menu's messages.
enum : unsigned {
    TEMPLATES_MENU_MSG_SET_AGENT = 85, // msg: the character the load and save entries act on; 0 none
    TEMPLATES_MENU_MSG_SET_TYPE = 86,  // msg: ACCOUNT_TEMPLATE_TYPE_* or ACCOUNT_TEMPLATE_TYPES (none)
};
// Entry ids (the drop menu's user values).
enum : uint32_t {
    TEMPLATES_MENU_ENTRY_CODE = 0,
    TEMPLATES_MENU_ENTRY_LOAD = 1,
    TEMPLATES_MENU_ENTRY_MANAGE = 2,
    TEMPLATES_MENU_ENTRY_SAVE = 3,
};
// The art.
enum : uint32_t {
    TEMPLATES_MENU_ART_BACKGROUND = 265577,
    TEMPLATES_MENU_ART_ICONS = 265579,
    TEMPLATES_MENU_ART_HIGHLIGHT = 152636,
};
constexpr unsigned STORAGE_ICONS = 5;

int32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The drawing class of the menu's button and entries' icons: the toggle icon button over the drawing of the
// background, highlight and icon images; its create parameter is the icon index.
int32_t TemplatesStorageMenuIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the menu asks of the modules around it, one table tests replace.
struct TemplatesMenuCalls {
    FrameProc menuProc;                       // the drop menu (UiCtlDropMenuProc)
    void (*refreshTemplates)(uint32_t type);  // the account-template store lists the type again
    uint32_t (*mapKind)();                    // MissionCliGetMap
};
TemplatesMenuCalls TemplatesMenuDefaultCalls();
// Replaces the table; null restores the real calls.
void TemplatesMenuSetCallsForTest(const TemplatesMenuCalls* calls);
