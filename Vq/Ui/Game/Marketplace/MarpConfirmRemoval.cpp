// MarpConfirmRemoval.cpp: the confirm-removal dialog: its text by reason, the two buttons, the answer to the
// parent and the context the caller keeps in it (MarpConfirmRemoval.h).
#include "Vq/Ui/Game/Marketplace/MarpConfirmRemoval.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <memory>

namespace {

// Builds the dialog that asks whether an item should really go, and reports the answer without
// touching the item. MarpConfirmRemovalCreateDialog checks the request and creates the frame;
// OnCreate then copies the parameter, makes the children and fills in the text for the reason. A
// button or a close sends one notification to the parent with the target item. Until the frame
// goes, the caller can store an agent and a slot in it and read them back by message.
constexpr uint32_t MARP_CLASS_STYLE = 0x30;
constexpr uint32_t MARP_CONFIRM_STYLE = 0x44300, MARP_CANCEL_STYLE = 0x42300, MARP_TEXT_STYLE = 0x300;
constexpr unsigned MARP_TEXT_CONFIRM = 32;
constexpr uint32_t MARP_TEXT_ITEM_NAME = 247;
constexpr float MARP_BUTTON_GAP = 16;

// Why reason 1 shows 78775: it has no text of its own, and the general removal question fits it.
constexpr uint32_t s_marpReasonTexts[MARKETPLACE_CONFIRM_REMOVAL_REASONS] = {
    78775, 78775, 79421, 78776, 78777, 78778, 78779, 78779, 78779, 78779};

const MarpConfirmCalls* s_marpCalls;

// Item names go through this table so that a test can replace the lookup; the real table serves
// whenever no replacement is set.
const MarpConfirmCalls& MarpCalls() {
    static const MarpConfirmCalls real = {[](uint32_t item) -> const wchar* {
        // Why checked: the item module asserts on an item it holds no details of.
        if (!ItemCliHasDetails(item)) return nullptr;
        // Starts null so that a lookup that delivers nothing ends in OnCreate's branch for an item
        // without a name.
        const wchar* name = nullptr;
        ItemCliGetText(item, MARP_TEXT_ITEM_NAME, 0, 0, &name, nullptr);
        return name;
    }};
    return s_marpCalls ? *s_marpCalls : real;
}

// One handler holds the state of one dialog: its own copy of the create parameter and the two
// optional context values. The parent learns the outcome only through FrameNotify.
class MarpConfirmRemoval : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        // The bits are added with OR, so the style already in the record is kept.
        if (record->style) *record->style |= MARP_CLASS_STYLE;
    }

    void OnCreate(uintptr_t record) override {
        // The record's first field holds the pointer given to FrameCreate, hence the two steps to
        // reach the parameter.
        const MarpConfirmRemovalCreate* create = (const MarpConfirmRemovalCreate*)*(const uintptr_t*)record;
        // Copied because later notifications and messages still need the item after the caller's
        // structure is gone. Without a parameter m_create stays all zero.
        if (create) m_create = *create;
        const uint32_t confirm =
            FrameCreate(frameId, MARP_CONFIRM_STYLE, MARP_CONFIRM_CHILD_CONFIRM, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(confirm, TextGet(MARP_TEXT_CONFIRM));
        const uint32_t cancel =
            FrameCreate(frameId, MARP_CANCEL_STYLE, MARP_CONFIRM_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(cancel, TextGet(TEXT_ID_CANCEL));
        const uint32_t text = FrameCreate(frameId, MARP_TEXT_STYLE, MARP_CONFIRM_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        const uint32_t reasonText = MarpConfirmRemovalText(m_create.reason);
        // MarpConfirmRemovalCreateDialog refuses such reasons, but a frame created directly with
        // MarpConfirmRemovalProc can still bring one. The buttons exist by now, so the dialog can
        // be answered even without text.
        if (!reasonText) {
            LogMsg(LOG_ERROR, "MarpConfirmRemovalProc: reason %u has no text; the dialog shows none", m_create.reason);
            return;
        }
        // The second item takes precedence in the text only: with target 501 and second 507 the
        // text names 507, while notifications carry 501.
        const uint32_t named = m_create.secondItem ? m_create.secondItem : m_create.targetItem;
        const wchar* name = named ? MarpCalls().itemName(named) : nullptr;
        if (name) {
            CtlTextMlSetText(text, TextFormat(reasonText, TEXT_PARAM_SEGMENT1, name));
        } else {
            LogMsg(LOG_ERROR, "MarpConfirmRemovalProc: item %u has no name; the text names none", named);
            CtlTextMlSetText(text, TextFormat(reasonText, TEXT_PARAM_STR1, u""));
        }
    }

    void OnCloseQuery(uint32_t*) override {
        // A close is a cancellation; the close itself goes ahead.
        FrameNotify(frameId, MARP_CONFIRM_NOTIFY_CANCELLED, m_create.targetItem, 0);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        // Clicks are accepted from the two answer buttons only, so the choice of code below can
        // treat anything but confirm as cancel.
        if (n.childCode != MARP_CONFIRM_CHILD_CONFIRM && n.childCode != MARP_CONFIRM_CHILD_CANCEL) return;
        const uint32_t code =
            n.childCode == MARP_CONFIRM_CHILD_CONFIRM ? MARP_CONFIRM_NOTIFY_CONFIRMED : MARP_CONFIRM_NOTIFY_CANCELLED;
        // Notify before destroying: the parent can then still query the dialog for its item and
        // context while handling the answer.
        FrameNotify(frameId, code, m_create.targetItem, 0);
        // Destroyed rather than closed, because a close query would send a cancellation after the
        // answer already given. Nothing may use the handler after this.
        FrameDestroy(frameId);
    }

    // Puts the text at the top, one text line of space below it, then the buttons side by side and
    // centred. The text placement consumes its height from margins, so the steps must keep this
    // order.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float line = FrameGetTextHeight(frameId);
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(Child(MARP_CONFIRM_CHILD_TEXT),
                          FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins, nullptr);
        FrameMarginsShrink(line, FRAME_MARGINS_TOP, &margins);
        const MathVec2 a = ButtonSize(MARP_CONFIRM_CHILD_CONFIRM), b = ButtonSize(MARP_CONFIRM_CHILD_CANCEL);
        // With a width of 300 and buttons 80 and 60 wide, row is 156 and left is 72; cancel starts
        // at 168 and ends at 228, leaving 72 on the right too.
        const float row = a.x + MARP_BUTTON_GAP + b.x;
        const float left = (layout.width - row) / 2, top = margins.y1;
        // Y grows upwards here, so subtracting each button's own height aligns both at their top
        // edges.
        FrameSetRect(Child(MARP_CONFIRM_CHILD_CONFIRM), {left, top - a.y}, a);
        FrameSetRect(Child(MARP_CONFIRM_CHILD_CANCEL), {left + a.x + MARP_BUTTON_GAP, top - b.y}, b);
    }

    // Must add up the same parts as OnLayout: text, one text line and the taller button. For a
    // text of 200 by 40, a line of 12 and buttons 80 by 20 and 60 by 20, the result is 200 by 72.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        MathRect margins = {0, 0, measure.width, measure.height};
        MathVec2 text = {0, 0};
        FrameMarginsMeasure(Child(MARP_CONFIRM_CHILD_TEXT), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X, &margins,
                            &text, nullptr);
        const MathVec2 a = ButtonSize(MARP_CONFIRM_CHILD_CONFIRM), b = ButtonSize(MARP_CONFIRM_CHILD_CANCEL);
        *measure.result = {std::max(text.x, a.x + MARP_BUTTON_GAP + b.x),
                           text.y + FrameGetTextHeight(frameId) + std::max(a.y, b.y)};
    }

    // Returns true when the message is one of the dialog's own, even if a set message carried
    // nothing. Values are answered as int32_t, so an item id above 0x7FFFFFFF comes back negative
    // and has to be cast back.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case MARP_CONFIRM_MSG_ITEM: *answer = (int32_t)m_create.targetItem; return true;
        case MARP_CONFIRM_MSG_AGENT: *answer = m_agent ? (int32_t)*m_agent : 0; return true;
        case MARP_CONFIRM_MSG_SLOT:
            *answer = m_slot ? (int32_t)m_slot[0] : 0;
            // The second value is written even while the slot is unset, so the caller's variable
            // never keeps an old value.
            if (result) *(uint32_t*)result = m_slot ? m_slot[1] : 0;
            return true;
        case MARP_CONFIRM_MSG_SET_AGENT:
            // A null pointer leaves the stored agent as it was.
            if (!msg) return true;
            if (!m_agent) m_agent = std::make_unique<uint32_t>();
            *m_agent = *(const uint32_t*)msg;
            return true;
        case MARP_CONFIRM_MSG_SET_SLOT:
            if (!msg) return true;
            // Allocated on the first set and overwritten afterwards. The values are copied, so the
            // sender may pass the address of a local.
            if (!m_slot) m_slot = std::make_unique<uint32_t[]>(2);
            m_slot[0] = ((const uint32_t*)msg)[0];
            m_slot[1] = ((const uint32_t*)msg)[1];
            return true;
        default: return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Measures a button in a box far larger than needed and without a fill flag, so the available
    // space does not limit the size. OnMeasure and OnLayout both use it and so agree.
    MathVec2 ButtonSize(uint32_t code) const {
        MathRect margins = {0, 0, 1e6f, 1e6f};
        MathVec2 size = {0, 0};
        FrameMarginsMeasure(Child(code), FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins, &size, nullptr);
        return size;
    }

    MarpConfirmRemovalCreate m_create = {};
    // Null means never set; readers get 0 for that and cannot tell it from a stored 0.
    std::unique_ptr<uint32_t> m_agent;
    std::unique_ptr<uint32_t[]> m_slot;
};

} // namespace

uint32_t MarpConfirmRemovalText(uint32_t reason) {
    // The bound keeps the read inside the table: reason 9 gives 78779, reason 10 gives 0, which
    // OnCreate takes as no text.
    return reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS ? s_marpReasonTexts[reason] : 0;
}

uint32_t MarpConfirmRemovalCreateDialog(uint32_t parent, uint32_t style, uint32_t code,
                                        const MarpConfirmRemovalCreate& create) {
    // Checked before any frame exists, so a refusal leaves nothing to clean up.
    if (create.reason >= MARKETPLACE_CONFIRM_REMOVAL_REASONS || !create.targetItem) {
        LogMsg(LOG_ERROR, "MarpConfirmRemovalCreateDialog: reason %u, item %u; no dialog", create.reason,
               create.targetItem);
        return 0;
    }
    const uint32_t frame = FrameCreate(parent, style, code, MarpConfirmRemovalProc, (uintptr_t)&create, nullptr);
    // The standard game dialog class, as at its post-create.
    if (frame) FrameAddClass(frame, UiCtlDlgProc, 1);
    return frame;
}

int32_t MarpConfirmRemovalProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<MarpConfirmRemoval>::Proc(hdr, msg, result);
}

void MarpConfirmSetCallsForTest(const MarpConfirmCalls* calls) {
    // Only the pointer is kept, so the table must outlive its use or be reset with null first.
    s_marpCalls = calls;
}
