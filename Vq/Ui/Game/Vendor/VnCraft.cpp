// VnCraft.cpp: the crafter's page, its item control, formula strip, element and skill-point cells.
#include "Vq/Ui/Game/Vendor/VnCraft.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Vendor/VnCollect.h"
#include "Vq/Ui/Game/Vendor/VnElementCache.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Lets the player choose an offered item and a quantity, shows the cost and sends the craft
// request. The page holds a list of item controls and one detail control of the same class; each
// works out its formula and hands the costs to a strip of element cells and a skill-point cell.
// Inventory messages go to the page, which updates the shared element cache before it broadcasts
// the element, so the controls read new totals. The detail control reports whether its maximum is
// above zero, and that drives the Craft button.
constexpr uint32_t VN_CRAFT_STYLE_CRAFT = 0x40002, VN_CRAFT_STYLE_EXIT = 0x40000, VN_CRAFT_STYLE_LIST = 0x20000,
                   VN_CRAFT_PAGE_STYLE = 0x18000, VN_CRAFT_STYLE_GOLD = 0xC000, VN_CRAFT_STYLE_DETAIL = 0x1001,
                   VN_CRAFT_STYLE_HELP = 0x40000, VN_CRAFT_STYLE_GOLD_TEXT = 0x10000;
constexpr uint32_t VN_CRAFT_STYLE_STRIP = 0x3300, VN_CRAFT_STYLE_ITEM_GOLD = 0x20300, VN_CRAFT_STYLE_QUANTITY = 0x301,
                   VN_CRAFT_STYLE_POINTS = 0x301, VN_CRAFT_STYLE_CELL_TEXT = 0x20300;
constexpr uint32_t VN_CRAFT_STRIP_TIP = 0x2000, VN_CRAFT_STRIP_COUNT = 0x1000, VN_CRAFT_CELL_BASE = 0x301;
constexpr uint32_t VN_CRAFT_TEXT_CRAFT = 972, VN_CRAFT_TEXT_EXIT = 967, VN_CRAFT_TEXT_HELP = 975, VN_CRAFT_TEXT_GOLD = 1043,
                   VN_CRAFT_TEXT_NUMBER = 4, VN_CRAFT_TEXT_LABEL = 2506, VN_CRAFT_TEXT_ENOUGH = 973,
                   VN_CRAFT_TEXT_SHORT = 974, VN_CRAFT_TEXT_EMPTY = 3, VN_CRAFT_TEXT_POINTS = 69952;
constexpr uint32_t VN_CRAFT_GOLD_TEXT_COLOR = 0xFFFFEAB8, VN_CRAFT_POINTS_SHORT = 0xFFFF0000, VN_CRAFT_POINTS_ENOUGH = 0xFFFFFFFF;
constexpr uint32_t VN_CRAFT_STAT_POINTS = 13;
// Both caps lie below 255, so a quantity within them fits the single byte that Craft sends.
constexpr uint32_t VN_CRAFT_FLAG_ONE = 0x4, VN_CRAFT_FLAG_MANY = 0x80000, VN_CRAFT_CAP_MANY = 250, VN_CRAFT_CAP = 10;
constexpr int32_t VN_CRAFT_BAGS = 5;
// VnCraftMaximum and Evaluate also work with four elements, so a change here has to be made there
// too.
constexpr unsigned VN_CRAFT_CELLS = 4;
// The element icons: 41 images of 16 x 16 in a 128 x 128 art.
constexpr uint32_t VN_CRAFT_ICON_ART = 143026, VN_CRAFT_ICON_FORMAT = 19;
// The skill-point cell's icon: a 16 x 16 texture of its own.
constexpr uint32_t VN_CRAFT_POINTS_ART = 329773;
constexpr float VN_CRAFT_ICON_SIDE = 16;

// Counts the live pages: the first one creates the cache if there is none, the last one destroys
// it.
unsigned s_vnCraftPages = 0; // the element cache lives while a crafter page does
// Shared by the element cells and closed with the last of them; null when it could not be created,
// in which case the cells hide their icons.
HFrameImageList s_vnCraftIcons = nullptr;
// Number of live element cells, which decides when the image list is made and closed.
unsigned s_vnCraftCells = 0;

// Formats a needed amount together with a name. A missing name is swapped for the empty text
// before the lookup, so the label still shows the number.
void VnCraftLabel(uint32_t need, uint32_t nameText, TArray<wchar>* out) {
    TArray<wchar> name;
    TextGetInto(&name, nameText == VN_TEXT_NONE ? VN_CRAFT_TEXT_EMPTY : nameText);
    TextFormatInto(out, VN_CRAFT_TEXT_LABEL, TEXT_PARAM_NUM1, need, TEXT_PARAM_SEGMENT1, name.Ptr());
}

// Sets a tooltip saying either how much is lacking or that there is enough. The subtraction runs
// only when have is below need, so it cannot wrap: 30 needed and 12 carried gives 18.
void VnCraftTip(uint32_t frameId, uint32_t need, uint32_t have, const TArray<wchar>& label) {
    TArray<wchar> tip;
    if (have < need)
        TextFormatInto(&tip, VN_CRAFT_TEXT_SHORT, TEXT_PARAM_SEGMENT1, label.Ptr(), TEXT_PARAM_NUM1, need - have);
    else
        TextFormatInto(&tip, VN_CRAFT_TEXT_ENOUGH, TEXT_PARAM_SEGMENT1, label.Ptr());
    // The text is handed over as raw data, so its size is given in bytes, not characters.
    FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)tip.Ptr(), tip.Count() * (unsigned)sizeof(wchar));
}

// An element out of range or a missing cache counts as nothing carried, so callers need no check
// of their own.
uint32_t VnCraftCarried(uint32_t element) {
    return element < VN_ELEMENTS && VnElementCacheExists() ? VnElementCacheGetTotal(element) : 0;
}

// ---- Element cell

struct VnCraftCellSet {
    // need is the total for the chosen quantity, not for one unit; have is the total carried.
    uint32_t element, need, have;
};

// One icon with an optional count. Its styles, passed down by the strip, decide whether it has a
// count and a tooltip; what it shows arrives later by message 85.
class VnCraftElement : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Only the first live cell creates the image list. If that fails the list stays null for
        // the other cells too, until the count has gone back to zero.
        if (s_vnCraftCells++ == 0 && !s_vnCraftIcons)
            s_vnCraftIcons = FrameImageListCreate(VN_CRAFT_ICON_FORMAT, 7, 18, {16, 16}, {128, 128},
                                                  UiArtPath(VN_CRAFT_ICON_ART).text, VN_ELEMENTS);
        // Index -1 because no element is known yet; AnswerMsg picks the image.
        const CtlImageListDesc icon = {s_vnCraftIcons, -1};
        FrameCreate(frameId, 0, VN_CRAFT_CELL_CHILD_ICON, CtlImageListProc, s_vnCraftIcons ? (uintptr_t)&icon : 0, nullptr);
        if (FrameTestStyles(frameId, VN_CRAFT_STRIP_COUNT))
            FrameCreate(frameId, VN_CRAFT_STYLE_CELL_TEXT, VN_CRAFT_CELL_CHILD_COUNT, CtlTextProc, 0, nullptr);
    }
    void OnDestroy() override {
        // The list is closed when the last cell goes, and the pointer is cleared so that a later
        // first cell creates it anew.
        if (--s_vnCraftCells == 0) {
            HandleCloseIfValid(s_vnCraftIcons);
            s_vnCraftIcons = nullptr;
        }
    }
    // The width is the icon plus the count, the height the taller of both: a count of 20 x 12
    // gives 36 x 16.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        if (!msg.result) return;
        MathVec2 text = {0, 0};
        // The count child exists only with the count style; without it the cell measures just the
        // icon.
        if (const uint32_t count = FrameGetChild(frameId, VN_CRAFT_CELL_CHILD_COUNT)) FrameGetPreferredSize(&text, count);
        *msg.result = {VN_CRAFT_ICON_SIDE + text.x, std::max(VN_CRAFT_ICON_SIDE, text.y)};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The icon stays square and shrinks with a cell lower than 16 units.
        const float side = std::min(VN_CRAFT_ICON_SIDE, layout.height);
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsParams icon = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, side, side, {}, {}};
        FrameMarginsPlace(FrameGetChild(frameId, VN_CRAFT_CELL_CHILD_ICON),
                          FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins, &icon);
        // The icon has already consumed the right edge, so the count comes to stand just left of
        // it.
        if (const uint32_t count = FrameGetChild(frameId, VN_CRAFT_CELL_CHILD_COUNT))
            FrameMarginsPlace(count, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER, &margins, nullptr);
    }
    // Takes a VnCraftCellSet by message 85 and updates icon, count, colour and tooltip together.
    // Null data and other messages are left unanswered.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != 85 || !msg) return false;
        const VnCraftCellSet& set = *(const VnCraftCellSet*)msg;
        // Why: every entry re-shows its costs when any material changes; a cell whose figures stay is left be.
        if (m_shown && set.element == m_last.element && set.need == m_last.need && set.have == m_last.have) return true;
        // Needed next to m_last because a first set of all zeros equals the initial m_last and
        // would otherwise be taken as already shown.
        m_shown = true;
        m_last = set;
        const uint32_t icon = FrameGetChild(frameId, VN_CRAFT_CELL_CHILD_ICON);
        const int32_t image = VnCraftElementImage(set.element);
        // Hidden both for an element without an image and when the image list is missing; the
        // index is set under the same condition.
        FrameShow(icon, image >= 0 && s_vnCraftIcons);
        if (image >= 0 && s_vnCraftIcons) CtlImageListSetIndex(icon, image);
        if (const uint32_t count = FrameGetChild(frameId, VN_CRAFT_CELL_CHILD_COUNT)) {
            CtlTextSetText(count, TextFormat(VN_CRAFT_TEXT_NUMBER, TEXT_PARAM_NUM1, set.need));
            CtlTextSetColor(count, set.have < set.need ? VN_CRAFT_COLOR_SHORT : VN_CRAFT_COLOR_ENOUGH);
        }
        if (FrameTestStyles(frameId, VN_CRAFT_STRIP_TIP)) {
            TArray<wchar> tip;
            VnCraftElementTip(set.element, set.need, set.have, &tip);
            FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)tip.Ptr(), tip.Count() * (unsigned)sizeof(wchar));
        }
        // A different number can change the text's width, and the strip sums the widths of its
        // cells.
        FrameInvalidateSize(frameId);
        return true;
    }

private:
    VnCraftCellSet m_last = {};
    bool m_shown = false;
};

int32_t VnCraftElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnCraftElement>::Proc(hdr, msg, result);
}

// ---- Formula strip

struct VnCraftStripSet {
    // Borrowed for the length of the message only: the strip copies the figures into its cells and
    // does not keep the pointer.
    const VnCraftFormula* formula;
    uint32_t multiplier, quantity;
};

// Lays a formula out as up to four element cells. It stores nothing itself; each message 85
// decides anew which cells are shown and with what figures.
class VnCraftStrip : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        uint32_t style = VN_CRAFT_CELL_BASE;
        // The strip's tip and count styles are handed on to the cells, where they take effect.
        if (FrameTestStyles(frameId, VN_CRAFT_STRIP_TIP)) style |= VN_CRAFT_STRIP_TIP;
        if (FrameTestStyles(frameId, VN_CRAFT_STRIP_COUNT)) style |= VN_CRAFT_STRIP_COUNT;
        // The four cells are made once, hidden, and then reused; a cell's code is its index in the
        // formula.
        for (uint32_t code = 0; code < VN_CRAFT_CELLS; ++code)
            FrameShow(FrameCreate(frameId, style, code, VnCraftElementProc, 0, nullptr), 0);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        if (!msg.result) return;
        MathVec2 total = {0, 0};
        for (uint32_t code = 0; code < VN_CRAFT_CELLS; ++code) {
            const uint32_t cell = FrameGetChild(frameId, code);
            // Hidden cells add no width, so a formula with two elements measures as two cells.
            if (!FrameIsShown(cell)) continue;
            MathVec2 size = {0, 0};
            FrameGetPreferredSize(&size, cell);
            total.x += size.x;
            total.y = std::max(total.y, size.y);
        }
        *msg.result = total;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // Runs from the last cell to the first because each is placed at the right edge of what is
        // left. The first element therefore ends up leftmost and the row is aligned to the right.
        for (uint32_t code = VN_CRAFT_CELLS; code-- > 0;) {
            const uint32_t cell = FrameGetChild(frameId, code);
            if (FrameIsShown(cell)) FrameMarginsPlace(cell, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != 85 || !msg) return false;
        const VnCraftStripSet& set = *(const VnCraftStripSet*)msg;
        for (uint32_t i = 0; i < VN_CRAFT_CELLS; ++i) {
            const uint32_t cell = FrameGetChild(frameId, i);
            // Cells past the end of the formula are hidden, so a shorter formula leaves nothing
            // behind from a longer one. An empty formula hides all four.
            if (i >= set.formula->count) {
                FrameShow(cell, 0);
                continue;
            }
            const uint32_t element = set.formula->elements[i].element;
            // Multiplied in 64 bits and then capped at the largest 32-bit value, so a huge cost
            // cannot wrap into a small one. A count of 5, a multiplier of 10 and a quantity of 3
            // give 150.
            const uint64_t need = (uint64_t)set.formula->elements[i].count * set.multiplier * set.quantity;
            const VnCraftCellSet cellSet = {element, need > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)need, VnCraftCarried(element)};
            // The cell gets its figures before it is shown, so it does not appear with those of an
            // earlier formula.
            FrameSendMsg(cell, 85, (uintptr_t)&cellSet, nullptr);
            FrameShow(cell, 1);
        }
        // The number of visible cells may have changed, and with it the measured width.
        FrameInvalidateSize(frameId);
        return true;
    }
};

int32_t VnCraftStripProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnCraftStrip>::Proc(hdr, msg, result);
}

// ---- Skill-point cell

class VnCraftPoints : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, 0x300, VN_CRAFT_CELL_CHILD_COUNT, CtlTextMlProc, 0, nullptr);
        const uint32_t icon = FrameCreate(frameId, 0x300, VN_CRAFT_CELL_CHILD_ICON, CtlImgProc, 0, nullptr);
        // If the texture cannot be created the icon is left without an image and the count still
        // works. The handle opened here is closed here, after the image has been set.
        if (HGrTexture texture = GrTextureCreateFromFile(UiArtPath(VN_CRAFT_POINTS_ART).text, 0)) {
            CtlImgSetImage(icon, texture, {0, 0}, {1, 1}, {VN_CRAFT_ICON_SIDE, VN_CRAFT_ICON_SIDE});
            HandleClose(texture);
        }
    }
    // As an element cell: the icon at the right edge, the count just left of it.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        if (!msg.result) return;
        MathVec2 text = {0, 0};
        // The count is measured against the space offered in the message, since it is a multi-line
        // text whose size can depend on the width.
        FrameMeasure(&text, FrameGetChild(frameId, VN_CRAFT_CELL_CHILD_COUNT), {msg.width, msg.height});
        *msg.result = {VN_CRAFT_ICON_SIDE + text.x, std::max(VN_CRAFT_ICON_SIDE, text.y)};
    }
    // The icon goes first and consumes its width; the count then fills the rest.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float side = std::min(VN_CRAFT_ICON_SIDE, layout.height);
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsParams icon = {
            FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, side, side, {}, {}};
        FrameMarginsPlace(FrameGetChild(frameId, VN_CRAFT_CELL_CHILD_ICON),
                          FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins,
                          &icon);
        FrameMarginsPlace(FrameGetChild(frameId, VN_CRAFT_CELL_CHILD_COUNT),
                          FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    // Message 85 carries the number itself here, not a pointer as with the element cell and the
    // strip, so a value of 0 is an ordinary amount and there is no null check.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != 85) return false;
        // The points owned are read on each message, so the sender passes just the cost.
        const uint32_t points = (uint32_t)msg, have = VnCallsGet().stat(VN_CRAFT_STAT_POINTS);
        const uint32_t text = FrameGetChild(frameId, 0);
        CtlTextMlSetText(text, TextFormat(VN_CRAFT_TEXT_NUMBER, TEXT_PARAM_NUM1, points));
        CtlTextMlSetColor(text, points > have ? VN_CRAFT_POINTS_SHORT : VN_CRAFT_POINTS_ENOUGH);
        TArray<wchar> label;
        VnCraftLabel(points, VN_CRAFT_TEXT_POINTS, &label);
        VnCraftTip(frameId, points, have, label);
        return true;
    }
};

int32_t VnCraftPointsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnCraftPoints>::Proc(hdr, msg, result);
}

// ---- Item control

class VnCraftItem : public VnItem {
public:
    // The cost children are made before VnItem::OnCreate receives the record, because Refresh,
    // once it runs, sends costs to them through Evaluate. The form is applied last, when the named
    // children exist.
    void OnCreate(uintptr_t record) override {
        FrameCreate(frameId, VN_CRAFT_STYLE_STRIP, VN_CRAFT_ITEM_CHILD_FORMULA, VnCraftStripProc, 0, u"Formula");
        FrameCreate(frameId, VN_CRAFT_STYLE_ITEM_GOLD, VN_CRAFT_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        // Only the detail control has a quantity box; list entries show the cost of one unit.
        if (Detail())
            FrameCreate(frameId, VN_CRAFT_STYLE_QUANTITY, VN_CRAFT_ITEM_CHILD_QUANTITY, VnQuantityFrameProc, 0, u"QuantityEdit");
        FrameCreate(frameId, VN_CRAFT_STYLE_POINTS, VN_CRAFT_ITEM_CHILD_SKILL_POINTS, VnCraftPointsProc, 0, u"SkillPoint");
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0EC);
        FrameSubscribeMsg(frameId, UI_MSG_CHAR_066);
        VnItem::OnCreate(record);
        FrameApplyForm(frameId, Detail() ? u"VnCraft-Item-Detail" : u"VnCraft-Item");
    }
    // The formula is looked up only while an item is being set. Later changes reach
    // Evaluate(false) through messages and keep the formula already held.
    void Refresh() override {
        VnItem::Refresh();
        if (settingItem) Evaluate(true);
    }
    // A changed quantity alters the costs shown but not what is affordable, so ShowCosts is enough
    // and the maximum is not worked out again.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == VN_CRAFT_ITEM_CHILD_QUANTITY && n.notifyId == VN_QUANTITY_NOTIFY_CHANGED && m_hasFormula)
            ShowCosts((uint32_t)n.wparam);
    }
    // Handles the cost messages and passes everything else to VnItem. Messages that change what
    // the player owns end in Evaluate(false), and an empty control ignores them.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case VN_CRAFT_ITEM_MSG_GET_QUANTITY:
            *answer = 0;
            // The answer goes through result, so the caller has to supply it. The quantity is at
            // least 1, also when the box holds 0.
            if (!result) ASSERT_TEXT("result");
            *(uint32_t*)result = Detail() ? std::max(1u, VnQuantityGetValue(Child(VN_CRAFT_ITEM_CHILD_QUANTITY))) : 1;
            return true;
        case VN_CRAFT_ITEM_MSG_MATERIAL:
            *answer = 0;
            // Entries whose formula does not use the element skip the work; VN_CRAFT_NO_ELEMENT
            // makes each control with an item evaluate again.
            if (itemId && (msg == VN_CRAFT_NO_ELEMENT || Uses((uint32_t)msg))) Evaluate(false);
            return true;
        case UI_MSG_ITEM_0EC:
            *answer = 0;
            if (itemId && Detail()) Evaluate(false);
            return true;
        case UI_MSG_CHAR_066:
            *answer = 0;
            // The message points to the id of the changed stat; stats other than the skill points
            // do not touch the costs.
            if (itemId && msg && *(const uint32_t*)msg == VN_CRAFT_STAT_POINTS) Evaluate(false);
            return true;
        default:
            return VnItem::AnswerMsg(hdr, msg, result, answer);
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Without a valid formula the answer is no, so m_formula is not read when the last lookup
    // failed.
    bool Uses(uint32_t element) {
        if (!m_hasFormula) return false;
        for (uint32_t i = 0; i < m_formula.count; ++i)
            if (m_formula.elements[i].element == element) return true;
        return false;
    }
    // Works out how many units the player can make, adjusts the quantity box, shows the costs and
    // reports a change of affordability. justSet marks a new item: the formula is fetched, the
    // quantity goes back to 1 and the report is sent in any case.
    void Evaluate(bool justSet) {
        if (justSet) m_hasFormula = itemId && VnUnlockCallsGet().itemFormula(itemId, &m_formula, &m_multiplier);
        // Stays 0 without a formula, which makes the item unaffordable.
        uint32_t maximum = 0;
        if (m_hasFormula) {
            uint32_t carried[4] = {};
            // Filled in formula order, since VnCraftMaximum pairs totals and elements by index.
            for (uint32_t i = 0; i < m_formula.count; ++i) carried[i] = VnCraftCarried(m_formula.elements[i].element);
            const VnCalls& calls = VnCallsGet();
            maximum = VnCraftMaximum(m_formula, m_multiplier, calls.gold(), calls.stat(VN_CRAFT_STAT_POINTS), carried,
                                     calls.itemFlags(itemId));
        }
        uint32_t quantity = 1;
        if (Detail()) {
            const uint32_t box = Child(VN_CRAFT_ITEM_CHILD_QUANTITY);
            // The box is given a maximum of at least 1 even when nothing can be made, so that its
            // value of 1 stays valid. It is shown only when there is a choice, that is from 2
            // upwards.
            FrameSendMsg(box, VN_QUANTITY_MSG_SET_MAXIMUM, std::max(maximum, 1u), nullptr);
            FrameShow(box, maximum > 1);
            if (justSet) VnQuantitySetValue(box, 1);
            // Read after the new maximum has been set, so the costs are shown for the value the
            // box holds then.
            quantity = std::max(1u, VnQuantityGetValue(box));
        }
        ShowCosts(quantity);
        const uint32_t affordable = maximum != 0;
        // Nothing further happens while affordability stays the same, which spares a redraw and a
        // notice on each inventory change. A new item skips this test, because the page needs an
        // answer for it.
        if (affordable == m_affordable && !justSet) return;
        m_affordable = affordable;
        RefreshImage();
        if (Detail()) FrameNotify(frameId, VN_CRAFT_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
    }
    // Sends the gold, the skill points and the formula to the children for the given quantity.
    // Without a formula the gold is 0, the points are hidden and the strip gets an empty formula.
    void ShowCosts(uint32_t quantity) {
        const uint64_t gold = m_hasFormula ? (uint64_t)quantity * m_formula.gold : 0;
        // The product is formed in 64 bits and capped at the 32-bit limit of the gold display.
        FrameSendMsg(Child(VN_CRAFT_ITEM_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT, gold > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)gold, nullptr);
        const uint32_t points = Child(VN_CRAFT_ITEM_CHILD_SKILL_POINTS);
        FrameShow(points, m_hasFormula && m_formula.points != 0);
        if (m_hasFormula && m_formula.points) FrameSendMsg(points, 85, quantity * m_formula.points, nullptr);
        // Lives on the stack, which is enough because the strip reads it while the message is
        // being handled.
        const VnCraftFormula none = {};
        const VnCraftStripSet strip = {m_hasFormula ? &m_formula : &none, m_multiplier, quantity};
        FrameSendMsg(Child(VN_CRAFT_ITEM_CHILD_FORMULA), 85, (uintptr_t)&strip, nullptr);
    }

    VnCraftFormula m_formula = {};
    uint32_t m_multiplier = 0;
    // Tells whether m_formula and m_multiplier belong to the current item; set by Evaluate(true).
    bool m_hasFormula = false;
    // Starts at a value that is neither 0 nor 1, so the first evaluation counts as a change.
    uint32_t m_affordable = 0xFFFFFFFF;
};

// ---- Page

class VnCraft : public UiCtlHandler {
public:
    // Creates the element cache, the child frames and one entry per offer, then applies the form
    // and subscribes to the messages.
    void OnCreate(uintptr_t record) override {
        const CharUiDialogueChoice* service = record ? (const CharUiDialogueChoice*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->head.kind != CHAR_TRANSACTION_CRAFT) ASSERT_TEXT("param->service == CHAR_TRANSACTION_CRAFT");
        // Must come before the entries are added: they read their carried totals from the cache
        // and would see 0 without it.
        if (s_vnCraftPages++ == 0 && !VnElementCacheExists()) VnElementCacheCreate();
        Button(VN_CRAFT_CHILD_CRAFT, VN_CRAFT_STYLE_CRAFT, VN_CRAFT_TEXT_CRAFT, u"BtnCraft");
        Button(VN_CRAFT_CHILD_EXIT, VN_CRAFT_STYLE_EXIT, VN_CRAFT_TEXT_EXIT, u"BtnExit");
        const CtlViewPageDesc page = {VN_CRAFT_PAGE_STYLE, CtlFrameListSelProc, 0};
        const uint32_t view =
            FrameCreate(frameId, VN_CRAFT_STYLE_LIST, VN_CRAFT_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page, u"ListItems");
        FrameAddClass(view, UiCtlBackdropProc, 0);
        FrameCreate(frameId, VN_CRAFT_STYLE_GOLD, VN_CRAFT_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        const VnItemCreate none = {0};
        // The detail control starts empty and hidden; ListNotify shows it once an entry is
        // selected.
        FrameShow(FrameCreate(frameId, VN_CRAFT_STYLE_DETAIL, VN_CRAFT_CHILD_DETAIL, VnCraftItemProc, (uintptr_t)&none, u"Detail"), 0);
        CtlTextSetText(FrameCreate(frameId, VN_CRAFT_STYLE_HELP, VN_CRAFT_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"),
                       TextGet(VN_CRAFT_TEXT_HELP));
        const uint32_t goldText = FrameCreate(frameId, VN_CRAFT_STYLE_GOLD_TEXT, VN_CRAFT_CHILD_GOLD_TEXT, CtlTextProc, 0, u"TxtGold");
        CtlTextSetText(goldText, TextGet(VN_CRAFT_TEXT_GOLD));
        CtlTextSetColor(goldText, VN_CRAFT_GOLD_TEXT_COLOR);
        const uint32_t list = CtlViewGetPage(view);
        // Why: the count and ids come from the server; zero and repeated ids are left out.
        const uint32_t count = service->values ? service->count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t item = service->values[i];
            // The item id is also the entry's code in the list. Broadcast walks the list by code
            // and stops at 0, so an entry with id 0 would end the walk early.
            if (!item || CtlFrameListGetItemFrameId(list, item)) {
                LogMsg(LOG_ERROR, "VnCraft: offer %u of item %u is no item or listed twice; left out", i, item);
                continue;
            }
            const VnItemCreate create = {item};
            CtlFrameListAddItem(list, 0, item, VnCraftItemProc, (uintptr_t)&create);
        }
        FrameApplyForm(frameId, u"VnCraft");
        for (uint32_t msgId : {VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE, UI_MSG_ITEM_0EE, UI_MSG_ITEM_0F1, UI_MSG_ITEM_106})
            FrameSubscribeMsg(frameId, msgId);
    }
    void OnDestroy() override {
        // The cache goes with the last page; testing the counter first keeps it from dropping
        // below zero.
        if (s_vnCraftPages && --s_vnCraftPages == 0) VnElementCacheDestroy();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_CRAFT_CHILD_CRAFT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Craft();
            return;
        case VN_CRAFT_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_CRAFT_CHILD_DETAIL:
            // Sent by the detail control from Evaluate; the page keeps the answer and combines it
            // with its own state in UpdateButton.
            if (n.notifyId == VN_CRAFT_ITEM_NOTIFY_AFFORDABLE) {
                m_affordable = n.wparam != 0;
                UpdateButton();
            }
            return;
        case VN_CRAFT_CHILD_LIST:
            ListNotify(n);
            return;
        default:
            return;
        }
    }
    // Keeps the element cache in step with the bags. The controls are told only when the cache
    // reports that it took the change, so items that are no materials cause no work.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_ITEM_0EE:
            // Word 2 is the bag, and only bags 0 to 4 count. The cache is updated first, since the
            // controls read their totals from it during the broadcast.
            if (words && (int32_t)words[2] >= 0 && (int32_t)words[2] < VN_CRAFT_BAGS && VnElementCacheExists() &&
                VnElementCacheAddItem(words[1]))
                Material(words[1]);
            return true;
        case UI_MSG_ITEM_0F1:
            if (words && (int32_t)words[2] >= 0 && (int32_t)words[2] < VN_CRAFT_BAGS && VnElementCacheExists()) {
                // Why: the element is read before the cache lets the item go.
                const uint32_t element = VnCallsGet().itemElement(words[1]);
                if (VnElementCacheRemoveItem(words[1])) Broadcast(element);
            }
            return true;
        case UI_MSG_ITEM_106:
            if (words && VnElementCacheExists() && VnElementCacheUpdateItem(words[0])) Material(words[0]);
            return true;
        case VN_UI_TRANSACTION_FAILED:
            // m_issued filters out answers that arrive while the page has no request waiting.
            // Clearing it before UpdateButton lets the button be enabled again.
            if (words && words[0] == CHAR_TRANSACTION_CRAFT && m_issued) {
                m_issued = false;
                ShowBox(VnTransactionErrorText(CHAR_TRANSACTION_CRAFT, words[1]));
                UpdateButton();
            }
            return true;
        case VN_UI_TRANSACTION_DONE:
            if (words && words[0] == CHAR_TRANSACTION_CRAFT && m_issued) {
                m_issued = false;
                VnCallsGet().playSound(VN_CRAFT_SOUND);
                UpdateButton();
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Button(uint32_t code, uint32_t style, uint32_t textId, const wchar* name) {
        const CtlBtnCreateParam caption = {TextGet(textId)};
        FrameCreate(frameId, style, code, UiCtlBtnProc, (uintptr_t)&caption, name);
    }
    // The button needs an affordable item, no request waiting for its answer, and an item in the
    // detail control. It has to be called after a change to any of the three.
    void UpdateButton() {
        FrameEnable(Child(VN_CRAFT_CHILD_CRAFT), m_affordable && !m_issued && VnItemGetItemId(Child(VN_CRAFT_CHILD_DETAIL)));
    }
    void Material(uint32_t item) { Broadcast(VnCallsGet().itemElement(item)); }
    // Tells the detail control and then each list entry that an element's total has changed. The
    // controls decide for themselves whether their formula uses it.
    void Broadcast(uint32_t element) {
        FrameSendMsg(Child(VN_CRAFT_CHILD_DETAIL), VN_CRAFT_ITEM_MSG_MATERIAL, element, nullptr);
        const uint32_t list = CtlViewGetPage(Child(VN_CRAFT_CHILD_LIST));
        uint32_t code = 0;
        // The code stays 0 for an empty list, so the loop below does not run.
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, nullptr, &code);
        while (code) {
            FrameSendMsg(CtlFrameListGetItemFrameId(list, code), VN_CRAFT_ITEM_MSG_MATERIAL, element, nullptr);
            uint32_t next = 0;
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, nullptr, &next);
            code = next;
        }
    }
    void ListNotify(const FrameNotifyRecord& n) {
        const uint32_t detail = Child(VN_CRAFT_CHILD_DETAIL);
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, nullptr);
            FrameShow(detail, 0);
            // Cleared by hand so that an old answer from the detail control cannot enable the
            // button while nothing is selected.
            m_affordable = false;
            FrameEnable(Child(VN_CRAFT_CHILD_CRAFT), 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const VnItemCreate set = {(uint32_t)n.wparam};
            // The button is not updated here: setting the item leads to Evaluate(true) in the
            // detail control, and its notice brings the page to UpdateButton.
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set, nullptr);
            FrameShow(detail, 1);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
            // The entry's own record is wrapped inside the list's notification. A double click
            // presses the Craft button, a single click selects the entry.
            const FrameNotifyRecord& entry = *(const FrameNotifyRecord*)n.wparam;
            if (entry.notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) CtlBtnClick(Child(VN_CRAFT_CHILD_CRAFT));
            else if (entry.notifyId == VN_ITEM_NOTIFY_CLICK) CtlFrameListSelectItem(CtlViewGetPage(n.childId), entry.childCode);
        }
    }
    // Fetches the formula afresh, gathers stacks for each element and sends one request. Returning
    // before the end leaves m_issued unset, so another attempt is possible.
    void Craft() {
        const uint32_t detail = Child(VN_CRAFT_CHILD_DETAIL);
        const uint32_t item = VnItemGetItemId(detail);
        if (!item || m_issued) return;
        VnCraftFormula formula = {};
        uint32_t multiplier = 0;
        if (!VnUnlockCallsGet().itemFormula(item, &formula, &multiplier)) return;
        uint32_t quantity = 1;
        // Preset to 1 above, so the value is usable even if the message should go unanswered.
        FrameSendMsg(detail, VN_CRAFT_ITEM_MSG_GET_QUANTITY, 0, &quantity);
        // Both products use 64 bits, so the limits can be tested further down before anything is
        // narrowed.
        const uint64_t gold = (uint64_t)quantity * formula.gold, units = (uint64_t)quantity * multiplier;
        TArray<uint32_t> stacks;
        for (uint32_t i = 0; i < formula.count; ++i) {
            const uint64_t need = units * formula.elements[i].count;
            uint64_t added = 0;
            uint32_t cursor = 0;
            // Takes whole stacks until the need is covered: for 50 needed, stacks of 30 and 40 are
            // both listed, 70 in total. The range and cache tests sit in the condition because
            // they guard the enumeration.
            while (added < need && formula.elements[i].element < VN_ELEMENTS && VnElementCacheExists()) {
                const uint32_t stack = VnElementCacheEnumItems(formula.elements[i].element, &cursor);
                // The cache has no more stacks of this element, so the loop ends with what was
                // found.
                if (!stack) break;
                stacks.Add(stack);
                added += VnCallsGet().itemQuantity(stack);
            }
        }
        // Why: one request carries at most 16 stacks; a craft needing more is explained, not sent.
        if (stacks.Count() > VN_TRANSACT_ITEMS_MAX) {
            ShowBox(VN_COLLECT_TEXT_TOO_MANY);
            return;
        }
        // The request holds the quantity in one byte and the gold in 32 bits. Without this test
        // the casts below would cut the values, and 256 would be sent as 0.
        if (quantity > 0xFF || gold > 0xFFFFFFFFu) {
            LogMsg(LOG_ERROR, "VnCraft: %u of item %u for %llu gold does not fit the request; not crafted", quantity, item,
                   (unsigned long long)gold);
            ShowBox(VnTransactionErrorText(CHAR_TRANSACTION_CRAFT, VN_REASON_REFUSED));
            return;
        }
        const uint32_t received[1] = {item};
        const uint8_t quantities[1] = {(uint8_t)quantity};
        // Stacks are passed without amounts; the null pointer stands where Collect would give
        // amounts for part stacks.
        if (!VnCallsGet().transact(CHAR_TRANSACTION_CRAFT, (uint32_t)gold, stacks.Count(), stacks.Ptr(), nullptr, 0, 1,
                                   received, quantities)) {
            ShowBox(VnTransactionErrorText(CHAR_TRANSACTION_CRAFT, VN_REASON_REFUSED));
            return;
        }
        // Set only once transact has accepted the request, and followed by UpdateButton so that
        // the button stays disabled until the answer comes.
        m_issued = true;
        UpdateButton();
    }
    void ShowBox(uint32_t textId) {
        if (const uint32_t old = Child(VN_CRAFT_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_CRAFT_CHILD_MESSAGE, UiCtlMsgBoxProc, (uintptr_t)TextGet(textId), nullptr);
    }

    // True from an accepted request until its done or failed message.
    bool m_issued = false;
    // Last report of the detail control; false while nothing is selected.
    bool m_affordable = false;
};

} // namespace

// Finds the tightest limit among gold, points and materials, then applies a cap. A cost of 200
// with 1000 gold allows 5, and 30 carried at 10 per unit allows 3, so the result is 3 under either
// cap.
uint32_t VnCraftMaximum(const VnCraftFormula& formula, uint32_t multiplier, uint32_t gold, uint32_t points,
                        const uint32_t* carried, uint32_t itemFlags) {
    // Starts at the largest value so that the first real cost replaces it; a formula without costs
    // is left to the cap.
    uint32_t maximum = 0xFFFFFFFF;
    // A cost of 0 is skipped, both because it sets no limit and because it would divide by zero.
    if (formula.gold) maximum = gold / formula.gold;
    if (formula.points) maximum = std::min(maximum, points / formula.points);
    for (uint32_t i = 0; i < formula.count && i < 4; ++i) {
        // The multiplier applies to the materials but not to gold or points. The product is formed
        // in 64 bits so that it cannot wrap.
        const uint64_t perUnit = (uint64_t)formula.elements[i].count * multiplier;
        // Why: a cost of nothing has no defined number of units; such an item is not craftable.
        if (!perUnit) return 0;
        maximum = (uint32_t)std::min<uint64_t>(maximum, carried[i] / perUnit);
    }
    if (itemFlags & VN_CRAFT_FLAG_ONE) return 1;
    // With enough for 40 units, the result is 40 for an item with the MANY flag and 10 for one
    // without it.
    return std::min(maximum, itemFlags & VN_CRAFT_FLAG_MANY ? VN_CRAFT_CAP_MANY : VN_CRAFT_CAP);
}

// The images of elements 38 and 40 are swapped in the art; other elements use their own number. An
// element out of range gives -1, which makes the cell hide its icon.
int32_t VnCraftElementImage(uint32_t element) {
    if (element == 38) return 40;
    if (element == 40) return 38;
    return element < VN_ELEMENTS ? (int32_t)element : -1;
}

// Builds the same two texts as VnCraftTip but returns the string, taking the name from the
// element. The lacking amount is formed only when have is below need.
void VnCraftElementTip(uint32_t element, uint32_t need, uint32_t have, TArray<wchar>* out) {
    TArray<wchar> label;
    VnCraftLabel(need, VnUnlockCallsGet().elementName(element), &label);
    if (have < need)
        TextFormatInto(out, VN_CRAFT_TEXT_SHORT, TEXT_PARAM_SEGMENT1, label.Ptr(), TEXT_PARAM_NUM1, need - have);
    else
        TextFormatInto(out, VN_CRAFT_TEXT_ENOUGH, TEXT_PARAM_SEGMENT1, label.Ptr());
}

int32_t VnCraftProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnCraft>::Proc(hdr, msg, result);
}

int32_t VnCraftItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnCraftItem>::Proc(hdr, msg, result);
}
