// ActDlgConciseOffer.cpp: the concise skill text offer: its five children, the choice written to the flag
// preferences, and its stacked layout.
#include "Vq/Ui/Dialog/ActDlgConciseOffer.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace {

// Shows an example skill described in full and concisely, and lets the player pick one form with a
// button. Creation makes the five children; measuring and layout find them again by child code, so
// a missing one is skipped. A click stores the choice, clears the offer flag, tells the parent and
// destroys the dialog. The dialog frame class is added only after the handler has finished with
// the post-create message.
constexpr uint32_t CONCISE_OFFER_CLASS_STYLE = 0x30;
constexpr uint32_t CONCISE_OFFER_STYLE_BUTTON = 0x40300;
constexpr uint32_t CONCISE_OFFER_STYLE_TEXT = 0x300;
constexpr unsigned CONCISE_OFFER_TEXT_CONCISE = 81865;
constexpr unsigned CONCISE_OFFER_TEXT_FULL = 81866;
constexpr unsigned CONCISE_OFFER_TEXT_QUESTION = 81867;
constexpr unsigned CONCISE_OFFER_TEXT_CONCISE_EXAMPLE = 81868;
constexpr unsigned CONCISE_OFFER_TEXT_FULL_EXAMPLE = 81869;
constexpr float CONCISE_OFFER_MIN_WIDTH = 400.0f;
// Margin flags of the layout: texts span the width from the top, buttons are centred; each takes its height
// off the room left.
constexpr uint32_t CONCISE_OFFER_PLACE_TEXT = 304;
constexpr uint32_t CONCISE_OFFER_PLACE_BUTTON = 274;

// Top to bottom: the child and the gap after it, in text heights.
struct ConciseOfferRow {
    uint32_t child;
    uint32_t place;
    float gapLines;
};
// The order here is the order on screen, whatever order the children are created in. The gaps add
// up to 2 + 1 + 2 + 1 = 6 text heights, the same 6 that OnMeasure adds, so a changed gap must be
// changed there too.
constexpr ConciseOfferRow CONCISE_OFFER_ROWS[] = {
    {CONCISE_OFFER_CHILD_QUESTION, CONCISE_OFFER_PLACE_TEXT, 2},
    {CONCISE_OFFER_CHILD_FULL_TEXT, CONCISE_OFFER_PLACE_TEXT, 1},
    {CONCISE_OFFER_CHILD_FULL, CONCISE_OFFER_PLACE_BUTTON, 2},
    {CONCISE_OFFER_CHILD_CONCISE_TEXT, CONCISE_OFFER_PLACE_TEXT, 1},
    {CONCISE_OFFER_CHILD_CONCISE, CONCISE_OFFER_PLACE_BUTTON, 0},
};

class ActDlgConciseOffer : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;

    // The bits are added to the class style, keeping those already set.
    static void ClassCreate(FrameClassCreate* record) { *record->style |= CONCISE_OFFER_CLASS_STYLE; }

private:
    void Choose(bool concise);
};

void ActDlgConciseOffer::OnCreate(uintptr_t) {
    const uint32_t concise = FrameCreate(frameId, CONCISE_OFFER_STYLE_BUTTON, CONCISE_OFFER_CHILD_CONCISE,
                                         UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(concise, TextGet(CONCISE_OFFER_TEXT_CONCISE));
    const uint32_t full =
        FrameCreate(frameId, CONCISE_OFFER_STYLE_BUTTON, CONCISE_OFFER_CHILD_FULL, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(full, TextGet(CONCISE_OFFER_TEXT_FULL));
    FrameCreate(frameId, CONCISE_OFFER_STYLE_TEXT, CONCISE_OFFER_CHILD_QUESTION, CtlTextMlProc,
                (uintptr_t)TextGet(CONCISE_OFFER_TEXT_QUESTION), nullptr);

    // The record is read without a check, so the example skill must have an entry in the skill
    // data.
    const unsigned nameText = ConstSkillGetData(CONCISE_OFFER_EXAMPLE_SKILL)->nameText;
    // Why: each coded text is copied by its control before the next scratch text is made.
    const struct {
        uint32_t child;
        unsigned textId;
        uint32_t concise;
    } examples[] = {
        {CONCISE_OFFER_CHILD_CONCISE_TEXT, CONCISE_OFFER_TEXT_CONCISE_EXAMPLE, 1},
        {CONCISE_OFFER_CHILD_FULL_TEXT, CONCISE_OFFER_TEXT_FULL_EXAMPLE, 0},
    };
    for (const auto& example : examples) {
        // The arrays hold both parts while TextFormat reads them, and are made anew for each
        // example so that nothing is appended to the previous description.
        TArray<wchar> name, description;
        TextGetInto(&name, nameText);
        TextAppendCoded(&description, GmSkillDescriptionText(CONCISE_OFFER_EXAMPLE_SKILL, example.concise));
        // The name fills the first text segment and the description the one after it.
        const wchar* text = TextFormat(example.textId, TEXT_PARAM_SEGMENT1, name.Ptr(),
                                       TEXT_PARAM_SEGMENT1 + 1, description.Ptr());
        FrameCreate(frameId, CONCISE_OFFER_STYLE_TEXT, example.child, CtlTextMlProc, (uintptr_t)text,
                    nullptr);
    }
}

void ActDlgConciseOffer::Choose(bool concise) {
    // Both flags are written before the parent is told, so a parent that reads the preferences on
    // the notification finds the new choice.
    PrSetFlag(CONCISE_OFFER_PREF_FLAG_CONCISE, concise ? 1 : 0);
    PrSetFlag(CONCISE_OFFER_PREF_FLAG_OFFER, 0);
    // A local copy, because this handler may be gone together with its frame once the notification
    // returns, and the member could then no longer be read.
    const uint32_t self = frameId;
    FrameNotify(self, concise ? CONCISE_OFFER_NOTIFY_CONCISE : CONCISE_OFFER_NOTIFY_FULL, 0, 0);
    // Why: the parent may have destroyed the dialog on the notification.
    if (FrameIsValid(self) && !FrameIsDestroying(self)) FrameDestroy(self);
}

void ActDlgConciseOffer::OnNotify(uintptr_t record) {
    const FrameNotifyRecord* n = (const FrameNotifyRecord*)record;
    // Other notifications are ignored, as are clicks from children other than the two buttons.
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED) return;
    if (n->childCode == CONCISE_OFFER_CHILD_CONCISE)
        Choose(true);
    else if (n->childCode == CONCISE_OFFER_CHILD_FULL)
        Choose(false);
}

void ActDlgConciseOffer::OnLayout(uintptr_t record) {
    const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
    const float h = FrameGetTextHeight(frameId);
    // The room still free, which shrinks from the top as rows are placed. With a text height of 10
    // and a question 30 high, the next text starts 30 + 20 = 50 below the top.
    MathRect margins = {0, 0, layout->width, layout->height};
    for (const ConciseOfferRow& row : CONCISE_OFFER_ROWS) {
        if (const uint32_t child = FrameGetChild(frameId, row.child))
            FrameMarginsPlace(child, row.place, &margins, nullptr);
        // The gap is taken even when the row's child is missing; the last row has none.
        if (row.gapLines > 0) FrameMarginsShrink(row.gapLines * h, FRAME_MARGINS_TOP, &margins);
    }
}

void ActDlgConciseOffer::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
    const float h = FrameGetTextHeight(frameId);
    // Indexed by child code, so the codes of all five children must stay below 5. A child that is
    // missing keeps a zero size and adds nothing.
    MathVec2 sizes[5] = {};
    float width = CONCISE_OFFER_MIN_WIDTH;
    // Buttons come first because they can widen the dialog and the height of wrapped text depends
    // on its width. With buttons 120 and 450 wide the texts are measured at 450; with both under
    // 400 they are measured at 400.
    for (uint32_t button : {CONCISE_OFFER_CHILD_CONCISE, CONCISE_OFFER_CHILD_FULL}) {
        if (const uint32_t child = FrameGetChild(frameId, button))
            FrameMeasure(&sizes[button], child, {measure->width, measure->height});
        width = std::max(width, sizes[button].x);
    }
    for (uint32_t text :
         {CONCISE_OFFER_CHILD_QUESTION, CONCISE_OFFER_CHILD_CONCISE_TEXT, CONCISE_OFFER_CHILD_FULL_TEXT})
        if (const uint32_t child = FrameGetChild(frameId, text))
            FrameMeasure(&sizes[text], child, {width, 0});
    // The width reported is that of the widest child, not the width the texts were offered: if
    // none exceeds 380, the answer is 380. With a text height of 12 the gaps contribute 72 to the
    // height.
    float widest = 0, height = 6 * h;
    for (const MathVec2& size : sizes) {
        widest = std::max(widest, size.x);
        height += size.y;
    }
    *measure->result = {widest, height};
}

int32_t ActDlgConciseOfferClassProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The handler's answer is kept and returned unchanged, whether or not the dialog class is
    // added below.
    const int32_t answer = UiCtlInstance<ActDlgConciseOffer>::Proc(hdr, msg, result);
    // After the handler: adding a class moves the class chain, and with it this class's instance word.
    if (hdr->msgId == FRAME_MSG_POST_CREATE) FrameAddClass(hdr->frameId, UiCtlDlgProc, 0);
    return answer;
}

} // namespace

int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return ActDlgConciseOfferClassProc(hdr, msg, result);
}
