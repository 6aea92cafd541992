// TemplatesLoad.h: the template load window: the stored templates of one type, a summary of the selected
// one, and the buttons that put it on a character (the player's own or a hero), open a folder or read the
// folder again. Registered twice in the game view's floating-window registry (equipment and skills); its
// create parameter is the UI_MSG_TEMPLATES_OPEN_LOAD record. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children.
enum : uint32_t {
    TEMPLATES_LOAD_CHILD_CLOSE = 0,
    TEMPLATES_LOAD_CHILD_LOAD = 1,
    TEMPLATES_LOAD_CHILD_OPEN = 2,
    TEMPLATES_LOAD_CHILD_REFRESH = 3,
    TEMPLATES_LOAD_CHILD_LIST = 4,
    TEMPLATES_LOAD_CHILD_SUMMARY = 5,
    TEMPLATES_LOAD_CHILD_NOTICE = 6,
};
// Texts the template windows share.
enum : uint32_t {
    TEMPLATES_TEXT_PARENT_FOLDER = 27,
    TEMPLATES_TEXT_OPEN_FOLDER = 59775,
    TEMPLATES_TEXT_REFRESH = 59046,
    TEMPLATES_TEXT_LOAD = 50491,
    TEMPLATES_TEXT_LOADED = 50524,
    TEMPLATES_TEXT_LOAD_FAILED_DECODE = 54096,
    TEMPLATES_TEXT_LOAD_FAILED_FILE = 54097,
    TEMPLATES_TEXT_LOAD_FAILED = 54098,
    TEMPLATES_TEXT_TARGET_LEFT = 54099,
};
constexpr uint32_t TEMPLATES_NOTICE_COLOUR = 0xFFFC423B;

// The load and save windows' red notice that their character left: child code of window, text in red on the
// tooltip's background, no mouse input, over the window's other children. The frame's id.
uint32_t TemplatesRedNotice(uint32_t window, uint32_t code, const wchar* text);

int32_t TemplatesLoadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
