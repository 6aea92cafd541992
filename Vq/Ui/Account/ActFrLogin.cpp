// ActFrLogin.cpp: the login frame: the logo, the bottom bar, the hide-UI and options buttons, the rating
// notice, and the dialogs of the login road, one shown at a time, from the login dialog to the login
// result handed to the pregame scene.
#include "Vq/Ui/Account/ActLoginLocal.h"
#include "Vq/Ui/Account/ActLoginSteps.h"
#include "Vq/Ui/Account/ActDlgEmail.h"
#include "Vq/Ui/Account/ActDlgEula.h"
#include "Vq/Ui/Account/ActMotd.h"

#include "Vq/Const/ConstText.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlEditBox.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiError.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"

namespace {

// FrOpenDialog sets a title when the row's titleId is below this bound; a row holding this number
// or a larger one would leave the dialog untitled.
constexpr uint32_t FR_NO_TITLE = 100298;
constexpr const wchar* FR_FORM = u"ActFrLogin";
constexpr unsigned FR_TEXT_OPTIONS = 1345, FR_TEXT_RATING = 73187;
constexpr unsigned FR_TEXT_EMAIL_CHANGED = 315, FR_TEXT_VALIDATED = 338;
constexpr uint32_t FR_OPTIONS_STYLE = 0x40000;
// The child code given to the box about the changed e-mail address. FrOnNotify has no case for
// code 0, so nothing here follows when that box is answered.
constexpr uint32_t FR_BOX_CODE = 0;
constexpr uint32_t FR_OPERATION_LOGIN = 1;
constexpr float FR_BAR_HEIGHT = 64.0f;
constexpr unsigned FR_BAR_LAYER = 1;

// The logo: the art and its vertical offset by language.
constexpr uint32_t FR_LOGO_ART = 382140, FR_LOGO_ART_CHT = 164309, FR_LOGO_ART_CHS = 199311;
constexpr float FR_LOGO_OFFSET = 33.0f, FR_LOGO_OFFSET_CHS = 26.0f;
constexpr unsigned FR_LANGUAGE_CHT = 6, FR_LANGUAGE_CHS = 7;
constexpr float FR_LOGO_HALF_WIDTH = 256.0f, FR_LOGO_HEIGHT = 256.0f;
constexpr uint32_t FR_LOGO_BLEND = 7, FR_LOGO_FLAGS = 18;
constexpr unsigned FR_LOGO_LAYER = 5;

// The rating notice for territory 1.
constexpr int32_t FR_RATING_TERRITORY = 1;
constexpr uint32_t FR_RATING_ART = 106033, FR_RATING_BORDER_ART = 296233;
constexpr unsigned FR_RATING_IMAGE_FORMAT = 19, FR_RATING_IMAGE_OPERATION = 7, FR_RATING_IMAGE_FLAGS = 18;
// Three cells of 85 fit the page: 3 * 85 = 255 of its 256 width. FR_RATING_IMAGE is a zero-based
// index into them, so 2 picks the last.
constexpr unsigned FR_RATING_IMAGES = 3;
constexpr int32_t FR_RATING_IMAGE = 2;
constexpr uint32_t FR_RATING_TEXTURE_FLAGS = 48, FR_RATING_OPERATION = 7, FR_RATING_OPTIONS = 146;
constexpr uint32_t FR_RATING_MATERIAL_FLAGS = 0x20003E0;
constexpr float FR_RATING_REASON_WIDTH = 167.0f, FR_RATING_PAGE_WIDTH = 256.0f, FR_RATING_HEIGHT = 128.0f;
constexpr uint32_t FR_RATING_BORDER_BLEND = 7, FR_RATING_BORDER_FLAGS = 26;
constexpr uint32_t FR_RATING_TEXT_STYLE = 0x4000;
constexpr uint32_t FR_RATING_TEXT_FLAGS = 8;
constexpr int32_t FR_RATING_TEXT_FONT = 7;

// The login kinds whose account must validate its e-mail address first.
constexpr int32_t FR_KIND_VALIDATE = 2, FR_KIND_VALIDATE_ALT = 3;

// The dialog changing the e-mail address reports {error, old address from character 2, new from 66}.
constexpr unsigned FR_EMAIL_OLD_AT = 2, FR_EMAIL_NEW_AT = 66, FR_EMAIL_CHARS = 64;

// One dialog of the login road: its procedure, frame name, the flags its UiCtlDlgProc class is
// added with, and its title text.
struct FrDialogRow {
    FrameProc proc;
    const wchar* name;
    uint32_t classFlags;
    uint32_t titleId;
};

// Rows are looked up by ActFrLoginDialog value, so their order must match that enum exactly. A new
// enumerator without its row here would leave a zeroed row with a null procedure.
const FrDialogRow s_frDialogs[DIALOGS] = {
    {ActDlgEulaProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {ActMatrixCardProc, u"MatrixCard", 0, 58760},
    {ActCtlChangeEmailProc, u"Rename", 0, 311},
    {ActDlgValidationProc, u"ValidationError", 0, 333},
    {ActDlgChooseAcctProc, u"ChooseAccount", 0, 1},
    {ActDlgPortalOtpProc, nullptr, 0, 1},
    {ActDlgPlatformAccountLinkProc, u"PlatformAccountLink", 0, 292},
};

// Allocated zeroed in FrCreate, kept in the frame's parameter slot and wiped in FrDestroy. It
// carries a login from FrLoginCompleted across the later notifications and posted records, up to
// the moment the parent gets the result.
struct ActFrState {
    uint32_t frame;
    // -1 until the auth server's territory is known, either from GcGetAuthServerStatus at creation
    // or from a later ACT_REC_SERVER_HELLO.
    int32_t serverTerritory;
    int32_t localeTerritory;
    int32_t kind;
    int32_t platform;
    uint32_t credentialsPending; // a save or delete of the saved credentials was asked for
    // Filled by FrLoginCompleted and read in place as a GcLoginRecord, so it must start at an
    // offset fit for that type; the six 4-byte fields before it put it at 24. The pointer handed
    // to the parent leads here, not to a copy.
    uint8_t result[ACT_LOGIN_RESULT_BYTES];
    ActDlgLoginDone validation; // what the e-mail validation dialog is created with
};

// Dialog indexes map to child codes by adding ACT_FR_LOGIN_DLG_CODE, so DLG_LOGIN (1) is child 11.
// Codes below 10 belong to the frame's other children. The result is 0 when the dialog is not
// open.
uint32_t FrDialog(uint32_t frame, uint32_t index) {
    if (index >= DIALOGS) ASSERT_TEXT("dialog < DIALOGS");
    return FrameGetChild(frame, index + ACT_FR_LOGIN_DLG_CODE);
}

// The server's word wins; the home region fills in until it is known. With serverTerritory -1 and
// localeTerritory 1 the answer is 1, and a later hello carrying 0 turns it into 0.
int32_t FrEffectiveTerritory(const ActFrState* state) {
    return state->serverTerritory == -1 ? state->localeTerritory : state->serverTerritory;
}

// 0 (logged) when a dialog of that row exists already.
uint32_t FrOpenDialog(uint32_t frame, uint32_t index, uint32_t style, uintptr_t param) {
    if (index >= DIALOGS) ASSERT_TEXT("dialog < DIALOGS");
    // Two children must not share one code, as FrDialog and FrOnNotify tell dialogs apart by it
    // alone.
    if (FrDialog(frame, index)) {
        // Why: a second dialog of one row (a repeated server request) is dropped, not fatal.
        LogMsg(LOG_ERROR, "FrOpenDialog: dialog %u is open already; the request is dropped", index);
        return 0;
    }
    const FrDialogRow& row = s_frDialogs[index];
    // The platform-native login speaks as the login dialog does and takes its place under the game platform.
    const FrameProc proc = index == DLG_LOGIN && ActPlatformNativeLoginWanted() ? ActDlgLoginPlatformNativeProc : row.proc;
    const uint32_t dialog = FrameCreate(frame, style, index + ACT_FR_LOGIN_DLG_CODE, proc, param, row.name);
    FrameAddClass(dialog, UiCtlDlgProc, row.classFlags);
    if (row.titleId < FR_NO_TITLE) FrameSetTitle(dialog, TextGet(row.titleId));
    // The form is applied to the login frame again because the new child was not there the last
    // time. The rating notice and the message of the day do the same after they are created.
    FrameApplyForm(frame, FR_FORM);
    return dialog;
}

// Does nothing when the dialog is not open, so callers can close one without asking first, as
// FrLoginCompleted does with the portal dialog.
void FrDestroyDialog(uint32_t frame, uint32_t index) {
    if (const uint32_t dialog = FrDialog(frame, index)) FrameDestroy(dialog);
}

// The login dialog is opened in FrCreate and from then on is shown or hidden but not destroyed by
// this frame, so its absence is a programming error and asserts.
uint32_t FrLoginDialog(uint32_t frame) {
    const uint32_t dialog = FrDialog(frame, DLG_LOGIN);
    if (!dialog) ASSERT_TEXT("GetDialog(frame, DLG_LOGIN)");
    return dialog;
}

// The message of the day is created after the first FrShowLogin, so a missing child is normal
// here.
void FrShowMotd(uint32_t frame, unsigned show) {
    if (const uint32_t motd = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_MOTD)) FrameShow(motd, show);
}

// The common way back to the login dialog from the other steps. It enables the dialog as well as
// showing it, since DLG_LOGIN_MSG_WAIT may have left it disabled, and refreshes last so that focus
// goes to a dialog that can take it.
void FrShowLogin(uint32_t frame) {
    const uint32_t dialog = FrLoginDialog(frame);
    FrameShow(dialog, 1);
    FrameEnable(dialog, 1);
    FrameSendMsg(dialog, DLG_LOGIN_MSG_REFRESH, 0, nullptr);
    FrShowMotd(frame, 1);
}

void FrHideLogin(uint32_t frame) {
    FrameShow(FrLoginDialog(frame), 0);
    FrShowMotd(frame, 0);
}

// The end of the road: the frame is disabled before the parent hears of the result, so the player
// can start nothing more while the scene takes over.
void FrFinish(ActFrState* state) {
    // The platform account never awaits a link on this client, so the link step is not taken.
    FrameEnable(state->frame, 0);
    FrameNotify(state->frame, ACT_FR_LOGIN_NOTIFY_DONE, (uintptr_t)state->result, 0);
}

// The licence gate: an account of territory 0-6 accepts its territory's licence once per version before the
// login goes on.
void FrCheckEula(ActFrState* state) {
    const GcLoginRecord* login = (const GcLoginRecord*)state->result;
    // Why the account's territory: the licence row belongs to where the account was made, not to the server.
    const uint32_t territory = login->territory;
    // The bound is tested first, so ConstEulaGetData is not asked for a territory without a row.
    // The row's value is compared with the one stored for this login name: with a value of 3, a
    // stored 3 finishes the login, while a stored 2 opens the licence.
    if (territory >= ACT_EULA_TERRITORIES || ConstEulaGetData(territory)->value <= ActEulaGetAccepted(login->loginName))
        return FrFinish(state);
    // The login dialog is hidden, not destroyed, because declining the licence brings it back
    // through FrBackAfterLogout.
    FrHideLogin(state->frame);
    FrOpenDialog(state->frame, DLG_EULA, 0, territory);
}

// The rating notice's reason image wears a border drawn around it.
int32_t ActFrLoginRatingBorderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Answered here without asking the base procedure, so these insets replace whatever it would
    // have given.
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
        *(MathRect*)result = {9, 10, 9, 3};
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CONTENT) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        // Content is asked for by layer mask; the border belongs to layer 0. The message still
        // goes on to the base procedure, which draws the image itself.
        if (content.layerMask & 1u) {
            const MathRect& c = content.client;
            // The border reaches past the client rectangle on all four sides: a client of 0,0 to
            // 167,128 gives a border of -3,-5 to 170,140.
            FrameContentAddArtGrid(hdr->frameId, {c.x0 - 3, c.y0 - 5, c.x1 + 3, c.y1 + 12},
                                   UiArtPath(FR_RATING_BORDER_ART).text, {128, 128}, FR_RATING_BORDER_BLEND,
                                   FR_RATING_BORDER_FLAGS, 0, nullptr);
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void FrBuildRatingReason(uint32_t frame) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(FR_RATING_ART).text, FR_RATING_TEXTURE_FLAGS);
    const uint32_t operation = FR_RATING_OPERATION, options = FR_RATING_OPTIONS;
    // The reason uses 167 of the page's 256 width, so the horizontal texture extent is 167 / 256,
    // about 0.65, while the full height is used. The rating symbol comes from the same art file.
    CtlImgDesc desc = {nullptr,
                       {FR_RATING_REASON_WIDTH / FR_RATING_PAGE_WIDTH, 1.0f},
                       {0, 0},
                       {FR_RATING_REASON_WIDTH, FR_RATING_HEIGHT}};
    // If the art cannot be loaded, the material stays null and the image child is created without
    // one, so the rest of the notice still appears.
    if (texture) {
        desc.material = GrMaterialCreate(1, &texture, &operation, &options, nullptr, nullptr,
                                         FR_RATING_MATERIAL_FLAGS, 0);
        HandleClose(texture);
    }
    const uint32_t reason = FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_RATING_REASON, CtlImgProc, (uintptr_t)&desc,
                                        u"RatingKoreaReason");
    FrameAddClass(reason, ActFrLoginRatingBorderProc, 0);
    // The handle is given up only after the child was created from desc, which carries it.
    if (desc.material) HandleClose(desc.material);
}

// Brings the three parts of the notice (symbol, reason, text) in line with the effective
// territory. It can be called again at any time: FrCreate does so once, and FrOnPosted after each
// accepted server hello.
void FrBuildRating(const ActFrState* state) {
    const uint32_t frame = state->frame;
    const int32_t territory = FrEffectiveTerritory(state);
    const uint32_t rating = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_RATING);
    // The symbol's user data holds the territory the notice was built for, so a hello that repeats
    // it changes nothing and causes no flicker or rebuild.
    if (rating && (int32_t)FrameGetUserData(rating) == territory) return;
    // The old parts go before the territory test, so a change from 1 to another territory removes
    // the notice, and a rebuild does not collide with children holding the same codes.
    for (uint32_t code : {ACT_FR_LOGIN_CHILD_RATING, ACT_FR_LOGIN_CHILD_RATING_REASON, ACT_FR_LOGIN_CHILD_RATING_TEXT})
        if (const uint32_t child = FrameGetChild(frame, code)) FrameDestroy(child);
    if (territory != FR_RATING_TERRITORY) return;

    CtlImageListDesc images = {FrameImageListCreate(FR_RATING_IMAGE_FORMAT, FR_RATING_IMAGE_OPERATION,
                                                    FR_RATING_IMAGE_FLAGS, {85, 128}, {256, 128},
                                                    UiArtPath(FR_RATING_ART).text, FR_RATING_IMAGES),
                               FR_RATING_IMAGE};
    const uint32_t list =
        FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_RATING, CtlImageListProc, (uintptr_t)&images, u"RatingKorea");
    // This mark is what the early return above compares on the next call; without it a repeated
    // hello could tear the notice down and build it again.
    FrameSetUserData(list, FR_RATING_TERRITORY);
    if (images.imageList) HandleClose(images.imageList);
    FrBuildRatingReason(frame);
    const uint32_t text = FrameCreate(frame, FR_RATING_TEXT_STYLE, ACT_FR_LOGIN_CHILD_RATING_TEXT, CtlTextProc,
                                      (uintptr_t)TextGet(FR_TEXT_RATING), u"RatingKoreaTxt");
    CtlTextSetTextFlags(text, FR_RATING_TEXT_FLAGS);
    FrameSetTextStyle(text, FR_RATING_TEXT_FONT);
    FrameApplyForm(frame, FR_FORM);
}

// Draws the logo centred at the top edge. The vertical axis runs upward, so content.height is the
// top, and a positive offset pushes the art beyond it.
void FrAddLogo(uint32_t frame, const FrameMsgContent& content) {
    if (!(content.layerMask & (1u << FR_LOGO_LAYER))) return;
    const unsigned text = TextGetLanguage(), os = OsGetUserLanguage();
    uint32_t art = FR_LOGO_ART;
    float offset = FR_LOGO_OFFSET;
    // Either the game's text language or the system's is enough to choose the art. FR_LANGUAGE_CHT
    // is tested first, so it wins when the two settings name different ones of this pair.
    if (text == FR_LANGUAGE_CHT || os == FR_LANGUAGE_CHT) {
        art = FR_LOGO_ART_CHT;
        offset = 0.0f;
    } else if (text == FR_LANGUAGE_CHS || os == FR_LANGUAGE_CHS) {
        art = FR_LOGO_ART_CHS;
        offset = FR_LOGO_OFFSET_CHS;
    }
    const float middle = content.width * 0.5f, top = content.height;
    // For a frame 1024 wide and 768 high with the default offset of 33, the art spans 256 to 768
    // across and 545 to 801 upward, so its top 33 units lie outside the frame.
    FrameContentAddArt(frame,
                       {middle - FR_LOGO_HALF_WIDTH, top - FR_LOGO_HEIGHT + offset, middle + FR_LOGO_HALF_WIDTH,
                        top + offset},
                       UiArtPath(art).text, {512, 256}, {0, 0}, {512, 256}, FR_LOGO_BLEND, FR_LOGO_FLAGS,
                       FR_LOGO_LAYER, nullptr);
}

// The bottom bar: the bar art across its width; it never takes the mouse.
int32_t ActFrLoginBottomBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) FrameSetMouseMask(hdr->frameId, 0, ~0u);
    if (hdr->msgId == FRAME_MSG_CONTENT) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (content.layerMask & (1u << FR_BAR_LAYER)) UiArtAddBanner(hdr->frameId, content.width, FR_BAR_LAYER);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Keeps at most one message of the day: a further ACT_REC_MOTD finds the child and leaves it as it
// is. The hidden flag serves a record that arrives while the portal dialog is open.
void FrCreateMotd(uint32_t frame, bool hidden) {
    if (FrameGetChild(frame, ACT_FR_LOGIN_CHILD_MOTD)) return;
    FrameCreate(frame, hidden ? (uint32_t)FRAME_STYLE_HIDDEN : 0u, ACT_FR_LOGIN_CHILD_MOTD, ActMotdProc, 0, u"Motd");
}

// The order matters: the login dialog must exist before FrShowLogin, which asserts on it, and both
// territories must be set before FrBuildRating reads them.
void FrCreate(const FrameMsgHdr* hdr, uintptr_t createParam) {
    if (*hdr->param) ASSERT_TEXT("!obj");
    ActFrState* state = (ActFrState*)MEM_ALLOC_ZERO(sizeof(ActFrState));
    *hdr->param = (uintptr_t)state;
    const uint32_t frame = hdr->frameId;
    state->frame = frame;

    const uint32_t hideUi =
        FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_HIDE_UI, UiCtlHideUiProc, 0, u"HideUi");
    FrameSetDepthLayer(hideUi, 1);
    // The checkbox starts from the stored preference; FrOnNotify writes the preference back when
    // the box is checked or unchecked.
    if (PrGetFlag(ACT_PREF_AUTO_HIDE_UI)) CtlBtnSetChecked(hideUi, 1);
    FrOpenDialog(frame, DLG_LOGIN, 0, createParam);
    const uint32_t options =
        FrameCreate(frame, FR_OPTIONS_STYLE, ACT_FR_LOGIN_CHILD_OPTIONS, UiCtlBtnProc, 0, u"OptionsBtn");
    CtlBtnSetText(options, TextGet(FR_TEXT_OPTIONS));
    FrameSetDepthLayer(options, 1);
    const uint32_t bar =
        FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_BOTTOM_BAR, ActFrLoginBottomBarProc, 0, u"BottomBar");
    FrameSetDepthLayer(bar, -1);

    // Zero is a real territory, so the zeroed allocation cannot stand for unknown; -1 has to be
    // set by hand.
    state->serverTerritory = -1;
    state->localeTerritory = OsGetHomeRegion() == 1 ? 1 : 0;
    FrameSubscribeMsg(frame, FRAME_MSG_POSTED);
    uint32_t server = (uint32_t)-1;
    // The server may have greeted the client before this frame existed, and that record would not
    // come again for it, so the state is asked for once. On a nonzero return the territory stays
    // -1 and the home region decides.
    if (GcGetAuthServerStatus(&server) == 0) state->serverTerritory = (int32_t)server;
    FrBuildRating(state);
    state->kind = 0;
    state->platform = 0;
    FrShowLogin(frame);
    FrCreateMotd(frame, false);
    FrameApplyForm(frame, FR_FORM);
    FrameSubscribeMsg(frame, FRAME_MSG_LANGUAGE);
    FrameGamepadEnable(frame);
}

// Takes over an accepted login and picks the next step: e-mail validation for kinds 2 and 3,
// otherwise the saved credentials and then the licence. The validation branch returns early, so
// such a login neither stores nor deletes credentials here.
void FrLoginCompleted(ActFrState* state, const ActDlgLoginDone* done) {
    const uint32_t frame = state->frame;
    if (!done || !done->result) ASSERT_TEXT("loginResult");
    // The dialog's result is valid during its notification only, while the validation, credential
    // and licence steps finish later, so the bytes are copied first.
    MemCopy(state->result, done->result, sizeof(state->result));
    state->kind = done->kind;
    state->platform = done->platform;
    FrDestroyDialog(frame, DLG_PORTAL);
    if (state->kind == FR_KIND_VALIDATE || state->kind == FR_KIND_VALIDATE_ALT) {
        FrameShow(FrLoginDialog(frame), 0);
        // Kept in the state and not on the stack, because the dialog receives its address and
        // outlives this call. Its result pointer leads to the frame's own copy.
        state->validation = {state->result, state->kind, state->platform};
        FrOpenDialog(frame, DLG_VALIDATION_ERROR, 0, (uintptr_t)&state->validation);
        return;
    }
    if (!PrGetFlag(ACT_PREF_SAVE_PASSWORD)) {
        // Set before the request, so the answer finds the flag up whenever it comes. The login
        // then waits: FrOnPosted calls FrCheckEula when ACT_REC_CRED_DELETE arrives.
        state->credentialsPending = 1;
        GcCredentialsDelete();
        return;
    }
    wchar credentials[ACT_CTL_LOGIN_CREDENTIAL_CHARS];
    // Should the dialog leave the buffer untouched, both strings read as empty and nothing is
    // saved.
    MemZero(credentials, sizeof(credentials));
    FrameSendMsg(FrLoginDialog(frame), DLG_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)credentials, nullptr);
    // The name takes characters 0 to 63 and the password 64 to 265. Ending both by force keeps a
    // full name from running on into the password and the password from running past the buffer.
    credentials[ACT_CTL_LOGIN_NAME_CHARS - 1] = 0;
    credentials[ACT_CTL_LOGIN_CREDENTIAL_CHARS - 1] = 0;
    const wchar* password = credentials + ACT_CTL_LOGIN_NAME_CHARS;
    // An empty password means there is nothing to write, so no answer will be posted; the licence
    // check at the end must then run at once or the login would stall here.
    const bool saving = password[0] != 0;
    if (saving) {
        FrameShow(FrLoginDialog(frame), 0);
        state->credentialsPending = 1;
        GcCredentialsWrite(credentials, password);
    }
    // The buffer holds the password in plain text, so it is wiped on both paths before the
    // function goes on.
    MemZeroSecure(credentials, sizeof(credentials));
    if (!saving) FrCheckEula(state);
}

void FrOnPosted(ActFrState* state, const FrameMsgPosted* posted) {
    int32_t word = 0;
    switch (posted->type) {
    case ACT_REC_SERVER_HELLO:
        // A hello whose payload is not a single word is logged and dropped, leaving the earlier
        // territory and notice in force.
        if (!ActPostedWord(posted, &word)) {
            LogMsg(LOG_ERROR, "FrOnPosted: a server territory of %u bytes; dropped", posted->bytes);
            return;
        }
        state->serverTerritory = word;
        FrBuildRating(state);
        break;
    case ACT_REC_MOTD:
        FrCreateMotd(state->frame, FrDialog(state->frame, DLG_PORTAL) != 0);
        FrameApplyForm(state->frame, FR_FORM);
        break;
    case ACT_REC_CRED_WRITE:
    case ACT_REC_CRED_DELETE:
        // Why: only the answer to this frame's own request moves the login on.
        if (!state->credentialsPending) return;
        // Cleared before moving on, so a second answer to the same request cannot run the licence
        // check twice.
        state->credentialsPending = 0;
        // A failed write does not stop the login: the save-password preference is switched off and
        // the licence check follows all the same. A delete's outcome is not looked at.
        if (posted->type == ACT_REC_CRED_WRITE && (!ActPostedWord(posted, &word) || word != 0)) {
            LogMsg(LOG_ERROR, "Failed to store credentials, resetting save password flag");
            PrSetFlag(ACT_PREF_SAVE_PASSWORD, 0);
        }
        FrCheckEula(state);
        break;
    default:
        break;
    }
}

// Leaves the road after the account server accepted the login: logged out, the login dialog again.
void FrBackAfterLogout(uint32_t frame) {
    GcLogout();
    FrShowLogin(frame);
}

// The changed address ends the session: the client logs out, the login fields are cleared, and a
// box names the old and new address over the login dialog.
void FrOnEmailChanged(uint32_t frame, const wchar* record) {
    wchar oldAddress[FR_EMAIL_CHARS + 1] = {}, newAddress[FR_EMAIL_CHARS + 1] = {};
    if (record) {
        // The fields lie back to back (2 + 64 = 66), and the extra character in the buffers leaves
        // room for a terminator after a full 64. Both are copied before the dialog that reported
        // them is destroyed. A null record leaves them empty.
        StrCopy(oldAddress, record + FR_EMAIL_OLD_AT, FR_EMAIL_CHARS + 1);
        StrCopy(newAddress, record + FR_EMAIL_NEW_AT, FR_EMAIL_CHARS + 1);
    }
    FrDestroyDialog(frame, DLG_CHANGE_EMAIL);
    GcLogout();
    // Cleared before FrShowLogin, so its refresh works on the fields as they will stay.
    FrameSendMsg(FrLoginDialog(frame), DLG_LOGIN_MSG_CLEAR, 0, nullptr);
    FrShowLogin(frame);
    // Why quoted: the addresses come from the player and the server; none of their characters is markup.
    wchar oldQuoted[ACT_EMAIL_QUOTED_CHARS], newQuoted[ACT_EMAIL_QUOTED_CHARS];
    ActEmailQuote(oldQuoted, oldAddress);
    ActEmailQuote(newQuoted, newAddress);
    ActLoginGetCalls().messageBox(frame, FR_BOX_CODE,
                                  TextFormat(FR_TEXT_EMAIL_CHANGED, 7, (const wchar*)oldQuoted, 8, (const wchar*)newQuoted),
                                  true, false);
}

// Handles the four ways out of the validation dialog: 7 goes on to changing the address, 8 logs
// out, 9 continues to the licence check, and 10 first shows a box. The dialog is closed beforehand
// in all of them.
void FrOnValidation(ActFrState* state, uint32_t notifyId) {
    const uint32_t frame = state->frame;
    FrDestroyDialog(frame, DLG_VALIDATION_ERROR);
    switch (notifyId) {
    case 7:
        FrameShow(FrLoginDialog(frame), 0);
        FrOpenDialog(frame, DLG_CHANGE_EMAIL, 0, 0);
        break;
    case 8:
        FrBackAfterLogout(frame);
        break;
    case 9:
        FrCheckEula(state);
        break;
    case 10: {
        // The account stays logged in here. The login dialog is only the backdrop for the box, and
        // FrOnNotify goes on to the licence check when the box reports 7.
        FrShowLogin(frame);
        wchar address[ACT_CTL_LOGIN_NAME_CHARS];
        const GcLoginRecord* login = (const GcLoginRecord*)state->result;
        // With the hide-account-name preference on, the box shows asterisks in place of the name,
        // so it does not reveal what the player chose to hide.
        StrCopy(address, PrGetFlag(ACT_PREF_HIDE_ACCOUNT_NAME) ? u"********" : login->loginName,
                ACT_CTL_LOGIN_NAME_CHARS);
        wchar quoted[ACT_EMAIL_QUOTED_CHARS];
        ActEmailQuote(quoted, address);
        ActLoginGetCalls().messageBox(frame, ACT_FR_LOGIN_CHILD_VALIDATED_BOX,
                                      TextFormat(FR_TEXT_VALIDATED, ACT_TEXT_PARAM_LITERAL, (const wchar*)quoted), true,
                                      false);
        break;
    }
    default:
        break;
    }
}

void FrOnLoginDialog(ActFrState* state, const FrameNotifyRecord* record) {
    const uint32_t frame = state->frame;
    switch (record->notifyId) {
    case ACT_DLG_LOGIN_NOTIFY_DONE:
        FrLoginCompleted(state, (const ActDlgLoginDone*)record->wparam);
        break;
    case ACT_DLG_LOGIN_NOTIFY_CREATE: {
        const int32_t territory = FrEffectiveTerritory(state);
        // The parent receives the address of a local variable, so it must read the territory
        // during the notification and not keep the pointer.
        FrameNotify(frame, ACT_FR_LOGIN_NOTIFY_CREATE, (uintptr_t)&territory, 0);
        break;
    }
    case 9:
        FrameNotify(frame, ACT_FR_LOGIN_NOTIFY_RESET, 0, 0);
        break;
    case 10:
        FrHideLogin(frame);
        // The portal dialog may still be open when the account turns out to hold several game
        // accounts; it gives way so that one dialog shows at a time.
        FrDestroyDialog(frame, DLG_PORTAL);
        FrOpenDialog(frame, DLG_CHOOSE_ACCOUNT, 0, 0);
        break;
    case ACT_DLG_LOGIN_NOTIFY_PORTAL:
        FrLoginDialog(frame);
        // Tested before anything is hidden, so a dropped request leaves the open portal dialog and
        // the rest of the frame as they were.
        if (FrDialog(frame, DLG_PORTAL)) {
            // Why: a portal request repeated while its dialog is open is the server's fault, not fatal.
            LogMsg(LOG_ERROR, "FrOnLoginDialog: the portal asked for its dialog while it is open; dropped");
            break;
        }
        FrHideLogin(frame);
        FrOpenDialog(frame, DLG_PORTAL, 0, record->wparam);
        break;
    default:
        break;
    }
}

// Routes by the child's code first and by the notification number second. Numbers such as 7 and 8
// mean different things for different children, so they have no meaning without the code.
void FrOnNotify(ActFrState* state, const FrameNotifyRecord* record) {
    const uint32_t frame = state->frame;
    const uint32_t id = record->notifyId;
    switch (record->childCode) {
    case ACT_FR_LOGIN_CHILD_HIDE_UI:
        if (id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED)
            PrSetFlag(ACT_PREF_AUTO_HIDE_UI, id == CTL_BTN_NOTIFY_CHECKED);
        break;
    case ACT_FR_LOGIN_CHILD_OPTIONS:
        if (id == CTL_BTN_NOTIFY_CLICKED) FrameBroadcastMsg(UI_MSG_OPEN_OPTIONS, 0, nullptr);
        break;
    case ACT_FR_LOGIN_CHILD_VALIDATED_BOX:
        if (id == 7) FrCheckEula(state);
        break;
    case 7:
        if (id == 7) {
            // The sender may already be gone by the time its notification is handled, hence the
            // validity test before it is destroyed.
            if (record->childId && FrameIsValid(record->childId)) FrameDestroy(record->childId);
            FrDestroyDialog(frame, DLG_MATRIX_CARD);
            FrBackAfterLogout(frame);
        }
        break;
    case DLG_EULA + ACT_FR_LOGIN_DLG_CODE:
        if (id == ACT_DLG_EULA_NOTIFY_ACCEPT) {
            // Stores the value that came with the acceptance under the login name, where
            // FrCheckEula finds it at the next login. The road then ends directly, without a
            // second licence check.
            ActEulaSetAccepted(((const GcLoginRecord*)state->result)->loginName, (uint32_t)record->wparam);
            FrDestroyDialog(frame, DLG_EULA);
            FrFinish(state);
        } else if (id == ACT_DLG_EULA_NOTIFY_DECLINE) {
            FrDestroyDialog(frame, DLG_EULA);
            FrBackAfterLogout(frame);
        }
        break;
    case DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE:
        FrOnLoginDialog(state, record);
        break;
    case DLG_CHANGE_EMAIL + ACT_FR_LOGIN_DLG_CODE:
        if (id == 7) {
            FrOnEmailChanged(frame, (const wchar*)record->wparam);
        } else if (id == 8) {
            FrDestroyDialog(frame, DLG_CHANGE_EMAIL);
            FrBackAfterLogout(frame);
        }
        break;
    case DLG_VALIDATION_ERROR + ACT_FR_LOGIN_DLG_CODE:
        if (id >= 7 && id <= 10) FrOnValidation(state, id);
        break;
    case DLG_CHOOSE_ACCOUNT + ACT_FR_LOGIN_DLG_CODE:
        if (id == 7) {
            wchar alias[ACT_CTL_LOGIN_NAME_CHARS] = {};
            if (record->wparam) StrCopy(alias, (const wchar*)record->wparam, ACT_CTL_LOGIN_NAME_CHARS);
            // The alias is copied and the login started before the dialog that supplied it is
            // destroyed. A null wparam gives an empty alias.
            GcLoginWithAlias(alias);
            FrDestroyDialog(frame, DLG_CHOOSE_ACCOUNT);
            // This must precede DLG_LOGIN_MSG_WAIT: FrShowLogin enables the dialog, which would
            // undo the wait if it came second.
            FrShowLogin(frame);
            // The login dialog takes the chosen account's result behind its wait dialog.
            FrameSendMsg(FrLoginDialog(frame), DLG_LOGIN_MSG_WAIT, 0, nullptr);
        } else if (id == 8) {
            FrDestroyDialog(frame, DLG_CHOOSE_ACCOUNT);
            // The login is still running at this point, so it is cancelled as an operation;
            // GcLogout serves the steps that come after an accepted login.
            GcCancel(FR_OPERATION_LOGIN);
            FrShowLogin(frame);
        }
        break;
    case DLG_PORTAL + ACT_FR_LOGIN_DLG_CODE:
        // The player closed the portal dialog. When the login succeeds instead, FrLoginCompleted
        // closes it.
        if (id == 7) {
            FrDestroyDialog(frame, DLG_PORTAL);
            GcCancel(FR_OPERATION_LOGIN);
            FrShowLogin(frame);
        }
        break;
    case DLG_PLATFORM_ACCOUNT_LINK + ACT_FR_LOGIN_DLG_CODE:
        if (id == 7) {
            state->platform = (int32_t)record->wparam;
            FrameEnable(frame, 0);
            FrameNotify(frame, ACT_FR_LOGIN_NOTIFY_DONE, (uintptr_t)state->result, 0);
        }
        break;
    default:
        break;
    }
}

void FrDestroy(const FrameMsgHdr* hdr) {
    ActFrState* state = (ActFrState*)*hdr->param;
    if (!state) ASSERT_TEXT("obj");
    // The state holds the login result, so it is wiped before the memory goes back to the heap;
    // the slot is then zeroed so that ActFrLoginProc sees no state in later messages.
    MemZeroSecure(state, sizeof(*state));
    MemFree(state);
    *hdr->param = 0;
}

// The bar is sized by hand to the frame's full width and 64 units high, starting at the lower left
// corner.
void FrLayout(uint32_t frame, const FrameMsgLayout* layout) {
    if (const uint32_t bar = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_BOTTOM_BAR))
        FrameSetRect(bar, {0, 0}, {layout->width, FR_BAR_HEIGHT});
}

} // namespace

// Messages can arrive before FrCreate has stored the state or after FrDestroy has cleared it, so
// the cases that need it test for null. Apart from the class setup, what is handled here also goes
// on to the base procedure.
int32_t ActFrLoginProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    ActFrState* state = hdr->param ? (ActFrState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrCreate(hdr, *(const uintptr_t*)msg);
        break;
    case FRAME_MSG_DESTROY:
        FrDestroy(hdr);
        break;
    case FRAME_MSG_CONTENT:
        FrAddLogo(hdr->frameId, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_NOTIFY:
        if (state) FrOnNotify(state, (const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_SHOW:
        // When the frame is shown again, the login dialog is refreshed. The child is looked up
        // first because FrShowLogin asserts on a missing one, and a show message may come before
        // FrCreate has opened it.
        if (msg && state && FrDialog(hdr->frameId, DLG_LOGIN)) FrShowLogin(hdr->frameId);
        break;
    case FRAME_MSG_LANGUAGE:
        // The logo depends on the text language, so the content is drawn anew and FrAddLogo
        // chooses the art again.
        FrameContentInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_POSTED:
        if (state) FrOnPosted(state, (const FrameMsgPosted*)msg);
        break;
    case FRAME_MSG_LAYOUT:
        FrLayout(hdr->frameId, (const FrameMsgLayout*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
