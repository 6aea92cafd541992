// GmHairStyle.h: the stylist window "HairStyle": the playing character's face, hair style, hair colour, skin
// colour and height chosen from every chapter's lists of its profession, an optional sex swap, a preview doll,
// and the confirmed look sent to the game server as one appearance word (85). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children by code.
enum : uint32_t {
    GM_HAIR_CHILD_APPLY = 0,
    GM_HAIR_CHILD_CANCEL = 1,
    GM_HAIR_CHILD_RANDOM = 3,
    GM_HAIR_CHILD_PREVIEW = 4,
    GM_HAIR_CHILD_COLOR_LABEL = 5,
    GM_HAIR_CHILD_STYLE_LABEL = 6,
    GM_HAIR_CHILD_SCALE_LABEL = 8,
    GM_HAIR_CHILD_FACE_LABEL = 9,
    GM_HAIR_CHILD_SKIN_LABEL = 10, // a free code: the scale label holds 8
    GM_HAIR_CHILD_GENDER = 12,
    GM_HAIR_CHILD_HELM = 13,
    GM_HAIR_CHILD_STYLE_LIST = 14,
    GM_HAIR_CHILD_COLOR_LIST = 15,
    GM_HAIR_CHILD_FACE_LIST = 16,
    GM_HAIR_CHILD_SKIN_LIST = 17,
    GM_HAIR_CHILD_SLIDER = 18,
    GM_HAIR_CHILD_CONFIRM = 19,
};

// The chosen values: list positions, and the height 0..15 (8 is height 0).
struct GmHairStyleValues {
    uint32_t hairStyle, hairColor, skinColor, face, height;
};

// The window's state (message GM_HAIR_MSG_GET_STATE).
struct GmHairStyleState {
    GmHairStyleValues chosen;
    GmHairStyleValues highest;
    bool swap;
    bool applyEnabled;
};
constexpr unsigned GM_HAIR_MSG_GET_STATE = 120; // result: GmHairStyleState*

// Option list messages (children 14 to 17).
enum : unsigned {
    GM_HAIR_LIST_MSG_BASE = 99,     // msg: base word
    GM_HAIR_LIST_MSG_SELECT = 100,  // msg: index
    GM_HAIR_LIST_MSG_HIGHEST = 101, // msg: highest index (-1 none)
    GM_HAIR_LIST_MSG_PROPERTY = 102,
    GM_HAIR_LIST_MSG_REFRESH = 103,
};
constexpr unsigned GM_HAIR_LIST_NOTIFY_CHOSEN = 9; // to the window: wparam the index
// A list's child: the scrolling view "Icons" whose page holds the option icons in a row, by index.
constexpr uint32_t GM_HAIR_LIST_CHILD_ICONS = 0;
// An option icon's word: result uint32_t*.
constexpr unsigned GM_HAIR_ICON_MSG_GET_WORD = 110;
// Icon index of an option list (0 when there is none).
uint32_t GmHairStyleOptionIcon(uint32_t list, uint32_t index);

// The outside calls, one table tests replace (null restores the real ones).
struct GmHairStyleCalls {
    // The player's appearance word and profession; false without a character.
    bool (*current)(uint32_t* word, uint32_t* profession);
    unsigned (*appearanceCount)(unsigned appearance, unsigned chapter, unsigned profession, unsigned sex);
    unsigned (*hairStyleCount)(unsigned profession, unsigned sex);
    unsigned (*hairColorCount)(unsigned profession);
    unsigned (*skinColorCount)(unsigned profession);
    // The playing character's equipment: the item it wears in slot (below 9; 0 none), the display flags, and
    // the equipment slot of an item type (9: none).
    uint32_t (*equipped)(uint32_t slot);
    uint32_t (*displayFlags)();
    uint32_t (*typeEquipSlot)(uint32_t type);
    void (*sendStyle)(uint32_t word); // game message 85
    void (*playSound)(uint32_t fileId);
    uint32_t (*random)();
};
GmHairStyleCalls GmHairStyleDefaultCalls();
void GmHairStyleSetCallsForTest(const GmHairStyleCalls* calls);

// The word sent: current with each value that fits its field replaced (hair style < 64, colours and face < 32,
// height < 16 stored as (height & 15) - 8) and, with swap, the sex inverted.
uint32_t GmHairStyleBuildWord(uint32_t current, const GmHairStyleValues& values, bool swap);
// The hair style a hair-colour icon shows for word (profession and sex its own): the colour's substitute when
// the word's style hides colours, else the word's own.
uint32_t GmHairStyleSubstituteStyle(unsigned profession, unsigned sex, uint32_t hairStyle);
// A setter's value against the list's highest index: highest + 1 wraps to 0, anything above clamps to highest.
uint32_t GmHairStyleClamp(uint32_t value, uint32_t highest);

int32_t GmHairStyleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmHairStyleOptionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
