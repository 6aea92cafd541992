// VnTabard.h: the guild tabard designer (`VnGuildTabardProc`, service 9): a guild's leader composes the guild
// cape from three colours, an emblem and a pattern, sees it on his character and buys it at the vendor's
// price; and its three pickers. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The cape record (the guild cape's seven words).
enum : unsigned {
    VN_TABARD_WORD_BACKGROUND = 0, // packed colour: colour id x 16 + brightness
    VN_TABARD_WORD_PATTERN_COLOR = 1,
    VN_TABARD_WORD_EMBLEM_COLOR = 2,
    VN_TABARD_WORD_PATTERN = 3,
    VN_TABARD_WORD_VARIANT = 4,
    VN_TABARD_WORD_EMBLEM = 5,
    VN_TABARD_WORD_FLAGS = 6,
};
constexpr uint32_t VN_TABARD_COLORS = 16, VN_TABARD_BRIGHTNESS = 16, VN_TABARD_PATTERNS = 9,
                   VN_TABARD_VARIANTS = 32, VN_TABARD_EMBLEMS = 172;

// Page children.
enum : uint32_t {
    VN_TABARD_CHILD_HELP = 0,
    VN_TABARD_CHILD_DOLL = 1,
    VN_TABARD_CHILD_COLOR = 2,
    VN_TABARD_CHILD_EMBLEM = 3,
    VN_TABARD_CHILD_PATTERN = 4,
    VN_TABARD_CHILD_ZOOM = 5,
    VN_TABARD_CHILD_ACCEPT = 6,
    VN_TABARD_CHILD_RANDOM = 7,
    VN_TABARD_CHILD_CANCEL = 8,
    VN_TABARD_CHILD_GOLD = 9,
    VN_TABARD_CHILD_MESSAGE = 10, // the failure box
};
// Colour picker children (a slot button's code is its slot).
enum : uint32_t {
    VN_TABARD_COLOR_SLOT_BACKGROUND = 0,
    VN_TABARD_COLOR_SLOT_EMBLEM = 1,
    VN_TABARD_COLOR_SLOT_PATTERN = 2,
    VN_TABARD_COLOR_CHILD_BRIGHTNESS = 3,
    VN_TABARD_COLOR_CHILD_GRID = 4,
};
// Pattern picker children.
enum : uint32_t {
    VN_TABARD_PATTERN_CHILD_TEXT = 1,
    VN_TABARD_PATTERN_CHILD_LEFT_LARGE = 2, // pattern - 1
    VN_TABARD_PATTERN_CHILD_LEFT = 3,       // variant - 1, borrowing from the pattern
    VN_TABARD_PATTERN_CHILD_RIGHT = 4,      // variant + 1, carrying into the pattern
    VN_TABARD_PATTERN_CHILD_RIGHT_LARGE = 5,
};
constexpr uint32_t VN_TABARD_EMBLEM_CHILD_LIST = 0; // its children: the emblem elements, code = emblem

// Picker messages; each picker is created with the guild's cape record (const uint32_t*) or null.
enum : unsigned {
    VN_TABARD_PICKER_MSG_RANDOMIZE = 85,
    VN_TABARD_PICKER_MSG_WRITE = 86, // result: uint32_t[7], the picker's words written into it
    VN_TABARD_PICKER_MSG_READ = 87,  // msg: const uint32_t[7]
};
constexpr unsigned VN_TABARD_PICKER_NOTIFY_CHANGED = 7;
constexpr unsigned VN_TABARD_EMBLEM_MSG_SELECTED = 85; // emblem element: msg 0 or 1
constexpr unsigned VN_TABARD_EMBLEM_NOTIFY_PRESSED = 7;

constexpr uint32_t VN_TABARD_MIN_RANK = 5; // the rank that may buy a cape

// The arrow-button class, added on top of a UI button with its kind as the class flags: it draws its cell of
// art 111776 (21 x 21 cells): 1, 5, 7 or 9 for kind bits 1, 2, 4 and 8, 3 for kind 0, one cell lower while
// the button is not pressed.
int32_t VnTabardArrowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
unsigned VnTabardArrowCell(uint32_t kind, bool pressed);
enum : uint32_t {
    VN_TABARD_ARROW_LEFT = 0,
    VN_TABARD_ARROW_LEFT_LARGE = 1,
    VN_TABARD_ARROW_RIGHT = 2,
    VN_TABARD_ARROW_RIGHT_LARGE = 4,
    VN_TABARD_ARROW_ZOOM = 8
};

// Brings a cape record from the server into the pickers' ranges: packed colours below 256, pattern below 9,
// variant below 32, emblem below 172; other values wrap.
void VnTabardCapeInRange(uint32_t* cape);
// The pattern picker's arrows: button is one of VN_TABARD_PATTERN_CHILD_LEFT_LARGE .. _RIGHT_LARGE.
void VnTabardPatternStep(uint32_t button, uint32_t* pattern, uint32_t* variant);

// The page; its create parameter is the announcement (a VnServiceRecord of kind 9 whose words[1] is the
// price), read during creation only.
int32_t VnGuildTabardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnGuildTabardEmblemElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
