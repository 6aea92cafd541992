// UiReconnect.cpp: the countdown value and the reconnect dialog: its class-wide icon list, its five children,
// the answer it passes on and the three seconds before yes becomes available.
#include "Vq/Ui/UiReconnect.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlLayout.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

#include <climits>
#include <cmath>

namespace {

// The same art id is read by UiRoot.cpp for the message boxes. Here the sheet is 256 by 64 with 64
// by 64 cells, so 256 / 64 gives the four of RECONNECT_IMAGES; change these numbers together.
constexpr uint32_t RECONNECT_ART = 144535;
constexpr unsigned RECONNECT_ART_FORMAT = 7;
constexpr unsigned RECONNECT_IMAGES = 4;
constexpr int32_t RECONNECT_ICON_IMAGE = 1;
constexpr uint32_t RECONNECT_CLASS_STYLE = 0x10;
constexpr uint32_t RECONNECT_STYLE_MESSAGE = 0x20000;
constexpr uint32_t RECONNECT_STYLE_TIMER = 0x28000;
constexpr uint32_t RECONNECT_STYLE_YES = 0x444000;
constexpr uint32_t RECONNECT_STYLE_NO = 0x442000;
constexpr unsigned COUNTDOWN_TEXT = 1130;
constexpr float RECONNECT_GAP = 8.0f;

// One list shared by the dialogs of this class. It lives from class registration to
// unregistration, so a dialog's destruction must not close it.
HFrameImageList s_reconnectImageList;

// The answer goes to the parent as a notification and the dialog does not destroy itself. Time
// steps reach it only if OnCreate subscribed, which it does for a countdown; OnTimeStep drops that
// subscription when yes becomes available.
class DlgReconnect : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    void OnTimeStep(uintptr_t record) override;

    // Adds its bit with OR, so style bits already set for the class survive.
    static void ClassCreate(FrameClassCreate* record) { *record->style |= RECONNECT_CLASS_STYLE; }

private:
    void BuildLayout();

    Ui::CLayout m_layout;
    UiCountdown m_countdown;
};

void DlgReconnect::OnCreate(uintptr_t record) {
    // The record points to a word that holds the parameter's address, hence the two steps of
    // dereferencing.
    const DlgReconnectParam* param = (const DlgReconnectParam*)*(const uintptr_t*)record;
    if (!param) ASSERT_TEXT("msg.createParam");
    m_layout.SetFrame(frameId);

    const uint32_t yes =
        FrameCreate(frameId, RECONNECT_STYLE_YES, DLG_RECONNECT_CHILD_YES, UiCtlBtnProc, 0, u"BtnYes");
    CtlBtnSetText(yes, TextGet(TEXT_ID_YES));
    const uint32_t no =
        FrameCreate(frameId, RECONNECT_STYLE_NO, DLG_RECONNECT_CHILD_NO, UiCtlBtnProc, 0, u"BtnNo");
    CtlBtnSetText(no, TextGet(TEXT_ID_NO));
    FrameCreate(frameId, RECONNECT_STYLE_MESSAGE, DLG_RECONNECT_CHILD_MESSAGE, CtlTextMlProc,
                (uintptr_t)param->message, u"TxtMessage");
    // This descriptor is on the stack and its address is valid only until OnCreate returns.
    // Without an image list the icon control is created with 0 instead.
    const CtlImageListDesc icon = {s_reconnectImageList, RECONNECT_ICON_IMAGE};
    FrameCreate(frameId, 0, DLG_RECONNECT_CHILD_ICON, CtlImageListProc,
                s_reconnectImageList ? (uintptr_t)&icon : 0, u"ImgIcon");

    // The timer child exists only in this branch. Yes is disabled here and enabled again in
    // OnTimeStep, so the time-step subscription must go with the disabling or yes would stay out
    // of reach.
    if (param->countdown) {
        m_countdown.Set(-DLG_RECONNECT_COUNTDOWN_SECONDS);
        FrameEnable(yes, 0);
        FrameCreate(frameId, RECONNECT_STYLE_TIMER, DLG_RECONNECT_CHILD_TIMER, CtlTextProc,
                    (uintptr_t)m_countdown.Format(), u"TxtTimer");
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }
    FrameApplyForm(frameId, u"DlgReconnect");
    BuildLayout();
    // Last: adding a class moves the class chain, and with it this class's instance word.
    FrameAddClass(frameId, UiCtlDlgProc, 0);
}

// Frames are named by child code, not by id, and the timer's code is listed even when no countdown
// created it. The order of the calls is the order on screen: icon and message, timer, then the two
// buttons. Each Begin needs its own End.
void DlgReconnect::BuildLayout() {
    m_layout.Clear();
    m_layout.BeginColumn(3, 3, 0);
    m_layout.BeginRow(3, 0, 1);
    m_layout.AddFrame(DLG_RECONNECT_CHILD_ICON, 0, 1, 1);
    m_layout.AddSpace(RECONNECT_GAP, 0, 1);
    m_layout.AddFrame(DLG_RECONNECT_CHILD_MESSAGE, 3, 1, 1);
    m_layout.End();
    m_layout.AddSpace(RECONNECT_GAP, 1, 0);
    m_layout.AddFrame(DLG_RECONNECT_CHILD_TIMER, 1, 0, 1);
    m_layout.AddSpace(RECONNECT_GAP, 1, 0);
    m_layout.BeginRow(1, 2, 1);
    m_layout.AddFrame(DLG_RECONNECT_CHILD_YES, 0, 1, 1);
    m_layout.AddSpace(RECONNECT_GAP, 0, 1);
    m_layout.AddFrame(DLG_RECONNECT_CHILD_NO, 0, 1, 1);
    m_layout.End();
    m_layout.End();
}

void DlgReconnect::OnNotify(uintptr_t record) {
    const FrameNotifyRecord* n = (const FrameNotifyRecord*)record;
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED) return;
    if (n->childCode == DLG_RECONNECT_CHILD_YES)
        FrameNotify(frameId, DLG_RECONNECT_NOTIFY_YES, 0, 0);
    else if (n->childCode == DLG_RECONNECT_CHILD_NO)
        FrameNotify(frameId, DLG_RECONNECT_NOTIFY_NO, 0, 0);
}

void DlgReconnect::OnLayout(uintptr_t record) {
    const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
    m_layout.Arrange({0, 0, layout->width, layout->height});
}

void DlgReconnect::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
    MathVec2 size = {0, 0};
    m_layout.Measure(&size, {measure->width, measure->height});
    // When the layout measures 0 by 0, the caller's result is left as it was instead of being
    // overwritten with an empty size.
    if (size.x != 0 || size.y != 0) *measure->result = size;
}

void DlgReconnect::OnTimeStep(uintptr_t record) {
    const FrameMsgTimeStep* step = (const FrameMsgTimeStep*)record;
    bool changed = false;
    m_countdown.Advance(step->smoothed, &changed);
    const uint32_t timer = FrameGetChild(frameId, DLG_RECONNECT_CHILD_TIMER);
    // Tested before the text update, so a long step is handled too: from -3, a step of 5 seconds
    // gives 2 and ends the wait at once. The text thus runs 3, 2, 1 and the timer goes away
    // without showing 0.
    if (m_countdown.WholeSeconds() >= 0) {
        if (timer) FrameDestroy(timer);
        FrameEnable(FrameGetChild(frameId, DLG_RECONNECT_CHILD_YES), 1);
        // Without this the finished countdown would keep running this branch on later steps.
        FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    } else if (changed && timer) {
        CtlTextSetText(timer, m_countdown.Format());
    }
}

// Registration and unregistration concern the class as a whole and are answered here, before any
// instance is involved; other messages go to the per-frame DlgReconnect through UiCtlInstance.
int32_t DlgReconnectClassProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        if (s_reconnectImageList) ASSERT_TEXT("!s_reconnectImageList");
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(RECONNECT_ART, path);
        s_reconnectImageList =
            FrameImageListCreate(RECONNECT_ART_FORMAT, 0, 0, {64, 64}, {256, 64}, path, RECONNECT_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_reconnectImageList);
        // Cleared so that a later registration passes the assertion above and OnCreate does not
        // hand out a closed list.
        s_reconnectImageList = nullptr;
        return 0;
    default:
        return UiCtlInstance<DlgReconnect>::Proc(hdr, msg, result);
    }
}

} // namespace

int32_t UiCountdown::WholeSeconds() const {
    // Why: clamped before the conversion, which is undefined for values out of range.
    const double whole = std::floor((double)m_value);
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // ends here and not in the cast.
    if (!(whole > (double)INT32_MIN)) return INT32_MIN;
    if (whole > (double)INT32_MAX) return INT32_MAX;
    return (int32_t)whole;
}

// Compares the floors before and after the step: -2.5 to -2.25 stays at -3 and reports false,
// -2.25 to -1.75 moves from -3 to -2 and reports true. The flag is written on every call, so the
// caller need not preset it.
void UiCountdown::Advance(float seconds, bool* changed) {
    const float next = m_value + seconds;
    *changed = std::floor(next) != std::floor(m_value);
    m_value = next;
}

const wchar* UiCountdown::Format() const {
    // Why: the absolute value is taken in 64 bits, so the most negative whole second cannot overflow.
    const int64_t whole = WholeSeconds();
    // With -2.5 the floor is -3 and the text shows 00 and 03; with 75 it shows 01 and 15. Minutes
    // are not folded into hours: the largest total, 2147483648, gives 35791394 minutes, which
    // still fits the buffer.
    const uint32_t total = (uint32_t)(whole < 0 ? -whole : whole);
    wchar minutes[16], seconds[8];
    StrPrintf(minutes, arrsize(minutes), u"%02u", total / 60);
    StrPrintf(seconds, arrsize(seconds), u"%02u", total % 60);
    return TextFormat(COUNTDOWN_TEXT, TEXT_PARAM_STR1, minutes, TEXT_PARAM_STR1 + 1, seconds);
}

// Gives other files a name to link against, since the class procedure sits in the unnamed
// namespace.
int32_t DlgReconnectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return DlgReconnectClassProc(hdr, msg, result);
}
