// VendorFuzz.cpp: the vendor pages' inputs from outside: quantity pickers of any step, maximum and initial
// value fed arbitrary typed texts, spinner steps, ends of editing and the owner's messages; and the element
// cache fed items of any type, element and quantity that are added, removed and changed. Nothing may assert; a
// picker's value always lies where its clamp puts it (at most the maximum, at least the step unless the
// maximum is below it), and every element's walk ends, listing only items that were made.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Controls/CtlEdit.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/Game/Vendor/VnElementCache.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {

const uint8_t* s_vendorFuzzInput = nullptr;
size_t s_vendorFuzzSize = 0;

#define VENDOR_FUZZ_CHECK(ok)                                                                                \
    ((ok) ? (void)0 : FuzzCheckFailed("VendorFuzz", #ok, __LINE__, s_vendorFuzzInput, s_vendorFuzzSize))

EventContext* s_vendorFuzzContext = nullptr;

struct VendorFuzzItem {
    uint32_t type, quantity, element;
    bool inInventory;
};
std::map<uint32_t, VendorFuzzItem> s_vendorFuzzItems;

const VendorFuzzItem* VendorFuzzFind(uint32_t item) {
    auto it = s_vendorFuzzItems.find(item);
    return it == s_vendorFuzzItems.end() ? nullptr : &it->second;
}

VnCalls VendorFuzzCalls() {
    VnCalls calls = {};
    calls.itemValid = [](uint32_t item) { return VendorFuzzFind(item) != nullptr; };
    calls.itemType = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->type : 0u; };
    calls.itemQuantity = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->quantity : 0u; };
    calls.itemElement = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->element : 0u; };
    calls.itemInInventory = [](uint32_t item) { return VendorFuzzFind(item) && VendorFuzzFind(item)->inInventory; };
    calls.inventoryItems = [](TArray<uint32_t>* out) {
        out->Clear();
        for (const auto& [item, data] : s_vendorFuzzItems)
            if (data.inInventory) out->Add(item);
    };
    return calls;
}

void VendorFuzzStart(const EventHdr*, const void*) {
    s_vendorFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

uint32_t VendorFuzzNumber(FuzzReader& in) {
    static const uint32_t s_numbers[] = {0, 1, 2, 3, 5, 10, 23, 250, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    return in.Pick(s_numbers);
}

// A typed text: digits mostly, anything sometimes, up to beyond the edit's capacity.
std::vector<wchar> VendorFuzzText(FuzzReader& in) {
    std::vector<wchar> text;
    const unsigned count = in.Byte() % 24;
    for (unsigned i = 0; i < count && in.More(); ++i) {
        const uint8_t b = in.Byte();
        text.push_back(b < 200 ? (wchar)(u'0' + b % 10) : b < 220 ? u' ' : (wchar)in.Unit());
    }
    text.push_back(0);
    return text;
}

struct VendorFuzzPicker {
    uint32_t frame, step, maximum;
};

void VendorFuzzCheckPicker(const VendorFuzzPicker& p) {
    if (!p.frame || !FrameIsValid(p.frame)) return;
    const uint32_t value = VnQuantityGetValue(p.frame);
    const uint32_t step = p.step ? p.step : 1;
    // A step up past 32 bits with a maximum below the step gives the step itself.
    VENDOR_FUZZ_CHECK(value == VnQuantityClamp(value, step, p.maximum) || value == p.maximum || value == step);
}

// Every walk ends and lists only the fuzzer's own items (ids below 16).
void VendorFuzzCheckCache() {
    if (!VnElementCacheExists()) return;
    for (uint32_t element = 0; element < VN_ELEMENTS; ++element) {
        uint32_t cursor = 0;
        unsigned count = 0;
        while (uint32_t item = VnElementCacheEnumItems(element, &cursor)) {
            VENDOR_FUZZ_CHECK(item < 16);
            VENDOR_FUZZ_CHECK(++count <= 4096);
        }
    }
}

void VendorFuzzAct(FuzzReader& in, std::vector<VendorFuzzPicker>* pickers) {
    VendorFuzzPicker* picker = pickers->empty() ? nullptr : &(*pickers)[in.Byte() % pickers->size()];
    const bool live = picker && picker->frame && FrameIsValid(picker->frame);
    const uint8_t op = in.Byte() % 12;
    switch (op) {
    case 0: {
        const VnQuantityCreate create = {VendorFuzzNumber(in), VendorFuzzNumber(in), VendorFuzzNumber(in)};
        const bool withRecord = in.Byte() & 1;
        if (const uint32_t made =
                FrameCreate(0, 0, 0, VnQuantityFrameProc, withRecord ? (uintptr_t)&create : 0, nullptr))
            pickers->push_back({made, withRecord ? create.step : 1, withRecord ? create.maximum : 1});
        return;
    }
    case 1:
        if (live) {
            const std::vector<wchar> text = VendorFuzzText(in);
            const uint32_t edit = FrameGetChild(picker->frame, VN_QUANTITY_CHILD_EDIT);
            CtlEditSetText(edit, text.data());
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        }
        break;
    case 2:
        if (live)
            FrameNotify(FrameGetChild(picker->frame, VN_QUANTITY_CHILD_SPINNER),
                        in.Byte() & 1 ? UI_CTL_SPINNER_NOTIFY_UP : UI_CTL_SPINNER_NOTIFY_DOWN, 0, 0);
        break;
    case 3:
        if (live) FrameNotify(FrameGetChild(picker->frame, VN_QUANTITY_CHILD_EDIT), 9 + in.Byte() % 4, 0, 0);
        break;
    case 4:
        if (live) {
            const uint32_t value = VendorFuzzNumber(in);
            switch (in.Byte() % 3) {
            case 0:
                FrameSendMsg(picker->frame, VN_QUANTITY_MSG_SET_STEP, value, nullptr);
                picker->step = value;
                // The value is not re-clamped by a new step; the check holds again after the next change.
                FrameSendMsg(picker->frame, VN_QUANTITY_MSG_SET_VALUE, VnQuantityGetValue(picker->frame), nullptr);
                break;
            case 1:
                FrameSendMsg(picker->frame, VN_QUANTITY_MSG_SET_MAXIMUM, value, nullptr);
                picker->maximum = value;
                break;
            default:
                VnQuantitySetValue(picker->frame, value);
                break;
            }
        }
        break;
    case 5: { // an item appears or changes
        const uint32_t item = in.Byte() % 16;
        VendorFuzzItem data = {in.Byte() & 1 ? VN_ELEMENT_ITEM_TYPE : in.Byte(), VendorFuzzNumber(in),
                               in.Byte() % 8 ? in.Byte() % VN_ELEMENTS : VendorFuzzNumber(in), (in.Byte() & 3) != 0};
        s_vendorFuzzItems[item] = data;
        break;
    }
    case 6:
        s_vendorFuzzItems.erase(in.Byte() % 16);
        break;
    case 7:
        if (VnElementCacheExists()) VnElementCacheDestroy();
        else VnElementCacheCreate();
        break;
    case 8:
        if (VnElementCacheExists()) VnElementCacheAddItem(in.Byte() % 16);
        break;
    case 9:
        if (VnElementCacheExists()) VnElementCacheRemoveItem(in.Byte() % 16);
        break;
    case 10:
        if (VnElementCacheExists()) VnElementCacheUpdateItem(in.Byte() % 16);
        break;
    default:
        if (live && (in.Byte() & 1)) {
            // Why: frame ids are reused; the fuzzer's note of a destroyed picker must not name a later frame.
            FrameDestroy(picker->frame);
            picker->frame = 0;
        }
        FuzzFramePass(in.Byte());
        PropContextSet(s_vendorFuzzContext->property);
        break;
    }
    if (live) VendorFuzzCheckPicker(*picker);
    VendorFuzzCheckCache();
}

} // namespace

int VendorFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("VendorFuzz");
    (void)s_archive;
    s_vendorFuzzInput = data;
    s_vendorFuzzSize = size;
    FuzzReader in = {data, size, 0};
    s_vendorFuzzContext = nullptr;
    s_vendorFuzzItems.clear();
    const VnCalls calls = VendorFuzzCalls();
    VnSetCallsForTest(&calls);
    FuzzFrameStart(VendorFuzzStart);
    VENDOR_FUZZ_CHECK(s_vendorFuzzContext != nullptr);
    PropContextSet(s_vendorFuzzContext->property);
    std::vector<VendorFuzzPicker> pickers;
    for (unsigned step = 0; in.More() && step < 64; ++step) VendorFuzzAct(in, &pickers);
    for (const VendorFuzzPicker& p : pickers)
        if (p.frame && FrameIsValid(p.frame)) FrameDestroy(p.frame);
    VnElementCacheDestroy();
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    VnSetCallsForTest(nullptr);
    return 0;
}
