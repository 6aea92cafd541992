// GmTipItem.cpp: the item tooltips' texts, their refresh when the item changes, and their shared layout.
#include "Vq/Ui/Game/GmTipItem.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace {

// Shows the title and body texts of items, PvP items, unlocks and elements in tooltip frames, and
// keeps them current. The public procs differ only in the variant and kind they pass to
// GmTipItemDispatch. Creation puts a GmTipItemState in the frame's param slot, makes the text
// children and fills them; updates, measuring and layout then work from that state until
// destruction frees it. Texts come through the replaceable table of GmTipItemCallsGet. Measuring
// and layout must agree on the order of the children and the gaps between them.
constexpr uint32_t GM_TIP_ITEM_TEXT_STYLE = 0x300;
// Each placed child takes its height off the top of the margins, so the children stack downward in
// the order they are placed.
constexpr uint32_t GM_TIP_ITEM_PLACE = FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT; // 276
constexpr int32_t GM_TIP_ITEM_TITLE_STYLE = 7;
constexpr unsigned GM_TIP_ITEM_TEXT_EMPTY = 1;
constexpr unsigned GM_TIP_ITEM_TEXT_STACKS = 1060;
constexpr unsigned GM_TIP_ITEM_TEXT_STACK = 1061;
constexpr unsigned GM_TIP_ITEM_TEXT_ELEMENT = 2457;
constexpr unsigned GM_TIP_ITEM_TEXT_ELEMENT_FLAGGED = 2458;

// Selects the type of the create record, the children that are made and how they are measured. A
// new variant needs a case in creation, filling and updating.
enum GmTipItemVariant : uint32_t {
    GM_TIP_ITEM_PLAIN,
    GM_TIP_ITEM_COUNT,
    GM_TIP_ITEM_STACK,
    GM_TIP_ITEM_COMPARE,
    GM_TIP_ITEM_ELEMENT,
};
// Tells what itemId indexes: an item, a PvP item or an unlock. It makes a difference only for the
// plain variant; the others are filled as items or, for an element, from second.
enum GmTipItemKind : uint32_t { GM_TIP_ITEM_KIND_ITEM, GM_TIP_ITEM_KIND_PVP, GM_TIP_ITEM_KIND_UNLOCK };

// One per tooltip frame, allocated by GmTipItemCreateState, reached through the frame's param slot
// and deleted on FRAME_MSG_DESTROY.
struct GmTipItemState {
    uint32_t frameId;
    // An item id or, by kind, a PvP or unlock index. Nonzero except for the element variant, which
    // leaves it 0.
    uint32_t itemId;
    uint32_t second; // the count, the stack size, the second item, or the element
    uint32_t textFlags;
    GmTipItemVariant variant;
    GmTipItemKind kind;
};

// ---- Real calls

// Why: a tooltip may outlive its item's record (the server removes items at any time), and the builders
// assert on items they do not hold with details; such an item shows no text.
void GmTipItemRealItemText(uint32_t item, uint32_t textFlags, uint32_t count, uint32_t extra, const wchar** title,
                           const wchar** body) {
    *title = *body = nullptr;
    if (ItemCliHasDetails(item)) ItemCliGetText(item, textFlags, count, extra, title, body);
}
void GmTipItemRealPvpText(uint32_t index, uint32_t textFlags, const wchar** title, const wchar** body) {
    ItemCliGetPvpItemText(index, textFlags, title, body);
}
void GmTipItemRealUnlockText(uint32_t index, uint32_t textFlags, const wchar** title, const wchar** body) {
    AccountCliGetUnlockText(index, textFlags, title, body);
}
const wchar* GmTipItemRealName(uint32_t item, uint32_t textFlags) {
    // A null name is replaced by the empty text in GmTipItemFillStackLine.
    return ItemCliHasDetails(item) ? ItemCliGetName(item, textFlags, 0) : nullptr;
}
uint32_t GmTipItemRealQuantity(uint32_t item) {
    // Zero for an item without details makes the stack line take its form without a number of
    // stacks.
    return ItemCliHasDetails(item) ? ItemCliGetQuantity(item) : 0;
}
// The value an item's text is evaluated for is the character's level (the builder scales by it out of 20);
// without a level (255) the text is the one for no particular character.
uint32_t GmTipItemRealTextValue(uint32_t agent) {
    const uint32_t level = AvGetLevel(agent);
    return level == 255 ? 0 : level;
}
void GmTipItemRealElement(uint32_t element, uint32_t* nameText, uint32_t* flags) {
    // An unknown element shows the empty text as its name and, with flags 0, the unflagged body.
    const ConstItemElement* entry = ConstItemGetElement(element);
    *nameText = entry ? entry->nameText : GM_TIP_ITEM_TEXT_EMPTY;
    *flags = entry ? entry->flags : 0;
}

GmTipItemCalls GmTipItemRealCalls() {
    // Declared without an initialiser, so a function added to the table must also be assigned
    // here.
    GmTipItemCalls calls;
    calls.itemText = GmTipItemRealItemText;
    calls.pvpItemText = GmTipItemRealPvpText;
    calls.unlockText = GmTipItemRealUnlockText;
    calls.itemName = GmTipItemRealName;
    calls.quantity = GmTipItemRealQuantity;
    calls.itemInventory = ItemCliGetItemInventoryId;
    calls.charExists = AvCharExists;
    calls.charTextValue = GmTipItemRealTextValue;
    calls.element = GmTipItemRealElement;
    return calls;
}

// ---- Texts

void GmTipItemSetText(uint32_t frameId, uint32_t childCode, const wchar* text) {
    const uint32_t child = FrameGetChild(frameId, childCode);
    // Variants have different children, so a missing one is skipped silently. The children must
    // therefore exist before the first fill.
    if (!child) return;
    // Null and an empty string are both replaced by the empty text entry, so a refresh also wipes
    // what the child showed before.
    CtlTextMlSetText(child, text && *text ? text : TextGet(GM_TIP_ITEM_TEXT_EMPTY));
}

uint32_t GmTipItemCreateText(uint32_t frameId, uint32_t childCode, uint32_t style) {
    const uint32_t child = FrameCreate(frameId, style, childCode, CtlTextMlProc, 0, nullptr);
    // Why: the pointer must pass through the tooltip to whatever lies beneath it.
    FrameSetMouseMask(child, 0, 0xffffffff);
    return child;
}

// Fills a title and body pair with an item's texts.
void GmTipItemFill(uint32_t frameId, uint32_t itemId, uint32_t titleCode, uint32_t bodyCode, uint32_t textFlags,
                   bool owner, GmTipItemKind kind) {
    // Applies to all kinds, so a PvP or unlock index of 0 asserts as well.
    if (!itemId) ASSERT_TEXT("itemId");
    const GmTipItemCalls& calls = GmTipItemCallsGet();
    const wchar *title = nullptr, *body = nullptr;
    uint32_t agent = 0;
    // Only a real item shown with the owner style is evaluated for a character. A missing
    // inventory, agent or character leaves agent at 0, and the text falls back to the neutral one
    // below.
    if (kind == GM_TIP_ITEM_KIND_ITEM && owner) {
        const uint32_t inventory = calls.itemInventory(itemId);
        agent = inventory ? GmItemGetInventoryAgent(inventory) : 0;
        if (agent && !calls.charExists(agent)) agent = 0;
    }
    // Tested before the kind, which is sound because agent can be nonzero only for
    // GM_TIP_ITEM_KIND_ITEM.
    if (agent) {
        calls.itemText(itemId, textFlags, 0, calls.charTextValue(agent), &title, &body);
    } else if (kind == GM_TIP_ITEM_KIND_PVP) {
        if (itemId >= ITEM_PVP_ITEM_COUNT) ASSERT_TEXT("pvpItemIndex < ITEM_PVP_ITEM_COUNT");
        calls.pvpItemText(itemId, textFlags, &title, &body);
    } else if (kind == GM_TIP_ITEM_KIND_UNLOCK) {
        calls.unlockText(itemId, textFlags, &title, &body);
    } else {
        calls.itemText(itemId, textFlags, 0, 0, &title, &body);
    }
    GmTipItemSetText(frameId, titleCode, title);
    GmTipItemSetText(frameId, bodyCode, body);
}

void GmTipItemFillStackLine(const GmTipItemState& state) {
    const GmTipItemCalls& calls = GmTipItemCallsGet();
    const uint32_t quantity = calls.quantity(state.itemId);
    // Whole stacks only: 600 items at a stack size of 250 give 2, and the remaining 100 are not
    // mentioned. With 200 items the result is 0 and the line names just the stack size. The
    // divisor is nonzero because creation asserts it.
    const uint32_t stacks = quantity / state.second;
    const wchar* name = calls.itemName(state.itemId, state.textFlags);
    if (!name || !*name) name = TextGet(GM_TIP_ITEM_TEXT_EMPTY);
    // The stacks text takes the name, the number of stacks and the stack size; the other takes
    // only the name and the stack size.
    const wchar* line =
        stacks >= 1 ? TextFormat(GM_TIP_ITEM_TEXT_STACKS, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_NUM1, stacks,
                                 TEXT_PARAM_NUM1 + 1, state.second)
                    : TextFormat(GM_TIP_ITEM_TEXT_STACK, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_NUM1, state.second);
    GmTipItemSetText(state.frameId, GM_TIP_ITEM_CHILD_EXTRA, line);
}

// Fills every child of the variant. Only the plain variant uses owner; the others show the text
// for no particular character.
void GmTipItemFillAll(const GmTipItemState& state, bool owner) {
    const uint32_t id = state.frameId;
    switch (state.variant) {
    case GM_TIP_ITEM_PLAIN:
        GmTipItemFill(id, state.itemId, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, state.textFlags, owner,
                      state.kind);
        break;
    case GM_TIP_ITEM_COUNT: {
        const wchar *title = nullptr, *body = nullptr;
        // Goes to the table directly because GmTipItemFill passes a count of 0.
        GmTipItemCallsGet().itemText(state.itemId, state.textFlags, state.second, 0, &title, &body);
        GmTipItemSetText(id, GM_TIP_ITEM_CHILD_TITLE, title);
        GmTipItemSetText(id, GM_TIP_ITEM_CHILD_BODY, body);
        break;
    }
    case GM_TIP_ITEM_STACK:
        GmTipItemFill(id, state.itemId, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, state.textFlags, false,
                      GM_TIP_ITEM_KIND_ITEM);
        GmTipItemFillStackLine(state);
        break;
    case GM_TIP_ITEM_COMPARE:
        GmTipItemFill(id, state.itemId, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, state.textFlags, false,
                      GM_TIP_ITEM_KIND_ITEM);
        // The second item's body goes in the EXTRA child, the same code the stack variant uses for
        // its line. They cannot meet, since a frame keeps one variant for life.
        GmTipItemFill(id, state.second, GM_TIP_ITEM_CHILD_TITLE_B, GM_TIP_ITEM_CHILD_EXTRA, state.textFlags, false,
                      GM_TIP_ITEM_KIND_ITEM);
        break;
    case GM_TIP_ITEM_ELEMENT: {
        // Preset so that a replaced table function that writes nothing still leaves valid text
        // ids.
        uint32_t nameText = GM_TIP_ITEM_TEXT_EMPTY, flags = 0;
        GmTipItemCallsGet().element(state.second, &nameText, &flags);
        GmTipItemSetText(id, GM_TIP_ITEM_CHILD_TITLE, TextGet(nameText));
        // Only bit 0 of the flags matters here: it picks text 2458 over 2457.
        GmTipItemSetText(id, GM_TIP_ITEM_CHILD_BODY,
                         TextGet(flags & 1 ? GM_TIP_ITEM_TEXT_ELEMENT_FLAGGED : GM_TIP_ITEM_TEXT_ELEMENT));
        break;
    }
    }
}

// ---- Creation

GmTipItemState* GmTipItemCreateState(const FrameMsgHdr* hdr, uintptr_t msg, GmTipItemVariant variant,
                                     GmTipItemKind kind) {
    // The slot must be empty, because storing a second state would lose the first one without
    // deleting it.
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    // The message points to a record whose first word is the create parameter, which in turn is
    // the address of the variant's own create record. Its fields are copied into the state, so the
    // record is not needed after creation.
    const uintptr_t createParam = *(const uintptr_t*)msg;
    if (!createParam) ASSERT_TEXT("msg.createParam");
    // The count, stack size, second item or element is filled in below; for the plain variant
    // second stays 0 and is not used.
    GmTipItemState* state = new GmTipItemState{hdr->frameId, 0, 0, 0, variant, kind};
    switch (variant) {
    case GM_TIP_ITEM_PLAIN: {
        const GmTipItemCreate& create = *(const GmTipItemCreate*)createParam;
        state->itemId = create.itemId;
        state->textFlags = create.textFlags;
        break;
    }
    case GM_TIP_ITEM_COUNT: {
        const GmTipItemCountCreate& create = *(const GmTipItemCountCreate*)createParam;
        state->itemId = create.itemId;
        state->second = create.count;
        state->textFlags = create.textFlags;
        break;
    }
    case GM_TIP_ITEM_STACK: {
        const GmTipItemStackCreate& create = *(const GmTipItemStackCreate*)createParam;
        // GmTipItemFillStackLine divides by this value.
        if (!create.stackSize) ASSERT_TEXT("m_stackSize");
        state->itemId = create.itemId;
        state->second = create.stackSize;
        state->textFlags = create.textFlags;
        break;
    }
    case GM_TIP_ITEM_COMPARE: {
        const GmTipItemCompareCreate& create = *(const GmTipItemCompareCreate*)createParam;
        state->itemId = create.itemIdA;
        state->second = create.itemIdB;
        state->textFlags = create.textFlags;
        break;
    }
    case GM_TIP_ITEM_ELEMENT: {
        const GmTipItemElementCreate& create = *(const GmTipItemElementCreate*)createParam;
        ASSERT(create.element < ITEM_ELEMENTS);
        state->second = create.element;
        break;
    }
    }
    // Checked after the switch so that one test covers all variants that name an item; an element
    // is identified by second alone.
    if (variant != GM_TIP_ITEM_ELEMENT && !state->itemId) ASSERT_TEXT("itemId");
    *hdr->param = (uintptr_t)state;
    return state;
}

// The order matters: the state comes first, then the children it is shown in, then the fill, which
// skips children that do not exist yet.
void GmTipItemCreate(const FrameMsgHdr* hdr, uintptr_t msg, GmTipItemVariant variant, GmTipItemKind kind) {
    GmTipItemState* state = GmTipItemCreateState(hdr, msg, variant, kind);
    const uint32_t id = hdr->frameId;
    // PvP and unlock tooltips are plain too, so for them the broadcast carries their index in the
    // item field.
    if (variant == GM_TIP_ITEM_PLAIN) {
        struct {
            uint32_t tooltip, item;
        } shown = {id, state->itemId};
        // The record is a local, so a receiver may use its address only during the broadcast.
        FrameBroadcastMsg(UI_MSG_GAME_1A6, (uintptr_t)&shown, nullptr);
    }
    const uint32_t title = GmTipItemCreateText(id, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_TEXT_STYLE);
    FrameSetTextStyle(title, GM_TIP_ITEM_TITLE_STYLE);
    GmTipItemCreateText(id, GM_TIP_ITEM_CHILD_BODY, GM_TIP_ITEM_TEXT_STYLE);
    // The extra child has two roles: here a single line in style 0, below the second item's body
    // in the normal text style.
    if (variant == GM_TIP_ITEM_STACK) GmTipItemCreateText(id, GM_TIP_ITEM_CHILD_EXTRA, 0);
    if (variant == GM_TIP_ITEM_COMPARE) {
        const uint32_t titleB = GmTipItemCreateText(id, GM_TIP_ITEM_CHILD_TITLE_B, GM_TIP_ITEM_TEXT_STYLE);
        FrameSetTextStyle(titleB, GM_TIP_ITEM_TITLE_STYLE);
        GmTipItemCreateText(id, GM_TIP_ITEM_CHILD_EXTRA, GM_TIP_ITEM_TEXT_STYLE);
    }
    GmTipItemFillAll(*state, (hdr->styles & GM_TIP_ITEM_STYLE_OWNER) != 0);
    // An element's texts do not depend on an item, so that variant needs no change messages.
    if (variant != GM_TIP_ITEM_ELEMENT) FrameSubscribeMsg(id, ITEM_UI_CHANGED);
}

// Refreshes only the texts the changed item feeds. Cases that changed nothing return early, so the
// tooltip is not laid out again for unrelated items.
void GmTipItemUpdated(const FrameMsgHdr* hdr, uintptr_t msg) {
    GmTipItemState* state = hdr->param ? (GmTipItemState*)*hdr->param : nullptr;
    // The slot is empty before creation and after destruction; a null message or an item id of 0
    // names nothing to refresh.
    if (!state || !msg) return;
    const uint32_t item = *(const uint32_t*)msg;
    if (!item) return;
    const bool owner = (hdr->styles & GM_TIP_ITEM_STYLE_OWNER) != 0;
    switch (state->variant) {
    case GM_TIP_ITEM_PLAIN:
        // Why: the broadcast names items; a PvP item's or unlock's index is no item id, and refreshing it as
        // one would show whatever item happens to carry that id.
        if (item != state->itemId || state->kind != GM_TIP_ITEM_KIND_ITEM) return;
        GmTipItemFill(state->frameId, item, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, state->textFlags, owner,
                      GM_TIP_ITEM_KIND_ITEM);
        break;
    case GM_TIP_ITEM_COMPARE:
        // Two separate tests rather than an else, because an item may be compared with itself and
        // then both pairs need new texts.
        if (item == state->itemId)
            GmTipItemFill(state->frameId, item, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, state->textFlags,
                          false, GM_TIP_ITEM_KIND_ITEM);
        if (item == state->second)
            GmTipItemFill(state->frameId, item, GM_TIP_ITEM_CHILD_TITLE_B, GM_TIP_ITEM_CHILD_EXTRA, state->textFlags,
                          false, GM_TIP_ITEM_KIND_ITEM);
        if (item != state->itemId && item != state->second) return;
        break;
    case GM_TIP_ITEM_COUNT:
    case GM_TIP_ITEM_STACK:
        if (item != state->itemId) return;
        // Refills everything because the stack line also depends on the item's quantity, not only
        // on its title and body.
        GmTipItemFillAll(*state, owner);
        break;
    case GM_TIP_ITEM_ELEMENT:
        return;
    }
    // Reached only after a refill; the new texts may need a different size.
    FrameInvalidateSize(state->frameId);
}

// ---- Measure and layout

float GmTipItemLineHeight(uint32_t frameId) {
    return FrameGetTextHeight(frameId);
}

// Width and height of a title over a body within (width, height); height <= 0 is unbounded.
MathVec2 GmTipItemMeasurePair(uint32_t frameId, uint32_t titleCode, uint32_t bodyCode, float width, float height) {
    // An unbounded height becomes a value near the largest float, so the min calls below need no
    // special case.
    const float cap = height > 0 ? height : 3.0e38f;
    MathVec2 out = {0, 0};
    MathVec2 size = {0, 0};
    if (const uint32_t title = FrameGetChild(frameId, titleCode)) {
        FrameMeasure(&size, title, {width, height});
        out = {std::min(size.x, width), std::min(size.y, cap)};
    }
    if (const uint32_t body = FrameGetChild(frameId, bodyCode)) {
        // The body is offered what the title left: of 100 units with a 20-unit title, 80. The
        // floor of 0.01 keeps a used-up height from reaching 0, which would mean unbounded.
        FrameMeasure(&size, body, {width, height > 0 ? std::max(height - out.y, 0.01f) : height});
        // A body without height adds neither the gap nor its width, so a title alone stays tight.
        if (size.y != 0) {
            // The gap was not taken off the height offered to the body, so both sums are capped:
            // with 100 available, a title of 20 and a body of 75 give 95 plus the gap, but at most
            // 100.
            out.y = std::min(out.y + GM_TIP_ITEM_TITLE_GAP, cap);
            out.x = std::min(std::max(out.x, size.x), width);
            out.y = std::min(out.y + size.y, cap);
        }
    }
    return out;
}

void GmTipItemMeasure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    const GmTipItemState* state = (const GmTipItemState*)*hdr->param;
    // Without a state the result is left alone, and the base proc still gets the message.
    if (!state) return;
    // Why: an available width of 0 or less means unbounded, where the cap alone applies.
    const float width = measure.width > 0 ? std::min(GM_TIP_ITEM_MAX_WIDTH, measure.width) : GM_TIP_ITEM_MAX_WIDTH;
    const float height = measure.height;
    const float cap = height > 0 ? height : 3.0e38f;
    MathVec2 size = GmTipItemMeasurePair(hdr->frameId, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, width, height);
    if (state->variant == GM_TIP_ITEM_STACK) {
        // A blank line separates the body from the stack line; GmTipItemLayout shrinks the margins
        // by the same amount.
        size.y += GmTipItemLineHeight(hdr->frameId);
        if (const uint32_t line = FrameGetChild(hdr->frameId, GM_TIP_ITEM_CHILD_EXTRA)) {
            MathVec2 lineSize = {0, 0};
            FrameMeasure(&lineSize, line, {width, height > 0 ? std::max(height - size.y, 0.01f) : height});
            size.x = std::min(std::max(size.x, lineSize.x), width);
            size.y += lineSize.y;
        }
        // The blank line and the stack line were added without a limit, so the total is cut to the
        // available height here.
        size.y = std::min(size.y, cap);
    } else if (state->variant == GM_TIP_ITEM_COMPARE) {
        const float gap = GmTipItemLineHeight(hdr->frameId) * 0.5f;
        // With 100 available, a first pair of 60 and a line height of 10, the gap is 5 and the
        // second pair gets 35. An unbounded height is passed on as it is.
        const float rest = height > 0 ? std::max(height - size.y - gap, 0.01f) : height;
        const MathVec2 second =
            GmTipItemMeasurePair(hdr->frameId, GM_TIP_ITEM_CHILD_TITLE_B, GM_TIP_ITEM_CHILD_EXTRA, width, rest);
        // The pairs lie one above the other, so the wider one sets the width while their heights
        // add up.
        size.x = std::max(size.x, second.x);
        size.y = size.y + gap + second.y;
    }
    *measure.result = size;
}

void GmTipItemPlace(uint32_t frameId, uint32_t childCode, MathRect* margins) {
    // A child that does not exist takes nothing from the margins.
    if (const uint32_t child = FrameGetChild(frameId, childCode))
        FrameMarginsPlace(child, GM_TIP_ITEM_PLACE, margins, nullptr);
}

// Places the children from top to bottom with the gaps GmTipItemMeasure counted; change an order
// or a gap in both or the last child gets the wrong room.
void GmTipItemLayout(const FrameMsgHdr* hdr, const FrameMsgLayout& layout) {
    const GmTipItemState* state = (const GmTipItemState*)*hdr->param;
    if (!state) return;
    const uint32_t id = hdr->frameId;
    // Starts as the whole frame and shrinks with each placed child and each gap.
    MathRect margins = {0, 0, layout.width, layout.height};
    GmTipItemPlace(id, GM_TIP_ITEM_CHILD_TITLE, &margins);
    FrameMarginsShrink(GM_TIP_ITEM_TITLE_GAP, FRAME_MARGINS_TOP, &margins);
    GmTipItemPlace(id, GM_TIP_ITEM_CHILD_BODY, &margins);
    if (state->variant == GM_TIP_ITEM_STACK) {
        FrameMarginsShrink(GmTipItemLineHeight(id), FRAME_MARGINS_TOP, &margins);
        GmTipItemPlace(id, GM_TIP_ITEM_CHILD_EXTRA, &margins);
    } else if (state->variant == GM_TIP_ITEM_COMPARE) {
        // Half a line between the two items, against a whole line before the stack line.
        FrameMarginsShrink(GmTipItemLineHeight(id) * 0.5f, FRAME_MARGINS_TOP, &margins);
        GmTipItemPlace(id, GM_TIP_ITEM_CHILD_TITLE_B, &margins);
        FrameMarginsShrink(GM_TIP_ITEM_TITLE_GAP, FRAME_MARGINS_TOP, &margins);
        GmTipItemPlace(id, GM_TIP_ITEM_CHILD_EXTRA, &margins);
    }
}

// The cases break instead of returning, so the base proc also receives every message, after the
// work done here.
int32_t GmTipItemDispatch(const FrameMsgHdr* hdr, uintptr_t msg, void* result, GmTipItemVariant variant,
                          GmTipItemKind kind) {
    switch (hdr->msgId) {
    // Makes UiCtlTipProc the base that the FrameCallBaseProc at the end reaches.
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlTipProc;
        break;
    case FRAME_MSG_CREATE:
        GmTipItemCreate(hdr, msg, variant, kind);
        break;
    case FRAME_MSG_DESTROY:
        // The slot is zeroed right after the delete, so a later measure, layout or update finds no
        // state instead of a freed one.
        delete (GmTipItemState*)*hdr->param;
        *hdr->param = 0;
        break;
    case FRAME_MSG_MEASURE:
        GmTipItemMeasure(hdr, *(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_LAYOUT:
        GmTipItemLayout(hdr, *(const FrameMsgLayout*)msg);
        break;
    case ITEM_UI_CHANGED:
        GmTipItemUpdated(hdr, msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

// Returned by reference, so assigning to it replaces the functions for all item tooltips at once.
// GmTipItemFill and the other fillers look the table up on each call, so a change also applies to
// tooltips already open.
GmTipItemCalls& GmTipItemCallsGet() {
    // Built on the first call, so it does not depend on the order in which other statics are
    // initialised.
    static GmTipItemCalls calls = GmTipItemRealCalls();
    return calls;
}

void GmTipItemCallsReset() {
    GmTipItemCallsGet() = GmTipItemRealCalls();
}

int32_t GmTipItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return GmTipItemDispatch(hdr, msg, result, GM_TIP_ITEM_PLAIN, GM_TIP_ITEM_KIND_ITEM);
}
// The itemId of the create record is a PvP item index here, asserted below ITEM_PVP_ITEM_COUNT
// when the texts are filled. Item changes do not refresh it.
int32_t GmTipItemPvpProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return GmTipItemDispatch(hdr, msg, result, GM_TIP_ITEM_PLAIN, GM_TIP_ITEM_KIND_PVP);
}
// The itemId of the create record is an unlock index here, and item changes do not refresh it
// either.
int32_t GmTipItemUnlockProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return GmTipItemDispatch(hdr, msg, result, GM_TIP_ITEM_PLAIN, GM_TIP_ITEM_KIND_UNLOCK);
}
int32_t GmTipItemCountProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return GmTipItemDispatch(hdr, msg, result, GM_TIP_ITEM_COUNT, GM_TIP_ITEM_KIND_ITEM);
}
// Expects a GmTipItemStackCreate with a nonzero stack size.
int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return GmTipItemDispatch(hdr, msg, result, GM_TIP_ITEM_STACK, GM_TIP_ITEM_KIND_ITEM);
}
int32_t GmTipItemCompareProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return GmTipItemDispatch(hdr, msg, result, GM_TIP_ITEM_COMPARE, GM_TIP_ITEM_KIND_ITEM);
}
// The kind is only a placeholder here, as the element variant never reads it.
int32_t GmTipItemElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return GmTipItemDispatch(hdr, msg, result, GM_TIP_ITEM_ELEMENT, GM_TIP_ITEM_KIND_ITEM);
}
