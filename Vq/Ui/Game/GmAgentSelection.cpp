// GmAgentSelection.cpp: the HUD's target frame: a panel showing the manually selected agent in a status
// control over a backdrop tinted by the target's name colour, and a close button that drops the selection.
#include "Vq/Ui/Game/GmAgentStatus.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

constexpr uint32_t GM_SELECTION_MAP_OUTPOST = 0;
constexpr uint32_t GM_SELECTION_TYPE_CHARACTER = 219;
constexpr uint32_t GM_SELECTION_MISSION_HOSTILE_ONLY = 0x20000;
constexpr uint32_t GM_SELECTION_ALLEGIANCE_HOSTILE = 3;
// The two team tokens that mean "no team".
constexpr uint32_t GM_SELECTION_NO_TEAM_A = 0x6E6F6E63;
constexpr uint32_t GM_SELECTION_NO_TEAM_B = 0x6E6F6E6E;
constexpr uint32_t GM_SELECTION_STYLE_COMPACT = 0x1000;
constexpr uint32_t GM_SELECTION_STATUS_STYLE = AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100;
constexpr uint32_t GM_SELECTION_BACKDROP_STYLE = 0x80;
constexpr uint32_t GM_SELECTION_CLOSE_STYLE = 0x100;
constexpr float GM_SELECTION_FADE_FROM = 0.65f;
constexpr float GM_SELECTION_FADE_SECONDS = 0.25f;
// The panel asks for a fifth of its width as height: 200 wide gives 40, or less when less is
// offered.
constexpr float GM_SELECTION_HEIGHT_RATIO = 0.2f;
constexpr uint32_t GM_SELECTION_CLOSE_ART = 293019;
constexpr float GM_SELECTION_CLOSE_SIZE = 16;
constexpr uint32_t GM_SELECTION_ALL_BITS = 0xFFFFFFFF;

// One image list serves all close buttons: it is loaded when the class registers and closed when
// it unregisters.
HFrameImageList s_gmSelectionCloseImages;

// Hides or shows the three children and not the panel itself. The children stay alive while
// hidden, so the next update can fill them and show them again.
void GmSelectionShowChildren(uint32_t frameId, bool show) {
    for (uint32_t code : {AGENT_SELECTION_CHILD_STATUS, AGENT_SELECTION_CHILD_BACKDROP, AGENT_SELECTION_CHILD_CLOSE})
        if (const uint32_t child = FrameGetChild(frameId, code)) FrameShow(child, show ? 1 : 0);
}

// The backdrop's tint: the name colour at half alpha for a character worth telling apart, else none.
uint32_t GmSelectionBackdropColor(uint32_t target) {
    const GmAgentStatusCalls& calls = GmAgentStatusCallsGet();
    if (calls.mapKind() == GM_SELECTION_MAP_OUTPOST) return 0;
    // The target is validated before its type is read, so an id that no longer stands for an agent
    // gets no tint.
    if (!calls.validate(target) || calls.agentType(target) != GM_SELECTION_TYPE_CHARACTER) return 0;
    // Under this mission flag only hostile characters keep a tint.
    if ((calls.missionFlags() & GM_SELECTION_MISSION_HOSTILE_ONLY) &&
        calls.allegiance(target) != GM_SELECTION_ALLEGIANCE_HOSTILE)
        return 0;
    const uint32_t token = calls.teamToken(target);
    if (token == GM_SELECTION_NO_TEAM_A || token == GM_SELECTION_NO_TEAM_B) return 0;
    // The colour's own alpha is dropped and 0x80 put in its place: 0xFF3366CC becomes 0x803366CC.
    // A result of 0 from the earlier returns means no tint.
    return (calls.nameColor(target) & 0x00FFFFFF) | 0x80000000;
}

// The children come before the update because the update looks them up and fills them. That first
// update makes a panel created while a target is already selected show it without waiting for the
// next selection message.
void GmSelectionCreate(uint32_t frameId) {
    FrameSetMouseMask(frameId, 0, GM_SELECTION_ALL_BITS);
    FrameCreate(frameId, GM_SELECTION_STATUS_STYLE, AGENT_SELECTION_CHILD_STATUS, GmAgentStatusProc, 0, nullptr);
    // Layer -1 puts the backdrop behind the status control, and layer 1 below puts the close
    // button above it.
    if (const uint32_t backdrop = FrameCreate(frameId, GM_SELECTION_BACKDROP_STYLE, AGENT_SELECTION_CHILD_BACKDROP,
                                              UiCtlTipProc, 0, nullptr))
        FrameSetDepthLayer(backdrop, -1);
    if (const uint32_t close = FrameCreate(frameId, GM_SELECTION_CLOSE_STYLE, AGENT_SELECTION_CHILD_CLOSE,
                                           GmAgentSelectionCloseProc, 0, nullptr))
        FrameSetDepthLayer(close, 1);
    GmAgentSelectionUpdate(frameId);
    FrameSubscribeMsg(frameId, UI_MSG_AGENT_020);
}

void GmSelectionLayout(const FrameMsgHdr* hdr, const FrameMsgLayout& layout) {
    const uint32_t frameId = hdr->frameId;
    MathRect whole = {0, 0, layout.width, layout.height};
    MathRect margins = whole;
    const bool compact = (hdr->styles & GM_SELECTION_STYLE_COMPACT) != 0;
    // The insets count on each side. A panel of 200 by 40 leaves 186 by 22 for the content, or 194
    // by 34 in the compact style.
    FrameMarginsShrink(compact ? 3.0f : 7.0f, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
    FrameMarginsShrink(compact ? 3.0f : 9.0f, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &margins);
    // The button goes first and uses up its width on the right, so the status control fills only
    // what remains and does not run under it.
    if (const uint32_t close = FrameGetChild(frameId, AGENT_SELECTION_CHILD_CLOSE))
        FrameMarginsPlace(close, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
    if (const uint32_t status = FrameGetChild(frameId, AGENT_SELECTION_CHILD_STATUS))
        FrameMarginsPlace(status, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    // Why: the backdrop's own insets match the margins above, so it covers the whole panel behind them.
    if (const uint32_t backdrop = FrameGetChild(frameId, AGENT_SELECTION_CHILD_BACKDROP))
        FrameMarginsPlace(backdrop, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &whole, nullptr);
}

} // namespace

void GmAgentSelectionUpdate(uint32_t frameId) {
    const GmAgentStatusCalls& calls = GmAgentStatusCallsGet();
    // The panel follows selectTarget; the manual selection only decides whether it is visible.
    // Both must be nonzero, so a target without a manual selection stays hidden.
    const uint32_t target = calls.selectTarget(), manual = calls.selectManual();
    const uint32_t status = FrameGetChild(frameId, AGENT_SELECTION_CHILD_STATUS);
    // Sent before the visibility test so that a target of 0 also reaches the status control and
    // clears it, leaving no old agent behind while hidden.
    if (status) FrameSendMsg(status, AGENT_STATUS_MSG_SET_AGENT, target, nullptr);
    if (!target || !manual) {
        GmSelectionShowChildren(frameId, false);
        return;
    }
    if (status) {
        // Why: a change of target while shown flashes the bar in; a first showing appears at once. The fade
        // starts at its source, since from the bar's current opacity (1) it would already be over.
        if (FrameIsShown(status))
            FrameFadeOpacity(status, GM_SELECTION_FADE_FROM, 1.0f, GM_SELECTION_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        else
            FrameFadeOpacity(status, 1.0f, 1.0f, 0.0f, 0);
    }
    if (const uint32_t backdrop = FrameGetChild(frameId, AGENT_SELECTION_CHILD_BACKDROP))
        FrameSendMsg(backdrop, UI_CTL_MSG_SET_COLOR, GmSelectionBackdropColor(target), nullptr);
    // Showing comes last because the fade above asks whether the status is already visible; shown
    // earlier, a first appearance would be taken for a change of target.
    GmSelectionShowChildren(frameId, true);
}

// Creation goes on to the base procedure after its own work, while layout, measure and the
// selection message are answered here in full.
int32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        GmSelectionCreate(hdr->frameId);
        break;
    case FRAME_MSG_GET_INSETS:
        if (!result) ASSERT_TEXT("clientBorder");
        *(MathRect*)result = {0, 1, 0, 2};
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)msg;
        if (notify && notify->childCode == AGENT_SELECTION_CHILD_CLOSE && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The click clears the manual selection and leaves the children alone. The panel
            // disappears when an update reads that selection as 0.
            GmAgentStatusCallsGet().selectSetManual(0);
            return 0;
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        GmSelectionLayout(hdr, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = {measure->width, std::min(measure->width * GM_SELECTION_HEIGHT_RATIO, measure->height)};
        return 0;
    }
    case UI_MSG_AGENT_020:
        GmAgentSelectionUpdate(hdr->frameId);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The button behaviour comes from CtlBtnProc, set as the base procedure. This procedure adds the
// picture, a fixed size and zero insets, and passes on what it does not answer.
int32_t GmAgentSelectionCloseProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER: {
        if (s_gmSelectionCloseImages) ASSERT_TEXT("!s_imageList");
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_SELECTION_CLOSE_ART, path);
        // The sheet of 64 by 16 holds four images of 16 by 16; drawing uses the first three.
        s_gmSelectionCloseImages = FrameImageListCreate(0, 7, 18, {16, 16}, {64, 16}, path, 3);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (!s_gmSelectionCloseImages) ASSERT_TEXT("s_imageList");
        HandleClose(s_gmSelectionCloseImages);
        // Registering again asserts that this handle is null, so it has to be cleared after
        // closing.
        s_gmSelectionCloseImages = nullptr;
        return 0;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        // Draws in the layer of bit 0 alone, so a content message for other layers adds no second
        // copy.
        if (!(content->layerMask & 1u) || !s_gmSelectionCloseImages) return 0;
        uint32_t pushed = 0;
        FrameSendMsg(hdr->frameId, CTL_BTN_MSG_IS_PUSHED, 0, &pushed);
        // Pushed wins over hover: image 2 while pushed, 1 under the mouse, 0 otherwise.
        const unsigned image = pushed ? 2 : FrameHasMouseFocus(hdr->frameId) ? 1 : 0;
        FrameContentAddImage(hdr->frameId, content->client, s_gmSelectionCloseImages, image, 0, nullptr);
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = {GM_SELECTION_CLOSE_SIZE, GM_SELECTION_CLOSE_SIZE};
        return 0;
    case FRAME_MSG_MOUSE_HOVER:
        // Hover switches between images 0 and 1, so the content must be drawn again. The message
        // then still goes on to the button's own handling.
        FrameContentInvalidate(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
