// OptDlg.cpp: the options dialog: its version line and page control, the page it opens on, the broadcast
// that tells the customisation handles whether their page shows, its placement kept in a window preference,
// and the keys' entry points that open and close it.
#include "Vq/Ui/Dialog/OptDlg.h"

#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgCustomize.h"
#include "Vq/Ui/Dialog/DlgKey.h"
#include "Vq/Ui/Dialog/DlgOptGamepad.h"
#include "Vq/Ui/Dialog/DlgOptGeneral.h"
#include "Vq/Ui/Dialog/DlgOptGr.h"
#include "Vq/Ui/Dialog/DlgOptSound.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"

#include <cmath>

namespace {

constexpr unsigned OPT_DLG_TEXT_TITLE = 1345;
constexpr unsigned OPT_DLG_TEXT_VERSION = 1346;
constexpr uint32_t OPT_DLG_VERSION_TEXT_FLAGS = 16;
constexpr uint32_t OPT_DLG_STYLE = FRAME_STYLE_POPUP;
constexpr uint32_t OPT_DLG_CLASS_FLAGS =
    UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT | UI_CTL_DLG_TITLE; // 0x59
constexpr const wchar* OPT_DLG_FORM = u"UiOptions";
constexpr const wchar* OPT_DLG_NAME = u"Options";
constexpr uint32_t OPT_DLG_PAGES_STYLE = CTL_PAGE_STYLE_WRAP_TABS;
constexpr uint32_t OPT_DLG_VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// Placement flags of the layout (consume the height, left, bottom) and the window record's flags.
constexpr uint32_t OPT_DLG_PLACE_FLAGS = FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM;
constexpr uint32_t OPT_DLG_WINDOW_FLAGS = 12;
constexpr uint32_t OPT_DLG_WINDOW_VISIBLE = 1;

struct OptDlgPage {
    unsigned tabText;
    bool scrolling;
};
constexpr OptDlgPage OPT_DLG_PAGE_INFO[OPT_PAGES] = {
    {38697, true}, {38700, true}, {38701, true}, {38699, false}, {38698, false}, {79605, true},
};
static_assert(sizeof(OPT_DLG_PAGE_INFO) / sizeof(OPT_DLG_PAGE_INFO[0]) == OPT_PAGES);

// The pages' content procedures; a page not built yet keeps its tab disabled until it lands.
FrameProc s_optPageProcs[OPT_PAGES] = {DlgOptGeneralProc, DlgOptGrProc,     DlgOptSoundProc,
                                       DlgKeyProc,        DlgCustomizeProc, DlgOptGamepadProc};
uint32_t s_lastPage;
uint32_t s_optDialog;

void OptDlgBroadcastPlaceShow(bool customizeShows) {
    uint32_t record = customizeShows ? 1 : 0;
    FrameBroadcastMsg(UI_MSG_PLACE_SHOW, (uintptr_t)&record, nullptr);
}

uint32_t OptDlgWindowPref(uint32_t frameId) {
    return FrameTestStyles(frameId, OPT_STYLE_PREGAME) ? OPT_DLG_WINDOW_PREF_PREGAME : OPT_DLG_WINDOW_PREF;
}

void OptDlgAddPage(uint32_t pages, unsigned index, FrameProc proc) {
    const OptDlgPage& info = OPT_DLG_PAGE_INFO[index];
    const wchar* caption = TextGet(info.tabText);
    if (info.scrolling) {
        const uint32_t view =
            CtlPageAddPage(pages, {caption, OPT_DLG_VIEW_STYLE, (int32_t)index, UiCtlViewSkinProc, 0});
        CtlViewSetPage(view, {0, CtlFrameListProc, 0});
        if (proc) CtlFrameListAddItem(CtlViewGetPage(view), 0, 0, proc, 0);
    } else {
        // Why: an absent plain page still needs a frame under its tab; it stays empty.
        CtlPageAddPage(pages, {caption, 0, (int32_t)index, proc ? proc : CtlDefProc, 0});
    }
    if (!proc) CtlPageEnablePage(pages, (int32_t)index, 0);
}

void OptDlgSelectFirstPage(uint32_t frameId, uint32_t pages, unsigned pageCount) {
    if (FrameTestStyles(frameId, OPT_STYLE_CUSTOMIZE)) {
        CtlPageSelectPage(pages, OPT_PAGE_CUSTOMIZE);
        OptDlgBroadcastPlaceShow(true);
        return;
    }
    // Why: the remembered page may be gone (the gamepad page after the feature went off) or disabled; the
    // page control asserts on a page it does not hold.
    if (s_lastPage < pageCount && CtlPageIsPageEnabled(pages, (int32_t)s_lastPage)) {
        CtlPageSelectPage(pages, (int32_t)s_lastPage);
        OptDlgBroadcastPlaceShow(s_lastPage == OPT_PAGE_CUSTOMIZE);
    }
}

void OptDlgRestorePlacement(uint32_t frameId) {
    const uint32_t pref = OptDlgWindowPref(frameId);
    PrWindow record;
    PrGetWindow(pref, &record);
    if ((record.flags & ~OPT_DLG_WINDOW_VISIBLE) != OPT_DLG_WINDOW_FLAGS) return;
    // Why: a stored edge that is not a number would place the window nowhere; the form's place is kept.
    if (!std::isfinite(record.a) || !std::isfinite(record.b) || !std::isfinite(record.c) ||
        !std::isfinite(record.d)) {
        LogMsg(LOG_ERROR,
               "OptDlgRestorePlacement: window preference %u holds an edge that is not finite; "
               "the dialog keeps its form's place",
               pref);
        return;
    }
    PrFramePlacement placement;
    PrWindowToFrame(&record, &placement);
    const FramePosition position = {placement.flags, placement.f[0], placement.f[1], placement.f[2],
                                    placement.f[3]};
    FrameSetPosition(frameId, &position);
}

void OptDlgCreate(uint32_t frameId) {
    FrameSetGamepadFlags(frameId, FRAME_GAMEPAD_FOCUSABLE, 0);
    const wchar* version = TextFormat(OPT_DLG_TEXT_VERSION, TEXT_PARAM_NUM1, ExeGetBuildNumber(),
                                      TEXT_PARAM_STR1, ProductShortName());
    const uint32_t versionText =
        FrameCreate(frameId, 0, OPT_DLG_CHILD_VERSION, CtlTextProc, (uintptr_t)version, nullptr);
    CtlTextSetTextFlags(versionText, OPT_DLG_VERSION_TEXT_FLAGS);
    const uint32_t pages =
        FrameCreate(frameId, OPT_DLG_PAGES_STYLE, OPT_DLG_CHILD_PAGES, UiCtlPageSkinProc, 0, nullptr);

    const bool pregame = FrameTestStyles(frameId, OPT_STYLE_PREGAME) != 0;
    for (unsigned index = 0; index < OPT_PAGE_GAMEPAD; ++index) {
        const bool gameOnly = index == OPT_PAGE_KEYS || index == OPT_PAGE_CUSTOMIZE;
        OptDlgAddPage(pages, index, pregame && gameOnly ? nullptr : s_optPageProcs[index]);
    }
    unsigned pageCount = OPT_PAGE_GAMEPAD;
    if (ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD)) {
        OptDlgAddPage(pages, OPT_PAGE_GAMEPAD, s_optPageProcs[OPT_PAGE_GAMEPAD]);
        pageCount = OPT_PAGES;
    }
    OptDlgSelectFirstPage(frameId, pages, pageCount);
    OptDlgRestorePlacement(frameId);
}

void OptDlgNotify(uint32_t frameId, const FrameNotifyRecord* record) {
    if (record->childCode != OPT_DLG_CHILD_PAGES || record->notifyId != CTL_PAGE_NOTIFY_SELECTED) return;
    if (!FrameTestStyles(frameId, OPT_STYLE_CUSTOMIZE))
        s_lastPage = (uint32_t)CtlPageGetCurrentPage(record->childId);
    OptDlgBroadcastPlaceShow(record->wparam == OPT_PAGE_CUSTOMIZE);
}

void OptDlgLayout(uint32_t frameId, const FrameMsgLayout* layout) {
    if (layout->width == 0 || layout->height == 0) return;
    MathRect margins = {0, 0, layout->width, layout->height};
    if (const uint32_t version = FrameGetChild(frameId, OPT_DLG_CHILD_VERSION))
        FrameMarginsPlace(version, OPT_DLG_PLACE_FLAGS, &margins, nullptr);
    if (const uint32_t pages = FrameGetChild(frameId, OPT_DLG_CHILD_PAGES)) {
        FrameMarginsParams params = {};
        params.inputMask = FRAME_MARGINS_INPUT_HEIGHT;
        params.height = margins.y1 - margins.y0;
        FrameMarginsPlace(pages, OPT_DLG_PLACE_FLAGS, &margins, &params);
    }
}

// The placement anchored to the parent's left and top edges, as the toolkit keeps such a frame, handed to
// the preferences' own conversion.
void OptDlgSavePlacement(uint32_t frameId) {
    const uint32_t pref = OptDlgWindowPref(frameId);
    MathVec2 position, size, parentSize;
    FrameGetGeometry(frameId, &position, &size, &parentSize, nullptr);
    PrFramePlacement placement;
    placement.flags =
        FRAME_PIN_LEFT | FRAME_PIN_TOP | (PrGetWindowFlag6(pref) ? (uint32_t)FRAME_PIN_MARK : 0u);
    placement.f[0] = position.x;
    placement.f[1] = parentSize.y - position.y;
    placement.f[2] = position.x + size.x;
    placement.f[3] = parentSize.y - (position.y + size.y);
    PrWindow record;
    PrWindowFromFrame(pref, &placement, &record);
    PrSetWindow(pref, &record);
}

// Why: the dialog's form sizes it but places nothing; a dialog the player has not placed would stand in its
// parent's bottom left corner, so it takes the middle of its parent instead.
void OptDlgCentre(uint32_t frameId) {
    FramePosition position;
    FrameGetPosition(frameId, &position);
    if (!(position.pinFlags & FRAME_PIN_FORM)) return; // the window preference placed it
    MathVec2 size, parentSize;
    FrameGetPreferredSize(&size, frameId);
    FrameGetGeometry(frameId, nullptr, nullptr, &parentSize, nullptr);
    FrameSetRect(frameId, {std::floor((parentSize.x - size.x) / 2), std::floor((parentSize.y - size.y) / 2)},
                 size);
}

} // namespace

int32_t OptDlgProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OptDlgCreate(hdr->frameId);
        break;
    case FRAME_MSG_NOTIFY:
        OptDlgNotify(hdr->frameId, (const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_LAYOUT:
        OptDlgLayout(hdr->frameId, (const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_DESTROY:
        // Why: frame ids are used again; a dialog closed by its close box must not leave its id behind.
        if (s_optDialog == hdr->frameId) s_optDialog = 0;
        break;
    case FRAME_MSG_NC_MOVE_END:
    case FRAME_MSG_NC_SIZE_END:
        OptDlgSavePlacement(hdr->frameId);
        break;
    default:
        break;
    }
    return 0;
}

uint32_t OptDlgOpen(uint32_t parent, unsigned inGame, unsigned customize, const wchar* hotkeyText) {
    if (customize && !inGame) return 0;
    if (OptDlgGetOpen()) return 0;
    uint32_t style = OPT_DLG_STYLE;
    if (!inGame)
        style |= OPT_STYLE_PREGAME;
    else if (customize)
        style |= OPT_STYLE_CUSTOMIZE;
    const uint32_t frameId = FrameCreate(parent, style, 0, OptDlgProc, 0, OPT_DLG_NAME);
    uint32_t classFlags = OPT_DLG_CLASS_FLAGS;
    if (ClientFeatureIsEnabled(CLIENT_FEATURE_MOBILE_HUD)) classFlags |= UI_CTL_DLG_FILL_ROOT;
    FrameAddClass(frameId, UiCtlDlgProc, classFlags);
    FrameSetTitle(frameId, TextGet(OPT_DLG_TEXT_TITLE));
    if (hotkeyText) FrameSetHotkeyText(frameId, hotkeyText);
    FrameApplyForm(frameId, OPT_DLG_FORM);
    OptDlgCentre(frameId);
    s_optDialog = frameId;
    return frameId;
}

uint32_t OptDlgGetOpen() {
    if (s_optDialog && FrameIsDestroying(s_optDialog)) return 0;
    return s_optDialog;
}

void OptDlgClose() {
    if (const uint32_t frameId = OptDlgGetOpen()) FrameDestroy(frameId);
    s_optDialog = 0;
}

uint32_t OptDlgGetLastPage() {
    return s_lastPage;
}

void OptDlgTestSetPageProc(unsigned page, FrameProc proc) {
    ASSERT(page < OPT_PAGES);
    s_optPageProcs[page] = proc;
}

FrameProc OptDlgTestGetPageProc(unsigned page) {
    ASSERT(page < OPT_PAGES);
    return s_optPageProcs[page];
}

void OptDlgTestSetLastPage(uint32_t page) {
    s_lastPage = page;
}
