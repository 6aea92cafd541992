// ActEdit.cpp: the account management wizard: the page the account's type (or the login method, or a
// password reset) opens on, the account-type buttons that choose what to change, and the account web site
// that the changes are made on; its web notice page and its Back button (Escape) close it.
#include "Vq/Ui/Account/ActCreate.h"
#include "Vq/Ui/Account/ActPages.h"
#include "Vq/Ui/Account/UiAccountScreens.h"

#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include <initializer_list>

namespace {

constexpr uint32_t EDIT_STATES = 25;
constexpr uint32_t EDIT_STYLE_RESET = 0x2000;
constexpr uint32_t EDIT_LOGIN_PLATFORM = 2;
constexpr unsigned EDIT_URL_ACCOUNT = 17, EDIT_URL_VANTREL = 34;
constexpr unsigned EDIT_NOTIFY_WEB_DONE = 85;
constexpr float EDIT_FADE_SECONDS = 0.25f;

enum : uint32_t {
    EDIT_CHILD_WEB = 1,
    EDIT_CHILD_BACK = 3,
    EDIT_CHILD_CHANGE = 7,
    EDIT_CHILD_NEXT = 9,
    EDIT_CHILD_RESET = 11,
    EDIT_CHILD_TITLE = 12,
    EDIT_CHILD_EXPLAIN = 16,
    EDIT_CHILD_TYPE_NAME = 17,
    EDIT_CHILD_TYPE_PASSWORD = 19,
    EDIT_CHILD_TYPE_ADDRESS = 20,
    EDIT_CHILD_VANTREL = 22,
};

constexpr uint32_t Bits(std::initializer_list<uint32_t> states) {
    uint32_t bits = 0;
    for (uint32_t state : states) bits |= 1u << state;
    return bits;
}
constexpr uint32_t Range(uint32_t first, uint32_t last) {
    uint32_t bits = 0;
    for (uint32_t state = first; state <= last; ++state) bits |= 1u << state;
    return bits;
}

// A web notice: its title, the explanation background, the form; its child 0 asks the wizard to close.
int32_t ActEditWebProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const uint32_t done = FrameCreate(hdr->frameId, 0x44000, 0, UiCtlBtnProc, 0, u"BtnDone");
        CtlBtnSetText(done, TextGet(33));
        const uint32_t title = FrameCreate(hdr->frameId, 0x24000, 1, CtlTextProc, 0, u"Title");
        CtlTextSetText(title, TextGet(97913));
        FrameSetTextStyle(title, 8);
        FrameAddClass(hdr->frameId, ActExplainBackgroundProc, 9);
        FrameApplyForm(hdr->frameId, u"ActEditWeb");
    } else if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.childCode == 0 && note.notifyId == 7) FrameNotify(hdr->frameId, EDIT_NOTIFY_WEB_DONE, 0, 0);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The account-type explanation: text 136 in text style 8 over the explanation background.
// Why the text after the text control's own creation: the control makes the state that holds its text there,
// and a text set before it is lost.
int32_t ActEditExplainProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const int32_t answer = CtlTextProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        FrameAddClass(hdr->frameId, ActExplainBackgroundProc, 8);
        CtlTextSetText(hdr->frameId, TextGet(136));
        FrameSetTextStyle(hdr->frameId, 8);
    }
    return answer;
}

int32_t ActEditVantrelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const int32_t answer = CtlTextMlProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_CREATE) CtlTextMlSetText(hdr->frameId, TextGet(41047));
    return answer;
}

const ActPageRow s_editRows[] = {
    {},
    {u"AccountEditWeb", ActEditWebProc, 0, Range(4, 10), 0, false, false, true, 0},
    {u"BottomBar", ActPagesBottomBarProc, 0, ACT_PAGES_ALL_STATES, -1, false, false, false, 0},
    // Why: the account-type pages and the reset notice have no control that closes the wizard; Back (and
    // Escape, its cancel key) leads every page back to character select.
    {u"BtnBack", UiCtlBtnProc, 0x42000, ACT_PAGES_ALL_STATES, 0, false, false, false, 27},
    {}, {}, {},
    {u"BtnChange", UiCtlBtnProc, 0x44000, Bits({2, 3, 11}), 0, false, true, false, 33},
    {},
    {u"BtnNext", UiCtlBtnProc, 0x44000, Bits({14, 15}) | Range(17, 22), 0, false, true, false, 28},
    {},
    {u"BtnReset", UiCtlBtnProc, 0x44000, Bits({13}), 0, false, true, false, 31},
    {u"TopBarText", UiChCreateTitleProc, 0x24000, ACT_PAGES_ALL_STATES, 1, false, false, false, 0},
    {u"Email", ActEditWebProc, 0, Bits({11}), 0, true, false, true, 0},
    {u"Password", ActEditWebProc, 0, Bits({3}), 0, true, false, true, 0},
    {u"PasswordReset", ActEditWebProc, 0, Bits({13, 14}), 0, true, false, true, 0},
    {u"TypeExplainText", ActEditExplainProc, 0, Bits({15}) | Range(17, 22), 0, false, false, true, 0},
    {u"TypeAccountNameBtn", UiCtlBtnProc, 0x80000, Bits({15, 17}), 0, false, false, false, 137},
    {},
    {u"TypePasswordBtn", UiCtlBtnProc, 0x80000, Bits({15, 17, 18, 19, 20, 22}), 0, false, false, false, 140},
    {u"TypeAddressBtn", UiCtlBtnProc, 0x80000, Bits({15, 17, 18, 19, 20, 22}), 0, false, false, false, 138},
    {}, // "Border" is shown in no state
    {u"VantrelExplain", ActEditVantrelProc, 0x300, Bits({15}) | Range(17, 22), 1, false, false, false, 0},
};

const ActPageState s_editStates[EDIT_STATES] = {
    {80, u"ActEdit-Base"},  {80, u"ActEdit-Base"},  {147, u"ActEdit-Base"}, {146, u"ActEdit-Base"},
    {80, u"ActEdit-Base"},  {148, u"ActEdit-Base"}, {80, u"ActEdit-Base"},  {80, u"ActEdit-Base"},
    {80, u"ActEdit-Base"},  {80, u"ActEdit-Base"},  {80, u"ActEdit-Base"},  {148, u"ActEdit-Base"},
    {80, u"ActEdit-Base"},  {339, u"ActEdit-Base"}, {339, u"ActEdit-Base"}, {149, u"ActEdit-TypeDefault"},
    {80, u"ActEdit-Base"},  {149, u"ActEdit-TypeDefault"}, {151, u"ActEdit-TypeSablecoin"},
    {150, u"ActEdit-TypeSablecoin"}, {152, u"ActEdit-TypeSablecoin"}, {149, u"ActEdit-TypePlatformNative"},
    {153, u"ActEdit-TypeVantrel"}, {80, u"ActEdit-Base"}, {80, u"ActEdit-Base"},
};

const ActPageTable s_editTable = {s_editRows, sizeof(s_editRows) / sizeof(s_editRows[0]), s_editStates,
                                  EDIT_CHILD_TITLE};

// The next state an account-type button sets in a state; STATE_NONE where it offers nothing.
uint32_t EditTypeNext(uint32_t button, uint32_t state) {
    constexpr uint32_t NONE = UiInterfaceState::STATE_NONE;
    switch (state) {
    case 18: return button == EDIT_CHILD_TYPE_NAME ? NONE : 7;
    case 19: return button == EDIT_CHILD_TYPE_NAME ? NONE : 6;
    case 20: return button == EDIT_CHILD_TYPE_NAME ? NONE : button == EDIT_CHILD_TYPE_PASSWORD ? 9 : 8;
    case 22: return button == EDIT_CHILD_TYPE_NAME ? NONE : button == EDIT_CHILD_TYPE_PASSWORD ? 3 : 10;
    case 15:
    case 17:
        if (button == EDIT_CHILD_TYPE_NAME) return state == 17 ? 5 : 11;
        return button == EDIT_CHILD_TYPE_PASSWORD ? 3 : 2;
    default: return NONE;
    }
}

class ActEditWizard : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;

private:
    void Show() { ActPagesShowState(frameId, s_editTable, m_state); }
    void Close();

    UiInterfaceState m_state{EDIT_STATES};
};

void ActEditWizard::OnCreate(uintptr_t) {
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    uint32_t first = 15;
    if (FrameTestStyles(frameId, EDIT_STYLE_RESET)) {
        first = 13;
    } else if (GcGetLoginType() == EDIT_LOGIN_PLATFORM) {
        first = 21;
    } else {
        switch (GcGetAccountType()) {
        case 4:
        case 13: first = 19; break;
        case 8: first = 22; break;
        case 9: first = 18; break;
        // Types 10 and 12 have no page of their own: they take the general page, whose buttons lead to the
        // account web site as every other type's do.
        default: first = 15; break;
        }
    }
    m_state.SetState(first);
    Show();
}

void ActEditWizard::Close() {
    // Why destroyed when faded: a wizard that only faded out would stay, unseen, as the game frame's account
    // screen over character select and take its clicks.
    FrameFadeOpacity(frameId, 1.0f, 0.0f, EDIT_FADE_SECONDS, FRAME_FADE_DESTROY);
    FrameNotify(frameId, 7, 0, 0);
}

void ActEditWizard::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    const uint32_t code = note.childCode, id = note.notifyId;
    if (code == EDIT_CHILD_WEB && id == EDIT_NOTIFY_WEB_DONE) return Close();
    if (code == EDIT_CHILD_VANTREL && id == CTLTEXTML_NOTIFY_ANCHOR) {
        if (note.wparam == 1) UiOpenUrl(EDIT_URL_VANTREL);
        return;
    }
    if (id != CTL_BTN_NOTIFY_CLICKED) return;
    if (code == EDIT_CHILD_BACK) return Close();
    if (code == EDIT_CHILD_TYPE_NAME || code == EDIT_CHILD_TYPE_PASSWORD || code == EDIT_CHILD_TYPE_ADDRESS) {
        const uint32_t next = EditTypeNext(code, m_state.GetState());
        if (next == UiInterfaceState::STATE_NONE) return;
        m_state.SetNextState(next);
        return Show();
    }
    if (code == EDIT_CHILD_NEXT) {
        const uint32_t next = m_state.GetNextState();
        if (next == UiInterfaceState::STATE_NONE) return;
        // The changes themselves are made on the account web site: the wizard stays where it is.
        if (next >= 2 && next <= 11) return UiOpenUrl(EDIT_URL_ACCOUNT);
        m_state.GoToNextState();
        return Show();
    }
}

} // namespace

int32_t UiAccountEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ActEditWizard>::Proc(hdr, msg, result);
}
