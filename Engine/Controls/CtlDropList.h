// CtlDropList.h: the drop-down list: it holds coded-text items (ordinary ones and labels), shows the chosen
// one, keeps them ordered by a caller's sort function, and reports the selection to option pages.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr int32_t CTL_DROPLIST_INDEX_NULL = -1;
constexpr uint32_t CTL_LIST = 0; // the popup's child code

enum : unsigned {
    CTL_DROPLIST_MSG_ADD_ITEM = 85,      // msg: const CtlDropListAdd*
    CTL_DROPLIST_MSG_ADD_LABEL = 86,     // msg: const CtlDropListAdd*; an item that cannot be selected
    CTL_DROPLIST_MSG_CLEAR = 87,         //
    CTL_DROPLIST_MSG_CLOSE = 88,         //
    CTL_DROPLIST_MSG_GET_COUNT = 89,     // result: uint32_t*
    CTL_DROPLIST_MSG_POPUP = 90,         // result: CtlDropListPopup*, zeroed; sent by the list to itself
    CTL_DROPLIST_MSG_GET_SELECTION = 91, // result: int32_t*
    CTL_DROPLIST_MSG_GET_ITEM_TEXT = 92, // msg: CtlDropListItemText*
    CTL_DROPLIST_MSG_GET_ITEM_DATA = 93, // msg: CtlDropListItemData*
    CTL_DROPLIST_MSG_OPEN = 94,          //
    CTL_DROPLIST_MSG_SET_MAX_LIST_HEIGHT = 95, // msg: the height, a float's bits
    CTL_DROPLIST_MSG_SET_SELECTION = 96,       // msg: the index (-1: the last item)
    CTL_DROPLIST_MSG_SET_SORT_FUNC = 97,       // msg: the CtlDropListSortFunc
    CTL_DROPLIST_MSG_SET_ITEM_DATA = 98,       // msg: const CtlDropListItemData* (index -1: the last item)
    CTL_DROPLIST_MSG_TEXT = 99,                // msg: const FrameTextMsg*, sent by the list to itself
};

constexpr uint32_t CTL_DROPLIST_STYLE_COMPACT = 0x2000; // the popup's rows are single lines

// Notifications to the parent.
enum : unsigned {
    CTL_DROPLIST_NOTIFY_SELECTED = 7, // wparam: the new selection, chosen by the user
    CTL_DROPLIST_NOTIFY_CLOSED = 8,   // the popup is going away
    CTL_DROPLIST_NOTIFY_OPENED = 9,   // the user opened the popup
};

// The popup's look and place, answered by a skin class; all zero is the plain popup flush below the list.
struct CtlDropListPopup {
    FrameProc listClass; // null: CtlDropListPopupProc
    float leftInset, rightExtension, offsetBelow, offsetAbove;
};

// Nonzero when item A must come after item B; the texts are display texts.
typedef int32_t (*CtlDropListSortFunc)(const wchar* textA, uint32_t dataA, const wchar* textB,
                                       uint32_t dataB);

struct CtlDropListAdd {
    const wchar* text; // coded
    uint32_t data;
};
struct CtlDropListItemText {
    uint32_t index;
    uint32_t maxChars; // the buffer's size, terminator included
    wchar* buffer;
};
struct CtlDropListItemData {
    uint32_t index;
    uint32_t data; // out for message 93, in for 98
};

// The frame procedure (base CtlDefProc). The create parameter is null or coded strings, each
// zero-terminated, ended by an empty one.
int32_t CtlDropListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The popup list's own class (base CtlListProc): a black background.
int32_t CtlDropListPopupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

void CtlDropListAddItem(uint32_t frameId, const wchar* codedText, uint32_t data);
void CtlDropListAddLabel(uint32_t frameId, const wchar* codedText, uint32_t data);
void CtlDropListClear(uint32_t frameId);
uint32_t CtlDropListGetCount(uint32_t frameId);
int32_t CtlDropListGetSelection(uint32_t frameId);
void CtlDropListGetItemText(uint32_t frameId, uint32_t index, wchar* buffer, uint32_t maxChars);
uint32_t CtlDropListGetItemData(uint32_t frameId, uint32_t index);
void CtlDropListSetItemData(uint32_t frameId, uint32_t index, uint32_t data);
void CtlDropListSetSelection(uint32_t frameId, int32_t index);
void CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func);
void CtlDropListOpen(uint32_t frameId);
void CtlDropListClose(uint32_t frameId);
void CtlDropListSetMaxListHeight(uint32_t frameId, float height);
int32_t CtlDropListIsOpen(uint32_t frameId); // nonzero while the popup exists

// The sort the list uses on its items, for any sequence: an in-place quicksort (not stable) whose scans stay
// inside the range whatever after() answers. after(a, b) is nonzero when a must come after b.
template <class T, class After> void CtlDropListQuickSort(T* items, unsigned count, After after);

#include "Engine/Controls/CtlDropListSort.inl"
