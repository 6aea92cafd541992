// GmDialog.cpp: the floating-dialog registry of the game view: the table of the 58 dialog kinds and the
// operations on it (show, hide, toggle, close, placement, restore at map entry, titles, notifications).
#include "Vq/Ui/Game/GmDialog.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/Attributes/Attrib.h"
#include "Vq/Ui/Game/AutoTourn/AtnFrame.h"
#include "Vq/Ui/Game/GmAgentCommander.h"
#include "Vq/Ui/Game/GmDeckBuilder.h"
#include "Vq/Ui/Game/Feat/FeatBoard.h"
#include "Vq/Ui/Game/GmDye.h"
#include "Vq/Ui/Game/GmHairStyle.h"
#include "Vq/Ui/Game/GmMercenaryRoster.h"
#include "Vq/Ui/Game/GmFriendsList.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmNpc.h"
#include "Vq/Ui/Game/GmSelectMission.h"
#include "Vq/Ui/Game/GmSkDlg.h"
#include "Vq/Ui/Game/GmTrade.h"
#include "Vq/Ui/Game/GmPartyContext.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Guild/GuildDialog.h"
#include "Vq/Ui/Game/GmVote.h"
#include "Vq/Ui/Game/Party/PtBattleGuide.h"
#include "Vq/Ui/Game/Party/PtMinionRoster.h"
#include "Vq/Ui/Game/Party/PtSearch.h"
#include "Vq/Ui/Game/Inventory/Inv.h"
#include "Vq/Ui/Game/Inventory/InvAccount.h"
#include "Vq/Ui/Game/Inventory/InvAggregate.h"
#include "Vq/Ui/Game/Inventory/InvAuxiliary.h"
#include "Vq/Ui/Game/Inventory/InvEquipSet.h"
#include "Vq/Ui/Game/Inventory/InvSalvage.h"
#include "Vq/Ui/Game/Inventory/InvUpgrade.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Map/MapWindow.h"
#include "Vq/Ui/Game/Observe/ObGameSelect.h"
#include "Vq/Ui/Game/PvpItem/PvpItemCreate.h"
#include "Vq/Ui/Game/Quest/Quest.h"
#include "Vq/Ui/Game/Score/ScoreChart.h"
#include "Vq/Ui/Game/Templates/TemplatesCode.h"
#include "Vq/Ui/Game/Templates/TemplatesLoad.h"
#include "Vq/Ui/Game/Templates/TemplatesManage.h"
#include "Vq/Ui/Game/Templates/TemplatesSave.h"

#include <cmath>

namespace {

constexpr uint32_t T = GM_DIALOG_NO_TITLE;
constexpr uint32_t K = GM_DIALOG_NO_HOTKEY;
constexpr uint32_t S = GM_START_MENU_ITEMS;
constexpr uint32_t P = GM_WINDOW_PREF_NONE;

// The dialogs' own windows come with their modules; until then each is an empty frame of its code and name
// wearing the dialog chrome.
const GmDialogRow s_floatingDialogs[GM_DIALOGS] = {
    {GmAgentCommanderProc, u"AgentCommander0", 0x163, 0x20, 0x1, T, 220, S, 54},
    {GmAgentCommanderProc, u"AgentCommander1", 0x163, 0x20, 0x1, T, 221, S, 55},
    {GmAgentCommanderProc, u"AgentCommander2", 0x163, 0x20, 0x1, T, 222, S, 56},
    {GmAgentCommanderProc, u"AgentCommander3", 0x163, 0x20, 0x1, T, 294, S, 97},
    {GmAgentCommanderProc, u"AgentCommander4", 0x163, 0x20, 0x1, T, 295, S, 98},
    {GmAgentCommanderProc, u"AgentCommander5", 0x163, 0x20, 0x1, T, 296, S, 99},
    {GmAgentCommanderProc, u"AgentCommander6", 0x163, 0x20, 0x1, T, 297, S, 100},
    {GmAnnouncementProc, u"Announcement", 0x159, 0x20, 0, 823, K, S, P},
    {AttribFrameProc, u"Attributes", 0x159, 0x20, 0x1, 706, 138, 1, 57},
    {AutoTourn, u"AutoTourn", 0x159, 0x20, 0, T, K, S, 58},
    {GmDeckBuilderProc, u"DeckBuilder", 0x159, 0x20, 0x1, T, 143, 2, 59},
    {GmDyeProc, u"Dye", 0x159, 0x20, 0, 56399, K, S, 60},
    {FeatBoardProc, u"FeatBoard", 0x159, 0x20, 0, T, K, S, P},
    {GmFriendsDialogProc, u"Friends", 0x159, 0x20, 0x1, 1343, 185, 4, 61},
    {GuildDialogProc, u"Guild", 0x159, 0x20, 0x1, 1344, 186, 5, 62},
    {GmHairStyleProc, u"HairStyle", 0x141, 0x20, 0, 84433, K, S, 63},
    {GmHelpGuideProc, u"HelpGuide", 0x159, 0x20, 0x1, 69097, 228, 6, 64},
    {InventoryProc, u"Inventory", 0x141, 0x20, 0x1, T, 139, 7, 65},
    {InvAccountProc, u"InvAccount", 0x141, 0x20, 0, 795, K, S, 66},
    {InvAggregateProc, u"InvAggregate", 0x159, 0x20, 0x1, 843, 184, 0, 67},
    {InvAuxiliaryProc, u"InvAuxiliary", 0x141, 0x0, 0, 802, K, S, 68},
    {InvEquipSetProc, u"InvEquipSet", 0x141, 0x20, 0, 1161, K, S, P},
    {InvUpgrade, u"InvUpgrade", 0x141, 0x30, 0, 39909, K, S, 94},
    {MapWindowProc, u"MapWindow", 0x159, 0x20, 0x1, T, 182, 9, 69},
    {GmMercenaryRosterProc, u"MercenaryRoster", 0x141, 0x20, 0, 93655, K, S, P},
    {GmNpcInteractProc, u"NPCInteract", 0x1, 0x20, 0, T, K, S, P},
    {ObGameSelectProc, u"ObserveSelect", 0x159, 0x20, 0x1, 827, 194, 10, 71},
    {PartyBattle, u"PartyBattle", 0x159, 0x20, 0, T, K, S, 74},
    {GmPartyContextProc, u"PartyContextMenu", 0x0, 0x20, 0, T, K, S, P},
    {PtPartyMinionsProc, u"PartyMinions", 0x159, 0x20, 0x7, 88052, 253, S, 96},
    {PartySearch, u"PartySearch", 0x159, 0x20, 0x1, 52266, 191, 14, 76},
    {GmPetCommanderProc, u"PetCommanderPlayer", 0x163, 0x20, 0, T, 223, S, 77},
    {GmPetCommanderProc, u"PetCommanderHero0", 0x163, 0x20, 0, T, 224, S, 78},
    {GmPetCommanderProc, u"PetCommanderHero1", 0x163, 0x20, 0, T, 225, S, 79},
    {GmPetCommanderProc, u"PetCommanderHero2", 0x163, 0x20, 0, T, 226, S, 80},
    {GmPetCommanderProc, u"PetCommanderHero3", 0x163, 0x20, 0, T, 254, S, 101},
    {GmPetCommanderProc, u"PetCommanderHero4", 0x163, 0x20, 0, T, 255, S, 102},
    {GmPetCommanderProc, u"PetCommanderHero5", 0x163, 0x20, 0, T, 256, S, 103},
    {GmPetCommanderProc, u"PetCommanderHero6", 0x163, 0x20, 0, T, 257, S, 104},
    {PvpItemCreate, u"PvpItemCreate", 0x159, 0x20, 0, 50515, 218, S, 81},
    {QuestLogProc, u"Quest", 0x159, 0x20, 0x1, 1116, 142, 15, 82},
    {Salvage, u"Salvage", 0x141, 0x30, 0, 38526, K, S, 83},
    {ScoreChartProc, u"ScoreChart", 0x159, 0x20, 0x1, 1151, 189, 16, 84},
    {SelectMission, u"SelectMission", 0x159, 0x20, 0, 836, K, S, 86},
    {GmSkCaptureProc, u"DlgSkillCapture", 0x159, 0x20, 0, 860, K, S, P},
    {GmSkPlaceProc, u"DlgSkillPlace", 0x1, 0x20, 0, T, K, S, P},
    {GmSkTomeProc, u"SkillTome", 0x159, 0x20, 0, T, K, S, 87},
    {TemplatesCodeProc, u"TempltCodeEquip", 0x141, 0x20, 0, 50525, 209, S, P},
    {TemplatesCodeProc, u"TempltCodeSkill", 0x141, 0x20, 0, 50526, 210, S, P},
    {TemplatesLoadProc, u"TempltLoadEquip", 0x159, 0x20, 0, 50525, 209, S, 88},
    {TemplatesLoadProc, u"TempltLoadSkill", 0x159, 0x20, 0, 50526, 210, S, 88},
    {TemplatesManageProc, u"TempltManage", 0x159, 0x20, 0, 54203, 211, S, 90},
    {TemplatesSaveProc, u"TempltSaveEquip", 0x159, 0x20, 0, 50530, 212, S, 91},
    {TemplatesSaveProc, u"TempltSaveSkill", 0x159, 0x20, 0, 50531, 213, S, 92},
    {GmTradeProc, u"DlgTrade", 0x141, 0x20, 0, T, K, S, 93},
    {VnFrameProc, u"Vendor", 0x159, 0x20, 0, T, K, S, P},
    {VnFrameProc, u"NPCInteract", 0x141, 0x20, 0, T, K, S, P}, // the faction window
    {GmVoteProc, u"Vote", 0x0, 0x30, 0, T, K, S, P},
};

// Indexed by template kind, giving a row number in s_floatingDialogs: kind 0 gives 47,
// TempltCodeEquip, and kind 3 gives 50, TempltLoadSkill. The numbers are written out by hand, so
// adding or moving a row above 54 means changing them too.
constexpr unsigned s_templateToDialogMap[GM_TEMPLATE_KINDS] = {47, 48, 49, 50, 51, 52, 53};
constexpr unsigned s_transientDialogs[] = {GM_DIALOG_NPC_INTERACT, GM_DIALOG_PARTY_CONTEXT_MENU,
                                           GM_DIALOG_NPC_VENDOR};
// With the mobile HUD these dialogs are pages of the mobile menu.
struct GmDialogPage {
    unsigned dialog;
    uint32_t page;
};
// The first number is a row of s_floatingDialogs, the second the page that GmViewDialogToggle
// passes to the menu. Two dialogs may share a page: 17 (Inventory) and 19 (InvAggregate) both lead
// to page 5. As with the template map, moving table rows shifts these indices.
constexpr GmDialogPage s_mobilePages[] = {{8, 4},   {10, 15}, {13, 1},  {14, 2},  {16, 3},  {17, 5},
                                          {19, 5},  {18, 6},  {20, 7},  {23, 8},  {26, 9},  {30, 11},
                                          {39, 12}, {40, 13}, {42, 14}, {54, 16}};

// GmViewDialogShow passes this mask as the second argument of FrameSetGamepadFlags and the Escape
// sweep in GmViewCloseAllDialogs passes it as the third, so the two calls must keep using the same
// value.
constexpr uint32_t GM_DIALOG_GAMEPAD_FLAGS = 0x48;
constexpr uint32_t GM_PREF_DIALOG_PINNING = 103;
// The vendor rows hold GM_WINDOW_PREF_NONE, so this slot is not reached through the table;
// GmViewDialogPlaced names it directly.
constexpr uint32_t GM_WINDOW_PREF_VENDOR = 95;
// No table row uses 75: it belongs to the party window, which is a HUD child of the view and not
// one of the floating dialogs.
constexpr uint32_t GM_WINDOW_PREF_PARTY = 75;
// Must equal the windowPref of the InvAggregate row, because the inventory's notification 8 clears
// that dialog's remembered visibility without going through the row.
constexpr uint32_t GM_WINDOW_PREF_INV_AGGREGATE = 67;
constexpr uint32_t GM_DIALOG_MAP_OUTPOST = 0;
constexpr uint32_t GM_CHAT_MSG_DROP_INPUT = 85;
// A stored offset beyond this many frame units lies off any screen the toolkit lays out.
constexpr float GM_DIALOG_PLACEMENT_LIMIT = 65536.0f;

// Notifications of dialogs.
enum : unsigned {
    GM_DIALOG_NOTIFY_CLOSE = 1,
    GM_DIALOG_NOTIFY_2 = 2,
    GM_DIALOG_NOTIFY_3 = 3,
    // Apart from the close id, these numbers mean something different for each sender. Id 7, for
    // example, carries a pointer in wparam from the party context menu and the mission selector, a
    // value passed on unread from the map, and no argument that is used from the trade dialog.
    GM_DIALOG_NOTIFY_7 = 7,
    GM_DIALOG_NOTIFY_8 = 8,
    GM_DIALOG_NOTIFY_9 = 9,
    GM_DIALOG_NOTIFY_10 = 10,
    GM_DIALOG_NOTIFY_11 = 11,
};

// A dialog's child code is the first dialog code plus its table index, so the view holds one frame
// per dialog kind. Callers treat 0 as "not open"; no separate open flag is kept.
uint32_t GmDialogFrame(uint32_t view, unsigned dialog) {
    return FrameGetChild(view, GM_DIALOG_CHILD_FIRST + dialog);
}

// Shared by creation and by the key remap, so it has to work on a frame that already shows older
// texts. A row without a title or hotkey leaves that part of the frame untouched.
void GmDialogSetTexts(uint32_t frame, const GmDialogRow& row) {
    if (row.titleText < GM_DIALOG_NO_TITLE) FrameSetTitle(frame, TextGet(row.titleText));
    if (row.hotkey == GM_DIALOG_NO_HOTKEY) return;
    // The enumeration is asked once, from index 0, just to learn whether a key is bound at all.
    // The label text comes from keyName with the hotkey id; osKey is not read afterwards.
    unsigned index = 0;
    uint32_t osKey = 0;
    // An unbound hotkey leaves the label empty.
    const bool bound = FrameEnumOsKeys(row.hotkey, &index, &osKey) != 0;
    const wchar* name = bound ? GmCallsGet().keyName(row.hotkey) : nullptr;
    // Writing an empty string, and not skipping the call, is what clears the old label when a
    // remap has left the hotkey unbound.
    FrameSetHotkeyText(frame, name ? name : u"");
}

// A message to a child that does not exist is dropped silently and result stays as the caller set
// it, so callers need not check whether that HUD part is present.
void GmDialogSendMsg(uint32_t view, uint32_t code, unsigned msgId, uintptr_t msg, void* result) {
    if (const uint32_t child = FrameGetChild(view, code)) FrameSendMsg(child, msgId, msg, result);
}

// A remembered visibility; the mobile HUD keeps none (its pages replace the dialogs, and it reads and writes
// no window preference).
void GmDialogRemember(uint32_t windowPref, bool visible) {
    if (!GmViewIsMobileHud()) GmHudCallsGet().windowSetVisible(windowPref, visible ? 1 : 0);
}

// Tests all four stored numbers before they are converted. The separate finite test is needed
// because a NaN compares false with the limit and would slip through. Both ends are allowed: 65536
// and -65536 pass, 70000 fails.
bool GmDialogPlacementFinite(const PrWindow& record) {
    for (float v : {record.a, record.b, record.c, record.d})
        if (!std::isfinite(v) || std::fabs(v) > GM_DIALOG_PLACEMENT_LIMIT) return false;
    return true;
}

} // namespace

// Besides fetching the row, this serves as the range check for public entry points:
// GmViewDialogToggle and GmViewDialogNotify call it and ignore the result.
const GmDialogRow& GmDialogGetRow(unsigned dialog) {
    if (dialog >= GM_DIALOGS) ASSERT_TEXT("dialog < arrsize(s_floatingDialogs)");
    return s_floatingDialogs[dialog];
}

// The inverse of the code computed in GmDialogFrame. GM_DIALOGS, one past the last index, means
// "not a dialog": the first dialog code plus 17 gives 17, while the first code plus 58 is
// rejected. Callers must test for it before indexing the table.
unsigned GmDialogFromChildCode(uint32_t childCode) {
    if (childCode < GM_DIALOG_CHILD_FIRST || childCode >= GM_DIALOG_CHILD_FIRST + GM_DIALOGS) return GM_DIALOGS;
    return childCode - GM_DIALOG_CHILD_FIRST;
}

// Opens, reactivates or closes one dialog and returns its frame, or 0 after hiding. The remembered
// visibility is written before the frame is looked up, so hiding a dialog that is already closed
// still records it as hidden.
uint32_t GmViewDialogShow(uint32_t view, unsigned dialog, bool show, uintptr_t createParam) {
    const GmDialogRow& row = GmDialogGetRow(dialog);
    // The handheld platform's inventory pairing has no such platform here.
    if ((row.rowFlags & GM_DIALOG_ROW_REMEMBER) && row.windowPref != GM_WINDOW_PREF_NONE)
        GmDialogRemember(row.windowPref, show);
    const uint32_t code = GM_DIALOG_CHILD_FIRST + dialog;
    uint32_t frame = FrameGetChild(view, code);
    if (!show) {
        if (frame) FrameDestroy(frame);
        return 0;
    }
    if (frame) {
        // Without a parameter an open dialog is brought forward and kept with its present
        // contents; its placement, texts and class flags are not applied again.
        if (!createParam) {
            FrameActivate(frame);
            if (!(row.rowFlags & GM_DIALOG_ROW_NO_GAMEPAD)) FrameGamepadLink(frame);
            return frame;
        }
        // A new parameter needs a new frame: the dialog reads it only at its creation.
        FrameDestroy(frame);
    }
    // The old frame, if there was one, is already destroyed here, so the child code is free and
    // the view never holds two frames for the same dialog.
    frame = FrameCreate(view, row.frameStyle, code, row.frameProc, createParam, row.name);
    FrameSetGamepadFlags(frame, GM_DIALOG_GAMEPAD_FLAGS, 0);
    // A nonzero show mask means this part of the view is currently hidden, so the new dialog
    // starts hidden and is not linked to the gamepad. The range test comes first so that the mask
    // is asked only for codes below the directly mapped limit.
    if (code < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM && GmViewGetShowMask(code))
        FrameShow(frame, 0);
    else if (!(row.rowFlags & GM_DIALOG_ROW_NO_GAMEPAD))
        FrameGamepadLink(frame);
    // Worked on as a copy, since the table is constant. The pin box stays only if the row has a
    // window preference and the pinning preference is on; the size bits are read again from the
    // same copy below.
    uint32_t classFlags = row.classFlags;
    if (row.windowPref == GM_WINDOW_PREF_NONE || !GmCallsGet().prefFlag(GM_PREF_DIALOG_PINNING))
        classFlags &= ~UI_CTL_DLG_PIN_BOX;
    FrameAddClass(frame, UiCtlDlgProc, classFlags);
    GmDialogSetTexts(frame, row);
    // The form is applied to the whole view and comes before the stored placement. In the reverse
    // order the form could move the dialog away from where the player left it.
    FrameApplyForm(view, u"GmView-Dialog");
    if (row.windowPref != GM_WINDOW_PREF_NONE)
        GmViewDialogApplyWindowPref(frame, (classFlags & UI_CTL_DLG_SIZE_WIDTH) != 0,
                                    (classFlags & UI_CTL_DLG_SIZE_HEIGHT) != 0, row.windowPref);
    return frame;
}

// Returns the new frame, or 0 when the dialog was closed or the mobile menu took the request, so 0
// is not a failure. An open dialog is closed even if createParam is given; the parameter matters
// only when the toggle opens it.
uint32_t GmViewDialogToggle(uint32_t view, unsigned dialog, uintptr_t createParam) {
    GmDialogGetRow(dialog);
    if (GmViewIsMobileHud()) {
        // Dialogs without a page fall through and are toggled as floating frames even with the
        // mobile HUD.
        for (const GmDialogPage& page : s_mobilePages)
            if (page.dialog == dialog) {
                GmHudCallsGet().mobileMenuToggle(view, page.page);
                return 0;
            }
    }
    return GmViewDialogShow(view, dialog, GmDialogFrame(view, dialog) == 0, createParam);
}

// Returns false without touching the frame if the record is unusable, which lets
// GmViewDialogApplyWindowPref skip its size changes as well.
bool GmViewPlaceFromWindowPref(uint32_t frame, const PrWindow& record, uint32_t windowPref) {
    if (!GmDialogPlacementFinite(record)) {
        // Stored data: a placement no screen can show leaves the frame where its form puts it.
        LogMsg(LOG_ERROR, "GmViewPlaceFromWindowPref: window preference %u holds an invalid placement "
                          "(%g, %g, %g, %g); not placed", windowPref, record.a, record.b, record.c, record.d);
        return false;
    }
    PrFramePlacement placement;
    PrWindowToFrame(&record, &placement);
    const FramePosition position = {placement.flags, placement.f[0], placement.f[1], placement.f[2], placement.f[3]};
    FrameSetPosition(frame, &position);
    return true;
}

// Placing sets the frame from the whole record, sizes included, so the axes the dialog does not
// let the player size are reset to 0 afterwards. Resetting them first would be undone by the
// placement.
void GmViewDialogApplyWindowPref(uint32_t frame, bool widthApplies, bool heightApplies, uint32_t windowPref) {
    if (GmViewIsMobileHud()) return;
    PrWindow record;
    GmHudCallsGet().windowGet(windowPref, &record);
    if (!GmViewPlaceFromWindowPref(frame, record, windowPref)) return;
    if (!widthApplies) FrameSetWidth(frame, 0);
    if (!heightApplies) FrameSetHeight(frame, 0);
}

// The preference id is passed in, not taken from a table row, because the party window and the
// vendor dialog are saved under ids that no row of theirs supplies.
void GmViewDialogSaveWindowPref(uint32_t frame, uint32_t windowPref) {
    if (GmViewIsMobileHud()) return;
    FramePosition position;
    FrameGetPosition(frame, &position);
    // The placement array runs left, bottom, right, top. GmViewPlaceFromWindowPref hands f[0] to
    // f[3] back in index order, so a change here has to be matched there.
    const PrFramePlacement placement = {position.pinFlags, {position.left, position.bottom, position.right,
                                                            position.top}};
    PrWindow record;
    PrWindowFromFrame(windowPref, &placement, &record);
    GmHudCallsGet().windowSet(windowPref, &record);
}

// Destroys the frames outright, without asking whether they are pinned and without FrameClose,
// unlike GmViewCloseAllDialogs. Dialogs that are not open are passed over.
void GmViewCloseTransientDialogs(uint32_t view) {
    for (unsigned dialog : s_transientDialogs) {
        const GmDialogRow& row = s_floatingDialogs[dialog];
        if ((row.rowFlags & GM_DIALOG_ROW_REMEMBER) && row.windowPref != GM_WINDOW_PREF_NONE)
            GmDialogRemember(row.windowPref, false);
        if (const uint32_t frame = GmDialogFrame(view, dialog)) FrameDestroy(frame);
    }
}

// Returns true if at least one dialog really went away. Trade is left open in every case, and the
// party minions dialog is left open on Escape. Pinned dialogs stay too.
bool GmViewCloseAllDialogs(uint32_t view, bool escape) {
    bool closed = false;
    for (unsigned dialog = 0; dialog < GM_DIALOGS; ++dialog) {
        if (dialog == GM_DIALOG_TRADE || (escape && dialog == GM_DIALOG_PARTY_MINIONS)) continue;
        // Looked up afresh for each index, so a dialog that was destroyed while an earlier one
        // closed is simply not found; inventory notification 8, for instance, destroys the
        // aggregate view.
        const uint32_t frame = GmDialogFrame(view, dialog);
        if (!frame) continue;
        // Done before the pin test, so on Escape a pinned dialog stays open but still has its
        // gamepad flags changed.
        if (escape) FrameSetGamepadFlags(frame, 0, GM_DIALOG_GAMEPAD_FLAGS);
        if (UiCtlDlgIsPinned(frame)) continue;
        FrameClose(frame);
        // FrameClose may leave the frame alive, so the result counts a dialog only once its frame
        // is no longer valid.
        if (!FrameIsValid(frame)) closed = true;
    }
    // Sent even when nothing was closed, and it does not affect the return value.
    GmDialogSendMsg(view, GM_HUD_CHAT, GM_CHAT_MSG_DROP_INPUT, 0, nullptr);
    return closed;
}

unsigned GmViewTemplateDialog(unsigned templateKind) {
    if (templateKind >= GM_TEMPLATE_KINDS) ASSERT_TEXT("templatesDialog < arrsize(templateToDialogMap)");
    return s_templateToDialogMap[templateKind];
}

// Reopens the dialogs that were visible when last remembered. Each test only skips, so a dialog
// that cannot be shown now keeps its stored visibility for a later map entry.
void GmViewDialogsRestore(uint32_t view) {
    if (GmViewIsMobileHud()) return;
    const GmHudCalls& hud = GmHudCallsGet();
    for (unsigned dialog = 0; dialog < GM_DIALOGS; ++dialog) {
        const GmDialogRow& row = s_floatingDialogs[dialog];
        if (!(row.rowFlags & GM_DIALOG_ROW_REMEMBER) || row.windowPref == GM_WINDOW_PREF_NONE) continue;
        // A dialog with no start-menu slot comes back only if its row asks for reopening.
        // Inventory has slot 7, so it passes here and depends on startMenuAvailable(7) further
        // down.
        if (row.startMenuSlot == GM_START_MENU_ITEMS && !(row.rowFlags & GM_DIALOG_ROW_REOPEN)) continue;
        PrWindow record;
        hud.windowGet(row.windowPref, &record);
        // Bit 0 of the stored flags is read as "was open".
        if (!(record.flags & 1)) continue;
        if (row.startMenuSlot != GM_START_MENU_ITEMS && !hud.startMenuAvailable(row.startMenuSlot)) continue;
        // Parameter 0 means a restored dialog starts without any context from its earlier opening.
        GmViewDialogShow(view, dialog, true, 0);
    }
}

// Only open dialogs need refreshing; a closed one gets its texts from GmDialogSetTexts when it is
// next created. Titles are set again along with the hotkey labels.
void GmViewDialogsKeyRemap(uint32_t view) {
    for (unsigned dialog = 0; dialog < GM_DIALOGS; ++dialog)
        if (const uint32_t frame = GmDialogFrame(view, dialog)) GmDialogSetTexts(frame, s_floatingDialogs[dialog]);
}

// Saves the placement of a frame that was moved or sized. The frame must be a direct child of the
// view, since child codes are meaningful only under their own parent; validity is tested before
// the parent is asked for.
void GmViewDialogPlaced(uint32_t view, uint32_t frame) {
    if (!view || !FrameIsValid(frame) || FrameGetParent(frame) != view) return;
    const uint32_t code = FrameGetChildCode(frame);
    if (code == GM_HUD_PARTY) {
        // The mobile HUD keeps no placements (the save itself checks).
        GmViewDialogSaveWindowPref(frame, GM_WINDOW_PREF_PARTY);
        return;
    }
    const unsigned dialog = GmDialogFromChildCode(code);
    if (dialog >= GM_DIALOGS) return;
    // Tested ahead of the row's preference, because the vendor row has none and its placement
    // would otherwise not be saved.
    if (dialog == GM_DIALOG_VENDOR)
        GmViewDialogSaveWindowPref(frame, GM_WINDOW_PREF_VENDOR);
    else if (s_floatingDialogs[dialog].windowPref != GM_WINDOW_PREF_NONE)
        GmViewDialogSaveWindowPref(frame, s_floatingDialogs[dialog].windowPref);
}

// Handles what a dialog reports to the view. The result is 0 except for inventory notification 9,
// which is a question answered with 1 or 0. Ids a dialog has no case for are ignored.
int32_t GmViewDialogNotify(uint32_t view, unsigned dialog, const FrameNotifyRecord& notify) {
    GmDialogGetRow(dialog);
    const GmCalls& calls = GmCallsGet();
    const GmHudCalls& hud = GmHudCallsGet();
    // Closing is handled before the switch, so it works alike for every dialog: the visibility is
    // recorded where the row asks for it and the frame is destroyed.
    if (notify.notifyId == GM_DIALOG_NOTIFY_CLOSE) {
        GmViewDialogShow(view, dialog, false, 0);
        return 0;
    }
    switch (dialog) {
    case GM_DIALOG_INVENTORY:
        switch (notify.notifyId) {
        case GM_DIALOG_NOTIFY_8:
            // The visibility is cleared even if the aggregate view is not open, so it will not
            // come back at the next restore.
            GmDialogRemember(GM_WINDOW_PREF_INV_AGGREGATE, false);
            if (const uint32_t aggregate = GmDialogFrame(view, GM_DIALOG_INV_AGGREGATE)) FrameDestroy(aggregate);
            break;
        case GM_DIALOG_NOTIFY_9: return GmDialogFrame(view, GM_DIALOG_INV_AGGREGATE) ? 1 : 0;
        case GM_DIALOG_NOTIFY_10: GmViewDialogToggle(view, GM_DIALOG_INV_EQUIP_SET, 0); break;
        case GM_DIALOG_NOTIFY_11:
            // Both conditions are needed: the map must be an outpost and the character a PvP one.
            // Otherwise the request is dropped without a message.
            if (calls.mapKind() == GM_DIALOG_MAP_OUTPOST && hud.pvpCharacter())
                GmViewDialogToggle(view, GM_DIALOG_PVP_ITEM_CREATE, 0);
            break;
        default: break;
        }
        break;
    case GM_DIALOG_INV_AGGREGATE:
        if (notify.notifyId == GM_DIALOG_NOTIFY_2) GmDialogSendMsg(view, 36, 85, 0, nullptr);
        if (notify.notifyId == GM_DIALOG_NOTIFY_3) GmDialogSendMsg(view, 36, 86, 0, nullptr);
        break;
    case GM_DIALOG_MAP:
        if (notify.notifyId == GM_DIALOG_NOTIFY_7) GmDialogSendMsg(view, GM_HUD_COMPASS, 86, notify.wparam, nullptr);
        break;
    case GM_DIALOG_PARTY_CONTEXT_MENU:
        if (notify.notifyId == GM_DIALOG_NOTIFY_7 && notify.wparam) {
            const uint32_t* data = (const uint32_t*)notify.wparam;
            // The wparam points to at least three words, and words 0 and 2 must be nonzero for the
            // choice to count. If either is 0, nothing is sent and the menu stays open.
            if (data[0] && data[2]) {
                // The data is forwarded before the menu frame is destroyed, so the pointer is used
                // while its sender still exists.
                GmDialogSendMsg(view, GM_HUD_PARTY, 86, notify.wparam, nullptr);
                if (const uint32_t menu = GmDialogFrame(view, GM_DIALOG_PARTY_CONTEXT_MENU)) FrameDestroy(menu);
            }
        }
        break;
    case GM_DIALOG_SELECT_MISSION:
        if (notify.notifyId == GM_DIALOG_NOTIFY_3) GmDialogSendMsg(view, GM_HUD_PARTY, 92, 0, nullptr);
        if (notify.notifyId == GM_DIALOG_NOTIFY_7 && notify.wparam) {
            const uint32_t* data = (const uint32_t*)notify.wparam;
            // Only the first two words are passed on, in a local array that ends with this block,
            // so the receiver has to copy what it needs during the call.
            const uint32_t words[2] = {data[0], data[1]};
            GmDialogSendMsg(view, GM_HUD_PARTY, 90, (uintptr_t)words, nullptr);
        }
        break;
    case GM_DIALOG_TRADE:
        switch (notify.notifyId) {
        case GM_DIALOG_NOTIFY_3: GmViewTradeTargetChanged(view, hud.currentTarget(), false); break;
        case GM_DIALOG_NOTIFY_7: GmViewTradeSetActivity(TimeGetMs()); break;
        case GM_DIALOG_NOTIFY_8:
            // The order matters: GmViewDialogShow applies the GmView-Dialog form when it creates
            // the inventory, so the GmView-Trade form has to follow to have the last word on the
            // layout. An inventory that is already open is reused.
            GmViewDialogShow(view, GM_DIALOG_INVENTORY, true, 0);
            FrameApplyForm(view, u"GmView-Trade");
            GmViewSetChildShown(view, GM_HUD_TRADE_BUTTON, false, GM_SHOW_TYPE_SINGLE);
            break;
        default: break;
        }
        break;
    default: break;
    }
    return 0;
}
