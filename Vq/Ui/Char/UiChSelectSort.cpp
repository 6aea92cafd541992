// UiChSelectSort.cpp: the small frames of the character select screen: its sort box and the info panel's
// backdrop class.
#include "Vq/Ui/Char/UiChSelectLocal.h"

#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

namespace {

// Builds a labelled drop list for choosing the sort mode and draws art behind a panel's content.
// On creation the box fills the list in mode order and selects the stored preference. Measuring
// and layout both set the list in by half a line of text, so the two have to change together. A
// pick in the list goes up as the box's own notification, and nothing here writes the preference.
// The backdrop procedure keeps no state: it adds its art, then hands the message to the base
// procedure.
constexpr uint32_t UI_CH_SORT_LIST_STYLE = 0x300;
constexpr uint32_t UI_CH_SORT_LABEL_STYLE = 0x8300;
constexpr unsigned UI_CH_SORT_LABEL_TEXT = 36213;
constexpr int32_t UI_CH_SORT_LABEL_TEXT_STYLE = 8;
// The position in this table is at once the mode number and the row in the drop list, so
// reordering it would change what a stored preference selects.
constexpr unsigned UI_CH_SORT_MODE_TEXTS[] = {33901, 33903, 34767}; // sort modes 0, 1, 2
constexpr uint32_t UI_CH_SORT_LABEL_PLACE = 134;
constexpr uint32_t UI_CH_SORT_LIST_PLACE = 148;
constexpr uint32_t UI_CH_SORT_EDGE = 4;

constexpr uint32_t UI_CH_BACKDROP_ART = 296984; // 128 x 128
constexpr float UI_CH_BACKDROP_BELOW = 36;
constexpr unsigned UI_CH_BACKDROP_LAYER = 1;
constexpr uint32_t UI_CH_BACKDROP_BLEND = 7, UI_CH_BACKDROP_FLAGS = 18;

class UiChSelectSort : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t list = FrameCreate(frameId, UI_CH_SORT_LIST_STYLE, UI_CH_SELECT_SORT_CHILD_LIST,
                                          UiCtlDropListSkinProc, 0, nullptr);
        for (unsigned textId : UI_CH_SORT_MODE_TEXTS) CtlDropListAddItem(list, TextGet(textId), 0);
        const uint32_t mode = PrGetEnumIndex(PREF_ENUM_CHAR_SORT_ORDER);
        // The rows have to exist before one is selected. A stored value without a row falls back
        // to the first: 2 selects the third row, 3 selects row 0.
        CtlDropListSetSelection(list, mode < arrsize(UI_CH_SORT_MODE_TEXTS) ? (int32_t)mode : 0);
        const uint32_t label = FrameCreate(frameId, UI_CH_SORT_LABEL_STYLE, UI_CH_SELECT_SORT_CHILD_LABEL,
                                           CtlTextProc, (uintptr_t)TextGet(UI_CH_SORT_LABEL_TEXT), nullptr);
        FrameSetTextStyle(label, UI_CH_SORT_LABEL_TEXT_STYLE);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        const uint32_t label = FrameGetChild(frameId, UI_CH_SELECT_SORT_CHILD_LABEL);
        const uint32_t list = FrameGetChild(frameId, UI_CH_SELECT_SORT_CHILD_LIST);
        if (label) FrameMarginsPlace(label, UI_CH_SORT_LABEL_PLACE, &margins, nullptr);
        // The label was placed against the full rectangle; the list gets what is left after half a
        // text height is taken off one edge, 10 units for a text height of 20.
        FrameMarginsShrink(FrameGetTextHeight(frameId) / 2, UI_CH_SORT_EDGE, &margins);
        if (list) FrameMarginsPlace(list, UI_CH_SORT_LIST_PLACE, &margins, nullptr);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathRect margins = {0, 0, measure.width, measure.height};
        MathVec2 used = {0, 0};
        const uint32_t label = FrameGetChild(frameId, UI_CH_SELECT_SORT_CHILD_LABEL);
        const uint32_t list = FrameGetChild(frameId, UI_CH_SELECT_SORT_CHILD_LIST);
        if (label) FrameMarginsMeasure(label, UI_CH_SORT_LIST_PLACE, &margins, &used, nullptr);
        // Takes the same half text height that OnLayout shrinks by, so the reported size leaves
        // room for it.
        FrameMarginsConsume(FrameGetTextHeight(frameId) / 2, UI_CH_SORT_EDGE, &margins, &used);
        if (list) FrameMarginsMeasure(list, UI_CH_SORT_LIST_PLACE, &margins, &used, nullptr);
        if (measure.result) *measure.result = used;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        // Lower notification ids from the list, and whatever the label sends, stop here.
        if (note.childCode != UI_CH_SELECT_SORT_CHILD_LIST || note.notifyId < FRAME_NOTIFY_EX) return;
        FrameNotify(frameId, note.notifyId, note.wparam, note.lparam);
    }
};

} // namespace

int32_t UiChSelectSortProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiChSelectSort>::Proc(hdr, msg, result);
}

int32_t UiChSelectBackdropProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CONTENT) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (content.layerMask & 1) {
            // Works on a copy, so the client rectangle in the message stays as it was for the base
            // procedure.
            MathRect rect = content.client;
            rect.y0 -= UI_CH_BACKDROP_BELOW;
            FrameContentAddArt(hdr->frameId, rect, UiArtPath(UI_CH_BACKDROP_ART).text, {128, 128}, {0, 0},
                               {128, 128}, UI_CH_BACKDROP_BLEND, UI_CH_BACKDROP_FLAGS, UI_CH_BACKDROP_LAYER,
                               nullptr);
        }
    }
    // Content messages go on to the base procedure too, after the art has been added.
    return FrameCallBaseProc(hdr, msg, result);
}
