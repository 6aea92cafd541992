// TemplatesManage.h: the template manage window: one page per template type, each with the templates list
// and buttons to delete, rename, open a folder and read the folder again; renaming asks for the new name in
// a small dialog inside the page. Registered in the game view's floating-window registry ("TempltManage");
// its create parameter is the UI_MSG_TEMPLATES_OPEN_MANAGE record {initial template type}. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children of the window, of a page and of the rename dialog.
enum : uint32_t {
    TEMPLATES_MANAGE_CHILD_PAGES = 0,
    TEMPLATES_PAGE_CHILD_CLOSE = 0,
    TEMPLATES_PAGE_CHILD_DELETE = 1,
    TEMPLATES_PAGE_CHILD_OPEN = 2,
    TEMPLATES_PAGE_CHILD_REFRESH = 3,
    TEMPLATES_PAGE_CHILD_RENAME = 4,
    TEMPLATES_PAGE_CHILD_LIST = 5,
    TEMPLATES_PAGE_CHILD_DIALOG = 6,
    TEMPLATES_RENAME_CHILD_CANCEL = 0,
    TEMPLATES_RENAME_CHILD_RENAME = 1,
    TEMPLATES_RENAME_CHILD_NAME = 2,
    TEMPLATES_RENAME_CHILD_PROMPT = 3,
};
// What the rename dialog asks its page: the list's folder path (wparam: wchar[ACCOUNT_TEMPLATE_NAME_CHARS])
// and the page's template type (wparam: uint32_t*).
enum : unsigned {
    TEMPLATES_RENAME_NOTIFY_PATH = 7,
    TEMPLATES_RENAME_NOTIFY_TYPE = 8,
};
// Texts.
enum : uint32_t {
    TEMPLATES_TEXT_MANAGE_CLOSE = 40,
    TEMPLATES_TEXT_DELETE = 54202,
    TEMPLATES_TEXT_DELETED = 54102,
    TEMPLATES_TEXT_DELETE_FAILED_FILE = 54100,
    TEMPLATES_TEXT_DELETE_FAILED = 54101,
    TEMPLATES_TEXT_RENAME = 63266,
    TEMPLATES_TEXT_RENAME_PROMPT = 63267,
    TEMPLATES_TEXT_RENAME_TITLE = 63268,
    TEMPLATES_TEXT_RENAMED = 63269,
    TEMPLATES_TEXT_RENAME_FAILED = 63270,
    TEMPLATES_TEXT_PAGE_SKILLS = 54206,
    TEMPLATES_TEXT_PAGE_EQUIPMENT = 54205,
};
constexpr int32_t TEMPLATES_MANAGE_MIN_WIDTH = 370, TEMPLATES_MANAGE_MIN_HEIGHT = 200;

int32_t TemplatesManageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A page; create parameter the template type (0 or 1).
int32_t TemplatesManagePageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The rename dialog; create parameter the template id.
int32_t TemplatesRenameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
