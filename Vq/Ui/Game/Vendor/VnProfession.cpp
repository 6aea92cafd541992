// VnProfession.cpp: the profession button: its art, its profession and tooltip, and its drawing.
#include "Vq/Ui/Game/Vendor/VnProfession.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/Controls/UiTip.h"

namespace {

// Both the width and the height answered to the measure message, which match one 32 x 32 art cell,
// so the icon is drawn unscaled.
constexpr float VN_PROFESSION_SIDE = 32;
constexpr uint32_t VN_PROFESSION_TIP_ANCHOR = 8, VN_PROFESSION_TIP_ALIGN = 1;
constexpr unsigned VN_PROFESSION_BACKGROUND_CELLS = 32; // 256 x 128 art of 32 x 32 cells
constexpr unsigned VN_PROFESSION_LAYER_CHECK = 1, VN_PROFESSION_LAYER_HIGHLIGHT = 2;
// Indexed by profession, 0 to 11. Each entry is even because the cell after it holds the pressed
// picture: profession 3 draws cell 10, or 11 while pressed. Entries 0 and 11 share cell 20.
constexpr unsigned s_vnProfessionCells[VN_PROFESSION_NONE + 1] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};

// Shared by all buttons of the class: created at class registration and closed at unregistration,
// not owned by a single button.
HFrameImageList s_vnProfessionBackground, s_vnProfessionCheck, s_vnProfessionHighlight;

// One button's state: its profession, set by message, and whether the mouse is over it. Pressed
// and checked are not kept here; Draw asks the base button for them each time.
class VnProfessionButton : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetTooltipPlacement(frameId, VN_PROFESSION_TIP_ANCHOR, VN_PROFESSION_TIP_ALIGN, {0, 0});
    }
    // A nonzero record means the mouse is over the button; Draw reads the flag for the highlight.
    void OnMouseHover(uintptr_t record) override { m_hover = record != 0; }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == VN_PROFESSION_BTN_MSG_GET) {
            if (!result) ASSERT_TEXT("profession");
            *(uint32_t*)result = m_profession;
            return true;
        }
        if (hdr->msgId != VN_PROFESSION_BTN_MSG_SET) return false;
        if ((uint32_t)msg > VN_PROFESSION_NONE) ASSERT_TEXT("profession <= PROFESSIONS");
        m_profession = (uint32_t)msg;
        if (m_profession < CHAR_PROFESSIONS) {
            const wchar* name = TextGet(ConstCharGetProfessionName(m_profession));
            // The size is in bytes and includes the terminator: a four-letter name gives (4 + 1) *
            // 2 = 10.
            FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)name, (StrLen(name) + 1) * (unsigned)sizeof(wchar));
        } else {
            // Without a profession name the earlier tooltip has to go, or the button would keep
            // naming its previous profession.
            FrameClearTooltip(frameId);
        }
        // The icon depends on the profession, so the content must be drawn again.
        FrameContentInvalidate(frameId);
        return true;
    }
    void Draw(const FrameMsgContent& content) {
        // The check mark and highlight go to layers 1 and 2, yet all three images are added
        // together when layer 0 is asked for.
        if (!(content.layerMask & 1u)) return;
        uint32_t pushed = 0;
        FrameSendMsg(frameId, CTL_BTN_MSG_IS_PUSHED, 0, &pushed);
        Add(content, s_vnProfessionBackground, VnProfessionCell(m_profession) + (pushed ? 1 : 0), 0);
        if (CtlBtnIsChecked(frameId)) Add(content, s_vnProfessionCheck, 0, VN_PROFESSION_LAYER_CHECK);
        if (m_hover) Add(content, s_vnProfessionHighlight, 0, VN_PROFESSION_LAYER_HIGHLIGHT);
    }

private:
    // A list that is null is skipped, so that image is left out while the others still draw. The
    // model handle is closed at once because nothing here changes the image after adding it.
    void Add(const FrameMsgContent& content, HFrameImageList list, unsigned cell, unsigned layer) {
        if (!list) return;
        HGrModel model = nullptr;
        FrameContentAddImage(frameId, content.client, list, cell, layer, &model);
        HandleCloseIfValid(model);
    }

    uint32_t m_profession = VN_PROFESSION_NONE;
    bool m_hover = false;
};

HFrameImageList VnProfessionList(uint32_t art, GrImageDims artSize, unsigned cells) {
    // The path object is a temporary that lives until the end of this statement, so its text is
    // valid throughout the call.
    return FrameImageListCreate(2, 7, 18, {32, 32}, artSize, UiArtPath(art).text, cells);
}

} // namespace

unsigned VnProfessionCell(uint32_t profession) {
    // A larger value would read past the end of the 12-entry table.
    if (profession > VN_PROFESSION_NONE) ASSERT_TEXT("profession <= PROFESSIONS");
    return s_vnProfessionCells[profession];
}

int32_t VnProfessionButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // A second registration without an unregistration would overwrite the handles and lose the
        // lists.
        if (s_vnProfessionBackground || s_vnProfessionCheck || s_vnProfessionHighlight) ASSERT_TEXT("!sm_imageList");
        s_vnProfessionBackground =
            VnProfessionList(VN_PROFESSION_ART_BACKGROUND, {256, 128}, VN_PROFESSION_BACKGROUND_CELLS);
        s_vnProfessionCheck = VnProfessionList(VN_PROFESSION_ART_CHECK, {32, 32}, 1);
        s_vnProfessionHighlight = VnProfessionList(VN_PROFESSION_ART_HIGHLIGHT, {32, 32}, 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        for (HFrameImageList* list : {&s_vnProfessionBackground, &s_vnProfessionCheck, &s_vnProfessionHighlight}) {
            // Setting each handle to null lets a later registration pass its check that no list
            // exists.
            HandleCloseIfValid(*list);
            *list = nullptr;
        }
        return 0;
    case FRAME_MSG_CONTENT:
        // Why: the standard button would draw its box and caption; this button is its art alone.
        if (hdr->param && *hdr->param) UiCtlInstance<VnProfessionButton>::Get(hdr)->Draw(*(const FrameMsgContent*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        if (msg && ((const FrameMsgMeasure*)msg)->result)
            *((const FrameMsgMeasure*)msg)->result = {VN_PROFESSION_SIDE, VN_PROFESSION_SIDE};
        return 0;
    case FRAME_MSG_GET_INSETS:
        if (result) *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    default:
        return UiCtlInstance<VnProfessionButton>::Proc(hdr, msg, result);
    }
}

uint32_t VnProfessionButtonGet(uint32_t frameId) {
    // Starts as none, so a frame that does not answer the message reads as a button without a
    // profession.
    uint32_t profession = VN_PROFESSION_NONE;
    FrameSendMsg(frameId, VN_PROFESSION_BTN_MSG_GET, 0, &profession);
    return profession;
}
