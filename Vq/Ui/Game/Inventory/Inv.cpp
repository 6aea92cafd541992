// Inv.cpp: the inventory window: its children, the open bag, the remembered bag, bag keys, the host's
// messages, the bag broadcasts, the desktop and mobile layouts and the mobile tooltip hosting.
#include "Vq/Ui/Game/Inventory/Inv.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmPosseRoster.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"
#include "Vq/Ui/Game/Inventory/InvBags.h"
#include "Vq/Ui/Game/Inventory/InvEquipment.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t INV_CHILD_STYLE = 0x300;
constexpr uint32_t INV_DIVIDER_STYLE_MOBILE = 0x4300;
constexpr uint32_t INV_TIP_STYLE = 0x100;
constexpr uint32_t INV_GOLD_STYLE = 0x9000;
// One past the last slot, so it equals no real bag and the bound check in Select turns it away
// too.
constexpr uint32_t INV_BAG_NONE = ITEM_BAG_SLOTS;
constexpr uint32_t INV_BAG_PACK = 4;
// The preference holds slot + 1, so this is INV_BAG_NONE in stored form. A stored 0 also counts as
// no bag.
constexpr uint32_t INV_BAG_PREF_NONE = ITEM_BAG_SLOTS + 1;
constexpr uint32_t INV_BAG_REMEMBERED_LAST = 4; // the preference's row holds bag slots 0-4 only
// Keys 178 to 181 stand for slots 0 to 3; slot 4 has no key here.
constexpr uint32_t INV_KEY_FIRST = 178, INV_KEY_LAST = 181;
constexpr uint32_t INV_KEY_FLAGS = 4;
constexpr uint32_t INV_ROSTER_MSG_AGENT = GM_POSSE_ROSTER_MSG_GET_AGENT;
constexpr uint32_t INV_EQUIPMENT_MSG_AGENT = INV_EQUIP_MSG_SET_AGENT;
constexpr unsigned INV_CHILD_NOTIFY_7 = 7, INV_CHILD_NOTIFY_8 = 8;
constexpr uint32_t INV_TEXT_TITLE = 849, INV_TEXT_TITLE_AGENT = 51772;
constexpr float INV_GAP_ROSTER = 2, INV_GAP_STRIP = 5, INV_GAP_PANE = 8, INV_GOLD_HEIGHT = 24;
constexpr uint32_t INV_TIP_TEXT_FLAGS = 255;
constexpr unsigned INV_INTERACTION_BUTTONS = 3;
constexpr uint32_t INV_INTERACTION_TEXT = 3;
constexpr uint32_t INV_INTERACTION_STYLE = 0x40000;

// Accepts the codes InvPaneCode gives to real slots: 0 to 4 directly, the others from
// INV_CHILD_PANE_OTHER up. The two must change together, or OnNotify misses a pane's
// notifications.
bool InvIsPaneCode(uint32_t code) {
    return code <= INV_BAG_PACK || (code >= INV_CHILD_PANE_OTHER && code < INV_CHILD_PANE_OTHER + ITEM_BAG_SLOTS);
}

uint32_t InvCreateEquipmentPane(uint32_t window) {
    return FrameCreate(window, INV_CHILD_STYLE, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
}
uint32_t InvCreateRoster(uint32_t window) {
    return FrameCreate(window, INV_CHILD_STYLE, INV_CHILD_ROSTER, GmPosseRosterProc, 0, nullptr);
}

// Keeps at most one bag open, in m_openBag, with its pane as a child under InvPaneCode. Keys,
// strip clicks and hovers, host messages and the stored preference all end in Select, which
// toggles: given the open bag, it closes it. Callers that want a bag to stay open compare with
// m_openBag first. Panes hidden by a hover can exist beside the open one. In the mobile HUD the
// window also hosts item tooltips.
class Inventory : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // A non-zero first word in the record sets the flag, and a missing record leaves it false.
        // With it set, bag keys and strip clicks are ignored.
        m_companion = record && *(const uintptr_t*)record != 0;
        const InvCalls& calls = InvCallsGet();
        m_mobile = calls.mobileHud();
        FrameSetGamepadFlags(frameId, 0, 8);
        FrameSetMouseMask(frameId, FRAME_MOUSE_DRAG, 0);
        // The strip has to exist before the Select calls below, which send it the highlight.
        FrameCreate(frameId, INV_CHILD_STYLE, INV_CHILD_BAGS, InvBagsProc, 0, nullptr);
        // Measured once, here; LayoutMobile scales from this size. If creation fails the size
        // stays zero and the scale falls back to 1.
        if (const uint32_t equipment = InvCreateEquipmentPane(frameId)) FrameGetPreferredSize(&m_equipmentSize, equipment);
        FrameCreate(frameId, m_mobile ? INV_DIVIDER_STYLE_MOBILE : INV_CHILD_STYLE, INV_CHILD_DIVIDER, UiCtlDividerProc,
                    0, nullptr);
        InvCreateRoster(frameId);
        if (m_mobile) {
            FrameCreate(frameId, INV_TIP_STYLE, INV_CHILD_TIP, nullptr, 0, nullptr);
            FrameCreate(frameId, INV_CHILD_STYLE, INV_CHILD_INTERACTIONS, InvItemInteractionsProc, 0, nullptr);
            if (const uint32_t gold = FrameCreate(frameId, INV_GOLD_STYLE, INV_CHILD_GOLD, GmGoldProc, 0, nullptr))
                FrameAddClass(gold, UiFrameBorderProc, 0);
        }
        // A stored 3 means slot 2. Comparing with m_openBag keeps Select from closing a bag that
        // is already open. When nothing is stored, a window whose host says yes to the companion
        // query opens the pack.
        const uint32_t remembered = calls.prefValue(INV_PREF_BAG);
        if (remembered && remembered != INV_BAG_PREF_NONE) {
            if (!QueryCompanion() && m_openBag != remembered - 1) Select(remembered - 1);
        } else if (QueryCompanion() && m_openBag != INV_BAG_PACK) {
            Select(INV_BAG_PACK);
        }
        if (const uint32_t strip = FrameGetChild(frameId, INV_CHILD_BAGS)) FrameGetPreferredSize(&m_stripSize, strip);
        // Stays 0 when there is no roster or it writes nothing, and SetAgent then uses the plain
        // title.
        uint32_t agent = 0;
        if (const uint32_t roster = FrameGetChild(frameId, INV_CHILD_ROSTER))
            FrameSendMsg(roster, INV_ROSTER_MSG_AGENT, 0, &agent);
        SetAgent(agent);
        for (uint32_t key = INV_KEY_FIRST; key <= INV_KEY_LAST; ++key) FrameRegisterKey(frameId, key, INV_KEY_FLAGS);
        FrameSubscribeMsg(frameId, UI_MSG_BAGS_SWAPPED);
        FrameSubscribeMsg(frameId, UI_MSG_BAG_REMOVED);
        if (m_mobile) {
            FrameSubscribeMsg(frameId, FRAME_MSG_TOOLTIP_QUERY);
            FrameSubscribeMsg(frameId, UI_MSG_ITEM_TOOLTIP_SHOWN);
        }
    }

    void OnKeyDown(uintptr_t record) override {
        if (m_companion || !record) return;
        const uint32_t key = *(const uint32_t*)record;
        if (key < INV_KEY_FIRST || key > INV_KEY_LAST) return;
        // Key 180 becomes slot 2. A slot without a bag is dropped before the host is told
        // anything.
        const uint32_t bag = key - INV_KEY_FIRST;
        if (!InvCallsGet().bagItemId((int32_t)bag)) return;
        FrameNotify(frameId, INV_NOTIFY_BAG_PICKED, 0, 0);
        if (FrameIsValid(frameId) && m_openBag != bag) Select(bag);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (InvIsPaneCode(notify.childCode)) {
            if (notify.notifyId == INV_BAG_NOTIFY_DRAG_ENDED) DestroyOtherPanes();
            if (notify.notifyId == INV_BAG_NOTIFY_RESIZED) FrameInvalidateSize(frameId);
            return;
        }
        switch (notify.childCode) {
        case INV_CHILD_BAGS: StripNotify(notify); break;
        case INV_CHILD_EQUIPMENT:
            if (notify.notifyId == INV_CHILD_NOTIFY_7) FrameNotify(frameId, INV_NOTIFY_CONFIG_EQUIP_SETS, 0, 0);
            if (notify.notifyId == INV_CHILD_NOTIFY_8) FrameNotify(frameId, INV_NOTIFY_PVP_ITEM, 0, 0);
            break;
        case INV_CHILD_ROSTER:
            if (notify.notifyId == INV_CHILD_NOTIFY_7) SetAgent((uint32_t)notify.wparam);
            break;
        default: break;
        }
    }

    // The gamepad cursor goes into the open bag's pane, or into the bags strip when no bag is open.
    void OnGamepadTarget(uintptr_t, void* result) override {
        if (!result) return;
        const uint32_t pane = m_openBag != INV_BAG_NONE ? FrameGetChild(frameId, InvPaneCode(m_openBag)) : 0;
        ((FrameGamepadTarget*)result)->frameId = pane ? pane : FrameGetChild(frameId, INV_CHILD_BAGS);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (m_mobile)
            LayoutMobile(layout.width, layout.height);
        else
            LayoutDesktop(layout.width, layout.height);
    }

    // Width is the widest child's, height the sum; a missing or hidden child adds neither height
    // nor gap. Heights of 40 for the roster, 4 for the divider, 300 for the equipment, 50 for the
    // strip and 120 for an open pane give 42 + 4 + 305 + 50 + 128 = 529. The pane's gap is the one
    // above it, as in LayoutDesktop.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        MathVec2 size = {0, 0};
        const auto add = [&](uint32_t code, float gap) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child)) return;
            MathVec2 preferred;
            FrameGetPreferredSize(&preferred, child);
            size.x = std::max(size.x, preferred.x);
            size.y += preferred.y + gap;
        };
        add(INV_CHILD_ROSTER, INV_GAP_ROSTER);
        add(INV_CHILD_DIVIDER, 0);
        add(INV_CHILD_EQUIPMENT, INV_GAP_STRIP);
        add(INV_CHILD_BAGS, 0);
        if (m_openBag != INV_BAG_NONE) add(InvPaneCode(m_openBag), INV_GAP_PANE);
        *measure.result = size;
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case INV_MSG_SHOW_LAST_BAG:
            if (m_openBag != INV_BAG_NONE && m_openBag != INV_BAG_PACK) {
                // The first call closes the open bag by toggling it, the second opens the pack. If
                // the pack is already open neither runs, since Select would close it.
                Select(m_openBag);
                Select(INV_BAG_PACK);
            }
            return true;
        case INV_MSG_RESTORE_BAG: {
            const uint32_t remembered = InvCallsGet().prefValue(INV_PREF_BAG);
            if (remembered && remembered != INV_BAG_PREF_NONE && remembered - 1 != m_openBag) Select(remembered - 1);
            return true;
        }
        case INV_MSG_OPEN_BAG:
            // Asking for the bag that is already open leaves it open; INV_MSG_TOGGLE_BAG lacks
            // this compare and closes it.
            if (!QueryCompanion() && m_openBag != (uint32_t)msg) Select((uint32_t)msg);
            return true;
        case INV_MSG_TOGGLE_BAG:
            if (!QueryCompanion()) Select((uint32_t)msg);
            return true;
        case INV_MSG_GET_OPEN_BAG:
            if (result) *(uint32_t*)result = m_openBag;
            *answer = (int32_t)m_openBag;
            return true;
        case UI_MSG_BAGS_SWAPPED:
            if (msg) {
                // The open slot now holds something else, so its pane is closed and the bag is not
                // followed to its new slot: with 1 open, swapping 1 and 3 leaves none open.
                const ItemUiBagsSwapped& swapped = *(const ItemUiBagsSwapped*)msg;
                if (m_openBag != INV_BAG_NONE && (m_openBag == swapped.first || m_openBag == swapped.second))
                    Select(m_openBag);
            }
            return true;
        case UI_MSG_BAG_REMOVED:
            if (msg && m_openBag != INV_BAG_NONE && ((const ItemUiBagSlot*)msg)->bagSlot == m_openBag)
                Select(m_openBag);
            return true;
        case UI_MSG_ITEM_TOOLTIP_SHOWN:
            if (msg) TooltipShown(((const uint32_t*)msg)[0], ((const uint32_t*)msg)[1]);
            return true;
        default: return false;
        }
    }

    // FRAME_MSG_DRAG_QUERY: storage gold only.
    void DragQuery(const FrameMsgDrag& drag) {
        if (drag.value == MOUSE_OP_DRAG_STORAGE_GOLD && drag.acceptWord) *drag.acceptWord = INV_ACCEPT_STORAGE_GOLD;
    }

    // FRAME_MSG_TOOLTIP_QUERY in the mobile HUD: the window shows the tooltip itself.
    void TooltipQuery(const FrameMsgTooltipQuery& query) {
        if (!m_mobile || !query.createParam) return;
        const uint32_t parent = FrameGetParent(frameId);
        // Takes tooltips from frames under this window's parent, so those of sibling windows land
        // here too. Without a parent the test is skipped.
        if (parent && !FrameIsAncestor(parent, query.ownerId)) return;
        if (const uint32_t tip = FrameGetChild(frameId, INV_CHILD_TIP)) FrameDestroy(tip);
        // UINT32_MAX says that no item is chosen, on which InvItemInteractions hides its buttons.
        // This window's own TooltipShown drops the message because the frame is its own.
        const uint32_t shown[2] = {frameId, UINT32_MAX};
        FrameBroadcastMsg(UI_MSG_ITEM_TOOLTIP_SHOWN, (uintptr_t)shown, nullptr);
        FrameCreate(frameId, INV_TIP_STYLE, INV_CHILD_TIP, query.frameProc, query.createParam, nullptr);
        if (query.cancel) *query.cancel = 1;
        FrameInvalidateLayout(frameId);
    }

private:
    // Asks the host each time instead of reading m_companion. The host may answer through the
    // pointer or by its return value; either counts.
    bool QueryCompanion() {
        uint32_t answer = 0;
        const int32_t returned = FrameNotify(frameId, INV_NOTIFY_QUERY_COMPANION, 0, (uintptr_t)&answer);
        return answer || returned;
    }

    // Selecting a bag: the open pane goes; the same bag or a slot without a bag leaves none open.
    void Select(uint32_t bag) {
        const InvCalls& calls = InvCallsGet();
        if (m_openBag != INV_BAG_NONE)
            if (const uint32_t pane = FrameGetChild(frameId, InvPaneCode(m_openBag))) FrameDestroy(pane);
        const uint32_t strip = FrameGetChild(frameId, INV_CHILD_BAGS);
        // Why: the slot comes from messages and keys; one past the inventory's bag slots opens nothing.
        if (bag == m_openBag || bag >= ITEM_BAG_SLOTS || !calls.bagItemId((int32_t)bag)) {
            m_openBag = INV_BAG_NONE;
            if (strip) FrameSendMsg(strip, INV_BAGS_MSG_HIGHLIGHT, INV_BAG_NONE, nullptr);
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
            return;
        }
        m_openBag = bag;
        if (strip) FrameSendMsg(strip, INV_BAGS_MSG_HIGHLIGHT, bag, nullptr);
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
        const uint32_t code = InvPaneCode(bag);
        // A pane hidden by an earlier hover is shown again, which avoids a second child under the
        // same code.
        if (const uint32_t hidden = FrameGetChild(frameId, code))
            FrameShow(hidden, 1);
        else
            FrameCreate(frameId, INV_CHILD_STYLE, code, InvBagProc, bag, nullptr);
        // The id is copied because the host may destroy this window while it handles the
        // notification; after that only locals are used until FrameIsValid has confirmed the
        // frame.
        const uint32_t frame = frameId;
        FrameNotify(frame, INV_NOTIFY_BAG_OPENED, bag, 0);
        // Why: the preference's row takes bag slots 0-4 only; another slot opens without being remembered.
        if (FrameIsValid(frame) && bag <= INV_BAG_REMEMBERED_LAST) calls.setPrefValue(INV_PREF_BAG, bag + 1);
    }

    // With no bag open every pane goes, since INV_BAG_NONE matches no slot. Run at the end of a
    // drag, when panes hidden by hovering over other bags need not be kept any longer.
    void DestroyOtherPanes() {
        for (uint32_t bag = 0; bag < ITEM_BAG_SLOTS; ++bag)
            if (bag != m_openBag)
                if (const uint32_t pane = FrameGetChild(frameId, InvPaneCode(bag))) FrameDestroy(pane);
    }

    void StripNotify(const FrameNotifyRecord& notify) {
        const uint32_t bag = (uint32_t)notify.wparam;
        if (notify.notifyId == INV_BAGS_NOTIFY_CLICKED) {
            if (m_companion) return;
            const uint32_t frame = frameId;
            // The pack is picked without this notification. m_openBag is compared after it, so a
            // change the host makes meanwhile is taken into account.
            if (bag != INV_BAG_PACK) FrameNotify(frame, INV_NOTIFY_BAG_PICKED, 0, 0);
            if (FrameIsValid(frame) && bag != m_openBag) Select(bag);
        } else if (notify.notifyId == INV_BAGS_NOTIFY_HOVERED) {
            // Tested before anything is hidden, because for an empty or out-of-range slot Select
            // would leave no bag open.
            if (bag == m_openBag || bag >= ITEM_BAG_SLOTS || !InvCallsGet().bagItemId((int32_t)bag)) return;
            if (QueryCompanion()) return;
            // The open pane stays as a hidden child; a later selection or a pane's drag end removes it.
            if (m_openBag != INV_BAG_NONE)
                if (const uint32_t pane = FrameGetChild(frameId, InvPaneCode(m_openBag))) FrameShow(pane, 0);
            // Cleared before Select, which would otherwise destroy the pane just hidden. With 1
            // open, hovering 3 hides pane 1 and creates pane 3; hovering 1 again hides pane 3 and
            // shows the old pane 1.
            m_openBag = INV_BAG_NONE;
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
            Select(bag);
        }
    }

    void SetAgent(uint32_t agent) {
        if (const uint32_t equipment = FrameGetChild(frameId, INV_CHILD_EQUIPMENT))
            FrameSendMsg(equipment, INV_EQUIPMENT_MSG_AGENT, agent, nullptr);
        if (!agent) {
            FrameSetTitle(frameId, TextGet(INV_TEXT_TITLE));
            return;
        }
        const wchar* name = InvCallsGet().agentName(agent);
        TArray<wchar> title, window;
        const wchar* windowText = TextGet(INV_TEXT_TITLE);
        window.Add(windowText, StrLen(windowText) + 1);
        const bool coded = name && name[0];
        // The + 1 selects the second parameter: a coded segment when the agent has a name, an
        // empty plain string when it has none. The 0 ends the list.
        const TextArg args[] = {TEXT_PARAM_SEGMENT1, window.Ptr(), coded ? TEXT_PARAM_SEGMENT1 + 1 : TEXT_PARAM_STR1 + 1,
                                coded ? name : u"", 0u};
        FrameSetTitle(frameId, TextFormatIntoList(&title, INV_TEXT_TITLE_AGENT, args));
    }

    void TooltipShown(uint32_t frame, uint32_t item) {
        const uint32_t tip = FrameGetChild(frameId, INV_CHILD_TIP);
        // Drops the window's own broadcast from TooltipQuery, the two values that mean no item,
        // and the hosted tip's own announcement. Acting on the last would destroy the tip that has
        // just appeared.
        if (frame == frameId || !item || item == UINT32_MAX || (tip && frame == tip)) return;
        if (tip) FrameDestroy(tip);
        const GmTipItemCreate create = {item, INV_TIP_TEXT_FLAGS};
        FrameCreate(frameId, INV_TIP_STYLE, INV_CHILD_TIP, GmTipItemProc, (uintptr_t)&create, nullptr);
        FrameInvalidateLayout(frameId);
    }

    // The roster is left out, so a wide roster does not widen the desktop column. Hidden children
    // do not count, and with none shown the result is 0.
    float WidestColumn() const {
        float widest = 0;
        for (uint32_t code = INV_CHILD_BAGS - 1; code < INV_CHILD_PANE_OTHER + ITEM_BAG_SLOTS; ++code) {
            if (code == INV_CHILD_ROSTER) continue;
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child)) continue;
            MathVec2 preferred;
            FrameGetPreferredSize(&preferred, child);
            widest = std::max(widest, preferred.x);
        }
        return widest;
    }

    // The CONSUME flags cut the placed child's space from margins, so the next call starts where
    // this one ended; a missing child takes nothing.
    void Place(uint32_t code, uint32_t flags, MathRect* margins, FrameMarginsParams* params = nullptr) {
        if (const uint32_t child = FrameGetChild(frameId, code)) FrameMarginsPlace(child, flags, margins, params);
    }

    void LayoutDesktop(float width, float height) {
        // A widest child of 240 in a window 300 wide gives a column of 240 at the left edge; in a
        // window 200 wide the column is cut to 200.
        const float column = std::min(width, WidestColumn());
        MathRect margins = {0, 0, column, height};
        constexpr uint32_t TOP_CENTRED = FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_Y;
        constexpr uint32_t TOP_FULL = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
        Place(INV_CHILD_ROSTER, TOP_CENTRED, &margins);
        FrameMarginsShrink(INV_GAP_ROSTER, FRAME_MARGINS_TOP, &margins);
        Place(INV_CHILD_DIVIDER, TOP_FULL, &margins);
        Place(INV_CHILD_EQUIPMENT, TOP_FULL, &margins);
        FrameMarginsShrink(INV_GAP_STRIP, FRAME_MARGINS_TOP, &margins);
        Place(INV_CHILD_BAGS, TOP_FULL, &margins);
        if (m_openBag == INV_BAG_NONE) return;
        FrameMarginsShrink(INV_GAP_PANE, FRAME_MARGINS_TOP, &margins);
        Place(InvPaneCode(m_openBag), TOP_CENTRED, &margins);
    }

    // Roster, divider and equipment stand at the left, the strip at the lower right with the open
    // bag above it, and tooltip, interactions and gold in between. Equipment and strip are scaled
    // by the window's height over the equipment's preferred height: 200 x 400 preferred in a
    // window 600 high gives scale 1.5 and a pane 300 wide.
    void LayoutMobile(float width, float height) {
        const float scale = m_equipmentSize.y > 0 ? height / m_equipmentSize.y : 1;
        MathRect margins = {0, 0, width, height};
        constexpr uint32_t LEFT_FULL = FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_Y | FRAME_MARGINS_CONSUME_X;
        Place(INV_CHILD_ROSTER, LEFT_FULL, &margins);
        FrameMarginsShrink(INV_GAP_ROSTER, FRAME_MARGINS_LEFT, &margins);
        Place(INV_CHILD_DIVIDER, LEFT_FULL, &margins);
        FrameMarginsShrink(INV_GAP_ROSTER, FRAME_MARGINS_LEFT, &margins);
        MathRect equipment = {margins.x0, margins.y0, std::min(margins.x1, margins.x0 + scale * m_equipmentSize.x),
                              margins.y1};
        Place(INV_CHILD_EQUIPMENT, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &equipment);
        // In a window of 1000 x 600 at scale 1.5, a strip preferring 80 x 120 takes 120 x 180. So
        // right is 880, and after the gap the strip spans 885 to 1000 across and 420 to 600 down.
        // The max keeps the column from starting left of the equipment's left edge.
        const float right = std::max(margins.x0, width - scale * m_stripSize.x);
        MathRect column = {right, 0, width, height};
        FrameMarginsShrink(INV_GAP_STRIP, FRAME_MARGINS_LEFT, &column);
        MathRect strip = {column.x0, std::max(column.y0, column.y1 - scale * m_stripSize.y), column.x1, column.y1};
        Place(INV_CHILD_BAGS, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &strip);
        if (m_openBag != INV_BAG_NONE) {
            column.y1 = strip.y0;
            FrameMarginsShrink(INV_GAP_PANE, FRAME_MARGINS_TOP, &column);
            Place(InvPaneCode(m_openBag), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &column);
        }
        // The min keeps the middle from getting a negative width when the equipment reaches into
        // the right column.
        MathRect middle = {std::min(right, equipment.x1 + INV_GAP_STRIP), 0, right, height};
        // Not done through Place alone, so that a hidden tooltip takes neither space nor gap. Half
        // the window's height goes in as its input height.
        if (const uint32_t tip = FrameGetChild(frameId, INV_CHILD_TIP); tip && FrameIsShown(tip)) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_HEIGHT, 0, height / 2, {0, 0}, {0, 0}};
            FrameMarginsPlace(tip, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &middle, &params);
            FrameMarginsShrink(INV_GAP_STRIP, FRAME_MARGINS_TOP, &middle);
        }
        if (const uint32_t gold = FrameGetChild(frameId, INV_CHILD_GOLD); gold && FrameIsShown(gold)) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_MAX_HEIGHT, 0, INV_GOLD_HEIGHT, {0, 0}, {0, 0}};
            FrameMarginsPlace(gold, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &middle,
                              &params);
            FrameMarginsShrink(INV_GAP_STRIP, FRAME_MARGINS_BOTTOM, &middle);
        }
        // Comes last because it fills what the tooltip and the gold have left.
        Place(INV_CHILD_INTERACTIONS, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &middle);
    }

    bool m_companion = false;
    bool m_mobile = false;
    uint32_t m_openBag = INV_BAG_NONE;
    MathVec2 m_equipmentSize = {0, 0};
    MathVec2 m_stripSize = {0, 0};
};

// Three buttons for the item of the tooltip shown last. The broadcast stores the item and asks for
// a layout, and OnLayout then shows or hides the buttons.
class InvItemInteractions : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        for (uint32_t code = 0; code < INV_INTERACTION_BUTTONS; ++code)
            if (const uint32_t button = FrameCreate(frameId, INV_INTERACTION_STYLE, code, UiCtlBtnProc, 0, nullptr))
                FrameSetTitle(button, TextGet(INV_INTERACTION_TEXT));
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_UPDATED);
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_TOOLTIP_SHOWN);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (layout.width <= 0) return;
        // At 200 wide the inset is 4 on each side, leaving 4 to 196; at 100 or less there is none.
        const float inset = layout.width > 100 ? layout.width * 0.02f : 0;
        MathRect margins = {inset, 0, layout.width - inset, layout.height};
        constexpr float GAPS[INV_INTERACTION_BUTTONS] = {0, 5, 10};
        for (uint32_t code = 0; code < INV_INTERACTION_BUTTONS; ++code) {
            const uint32_t button = FrameGetChild(frameId, code);
            if (!button) continue;
            FrameShow(button, m_selected != UINT32_MAX ? 1 : 0);
            // The gap follows the previous button, so 5 lies between the first two and 10 between
            // the last two.
            if (GAPS[code] > 0) FrameMarginsShrink(GAPS[code], FRAME_MARGINS_TOP, &margins);
            FrameMarginsPlace(button, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                              nullptr);
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == UI_MSG_ITEM_TOOLTIP_SHOWN) {
            // UINT32_MAX, which Inventory::TooltipQuery broadcasts, hides the buttons at the next
            // layout. A null message keeps the current choice.
            if (msg) m_selected = ((const uint32_t*)msg)[1];
            FrameInvalidateLayout(frameId);
            return true;
        }
        return hdr->msgId == UI_MSG_ITEM_UPDATED;
    }

private:
    uint32_t m_selected = UINT32_MAX;
};

} // namespace

// Slot 2 gives code 2, slot 6 gives INV_CHILD_PANE_OTHER + 6. The slot is not checked, so callers
// rule out INV_BAG_NONE first.
uint32_t InvPaneCode(uint32_t bagSlot) {
    return bagSlot <= INV_BAG_PACK ? bagSlot : INV_CHILD_PANE_OTHER + bagSlot;
}

int32_t InventoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Both queries need a live handler instance and a record; when either is missing the message
    // takes the ordinary path below.
    if (hdr->param && *hdr->param && msg) {
        if (hdr->msgId == FRAME_MSG_DRAG_QUERY) {
            UiCtlInstance<Inventory>::Get(hdr)->DragQuery(*(const FrameMsgDrag*)msg);
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_TOOLTIP_QUERY) {
            UiCtlInstance<Inventory>::Get(hdr)->TooltipQuery(*(const FrameMsgTooltipQuery*)msg);
            return 0;
        }
    }
    return UiCtlInstance<Inventory>::Proc(hdr, msg, result);
}

int32_t InvItemInteractionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvItemInteractions>::Proc(hdr, msg, result);
}
