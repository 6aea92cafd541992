// PvpItemCreate.cpp: the PvP item creation window (agent selector, eight pages, the equip option and the
// create request with its confirmation and notice) and its pages (the item list, three upgrade lists and
// the dye picker, filled from the agent's PvP equipment record).
#include "Vq/Ui/Game/PvpItem/PvpItemCreate.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"
#include "Vq/Ui/Game/GmPosseRoster.h"
#include "Vq/Ui/Game/PvpItem/PvpItemCalls.h"
#include "Vq/Ui/Game/PvpItem/PvpItemList.h"
#include "Vq/Ui/Game/PvpItem/PvpItemListFrame.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Lets the player put together a PvP item and sends the request for it. The window asks for the
// chosen agent's equipment record; once that and the account's unlocks are there, it tells its
// pages to show what is equipped. A page filters its lists by agent, page and item type and
// reports changes upwards through notifications. The choice itself lives in the lists and the dye
// picker and is read back by message when needed, so neither window nor page holds a copy that
// could go stale.
constexpr uint32_t PVP_ITEM_ROSTER_STYLE = 768, PVP_ITEM_CREATE_STYLE = 0x40100,
                   PVP_ITEM_EQUIP_STYLE = 0x10100;
constexpr uint32_t PVP_ITEM_PAGES_STYLE = 256, PVP_ITEM_NOTE_STYLE = 256, PVP_ITEM_PICKER_STYLE = 256;
constexpr uint32_t PVP_ITEM_LABEL_STYLE = 256;
constexpr uint32_t PVP_ITEM_NOTICE_STYLE = 0x288030, PVP_ITEM_CONFIRM_STYLE = 0x254030;
constexpr unsigned PVP_ITEM_NOTIFY_CLICK = 7;
constexpr uint32_t PVP_ITEM_TAB_TEXTS[PVP_ITEM_PAGES] = {54107, 54108, 50509, 54109,
                                                         54110, 54111, 54112, 54113};
// The picker and the messages between pages speak in indexes into this table; PvpSelectionOf turns
// an index into the code the request carries, so index 0 goes out as 9 and index 3 as 4.
constexpr uint32_t PVP_ITEM_DYE_COLOURS[PVP_ITEM_DYES] = {9, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t PVP_ITEM_WEAPON_PAGES = 3; // pages 0-2 take weapons; page 3 is the first armour page
// An equipped item with both flags makes ShowEquipped pick the no-item row instead of the record's
// item.
constexpr uint32_t PVP_ITEM_ROW0_FLAGS = PVP_ITEM_FLAG_REPLACEABLE | PVP_ITEM_FLAG_KEPT;
constexpr uint32_t PVP_CREATE_PLACE_TOP = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y;
constexpr uint32_t PVP_CREATE_PLACE_FILL = FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y;
constexpr uint32_t PVP_CREATE_PLACE_BUTTON =
    FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_Y;
constexpr float PVP_ITEM_BUTTON_MIN_WIDTH = 120;
constexpr uint32_t PVP_UI_EQUIPMENT_READY = ITEM_UI_EQUIP_SPEC_READY;
constexpr uint32_t PVP_UI_UNLOCKS_READY = UI_MSG_ITEM_UNLOCKS_REPLACED;

// PVP_ITEM_PROFESSION_ANY doubles as "no usable profession" here. Callers test for it and leave
// lists and picker as they are, because a filter needs a real profession.
uint32_t PvpProfessionOf(uint32_t agent) {
    const uint32_t p = PvpItemCreateGetProfession(agent);
    // Why: the profession is the server's; one past the tables counts as none.
    return p < PVP_ITEM_PROFESSION_ANY ? p : PVP_ITEM_PROFESSION_ANY;
}

uint32_t PvpInventoryOf(uint32_t agent) {
    return PvpItemListGetCalls().agentInventory(agent);
}

// The preset -1 stands for a missing list as well as for one with nothing selected. It must stay
// distinct from 0, which is the no-item row and a real choice.
int32_t PvpListSelection(uint32_t list) {
    int32_t selection = -1;
    if (list) FrameSendMsg(list, PVP_ITEM_LIST_MSG_GET_SELECTION, 0, &selection);
    return selection;
}

// ---- Page

struct PvpUpgradeList {
    // The mask does two jobs: it limits what the child list is created with, and it decides which
    // list an upgrade id from the equipment record belongs to.
    uint32_t code, mask;
};
constexpr PvpUpgradeList PVP_ITEM_UPGRADE_LISTS[3] = {{PVP_ITEM_PAGE_CHILD_UPGRADE1, PVP_ITEM_MASK_UPGRADE1},
                                                      {PVP_ITEM_PAGE_CHILD_UPGRADE2, PVP_ITEM_MASK_UPGRADE2},
                                                      {PVP_ITEM_PAGE_CHILD_UPGRADE3, PVP_ITEM_MASK_UPGRADE3}};

// A page stands on the panel class; its choice is the selection class's rule (PvpItemPageProc).
class PvpPage : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = PvpItemCreatePanelProc; }

    // The record is the address of a slot that holds the pointer to the PvpItemPageCreate, hence
    // the double step. The window builds that structure inside a loop, so agent and page are
    // copied here and the pointer isn't kept. Without it the page gets its label and no lists, and
    // its later methods find no children to work on.
    void OnCreate(uintptr_t record) override {
        const PvpItemPageCreate* create =
            record ? (const PvpItemPageCreate*)*(const uintptr_t*)record : nullptr;
        if (!create) LogMsg(LOG_ERROR, "PvpItemPageProc: created without its record; an empty page");
        if (create) {
            m_agent = create->agent;
            m_page = create->page;
        }
        const uint32_t label =
            FrameCreate(frameId, PVP_ITEM_LABEL_STYLE, PVP_ITEM_PAGE_CHILD_LABEL, CtlTextProc, 0, nullptr);
        if (label) CtlTextSetText(label, TextGet(PVP_ITEM_PAGE_TEXT_LABEL));
        if (!create) return;
        const PvpItemListCreate items = {m_agent, 0xFFFFFFFF, 0};
        if (const uint32_t list = FrameCreate(frameId, 0, PVP_ITEM_PAGE_CHILD_ITEMS, PvpItemListProc,
                                              (uintptr_t)&items, nullptr))
            FrameSetDepthLayer(list, 1);
        for (uint32_t n : {0u, 1u, 2u}) {
            const PvpItemListCreate upgrades = {m_agent, PVP_ITEM_UPGRADE_LISTS[n].mask, 1};
            FrameCreate(frameId, 0, PVP_ITEM_UPGRADE_LISTS[n].code, PvpItemListProc, (uintptr_t)&upgrades,
                        nullptr);
        }
        const GmCtlColorPickCreate picker = {PVP_ITEM_DYE_COLOURS, 0, 0, PVP_ITEM_DYES, 1, 0};
        FrameCreate(frameId, PVP_ITEM_PICKER_STYLE, PVP_ITEM_PAGE_CHILD_PICKER, GmCtlColorPickProc,
                    (uintptr_t)&picker, nullptr);
        // Comes last because it looks the picker up as a child and does nothing if there is none.
        PickerVisibility();
    }

    // Messages from the window to a page. Setting the agent doesn't refill the lists: the window
    // first requests the new agent's record, and the refill follows with
    // PVP_ITEM_PAGE_MSG_SHOW_EQUIPPED when the record has arrived.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PVP_ITEM_PAGE_MSG_SHOW_EQUIPPED:
            ShowEquipped();
            return true;
        case PVP_ITEM_PAGE_MSG_SET_AGENT:
            m_agent = (uint32_t)msg;
            PickerVisibility();
            return true;
        case PVP_ITEM_PAGE_MSG_SET_DYE:
            // The value is a picker index, not a dye code. One past the table is ignored, but the
            // message still counts as answered.
            if (const uint32_t picker = Child(PVP_ITEM_PAGE_CHILD_PICKER))
                if (msg < PVP_ITEM_DYES) FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_SELECT, msg, nullptr);
            return true;
        default:
            return false;
        }
    }

    // Translates the children's notifications into the two the window understands. An upgrade
    // choice is passed on directly, while an item choice first goes through ItemChosen, since the
    // item's type decides which upgrades can be offered.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case PVP_ITEM_PAGE_CHILD_PICKER:
            if (n.notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED)
                FrameNotify(frameId, PVP_ITEM_PAGE_NOTIFY_DYE, n.wparam, 0);
            return;
        case PVP_ITEM_PAGE_CHILD_UPGRADE1:
        case PVP_ITEM_PAGE_CHILD_UPGRADE2:
        case PVP_ITEM_PAGE_CHILD_UPGRADE3:
            if (n.notifyId == PVP_ITEM_LIST_NOTIFY_SELECTED)
                FrameNotify(frameId, PVP_ITEM_PAGE_NOTIFY_CHANGED, 0, 0);
            return;
        case PVP_ITEM_PAGE_CHILD_ITEMS:
            if (n.notifyId == PVP_ITEM_LIST_NOTIFY_SELECTED) ItemChosen((int32_t)n.wparam);
            return;
        default:
            return;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        Arrange(layout.width, layout.height);
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    bool Shown(uint32_t code) const {
        const uint32_t child = Child(code);
        return child && FrameIsShown(child);
    }

    // Decides whether this page offers dyes. The controlled character gets the picker on all pages
    // except page 3 for professions 6 and 9; other agents get it on pages 0 to 2. So a hero sees
    // it on page 1 but not on page 5. PvpSelectionOf skips a hidden picker, so this also decides
    // whether a dye can be sent. The layout is invalidated because the picker takes height from
    // the left column.
    void PickerVisibility() {
        const uint32_t picker = Child(PVP_ITEM_PAGE_CHILD_PICKER);
        const uint32_t p = PvpProfessionOf(m_agent);
        if (!picker || p == PVP_ITEM_PROFESSION_ANY) return;
        const bool controlled = m_agent == PvpItemListGetCalls().controlledAgent();
        const bool show =
            (m_page != 3 || (p != 6 && p != 9)) && (controlled || m_page < PVP_ITEM_WEAPON_PAGES);
        FrameShow(picker, show ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }

    // Code is the selected row: above 0 a PvP item, 0 the no-item row, which goes back to the
    // equipped state. A negative or too large code touches no list, but the change is still
    // reported so that the window refreshes its option and button.
    void ItemChosen(int32_t code) {
        const uint32_t p = PvpProfessionOf(m_agent);
        // The sign is tested before the cast: -1 as unsigned would be huge, and the code is used
        // as an index into the item table right after.
        if (code > 0 && (uint32_t)code < ITEM_PVP_ITEM_COUNT) {
            if (p != PVP_ITEM_PROFESSION_ANY) {
                const uint32_t type = ConstItemPvpGetItem((uint32_t)code)->itemType;
                // No upgrade ids are given, so a choice made earlier stays in a list as long as
                // that list still has a selection after the new filter.
                SetUpgradeLists({m_agent, m_page, type, p, PvpItemGetCalls().typeEquipSlot(type)}, nullptr,
                                0);
            }
        } else if (code == 0) {
            ShowEquipped();
        }
        FrameNotify(frameId, PVP_ITEM_PAGE_NOTIFY_CHANGED, 0, 0);
    }

    // Fills the page from the agent's equipment record: it filters the items, looks for the first
    // record entry that fits this page, sets the upgrade lists from that entry and finally selects
    // the item's row. Without a fitting entry the upgrade lists stay untouched and the no-item row
    // is selected.
    void ShowEquipped() {
        const uint32_t p = PvpProfessionOf(m_agent);
        const uint32_t items = Child(PVP_ITEM_PAGE_CHILD_ITEMS);
        if (p == PVP_ITEM_PROFESSION_ANY || !items) return;
        const uint32_t slot = PvpItemPageSlot(m_page);
        const PvpItemListFilter filter = {m_agent, m_page, PVP_ITEM_TYPE_ANY, p, slot};
        FrameSendMsg(items, PVP_ITEM_LIST_MSG_FILTER, (uintptr_t)&filter, nullptr);
        const uint32_t inventory = PvpInventoryOf(m_agent);
        // Zeroed first, and the call's return value isn't needed: while no record has come the
        // count is 0, the search finds nothing and the page falls to the no-item row.
        ItemCliEquipSpec record = {};
        PvpItemGetCalls().pvpEquipment(inventory, &record);
        const ItemCliEquipSpecRecord* found = nullptr;
        // The count comes with the record, so it is capped at the array's length before the loop
        // trusts it.
        const uint32_t count = std::min(record.count, ITEM_EQUIP_SPEC_ENTRIES);
        for (uint32_t n = 0; n < count && !found; ++n) {
            const ItemCliEquipSpecRecord& entry = record.entries[n];
            // Why: the record is the server's; an entry past the tables is dropped before it reaches them.
            if (entry.first > PVP_ITEM_SLOT_NONE - 1 || entry.second >= ITEM_PVP_ITEM_COUNT) {
                LogMsg(LOG_ERROR,
                       "PvpItemPageProc: PvP equipment entry (slot %u, item %u) out of range; dropped",
                       entry.first, entry.second);
                continue;
            }
            if (entry.first != slot) continue;
            // The slot alone doesn't settle it: an entry with an item must also have a type this
            // page lists. An entry whose item is 0 has no type to compare and is accepted by its
            // slot.
            if (entry.second && !PvpItemPageHasItemType(m_page, ConstItemPvpGetItem(entry.second)->itemType))
                continue;
            found = &entry;
        }
        if (found) {
            // Ids past the unlock table are dropped here because SetUpgradeLists looks each one up
            // without checking. The rest move together: if the second of three values is bad, ids
            // holds the first and third and n is 2.
            uint32_t ids[ITEM_UPGRADE_SLOTS] = {};
            unsigned n = 0;
            const uint32_t given = std::min<uint32_t>(found->valueCount, ITEM_UPGRADE_SLOTS);
            for (uint32_t i = 0; i < given; ++i) {
                if (found->values[i] >= ITEM_PVP_UNLOCK_COUNT) {
                    LogMsg(LOG_ERROR, "PvpItemPageProc: upgrade id %u past the unlocks; dropped",
                           found->values[i]);
                    continue;
                }
                ids[n++] = found->values[i];
            }
            // An entry may carry upgrades without naming a PvP item. The lists still need an item
            // type for their filter, so the slot's default is used, for example type 7 for slot 2.
            const uint32_t type = found->second ? ConstItemPvpGetItem(found->second)->itemType
                                                : PvpItemDefaultType(found->first);
            SetUpgradeLists({m_agent, m_page, type, p, found->first}, ids, n);
        }
        const uint32_t equipped = PvpItemListGetCalls().equipped(inventory, slot);
        // Both flags are required. With only one of them set the record's item is selected as
        // usual; with both, row 0 is selected although the upgrade lists were just filled from the
        // entry.
        const bool kept =
            (PvpItemListGetCalls().itemFlags(equipped) & PVP_ITEM_ROW0_FLAGS) == PVP_ITEM_ROW0_FLAGS;
        const uint32_t select = found && !kept ? found->second : 0;
        FrameSendMsg(items, PVP_ITEM_LIST_MSG_SELECT, select, nullptr);
    }

    // Refilters the three upgrade lists for one item type and settles each list's selection. Every
    // id must be below ITEM_PVP_UNLOCK_COUNT, which ShowEquipped ensures; ids may be null when
    // count is 0. The layout is invalidated at the end because lists may have appeared or gone.
    void SetUpgradeLists(const PvpItemListFilter& filter, const uint32_t* ids, unsigned count) {
        for (const PvpUpgradeList& u : PVP_ITEM_UPGRADE_LISTS) {
            const uint32_t list = Child(u.code);
            if (!list) {
                LogMsg(LOG_ERROR, "PvpItemPageProc: upgrade list %u missing; skipped", u.code);
                continue;
            }
            // A list hidden by an earlier filter has to come back before it is judged again. It is
            // hidden below if the new filter leaves it without rows, which also keeps its
            // selection out of the request.
            FrameShow(list, 1);
            FrameSendMsg(list, PVP_ITEM_LIST_MSG_FILTER, (uintptr_t)&filter, nullptr);
            bool matched = false;
            for (unsigned i = 0; i < count && !matched; ++i) {
                // The ids come in no fixed order, so the flags sort them. With two ids of which
                // only the second carries this list's mask, the first is passed over and the
                // second selected. The scan stops at the first match, as a list has one selection.
                if (!(ConstItemPvpGetUnlock(ids[i])->flags & u.mask)) continue;
                FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, ids[i], nullptr);
                matched = true;
            }
            // Row 0 is forced only when nothing is selected after the filter. Selecting it
            // regardless would wipe the player's upgrade whenever another item is clicked.
            if (!matched && PvpListSelection(list) == -1)
                FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, 0, nullptr);
            uint32_t rows = 0;
            FrameSendMsg(list, PVP_ITEM_LIST_MSG_HAS_ROWS, 0, &rows);
            if (!rows) FrameShow(list, 0);
        }
        FrameInvalidateLayout(frameId);
    }

    // Lays the page out as two columns of up to two cells each, from whichever children are shown.
    // The item list is on the left and the upgrade lists on the right; with all three upgrade
    // lists shown, the third moves to the left column. Visibility therefore has to be settled
    // before the layout runs.
    void Arrange(float width, float height) {
        const float m = FrameGetTextHeight(frameId) / 2;
        MathRect margins = {0, 0, std::max(0.0f, width), std::max(0.0f, height)};
        if (const uint32_t label = Child(PVP_ITEM_PAGE_CHILD_LABEL))
            FrameMarginsPlace(label, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins, nullptr);
        FrameMarginsShrink(2 * m, FRAME_MARGINS_TOP, &margins);
        // Each column gives up m, so the gap between them is 2m. With a width of 400 and text 20
        // high, m is 10, cellW is 190 and the gap is 20. The max keeps a very small frame from
        // producing negative sizes.
        const float cellW = std::max(0.0f, (margins.x1 - margins.x0) / 2 - m);
        const float cellH = std::max(0.0f, (margins.y1 - margins.y0) / 2 - m);
        const bool picker = Shown(PVP_ITEM_PAGE_CHILD_PICKER);
        const bool shown5 = Shown(PVP_ITEM_PAGE_CHILD_UPGRADE1), shown6 = Shown(PVP_ITEM_PAGE_CHILD_UPGRADE2);
        const bool shown3 = Shown(PVP_ITEM_PAGE_CHILD_UPGRADE3);
        const unsigned n = (shown5 ? 1 : 0) + (shown6 ? 1 : 0) + (shown3 ? 1 : 0);
        // The height in params has no effect by itself: it counts only where
        // FRAME_MARGINS_INPUT_HEIGHT is added to the mask, as done for itemParams and in place.
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH, cellW, cellH, {}, {}};
        FrameMarginsParams itemParams = params;
        uint32_t itemPlace = FRAME_MARGINS_FILL_Y | FRAME_MARGINS_LEFT;
        if (picker || n == 3) {
            itemPlace = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
            itemParams.inputMask |= FRAME_MARGINS_INPUT_HEIGHT;
        }
        const float pickerH = picker ? cellH / 10 : 0;
        if (picker) {
            MathRect strip = {margins.x0, margins.y0, margins.x0 + cellW, margins.y0 + pickerH};
            FrameMarginsPlace(Child(PVP_ITEM_PAGE_CHILD_PICKER), PVP_CREATE_PLACE_FILL, &strip, nullptr);
            // With fewer than three upgrade lists the item list gives up the strip's height plus a
            // gap. With three it keeps its single cell, and the third upgrade list makes room for
            // the strip instead.
            if (n != 3) itemParams.height = std::max(0.0f, margins.y1 - margins.y0 - pickerH - m);
        }
        if (const uint32_t items = Child(PVP_ITEM_PAGE_CHILD_ITEMS)) {
            MathRect box = margins;
            FrameMarginsPlace(items, itemPlace, &box, &itemParams);
        }
        const uint32_t right = FRAME_MARGINS_RIGHT;
        // The box is taken by value so that each placement starts from the full margins, whatever
        // an earlier one did to its copy. Call it for shown children only, as it doesn't check the
        // child.
        auto place = [&](uint32_t code, uint32_t flags, bool fixedHeight, MathRect box, float h) {
            FrameMarginsParams p = params;
            p.height = h;
            if (fixedHeight) p.inputMask |= FRAME_MARGINS_INPUT_HEIGHT;
            FrameMarginsPlace(Child(code), flags, &box, &p);
        };
        // A lone upgrade list fills the whole right column; with two or three, the first one shown
        // gets the top cell at a fixed height. If only the second and third are shown, the second
        // goes to the top and the third to the bottom.
        const uint32_t first = n < 2 ? FRAME_MARGINS_FILL_Y | right : FRAME_MARGINS_TOP | right;
        if (shown5) place(PVP_ITEM_PAGE_CHILD_UPGRADE1, first, n >= 2, margins, cellH);
        if (shown6) {
            if (shown5)
                place(PVP_ITEM_PAGE_CHILD_UPGRADE2, FRAME_MARGINS_BOTTOM | right, true, margins, cellH);
            else
                place(PVP_ITEM_PAGE_CHILD_UPGRADE2, first, n >= 2, margins, cellH);
        }
        if (shown3) {
            if (shown5 && shown6) {
                MathRect box = margins;
                float h = cellH;
                if (picker) {
                    box.y0 = std::min(box.y0 + pickerH + m, box.y1);
                    h = std::max(0.0f, h - pickerH - m);
                }
                place(PVP_ITEM_PAGE_CHILD_UPGRADE3, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, true, box, h);
            } else if (shown5 || shown6) {
                place(PVP_ITEM_PAGE_CHILD_UPGRADE3, FRAME_MARGINS_BOTTOM | right, true, margins, cellH);
            } else {
                place(PVP_ITEM_PAGE_CHILD_UPGRADE3, FRAME_MARGINS_FILL_Y | right, false, margins, cellH);
            }
        }
    }

    // One past the last page, so it matches no real page until OnCreate has read the record.
    uint32_t m_page = PVP_ITEM_PAGES;
    uint32_t m_agent = 0;
};

// ---- Selection

uint32_t PvpShownChild(uint32_t frame, uint32_t code) {
    const uint32_t child = FrameGetChild(frame, code);
    return child && FrameIsShown(child) ? child : 0;
}

// A list's selection as the record takes it: the no-item row (0) and no selection (-1) both give 0.
uint32_t PvpChosen(uint32_t list) {
    const int32_t selection = PvpListSelection(list);
    return selection > 0 ? (uint32_t)selection : 0;
}

// Collects the choice from the children of any frame that uses the page's child codes. Hidden
// upgrade lists and a hidden picker count as no choice, because their old selection may not fit
// the current item. The upgrades keep their list's position, so there can be zeros between them;
// Create closes the gaps.
PvpItemPageSelection PvpSelectionOf(uint32_t frame) {
    PvpItemPageSelection s = {};
    s.pvpItem = PvpChosen(FrameGetChild(frame, PVP_ITEM_PAGE_CHILD_ITEMS));
    for (unsigned n = 0; n < 3; ++n)
        if (const uint32_t list = PvpShownChild(frame, PVP_ITEM_UPGRADE_LISTS[n].code))
            s.upgrades[n] = PvpChosen(list);
    if (const uint32_t picker = PvpShownChild(frame, PVP_ITEM_PAGE_CHILD_PICKER)) {
        // A picker without a selection leaves -1, which becomes dye 0 below.
        int32_t at = -1;
        FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, 0, &at);
        // Why: a value past the table's eight codes names no profession; it goes as none.
        s.dye = at >= 0 && at < (int32_t)PVP_ITEM_DYES ? PVP_ITEM_DYE_COLOURS[at] : 0;
    }
    return s;
}

// The panel class: its handler holds its frame id only.
class PvpPanel : public UiCtlHandler {};

// ---- Window

class PvpWindow : public UiCtlHandler {
public:
    // The order matters: the roster must exist before Agent can ask it, and the agent must be
    // known before the record is requested and the pages are made. For a character without the PvP
    // flag the window stays without children, and AnswerMsg then declines what it is sent.
    void OnCreate(uintptr_t) override {
        const PvpItemCalls& calls = PvpItemGetCalls();
        if (!calls.pvpCharacter()) return;
        if (const uint32_t roster = FrameCreate(frameId, PVP_ITEM_ROSTER_STYLE, PVP_ITEM_CREATE_CHILD_ROSTER,
                                                GmPosseRosterProc, 0, nullptr))
            FrameSetDepthLayer(roster, 1);
        const uint32_t agent = Agent();
        calls.requestPvpEquipment(PvpInventoryOf(agent));
        if (const uint32_t pages = FrameCreate(frameId, PVP_ITEM_PAGES_STYLE, PVP_ITEM_CREATE_CHILD_PAGES,
                                               UiCtlPageSkinProc, 0, nullptr)) {
            for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page) {
                // The page number is also given to the page control as the page code. Create
                // relies on this when it turns the current page's code into an equipment slot.
                const PvpItemPageCreate create = {agent, page};
                CtlPageAddPage(pages, {TextGet(PVP_ITEM_TAB_TEXTS[page]), 0, (int32_t)page, PvpItemPageProc,
                                       (uintptr_t)&create});
            }
        }
        // Off until both the unlocks and the equipment record are there, as the lists have nothing
        // reliable to offer before that.
        if (const uint32_t create =
                Button(PVP_ITEM_CREATE_CHILD_CREATE, PVP_ITEM_CREATE_STYLE, PVP_ITEM_CREATE_TEXT_CREATE))
            FrameEnable(create, 0);
        if (const uint32_t equip =
                Button(PVP_ITEM_CREATE_CHILD_EQUIP, PVP_ITEM_EQUIP_STYLE, PVP_ITEM_CREATE_TEXT_EQUIP)) {
            CtlBtnSetChecked(equip, 1);
            FrameEnable(equip, agent == PvpItemListGetCalls().controlledAgent() ? 1 : 0);
        }
        if (const uint32_t note = FrameCreate(frameId, PVP_ITEM_NOTE_STYLE, PVP_ITEM_CREATE_CHILD_NOTE,
                                              CtlTextProc, 0, nullptr)) {
            CtlTextSetText(note, TextGet(PVP_ITEM_CREATE_TEXT_NOTE));
            FrameShow(note, 0);
        }
        FrameSubscribeMsg(frameId, PVP_UI_UNLOCKS_READY);
        FrameSubscribeMsg(frameId, PVP_UI_EQUIPMENT_READY);
        // The subscriptions report only later arrivals. Unlocks that were loaded before the window
        // opened are picked up here, and UnlocksReady checks for the record in the same way.
        if (calls.unlocksReady()) UnlocksReady();
        SelectWeaponPage();
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        if (!Pages()) return false;
        switch (hdr->msgId) {
        case PVP_UI_UNLOCKS_READY:
            UnlocksReady();
            return true;
        case PVP_UI_EQUIPMENT_READY:
            // The record may arrive before the unlocks. Nothing is lost by leaving here, since
            // UnlocksReady asks for the record's state itself and then does the same work.
            if (!m_unlocksReady) return true;
            AllPages(PVP_ITEM_PAGE_MSG_SHOW_EQUIPPED, 0);
            if (const uint32_t create = Child(PVP_ITEM_CREATE_CHILD_CREATE)) FrameEnable(create, 1);
            // Must follow the refill of the pages, because it reads the current page's selected
            // item.
            UpdateEquipOption();
            return true;
        default:
            return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case PVP_ITEM_CREATE_CHILD_ROSTER:
            if (n.notifyId == GM_POSSE_ROSTER_NOTIFY_CHOSEN) AgentChosen((uint32_t)n.wparam);
            return;
        case PVP_ITEM_CREATE_CHILD_CREATE:
            if (n.notifyId == PVP_ITEM_NOTIFY_CLICK) Create(false);
            return;
        case PVP_ITEM_CREATE_CHILD_EQUIP:
            // Create turns the button off after sending; toggling the option makes a different
            // request possible, so the button is judged again.
            if (n.notifyId == PVP_ITEM_NOTIFY_CLICK) PvpItemCreateUpdateButton(frameId, m_unlocksReady);
            return;
        case PVP_ITEM_CREATE_CHILD_PAGES:
            PagesNotified(n);
            return;
        case PVP_ITEM_CREATE_CHILD_NOTICE:
            if (n.notifyId == DLG_MSG_RESULT_OK) PvpItemCreateUpdateButton(frameId, m_unlocksReady);
            return;
        case PVP_ITEM_CREATE_CHILD_CONFIRM:
            // The confirmed call skips the questions about the equipped item but reads the
            // selection anew, so what is sent is what the page shows when Yes is pressed.
            if (n.notifyId == DLG_MSG_RESULT_YES) Create(true);
            return;
        default:
            return;
        }
    }

    // Works inwards by using up the margins: the roster takes the top, the create button the
    // bottom, and the pages fill what is left, so they must come last.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float m = FrameGetTextHeight(frameId) / 2;
        MathRect margins = {0, 0, std::max(0.0f, layout.width), std::max(0.0f, layout.height)};
        if (const uint32_t roster = Child(PVP_ITEM_CREATE_CHILD_ROSTER))
            FrameMarginsPlace(roster, PVP_CREATE_PLACE_TOP, &margins, nullptr);
        FrameMarginsShrink(m, FRAME_MARGINS_TOP, &margins);
        // A copy taken before the create button uses up its row, so that the option or note on the
        // left shares that row with the button on the right.
        MathRect corner = margins;
        FrameMarginsShrink(m, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &corner);
        const uint32_t equip = Child(PVP_ITEM_CREATE_CHILD_EQUIP);
        const uint32_t option = equip && FrameIsShown(equip) ? equip : Child(PVP_ITEM_CREATE_CHILD_NOTE);
        if (option) FrameMarginsPlace(option, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &corner, nullptr);
        if (const uint32_t create = Child(PVP_ITEM_CREATE_CHILD_CREATE)) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, PVP_ITEM_BUTTON_MIN_WIDTH, 0, {}, {}};
            FrameMarginsPlace(create, PVP_CREATE_PLACE_BUTTON, &margins, &params);
        }
        if (const uint32_t pages = Pages())
            FrameMarginsPlace(pages, PVP_CREATE_PLACE_FILL, &margins, nullptr);
    }

    uint32_t UnlocksReadyFlag() const { return m_unlocksReady; }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Pages() const { return Child(PVP_ITEM_CREATE_CHILD_PAGES); }

    uint32_t Button(uint32_t code, uint32_t style, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, style, code, UiCtlBtnProc, 0, nullptr);
        if (button) CtlBtnSetText(button, TextGet(text));
        return button;
    }

    // The roster alone knows the chosen agent; without one the answer is 0.
    uint32_t Agent() const {
        uint32_t agent = 0;
        if (const uint32_t roster = Child(PVP_ITEM_CREATE_CHILD_ROSTER))
            FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_GET_AGENT, 0, &agent);
        return agent;
    }

    // The default of -1 equals no page number, so every page is sent the message. Pages without a
    // frame are skipped.
    void AllPages(unsigned msgId, uintptr_t value, int32_t except = -1) {
        const uint32_t pages = Pages();
        for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
            if ((int32_t)page != except)
                if (const uint32_t frame = CtlPageGetPageFrame(pages, (int32_t)page))
                    FrameSendMsg(frame, msgId, value, nullptr);
    }

    // The flag is set before the record is checked. If the record is still missing, the later
    // PVP_UI_EQUIPMENT_READY message finds the flag set and completes the work.
    void UnlocksReady() {
        m_unlocksReady = 1;
        if (!PvpItemGetCalls().pvpEquipmentReady(PvpInventoryOf(Agent()))) return;
        AllPages(PVP_ITEM_PAGE_MSG_SHOW_EQUIPPED, 0);
        if (const uint32_t create = Child(PVP_ITEM_CREATE_CHILD_CREATE)) FrameEnable(create, 1);
    }

    // Switches the window to another agent. The button update comes last and goes off if the new
    // agent's record isn't there yet; the message for its arrival then refills the pages and turns
    // the button on.
    void AgentChosen(uint32_t agent) {
        PvpItemGetCalls().requestPvpEquipment(PvpInventoryOf(agent));
        AllPages(PVP_ITEM_PAGE_MSG_SET_AGENT, agent);
        UpdateEquipOption();
        SelectWeaponPage();
        PvpItemCreateUpdateButton(frameId, m_unlocksReady);
    }

    // Opens the page that matches the agent's weapon. Slot 0 is tried first and slot 1 only if
    // that is empty. The first of pages 0 to 2 that takes the item's type wins; with both slots
    // empty, or a type none of them takes, the first armour page opens.
    void SelectWeaponPage() {
        const uint32_t pages = Pages();
        if (!pages) return;
        const uint32_t inventory = PvpInventoryOf(Agent());
        const PvpItemListCalls& list = PvpItemListGetCalls();
        uint32_t item = list.equipped(inventory, 0);
        if (!item) item = list.equipped(inventory, 1);
        uint32_t page = PVP_ITEM_WEAPON_PAGES;
        if (item) {
            const uint32_t type = PvpItemGetCalls().itemType(item);
            for (uint32_t p = 0; p < PVP_ITEM_WEAPON_PAGES; ++p)
                if (PvpItemPageHasItemType(p, type)) {
                    page = p;
                    break;
                }
        }
        CtlPageSelectPage(pages, (int32_t)page);
    }

    // Asks the current page each time. Without a page it sets *page to -1 and returns an empty
    // selection, so callers must check the page before using it as an index.
    PvpItemPageSelection CurrentSelection(int32_t* page) const {
        PvpItemPageSelection s = {};
        *page = Pages() ? CtlPageGetCurrentPage(Pages()) : -1;
        if (*page >= 0)
            if (const uint32_t frame = CtlPageGetPageFrame(Pages(), *page))
                FrameSendMsg(frame, PVP_ITEM_PAGE_MSG_GET_SELECTION, 0, &s);
        return s;
    }

    // The equip option is offered only to the controlled character with a real item row selected;
    // otherwise the note stands in its place. Hiding the option has a meaning for Create, which
    // then takes the request as one for the page's slot.
    void UpdateEquipOption() {
        int32_t page = -1;
        const PvpItemPageSelection s = CurrentSelection(&page);
        const bool option = Agent() == PvpItemListGetCalls().controlledAgent() && s.pvpItem;
        if (const uint32_t equip = Child(PVP_ITEM_CREATE_CHILD_EQUIP)) FrameShow(equip, option ? 1 : 0);
        if (const uint32_t note = Child(PVP_ITEM_CREATE_CHILD_NOTE)) FrameShow(note, option ? 0 : 1);
        FrameInvalidateLayout(frameId);
    }

    void PagesNotified(const FrameNotifyRecord& n) {
        if (n.notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY && n.wparam) {
            const CtlPageNotify& relayed = *(const CtlPageNotify*)n.wparam;
            if (relayed.notifyId == PVP_ITEM_PAGE_NOTIFY_DYE) {
                // Only the current page's dye is copied to the others. A page that reports a dye
                // because of this copy isn't the current one, so it can't start another round.
                if (relayed.pageCode == CtlPageGetCurrentPage(Pages()))
                    AllPages(PVP_ITEM_PAGE_MSG_SET_DYE, relayed.wparam, relayed.pageCode);
                return;
            }
            if (relayed.notifyId != PVP_ITEM_PAGE_NOTIFY_CHANGED) return;
        } else if (n.notifyId != CTL_PAGE_NOTIFY_SELECTED) {
            return;
        }
        UpdateEquipOption();
        PvpItemCreateUpdateButton(frameId, m_unlocksReady);
    }

    void Box(uint32_t code, uint32_t style, uint32_t text, uint32_t yes, uint32_t no) {
        // Replaces a box still open under the same code, so the child lookups and notifications
        // concern one box at a time.
        if (const uint32_t old = Child(code)) FrameDestroy(old);
        TArray<wchar> question;
        const uint32_t box = FrameCreate(frameId, style, code, UiCtlMsgBoxProc,
                                         (uintptr_t)TextGetInto(&question, text), nullptr);
        if (!box) return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        if (yes) FrameSendMsg(box, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(yes), nullptr);
        if (no) FrameSendMsg(box, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(no), nullptr);
    }

    // Sends the request, or opens a box and sends nothing. An equipped item without the
    // replaceable flag asks for confirmation, and Yes calls back here with confirmed set. One with
    // both flags gives a notice if an item is chosen, but lets the no-item row through.
    void Create(bool confirmed) {
        const uint32_t button = Child(PVP_ITEM_CREATE_CHILD_CREATE);
        // Why: a confirmation answered after the button went off would send a second request.
        if (!button || !FrameIsEnabled(button)) return;
        int32_t page = -1;
        const PvpItemPageSelection s = CurrentSelection(&page);
        if (page < 0) return;
        const uint32_t inventory = PvpInventoryOf(Agent());
        const uint32_t equip = Child(PVP_ITEM_CREATE_CHILD_EQUIP);
        // These values mean "create without equipping" and stand only when the option is shown and
        // unchecked. A missing, hidden or checked option uses the page's slot and a trailing value
        // of 0.
        uint32_t slot = PVP_ITEM_SLOT_NONE, trailing = PVP_ITEM_CREATE_TRAILING_UNEQUIPPED;
        if (!equip || !FrameIsShown(equip) || CtlBtnIsChecked(equip)) {
            slot = PvpItemPageSlot((uint32_t)page);
            trailing = 0;
            // Taking 0 for a confirmed call skips both questions, as if the slot were empty;
            // otherwise Yes would bring up the same box again.
            const uint32_t equipped = confirmed ? 0 : PvpItemListGetCalls().equipped(inventory, slot);
            if (equipped) {
                const uint32_t flags = PvpItemListGetCalls().itemFlags(equipped);
                if (!(flags & PVP_ITEM_FLAG_REPLACEABLE)) {
                    Box(PVP_ITEM_CREATE_CHILD_CONFIRM, PVP_ITEM_CONFIRM_STYLE, PVP_ITEM_CREATE_TEXT_CONFIRM,
                        PVP_ITEM_CREATE_TEXT_CREATE, TEXT_ID_NO);
                    return;
                }
                if ((flags & PVP_ITEM_FLAG_KEPT) && s.pvpItem) {
                    Box(PVP_ITEM_CREATE_CHILD_NOTICE, PVP_ITEM_NOTICE_STYLE, PVP_ITEM_CREATE_TEXT_NOTICE, 0,
                        0);
                    if (const uint32_t box = Child(PVP_ITEM_CREATE_CHILD_NOTICE))
                        FrameSendMsg(box, DLG_MSG_MSG_SET_OK_TEXT,
                                     (uintptr_t)TextGet(TEXT_ID_OK), nullptr);
                    return;
                }
            }
        }
        // The request takes a count and a packed array, so unused lists are squeezed out: choices
        // of 12, 0 and 30 become 12 and 30 with a count of 2.
        uint32_t upgrades[ITEM_UPGRADE_SLOTS] = {};
        unsigned count = 0;
        for (uint32_t id : s.upgrades)
            if (id && count < ITEM_UPGRADE_SLOTS) upgrades[count++] = id;
        PvpItemGetCalls().sendCreate(inventory, s.pvpItem, count, upgrades, s.dye, slot, trailing);
        // Prevents the same request from going out twice. PvpItemCreateUpdateButton turns it on
        // again after a new choice, another page or agent, or a click on the option.
        FrameEnable(button, 0);
    }

    // Goes from 0 to 1 once and is never cleared, so an agent change waits only for the new
    // equipment record.
    uint32_t m_unlocksReady = 0;
};

} // namespace

// Stands in for the item type when a record entry names a slot but no PvP item. Slots 2 to 6 have
// a type; others, 0 and 1 included, give PVP_ITEM_TYPE_ANY.
uint32_t PvpItemDefaultType(uint32_t slot) {
    switch (slot) {
    case 2:
        return 7;
    case 3:
        return 19;
    case 4:
        return 16;
    case 5:
        return 4;
    case 6:
        return 13;
    default:
        return PVP_ITEM_TYPE_ANY;
    }
}

// The controlled character and heroes keep their profession in different places. Agent 0 goes to
// the hero lookup even if no agent is controlled, so that 0 == 0 doesn't pass for a match.
uint32_t PvpItemCreateGetProfession(uint32_t agent) {
    if (agent && agent == PvpItemListGetCalls().controlledAgent())
        return PvpItemGetCalls().primaryProfession(agent);
    return PvpItemGetCalls().heroProfession(agent);
}

// The one rule for the button outside the ready messages: unlocks loaded and the record there for
// the agent the roster now shows. The agent is read from the panel's own roster, so callers
// needn't pass it.
void PvpItemCreateUpdateButton(uint32_t panel, uint32_t ready) {
    const uint32_t button = FrameGetChild(panel, PVP_ITEM_CREATE_CHILD_CREATE);
    if (!button) return;
    uint32_t agent = 0;
    if (const uint32_t roster = FrameGetChild(panel, PVP_ITEM_CREATE_CHILD_ROSTER))
        FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_GET_AGENT, 0, &agent);
    const bool on = ready && PvpItemGetCalls().pvpEquipmentReady(PvpInventoryOf(agent));
    FrameEnable(button, on ? 1 : 0);
}

int32_t PvpItemCreatePanelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PvpPanel>::Proc(hdr, msg, result);
}

// Keeps no state and works on the children of the frame in the header, which is why
// PvpItemPageProc can call it directly for a page. A null result is accepted and the message still
// counts as handled.
int32_t PvpItemCreateSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId != PVP_ITEM_PAGE_MSG_GET_SELECTION) return FrameCallBaseProc(hdr, msg, result);
    if (result) *(PvpItemPageSelection*)result = PvpSelectionOf(hdr->frameId);
    return 0;
}

int32_t PvpItemCreate(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PvpWindow>::Proc(hdr, msg, result);
}

int32_t PvpItemPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The page's choice is the selection class's rule over the page's own children.
    if (hdr->msgId == PVP_ITEM_PAGE_MSG_GET_SELECTION) return PvpItemCreateSelectionProc(hdr, msg, result);
    return UiCtlInstance<PvpPage>::Proc(hdr, msg, result);
}
