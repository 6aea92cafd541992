// TemplatesSave.h: the template save window: stores a character's current build or PvP equipment, or the
// template a code window sent, under a typed name in the template store; the templates list picks a folder
// or an existing name to overwrite. Registered twice in the game view's floating-window registry
// (equipment and skills); its create parameter is the UI_MSG_TEMPLATES_OPEN_SAVE record (TemplatesOpenSave
// when the agent is 0, else TemplatesOpenRequest). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children.
enum : uint32_t {
    TEMPLATES_SAVE_CHILD_CLOSE = 0,
    TEMPLATES_SAVE_CHILD_OPEN = 1,
    TEMPLATES_SAVE_CHILD_SAVE = 2,
    TEMPLATES_SAVE_CHILD_REFRESH = 3,
    TEMPLATES_SAVE_CHILD_NAME = 4,
    TEMPLATES_SAVE_CHILD_LIST = 5,
    TEMPLATES_SAVE_CHILD_SUMMARY = 6,
    TEMPLATES_SAVE_CHILD_NOTICE = 7,
    TEMPLATES_SAVE_CHILD_NAME_LABEL = 8,
};
// Texts.
enum : uint32_t {
    TEMPLATES_TEXT_SAVE = 50492,
    TEMPLATES_TEXT_SAVED = 50529,
    TEMPLATES_TEXT_SAVE_FAILED_FILE = 54103,
    TEMPLATES_TEXT_SAVE_FAILED = 54104,
    TEMPLATES_TEXT_SOURCE_LEFT = 55528,
    TEMPLATES_TEXT_NAME_LABEL = 50801,
};

int32_t TemplatesSaveProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
