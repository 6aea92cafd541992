// VnCredit.cpp: the reward-points control and the account features summary of the unlock pages.
#include "Vq/Ui/Game/Vendor/VnCredit.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

constexpr uint32_t VN_REWARD_TEXT_STYLE = 0x380, VN_SUMMARY_TEXT_STYLE = 0x300;
constexpr uint32_t VN_CREDIT_TEXT_POINTS = 1070, VN_CREDIT_TEXT_EMPTY = 3, VN_CREDIT_TEXT_LITERAL = 8;
constexpr uint32_t VN_CREDIT_TEXT_USES_CREDIT = 1074, VN_CREDIT_TEXT_USES_CREDIT_SKILL = 1080;
constexpr uint32_t VN_CREDIT_TEXT_COSTS = 1075, VN_CREDIT_TEXT_COSTS_SKILL = 1081;
// The join texts are chosen by how many kinds have credits: JOIN_TWO for exactly two, and
// JOIN_FIRST followed by JOIN_MORE for three or more. SUMMARY then wraps the result, whatever the
// count.
constexpr uint32_t VN_CREDIT_TEXT_LINE = 1065, VN_CREDIT_TEXT_SUMMARY = 1066, VN_CREDIT_TEXT_JOIN_TWO = 1067,
                   VN_CREDIT_TEXT_JOIN_MORE = 1068, VN_CREDIT_TEXT_JOIN_FIRST = 1069;
constexpr uint32_t VN_CREDIT_FILL = 96;

// Copies a null-terminated coded string, terminator included. It goes through a temporary, so out
// is not touched until the source has been read in full; coded must not be null.
void VnCreditCopy(TArray<wchar>* out, const wchar* coded) {
    TArray<wchar> copy;
    copy.Assign(coded, StrLen(coded) + 1);
    out->Assign(copy.Ptr(), copy.Count());
}

// Hands the whole offered width and height to the one text child and lets it write the result, so
// the control is as big as its text. A record with no result pointer is skipped.
void VnCreditMeasureChild(uint32_t frameId, uint32_t code, uintptr_t record) {
    const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
    if (msg.result) FrameMeasure(msg.result, FrameGetChild(frameId, code), {msg.width, msg.height});
}

void VnCreditLayoutChild(uint32_t frameId, uint32_t code, uintptr_t record) {
    const FrameMsgLayout& msg = *(const FrameMsgLayout*)record;
    MathRect margins = {0, 0, msg.width, msg.height};
    FrameMarginsPlace(FrameGetChild(frameId, code), VN_CREDIT_FILL, &margins, nullptr);
}

// The summary's line of one kind; the kind the selection uses is wrapped in the quest colour.
void VnCreditLine(unsigned kind, bool used, TArray<wchar>* out) {
    const VnUnlockCalls& calls = VnUnlockCallsGet();
    const uint32_t nameText = calls.creditName(kind);
    TArray<wchar> name;
    // A kind without a name shows the empty text, so VN_TEXT_NONE never reaches the lookup.
    TextGetInto(&name, nameText == VN_TEXT_NONE ? VN_CREDIT_TEXT_EMPTY : nameText);
    TextFormatInto(out, VN_CREDIT_TEXT_LINE, TEXT_PARAM_NUM1, calls.creditCount(kind), TEXT_PARAM_SEGMENT1, name.Ptr());
    if (!used) return;
    TArray<wchar> wrapped;
    // The colour tags go in as string parameters of the literal text, which keeps the result a
    // valid coded string. The line is built in a second array because out is itself the middle
    // piece; out is replaced only at the end.
    TextFormatInto(&wrapped, VN_CREDIT_TEXT_LITERAL, TEXT_PARAM_STR1, u"<c=@Quest>");
    TextAppendCoded(&wrapped, out->Ptr());
    TextAppendFormat(&wrapped, VN_CREDIT_TEXT_LITERAL, TEXT_PARAM_STR1, u"</c>");
    out->Assign(wrapped.Ptr(), wrapped.Count());
}

// ---- Reward points

class VnRewardPoints : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The text child must exist before Rebuild, which looks it up by its child code.
        FrameCreate(frameId, VN_REWARD_TEXT_STYLE, VN_REWARD_POINTS_CHILD_TEXT, CtlTextProc, 0, nullptr);
        // Only the points style starts with a number. Otherwise the control stays on
        // VN_PURCHASE_TYPE_NONE with empty text until the page sends a type and a price.
        if (PointsStyle()) m_value = VnCallsGet().stat(VN_UNLOCK_STAT_POINTS);
        FrameSubscribeMsg(frameId, UI_MSG_CHAR_066);
        Rebuild();
    }
    void OnMeasure(uintptr_t record) override { VnCreditMeasureChild(frameId, VN_REWARD_POINTS_CHILD_TEXT, record); }
    void OnLayout(uintptr_t record) override { VnCreditLayoutChild(frameId, VN_REWARD_POINTS_CHILD_TEXT, record); }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_REWARD_POINTS_MSG_CAN_AFFORD:
            // Price, type and affordability belong to the price style; a control that shows the
            // player's balance must not receive these three messages.
            NotPointsStyle();
            if (!result) ASSERT_TEXT("canBeAfforded");
            *(uint32_t*)result = VnCreditCanAfford(m_type, m_value) ? 1 : 0;
            return true;
        case VN_REWARD_POINTS_MSG_SET_PRICE:
            NotPointsStyle();
            m_value = (uint32_t)msg;
            // Why: rebuilt even when the price stays, so a credit kind that ran out shows the point price the
            // next time the page sets its selection.
            Rebuild();
            return true;
        case VN_REWARD_POINTS_MSG_SET_TYPE:
            NotPointsStyle();
            m_type = (uint32_t)msg;
            Rebuild();
            return true;
        case UI_MSG_CHAR_066:
            // Here msg points to the id of the stat that changed. A null pointer or another stat
            // counts as handled but changes nothing.
            if (!msg || *(const uint32_t*)msg != VN_UNLOCK_STAT_POINTS) return true;
            if (PointsStyle()) {
                m_value = VnCallsGet().stat(VN_UNLOCK_STAT_POINTS);
                Rebuild();
            } else {
                // A new balance does not alter the price, only whether it can be paid, so
                // recolouring is enough.
                Colour();
            }
            return true;
        default:
            return false;
        }
    }

private:
    bool PointsStyle() const { return FrameTestStyles(frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL) != 0; }
    void NotPointsStyle() const {
        if (PointsStyle()) ASSERT_TEXT("!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
    }
    // Chooses one of four outcomes: the balance, empty text for no type, "uses a credit", or the
    // point price. It ends with Colour, since whatever changes the text can also change
    // affordability.
    void Rebuild() {
        const uint32_t text = FrameGetChild(frameId, VN_REWARD_POINTS_CHILD_TEXT);
        if (PointsStyle()) {
            CtlTextSetText(text, TextFormat(VN_CREDIT_TEXT_POINTS, TEXT_PARAM_NUM1, m_value));
        } else if (m_type >= VN_PURCHASE_TYPE_NONE) {
            if (m_type > VN_PURCHASE_TYPE_NONE) ASSERT_TEXT("TEXTSTRS != costTextStr");
            CtlTextSetText(text, TextGet(VN_CREDIT_TEXT_EMPTY));
        } else {
            // VN_PURCHASE_TYPE_SKILL and the types above it use the second pair of texts.
            const bool byCount = m_type >= VN_PURCHASE_TYPE_SKILL;
            const uint32_t kind = VnCreditKindOf(m_type);
            // VnCreditKindOf can return a kind with no credits left, so the count decides here.
            // For an item with none of kind 0 and two of kind 1, the kind is 1 and the credit text
            // appears; with none of either, the price in m_value appears.
            if (VnUnlockCallsGet().creditCount(kind)) {
                const uint32_t nameText = VnUnlockCallsGet().creditName(kind);
                if (nameText == VN_TEXT_NONE) ASSERT_TEXT("TEXTSTRS != accountUnlockTextStr");
                TArray<wchar> name;
                TextGetInto(&name, nameText);
                CtlTextSetText(text, TextFormat(byCount ? VN_CREDIT_TEXT_USES_CREDIT_SKILL : VN_CREDIT_TEXT_USES_CREDIT,
                                                TEXT_PARAM_NUM1, 1u, TEXT_PARAM_SEGMENT1, name.Ptr()));
            } else {
                CtlTextSetText(text, TextFormat(byCount ? VN_CREDIT_TEXT_COSTS_SKILL : VN_CREDIT_TEXT_COSTS,
                                                TEXT_PARAM_NUM1, m_value));
            }
        }
        Colour();
    }
    // The colour is set on every call, also when it is normal, so an earlier unaffordable colour
    // is cleared. In the points style, unaffordable means a balance of zero.
    void Colour() {
        uint32_t colour = VN_CREDIT_COLOR_NORMAL;
        if (FrameTestStyles(frameId, REWARD_POINTS_STYLE_COLOR)) {
            const bool affordable = PointsStyle() ? VnCallsGet().stat(VN_UNLOCK_STAT_POINTS) != 0
                                                  : VnCreditCanAfford(m_type, m_value);
            if (!affordable) colour = VN_CREDIT_COLOR_UNAFFORDABLE;
        }
        CtlTextSetColor(FrameGetChild(frameId, VN_REWARD_POINTS_CHILD_TEXT), colour);
    }

    uint32_t m_value = 0;
    uint32_t m_type = VN_PURCHASE_TYPE_NONE;
};

// ---- Account features summary

class VnAccountFeaturesSummary : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        if (!FrameTestStyles(frameId, ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS))
            ASSERT_TEXT("ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_ALL");
        FrameCreate(frameId, VN_SUMMARY_TEXT_STYLE, VN_SUMMARY_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSubscribeMsg(frameId, UI_MSG_ACCOUNT_COUNTER);
        Rebuild();
    }
    void OnMeasure(uintptr_t record) override { VnCreditMeasureChild(frameId, VN_SUMMARY_CHILD_TEXT, record); }
    void OnLayout(uintptr_t record) override { VnCreditLayoutChild(frameId, VN_SUMMARY_CHILD_TEXT, record); }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_SUMMARY_MSG_IS_DEPLETED: {
            if (!result) ASSERT_TEXT("featuresAreDepleted");
            // Starts as depleted, and a single kind with credits is enough to clear it.
            uint32_t depleted = 1;
            for (unsigned kind = 0; kind < VN_UNLOCK_KINDS; ++kind)
                if (VnUnlockCallsGet().creditCount(kind)) depleted = 0;
            *(uint32_t*)result = depleted;
            return true;
        }
        case VN_SUMMARY_MSG_SET_TYPE:
            m_type = (uint32_t)msg;
            // The type only decides which line is highlighted; the lines listed depend on the
            // credit counts alone.
            Rebuild();
            return true;
        case UI_MSG_ACCOUNT_COUNTER:
            Rebuild();
            return true;
        default:
            return false;
        }
    }

private:
    void Rebuild() {
        TArray<wchar> text;
        VnCreditSummaryText(m_type, &text);
        FrameSendMsg(FrameGetChild(frameId, VN_SUMMARY_CHILD_TEXT), CTLTEXTML_MSG_SET_TEXT, (uintptr_t)text.Ptr(), nullptr);
        // The number of lines varies with the credits, so the parent layout has to measure this
        // control again.
        FrameInvalidateSize(frameId);
    }

    uint32_t m_type = VN_PURCHASE_TYPE_NONE;
};

} // namespace

// Items prefer kind 0 and upgrades kind 2, and both fall back to kind 1 without checking its
// count. Callers must therefore test the count of the returned kind. The counts are read live, so
// the answer for the same type can change between calls.
uint32_t VnCreditKindOf(uint32_t purchaseType) {
    const VnUnlockCalls& calls = VnUnlockCallsGet();
    switch (purchaseType) {
    case VN_PURCHASE_TYPE_ITEM: return calls.creditCount(0) ? 0 : 1;
    case VN_PURCHASE_TYPE_UPGRADE: return calls.creditCount(2) ? 2 : 1;
    case VN_PURCHASE_TYPE_SKILL: return 3;
    case VN_PURCHASE_TYPE_ELITE: return 4;
    default: return VN_CREDIT_KIND_NONE;
    }
}

// One credit covers the purchase whatever the price; without one, the points must reach the full
// price. With no credit and a price of 500, 499 points fail and 500 pass. A type that maps to no
// kind is never affordable.
bool VnCreditCanAfford(uint32_t purchaseType, uint32_t price) {
    const uint32_t kind = VnCreditKindOf(purchaseType);
    if (kind == VN_CREDIT_KIND_NONE) return false;
    if (VnUnlockCallsGet().creditCount(kind)) return true;
    return VnCallsGet().stat(VN_UNLOCK_STAT_POINTS) >= price;
}

void VnCreditSummaryText(uint32_t purchaseType, TArray<wchar>* out) {
    const uint32_t used = VnCreditKindOf(purchaseType);
    TArray<wchar> lines[VN_UNLOCK_KINDS];
    unsigned count = 0;
    // Walks from the highest kind down, so lines[0] holds the highest kind that has credits. Kinds
    // without credits leave no gap, because count moves only when a line is written. The test
    // comes before the decrement, so the unsigned counter stops after kind 0.
    for (unsigned kind = VN_UNLOCK_KINDS; kind-- > 0;)
        if (VnUnlockCallsGet().creditCount(kind)) VnCreditLine(kind, kind == used, &lines[count++]);
    TArray<wchar> joined;
    if (count == 0) {
        TextGetInto(&joined, VN_CREDIT_TEXT_EMPTY);
    } else if (count == 1) {
        VnCreditCopy(&joined, lines[0].Ptr());
    } else if (count == 2) {
        TextFormatInto(&joined, VN_CREDIT_TEXT_JOIN_TWO, TEXT_PARAM_SEGMENT1, lines[0].Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                       lines[1].Ptr());
    } else {
        // The lowest kind's line, wrapped by each higher kind's going back: 1069 first, 1068 after.
        VnCreditCopy(&joined, lines[count - 1].Ptr());
        // With credits in kinds 0, 2 and 4, joined starts as the line of kind 0. The first pass (i
        // = 1) joins kind 2 with it through 1069, and the second (i = 0) joins kind 4 with that
        // result through 1068.
        for (unsigned i = count - 1; i-- > 0;) {
            // joined is an input of this format, so the result needs its own array before it
            // replaces joined.
            TArray<wchar> wrapped;
            TextFormatInto(&wrapped, i == count - 2 ? VN_CREDIT_TEXT_JOIN_FIRST : VN_CREDIT_TEXT_JOIN_MORE,
                           TEXT_PARAM_SEGMENT1, lines[i].Ptr(), TEXT_PARAM_SEGMENT1 + 1, joined.Ptr());
            joined.Assign(wrapped.Ptr(), wrapped.Count());
        }
    }
    TextFormatInto(out, VN_CREDIT_TEXT_SUMMARY, TEXT_PARAM_SEGMENT1, joined.Ptr());
}

int32_t VnRewardPointsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnRewardPoints>::Proc(hdr, msg, result);
}

int32_t VnAccountFeaturesSummaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnAccountFeaturesSummary>::Proc(hdr, msg, result);
}
