// ObObserveOptions.cpp: the observer's options panel (ObObserveOptions.h).
#include "Vq/Ui/Game/Observe/ObObserveOptions.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlEditBox.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmCam.h"

namespace {

// Builds two checks, passes their changes on to the server, the camera and the preferences, and
// stacks them in the panel. ObObserveOptionsProc hands each frame message to a free function; no
// state is kept per panel, and the checks are found by child code each time. Calls to the server
// and camera go through OoCalls, while preferences are read and written directly.
constexpr uint32_t OO_TEXT_CAMERA = 828;
constexpr uint32_t OO_CAMERA_STYLE = 0x10300, OO_HIDE_UI_STYLE = 0x300;

// Null selects the real calls; the struct is not copied, so it must outlive its use.
const ObObserveOptionsCalls* s_observeOptionsCalls;

const ObObserveOptionsCalls& OoCalls() {
    static const ObObserveOptionsCalls real = ObObserveOptionsDefaultCalls();
    return s_observeOptionsCalls ? *s_observeOptionsCalls : real;
}

void OoCreate(uint32_t frame) {
    FrameAddClass(frame, UiCtlBackdropProc, UI_CTL_PANEL_LOOK_4);
    const uint32_t camera =
        FrameCreate(frame, OO_CAMERA_STYLE, OB_OPTIONS_CHILD_CAMERA, UiCtlBtnProc, 0, nullptr);
    if (camera) {
        CtlBtnSetText(camera, TextGet(OO_TEXT_CAMERA));
        // Checked only if the camera mode is active and the preference is set; either one alone
        // leaves it unchecked.
        const bool on = OoCalls().cameraMode() && PrGetFlag(OB_OPTIONS_PREF_CAMERA);
        FrameSendMsg(camera, CTL_BTN_MSG_SET_CHECKED, on ? 1 : 0, nullptr);
    }
    const uint32_t hide =
        FrameCreate(frame, OO_HIDE_UI_STYLE, OB_OPTIONS_CHILD_HIDE_UI, UiCtlHideUiProc, 0, nullptr);
    if (hide)
        FrameSendMsg(hide, CTL_BTN_MSG_SET_CHECKED, PrGetFlag(OB_OPTIONS_PREF_HIDE_UI) ? 1 : 0, nullptr);
}

void OoNotify(const FrameNotifyRecord& n) {
    // Other notices are dropped first, so that below anything but a checked notice can be read as
    // unchecked.
    if (n.notifyId != CTL_BTN_NOTIFY_CHECKED && n.notifyId != CTL_BTN_NOTIFY_UNCHECKED) return;
    const bool on = n.notifyId == CTL_BTN_NOTIFY_CHECKED;
    if (n.childCode == OB_OPTIONS_CHILD_CAMERA) {
        OoCalls().sendOption(on ? 1 : 0);
        OoCalls().setCameraMode(on);
        PrSetFlag(OB_OPTIONS_PREF_CAMERA, on ? 1 : 0);
    } else if (n.childCode == OB_OPTIONS_CHILD_HIDE_UI) {
        PrSetFlag(OB_OPTIONS_PREF_HIDE_UI, on ? 1 : 0);
    }
}

// The children's heights, stacked.
float OoHeight(uint32_t frame) {
    float height = 0;
    for (uint32_t code : {OB_OPTIONS_CHILD_CAMERA, OB_OPTIONS_CHILD_HIDE_UI})
        if (const uint32_t child = FrameGetChild(frame, code)) {
            MathVec2 size;
            // Measured at the fixed panel width, with the same zero height as in OoLayout; the
            // stack fills the panel exactly when the panel gets this width and height.
            FrameMeasure(&size, child, {OB_OPTIONS_WIDTH, 0});
            height += size.y;
        }
    return height;
}

void OoLayout(uint32_t frame, float width, float height) {
    // y grows upward, so the stack starts at the top edge and works down. In a height of 50 with
    // checks 30 and 20 high, the camera check lands at y 20 and the other at 0.
    float top = height;
    for (uint32_t code : {OB_OPTIONS_CHILD_CAMERA, OB_OPTIONS_CHILD_HIDE_UI})
        if (const uint32_t child = FrameGetChild(frame, code)) {
            MathVec2 size;
            FrameMeasure(&size, child, {width, 0});
            top -= size.y;
            FrameSetRect(child, {0, top}, {width, size.y});
        }
}

} // namespace

ObObserveOptionsCalls ObObserveOptionsDefaultCalls() {
    ObObserveOptionsCalls calls = {};
    calls.sendOption = [](uint32_t value) {
        // Without a character context nothing is sent, yet OoNotify still switches the camera and
        // stores the preference.
        if (CharCliGetContext()) CharCliSendPrefFlag((uint8_t)value);
    };
    calls.cameraMode = [] { return GmCamGetMode(OB_OPTIONS_CAMERA_MODE) != 0; };
    calls.setCameraMode = [](bool on) { GmCamSetMode(OB_OPTIONS_CAMERA_MODE, on); };
    return calls;
}

void ObObserveOptionsSetCallsForTest(const ObObserveOptionsCalls* calls) {
    s_observeOptionsCalls = calls;
}

int32_t ObObserveOptionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OoCreate(hdr->frameId);
        break;
    case FRAME_MSG_NOTIFY:
        if (msg) OoNotify(*(const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_MEASURE:
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg)
            *measure->result = {OB_OPTIONS_WIDTH, OoHeight(hdr->frameId)};
        // Returns without the base procedure, so the size just written stands; the other messages
        // go on to it.
        return 0;
    case FRAME_MSG_LAYOUT:
        if (msg)
            OoLayout(hdr->frameId, ((const FrameMsgLayout*)msg)->width, ((const FrameMsgLayout*)msg)->height);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
