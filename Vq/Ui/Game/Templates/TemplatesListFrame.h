// TemplatesListFrame.h: the templates list control the load, save and manage windows embed: the path
// label, the entries of the current folder (icon and name, grey for templates the character cannot use,
// each entry keeping its own names, agent and mark), the selection, entering folders, each template's
// tooltip with its summary, and the waiting panel while the type is being read. Its browsing state is a
// TemplatesList; the template windows' shared calls sit here too.
// The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/Templates/TemplatesList.h"

#include <cstdint>

// The list's messages.
enum : unsigned {
    TEMPLATES_LIST_MSG_GET_PATH = 85,      // result: wchar[ACCOUNT_TEMPLATE_NAME_CHARS], the current path
    TEMPLATES_LIST_MSG_GET_SELECTION = 86, // result: TemplatesListSelection*
    TEMPLATES_LIST_MSG_ENTER = 87,         // enters the selected folder or the parent folder
    TEMPLATES_LIST_MSG_RELOAD = 88,        // reads the type from disk again
    TEMPLATES_LIST_MSG_SELECT = 89,        // msg: const TemplatesListSelection*; no notification follows
    TEMPLATES_LIST_MSG_SET_AGENT = 90,     // msg: the character the templates are tested against
    TEMPLATES_LIST_MSG_SET_TYPE = 91,      // msg: template type; above TEMPLATES_LIST_TYPE_NONE refused
};
// What the list tells its owner.
enum : unsigned {
    TEMPLATES_LIST_NOTIFY_CLEARED = 7,   // wparam 0: the selection went, or a folder was entered
    TEMPLATES_LIST_NOTIFY_ACTIVATED = 8, // wparam: the template entry's code (2 x id + 1), double-clicked
    TEMPLATES_LIST_NOTIFY_SELECTED = 9,  // wparam: const TemplatesListSelection*
};
// Entry messages (the list's order reads 87 to 89).
enum : unsigned {
    TEMPLATES_ENTRY_MSG_IS_FOLDER = 87, // result: uint32_t*
    TEMPLATES_ENTRY_MSG_COPY_NAME = 88, // result: TArray<wchar>*, ".." , a folder's whole path or the name
    TEMPLATES_ENTRY_MSG_ERROR = 89,     // result: uint32_t*, the template's error mark
    TEMPLATES_ENTRY_MSG_SET_AGENT = 90, // msg: the character a template entry is tested against
    TEMPLATES_ENTRY_MSG_COLOUR = 91,    // result: uint32_t*, the name's colour as drawn now
};
// What a template entry tells the list: its error mark changed (the list moves it to its place).
constexpr unsigned TEMPLATES_ENTRY_NOTIFY_MARKED = 10;
// Children of the list.
enum : uint32_t {
    TEMPLATES_LIST_CHILD_ENTRIES = 0, // the scrolling view; its page holds the entries by entry code
    TEMPLATES_LIST_CHILD_PATH = 1,
    TEMPLATES_LIST_CHILD_WAIT = 2,
};
// Entry colours.
constexpr uint32_t TEMPLATES_ENTRY_COLOUR = 0xFFF0F0F0, TEMPLATES_ENTRY_COLOUR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t TEMPLATES_ENTRY_COLOUR_ERROR = 0xFFA0A0A0, TEMPLATES_ENTRY_COLOUR_ERROR_SELECTED = 0xFFB4B4B4;
constexpr float TEMPLATES_LIST_FADE_SECONDS = 0.25f;

// The template tooltip's create parameter.
struct TemplatesTipParam {
    uint32_t templateId, agent;
};

int32_t TemplatesListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t TemplatesListEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The template tooltip: a summary of the template against the agent; create parameter TemplatesTipParam*.
int32_t TemplatesTipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The waiting panel over the list while its type is read.
int32_t TemplatesWaitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The list's entry frame of code, 0 when none (tests and the windows' layout).
uint32_t TemplatesListEntryFrame(uint32_t listFrameId, uint32_t code);
// The entry codes in the order shown.
void TemplatesListEntryCodes(uint32_t listFrameId, TArray<uint32_t>* codes);

// What the template windows (list, load, save, manage) ask of the modules around them, one table tests
// replace.
struct TemplatesWindowCalls {
    AcctCliTemplateStore* (*store)();                // AccountCliGetTemplates
    TemplatesListCalls list;                         // the list's can-apply tests
    FrameProc buttonProc;                            // UiCtlBtnProc
    FrameProc editProc;                              // UiCtlGameEditProc
    FrameProc summaryProc;                           // TemplatesSummaryProc
    FrameProc dialogProc;                            // UiCtlDlgProc, added on the rename dialog; may be null
    void (*chatLog)(const wchar* codedText);         // CommCliDisplayCodedText, channel value 10
    void (*requestPvpEquipment)(uint32_t inventory); // ItemCliRequestEquipSpec
    uint32_t (*getPvpEquipment)(uint32_t inventory, ItemCliEquipSpec* dest); // ItemCliGetEquipSpec
};
TemplatesWindowCalls TemplatesWindowDefaultCalls();
// Replaces the table; null restores the real calls.
void TemplatesWindowSetCallsForTest(const TemplatesWindowCalls* calls);
const TemplatesWindowCalls& TemplatesWindowGetCalls();
