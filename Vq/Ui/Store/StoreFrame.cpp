// StoreFrame.cpp: the store frame's handler: the shop's opening, catalog and purchase answers, the page
// states over the child table, the cart's readiness, the children's notifications, the backdrop springs and
// the overlay quad over the backdrop.
#include "Vq/Ui/Store/StoreFrame.h"

#include "Vq/Ui/Store/StoreCheckout.h"
#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreHeader.h"
#include "Vq/Ui/Store/StoreNavBar.h"
#include "Vq/Ui/Store/StoreProductPage.h"
#include "Vq/Ui/Store/StoreStart.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiInterfaceState.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstring>

namespace {

// Runs the whole store window as a state machine over a table of child panels. Creation asks the
// shop to open; its posted answer leads to the catalog request, and the catalog fills the cart and
// opens the first page. From then on child notifications and store messages change the state, and
// ApplyState creates, fades and enables the panels to match. The cart lives in the handler and
// decides whether checkout is offered. Each state, or the product last looked at, also sets spring
// targets for the clear colour and model weights, which the time steps move and Render3D draws.
constexpr uint32_t STORE_STYLE_CLASS_BIT = 0x80;
constexpr float STORE_FADE_SECONDS = 0.25f;
// The length of the model files, handles and weight springs alike; the three arrays share one
// index.
constexpr unsigned STORE_MODELS = 5;
constexpr uint32_t STORE_MUSIC_PARAM = 4;
constexpr uint32_t STORE_MUSIC_KEY_CLOSED = 0xF1145736;
constexpr uint32_t STORE_TEXT_PURCHASE_WAIT = 41250;
constexpr uint32_t STORE_TEXT_LEAVE_QUESTION = 38537;
constexpr uint32_t STORE_TEXT_LANGUAGE_REFUSED = 40930;
constexpr uint32_t STORE_NOTIFY_CLOSED = 7;
constexpr uint32_t STORE_NOTIFY_CONTINUE = 8;
constexpr uint32_t STORE_ERROR_SHOP_11 = 11;
constexpr uint32_t STORE_ERROR_CANCELLED = 1;
constexpr uint32_t STORE_STYLE_LEAVE_DLG = 0x254030;
constexpr uint32_t STORE_CLEAR_COLOUR_AND_DEPTH = 3;
constexpr uint32_t STORE_MODEL_FILES[STORE_MODELS] = {193159, 193156, 296983, 272066, 200569};
constexpr uint32_t STORE_MODEL_FLAGS = 130;
constexpr float STORE_MODEL_ALPHA = 0.4f * 255;
constexpr float STORE_CAMERA_FOV = 1.309f; // 75 degrees
constexpr float STORE_CAMERA_FAR = 1000;
constexpr float STORE_OVERLAY_CUT_PRODUCTS = 105; // the units of the overlay's art below the product pages

// A child row: {name, procedure (null: a plain panel until its class is built), states shown in, depth
// layer, create style, takes the key focus, enabled only with a next state, store hover class}.
struct StoreChildRow {
    const wchar* name;
    FrameProc proc;
    // One bit per state in which the panel is visible. A mask of 0 means that ApplyState never
    // creates the row. The row's index is the child code.
    uint32_t stateMask;
    int32_t layer;
    // Passed on to FrameCreate as it is; for the button rows it carries the StoreButton style,
    // such as 0x2000 for the back button and 0x4000 for the next one.
    uint32_t style;
    bool focus;
    bool enableWithNext;
    bool hover;
};

HModel StoreCreateModel(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const MathVec3 origin = {0, 0, 0};
    return ModelCreate(path, &origin, STORE_MODEL_FLAGS, nullptr);
}

// Filled by position, so the order must match the members of StoreFrameCalls. Every shop request
// and model load of the store goes through the pointer below, which lets a test replace them.
const StoreFrameCalls s_storeFrameRealCalls = {GcShopInit, GcShopGetCatalog, GcShopCheckout, GcShopEnd,
                                               StoreCreateModel};
const StoreFrameCalls* s_storeFrameCalls = &s_storeFrameRealCalls;

constexpr uint32_t Bit(uint32_t state) {
    return 1u << state;
}

// Rows 0, 1, 8, 9, 10 and 17 belong to states no transition enters: never created.
const StoreChildRow s_storeRows[STORE_CHILD_ROWS] = {
    {u"BtnCancel", nullptr, 0, 0, 0, false, false, false},
    {u"BtnNext", nullptr, 0, 0, 0, false, true, false},
    {u"BtnPrev", StoreButtonProc, Bit(0) | Bit(2) | Bit(3) | Bit(6), 1, 0x2000 | 0x40000, false, false, false},
    {u"BtnShopPrev", StoreButtonProc, Bit(9) | Bit(10), 1, 0x2000 | 0x40000, false, false, false},
    {u"Categories", StoreCategoryBarProc, Bit(7) | Bit(9) | Bit(10), 2, 0, false, false, false},
    {u"Checkout", StoreCheckoutProc, Bit(0), 0, 0, true, false, true},
    {u"CheckoutNext", StoreButtonProc, Bit(0), 0, 0x4000 | 0x40000, false, false, false},
    {u"Confirm", StoreConfirmProc, Bit(1), 0, 0, true, false, true},
    {u"CreateLogin", nullptr, 0, 0, 0, false, false, false},
    {u"CreateNew", nullptr, 0, 0, 0, false, false, false},
    {u"NewNext", nullptr, 0, 0, 0, false, true, false},
    {u"Logo", StoreLogoProc, 0x7FF & ~Bit(8), 5, 0, false, false, false},
    {u"Promo", StorePromoPageProc, Bit(7), 2, 0, true, false, false},
    {u"NavBar", StoreNavBarProc, Bit(7) | Bit(8) | Bit(9) | Bit(10), 4, 0, false, false, false},
    {u"StartPage", StoreStartPageProc, Bit(8), 1, 0, true, false, false},
    {u"Store", StoreProductPageProc, Bit(9) | Bit(10), 0, 0, false, false, false},
    {u"TopBar", StoreTopBarProc, Bit(7) | Bit(8) | Bit(9) | Bit(10), -1, 0, false, false, false},
    {u"Warning", nullptr, 0, 0, 0, false, false, false},
};
// The button texts of the button rows, their create parameters.
constexpr uint32_t s_storeButtonTexts[STORE_CHILD_ROWS] = {0, 0, 27, 27, 0, 0, 37736};

// Backdrop groups of the entries 0..48: {model, clear colour, music key}; the others use the state's row.
struct StoreBackdrop {
    // An index into the handler's models, not a file id.
    uint32_t model;
    // In the 0 to 255 range that the clear colour spring holds, not 0 to 1.
    float colour[3];
    uint32_t musicKey;
};
// Indexed by the result of StoreBackdropGroup, so the order of the rows here and the numbers
// returned there have to change together.
const StoreBackdrop s_storeGroups[] = {
    {0, {4, 16, 97}, 0xA916DEDA},
    {1, {95, 66, 22}, 0x41BDBC26},
    {3, {113, 63, 106}, 0x6838B489},
    {2, {60, 25, 39}, 0xF1145736},
};
// The group of an entry 0..48, or -1 for an entry in none.
int32_t StoreBackdropGroup(uint32_t entry) {
    if (entry <= 6 || entry == 27 || (entry >= 31 && entry <= 36) || (entry >= 43 && entry <= 48)) return 0;
    if ((entry >= 7 && entry <= 13) || entry == 28) return 1;
    if (entry == 14 || entry == 15 || entry == 29) return 2;
    if (entry == 16 || entry == 17) return 3;
    return -1;
}
// The model used when the shown product has no group; states not listed share model 0.
uint32_t StoreStateModel(uint32_t state) {
    switch (state) {
    case STORE_STATE_CONFIRM: return 4;
    case STORE_STATE_PROMOTION: return 2;
    case STORE_STATE_STORE_START: return 1;
    case STORE_STATE_STORE_LAST: return 4;
    default: return 0;
    }
}

// Owns the cart, the models and the overlay for as long as the store frame lives. Other panels get
// only a pointer to the cart.
class CStoreHandler : public UiCtlHandler {
public:
    // Begins in the link state, which has no page of its own; the first page comes with the
    // catalog.
    CStoreHandler() : m_state(STORE_STATES, STORE_STATE_LINK) {
        m_clear = {1.0f, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
        for (MathSpring& weight : m_weights) weight = {0.25f, 0, 0, 0};
    }

    static void ClassCreate(FrameClassCreate* record) { *record->style |= STORE_STYLE_CLASS_BIT; }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

    void OnCreate(uintptr_t record) override;
    void OnDestroy() override;
    void OnTimeStep(uintptr_t record) override;
    void OnUiScale(uintptr_t) override { StoreShopCartLocalize(&m_cart); }
    void OnContent(uintptr_t record) override;
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Why here: no form file places the store's fixed art.
        StoreHeaderLayout(Child(STORE_CHILD_LOGO), Child(STORE_CHILD_TOP_BAR), layout.width, layout.height);
    }
    void OnFrameNet(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void Prepare();
    void Render3D(const FrameMsgRender3D* render);
    void RenderOverlay();

    void ApplyState();
    void ShowItem();
    void CartChanged();
    void GoBack();
    void SubmitPurchase();
    void Close();
    void SetCategory(uint32_t category);
    // Every replacement of a page goes through here, so that the panels always follow the state.
    void ReplaceState(uint32_t state) {
        // Why: replacing a page by the one it leads back to would link that page to itself (a catalog
        // applied again over a product page, then the shop's back button); it is going back instead.
        if (state != m_state.GetState() && state == m_state.GetPrevState()) {
            m_state.GoToPrevState();
            ApplyState();
            return;
        }
        // ApplyState runs only if the state machine took the change, so a refused one leaves the
        // panels untouched.
        if (m_state.ReplaceState(state)) ApplyState();
    }
    void StartShop();
    void ErrorBox(uint32_t childCode, uint32_t source, uint32_t error);

    void OnShopOpened(const FrameMsgPosted& posted);
    void OnCatalog(const FrameMsgPosted& posted);
    void OnPurchase(const FrameMsgPosted& posted);

    // Gives 0 when the child does not exist; the helpers below rely on that.
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void DestroyChild(uint32_t code) const {
        if (const uint32_t child = Child(code)) FrameDestroy(child);
    }
    // A message to a child panel; nothing while the panel does not exist.
    void SendToChild(uint32_t code, uint32_t msgId, uintptr_t msg, void* result) const {
        if (const uint32_t child = Child(code)) FrameSendMsg(child, msgId, msg, result);
    }

    MathSpring3 m_clear;
    HModel m_models[STORE_MODELS] = {};
    StoreShopCart m_cart;
    // Copied from the create record in OnCreate and 0 when the store is opened without one.
    uint32_t m_openerRequest = 0;
    // The target is 1 for the current backdrop model and 0 for the rest, so a change of backdrop
    // cross-fades the two.
    MathSpring m_weights[STORE_MODELS];
    // The entry last reported by STORE_MSG_ITEM_SHOW_DETAILS. It outlives page changes, so
    // ShowItem can use its backdrop again on the next page.
    uint32_t m_shownItem = STORE_ENTRY_NONE;
    // A request that waits for the catalog; OnCatalog clears it, so the promotion opens by itself
    // only once.
    uint32_t m_showPromotion = 0;
    UiInterfaceState m_state;
    // Rebuilt by OnContent and null on pages without an overlay; the handler owns it and closes it
    // there and in OnDestroy.
    HGrModel m_overlay = nullptr;
    MathVec2 m_overlaySize = {0, 0};
};

// The store that runs (one at a time), for StoreFrameGetView.
CStoreHandler* s_storeHandler;

// The subscriptions come before StartShop, since the shop's answer arrives as a posted record
// through one of them.
void CStoreHandler::OnCreate(uintptr_t record) {
    s_storeHandler = this;
    // A call table may leave createModel null; the model handles then stay null and Render3D skips
    // them.
    if (s_storeFrameCalls->createModel)
        for (unsigned i = 0; i < STORE_MODELS; ++i) m_models[i] = s_storeFrameCalls->createModel(STORE_MODEL_FILES[i]);
    // The record holds a pointer to the create record, hence the double step. Without one the
    // members keep their defaults.
    const StoreCreateRecord* create = record ? *(const StoreCreateRecord* const*)record : nullptr;
    if (create) {
        m_openerRequest = create->openerRequest;
        m_cart.promotionBits = create->promotionBits;
        m_showPromotion = create->showPromotion;
    }
    for (unsigned msgId : {(unsigned)FRAME_MSG_TIME_STEP, (unsigned)FRAME_MSG_LANGUAGE, (unsigned)FRAME_MSG_POSTED,
                           (unsigned)FRAME_MSG_PREPARE, (unsigned)UI_MSG_GAME_LEAVE, (unsigned)STORE_MSG_ADD_TO_CART,
                           (unsigned)STORE_MSG_SET_CATEGORY, (unsigned)STORE_MSG_GET_CART,
                           (unsigned)STORE_MSG_ITEM_SHOW_DETAILS, (unsigned)STORE_MSG_REMOVE_TO_CART,
                           (unsigned)STORE_MSG_SHOW_PROMOTION, (unsigned)STORE_MSG_UPDATE_TO_CART,
                           (unsigned)STORE_MSG_GET_CATEGORY})
        FrameSubscribeMsg(frameId, msgId);
    StartShop();
    uint32_t reason = 0;
    const uint32_t language = UiLanguageGet(LANGUAGE_USE_TEXT);
    if (!UiLanguageCheck(language, LANGUAGE_USE_TEXT, &reason)) {
        // Why an override: the player's own language stays chosen and comes back when the store closes.
        UiLanguageOverrideBest();
        if (reason == LANGUAGE_REFUSED_STORE) {
            const wchar* coded = TextFormat(STORE_TEXT_LANGUAGE_REFUSED, 10u, TextGet(LangGetNameTextId(language)));
            UiCreateMessageBox(frameId, 0, coded, false, false);
        }
    }
}

// Also serves as the retry after a shop error, so it first removes a wait box that may still
// stand. Cancelling the new box closes the store.
void CStoreHandler::StartShop() {
    DestroyChild(STORE_CHILD_WAIT);
    FrameCreate(frameId, 0, STORE_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    s_storeFrameCalls->shopInit();
}

void CStoreHandler::OnDestroy() {
    // Cleared only if it still points to this handler, so a store created in the meantime keeps
    // its place.
    if (s_storeHandler == this) s_storeHandler = nullptr;
    // Ends the language override that OnCreate may have made.
    UiLanguageApplyPending();
    for (HModel& model : m_models) {
        HandleCloseIfValid(model);
        model = nullptr;
    }
    HandleCloseIfValid(m_overlay);
    m_overlay = nullptr;
    // The file table is process-wide, but its handles belong to the store's lifetime, so they are
    // all closed here.
    StoreFileReleaseAll();
    s_storeFrameCalls->shopEnd();
    // The music parameter would otherwise keep the key of the last backdrop after the store is
    // gone.
    SndSetMusicParams(STORE_MUSIC_PARAM, (int32_t)STORE_MUSIC_KEY_CLOSED);
}

void CStoreHandler::OnTimeStep(uintptr_t record) {
    const float dt = ((const FrameMsgTimeStep*)record)->smoothed;
    m_clear.Update(dt);
    for (MathSpring& weight : m_weights) weight.Update(dt);
}

// Asks again on every prepare message, because a file that could not be opened is tried again only
// by another request; resident files are answered from the table. The start page needs both
// categories, a product page only its own.
void CStoreHandler::Prepare() {
    const uint32_t state = m_state.GetState();
    if (state == STORE_STATE_START_PAGE) {
        StoreFileRequestEntry(0);
        StoreFileRequestEntry(1);
    } else if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST) {
        // The two product states follow each other in category order, so the difference is the
        // category, 0 or 1.
        StoreFileRequestEntry(state - STORE_STATE_STORE_START);
    }
}

// A channel of the clear colour (0..255 as the spring holds it) as a byte; a value that is not a number is 0.
uint32_t StoreColourByte(float value) {
    // Written as a negated comparison because any comparison with a NaN is false, which sends it
    // to 0. The limits also matter for the cast: a float outside the range of uint32_t has no
    // defined conversion.
    if (!(value > 0)) return 0;
    return value >= 255 ? 255u : (uint32_t)value;
}

// Draws back to front: clear, models, then the overlay. The clear colour is packed with full alpha
// on top, so 4, 16, 97 gives 0xFF041061.
void CStoreHandler::Render3D(const FrameMsgRender3D* render) {
    const uint32_t colour = 0xFF000000u | StoreColourByte(m_clear.value[0]) << 16 |
                            StoreColourByte(m_clear.value[1]) << 8 | StoreColourByte(m_clear.value[2]);
    GrDeviceClear(nullptr, STORE_CLEAR_COLOUR_AND_DEPTH, &colour);
    // The camera on the x axis looking at the origin, screen-up along -z.
    const MathVec3 eye = {-60, 0, 0}, at = {0, 0, 0}, up = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
    const MathRect& viewport = render->viewport;
    const float width = viewport.x1 - viewport.x0, height = viewport.y1 - viewport.y0;
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    // An empty viewport has no ratio, so it falls back to 1 and avoids a division by zero.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, STORE_CAMERA_FOV, STORE_CAMERA_FAR,
                           height > 0 && width > 0 ? width / height : 1.0f, 0);
    // Negative, infinite or NaN time counts as 0, so the models hold still for that frame.
    const float elapsed = std::isfinite(render->elapsed) && render->elapsed > 0 ? render->elapsed : 0;
    for (unsigned i = 0; i < STORE_MODELS; ++i) {
        if (!m_models[i]) continue;
        TArray<HGrModel> parts;
        // Every loaded model is advanced, including those at alpha 0, so a model that fades in is
        // already in motion.
        ModelAnimate(m_models[i], elapsed, &parts, 0);
        const float weight = m_weights[i].value;
        // A spring value may lie outside 0 to 1, so it is clamped before scaling. Full weight
        // gives 0.4 * 255 = 102 and half weight 51; a negative or NaN weight gives 0.
        const float alpha = weight > 0 ? (weight < 1 ? weight : 1) * STORE_MODEL_ALPHA : 0;
        ModelSetAlpha(m_models[i], (uint32_t)alpha);
        if (!parts.Count()) continue;
        GrModelsSetCamera(parts.Count(), parts.Ptr());
        GrDeviceDrawModels(nullptr, parts.Count(), parts.Ptr(), 0);
    }
    RenderOverlay();
}

// The overlay quad over the frame: a projection of the frame's rectangle, the quad in its units.
void CStoreHandler::RenderOverlay() {
    if (!m_overlay) return;
    const MathRect ortho = {0, 0, m_overlaySize.x, m_overlaySize.y};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &ortho, 1.0f);
    GrModelsSetCamera(1, &m_overlay);
    GrDeviceDrawModels(nullptr, 1, &m_overlay, 0);
}

// The translucent quad over the backdrop, none on the promotion and start pages; on the product pages the
// art's lower edge lies below the frame so its bottom rows stay under the navigation bar's place.
void CStoreHandler::OnContent(uintptr_t record) {
    const FrameMsgContent& content = *(const FrameMsgContent*)record;
    // Only a redraw that includes layer 0 rebuilds the overlay; otherwise the present one is kept.
    if (!(content.layerMask & 1u)) return;
    // Closed before the tests below, so a page without an overlay does not go on drawing the last
    // page's.
    HandleCloseIfValid(m_overlay);
    m_overlay = nullptr;
    const uint32_t state = m_state.GetState();
    if (state == STORE_STATE_PROMOTION || state == STORE_STATE_START_PAGE) return;
    // Rules out zero, negative and NaN sizes before the height is used as a divisor.
    if (!(content.width > 0 && content.height > 0)) return;
    const bool products = state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST;
    const float cut = products ? STORE_OVERLAY_CUT_PRODUCTS : 0;
    HGrMaterial material = StoreCreatePictureMaterial(STORE_OVERLAY_ART, false);
    if (!material) return;
    // The extent is the share of the art's height that is mapped: on a product page 1050 high it
    // is 1 - 105 / 1050 = 0.9, on other pages 1.
    const MathVec2 origin = {0, 0}, extent = {1, 1 - cut / content.height};
    m_overlaySize = {content.width, content.height};
    HGrGeoset quad = UiArtBuildQuad(m_overlaySize, 1, &extent, &origin);
    m_overlay = GrModelCreate(1, &quad, &material, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_overlay, 0);
    // Only the model handle is kept; the quad and the material were created by this call, so their
    // handles are given up here.
    HandleClose(quad);
    HandleClose(material);
}

// Sets targets only; the springs carry the colour and weights there over the next time steps. The
// product's group overrides the state's model, except on the start page, where the last product is
// ignored.
void CStoreHandler::ShowItem() {
    const uint32_t state = m_state.GetState();
    const int32_t group = state == STORE_STATE_START_PAGE || m_shownItem > 48 ? -1 : StoreBackdropGroup(m_shownItem);
    // Without a group the backdrop is the state's model on black, and the music parameter is left
    // as it was.
    uint32_t model = StoreStateModel(state);
    float colour[3] = {0, 0, 0};
    if (group >= 0) {
        const StoreBackdrop& backdrop = s_storeGroups[group];
        model = backdrop.model;
        memcpy(colour, backdrop.colour, sizeof(colour));
        SndSetMusicParams(STORE_MUSIC_PARAM, (int32_t)backdrop.musicKey);
    }
    memcpy(m_clear.target, colour, sizeof(colour));
    // All targets are cleared before one is set, so exactly one model is fading in or shown.
    for (MathSpring& weight : m_weights) weight.target = 0;
    m_weights[model].target = 1;
}

// Brings the panels in line with the current state. Panels are created on first need and after
// that only faded and enabled or disabled, so they keep their contents between visits. Calling it
// again for the same state creates nothing new.
void CStoreHandler::ApplyState() {
    const uint32_t state = m_state.GetState();
    if (!m_state.ValidateState(state)) ASSERT_TEXT("m_state.ValidateState(state)");
    ShowItem();
    const bool hasNext = m_state.GetNextState() != UiInterfaceState::STATE_NONE;
    bool created = false;
    for (uint32_t code = 0; code < STORE_CHILD_ROWS; ++code) {
        const StoreChildRow& row = s_storeRows[code];
        uint32_t child = Child(code);
        if (row.stateMask & Bit(state)) {
            if (child) {
                FrameFadeOpacity(child, 0, 1, STORE_FADE_SECONDS, 0);
            } else {
                // The text table runs parallel to the rows: rows 2 and 3 get text 27, row 6 gets
                // 37736. Other procedures receive 0.
                const uintptr_t param = row.proc == StoreButtonProc ? s_storeButtonTexts[code] : 0;
                child = FrameCreate(frameId, row.style, code, row.proc, param, row.name);
                FrameSetDepthLayer(child, row.layer);
                FrameFadeOpacity(child, 0, 1, STORE_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
                if (row.hover) FrameAddClass(child, StoreHoverClassProc, 0);
                created = true;
            }
            const uint32_t focus = FrameGetKeyFocus();
            // The focus is taken only if it is neither on the panel nor inside it, so applying the
            // state again does not pull it from a field in use.
            if (row.focus && focus != child && !(focus && FrameIsAncestor(child, focus))) FrameSetKeyFocus(child);
            FrameEnable(child, row.enableWithNext ? hasNext : 1);
        } else if (child) {
            FrameFadeOpacity(child, 1, 0, STORE_FADE_SECONDS, 0);
            // A fading panel is disabled at once, so it takes no more input while it is still
            // partly visible.
            FrameEnable(child, 0);
        }
    }
    // The checkout form goes on after the base form, so its placement wins where both place the
    // same child.
    FrameApplyForm(frameId, u"Store-Base");
    if (state == STORE_STATE_CHECKOUT) FrameApplyForm(frameId, u"Store-Checkout");
    FrameContentInvalidate(frameId);
    // Why: the store lays out its header art itself, and a store that keeps its size is not laid out again.
    if (created) FrameInvalidateLayout(frameId);
}

// Checks whether the cart can be bought and keeps the next state and the navigation bar in step.
// Must be called after every change to the cart or to the page that offers checkout.
void CStoreHandler::CartChanged() {
    bool ready = m_cart.entries.Count() > 0;
    // An empty cart is not ready, nor is one where any entry has quantity 0: quantities 2 and 0
    // together are refused.
    for (unsigned i = 0; i < m_cart.entries.Count(); ++i) ready = ready && m_cart.entries[i].quantity > 0;
    const uint32_t state = m_state.GetState();
    const bool pages = state >= STORE_STATE_START_PAGE && state <= STORE_STATE_STORE_LAST;
    if (ready && pages) {
        SendToChild(STORE_CHILD_NAV_BAR, STORE_NAV_MSG_CART_READY, 1, nullptr);
        // Applied only on an actual change, so each quantity edit does not restart the fades.
        if (m_state.GetNextState() != STORE_STATE_CHECKOUT) {
            m_state.SetNextState(STORE_STATE_CHECKOUT);
            ApplyState();
        }
    } else if (!ready && (pages || state == STORE_STATE_CHECKOUT)) {
        // A cart that can no longer be bought has no place on the checkout page. GoBack may call
        // CartChanged once more for a product page, but the state is no longer checkout then, so
        // the recursion ends. The local state still holds the old page for the lines below.
        if (state == STORE_STATE_CHECKOUT) {
            GoBack();
            SendToChild(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_UPDATE_CART, 0, nullptr);
        }
        if (m_state.GetNextState() != UiInterfaceState::STATE_NONE) {
            m_state.SetNextState(UiInterfaceState::STATE_NONE);
            ApplyState();
        }
        SendToChild(STORE_CHILD_NAV_BAR, STORE_NAV_MSG_CART_READY, 0, nullptr);
    }
}

// The return to a product page checks the cart again, as it may have changed on the page just
// left.
void CStoreHandler::GoBack() {
    const uint32_t state = m_state.GoToPrevState();
    ApplyState();
    if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST) CartChanged();
}

// Locks the store until the answer arrives; OnPurchase unlocks it on success or cancellation,
// otherwise the error box does. The list starts empty, so a missing checkout panel leaves a count
// of 0.
void CStoreHandler::SubmitPurchase() {
    FrameEnable(frameId, 0);
    StoreCheckoutList list = {};
    SendToChild(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_GET, 0, &list);
    // Why: the list comes from another panel; a count past its arrays would read beyond them.
    if (list.count > STORE_ENTRIES) {
        LogMsg(LOG_ERROR, "StoreSubmitPurchase: a purchase list of %u items; none bought", list.count);
        list.count = 0;
    }
    const uint32_t wait = FrameCreate(frameId, 48, STORE_CHILD_PURCHASE_WAIT, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetText(wait, TextGet(STORE_TEXT_PURCHASE_WAIT));
    s_storeFrameCalls->shopCheckout(list.count, list.codes, list.quantities, 0);
}

// The notification goes out at once, while the frame is still fading; the frame is destroyed at
// the end of the fade.
void CStoreHandler::Close() {
    FrameEnable(frameId, 0);
    FrameFadeOpacity(frameId, 1, 0, STORE_FADE_SECONDS, FRAME_FADE_DESTROY);
    FrameNotify(frameId, STORE_NOTIFY_CLOSED, 0, 0);
}

void CStoreHandler::SetCategory(uint32_t category) {
    if (category > 1) {
        LogMsg(LOG_ERROR, "StoreSetCategory: category %u; the page stays", category);
        return;
    }
    // Leaves the promotion first, so that the product page replaces the page below it and not the
    // promotion itself.
    if (m_state.GetState() == STORE_STATE_PROMOTION) m_state.GoToPrevState();
    ReplaceState(category + STORE_STATE_STORE_START);
    CartChanged();
    // Sent after the state has changed, so a panel that asks for the category in reply gets the
    // new one.
    FrameBroadcastMsg(STORE_MSG_CATEGORY_CHANGED, category, nullptr);
}

void CStoreHandler::ErrorBox(uint32_t childCode, uint32_t source, uint32_t error) {
    UiErrorRecord record = {};
    record.code = error;
    UiCreateErrorBox(frameId, childCode, source, &record);
}

// The answer to shopInit. Success leads on to the catalog; error 11 has its own box, which unlocks
// the frame when dismissed, while the general one closes the store or starts the shop again.
void CStoreHandler::OnShopOpened(const FrameMsgPosted& posted) {
    DestroyChild(STORE_CHILD_WAIT);
    uint32_t error = 0;
    if (posted.bytes < sizeof(error) || !posted.data) {
        LogMsg(LOG_ERROR, "StoreOnShopOpened: a record of %u bytes; shown as a failure", posted.bytes);
        // A record too short to hold an error code must not pass for 0, which means success.
        error = UINT32_MAX;
    } else {
        memcpy(&error, posted.data, sizeof(error));
    }
    if (!error)
        s_storeFrameCalls->shopGetCatalog();
    else if (error == STORE_ERROR_SHOP_11)
        ErrorBox(STORE_CHILD_SHOP_ERROR_11, STORE_REC_SHOP_OPENED, error);
    else
        ErrorBox(STORE_CHILD_SHOP_ERROR, STORE_REC_SHOP_OPENED, error);
}

void CStoreHandler::OnCatalog(const FrameMsgPosted& posted) {
    StoreCatalogRecord* catalog = (StoreCatalogRecord*)MEM_ALLOC(sizeof(StoreCatalogRecord));
    const int read = StoreCatalogRead(posted.data, posted.bytes, catalog);
    // The record's error is read only if parsing succeeded; an unreadable catalog is reported as
    // UINT32_MAX. Both ways out free the record.
    if (!read || catalog->error) {
        ErrorBox(STORE_CHILD_CATALOG_ERROR, STORE_REC_CATALOG, read ? catalog->error : UINT32_MAX);
        MemFree(catalog);
        return;
    }
    StoreShopCartSetCatalog(&m_cart, *catalog);
    MemFree(catalog);
    // Enters checkout with the start page behind it. CartChanged at the end settles the page: with
    // an empty cart it goes back to the start page, with a complete one checkout stays open.
    ReplaceState(STORE_STATE_CHECKOUT);
    m_state.SetPrevState(STORE_STATE_CHECKOUT, STORE_STATE_START_PAGE);
    if (m_showPromotion == 1) {
        // The store subscribes to this message itself, so its own AnswerMsg opens the promotion
        // page.
        FrameBroadcastMsg(STORE_MSG_SHOW_PROMOTION, 0, nullptr);
        m_showPromotion = 0;
    }
    FrameEnable(frameId, 1);
    CartChanged();
}

// The wait text goes first, whatever the outcome, since a retry creates it again under the same
// child code.
void CStoreHandler::OnPurchase(const FrameMsgPosted& posted) {
    DestroyChild(STORE_CHILD_PURCHASE_WAIT);
    StorePurchaseRecord result = {};
    if (!StorePurchaseRead(posted.data, posted.bytes, &result)) result.error = UINT32_MAX;
    if (!result.error) {
        // The confirm panel is created by this change of state, so it has to come before the
        // message that hands it the result; SendToChild drops messages to a panel that does not
        // exist.
        ReplaceState(STORE_STATE_CONFIRM);
        if (m_state.GetNextState() != STORE_STATE_NEXT_READY) {
            m_state.SetNextState(STORE_STATE_NEXT_READY);
            ApplyState();
        }
        SendToChild(STORE_CHILD_CONFIRM, STORE_PANEL_MSG_RESET, (uintptr_t)&result, nullptr);
        StoreShopCartMarkPurchase(&m_cart, result);
        MissionCliResetChapterMasks();
        FrameEnable(frameId, 1);
        FrameBroadcastMsg(STORE_MSG_CHECKOUT_COMPLETE, 1, nullptr);
        return;
    }
    // A cancelled purchase is no failure: the store is simply unlocked again. For other errors it
    // stays locked until the box is answered.
    if (result.error == STORE_ERROR_CANCELLED)
        FrameEnable(frameId, 1);
    else
        ErrorBox(STORE_CHILD_PURCHASE_ERROR, STORE_REC_PURCHASE, result.error);
    FrameBroadcastMsg(STORE_MSG_CHECKOUT_COMPLETE, 0, nullptr);
}

void CStoreHandler::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted& posted = *(const FrameMsgPosted*)record;
    switch (posted.type) {
    case STORE_REC_SHOP_OPENED: OnShopOpened(posted); break;
    case STORE_REC_CATALOG: OnCatalog(posted); break;
    case STORE_REC_PURCHASE: OnPurchase(posted); break;
    default: break;
    }
}

// The ids have a meaning only together with the child code: on the error boxes 7 dismisses and 8
// tries again, while the confirm page uses 8 to go on shopping.
void CStoreHandler::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
    const uint32_t state = m_state.GetState();
    switch (n.childCode) {
    case STORE_CHILD_BTN_SHOP_PREV:
        if (n.notifyId == 7) {
            ReplaceState(STORE_STATE_START_PAGE);
            StoreClickSound();
        }
        break;
    case STORE_CHILD_CONFIRM:
        if (n.notifyId == 7) Close();
        if (n.notifyId == 8) {
            // Starts a new round of shopping: the bought cart is emptied, the next state left by
            // OnPurchase is cleared, and the product page is told to reset.
            StoreShopCartClear(&m_cart);
            m_state.SetState(STORE_STATE_START_PAGE);
            if (m_state.GetNextState() != UiInterfaceState::STATE_NONE) m_state.SetNextState(UiInterfaceState::STATE_NONE);
            ApplyState();
            SendToChild(STORE_CHILD_STORE, STORE_PANEL_MSG_RESET, 0, nullptr);
        }
        break;
    case STORE_CHILD_LOGO:
    case STORE_CHILD_PROMO:
        if (n.notifyId != 7) break;
        // On the promotion page this goes back, on a product page it leads to the start page, and
        // in other states it does nothing.
        if (state == STORE_STATE_PROMOTION)
            GoBack();
        else if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST)
            ReplaceState(STORE_STATE_START_PAGE);
        break;
    case STORE_CHILD_NAV_BAR:
        if (n.notifyId == 85) SubmitPurchase();
        if (n.notifyId == 86) {
            // With nothing in the cart there is nothing to lose, so the store closes without
            // asking.
            if (!m_cart.entries.Count()) {
                Close();
            } else {
                // The question box: its yes button notifies 12, its no button 10.
                FrameCreate(frameId, STORE_STYLE_LEAVE_DLG, STORE_CHILD_LEAVE_DLG, UiCtlMsgBoxProc,
                            (uintptr_t)TextGet(STORE_TEXT_LEAVE_QUESTION), nullptr);
            }
        }
        break;
    case STORE_CHILD_STORE:
        // The product page asks where the cart is drawn and passes the address of a rectangle in
        // lparam. Both corners are mapped from the navigation bar's coordinates to the product
        // page's own.
        if (n.notifyId == 7 && n.lparam && Child(STORE_CHILD_NAV_BAR) && Child(STORE_CHILD_STORE)) {
            MathRect rect = {};
            SendToChild(STORE_CHILD_NAV_BAR, STORE_NAV_MSG_CART_RECT, 0, &rect);
            MathVec2 low, high;
            FrameMapPoint(&low, Child(STORE_CHILD_NAV_BAR), {rect.x0, rect.y0}, Child(STORE_CHILD_STORE));
            FrameMapPoint(&high, Child(STORE_CHILD_NAV_BAR), {rect.x1, rect.y1}, Child(STORE_CHILD_STORE));
            const MathRect mapped = {low.x, low.y, high.x, high.y};
            memcpy((void*)n.lparam, &mapped, sizeof(mapped));
        }
        break;
    case STORE_CHILD_LEAVE_DLG:
        if (n.notifyId == 12) {
            // The cart is emptied before the navigation bar is told to exit again, so an exit
            // notification that follows takes the branch that closes without a question.
            StoreShopCartClear(&m_cart);
            SendToChild(STORE_CHILD_NAV_BAR, STORE_NAV_MSG_EXIT_AGAIN, 0, nullptr);
        }
        break;
    case STORE_CHILD_WAIT:
        if (n.notifyId == DLG_MSG_RESULT_CANCEL) Close();
        break;
    case STORE_CHILD_SHOP_ERROR:
        if (n.notifyId == 7) Close();
        if (n.notifyId == 8) StartShop();
        break;
    case STORE_CHILD_CATALOG_ERROR:
        if (n.notifyId == 7) Close();
        if (n.notifyId == 8) s_storeFrameCalls->shopGetCatalog();
        break;
    case STORE_CHILD_PURCHASE_ERROR:
        if (n.notifyId == 7) FrameEnable(frameId, 1);
        // Reads the checkout list anew, so the retry sends what the panel holds now.
        if (n.notifyId == 8) SubmitPurchase();
        break;
    case STORE_CHILD_SHOP_ERROR_11:
        if (n.notifyId == 7) FrameEnable(frameId, 1);
        break;
    default: break;
    }
}

bool CStoreHandler::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case UI_MSG_GAME_LEAVE: Close(); return true;
    case STORE_MSG_ADD_TO_CART:
    case STORE_MSG_REMOVE_TO_CART:
    case STORE_MSG_UPDATE_TO_CART: CartChanged(); return true;
    case STORE_MSG_GET_CART:
        // Hands out the address of the handler's own cart, not a copy: changes through it take
        // effect here, and it ends with the store.
        if (result) *(StoreShopCart**)result = &m_cart;
        return true;
    case STORE_MSG_GET_CATEGORY: {
        const uint32_t state = m_state.GetState();
        // Why: any panel may ask; outside the product pages the answer is "none" rather than an assertion.
        const bool products = state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST;
        if (result) *(uint32_t*)result = products ? state - STORE_STATE_STORE_START : STORE_CATEGORY_NONE;
        return true;
    }
    case STORE_MSG_ITEM_SHOW_DETAILS:
        // Changes only the backdrop; the page and its panels stay as they are.
        m_shownItem = (uint32_t)msg;
        ShowItem();
        return true;
    case STORE_MSG_SET_CATEGORY: SetCategory((uint32_t)msg); return true;
    case STORE_MSG_SHOW_PROMOTION:
        m_state.SetState(STORE_STATE_PROMOTION);
        // Whatever page was open, leaving the promotion leads to the start page.
        m_state.SetPrevState(STORE_STATE_PROMOTION, STORE_STATE_START_PAGE);
        ApplyState();
        return true;
    default: return false;
    }
}

} // namespace

// Needs an existing handler, which the header's param holds; before that the messages take the
// normal way below. A render message without a record is swallowed and draws nothing.
int32_t StoreFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Why: the backdrop's drawing and the file requests do not go on to the base procedure.
    if ((hdr->msgId == FRAME_MSG_RENDER_3D || hdr->msgId == FRAME_MSG_PREPARE) && hdr->param && *hdr->param) {
        CStoreHandler* handler = UiCtlInstance<CStoreHandler>::Get(hdr);
        if (hdr->msgId == FRAME_MSG_PREPARE) handler->Prepare();
        if (hdr->msgId == FRAME_MSG_RENDER_3D && msg) handler->Render3D((const FrameMsgRender3D*)msg);
        return 0;
    }
    return UiCtlInstance<CStoreHandler>::Proc(hdr, msg, result);
}

// Returns false and leaves out untouched if no store runs or the id belongs to another frame. The
// cart pointer refers to the live cart and is valid only while that store exists.
bool StoreFrameGetView(uint32_t frameId, StoreFrameView* out) {
    if (!s_storeHandler || s_storeHandler->frameId != frameId) return false;
    const CStoreHandler& handler = *s_storeHandler;
    out->state = handler.m_state.GetState();
    out->nextState = handler.m_state.GetNextState();
    out->prevState = handler.m_state.GetPrevState();
    out->shownItem = handler.m_shownItem;
    memcpy(out->clearTarget, handler.m_clear.target, sizeof(out->clearTarget));
    memcpy(out->clearValue, handler.m_clear.value, sizeof(out->clearValue));
    for (unsigned i = 0; i < STORE_MODELS; ++i) out->modelTargets[i] = handler.m_weights[i].target;
    out->cart = &handler.m_cart;
    return true;
}

// Keeps the pointer, so the table has to outlive its use; null brings back the real calls. Set it
// before the store is created, because OnCreate already loads models and opens the shop through
// it.
void StoreFrameTestSetCalls(const StoreFrameCalls* calls) {
    s_storeFrameCalls = calls ? calls : &s_storeFrameRealCalls;
}
