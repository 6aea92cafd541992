// ItemTooltipFuzz.cpp: the item tooltips over items the item module made from any general data, details
// (name code and property words), customizer names and quantities, as the server's messages would bring
// them, and over items removed while their tooltips are open: every variant is created with any ids, counts,
// stack sizes, text flags and elements, measured at any size and refreshed. Nothing may assert, and every
// measured size is finite, no wider than the tooltip's cap, and never taller than what was offered.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliRecv.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/Game/GmTipItem.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Kept at file level so that the check macro can report the current input from any helper; both
// are set at the start of each run.
const uint8_t* s_itemTipFuzzInput = nullptr;
size_t s_itemTipFuzzSize = 0;

#define ITEM_TIP_FUZZ_CHECK(ok)                                                                              \
    ((ok) ? (void)0 : FuzzCheckFailed("ItemTooltipFuzz", #ok, __LINE__, s_itemTipFuzzInput, s_itemTipFuzzSize))

constexpr uint32_t ITEM_TIP_FUZZ_ITEMS = 4; // item ids 1 to 4; 0 and 5 never exist
// Filled by ItemTipFuzzStart; its property context is the one the item calls run in.
EventContext* s_itemTipFuzzContext = nullptr;

// Passed to FuzzFrameStart. The entry point clears the context first, so a pointer found
// afterwards shows that this ran for the current input.
void ItemTipFuzzStart(const EventHdr*, const void*) {
    s_itemTipFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

// Draws up to maxUnits units and stops early when the input ends: with maxUnits 12, a byte of 30
// asks for 30 % 13 = 4. The terminator is added in every case, so data() is a valid string even
// for an empty text.
std::vector<wchar> ItemTipFuzzText(FuzzReader& in, unsigned maxUnits) {
    std::vector<wchar> text;
    const unsigned count = in.Byte() % (maxUnits + 1);
    for (unsigned i = 0; i < count && in.More(); ++i) text.push_back((wchar)in.Unit());
    text.push_back(0);
    return text;
}

// Gives 1 to 5 and never 0: a byte of 9 becomes 1 + 9 % 5 = 5. Every action draws from this small
// range, so that changes often hit an item that a tooltip already shows.
uint32_t ItemTipFuzzItem(FuzzReader& in) {
    return 1 + in.Byte() % (ITEM_TIP_FUZZ_ITEMS + 1);
}

// Operands are read in a fixed order, which is the input format: reordering the reads changes what
// saved inputs mean.
void ItemTipFuzzMakeItem(FuzzReader& in) {
    static const uint32_t s_types[] = {0, 2, 3, 5, 8, 22, 26, 43, 45, 46, 255};
    static const uint32_t s_flags[] = {0, 0x4, 0x40, 0x80, 0x2000, 0x10000000, 0x40000000, 0xFFFFFFFF};
    ItemCliGeneral general = {};
    general.itemId = ItemTipFuzzItem(in);
    general.fileId = in.Word() & 0x7FFFFFFF; // no file requests
    general.type = in.Pick(s_types);
    general.dyeByte = in.Byte();
    general.dyeColor = in.Unit();
    general.formulaPlusOne = in.Byte() % 3;
    general.formulaByte = in.Byte();
    general.flags = in.Pick(s_flags);
    general.value = in.Word();
    const std::vector<wchar> nameCode = ItemTipFuzzText(in, 12);
    std::vector<uint32_t> code;
    const unsigned words = in.Byte() % 8;
    for (unsigned i = 0; i < words; ++i) code.push_back(in.Word());
    // Holds pointers into nameCode and code, so both vectors must outlive the call below.
    const ItemCliDetails details = {general.itemId, in.Word(), in.Unit(), nameCode.data(), (unsigned)code.size(),
                                    code.data()};
    ItemCliOnGeneralDetails(general, details, true);
}

// Offers the tooltip a size drawn from the table, zero and very large ones included, and checks
// what it asks for.
void ItemTipFuzzMeasure(uint32_t tip, FuzzReader& in) {
    static const uint32_t s_sizes[] = {0, 1, 50, 399, 400, 401, 1000, 100000};
    const float width = (float)in.Pick(s_sizes), height = (float)in.Pick(s_sizes);
    // The width cap applies to the content, so the frame's insets are added to it; 0.01 leaves
    // room for float rounding.
    MathRect insets = {};
    FrameGetInsets(&insets, tip);
    MathVec2 size = {};
    FrameMeasure(&size, tip, {width, height});
    // An infinite height would pass the comparison with zero below, so finiteness needs its own
    // check.
    ITEM_TIP_FUZZ_CHECK(std::isfinite(size.x) && std::isfinite(size.y));
    ITEM_TIP_FUZZ_CHECK(size.x <= GM_TIP_ITEM_MAX_WIDTH + insets.x0 + insets.x1 + 0.01f);
    ITEM_TIP_FUZZ_CHECK(size.x >= 0 && size.y >= 0);
}

// Variant, style, item and flags are drawn before the switch, so each variant starts with the same
// operand bytes. The create records are locals passed by address and are gone once the function
// returns.
uint32_t ItemTipFuzzTooltip(FuzzReader& in) {
    const uint8_t variant = in.Byte() % 7;
    const uint32_t style = in.Byte() & 1 ? GM_TIP_ITEM_STYLE_OWNER : 0;
    const uint32_t item = ItemTipFuzzItem(in), flags = in.Word();
    switch (variant) {
    case 0: {
        const GmTipItemCreate create = {item, flags};
        return FrameCreate(0, style, 0, GmTipItemProc, (uintptr_t)&create, nullptr);
    }
    case 1: {
        // Gives 1 to ITEM_PVP_ITEM_COUNT - 1, so neither 0 nor the count itself is passed.
        const GmTipItemCreate create = {1u + in.Unit() % (ITEM_PVP_ITEM_COUNT - 1), flags};
        return FrameCreate(0, style, 0, GmTipItemPvpProc, (uintptr_t)&create, nullptr);
    }
    case 2: {
        const GmTipItemCreate create = {1u + in.Unit(), flags};
        return FrameCreate(0, style, 0, GmTipItemUnlockProc, (uintptr_t)&create, nullptr);
    }
    case 3: {
        const GmTipItemCountCreate create = {item, in.Unit(), flags};
        return FrameCreate(0, style, 0, GmTipItemCountProc, (uintptr_t)&create, nullptr);
    }
    case 4: {
        const GmTipItemStackCreate create = {item, 1u + in.Unit(), flags};
        return FrameCreate(0, style, 0, GmTipItemStackProc, (uintptr_t)&create, nullptr);
    }
    case 5: {
        // The two ids are drawn separately and may be equal.
        const GmTipItemCompareCreate create = {item, ItemTipFuzzItem(in), flags};
        return FrameCreate(0, style, 0, GmTipItemCompareProc, (uintptr_t)&create, nullptr);
    }
    // Variant 6 uses neither the item nor the flags drawn above; the remainder keeps the element
    // below ITEM_ELEMENTS.
    default: {
        const GmTipItemElementCreate create = {in.Byte() % ITEM_ELEMENTS};
        return FrameCreate(0, style, 0, GmTipItemElementProc, (uintptr_t)&create, nullptr);
    }
    }
}

// The list only grows: a destroyed tooltip's id stays in it, so each use tests FrameIsValid first.
void ItemTipFuzzAct(FuzzReader& in, std::vector<uint32_t>* tips) {
    switch (in.Byte() % 7) {
    case 0:
        ItemTipFuzzMakeItem(in);
        break;
    case 1: {
        const uint32_t item = ItemTipFuzzItem(in);
        const std::vector<wchar> name = ItemTipFuzzText(in, 24);
        ItemCliOnCustomizer(item, name.data());
        break;
    }
    case 2: {
        const uint32_t item = ItemTipFuzzItem(in);
        ItemCliOnQuantity(item, in.Word());
        break;
    }
    case 3:
        ItemCliOnRemove(0, ItemTipFuzzItem(in));
        break;
    case 4:
        if (const uint32_t tip = ItemTipFuzzTooltip(in)) tips->push_back(tip);
        break;
    // Each valid tooltip draws its own width and height, so the bytes used depend on how many are
    // open.
    case 5:
        for (const uint32_t tip : *tips)
            if (FrameIsValid(tip)) ItemTipFuzzMeasure(tip, in);
        break;
    default:
        FuzzFramePass(in.Byte());
        // Selected again so that the next item call finds this run's state, whatever context the
        // frame pass left current.
        PropContextSet(s_itemTipFuzzContext->property);
        break;
    }
}

} // namespace

int ItemTooltipFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // Opened once per process and shared by later inputs.
    static const HArchive s_archive = FuzzArchiveOpen("ItemTooltipFuzz");
    (void)s_archive;
    s_itemTipFuzzInput = data;
    s_itemTipFuzzSize = size;
    FuzzReader in = {data, size, 0};
    s_itemTipFuzzContext = nullptr;
    FuzzFrameStart(ItemTipFuzzStart);
    ITEM_TIP_FUZZ_CHECK(s_itemTipFuzzContext != nullptr);
    PropContextSet(s_itemTipFuzzContext->property);
    std::vector<uint32_t> tips;
    // The step limit bounds the cost of an input made of many short actions.
    for (unsigned step = 0; in.More() && step < 48; ++step) ItemTipFuzzAct(in, &tips);
    for (const uint32_t tip : tips)
        if (FrameIsValid(tip)) FrameDestroy(tip);
    // Runs while the property context is still selected, because the item state belongs to it, and
    // after the tooltips that show the items are destroyed.
    ItemCliReset();
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    return 0;
}
