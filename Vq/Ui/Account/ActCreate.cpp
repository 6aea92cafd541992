// ActCreate.cpp: the account creation wizard: its start page, the e-mail-and-password page with its four
// rules, the creation request behind the wait dialog and its answer, and the explanation background.
#include "Vq/Ui/Account/ActCreate.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Account/ActLoginLocal.h"
#include "Vq/Ui/Account/UiAccountScreens.h"

#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiServices.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"

namespace {

// Takes a player from a start page to an e-mail and password page, then sends the account creation
// request. CrWizard keeps the current state, shows the rows of s_crTable for it and reacts to
// numbered notifications from its children. CrEmailPage checks its four rules again on each edit
// change and reports only whether they all hold; the wizard asks it for the text itself in Submit.
// The answer arrives as a posted record in OnFrameNet, which removes the wait dialog and leads to
// the success box, an error box or the page again. ActExplainBackgroundProc is separate from this
// path and only draws a band.
constexpr uint32_t CR_REC_CREATE = 13;
constexpr uint32_t CR_OPERATION_CREATE = 0;
constexpr uint32_t CR_ERROR_CANCELLED = 1, CR_ERROR_ON_WEB = 84;
constexpr unsigned CR_TEXT_WEB = 100278; // names the account web site (URL id 10) with a link to it
constexpr unsigned CR_URL_ACCOUNT = 10, CR_URL_CHARS = 256;
// The value is 2, one past the e-mail state's 1, so it has no entry in s_crStates. It is a marker
// that the form is complete, not a page to go to.
constexpr uint32_t CR_STATE_SUBMITTABLE = ACT_CREATE_STATES; // the e-mail state's "next": the data is complete
constexpr float CR_FADE_SECONDS = 0.25f, CR_BAR_HEIGHT = 64.0f;
// The bits follow the state numbers: the start state 0 gives 1 and the e-mail state 1 gives 2. A
// row shared by both states uses ACT_PAGES_ALL_STATES instead.
constexpr uint32_t CR_EMAIL_STATE_BIT = 1u << ACT_CREATE_STATE_EMAIL, CR_START_STATE_BIT = 1u << ACT_CREATE_STATE_START;

// Declared ahead of its body because the row table below already needs its address.
int32_t ActCreateStartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

const ActCreateCalls s_crRealCalls = {GcCreateAccount, GcCancel};
// Both the creation request and its cancellation go through this pointer, so replacing it
// redirects the two together.
const ActCreateCalls* s_crCalls = &s_crRealCalls;

// A row's index is its child code, so the empty rows must stay: without the three after BottomBar,
// the e-mail page would no longer sit at ACT_CREATE_CHILD_EMAIL, 4. The wait dialog (15) and the
// two boxes (17 and 18) lie beyond the last row, 13, and are created on demand.
const ActPageRow s_crRows[] = {
    {u"BottomBar", ActPagesBottomBarProc, 0, ACT_PAGES_ALL_STATES, -1, false, false, false, 0},
    {},
    {},
    {},
    {u"Email", ActCrEmailProc, 0, CR_EMAIL_STATE_BIT, 0, true, false, true, 0},
    {},
    {u"BtnCancel", UiCtlBtnProc, 0x42000, CR_START_STATE_BIT, 1, false, false, false, TEXT_ID_CANCEL},
    {u"BtnCreate", UiCtlBtnProc, 0x44000, CR_EMAIL_STATE_BIT, 1, false, true, false, UI_CH_CREATE_BUTTON_TEXT},
    {u"Login", ActCreateStartProc, 0, CR_START_STATE_BIT, 0, false, false, true, 0},
    {},
    {u"BtnNext", UiCtlBtnProc, 0x44000, CR_START_STATE_BIT, 1, false, true, false, 28},
    {},
    {u"BtnPrev", UiCtlBtnProc, 0x42000, CR_EMAIL_STATE_BIT, 1, false, false, false, 27},
    {u"TopBarText", UiChCreateTitleProc, 0, ACT_PAGES_ALL_STATES, 1, false, false, false, 0},
};
// Indexed by state number: the start page comes first, the e-mail page second. Both states use the
// same form name.
const ActPageState s_crStates[ACT_CREATE_STATES] = {{78, u"ActCreate-Base"}, {76, u"ActCreate-Base"}};
const ActPageTable s_crTable = {s_crRows, arrsize(s_crRows), s_crStates, ACT_CREATE_CHILD_TITLE};

// ---- Start page ----

constexpr uint32_t CR_BANNER_ART = 192400, CR_BANNER_TEXTURE_FLAGS = 48, CR_BANNER_OPERATION = 7, CR_BANNER_OPTIONS = 26;

// The start page keeps no data of its own. It builds its children once, turns the button's click
// into a notification for the wizard, and passes each message on to the base class afterwards.
int32_t ActCreateStartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t page = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const uint32_t header = FrameCreate(page, 0, 6, CtlTextProc, (uintptr_t)TextGet(160), u"Header");
        FrameSetTextStyle(header, 8);
        const uint32_t border = FrameCreate(page, 0, 1, UiCtlPanelProc, 0, u"BorderCreate");
        FrameSetClassFlags(border, UiCtlPanelProc, UI_CTL_PANEL_LOOK_16, 0);
        // The border is only decoration: it takes no mouse input and lies one layer below the
        // page's other children.
        FrameSetMouseMask(border, 0, ~0u);
        FrameSetDepthLayer(border, -1);
        CtlBtnSetText(FrameCreate(page, 0x80000, ACT_CREATE_START_BTN_CREATE, UiCtlBtnProc, 0, u"BtnCreate"),
                      TextGet(162));
        CtlImgDesc desc = {nullptr, {1, 1}, {0, 0}, {0, 0}}; // sized by the page's form
        // A missing texture is tolerated: desc.material then stays null and the image control is
        // still created, so the form finds all its children.
        if (const HGrTexture texture = GrTextureCreateFromFile(UiArtPath(CR_BANNER_ART).text, CR_BANNER_TEXTURE_FLAGS)) {
            const uint32_t operation = CR_BANNER_OPERATION, options = CR_BANNER_OPTIONS;
            desc.material = GrMaterialCreate(1, &texture, &operation, &options, nullptr, nullptr, 0, 0);
            HandleClose(texture);
        }
        const uint32_t banner = FrameCreate(page, 0, 4, CtlImgProc, (uintptr_t)&desc, u"ImgBanner");
        // The local handle is given up only after FrameCreate has been handed desc, which lives on
        // this stack frame and carries the material.
        if (desc.material) HandleClose(desc.material);
        FrameSetDepthLayer(banner, 1);
        FrameApplyForm(page, u"ActCreate-CreateLogin");
    } else if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        // The wizard sees only its direct children's notifications by child code, so the click is
        // sent on under the page's own code, ACT_CREATE_CHILD_LOGIN.
        if (note.childCode == ACT_CREATE_START_BTN_CREATE && note.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(page, ACT_CREATE_NOTIFY_NEW_ACCOUNT, 1, 0);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- E-mail page ----

constexpr uint32_t CR_STATUS_ART = 191399; // the validity images; the four images' art is not named elsewhere
// Indexed by rule, in the order e-mail, e-mail repeated, password, password repeated. The edits,
// images and error names below and the rules array in Validate share this order.
constexpr unsigned CR_TEXT_ERRORS[ACT_CR_RULES] = {52, 129, 297, 53};

// One static text of the e-mail page. A textStyle of 0 leaves the control's own style in place.
struct CrEmailChild {
    uint32_t code;
    const wchar* name;
    unsigned text; // standard texts; 0: not a text
    int32_t textStyle;
};
// The labels before the edits take the odd codes 3, 5, 7 and 9, because the edits take the even
// codes 4 to 10. OnNotify relies on that split.
const CrEmailChild s_crTexts[] = {
    {0, u"EmailExplain", 31429, 0},     {1, u"EmailPolicyText", 54, 8},  {2, u"EmailAgeText", 79267, 8},
    {3, u"EmailText", 55, 0},           {5, u"EmailVerifyText", 56, 0},  {7, u"PasswordText", 172, 0},
    {9, u"PasswordVerifyText", 57, 0},
};
const wchar* const s_crEdits[ACT_CR_RULES] = {u"EmailEdit", u"EmailVerifyEdit", u"PasswordEdit", u"PasswordVerifyEdit"};
const wchar* const s_crImages[ACT_CR_RULES] = {u"ErrorEmailImg", u"ErrorEmailVerifyImg", u"ErrorPasswordImg",
                                               u"ErrorPasswordVerifyImg"};
const wchar* const s_crErrors[ACT_CR_RULES] = {u"ErrorEmail", u"ErrorEmailVerify", u"ErrorPassword",
                                               u"ErrorPasswordVerify"};

class CrEmailPage : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    // The children are created first, then the form is applied to them by name, and the background
    // class is added last.
    void OnCreate(uintptr_t) override {
        for (const CrEmailChild& c : s_crTexts) {
            const uint32_t text = FrameCreate(frameId, 0, c.code, CtlTextProc, (uintptr_t)TextGet(c.text), c.name);
            if (c.textStyle) FrameSetTextStyle(text, c.textStyle);
        }
        for (unsigned rule = 0; rule < ACT_CR_RULES; ++rule) {
            const bool password = rule >= 2;
            // Rule r has its edit at 4 + 2 * r, so the repeated password, rule 3, gets code 10.
            // Rules 2 and 3 are the masked ones.
            const uint32_t edit = FrameCreate(frameId, password ? (uint32_t)CTL_EDIT_STYLE_PASSWORD : 0u,
                                              ACT_CR_EMAIL_EDIT + 2 * rule, UiCtlGameEditProc, 0, s_crEdits[rule]);
            // One more than the character counts, 65 and 102, which matches the sizes of the
            // buffers Validate reads into.
            CtlEditSetMaxChars(edit, (password ? ACT_CR_PASSWORD_CHARS : ACT_CR_EMAIL_CHARS) + 1);
        }
        const uint32_t border = FrameCreate(frameId, 0, 11, UiCtlPanelProc, 0, u"Border");
        FrameSetClassFlags(border, UiCtlPanelProc, UI_CTL_PANEL_LOOK_16, 0);
        FrameSetMouseMask(border, 0, ~0u);
        FrameSetDepthLayer(border, -1);
        const HFrameImageList images =
            FrameImageListCreate(0, 7, 26, {32, 32}, {64, 64}, UiArtPath(CR_STATUS_ART).text, 4);
        for (unsigned rule = 0; rule < ACT_CR_RULES; ++rule) {
            // Each image starts as invalid, since the edits start empty and no validation has run
            // yet.
            CtlImageListDesc desc = {images, ACT_CR_IMAGE_INVALID};
            FrameCreate(frameId, 0x300, ACT_CR_IMG_FIRST + rule, CtlImageListProc, (uintptr_t)&desc, s_crImages[rule]);
            // Rule 2's text has a number to fill in, so it goes through TextFormat; the other
            // three are fixed texts.
            const wchar* coded = rule == 2 ? TextFormat(CR_TEXT_ERRORS[rule], TEXT_PARAM_NUM1, 7u) : TextGet(CR_TEXT_ERRORS[rule]);
            FrameCreate(frameId, 0x2000, ACT_CR_ERROR_FIRST + rule, CtlTextProc, (uintptr_t)coded, s_crErrors[rule]);
        }
        // The four image controls share one list, so this handle is closed only after the last of
        // them has been created.
        if (images) HandleClose(images);
        FrameApplyForm(frameId, u"ActCrEmail");
        // Class flag 4 selects the first texture with a hue of -3.0 and full saturation in
        // CrExplainTint.
        FrameAddClass(frameId, ActExplainBackgroundProc, 4);
    }
    // Answers the wizard's request for the typed text. The message carries a bare pointer without
    // a size, so the sender must supply 64 + 101 = 165 characters.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != ACT_CR_MSG_GET_CREDENTIALS) return false;
        wchar* buffer = (wchar*)msg;
        CtlEditGetText(Child(ACT_CR_EMAIL_EDIT), ACT_CR_EMAIL_CHARS, buffer);
        // The password always starts at character 64, however short the address is, so the two
        // halves can be read separately.
        CtlEditGetText(Child(ACT_CR_PASSWORD_EDIT), ACT_CR_PASSWORD_CHARS, buffer + ACT_CR_EMAIL_CHARS);
        *answer = 1;
        return true;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        const uint32_t code = note.childCode;
        // Leads from an error text to the edit it speaks of: code 18 is rule 1, which gives the
        // focus to edit 4 + 2 * 1 = 6.
        if (code >= ACT_CR_ERROR_FIRST && code < ACT_CR_ERROR_FIRST + ACT_CR_RULES && note.notifyId == 5) {
            FrameSetKeyFocus(Child(ACT_CR_EMAIL_EDIT + 2 * (code - ACT_CR_ERROR_FIRST)));
        } else if (code >= ACT_CR_EMAIL_EDIT && code <= ACT_CR_PASSWORD_VERIFY_EDIT && !(code & 1) &&
                   note.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            Validate();
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Checks all four rules on each change rather than the edited one alone, because a change in
    // one edit can make or break the match with its repetition.
    void Validate() {
        wchar email[ACT_CR_EMAIL_CHARS + 1] = {}, verify[ACT_CR_EMAIL_CHARS + 1] = {}, scratch[ACT_CR_EMAIL_CHARS + 1];
        wchar password[ACT_CR_PASSWORD_CHARS + 1] = {}, passwordVerify[ACT_CR_PASSWORD_CHARS + 1] = {};
        CtlEditGetText(Child(ACT_CR_EMAIL_EDIT), ACT_CR_EMAIL_CHARS + 1, email);
        CtlEditGetText(Child(ACT_CR_EMAIL_VERIFY_EDIT), ACT_CR_EMAIL_CHARS + 1, verify);
        CtlEditGetText(Child(ACT_CR_PASSWORD_EDIT), ACT_CR_PASSWORD_CHARS + 1, password);
        CtlEditGetText(Child(ACT_CR_PASSWORD_VERIFY_EDIT), ACT_CR_PASSWORD_CHARS + 1, passwordVerify);
        // Only the result code matters here; the normalized address in scratch is not used
        // further. The comparison below works on the text as typed.
        const bool emailOk = GmEmailNormalize(scratch, email, ACT_CR_EMAIL_CHARS + 1, 0) == 0;
        const bool passwordOk = GmPasswordIsLong(password);
        // A repetition counts only if the first entry is valid. Two equal but refused addresses
        // therefore show both images as invalid.
        const bool rules[ACT_CR_RULES] = {emailOk, emailOk && !StrCmp(email, verify), passwordOk,
                                          passwordOk && !StrCmp(password, passwordVerify)};
        // The passwords are wiped as soon as the rules are known, before any other control is
        // called.
        MemZeroSecure(password, sizeof(password));
        MemZeroSecure(passwordVerify, sizeof(passwordVerify));
        bool all = true;
        for (unsigned rule = 0; rule < ACT_CR_RULES; ++rule) {
            CtlImageListSetIndex(Child(ACT_CR_IMG_FIRST + rule), rules[rule] ? ACT_CR_IMAGE_VALID : ACT_CR_IMAGE_INVALID);
            all = all && rules[rule];
        }
        // 7 tells the wizard the form can be submitted, 8 that it cannot. It is sent after each
        // change, even if the outcome is the same as before.
        FrameNotify(frameId, all ? 7 : 8, 0, 0);
    }
};

// ---- The wizard ----

class CrWizard : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t record) override {
        // The record's first word is the create parameter, itself a pointer to the territory,
        // hence the two levels. Either may be null.
        const int32_t* territory = record ? *(const int32_t* const*)record : nullptr;
        FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE); // the UI scale
        m_territory = territory && *territory != -1 ? *territory : 0;
        Show();
    }
    // Handles the answer to Submit. The pages are still disabled at this point, so each branch
    // must either enable them again or open a box whose closing does so or ends the wizard.
    void OnFrameNet(uintptr_t record) override {
        const FrameMsgPosted* posted = (const FrameMsgPosted*)record;
        // Posted records of other kinds reach this frame too once it has subscribed, so they are
        // filtered by type before anything is touched.
        if (posted->type != CR_REC_CREATE) return;
        if (const uint32_t wait = Child(ACT_CREATE_CHILD_WAIT)) FrameDestroy(wait);
        int32_t error = 0;
        if (!ActPostedWord(posted, &error)) {
            LogMsg(LOG_ERROR, "CrWizard::OnFrameNet: a creation result of %u bytes; shown as failed", posted->bytes);
            // -1 matches neither of the special codes below, so an unreadable answer ends in the
            // general error box and never counts as success.
            error = -1;
        }
        if (error == 0) {
            ActLoginGetCalls().messageBox(frameId, ACT_CREATE_CHILD_SUCCESS_BOX, TextGet(ACT_CREATE_TEXT_SUCCESS),
                                          true, false);
        } else if ((uint32_t)error == CR_ERROR_CANCELLED) {
            // The player cancelled, so no box is needed and the page is simply usable again.
            ActPagesEnableAll(frameId, s_crTable, 1);
        } else if ((uint32_t)error == CR_ERROR_ON_WEB) {
            // The account is made on the account web site: the box names it and links to it.
            char url[CR_URL_CHARS] = {};
            UrlGet(CR_URL_ACCOUNT, CR_URL_CHARS, url);
            wchar wide[CR_URL_CHARS];
            // The address comes as UTF-8 bytes, while TextFormat is given wide text here.
            StrFromUtf8(wide, url, CR_URL_CHARS);
            ActLoginGetCalls().messageBox(frameId, ACT_CREATE_CHILD_ERROR_BOX,
                                          TextFormat(CR_TEXT_WEB, ACT_TEXT_PARAM_LITERAL, (const wchar*)wide), true,
                                          false);
        } else {
            UiErrorRecord box;
            MemZero(&box, sizeof(box));
            box.code = (uint32_t)error;
            ActLoginGetCalls().errorBox(frameId, ACT_CREATE_CHILD_ERROR_BOX, UI_ERROR_SOURCE_ACCOUNT_CREATE, &box);
        }
    }
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t bar = Child(ACT_CREATE_CHILD_BOTTOM_BAR)) FrameSetRect(bar, {0, 0}, {layout.width, CR_BAR_HEIGHT});
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Show() { ActPagesShowState(frameId, s_crTable, m_state); }
    // Sends the request, from the button or again from the error box. The pages are disabled
    // first, so the data cannot be edited or submitted twice while the answer is pending.
    void Submit() {
        ActPagesEnableAll(frameId, s_crTable, 0);
        // A wait dialog still present is kept, since its child code can be taken only once.
        if (!Child(ACT_CREATE_CHILD_WAIT)) FrameCreate(frameId, 0, ACT_CREATE_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
        wchar buffer[ACT_CR_EMAIL_CHARS + ACT_CR_PASSWORD_CHARS];
        MemZero(buffer, sizeof(buffer));
        FrameSendMsg(Child(ACT_CREATE_CHILD_EMAIL), ACT_CR_MSG_GET_CREDENTIALS, (uintptr_t)buffer, nullptr);
        // Both halves are terminated by force, at 63 and 164, so that create gets two proper
        // strings even if an edit filled its part completely.
        buffer[ACT_CR_EMAIL_CHARS - 1] = 0;
        buffer[ACT_CR_EMAIL_CHARS + ACT_CR_PASSWORD_CHARS - 1] = 0;
        s_crCalls->create(buffer, buffer + ACT_CR_EMAIL_CHARS);
        // The buffer is local and wiped at once, so an implementation of create must not keep the
        // pointers it is given.
        MemZeroSecure(buffer, sizeof(buffer));
    }
    // Ends the wizard after Cancel or after the success box. Input is switched off first, so
    // nothing can be clicked during the 0.25 second fade; the parent is told before the fade is
    // over.
    void Close() {
        // Why destroyed by the fade: the UI shell only shows the pregame scene again, and a later wizard
        // takes the same child code.
        FrameEnable(frameId, 0);
        FrameFadeOpacity(frameId, 1.0f, 0.0f, CR_FADE_SECONDS, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
        FrameNotify(frameId, 7, 0, 0);
        GcLogout();
    }

    UiInterfaceState m_state{ACT_CREATE_STATES, ACT_CREATE_STATE_START};
    bool m_newAccount = false;
    int32_t m_territory = 0;
};

// Drives the whole wizard by child code. Changes of m_state are followed by Show, as the visible
// rows depend on it.
void CrWizard::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    const bool clicked = note.notifyId == CTL_BTN_NOTIFY_CLICKED;
    switch (note.childCode) {
    case ACT_CREATE_CHILD_EMAIL:
        if (note.notifyId == 7 || note.notifyId == 8) {
            // Giving the e-mail state a next state, or taking it away, records whether the form is
            // complete. The wizard stays on the page either way.
            m_state.SetNextState(note.notifyId == 7 ? CR_STATE_SUBMITTABLE : UiInterfaceState::STATE_NONE);
            Show();
        }
        break;
    case ACT_CREATE_CHILD_LOGIN:
        if (note.notifyId == ACT_CREATE_NOTIFY_NEW_ACCOUNT) {
            m_newAccount = true;
            // This only makes the e-mail page the next state; the Next button's click is what goes
            // there.
            m_state.SetNextState(ACT_CREATE_STATE_EMAIL);
            Show();
        }
        break;
    case ACT_CREATE_CHILD_CREATE:
        if (clicked) Submit();
        break;
    case ACT_CREATE_CHILD_WAIT:
        // Only the cancellation is requested here. The dialog stays until the creation record
        // arrives and OnFrameNet removes it.
        if (note.notifyId == 8) s_crCalls->cancel(CR_OPERATION_CREATE);
        break;
    case ACT_CREATE_CHILD_NEXT:
        // Without a next state there is nowhere to go, so a click before the start page's choice
        // is ignored.
        if (clicked && m_state.GetNextState() != UiInterfaceState::STATE_NONE) {
            m_state.GoToNextState();
            Show();
        }
        break;
    case ACT_CREATE_CHILD_PREV:
        if (clicked && m_state.GetPrevState() != UiInterfaceState::STATE_NONE) {
            m_state.GoToPrevState();
            Show();
        }
        break;
    case ACT_CREATE_CHILD_CANCEL:
        if (clicked) Close();
        break;
    case ACT_CREATE_CHILD_SUCCESS_BOX:
        // The pages were left disabled on success, so closing this box is the way on, and it
        // closes the wizard.
        if (note.notifyId == 7) Close();
        break;
    case ACT_CREATE_CHILD_ERROR_BOX:
        // 8: a re-authentication box's success; the request goes out again.
        if (note.notifyId == 7) ActPagesEnableAll(frameId, s_crTable, 1);
        else if (note.notifyId == 8) Submit();
        break;
    default:
        break;
    }
}

// ---- Explanation background ----

constexpr uint32_t CR_EXPLAIN_ART = 191398, CR_EXPLAIN_ART_ALT = 191400;
constexpr uint32_t CR_EXPLAIN_TEXTURE_FLAGS = 0x70, CR_EXPLAIN_OPERATION = 7, CR_EXPLAIN_OPTIONS = 410;
constexpr uint32_t CR_EXPLAIN_MATERIAL_FLAGS = 0x20003E0;
constexpr float CR_EXPLAIN_BAND_HEIGHT = 380.0f, CR_EXPLAIN_RIGHT_INSET = 8.0f;

// The band's tint by the class flags: 1 the second texture, 4 and 8 two tints of each.
void CrExplainTint(uint32_t flags, float* hue, float* saturation) {
    *hue = 0.0f;
    *saturation = 1.0f;
    // Flag 4 is tested first and wins over 8. Flag 8 alone gives hue -1.6 and saturation 0.46; 8
    // with 1, that is 9, gives -2.5 and 1.0.
    if (flags & 4) *hue = -3.0f;
    else if (flags & 8) {
        *hue = flags & 1 ? -2.5f : -1.6f;
        *saturation = flags & 1 ? 1.0f : 0.46f;
    }
}

// Builds the texture and material anew for each content request and closes its handles before
// returning. If either cannot be made, the frame goes without a band.
void CrExplainBand(uint32_t frame, uint32_t flags, const FrameMsgContent& content) {
    const HGrTexture texture =
        GrTextureCreateFromFile(UiArtPath(flags & 1 ? CR_EXPLAIN_ART_ALT : CR_EXPLAIN_ART).text, CR_EXPLAIN_TEXTURE_FLAGS);
    if (!texture) return;
    float hue, saturation;
    CrExplainTint(flags, &hue, &saturation);
    // The tint is applied to the texture before the material is made from it.
    GrTextureAdjustColor(texture, 0.0f, 1.0f, hue, saturation, 1.0f);
    const uint32_t operation = CR_EXPLAIN_OPERATION, options = CR_EXPLAIN_OPTIONS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &operation, &options, nullptr, nullptr, CR_EXPLAIN_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    if (!material) return;
    const MathRect& c = content.client;
    // The band covers the last 380 units up to y1 and stops 8 short of x1. A client area from (0,
    // 0) to (600, 500) gets (0, 120) to (592, 500).
    FrameContentAddMaterial(frame, {c.x0, c.y1 - CR_EXPLAIN_BAND_HEIGHT, c.x1 - CR_EXPLAIN_RIGHT_INSET, c.y1}, material,
                            {0, 0}, {1, 1}, 1, nullptr);
    HandleClose(material);
}

} // namespace

void ActCreateSetCallsForTest(const ActCreateCalls* calls) {
    // Only the pointer is kept, so the caller's table must outlive its use here.
    s_crCalls = calls ? calls : &s_crRealCalls;
}

int32_t ActCreateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrWizard>::Proc(hdr, msg, result);
}

// The name under which the UI shell creates the wizard; it behaves exactly as ActCreateProc.
int32_t UiAccountCreateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return ActCreateProc(hdr, msg, result);
}

int32_t ActCrEmailProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrEmailPage>::Proc(hdr, msg, result);
}

int32_t ActExplainBackgroundProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CONTENT) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        // Content is requested per layer, and the band belongs to layer bit 0 alone. The tint
        // comes from the flags given when the class was added to the frame.
        if (content.layerMask & 1u) CrExplainBand(hdr->frameId, hdr->classFlags, content);
    }
    return FrameCallBaseProc(hdr, msg, result);
}
