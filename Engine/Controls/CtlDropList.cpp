// CtlDropList.cpp: the drop list's items (decoded by the text service, re-sorted as their texts arrive), its
// selection, its measure and its closed look.
#include "Engine/Controls/CtlDropList.h"

#include "Engine/Controls/CtlDef.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t UNDECODED = (uint32_t)-1;
constexpr float BUTTON_INSET = 16;
constexpr uint32_t GAMEPAD_FLAGS = 48;
constexpr uint32_t BODY_COLOUR = 0xff202020, BUTTON_COLOUR_CLOSED = 0xff404040;
constexpr uint32_t FLAT_MATERIAL_FLAGS = 0x20003e0;

struct SItem {
    uint32_t code;
    uint32_t offset; // where the display text starts behind the coded one; UNDECODED until it arrives
    uint32_t data;
    std::u16string text; // the coded text with its terminator, then the display text
    int32_t selectable;

    const wchar* Display() const { return offset == UNDECODED ? nullptr : text.c_str() + offset; }
};

struct SDropList {
    std::vector<SItem> items;
    int32_t selection = CTL_DROPLIST_INDEX_NULL;
    CtlDropListSortFunc sortFunc = nullptr;
};

// Decode codes come from one counter for every drop list, so a late answer never reaches the wrong item.
uint32_t s_nextCode = 0;

void Append(SDropList* d, uint32_t frameId, const wchar* coded, uint32_t data, int32_t selectable) {
    SItem& item = d->items.emplace_back();
    item.code = s_nextCode++;
    item.offset = UNDECODED;
    item.data = data;
    item.text.assign(coded, StrLen(coded) + 1);
    item.selectable = selectable;
    FrameDecodeText(frameId, item.code, item.text.c_str());
}

// An item whose text has not arrived never has to come after another.
bool After(const SDropList& d, const SItem& a, const SItem& b) {
    const wchar* textA = a.Display();
    const wchar* textB = b.Display();
    return textA && textB && d.sortFunc(textA, a.data, textB, b.data) != 0;
}

// The selection keeps its index, not its item.
void Sort(SDropList* d) {
    if (!d->sortFunc) ASSERT_TEXT("prop->sortFunc");
    CtlDropListQuickSort(d->items.data(), (unsigned)d->items.size(),
                         [d](const SItem& a, const SItem& b) { return After(*d, a, b); });
}

void Decoded(SDropList* d, uint32_t frameId, const FrameMsgTextDecoded& decoded) {
    for (SItem& item : d->items) {
        if (item.code != decoded.code) continue;
        if (item.offset != UNDECODED) ASSERT_TEXT("ptr->offset == (unsigned)-1");
        item.offset = (uint32_t)item.text.size();
        item.text.append(decoded.text, StrLen(decoded.text) + 1);
        if (d->sortFunc) Sort(d);
        FrameContentInvalidate(frameId);
        FrameInvalidateSize(frameId);
        return;
    }
    // A text for an item cleared since it was asked for.
}

void SetSelection(SDropList* d, uint32_t frameId, int32_t index) {
    const unsigned count = (unsigned)d->items.size();
    if (index == CTL_DROPLIST_INDEX_NULL)
        index = count ? (int32_t)count - 1 : CTL_DROPLIST_INDEX_NULL;
    else if ((uint32_t)index >= count)
        ASSERT_TEXT("selection == (unsigned)-1 || selection < prop->items.Count()");
    if (index == d->selection) return;
    d->selection = index;
    FrameContentInvalidate(frameId);
}

unsigned ItemIndex(const SDropList& d, uint32_t index, bool lastForNull) {
    if (lastForNull && index == (uint32_t)-1 && !d.items.empty()) return (unsigned)d.items.size() - 1;
    if (index >= d.items.size()) ASSERT_TEXT("msg->index < prop->items.Count()");
    return index;
}

void Clear(SDropList* d, uint32_t frameId) {
    d->items.clear();
    d->selection = CTL_DROPLIST_INDEX_NULL;
    FrameContentInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

MathVec2 Measure(const SDropList& d, uint32_t frameId, const FrameMsgMeasure& measure) {
    const float line = FrameGetTextHeight(frameId);
    MathVec2 size = {line, line};
    for (const SItem& item : d.items) {
        const wchar* text = item.Display();
        if (!text) continue;
        MathVec2 textSize;
        FrameMeasureText(&textSize, frameId, text, StrLen(text), {0, 0, measure.width, measure.height}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        size.x = std::max(size.x, textSize.x);
    }
    return size;
}

void FlatRect(uint32_t frameId, const MathRect& rect, uint32_t colour, unsigned layer, HGrModel* outModel) {
    HGrMaterial material = GrMaterialCreateColorEx(&colour, FLAT_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, rect, material, {0, 0}, {1, 1}, layer, outModel);
    HandleClose(material);
}

// The closed look: the body and a square button at the right end.
void DrawBackground(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    const MathRect& r = draw.rect;
    const float side = r.y1 - r.y0;
    FlatRect(frameId, {r.x1 - side, r.y0, r.x1, r.y1}, BUTTON_COLOUR_CLOSED, draw.layer, nullptr);
    FlatRect(frameId, {r.x0, r.y0, r.x1 - side, r.y1}, BODY_COLOUR, draw.layer, draw.outModel);
}

void Content(const SDropList& d, uint32_t frameId, const FrameMsgContent& content) {
    if (d.selection < 0) return;
    const wchar* text = d.items[(unsigned)d.selection].Display();
    if (!text) return;
    FrameSendTextMsg(frameId, CTL_DROPLIST_MSG_TEXT, text, (uint32_t)-1, content.client, 0, 0, 0, nullptr,
                     nullptr);
}

// The messages of the list's own interface; false for the toolkit's.
bool OwnMessage(const FrameMsgHdr* hdr, SDropList* d, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_DROPLIST_MSG_ADD_ITEM:
    case CTL_DROPLIST_MSG_ADD_LABEL: {
        const CtlDropListAdd* add = (const CtlDropListAdd*)msg;
        Append(d, frameId, add->text, add->data, hdr->msgId == CTL_DROPLIST_MSG_ADD_ITEM ? 1 : 0);
        return true;
    }
    case CTL_DROPLIST_MSG_CLEAR:
        Clear(d, frameId);
        return true;
    case CTL_DROPLIST_MSG_GET_COUNT:
        *(uint32_t*)result = (uint32_t)d->items.size();
        return true;
    case CTL_DROPLIST_MSG_GET_SELECTION:
        *(int32_t*)result = d->selection;
        return true;
    case CTL_DROPLIST_MSG_GET_ITEM_TEXT: {
        const CtlDropListItemText* get = (const CtlDropListItemText*)msg;
        const wchar* text = d->items[ItemIndex(*d, get->index, false)].Display();
        if (get->maxChars) StrCopy(get->buffer, text ? text : u"", get->maxChars);
        return true;
    }
    case CTL_DROPLIST_MSG_GET_ITEM_DATA: {
        CtlDropListItemData* get = (CtlDropListItemData*)msg;
        get->data = d->items[ItemIndex(*d, get->index, false)].data;
        return true;
    }
    case CTL_DROPLIST_MSG_SET_SELECTION:
        SetSelection(d, frameId, (int32_t)msg);
        return true;
    case CTL_DROPLIST_MSG_SET_SORT_FUNC: {
        const CtlDropListSortFunc func = (CtlDropListSortFunc)msg;
        if (func == d->sortFunc) return true;
        d->sortFunc = func;
        if (func) {
            Sort(d);
            FrameContentInvalidate(frameId);
        }
        return true;
    }
    case CTL_DROPLIST_MSG_SET_ITEM_DATA: {
        const CtlDropListItemData* set = (const CtlDropListItemData*)msg;
        if (set->index != (uint32_t)-1 && set->index >= d->items.size())
            ASSERT_TEXT("msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
        d->items[ItemIndex(*d, set->index, true)].data = set->data;
        return true;
    }
    case CTL_DROPLIST_MSG_TEXT:
        FrameContentAddTextRecord(frameId, (const FrameTextMsg*)msg);
        return true;
    default:
        return false;
    }
}

void Create(const FrameMsgHdr* hdr, uintptr_t msg) {
    SDropList* d = new SDropList;
    *hdr->param = (uintptr_t)d;
    for (const wchar* text = (const wchar*)*(const uintptr_t*)msg; text && *text; text += StrLen(text) + 1)
        Append(d, hdr->frameId, text, 0, 1);
    if (!d->items.empty()) d->selection = 0;
    FrameSetGamepadFlags(hdr->frameId, GAMEPAD_FLAGS, 0);
}

} // namespace

int32_t CtlDropListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (!hdr->param) return FrameCallBaseProc(hdr, msg, result);
    SDropList* d = (SDropList*)*hdr->param;
    if (d && OwnMessage(hdr, d, msg, result)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE:
        Create(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        delete d;
        *hdr->param = 0;
        break;
    case FRAME_MSG_DRAW_LAYER:
        if (d && ((const FrameMsgDrawLayer*)msg)->kind == 0) {
            DrawBackground(hdr->frameId, *(const FrameMsgDrawLayer*)msg);
            return 0;
        }
        break;
    case FRAME_MSG_CONTENT:
        if (d) Content(*d, hdr->frameId, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 0, BUTTON_INSET, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        if (d) {
            const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
            *measure->result = Measure(*d, hdr->frameId, *measure);
        }
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameContentInvalidate(hdr->frameId);
        FrameInvalidateSize(hdr->frameId);
        break;
    case FRAME_MSG_TEXT_DECODED:
        if (d) Decoded(d, hdr->frameId, *(const FrameMsgTextDecoded*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void CtlDropListAddItem(uint32_t frameId, const wchar* codedText, uint32_t data) {
    if (!codedText) ASSERT_TEXT("text");
    const CtlDropListAdd add = {codedText, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD_ITEM, (uintptr_t)&add, nullptr);
}

void CtlDropListAddLabel(uint32_t frameId, const wchar* codedText, uint32_t data) {
    if (!codedText) ASSERT_TEXT("text");
    const CtlDropListAdd add = {codedText, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD_LABEL, (uintptr_t)&add, nullptr);
}

void CtlDropListClear(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_CLEAR, 0, nullptr);
}

uint32_t CtlDropListGetCount(uint32_t frameId) {
    uint32_t count = 0;
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_COUNT, 0, &count);
    return count;
}

int32_t CtlDropListGetSelection(uint32_t frameId) {
    int32_t selection = CTL_DROPLIST_INDEX_NULL;
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_SELECTION, 0, &selection);
    return selection;
}

void CtlDropListGetItemText(uint32_t frameId, uint32_t index, wchar* buffer, uint32_t maxChars) {
    CtlDropListItemText get = {index, maxChars, buffer};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_ITEM_TEXT, (uintptr_t)&get, nullptr);
}

uint32_t CtlDropListGetItemData(uint32_t frameId, uint32_t index) {
    CtlDropListItemData get = {index, 0};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_ITEM_DATA, (uintptr_t)&get, nullptr);
    return get.data;
}

void CtlDropListSetItemData(uint32_t frameId, uint32_t index, uint32_t data) {
    const CtlDropListItemData set = {index, data};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_ITEM_DATA, (uintptr_t)&set, nullptr);
}

void CtlDropListSetSelection(uint32_t frameId, int32_t index) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_SELECTION, (uintptr_t)(intptr_t)index, nullptr);
}

void CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_SORT_FUNC, (uintptr_t)func, nullptr);
}
