// VnItem.h: the vendor item element (`VnItemFrameProc`): one item as its picture, its name, a selection
// highlight and, in the detail style, a scrolled description. Vendor pages list these; pages that need more
// (a price, a quantity) derive their element from `VnItem`. The game thread.
#pragma once

#include "Vq/Ui/UiCtlHandler.h"

#include <cstdint>

enum : unsigned {
    VN_ITEM_MSG_DESELECT = 85,
    VN_ITEM_MSG_SELECT = 86,
    VN_ITEM_MSG_CLEAR = 87,      // item id := 0
    VN_ITEM_MSG_QUERY_ITEM = 88, // result: uint32_t* item id (required)
    VN_ITEM_MSG_GET_ITEM_ID = 89, // result: uint32_t* item id (required)
    VN_ITEM_MSG_SET_ITEM = 90,    // msg: const VnItemCreate*
    VN_ITEM_MSG_SET_CONTEXT = 91, // msg: the context value (the count the texts name; 0 none)
};
enum : unsigned {
    VN_ITEM_NOTIFY_CLICK = 8,
    VN_ITEM_NOTIFY_DOUBLE_CLICK = 9,
};
enum : uint32_t {
    VN_ITEM_CHILD_IMAGE = 0,
    VN_ITEM_CHILD_SELECTION = 1,
    VN_ITEM_CHILD_DESC = 2,
    VN_ITEM_CHILD_NAME = 3,
};
// Styles of the element frame.
constexpr uint32_t VN_ITEM_STYLE_DETAIL = 0x1000; // a description, no hover, no tooltip, no gamepad flags
constexpr uint32_t VN_ITEM_STYLE_FORM = 0x2000;   // applies "VnItem-Detail" / "VnItem"; else the owner lays out

constexpr uint32_t VN_ITEM_TEXT_FLAGS = 77, VN_ITEM_TEXT_FLAGS_CONTEXT = 79;
constexpr uint32_t VN_ITEM_IMAGE_FLAGS = 2, VN_ITEM_IMAGE_FLAGS_EQUIPPED = 0x42;

// Create record and message 90's record.
struct VnItemCreate {
    uint32_t itemId; // 0: an empty element until message 90
};

// The element object, one per element frame. Derived elements override the three operations and bind their
// own class with UiCtlInstance, passing what they do not handle to VnItemFrameProc's behaviour by calling
// the base's operations.
class VnItem : public UiCtlHandler {
public:
    // May change the flags used for the name text; the base leaves them alone.
    virtual void GetTextFlags(uint32_t* flags);
    // Image flags, name and (detail style) description.
    virtual void Refresh();
    // The item tooltip on the element frame.
    virtual void UpdateTooltip();

    void OnCreate(uintptr_t record) override;
    void OnDestroy() override;
    void OnMouseDown(uintptr_t record) override;
    void OnMouseHover(uintptr_t record) override;
    void OnRectChanged(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

    // Subscribes the item broadcasts, makes the four children, applies the form and sets the record's item.
    void CreateChildren(const VnItemCreate* create);
    void SetItem(uint32_t itemId);
    void RefreshImage();

    uint32_t itemId = 0;
    uint32_t context = 0;

protected:
    bool Detail() const;
    // True during the Refresh that SetItem runs (a new item, not a change of the same one).
    bool settingItem = false;
};

int32_t VnItemFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
uint32_t VnItemGetItemId(uint32_t frameId);
void VnItemQueryItemId(uint32_t frameId, uint32_t* itemId);
