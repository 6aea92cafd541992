// VnHeroPreview.cpp: the hero preview panel of the hero unlock list.
#include "Vq/Ui/Game/Vendor/VnHeroPreview.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Shows one hero at a time in four child frames that are built once and stay hidden until a hero
// is given. A show message carries a record, whose texts and model are looked up through the
// unlock call table and written into the children before they are revealed together. A clear
// message, or a show message without a record, hides them again. The panel keeps no copy of the
// record, so each show must fill every child anew.
constexpr uint32_t VN_PREVIEW_DOLL_STYLE = 0x4000, VN_PREVIEW_TEXT_STYLE = 0x24100, VN_PREVIEW_VIEW_STYLE = 0x20000;
constexpr int32_t VN_PREVIEW_NAME_TEXT_STYLE = 8, VN_PREVIEW_PROFESSION_TEXT_STYLE = 7;
constexpr float VN_PREVIEW_DOLL_WIDTH = 96, VN_PREVIEW_DOLL_EXTRA = 64, VN_PREVIEW_LINE = 16;
constexpr uint32_t VN_PREVIEW_PLACE_DOLL = 148, VN_PREVIEW_PLACE_TEXT = 304, VN_PREVIEW_PLACE_FILL = 96;

class VnHeroPreview : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t doll = FrameCreate(frameId, VN_PREVIEW_DOLL_STYLE, VN_HERO_PREVIEW_CHILD_DOLL, GmDollProc, 0, nullptr);
        const GmDollMouse mouse = {1, 1, 4};
        FrameSendMsg(doll, DOLL_MSG_MOUSE, (uintptr_t)&mouse, nullptr);
        FrameSetTextStyle(FrameCreate(frameId, VN_PREVIEW_TEXT_STYLE, VN_HERO_PREVIEW_CHILD_NAME, CtlTextProc, 0, nullptr),
                          VN_PREVIEW_NAME_TEXT_STYLE);
        FrameSetTextStyle(
            FrameCreate(frameId, VN_PREVIEW_TEXT_STYLE, VN_HERO_PREVIEW_CHILD_PROFESSION, CtlTextProc, 0, nullptr),
            VN_PREVIEW_PROFESSION_TEXT_STYLE);
        const CtlViewPageDesc page = {0, CtlTextProc, 0};
        FrameCreate(frameId, VN_PREVIEW_VIEW_STYLE, VN_HERO_PREVIEW_CHILD_DESCRIPTION, UiCtlViewSkinProc, (uintptr_t)&page,
                    nullptr);
        ShowAll(false);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        // The offered width is taken whole and the height capped: 400 offered gives 150, 90
        // offered stays 90.
        if (msg.result) *msg.result = {msg.width, std::min(msg.height, VN_HERO_PREVIEW_MAX_HEIGHT)};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // The doll's cell is 64 taller than the panel, so a panel 150 high asks for a cell of 96
        // by 214.
        FrameMarginsParams cell = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, VN_PREVIEW_DOLL_WIDTH,
                                   layout.height + VN_PREVIEW_DOLL_EXTRA, {}, {}};
        FrameMarginsPlace(Child(VN_HERO_PREVIEW_CHILD_DOLL), VN_PREVIEW_PLACE_DOLL, &margins, &cell);
        FrameMarginsPlace(Child(VN_HERO_PREVIEW_CHILD_NAME), VN_PREVIEW_PLACE_TEXT, &margins, nullptr);
        FrameMarginsPlace(Child(VN_HERO_PREVIEW_CHILD_PROFESSION), VN_PREVIEW_PLACE_TEXT, &margins, nullptr);
        // Shrinking comes after the doll and both text lines are placed, so the 16 units come off
        // the description's area alone.
        FrameMarginsShrink(VN_PREVIEW_LINE, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Child(VN_HERO_PREVIEW_CHILD_DESCRIPTION), VN_PREVIEW_PLACE_FILL, &margins, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == VN_HERO_PREVIEW_MSG_CLEAR) {
            ShowAll(false);
            return true;
        }
        // False hands any other message back to the caller as unanswered.
        if (hdr->msgId != VN_HERO_PREVIEW_MSG_SHOW) return false;
        if (!msg) {
            ShowAll(false);
            return true;
        }
        Show(*(const VnHeroRecord*)msg);
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void ShowAll(bool show) {
        // Relies on the child codes running without a gap from the doll to the description; a
        // child coded outside that range would be neither hidden nor shown here.
        for (uint32_t code = VN_HERO_PREVIEW_CHILD_DOLL; code <= VN_HERO_PREVIEW_CHILD_DESCRIPTION; ++code)
            FrameShow(Child(code), show);
    }
    void Show(const VnHeroRecord& hero) {
        const VnUnlockCalls& calls = VnUnlockCallsGet();
        VnUnlockHeroData data = {};
        // Why: the hero id comes from the server; one outside the table is shown without name or description.
        if (!calls.heroData(hero.heroId, &data)) {
            // Zeroing the data after a failed lookup makes both text tests below choose the empty
            // string, while the doll and the profession are still shown.
            LogMsg(LOG_ERROR, "VnHeroPreview: hero %u is outside the hero table; shown without its texts", hero.heroId);
            data = {0, 0, 0};
        }
        const uint32_t doll = Child(VN_HERO_PREVIEW_CHILD_DOLL);
        // The call takes word B before word A, the reverse of their order in the record.
        HComposite composite = calls.heroComposite(hero.compositeB, hero.compositeA);
        // The message goes out even without a composite, with 0 in place of the handle's address.
        // The handle is a local closed on the next line, so its address must not be kept.
        FrameSendMsg(doll, DOLL_MSG_SHOW, composite ? (uintptr_t)&composite : 0, nullptr);
        if (composite) calls.closeComposite(composite);
        CtlTextSetText(Child(VN_HERO_PREVIEW_CHILD_NAME), data.nameText ? TextGet(data.nameText) : u"");
        // The profession is checked against the table size before the lookup; one out of range
        // leaves the line empty.
        CtlTextSetText(Child(VN_HERO_PREVIEW_CHILD_PROFESSION),
                       hero.profession < CHAR_PROFESSIONS ? TextGet(ConstCharGetProfessionName(hero.profession)) : u"");
        // The text belongs to the view's page, the text control named in the page description at
        // creation, and not to the view frame itself.
        CtlTextSetText(CtlViewGetPage(Child(VN_HERO_PREVIEW_CHILD_DESCRIPTION)),
                       data.descriptionText ? TextGet(data.descriptionText) : u"");
        ShowAll(true);
        FrameInvalidateLayout(frameId);
    }
};

} // namespace

int32_t VnHeroPreviewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnHeroPreview>::Proc(hdr, msg, result);
}
