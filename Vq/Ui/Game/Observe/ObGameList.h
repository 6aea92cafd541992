// ObGameList.h: the observer selection window's game list: the observable games grouped into collapsible
// categories (collapsed states kept in the preferences; category 9 for the list's life), each a list of
// entries by running time, and the card of the selected game. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    OB_LIST_MSG_ADD = 85, // msg: const MissionCliObserveData*
    OB_LIST_MSG_CLEAR = 86,
    OB_LIST_MSG_KEYS = 87,         // msg: ObGameListKeys*
    OB_LIST_MSG_REMOVE = 88,       // msg: the game key
    OB_LIST_MSG_SELECT_FIRST = 89, // result: uint32_t* receiving the key, 0 when none
};
enum : uint32_t {
    OB_LIST_KEYS_COLLAPSED = 1,
    OB_LIST_KEYS_EXPANDED = 2,
    OB_LIST_KEYS_ALL = 3,
};
struct ObGameListKeys {
    uint32_t mode;
    std::vector<uint32_t>* keys; // appended to
};
// Notifications to the window.
enum : uint32_t {
    OB_LIST_NOTIFY_CATEGORY = 7,     // a category was expanded or collapsed
    OB_LIST_NOTIFY_DOUBLE_CLICK = 8, // a game was double-clicked
    OB_LIST_NOTIFY_SELECTED = 9,     // wparam: the selected key, 0 for none
};
enum : uint32_t { OB_LIST_CHILD_CATEGORIES = 0, OB_LIST_CHILD_CARD = 1 };

int32_t ObGameListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t ObGameCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A category's name (the header's, decoded): result a TArray<wchar>*.
constexpr uint32_t OB_CATEGORY_MSG_NAME = 90;
int32_t ObGameEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The list's state for tests: the categories' frames by category number, the selected key.
uint32_t ObGameListCategoryFrame(uint32_t list, uint32_t category);
// The frame list of the list's categories: the page of its view (child OB_LIST_CHILD_CATEGORIES); 0 when none.
uint32_t ObGameListCategories(uint32_t list);
uint32_t ObGameListSelected(uint32_t list);
// A category's frame: the selected key (0 none) and whether it is expanded.
uint32_t ObGameCategorySelected(uint32_t category);
bool ObGameCategoryExpanded(uint32_t category);
// Forgets the collapsed state of category 9 (a new selection window starts it expanded).
void ObGameCategoryResetSession();
