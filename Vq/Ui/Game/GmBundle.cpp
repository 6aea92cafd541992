// GmBundle.cpp: the bundle HUD's drop button and its fades.
#include "Vq/Ui/Game/GmBundle.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Shows a drop button while the controlled agent carries a bundle. The carried value is read once
// at creation and then follows the taken and dropped messages; a change between zero and nonzero
// makes Show fade the button in or out. A click only requests the drop, and the button goes when a
// message reports that the bundle is gone.
constexpr uint32_t GM_BUNDLE_BUTTON_STYLE = 0x40380;
constexpr uint32_t GM_BUNDLE_TEXT_DROP = 762;

class GmBundle : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        // The HUD button: a game button on the tooltip background, which repeats the button's click.
        const CtlBtnCreateParam caption = {TextGet(GM_BUNDLE_TEXT_DROP)};
        if (const uint32_t button = FrameCreate(frameId, GM_BUNDLE_BUTTON_STYLE, GM_BUNDLE_CHILD_BUTTON,
                                                UiCtlTipBtnProc, (uintptr_t)&caption, nullptr)) {
            // Starts disabled and transparent, the state that Show(false) ends in, so the first
            // Show(true) can fade it in.
            FrameEnable(button, 0);
            FrameSetOpacity(button, 0);
        }
        const GmEffectCalls& calls = GmEffectCallsGet();
        const uint32_t controlled = calls.controlledAgent();
        // Without a controlled agent nothing is carried. A bundle picked up before this window
        // existed shows the button at once.
        m_carried = controlled ? calls.agentBundle(controlled) : 0;
        if (m_carried) Show(true);
        FrameSubscribeMsg(frameId, CHAR_UI_BUNDLE_TAKEN);
        FrameSubscribeMsg(frameId, CHAR_UI_BUNDLE_DROPPED);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        const uint32_t controlled = GmEffectCallsGet().controlledAgent();
        switch (hdr->msgId) {
        case CHAR_UI_BUNDLE_TAKEN:
            if (const CharUiAgentValue* taken = (const CharUiAgentValue*)msg; taken && controlled && taken->agent == controlled) {
                // Only a change between zero and nonzero fades. Going from 5 to 9 just stores 9,
                // so the visible button does not flicker.
                if (!m_carried && taken->value) Show(true);
                else if (m_carried && !taken->value) Show(false);
                m_carried = taken->value;
            }
            return false;
        case CHAR_UI_BUNDLE_DROPPED:
            if (const CharUiAgent* dropped = (const CharUiAgent*)msg; dropped && controlled && dropped->agent == controlled) {
                // If a taken message with value 0 came first, m_carried is already 0 and the fade
                // does not run twice.
                if (m_carried) Show(false);
                m_carried = 0;
            }
            return false;
        case GM_BUNDLE_MSG_GET_CARRIED:
            if (result) *(uint32_t*)result = m_carried;
            *answer = 0;
            return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_BUNDLE_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            GmEffectCallsGet().dropBundle();
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t button = FrameGetChild(frameId, GM_BUNDLE_CHILD_BUTTON))
            FrameSetRect(button, {0, 0}, {layout.width, layout.height});
    }

    // Static because GmBundleProc calls it with the frame id alone. The width is at least the
    // offered one, and the height is the button's.
    static void Measure(uint32_t frame, const FrameMsgMeasure& measure) {
        const uint32_t button = FrameGetChild(frame, GM_BUNDLE_CHILD_BUTTON);
        if (!button || !measure.result) return;
        MathVec2 size;
        FrameGetPreferredSize(&size, button);
        *measure.result = {std::max(size.x, measure.width), size.y};
    }

private:
    void Show(bool on) {
        const uint32_t button = FrameGetChild(frameId, GM_BUNDLE_CHILD_BUTTON);
        if (!button) return;
        // Enabling changes at once while the opacity takes time, so a button that is fading out no
        // longer accepts clicks.
        FrameEnable(button, on ? 1 : 0);
        FrameFadeOpacity(button, on ? 0.0f : 1.0f, on ? 1.0f : 0.0f, GM_BUNDLE_FADE_SECONDS, 0);
    }

    uint32_t m_carried = 0;
};

} // namespace

int32_t GmBundleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        // The base procedure runs first, so the button's size replaces its result; without a
        // button the base's size stands.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        GmBundle::Measure(hdr->frameId, *(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<GmBundle>::Proc(hdr, msg, result);
}
