// GmTipItem.h: the item tooltips: an item's name as a title line over its description, in one layout shared
// by the plain tooltips (item, PvP item, PvP unlock), the counted one, the one with a stack-size line, the
// comparison of two items and the crafting element's. Each sits on the tooltip frame class UiCtlTipProc;
// attach it with FrameSetTooltip and a create record of its kind (copied: pass its size). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_TIP_ITEM_STYLE_OWNER = 0x1000; // the text is evaluated for the character owning the item
constexpr float GM_TIP_ITEM_MAX_WIDTH = 400;
constexpr float GM_TIP_ITEM_TITLE_GAP = 5;

// Child codes: the title and body of the (first) item, the stack line or the second item's body, the second
// item's title.
enum : uint32_t {
    GM_TIP_ITEM_CHILD_BODY = 0,
    GM_TIP_ITEM_CHILD_TITLE = 1,
    GM_TIP_ITEM_CHILD_EXTRA = 2,
    GM_TIP_ITEM_CHILD_TITLE_B = 3,
};

// Create records. An item id of 0 asserts "itemId"; for the PvP kinds the id is the PvP item or unlock index.
struct GmTipItemCreate {
    uint32_t itemId;
    uint32_t textFlags;
};
struct GmTipItemCountCreate {
    uint32_t itemId;
    uint32_t count;
    uint32_t textFlags;
};
struct GmTipItemStackCreate {
    uint32_t itemId;
    uint32_t stackSize; // 0 asserts "m_stackSize"
    uint32_t textFlags;
};
struct GmTipItemCompareCreate {
    uint32_t itemIdA;
    uint32_t itemIdB;
    uint32_t textFlags;
};
struct GmTipItemElementCreate {
    uint32_t element; // below ITEM_ELEMENTS (asserted)
};

int32_t GmTipItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);       // GmTipItemCreate
int32_t GmTipItemPvpProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // GmTipItemCreate
int32_t GmTipItemUnlockProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // GmTipItemCreate
int32_t GmTipItemCountProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);  // GmTipItemCountCreate
int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);  // GmTipItemStackCreate
int32_t GmTipItemCompareProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // GmTipItemCompareCreate
int32_t GmTipItemElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // GmTipItemElementCreate

// Every outside call the tooltips make for their texts, one table that tests script; GmTipItemCallsReset
// puts the real calls back. Texts are coded strings (null: none).
struct GmTipItemCalls {
    void (*itemText)(uint32_t item, uint32_t textFlags, uint32_t count, uint32_t extra, const wchar** title,
                     const wchar** body);
    void (*pvpItemText)(uint32_t index, uint32_t textFlags, const wchar** title, const wchar** body);
    void (*unlockText)(uint32_t index, uint32_t textFlags, const wchar** title, const wchar** body);
    const wchar* (*itemName)(uint32_t item, uint32_t textFlags);
    uint32_t (*quantity)(uint32_t item);
    uint32_t (*itemInventory)(uint32_t item);
    bool (*charExists)(uint32_t agent);
    uint32_t (*charTextValue)(uint32_t agent);
    void (*element)(uint32_t element, uint32_t* nameText, uint32_t* flags);
};
GmTipItemCalls& GmTipItemCallsGet();
void GmTipItemCallsReset();
