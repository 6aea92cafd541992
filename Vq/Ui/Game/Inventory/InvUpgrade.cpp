// InvUpgrade.cpp: the upgrade dialog: the question, the upgraded item's picture, name and description, and
// Cancel and accept; a close of any kind declines once, accept alone goes without the close.
#include "Vq/Ui/Game/Inventory/InvUpgrade.h"

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvSalvageLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t UP_STYLE_TEXT = 0x300, UP_STYLE_BUTTON = 0x40300;
constexpr uint32_t UP_NAME_FLAGS_COMPONENT = 1, UP_NAME_FLAGS_ITEM = 65, UP_DESCRIPTION_FLAGS = 69;
constexpr int32_t UP_TEXT_STYLE_NAME = 7;
constexpr float UP_PICTURE_W = 52, UP_PICTURE_H = 64;
constexpr uint32_t UP_PLACE_TOP = 0x114, UP_PLACE_CANCEL = 0x89, UP_PLACE_BESIDE = 0x109,
                   UP_PLACE_PICTURE = 0x94, UP_PLACE_REST = 0x14;

// Gives a string in every case: item 0 skips the lookup, and a null result becomes the empty
// string, so callers can hand the pointer straight to the text calls.
const wchar* UpName(uint32_t item, uint32_t flags) {
    const wchar* name = item ? InvCallsGet().itemName(item, flags) : nullptr;
    return name ? name : (const wchar*)u"";
}

// Keeps no members of its own: the offer is read once in OnCreate, and the later handlers find the
// children again by their INV_UPGRADE_CHILD_ codes. A child created under another code would drop
// out of layout, measuring and clicks.
class InvUpgradeDialog : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record's first word holds the address of the offer, hence the double step. A null
        // record or a null address still builds the whole dialog, from a default offer.
        const InvUpgradeCreate* create =
            record ? (const InvUpgradeCreate*)*(const uintptr_t*)record : nullptr;
        const InvUpgradeCreate offer = create ? *create : InvUpgradeCreate{};
        TArray<wchar> question;
        const uint32_t ask =
            FrameCreate(frameId, UP_STYLE_TEXT, INV_UPGRADE_CHILD_QUESTION, CtlTextMlProc, 0, nullptr);
        // The component fills the first segment and the base item the next one, so the order of
        // the pairs must match the text's placeholders. The two names use different flags.
        CtlTextMlSetText(
            ask, TextFormatInto(&question, INV_UPGRADE_TEXT_QUESTION, (unsigned)TEXT_PARAM_SEGMENT1,
                                UpName(offer.component, UP_NAME_FLAGS_COMPONENT),
                                (unsigned)TEXT_PARAM_SEGMENT1 + 1, UpName(offer.base, UP_NAME_FLAGS_ITEM)));
        const GmCtlItemImageCreate picture = {0, 0, offer.preview, 0};
        FrameCreate(frameId, 0, INV_UPGRADE_CHILD_PICTURE, GmCtlItemImageProc, (uintptr_t)&picture, nullptr);
        const uint32_t name =
            FrameCreate(frameId, UP_STYLE_TEXT, INV_UPGRADE_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(name, UP_TEXT_STYLE_NAME);
        CtlTextMlSetText(name, UpName(offer.preview, UP_NAME_FLAGS_ITEM));
        const uint32_t description =
            FrameCreate(frameId, UP_STYLE_TEXT, INV_UPGRADE_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        // Same guard as in UpName: no lookup for preview 0, and a null description shows as empty
        // text.
        const wchar* text = offer.preview
                                ? InvSalvageCallsGet().itemDescription(offer.preview, UP_DESCRIPTION_FLAGS)
                                : nullptr;
        CtlTextMlSetText(description, text ? text : (const wchar*)u"");
        const CtlBtnCreateParam cancel = {TextGet(TEXT_ID_CANCEL)};
        FrameCreate(frameId, UP_STYLE_BUTTON, INV_UPGRADE_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)&cancel,
                    nullptr);
        const CtlBtnCreateParam accept = {TextGet(INV_UPGRADE_TEXT_TITLE)};
        FrameCreate(frameId, UP_STYLE_BUTTON, INV_UPGRADE_CHILD_ACCEPT, UiCtlBtnProc, (uintptr_t)&accept,
                    nullptr);
    }

    // The one place that sends the decline. The answer word is left untouched.
    void OnCloseQuery(uint32_t*) override { InvSalvageCallsGet().upgradeDecline(); }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!notify || notify->notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (notify->childCode == INV_UPGRADE_CHILD_CANCEL) {
            // Sends no decline itself; FrameClose leads to OnCloseQuery, which does. Calling
            // upgradeDecline here as well would send it twice.
            FrameClose(frameId);
        } else if (notify->childCode == INV_UPGRADE_CHILD_ACCEPT) {
            InvSalvageCallsGet().upgradeAccept();
            // FrameDestroy rather than FrameClose, since the close query would send a decline
            // after the accept. It stays last because the frame is gone afterwards.
            FrameDestroy(frameId);
        }
    }

    // One margins rectangle is handed from call to call as the space still free, so the order of
    // the calls decides where each child lands.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (!layout) return;
        // The gap is half the text height: a height of 16 gives 8.
        const float g = FrameGetTextHeight(frameId) / 2;
        MathRect margins = {0, 0, layout->width, layout->height};
        Place(INV_UPGRADE_CHILD_QUESTION, UP_PLACE_TOP, &margins, nullptr);
        FrameMarginsShrink(g, FRAME_MARGINS_TOP, &margins);
        const MathRect saved = margins;
        Place(INV_UPGRADE_CHILD_CANCEL, UP_PLACE_CANCEL, &margins, nullptr);
        FrameMarginsShrink(g, FRAME_MARGINS_RIGHT, &margins);
        Place(INV_UPGRADE_CHILD_ACCEPT, UP_PLACE_BESIDE, &margins, nullptr);
        // The buttons and the gap between them changed the horizontal range. Putting back x0 and
        // x1 gives the picture and texts the full width again, while y0 and y1 stay as the button
        // row left them.
        margins.x0 = saved.x0;
        margins.x1 = saved.x1;
        FrameMarginsShrink(g, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &margins);
        FrameMarginsParams fixed = {
            FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, UP_PICTURE_W, UP_PICTURE_H, {}, {}};
        Place(INV_UPGRADE_CHILD_PICTURE, UP_PLACE_PICTURE, &margins, &fixed);
        FrameMarginsShrink(g, FRAME_MARGINS_LEFT, &margins);
        Place(INV_UPGRADE_CHILD_NAME, UP_PLACE_TOP, &margins, nullptr);
        FrameMarginsShrink(g, FRAME_MARGINS_TOP, &margins);
        Place(INV_UPGRADE_CHILD_DESCRIPTION, UP_PLACE_REST, &margins, nullptr);
    }

    // Example with text height 16 (g = 8) and width 400: the texts get 400 - 68 = 332. A
    // description of 300 x 90 gives 368 x 90, then 98 with the gap. A name of 200 x 16 leaves the
    // width at 368 and makes the height 130; a question 32 high makes it 162.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (!measure || !measure->result) return;
        const float g = FrameGetTextHeight(frameId) / 2;
        const float width = measure->width > 0 ? measure->width : 0;
        // The picture with 2g beside it, the description in the rest of the width.
        MathRect rest = {0, 0, width, 100000};
        FrameMarginsShrink(UP_PICTURE_W + 2 * g, FRAME_MARGINS_LEFT, &rest);
        MathVec2 described = {0, 0};
        // Measured with the top placement although OnLayout places it with UP_PLACE_REST: the
        // height of 100000 stands for unlimited room, and the text's own height is wanted here.
        Measure(INV_UPGRADE_CHILD_DESCRIPTION, UP_PLACE_TOP, &rest, &described, nullptr);
        // A short description still leaves room for the whole picture, as the height never falls
        // below UP_PICTURE_H.
        MathVec2 size = {UP_PICTURE_W + 2 * g + described.x, std::max(UP_PICTURE_H, described.y)};
        size.y += g;
        MathVec2 named = {0, 0};
        Measure(INV_UPGRADE_CHILD_NAME, UP_PLACE_TOP, &rest, &named, nullptr);
        size.x = std::max(size.x, UP_PICTURE_W + 2 * g + named.x);
        size.y += named.y + 2 * g;
        // The question at the width found so far.
        MathRect top = {0, 0, size.x, 100000};
        // The width is an input here, so the question wraps within the width of the parts below
        // it. It adds height only; asked.x is not used.
        FrameMarginsParams fixed = {FRAME_MARGINS_INPUT_WIDTH, size.x, 0, {}, {}};
        MathVec2 asked = {0, 0};
        Measure(INV_UPGRADE_CHILD_QUESTION, UP_PLACE_TOP, &top, &asked, &fixed);
        size.y += asked.y;
        *measure->result = size;
    }

private:
    // A child that is not found is skipped and leaves the margins as they were, so the next child
    // takes its space.
    void Place(uint32_t code, uint32_t flags, MathRect* margins, FrameMarginsParams* params) {
        if (const uint32_t child = FrameGetChild(frameId, code))
            FrameMarginsPlace(child, flags, margins, params);
    }
    void Measure(uint32_t code, uint32_t flags, MathRect* margins, MathVec2* used,
                 FrameMarginsParams* params) {
        if (const uint32_t child = FrameGetChild(frameId, code))
            FrameMarginsMeasure(child, flags, margins, used, params);
    }
};

} // namespace

int32_t InvUpgrade(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvUpgradeDialog>::Proc(hdr, msg, result);
}
