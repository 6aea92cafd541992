// GuildDialog.cpp: the guild dialog: its one child (the navigation pane, or the invitations page for a
// player without a guild) rebuilt with every membership notice; the navigation pane with the guild text, the
// status text, the travel button and the four pages; the roster page feeding the member list; the status page.
#include "Vq/Ui/Game/Guild/GuildDialog.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiCtlTabard.h"
#include "Vq/Ui/Game/Guild/GuildAlliancePane.h"
#include "Vq/Ui/Game/Guild/GuildContext.h"
#include "Vq/Ui/Game/Guild/GuildInvitation.h"
#include "Vq/Ui/Game/Guild/GuildInvites.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/Game/Guild/GuildPanes.h"
#include "Vq/Ui/Game/Guild/GuildTransaction.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <vector>

namespace {

// Builds the guild dialog as a tree of frames driven by messages. The roster page turns the guild
// module's member entries into rows and sends them to the member list, which owns the data and
// makes its category and row frames from it. A row frame stores no member data: it finds its
// member through the list by its frame code, and sends a picked menu entry back up to the list,
// which may ask for confirmation before a transaction begins. The selected page and the collapsed
// categories live in the guild context, so they outlast rebuilt frames.
constexpr uint32_t GD_TEXT_GUILD = 510, GD_TEXT_STATUS = 31242, GD_TEXT_NUMBER = 4, GD_TEXT_NONE = 537;
constexpr uint32_t GD_TEXT_TRAVEL = 511, GD_TEXT_TRAVEL_HALL = 512;
// Indexed by page number, in step with s_pageProcs in GuildNav::OnCreate: 535 captions the roster
// page, 536 the status page, 534 the invitations page and 533 the alliance pane. A new order has
// to be made in both tables, and it also changes what a page number kept in the guild context
// stands for.
constexpr uint32_t GD_PAGE_CAPTIONS[GUILD_PAGES] = {535, 536, 534, 533};
constexpr uint32_t GD_STYLE_GUILD_TEXT = 0x84000, GD_STYLE_TRAVEL = 0x40000, GD_STYLE_CHILD = 0x300;
constexpr uint32_t GD_STYLE_ROW_TEXT = 0x80300, GD_STYLE_PAGE = 0x20000;
constexpr uint32_t GD_STYLE_TABARD = UI_CTL_TABARD_STYLE_REDUCED | UI_CTL_TABARD_STYLE_OVERLAY; // 0x6000
constexpr int32_t GD_ROW_TEXT_SIZE = 16;
constexpr float GD_ROW_HEIGHT = 18, GD_STATUS_WIDTH = 100, GD_ROW_GAP = 8, GD_INDENT = 16;
constexpr uint32_t GD_MOUSE_ALL = 0x7F;
constexpr float GD_ACTION_WIDTH = 32, GD_ACTION_HEIGHT = 16, GD_ACTION_GAP = 2;
constexpr uint32_t GD_TEXT_HEADER_ONLINE = 35880, GD_TEXT_HEADER_TOTAL = 33692;
constexpr uint32_t GD_TIP_ABOVE_ANCHOR = 3, GD_TIP_ABOVE_ALIGN = 12, GD_TIP_BELOW_ANCHOR = 5, GD_TIP_BELOW_ALIGN = 10;
constexpr uint32_t GD_TIP_PLACE = FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;

const GuildCalls& GdCalls() {
    return GuildCallsGet();
}

void FillRect(uint32_t frame, float x, float y, float width, float height) {
    FrameSetRect(frame, {x, y}, {width, height});
}

// Places frame with its top edge top units below the top of a parent of height parentHeight (frame
// positions count from the parent's bottom edge).
void PlaceFromTop(uint32_t frame, float x, float top, float width, float height, float parentHeight) {
    // In a parent 100 high, a frame 18 high with top 27 gets y = 100 - 27 - 18 = 55. Its upper
    // edge is then at 73, which is 27 below the parent's. The parent's height has to be the one of
    // the current layout pass, or the frame lands too high or too low.
    FillRect(frame, x, parentHeight - top - height, width, height);
}

int32_t GuildMemberRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GuildMemberCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- The member rows' action button

// The drop menu's button on a member row: one image of the shared list, 0 while it can be pressed, 2 while
// not; the list lives from the first button frame to the last.
constexpr unsigned GD_ACTION_IMAGES = 3, GD_ACTION_IMAGE_ENABLED = 0, GD_ACTION_IMAGE_DISABLED = 2;
HFrameImageList s_backgroundImageList;

// The class below the toggle icon: it draws the icon layer only, with no background or highlight.
int32_t GuildActionDrawProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // A list still held here would be overwritten by the next statement and its handle lost,
        // so that case is reported first.
        if (s_backgroundImageList) ASSERT_TEXT("!s_backgroundImageList");
        s_backgroundImageList = FrameImageListCreate(0, 0, 0, {(uint32_t)GD_ACTION_WIDTH, (uint32_t)GD_ACTION_HEIGHT},
                                                     {64, 32}, UiArtPath(UI_ART_TOGGLE).text, GD_ACTION_IMAGES);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_backgroundImageList);
        // Cleared so that a draw without a list returns early and the next registration passes its
        // check.
        s_backgroundImageList = nullptr;
        return 0;
    case FRAME_MSG_DRAW_LAYER: {
        if (!msg || !s_backgroundImageList) return 0;
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        // The other layer kinds are answered here too and do not reach the base class, which is
        // what keeps its drawing out of the button.
        if (draw.kind != 4 && draw.kind != 5) return 0;
        // The row disables the menu, the button's parent; the button shows the state of its tree.
        const unsigned image =
            FrameIsEnabledInTree(hdr->frameId) ? GD_ACTION_IMAGE_ENABLED : GD_ACTION_IMAGE_DISABLED;
        FrameContentAddImage(hdr->frameId, draw.rect, s_backgroundImageList, image, draw.layer, draw.outModel);
        return 0;
    }
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

// Wraps the toggle icon's procedure and changes three things: the class below it, which becomes
// GuildActionDrawProc, its measured size, and its redraw when it is enabled or disabled. Other
// messages go to the toggle icon as they are.
int32_t GuildActionButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        // The toggle icon fills in the class record first and the base class is replaced
        // afterwards. In the other order a base class set by the toggle icon would win, and
        // GuildActionDrawProc would not be reached.
        const int32_t answer = UiCtlToggleIconProc(hdr, msg, result);
        if (FrameClassCreate* create = (FrameClassCreate*)msg) {
            create->baseProc = GuildActionDrawProc;
            create->baseFlags = 0;
        }
        return answer;
    }
    case FRAME_MSG_MEASURE:
        // The size is fixed at 32 by 16 and the toggle icon is not asked. LayoutCategory places
        // the button with the same constants.
        if (msg && ((const FrameMsgMeasure*)msg)->result)
            *((const FrameMsgMeasure*)msg)->result = {GD_ACTION_WIDTH, GD_ACTION_HEIGHT};
        return 0;
    case FRAME_MSG_ENABLE:
        // The image is chosen while drawing, from the enabled state, so a change of state has to
        // make the content be drawn again. The message still goes on to the toggle icon below.
        FrameContentInvalidate(hdr->frameId);
        break;
    default:
        break;
    }
    return UiCtlToggleIconProc(hdr, msg, result);
}

// Enables or disables a row's action menu and its button, which then draws its image again.
void EnableAction(uint32_t menu, bool enabled) {
    FrameEnable(menu, enabled ? 1 : 0);
    // Starts at 0 because the menu may leave the request unanswered; the button is then skipped.
    // The button is enabled as a frame of its own, as its picture is made anew in answer to its
    // own enable message, not to the menu's.
    uint32_t button = 0;
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
    if (button) FrameEnable(button, enabled ? 1 : 0);
}

// Without a context a category counts as open. The existence test has to come first, as
// GuildContextGet asserts that the context is there. Types of 32 and up have no bit and so count
// as open too.
bool MemberCategoryCollapsed(uint32_t type) {
    return GuildContextExists() && GuildContextIsCollapsed(GuildContextGet()->collapsedMembers, type);
}

// ---- The dialog

class GuildDialog : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Runs before the subscriptions and before Build, so the transaction state is set up by
        // the time a result notice arrives or a pane begins a transaction. OnDestroy is its
        // counterpart.
        GuildTransactionInit(frameId);
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_OWN);
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_RESET);
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_HISTORY_READY);
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_RESULT);
        // The first content is built without waiting for a notice, because the membership may have
        // been settled before this frame subscribed.
        Build();
    }
    void OnDestroy() override { GuildTransactionDestroy(); }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The child is missing while the module has no data, as Build then leaves the dialog
        // empty.
        if (const uint32_t content = FrameGetChild(frameId, GUILD_DIALOG_CHILD_CONTENT))
            FillRect(content, 0, 0, layout.width, layout.height);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_GUILD_OWN:
        case UI_MSG_GUILD_RESET:
        case UI_MSG_GUILD_HISTORY_READY:
            // The content is made again even if the player is still in the same guild. The new
            // navigation pane reads its page from the guild context, and new category frames read
            // their collapsed bits there, so the player's view is kept.
            Build();
            return true;
        case UI_MSG_GUILD_RESULT:
            if (!msg) {
                LogMsg(LOG_ERROR, "GuildDialog: a transaction outcome without its record is dropped");
                return true;
            }
            GuildTransactionComplete(((const GuildUiWords2*)msg)->a, ((const GuildUiWords2*)msg)->b);
            return true;
        default:
            return false;
        }
    }

private:
    void Build() {
        // The old content goes before anything else. The new one takes the same child code, and if
        // the module is not ready the dialog must not go on showing a guild that may no longer
        // apply.
        if (const uint32_t old = FrameGetChild(frameId, GUILD_DIALOG_CHILD_CONTENT)) FrameDestroy(old);
        // Without the module's data the dialog stays empty until the next membership notice.
        if (!GdCalls().isReady()) return;
        // Guild index 0 stands for having no guild, which leads to the invitations page.
        const bool member = GdCalls().ownGuildIndex() != 0;
        FrameCreate(frameId, GUILD_DIALOG_CONTENT_STYLE, GUILD_DIALOG_CHILD_CONTENT,
                    member ? GuildNavProc : GuildInvitesPageProc, 0, member ? u"GuildNav" : u"GuildInvites");
        // The new child gets its rectangle in OnLayout, so a layout has to be asked for after each
        // build.
        FrameInvalidateLayout(frameId);
    }
};

// ---- The navigation pane

class GuildNav : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        if (const uint32_t text =
                FrameCreate(frameId, GD_STYLE_GUILD_TEXT, GUILD_NAV_CHILD_GUILD, CtlTextProc, 0, u"TxtGuild"))
            (void)text;
        if (const uint32_t status =
                FrameCreate(frameId, GD_STYLE_CHILD, GUILD_NAV_CHILD_STATUS, CtlTextMlProc, 0, u"TxtStatus"))
            FrameSetMouseMask(status, 0, GD_MOUSE_ALL);
        if (const uint32_t travel =
                FrameCreate(frameId, GD_STYLE_TRAVEL, GUILD_NAV_CHILD_TRAVEL, CtlBtnProc, 0, u"BtnTravel")) {
            const uint32_t own = GdCalls().ownGuildIndex();
            // The caption and the message sent by OnNotify come from the same test of mission type
            // and guild flag. Caption 512 therefore goes with the hall message and 511 with the
            // guild message; a change to one rule has to be made in the other.
            const uint32_t caption = GuildNavTravelCaption(GdCalls().missionType(), GdCalls().guildFlagged(own));
            FrameSendMsg(travel, CTL_BTN_MSG_SET_TEXT, (uintptr_t)TextGet(caption), nullptr);
            FrameSetDepthLayer(travel, 1);
        }
        if (const uint32_t pages =
                FrameCreate(frameId, GD_STYLE_CHILD, GUILD_NAV_CHILD_PAGES, UiCtlPageSkinProc, 0, u"Pages")) {
            static constexpr FrameProc s_pageProcs[GUILD_PAGES] = {GuildRosterProc, GuildStatusPageProc,
                                                                   GuildInvitesPageProc, GuildAlliancePaneProc};
            // Each page is a CtlViewProc frame that gets the real page procedure in its
            // description. The loop index is also the page's code: CtlPageSelectPage below takes
            // it, and the guild context keeps it.
            for (unsigned page = 0; page < GUILD_PAGES; ++page) {
                const CtlViewPageDesc content = {0, s_pageProcs[page], 0};
                const CtlPageItem item = {TextGet(GD_PAGE_CAPTIONS[page]), GD_STYLE_PAGE, (int32_t)page,
                                          CtlViewProc, (uintptr_t)&content};
                CtlPageAddPage(pages, item);
            }
            // Without a context, or with a stored number outside the table, page 0 is selected.
            // With four pages a stored 3 is taken and a stored 4 becomes 0.
            const uint32_t stored = GuildContextExists() ? GuildContextGet()->page : 0;
            CtlPageSelectPage(pages, (int32_t)(stored < GUILD_PAGES ? stored : 0));
        }
        for (uint32_t msgId : {UI_MSG_GUILD_ALLIANCE_ENTRY, UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_RECORD_SET,
                               UI_MSG_GUILD_RECORD_ADDED, UI_MSG_GUILD_RECORD_ADDED + 1, UI_MSG_GUILD_FACTION,
                               UI_MSG_GUILD_STATUS, UI_MSG_GUILD_RESULT - 2, UI_MSG_GUILD_RESULT - 1,
                               UI_MSG_GUILD_CAPE_CHANGED})
            FrameSubscribeMsg(frameId, msgId);
        FrameApplyForm(frameId, u"GuildNav");
        // Notices report changes from now on, so the travel button's visibility and both texts are
        // first read from the module here, after the frames they act on have been created.
        ShowTravel(GdCalls().guildStatus(GdCalls().ownGuildIndex()));
        SetGuildText();
        SetStatusText();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GUILD_NAV_CHILD_PAGES && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            // Kept in the context rather than in this object, because GuildDialog::Build destroys
            // the whole pane on a membership notice and OnCreate has to find the page again.
            if (GuildContextExists()) GuildContextGet()->page = (uint32_t)notify.wparam;
            return;
        }
        if (notify.childCode != GUILD_NAV_CHILD_TRAVEL || notify.notifyId != 7) return;
        const uint32_t own = GdCalls().ownGuildIndex();
        const uint32_t message = GuildNavTravelMessage(GdCalls().missionType(), GdCalls().guildFlagged(own));
        if (message == GUILD_UI_MSG_TRAVEL_GUILD) {
            // The guild message carries a 16-byte id, which stays all zero if the module has none.
            // The buffer lies on this handler's stack, so a receiver that needs the id after the
            // broadcast has to copy it. The hall message carries nothing.
            uint8_t guid[16] = {};
            if (const uint8_t* id = GdCalls().ownGuildGuid()) MemCopy(guid, id, sizeof(guid));
            FrameBroadcastMsg(message, (uintptr_t)guid, nullptr);
        } else {
            FrameBroadcastMsg(message, 0, nullptr);
        }
        // A second press would broadcast the travel message again, so the button is disabled after
        // the first. Nothing in this class enables it again; a rebuilt pane comes with a new
        // button.
        FrameEnable(notify.childId, 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Each placed child takes its height off the top of these margins, so the order of the
        // codes in the loop is the order down the pane. A hidden travel button is passed over and
        // leaves no gap. The pages come last because they fill whatever remains.
        MathRect margins = {0, 0, layout.width, layout.height};
        const uint32_t top = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
        for (uint32_t code : {GUILD_NAV_CHILD_GUILD, GUILD_NAV_CHILD_STATUS, GUILD_NAV_CHILD_TRAVEL})
            if (const uint32_t child = FrameGetChild(frameId, code))
                if (FrameIsShown(child)) FrameMarginsPlace(child, top, &margins, nullptr);
        if (const uint32_t pages = FrameGetChild(frameId, GUILD_NAV_CHILD_PAGES))
            FrameMarginsPlace(pages, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_GUILD_STATUS:
            // The first word is the guild's index and the second its new status. A notice about
            // another guild must not touch the button, which follows the own guild alone. The
            // status is taken from the notice and not asked from the module.
            if (msg && ((const GuildUiWords2*)msg)->a == GdCalls().ownGuildIndex())
                ShowTravel(((const GuildUiWords2*)msg)->b);
            return true;
        case UI_MSG_GUILD_CAPE_CHANGED:
            ShowTravel(GdCalls().guildStatus(GdCalls().ownGuildIndex()));
            SetGuildText();
            SetStatusText();
            return true;
        // These notices are not filtered by guild or content. The status text joins the own
        // guild's values with its alliance's faction and points, so it is simply put together
        // again from the module whichever part has changed.
        case UI_MSG_GUILD_ALLIANCE_ENTRY:
        case UI_MSG_GUILD_ALLIANCE_REMOVED:
        case UI_MSG_GUILD_RECORD_SET:
        case UI_MSG_GUILD_RECORD_ADDED:
        case UI_MSG_GUILD_RECORD_ADDED + 1:
        case UI_MSG_GUILD_FACTION:
        case UI_MSG_GUILD_RESULT - 2:
        case UI_MSG_GUILD_RESULT - 1:
            SetStatusText();
            return true;
        default:
            return false;
        }
    }

private:
    void ShowTravel(uint32_t status) {
        if (const uint32_t travel = FrameGetChild(frameId, GUILD_NAV_CHILD_TRAVEL))
            FrameShow(travel, GuildNavTravelShown(GdCalls().world(), status) ? 1 : 0);
    }
    void SetGuildText() {
        const uint32_t text = FrameGetChild(frameId, GUILD_NAV_CHILD_GUILD);
        if (!text) return;
        const uint32_t own = GdCalls().ownGuildIndex();
        // The module may have no name or tag for the guild, for example with own index 0. Null is
        // turned into an empty text before it reaches the formatter.
        const wchar* name = GdCalls().guildName(own);
        const wchar* tag = GdCalls().guildTag(own);
        CtlTextSetText(text, TextFormat(GD_TEXT_GUILD, TEXT_PARAM_STR1, name ? name : u"", TEXT_PARAM_STR1 + 1,
                                        tag ? tag : u""));
    }
    void SetStatusText() {
        if (const uint32_t status = FrameGetChild(frameId, GUILD_NAV_CHILD_STATUS))
            CtlTextMlSetText(status, GuildNavStatusText());
    }
};

// ---- The member list

class GuildMembers : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_RANK);
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_STATUS);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        // Read once per message, so that the rows made by one Show are measured against the same
        // moment.
        const uint32_t now = TimeGetMs();
        switch (hdr->msgId) {
        case UI_MSG_GUILD_RANK:
        case UI_MSG_GUILD_STATUS:
            // The help texts and invite edits of categories 1 and 2 follow the own rank and the guild's status.
            for (uint32_t type : {1u, 2u})
                if (const uint32_t frame = FrameGetChild(frameId, type)) MakeHelp(frame, type);
            // The rows' action buttons depend on the own rank as well, but they are not renewed
            // here. The roster page answers the rank notice by sending GUILD_MEMBERS_MSG_MANAGE,
            // and that leads to Show, which makes the rows again.
            FrameInvalidateLayout(frameId);
            return false;
        case GUILD_MEMBERS_MSG_ADDED:
        case GUILD_MEMBERS_MSG_FILL:
            if (msg) m_list.Add(*(const GuildMemberRow*)msg, now);
            break;
        case GUILD_MEMBERS_MSG_FILLED:
            break;
        case GUILD_MEMBERS_MSG_REMOVED:
            // The message value is the member's index itself, not a pointer to a record. The
            // parent hears notice 8 if the removal took place and the list has no selection
            // afterwards.
            if (m_list.Remove((uint32_t)msg) && !m_list.Selection()) FrameNotify(frameId, 8, 0, 0);
            break;
        case GUILD_MEMBERS_MSG_CHANGED:
            if (msg) m_list.Change(*(const GuildMemberRow*)msg, now);
            break;
        case GUILD_MEMBERS_MSG_MANAGE:
            m_list.SetManage(msg != 0);
            break;
        // Nothing in the list changes. The effect is the Show below, which works out the status
        // texts anew, so that elapsed times move on.
        case GUILD_MEMBERS_MSG_REFRESH:
            break;
        case GUILD_MEMBERS_MSG_GET_LIST:
            // The pointer leads into this object, so it is good for as long as this frame's
            // handler lives. Rows ask for it again at each use. A category or row found through it
            // should not be kept across a change of the list.
            if (result) *(const CGuildMemberList**)result = &m_list;
            return true;
        case GUILD_MEMBERS_MSG_ACTION:
            // Returns without Show, as choosing an action changes no member data. Show would also
            // destroy the row whose menu notice is still being handled further up the call stack.
            if (msg) Act(*(const GuildMemberAction*)msg);
            return true;
        default:
            return false;
        }
        Show(now);
        return true;
    }
    // The confirmation's answer: 7 confirmed (the chosen code's transaction starts), 8 cancelled; the box's
    // other notices are no answers.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != GUILD_MEMBERS_CHILD_CONFIRM || (notify.notifyId != 7 && notify.notifyId != 8)) return;
        // The code is taken and cleared before the transaction begins, so a second answer from the
        // box finds 0 and starts nothing. A cancel clears it in the same way.
        const uint32_t code = m_confirmCode;
        m_confirmCode = 0;
        if (notify.notifyId == 7 && code) Begin(code, m_confirmName);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float y = 0;
        for (const GuildMemberCategory& category : m_list.Categories()) {
            const uint32_t frame = FrameGetChild(frameId, category.type);
            if (!frame) continue;
            const bool collapsed = MemberCategoryCollapsed(category.type);
            const float height = CategoryHeight(frame, category, collapsed, layout.width);
            PlaceFromTop(frame, 0, y, layout.width, height, layout.height);
            LayoutCategory(frame, category, layout.width, height, collapsed);
            // Half a row, 9 units, separates the categories. Three collapsed ones, each 18 high,
            // have their tops at 0, 27 and 54.
            y += height + GD_ROW_HEIGHT / 2;
        }
    }
    // Why: the roster page is a scrolling view's content, which the view sizes by this measure; without it
    // the list got no room and its rows lay outside the page.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        float height = 0;
        for (const GuildMemberCategory& category : m_list.Categories()) {
            const uint32_t frame = FrameGetChild(frameId, category.type);
            if (!frame) continue;
            // The gap is added before a category, not after it, so nothing is counted below the
            // last one: three collapsed categories measure 18 + 9 + 18 + 9 + 18 = 72. The heights
            // come from CategoryHeight as in OnLayout; if the two methods drift apart, the view's
            // scroll range no longer fits the content.
            if (height > 0) height += GD_ROW_HEIGHT / 2;
            height += CategoryHeight(frame, category, MemberCategoryCollapsed(category.type), measure.width);
        }
        *measure.result = {measure.width, height};
    }

private:
    // A menu entry chosen for a member: a whisper at once, a rank action after its confirmation, any other
    // code's transaction at once.
    void Act(const GuildMemberAction& action) {
        unsigned position = 0;
        // The menu knows the member by index alone and the list may have changed since it opened,
        // so the member is looked up again. The reference taken below points into the list and is
        // used within this call.
        const GuildMemberCategory* category = m_list.Locate(action.memberIndex, &position);
        if (!category) {
            LogMsg(LOG_ERROR, "GuildMembers: an action on member %u, who is in no category, is dropped", action.memberIndex);
            return;
        }
        const GuildMemberRow& member = category->rows[position];
        if (action.code == GUILD_MEMBER_MENU_WHISPER) {
            // The member can have gone offline between the filling of the menu and the choice, so
            // the state is tested again here.
            if (!member.online) return;
            wchar name[GUILD_MEMBER_NAME_CHARS];
            StrCopy(name, member.charName, GUILD_MEMBER_NAME_CHARS);
            FrameBroadcastMsg(GUILD_UI_MSG_WHISPER, (uintptr_t)name, nullptr);
            return;
        }
        // Two names are in play. The module's own name for the member is the transaction's
        // operand, while the character name is the one shown in the question. The character name
        // also serves as the operand when the module no longer holds the member.
        const wchar* memberName = MemberName(member.index);
        StrCopy(m_confirmName, memberName ? memberName : member.charName, GUILD_PLAYER_CHARS);
        const uint32_t confirm = GuildMemberConfirmText(action.code);
        if (!confirm) return Begin(action.code, m_confirmName);
        // The texts for codes 3 and 15 speak of the own guild and take no parameter; the others
        // get the character name filled in.
        const bool ownGuild = action.code == 3 || action.code == 15;
        const wchar* text = ownGuild ? TextGet(confirm) : TextFormat(confirm, TEXT_PARAM_STR1, member.charName);
        // The box itself does not carry the action: its answer starts whatever m_confirmCode
        // holds. An older box therefore has to go before the new code is stored, or an answer
        // meant for the old question would start the new action.
        if (const uint32_t old = FrameGetChild(frameId, GUILD_MEMBERS_CHILD_CONFIRM)) FrameDestroy(old);
        m_confirmCode = action.code;
        GdCalls().confirmBox(frameId, GUILD_MEMBERS_CHILD_CONFIRM, text);
    }
    // The member's own name as the module holds it (the transaction's operand); null when he is gone.
    static const wchar* MemberName(uint32_t index) {
        // Walks the module's members from the start and stops at the one in the wanted slot. The
        // result points into the module's entry, which can go away while the player reads the
        // confirmation; that is why Act copies the name into m_confirmName.
        uint32_t cursor = 0;
        for (const GuildMemberEntry* entry = GdCalls().nextMember(&cursor); entry; entry = GdCalls().nextMember(&cursor))
            if (entry->slot == index) return entry->name;
        return nullptr;
    }
    // Codes 3 and 15 act on the own guild: no operand and the guild's name; the others on the member.
    static void Begin(uint32_t code, const wchar* memberName) {
        if (code == 3 || code == 15) {
            // An own guild without a name is passed as an empty text, so the transaction is not
            // given a null name.
            const wchar* guild = GdCalls().guildName(GdCalls().ownGuildIndex());
            GuildTransactionBegin(code, GuildOperandNone(), guild ? guild : u"");
            return;
        }
        GuildTransactionBegin(code, GuildOperandText(memberName), memberName);
    }

    // Categories 1 and 2: the help text (a markup text) and the invite edit by the own rank and the guild's
    // status, made again (an observer gets neither).
    static void MakeHelp(uint32_t frame, uint32_t type) {
        // Show calls this for each new category frame, whatever its type, so the other types are
        // turned away here.
        if (type != 1 && type != 2) return;
        // Both children are removed first because a new rank or status may call for another text,
        // another kind of invite, or neither. Leaving them would also put two children under one
        // code.
        for (uint32_t code : {GUILD_CATEGORY_CHILD_HELP, GUILD_CATEGORY_CHILD_INVITE})
            if (const uint32_t old = FrameGetChild(frame, code)) FrameDestroy(old);
        const GuildCalls& calls = GdCalls();
        const uint32_t rank = calls.ownRank(), status = calls.guildStatus(calls.ownGuildIndex());
        const bool observer = calls.isObserver();
        if (const uint32_t help = GuildMemberHelpText(type, rank, status, observer))
            if (const uint32_t text = FrameCreate(frame, GD_STYLE_CHILD, GUILD_CATEGORY_CHILD_HELP, CtlTextMlProc, 0,
                                                  nullptr)) {
                FrameSetTextStyle(text, GD_ROW_TEXT_SIZE);
                CtlTextMlSetText(text, TextGet(help));
            }
        const int invite = GuildMemberInviteType(type, rank, status, observer);
        // An invite type of 0 is valid, so a negative result is what means that there is no edit.
        if (invite >= 0)
            FrameCreate(frame, GD_STYLE_CHILD, GUILD_CATEGORY_CHILD_INVITE, GuildInviteEditProc, (uintptr_t)invite,
                        nullptr);
    }
    // A category's room: its header, and unless collapsed its rows, help text and invite edit.
    static float CategoryHeight(uint32_t frame, const GuildMemberCategory& category, bool collapsed, float width) {
        // The header is already counted in 1 + rows, so one row height is taken off rowsTop again.
        // With three rows, no help or invite and a line height of 18, rowsTop is 18 + 9 = 27 and
        // the height 18 * 4 + 27 - 18 = 81, just where three rows starting at 27 end. Collapsed,
        // the category is 18 high.
        const float rows = collapsed ? 0 : (float)category.rows.size();
        return GD_ROW_HEIGHT * (1 + rows) + (collapsed ? 0 : BodyLayout(frame, width).rowsTop - GD_ROW_HEIGHT);
    }
    // Below the header, with h the line height of the category's text: the rest starts h/2 lower; the help
    // text at the height its text takes, then h/2 (h without an invite edit); the invite edit at the height
    // its line takes, then h; then the rows. Tops count from the category's top.
    struct CategoryBody {
        float helpTop, helpHeight, inviteTop, inviteHeight, rowsTop;
    };
    static CategoryBody BodyLayout(uint32_t frame, float width) {
        const float textHeight = FrameGetTextHeight(frame);
        // A frame that reports no text height gets the row height, so the spacing below does not
        // shrink to nothing.
        const float h = textHeight > 0 ? textHeight : GD_ROW_HEIGHT;
        // A category narrower than the indent is measured with width 0 instead of a negative one.
        const float inner = width > GD_INDENT ? width - GD_INDENT : 0;
        const uint32_t help = FrameGetChild(frame, GUILD_CATEGORY_CHILD_HELP);
        const uint32_t invite = FrameGetChild(frame, GUILD_CATEGORY_CHILD_INVITE);
        CategoryBody body = {};
        // With a line height of 16, a help text 32 high and an invite edit 20 high, the help text
        // starts at 18 + 8 = 26, the edit at 26 + 32 + 8 = 66 and the rows at 66 + 20 + 16 = 102.
        // CategoryHeight and LayoutCategory both take their numbers from here, so the room asked
        // for and the room used agree.
        float top = GD_ROW_HEIGHT + h / 2;
        MathVec2 size = {0, 0};
        if (help) {
            FrameMeasure(&size, help, {inner, 0});
            body.helpTop = top, body.helpHeight = size.y;
            top += size.y + (invite ? h / 2 : h);
        }
        if (invite) {
            FrameMeasure(&size, invite, {inner, 0});
            body.inviteTop = top, body.inviteHeight = size.y;
            top += size.y + h;
        }
        body.rowsTop = top;
        return body;
    }

    // The frames follow the list: a category frame per category, its rows in the list's order.
    void Show(uint32_t now) {
        // Child codes 0 to 31 belong to the member types, and a frame whose type has left the list
        // is destroyed here. The code of another child, such as the confirmation box, has to lie
        // outside this range, or this loop would take it away.
        for (uint32_t type = 0; type < 32; ++type)
            if (const uint32_t frame = FrameGetChild(frameId, type))
                if (!m_list.Find(type)) FrameDestroy(frame);
        for (const GuildMemberCategory& category : m_list.Categories()) {
            uint32_t frame = FrameGetChild(frameId, category.type);
            if (!frame) {
                frame = FrameCreate(frameId, GD_STYLE_CHILD, category.type, GuildMemberCategoryProc, 0, nullptr);
                if (!frame) continue;
                // The header opens and closes the category; its state is the context's bit for the type.
                if (const uint32_t header = FrameCreate(frame, GD_STYLE_CHILD, GUILD_CATEGORY_CHILD_HEADER,
                                                        UiCtlGroupHeaderProc, (uintptr_t)u"", nullptr))
                    FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN,
                                 MemberCategoryCollapsed(category.type) ? 0 : 1, nullptr);
                // Done for a new frame alone. A frame that stays keeps its help text and invite
                // edit, with whatever the player has typed, until a rank or status notice makes
                // them again.
                MakeHelp(frame, category.type);
            }
            // The counts in the header change with the members, so the text is set at each Show,
            // for kept frames as well as new ones.
            const wchar* text = GuildMemberHeaderText(category);
            if (const uint32_t header = FrameGetChild(frame, GUILD_CATEGORY_CHILD_HEADER))
                FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)(text ? text : u""), nullptr);
            // The rows are not matched with the old ones but made again as a whole, which gives
            // them the list's order and contents without further steps. A row's frame id is
            // therefore worthless after a Show.
            if (const uint32_t old = FrameGetChild(frame, GUILD_CATEGORY_CHILD_ROWS)) FrameDestroy(old);
            const uint32_t rows = FrameCreate(frame, GD_STYLE_CHILD, GUILD_CATEGORY_CHILD_ROWS, nullptr, 0, nullptr);
            // If the container cannot be made, the category stays with its header alone;
            // LayoutCategory also tests for this.
            if (!rows) continue;
            FrameSetMouseMask(rows, 0, GD_MOUSE_ALL);
            for (const GuildMemberRow& member : category.rows) ShowRow(rows, member, now);
        }
        // Both calls are needed: one has the new frames placed, the other has the list measured
        // again, since added or removed rows change the height that the scrolling view works with.
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    static void ShowRow(uint32_t rows, const GuildMemberRow& member, uint32_t now) {
        // The frame code is the member's index. GuildMemberRowProc reads it back and looks the
        // member up in the list, so the row needs no pointer to an entry that a later change could
        // move.
        const uint32_t row = FrameCreate(rows, GD_STYLE_CHILD, member.index, GuildMemberRowProc, 0, nullptr);
        if (!row) return;
        const GuildMemberTipCreate tip = {member.index};
        FrameSetTooltip(row, 0, GuildMemberTipProc, (uintptr_t)&tip, sizeof tip);
        const GuildMemberStatus status = GuildMemberStatusOf(member, now);
        const UiCtlDropMenuCreate menu = {GuildActionButtonProc, 0};
        if (const uint32_t action =
                FrameCreate(row, GD_STYLE_CHILD, GUILD_ROW_CHILD_ACTION, UiCtlDropMenuProc, (uintptr_t)&menu, nullptr)) {
            const wchar* own = GdCalls().memberName();
            // The player is recognised by comparing character names. If the module has no own name
            // yet, no row counts as his.
            const bool ownRow = own && StrCmp(own, member.charName) == 0;
            EnableAction(action, GuildMemberActionEnabled(member, GdCalls().ownRank(), ownRow));
        }
        if (const uint32_t name = FrameCreate(row, GD_STYLE_ROW_TEXT, GUILD_ROW_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(name, GD_ROW_TEXT_SIZE);
            CtlTextSetLiteral(name, member.charName);
            if (member.type != 1) CtlTextSetColor(name, status.colour);
        }
        // Type 1 rows get neither a status text nor a status colour. LayoutCategory notices the
        // missing child and gives its room to the name.
        if (member.type == 1) return;
        if (const uint32_t text =
                FrameCreate(row, GD_STYLE_ROW_TEXT, GUILD_ROW_CHILD_STATUS, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(text, GD_ROW_TEXT_SIZE);
            // A caption of 0 means that the status is an elapsed time: units is then formatted as
            // a duration instead of looking up a fixed text.
            CtlTextSetText(text, status.caption ? TextGet(status.caption) : ConstTimeFormatElapsedDesc(status.units));
            CtlTextSetColor(text, status.colour);
        }
    }
    static void LayoutCategory(uint32_t frame, const GuildMemberCategory& category, float width, float height,
                               bool collapsed) {
        if (const uint32_t header = FrameGetChild(frame, GUILD_CATEGORY_CHILD_HEADER))
            PlaceFromTop(header, 0, 0, width, GD_ROW_HEIGHT, height);
        const float rowsWidth = width - GD_INDENT;
        // Below the header: the help text, the invite edit, then the rows; hidden with the category's rows.
        const CategoryBody body = BodyLayout(frame, width);
        // The help text and the edit are placed in the collapsed state too; showing and hiding is
        // a separate step. Collapsing hides them without destroying them, so they are there again
        // when the category opens.
        if (const uint32_t help = FrameGetChild(frame, GUILD_CATEGORY_CHILD_HELP)) {
            FrameShow(help, collapsed ? 0 : 1);
            PlaceFromTop(help, GD_INDENT, body.helpTop, rowsWidth, body.helpHeight, height);
        }
        if (const uint32_t invite = FrameGetChild(frame, GUILD_CATEGORY_CHILD_INVITE)) {
            FrameShow(invite, collapsed ? 0 : 1);
            PlaceFromTop(invite, GD_INDENT, body.inviteTop, rowsWidth, body.inviteHeight, height);
        }
        // The same top as in CategoryHeight: right below the header when collapsed, else below the
        // help text and the edit. Collapsed rows keep their full size and are merely hidden.
        const float top = collapsed ? GD_ROW_HEIGHT : body.rowsTop;
        const uint32_t rows = FrameGetChild(frame, GUILD_CATEGORY_CHILD_ROWS);
        if (!rows) return;
        FrameShow(rows, collapsed ? 0 : 1);
        const float rowsHeight = GD_ROW_HEIGHT * (float)category.rows.size();
        PlaceFromTop(rows, GD_INDENT, top, rowsWidth, rowsHeight, height);
        float y = 0;
        for (const GuildMemberRow& member : category.rows) {
            const uint32_t row = FrameGetChild(rows, member.index);
            // A row whose frame could not be made takes no place, and the next one moves up.
            if (!row) continue;
            PlaceFromTop(row, 0, y, rowsWidth, GD_ROW_HEIGHT, rowsHeight);
            y += GD_ROW_HEIGHT;
            // The status at the right with a width of 100, then 8 units of space, the name filling the rest.
            const float statusWidth = FrameGetChild(row, GUILD_ROW_CHILD_STATUS) ? GD_STATUS_WIDTH : 0;
            if (const uint32_t status = FrameGetChild(row, GUILD_ROW_CHILD_STATUS))
                FillRect(status, rowsWidth - statusWidth, 0, statusWidth, GD_ROW_HEIGHT);
            // The action button at the left (32 by 16), then 2 units of space.
            const float left = FrameGetChild(row, GUILD_ROW_CHILD_ACTION) ? GD_ACTION_WIDTH + GD_ACTION_GAP : 0;
            // The button is 16 high in a row of 18, so y = 1 leaves one unit above and below it.
            if (const uint32_t action = FrameGetChild(row, GUILD_ROW_CHILD_ACTION))
                FillRect(action, 0, 1, GD_ACTION_WIDTH, GD_ACTION_HEIGHT);
            // In a category 400 wide the rows have 400 - 16 = 384 units. With button and status
            // the name gets 384 - 34 - 100 - 8 = 242, from 34 to 276, and the status starts at
            // 284. Without a status the gap goes as well and the name gets 350. A very narrow row
            // gives a negative number, which becomes 0 below.
            const float nameWidth = rowsWidth - left - statusWidth - (statusWidth ? GD_ROW_GAP : 0);
            if (const uint32_t name = FrameGetChild(row, GUILD_ROW_CHILD_NAME))
                FillRect(name, left, 0, nameWidth > 0 ? nameWidth : 0, GD_ROW_HEIGHT);
        }
    }

    // The one store of member rows on this page. The frames are made from it, so a change goes
    // into the list first and then through Show.
    CGuildMemberList m_list;
    uint32_t m_confirmCode = 0; // the menu code waiting for its confirmation
    wchar m_confirmName[GUILD_PLAYER_CHARS] = {};
};

// A member category's frame (code = member type): its header's turn collapses or expands the category,
// kept in the guild context, and the member list lays its categories out again.
class GuildMemberCategoryFrame : public UiCtlHandler {
public:
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != GUILD_CATEGORY_CHILD_HEADER || notify.notifyId != 7) return;
        // The context is the place where the state is kept; without it a turn of the header leaves
        // the category's layout as it is.
        if (!GuildContextExists()) return;
        // This frame's code is the member type and so the number of the bit. The header reports 0
        // when it has closed, the reverse of the stored meaning, in which a set bit means
        // collapsed.
        GuildContextSetCollapsed(&GuildContextGet()->collapsedMembers, FrameGetChildCode(frameId),
                                 notify.wparam == 0);
        // The parent is the member list. Opening a category moves the ones after it and changes
        // the total height, so the parent needs both a new layout and a new measure.
        FrameInvalidateLayout(FrameGetParent(frameId));
        FrameInvalidateSize(FrameGetParent(frameId));
    }
};

int32_t GuildMemberCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildMemberCategoryFrame>::Proc(hdr, msg, result);
}

// A member's row: a double click on an online member whispers to him (his character name in UI message
// 0x10000092). The row finds its member in the list of its "Members" frame (row, rows, category, list).
// The action menu's entries for the row's member, a separator between two groups.
void FillMemberMenu(uint32_t menu, const GuildMemberRow& member) {
    const GuildCalls& calls = GdCalls();
    const uint32_t own = calls.ownGuildIndex();
    const wchar* ownName = calls.memberName();
    // Says whether the own guild leads an alliance that holds at least one other guild. The walk
    // starts from null and ends at the first entry with a different index; for a guild that does
    // not lead, it stays false without a walk.
    bool others = false;
    if (calls.isAllianceLeader())
        for (const GuildAllianceEntry* entry = calls.nextAllianceEntry(nullptr); entry && !others;
             entry = calls.nextAllianceEntry(entry))
            others = entry->guildIndex != own;
    const GuildMenuInput input = {calls.ownRank(), ownName && StrCmp(ownName, member.charName) == 0, others,
                                  calls.countMembers3To5()};
    const wchar* guild = calls.guildName(own);
    for (const GuildMenuEntry& entry : GuildMemberMenu(member, input)) {
        if (entry.separatorBefore) FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, 0, nullptr);
        // A guild name takes precedence, then codes 3 and 15, whose texts take no parameter, and
        // the rest are given the member's character name. Act draws the same line for codes 3 and
        // 15 in its question, so a new code of that kind has to be added in both places and in
        // Begin.
        const wchar* text = entry.withGuildName ? TextFormat(entry.text, TEXT_PARAM_STR1, guild ? guild : u"")
                            : entry.code == 3 || entry.code == 15 ? TextGet(entry.text)
                                                                   : TextFormat(entry.text, TEXT_PARAM_STR1, member.charName);
        const UiCtlDropMenuEntryCreate label = {0, nullptr, 0, text};
        // The code given here returns as the value of the picked notice; GuildMemberRowProc passes
        // it on, and Act decides by it.
        const UiCtlDropMenuEntrySpec menuEntry = {nullptr, (uintptr_t)&label, entry.code};
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&menuEntry, nullptr);
    }
}

// The row's tooltip above it while its centre lies below the middle of the root frame, else below it.
void PlaceMemberTip(uint32_t row) {
    // A frame's position is relative to its parent, so the offsets of the whole parent chain are
    // added up before the result is compared with the root frame's size.
    MathVec2 at = {}, size = {}, root = {};
    FrameGetGeometry(row, &at, &size, nullptr, nullptr);
    for (uint32_t parent = FrameGetParent(row); parent; parent = FrameGetParent(parent)) {
        MathVec2 parentAt = {};
        FrameGetGeometry(parent, &parentAt, nullptr, nullptr, nullptr);
        at.x += parentAt.x, at.y += parentAt.y;
    }
    // With a root 1080 high the middle is 540. A row 18 high at y = 500 has its centre at 509, so
    // its tooltip goes above; at y = 540 the centre is 549 and the tooltip goes below. The tooltip
    // thus opens towards the larger part of the screen.
    FrameGetRootSize(&root);
    // Frame positions count upwards: a centre below the middle has the smaller y.
    if (at.y + size.y / 2 < root.y / 2)
        FrameSetTooltipPlacement(row, GD_TIP_ABOVE_ANCHOR, GD_TIP_ABOVE_ALIGN, {0, 0});
    else
        FrameSetTooltipPlacement(row, GD_TIP_BELOW_ANCHOR, GD_TIP_BELOW_ALIGN, {0, 0});
}

int32_t GuildMemberRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The side on which the tooltip opens depends on where the row is, so it is chosen again when
    // the row's rectangle changes.
    if (hdr->msgId == FRAME_MSG_RECT_CHANGED) PlaceMemberTip(hdr->frameId);
    if (hdr->msgId == FRAME_MSG_NOTIFY && msg) {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)msg;
        if (notify.childCode == GUILD_ROW_CHILD_ACTION) {
            const uint32_t members = FrameGetParent(FrameGetParent(FrameGetParent(hdr->frameId)));
            const CGuildMemberList* list = GuildMembersGetList(members);
            unsigned position = 0;
            const uint32_t index = FrameGetChildCode(hdr->frameId);
            // The member is looked up at each notice. If there is no list, or the member has left
            // it since the menu opened, category is null and the notice has no effect.
            const GuildMemberCategory* category = list ? list->Locate(index, &position) : nullptr;
            if (category && notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) {
                FillMemberMenu(notify.childId, category->rows[position]);
            } else if (category && notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_PICKED) {
                // The row does not act by itself: the member list owns the confirmation and its
                // pending code, so the choice goes there with the member's index.
                const GuildMemberAction action = {index, (uint32_t)notify.wparam};
                FrameSendMsg(members, GUILD_MEMBERS_MSG_ACTION, (uintptr_t)&action, nullptr);
            }
            // The menu's notices end here, handled or not, while the row's other notices go on to
            // the base procedure.
            return 0;
        }
    }
    if (hdr->msgId == FRAME_MSG_MOUSE_DOWN && msg) {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)msg;
        // Only a double click with button 0 whispers, and only if the member is online at that
        // moment. Either way the message continues to the base procedure.
        if (mouse.button == 0 && (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK)) {
            const uint32_t members = FrameGetParent(FrameGetParent(FrameGetParent(hdr->frameId)));
            const CGuildMemberList* list = GuildMembersGetList(members);
            unsigned position = 0;
            const GuildMemberCategory* category = list ? list->Locate(FrameGetChildCode(hdr->frameId), &position) : nullptr;
            if (category && category->rows[position].online) {
                wchar name[GUILD_MEMBER_NAME_CHARS];
                StrCopy(name, category->rows[position].charName, GUILD_MEMBER_NAME_CHARS);
                FrameBroadcastMsg(GUILD_UI_MSG_WHISPER, (uintptr_t)name, nullptr);
            }
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- The member tooltip

struct GuildMemberTipState {
    // There is one such state for each tooltip frame. It is made at FRAME_MSG_CREATE, hangs on the
    // frame's parameter and is deleted at FRAME_MSG_DESTROY.
    uint32_t memberIndex;
    wchar name[GUILD_PLAYER_CHARS]; // the member's key, for the module's update notices
};

// The member in the tooltip's slot; null when the module holds none there.
const GuildMemberEntry* MemberTipEntry(uint32_t index) {
    // The walk starts at the wanted slot instead of at 0, so one step is enough. The entry found
    // may sit in another slot, say 7 when 5 was asked for, and the comparison turns that into
    // null.
    uint32_t cursor = index;
    const GuildMemberEntry* entry = GdCalls().nextMember(&cursor);
    return entry && entry->slot == index ? entry : nullptr;
}

void MemberTipFill(uint32_t frameId, GuildMemberTipState* state) {
    const GuildMemberEntry* entry = MemberTipEntry(state->memberIndex);
    const GuildMemberTip tip = entry ? GuildMemberTipOf(*entry, TimeGetMs()) : GuildMemberTip{};
    // The name is replaced when the member is found and kept otherwise. After the slot has
    // emptied, an update notice for that name can still match and fill the tooltip again.
    if (entry) StrCopy(state->name, entry->name, GUILD_PLAYER_CHARS);
    for (uint32_t line = 0; line < GUILD_TIP_LINES; ++line) {
        uint32_t text = FrameGetChild(frameId, line);
        // Lines past the tip's count lose their frames, and the loop goes on to the end to clear
        // what an earlier, longer tip left. Lines that remain reuse their frames, so a timed
        // refresh does not make the tooltip anew.
        if (line >= tip.count) {
            if (text) FrameDestroy(text);
            continue;
        }
        if (!text && !(text = FrameCreate(frameId, GD_STYLE_CHILD, line, CtlTextProc, 0, nullptr))) continue;
        // Why a literal: the note is the player's own text, never decoded as a coded one.
        if (line == GUILD_TIP_LINE_NOTE)
            CtlTextSetLiteral(text, tip.lines[line].c_str());
        else
            CtlTextSetText(text, tip.lines[line].c_str());
        // An empty line within the count keeps its frame but is hidden; the measure and the layout
        // then pass over it and no gap appears.
        FrameShow(text, tip.lines[line].empty() ? 0 : 1);
    }
    FrameInvalidateSize(frameId);
    FrameInvalidateLayout(frameId);
}

// The shown lines from the top; the note and the status with their insets above and below.
MathVec2 MemberTipMeasure(uint32_t frameId, MathVec2 room) {
    MathVec2 out = {0, 0};
    for (uint32_t line = 0; line < GUILD_TIP_LINES; ++line) {
        const uint32_t text = FrameGetChild(frameId, line);
        if (!text || !FrameIsShown(text)) continue;
        MathVec2 size = {0, 0};
        FrameMeasure(&size, text, room);
        out.x = std::max(out.x, size.x);
        // The width is that of the widest line, the height the sum of the lines. From the note
        // onwards each line adds the inset twice, which has to equal the two margin cuts in
        // MemberTipLayout, or the last lines would not fit.
        out.y += size.y + (line >= GUILD_TIP_LINE_NOTE ? 2 * GUILD_TIP_INSET : 0);
    }
    return out;
}

void MemberTipLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    MathRect margins = {0, 0, layout.width, layout.height};
    for (uint32_t line = 0; line < GUILD_TIP_LINES; ++line) {
        const uint32_t text = FrameGetChild(frameId, line);
        if (!text || !FrameIsShown(text)) continue;
        const bool inset = line >= GUILD_TIP_LINE_NOTE;
        // Cut once before the line and once after it. An inset line thus has space on both sides,
        // and two of them in a row stand two insets apart.
        if (inset) FrameMarginsShrink(GUILD_TIP_INSET, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(text, GD_TIP_PLACE, &margins, nullptr);
        if (inset) FrameMarginsShrink(GUILD_TIP_INSET, FRAME_MARGINS_TOP, &margins);
    }
}

} // namespace

int32_t GuildMemberTipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The parameter is still empty for messages that come before FRAME_MSG_CREATE, such as the
    // class creation, so the state can be null here.
    GuildMemberTipState* state = hdr->param ? (GuildMemberTipState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlTipProc;
        break;
    case FRAME_MSG_CREATE: {
        const uintptr_t createParam = msg ? *(const uintptr_t*)msg : 0;
        // The message points to a word that holds the creation parameter. If either is missing,
        // the tooltip stands for member index 0.
        state = new GuildMemberTipState{createParam ? ((const GuildMemberTipCreate*)createParam)->memberIndex : 0, {}};
        *hdr->param = (uintptr_t)state;
        FrameSubscribeMsg(hdr->frameId, UI_MSG_GUILD_MEMBER_UPDATED);
        MemberTipFill(hdr->frameId, state);
        FrameSetTimer(hdr->frameId, GUILD_TIP_TIMER, GUILD_TIP_TIMER_SECONDS);
        break;
    }
    case FRAME_MSG_DESTROY:
        // The parameter is set to 0 right after the delete, so a message that still arrives finds
        // no state instead of a deleted one.
        delete state;
        *hdr->param = 0;
        break;
    case FRAME_MSG_TIMER:
        // The tip's texts are worked out against the current time, so they are renewed at
        // intervals even without a notice. The timer is set again after each firing.
        if (state) MemberTipFill(hdr->frameId, state);
        FrameSetTimer(hdr->frameId, GUILD_TIP_TIMER, GUILD_TIP_TIMER_SECONDS);
        break;
    case UI_MSG_GUILD_MEMBER_UPDATED:
        // Its own member changed: read again, and the 30 seconds start again.
        if (state && msg && ((const GuildUiMemberUpdated*)msg)->name &&
            StrCmp(((const GuildUiMemberUpdated*)msg)->name, state->name) == 0) {
            MemberTipFill(hdr->frameId, state);
            FrameSetTimer(hdr->frameId, GUILD_TIP_TIMER, GUILD_TIP_TIMER_SECONDS);
        }
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        *measure.result = MemberTipMeasure(hdr->frameId, {measure.width, measure.height});
        // The measure and the layout also go on to the base procedure, UiCtlTipProc, once the
        // lines have been dealt with.
        break;
    }
    case FRAME_MSG_LAYOUT:
        MemberTipLayout(hdr->frameId, *(const FrameMsgLayout*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

namespace {

// ---- The roster page

bool RosterManage() {
    // An observer does not manage, whatever rank the module reports for him.
    return !GdCalls().isObserver() && GdCalls().ownRank() >= GUILD_UI_RANK_OFFICER;
}

class GuildRoster : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t members =
            FrameCreate(frameId, GD_STYLE_CHILD, GUILD_ROSTER_CHILD_MEMBERS, GuildMembersProc, 0, u"Members");
        if (members) {
            // The cursor starts at 0 and is moved on by nextMember until it returns null. The rows
            // go to the list as messages, the same way later changes do, so the list has one way
            // in for its data.
            uint32_t cursor = 0;
            while (const GuildMemberEntry* entry = GdCalls().nextMember(&cursor)) {
                const GuildMemberRow row = GuildMemberRowFrom(*entry);
                FrameSendMsg(members, GUILD_MEMBERS_MSG_FILL, (uintptr_t)&row, nullptr);
            }
            FrameSendMsg(members, GUILD_MEMBERS_MSG_FILLED, 0, nullptr);
            FrameSendMsg(members, GUILD_MEMBERS_MSG_MANAGE, RosterManage() ? 1 : 0, nullptr);
        }
        // The own guild's tabard behind the list, while the guild shows a cape.
        if (const uint32_t tabard = FrameCreate(frameId, GD_STYLE_TABARD, GUILD_ROSTER_CHILD_TABARD, UiCtlTabardProc,
                                                0, u"Tabard")) {
            FrameSetDepthLayer(tabard, -1);
            SetTabard();
        }
        for (uint32_t msgId : {UI_MSG_GUILD_MEMBER_ADDED, UI_MSG_GUILD_MEMBER_REMOVED, UI_MSG_GUILD_MEMBER_UPDATED,
                               UI_MSG_GUILD_RANK, UI_MSG_GUILD_RECORD_SET})
            FrameSubscribeMsg(frameId, msgId);
        // Starts the periodic refresh, which OnTimer keeps going by setting the timer again.
        FrameSetTimer(frameId, GUILD_ROSTER_TIMER, GUILD_ROSTER_TIMER_SECONDS);
    }
    void SetTabard() {
        const uint32_t tabard = FrameGetChild(frameId, GUILD_ROSTER_CHILD_TABARD);
        if (!tabard) return;
        const uint32_t* cape = GdCalls().guildCape(GdCalls().ownGuildIndex());
        // Without a cape the tabard is hidden but not destroyed, so a later record notice can show
        // it again through this same method.
        if (cape) {
            const UiCtlTabardSet set = {0, cape};
            FrameSendMsg(tabard, UI_CTL_TABARD_MSG_SET, (uintptr_t)&set, nullptr);
        }
        FrameShow(tabard, cape ? 1 : 0);
    }
    void OnTimer(uintptr_t record) override {
        // Timers with another code are left alone, so that they cannot set this one again.
        if (((const FrameMsgTimer*)record)->code != GUILD_ROSTER_TIMER) return;
        if (const uint32_t members = FrameGetChild(frameId, GUILD_ROSTER_CHILD_MEMBERS))
            FrameSendMsg(members, GUILD_MEMBERS_MSG_REFRESH, 0, nullptr);
        FrameSetTimer(frameId, GUILD_ROSTER_TIMER, GUILD_ROSTER_TIMER_SECONDS);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t members = FrameGetChild(frameId, GUILD_ROSTER_CHILD_MEMBERS))
            FillRect(members, 0, 0, layout.width, layout.height);
        if (const uint32_t tabard = FrameGetChild(frameId, GUILD_ROSTER_CHILD_TABARD))
            FillRect(tabard, 0, 0, layout.width, layout.height);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 size = {0, 0};
        // The height is that of the member list alone. The tabard is a backdrop stretched over the
        // page and does not count. Without the list the height is 0.
        if (const uint32_t members = FrameGetChild(frameId, GUILD_ROSTER_CHILD_MEMBERS))
            FrameMeasure(&size, members, {measure.width, measure.height});
        *measure.result = {measure.width, size.y};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t members = FrameGetChild(frameId, GUILD_ROSTER_CHILD_MEMBERS);
        switch (hdr->msgId) {
        case UI_MSG_GUILD_MEMBER_ADDED:
        case UI_MSG_GUILD_MEMBER_UPDATED: {
            // Why: the record comes from server data through the guild module; a missing member is dropped.
            const wchar* name = !msg ? nullptr
                                : hdr->msgId == UI_MSG_GUILD_MEMBER_ADDED ? ((const GuildUiMemberName*)msg)->name
                                                                          : ((const GuildUiMemberUpdated*)msg)->name;
            if (!name) {
                LogMsg(LOG_ERROR, "GuildRoster: member message 0x%x without its member is dropped", hdr->msgId);
                return true;
            }
            // The notice's name pointer is read as the address of the module's whole entry. The
            // name therefore has to be the first field of GuildMemberEntry, and the sender has to
            // pass the pointer into a real entry; a mere copy of the name would be read past its
            // end.
            const GuildMemberRow row = GuildMemberRowFrom(*(const GuildMemberEntry*)name);
            if (members)
                FrameSendMsg(members,
                             hdr->msgId == UI_MSG_GUILD_MEMBER_ADDED ? GUILD_MEMBERS_MSG_ADDED : GUILD_MEMBERS_MSG_CHANGED,
                             (uintptr_t)&row, nullptr);
            return true;
        }
        case UI_MSG_GUILD_MEMBER_REMOVED:
            if (!msg) {
                LogMsg(LOG_ERROR, "GuildRoster: a member removal without its slot is dropped");
                return true;
            }
            // The slot travels as the message value itself, which is how GuildMembers reads it,
            // unlike the rows, which are passed by address.
            if (members) FrameSendMsg(members, GUILD_MEMBERS_MSG_REMOVED, ((const GuildUiWord*)msg)->value, nullptr);
            return true;
        case UI_MSG_GUILD_RANK:
            if (members) FrameSendMsg(members, GUILD_MEMBERS_MSG_MANAGE, RosterManage() ? 1 : 0, nullptr);
            return true;
        case UI_MSG_GUILD_RECORD_SET:
            // The record may bring another cape. Records of other guilds do not concern this
            // tabard.
            if (msg && ((const GuildUiRecord*)msg)->guildIndex == GdCalls().ownGuildIndex()) SetTabard();
            return true;
        default:
            return false;
        }
    }
};

// ---- The status page: the message of the day above the history.

class GuildStatusPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Each pane wears the window skin.
        if (const uint32_t motd =
                FrameCreate(frameId, GD_STYLE_CHILD, GUILD_STATUS_CHILD_MOTD, GuildMotdPaneProc, 0, u"MOTD"))
            FrameAddClass(motd, UiCtlPageBodySkinProc, 0);
        if (const uint32_t history =
                FrameCreate(frameId, GD_STYLE_CHILD, GUILD_STATUS_CHILD_HISTORY, GuildHistoryPaneProc, 0, u"History"))
            FrameAddClass(history, UiCtlPageBodySkinProc, 0);
    }
    // The message of the day at its height at the top, the history below it taking the rest.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The limit keeps the history's height from going below 0. On a page 300 high, a message
        // pane of 120 lies from 180 to 300 and the history from 0 to 180. A message pane that
        // measures 400 is cut to 300 and leaves the history nothing.
        const float top = std::min(PaneHeight(GUILD_STATUS_CHILD_MOTD, layout.width), layout.height);
        if (const uint32_t motd = FrameGetChild(frameId, GUILD_STATUS_CHILD_MOTD))
            PlaceFromTop(motd, 0, 0, layout.width, top, layout.height);
        if (const uint32_t history = FrameGetChild(frameId, GUILD_STATUS_CHILD_HISTORY))
            FillRect(history, 0, 0, layout.width, layout.height - top);
    }
    // Why: the page is a scrolling view's content, which the view sizes by this measure.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // The page asks for the full height of both panes. If the view grants it, the limit in
        // OnLayout does not come into play.
        const float height =
            PaneHeight(GUILD_STATUS_CHILD_MOTD, measure.width) + PaneHeight(GUILD_STATUS_CHILD_HISTORY, measure.width);
        *measure.result = {measure.width, height};
    }

private:
    float PaneHeight(uint32_t code, float width) const {
        // A pane that does not exist counts with height 0, so the other one takes its room.
        MathVec2 size = {0, 0};
        if (const uint32_t pane = FrameGetChild(frameId, code)) FrameMeasure(&size, pane, {width, 0});
        return size.y;
    }
};

} // namespace

const wchar* GuildNavStatusText() {
    const GuildCalls& calls = GdCalls();
    const uint32_t own = calls.ownGuildIndex();
    // These starting values count if the module has nothing to report: the numbers show as 0, and
    // the faction as the text for none.
    uint32_t a = 0, b = 0, c = 0, faction = GUILD_UI_FACTION_NONE, points = 0;
    calls.guildValues(own, &a, &b, &c);
    calls.allianceFaction(&faction, &points);
    // The three parts are gathered in arrays of their own, which keeps their pointers valid until
    // the last TextFormat has joined them.
    TArray<wchar> territory, valueA, factionName;
    TextAppendCoded(&territory, TextGet(UiGetTerritoryTextId(calls.guildTerritory(own))));
    // This value goes in as a text segment and not as a number, because a value of 0 is shown as
    // the word for none.
    TextAppendCoded(&valueA, a ? TextFormat(GD_TEXT_NUMBER, TEXT_PARAM_NUM1, a) : TextGet(GD_TEXT_NONE));
    // The range is tested before the name is looked up, so ConstCharGetFactionName is not called
    // with an index outside the factions.
    TextAppendCoded(&factionName, faction < CHAR_FACTIONS && faction != GUILD_UI_FACTION_NONE
                                      ? TextGet(ConstCharGetFactionName(faction))
                                      : TextGet(GD_TEXT_NONE));
    return TextFormat(GD_TEXT_STATUS, TEXT_PARAM_NUM1, b, TEXT_PARAM_NUM1 + 1, points, TEXT_PARAM_NUM1 + 2, c,
                      TEXT_PARAM_SEGMENT1, (const wchar*)territory.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                      (const wchar*)valueA.Ptr(), TEXT_PARAM_SEGMENT1 + 2, (const wchar*)factionName.Ptr());
}

const wchar* GuildMemberHeaderText(const GuildMemberCategory& category) {
    const GuildMemberCategoryRow row = GuildMemberCategoryOf(category.type);
    // A type without a caption has no header text while it is empty. With members it still shows
    // its counts, with an empty text in the caption's place.
    if (!row.caption) return category.rows.empty() ? u"" : TextFormat(GD_TEXT_HEADER_ONLINE, TEXT_PARAM_SEGMENT1,
                                                                      u"", TEXT_PARAM_NUM1, category.countOnline,
                                                                      TEXT_PARAM_NUM1 + 1, category.countTotal);
    // Type 5 and categories without members show the bare caption, without any numbers.
    if (category.type == 5 || category.rows.empty()) return TextGet(row.caption);
    TArray<wchar> caption;
    TextAppendCoded(&caption, TextGet(row.caption));
    if (!row.countsOnline)
        return TextFormat(GD_TEXT_HEADER_TOTAL, TEXT_PARAM_SEGMENT1, (const wchar*)caption.Ptr(), TEXT_PARAM_NUM1,
                          category.countTotal);
    // For types that count who is online the two numbers are the online count and then the total:
    // 3 online out of 12 gives 3 and 12. The shorter text above takes the total alone.
    return TextFormat(GD_TEXT_HEADER_ONLINE, TEXT_PARAM_SEGMENT1, (const wchar*)caption.Ptr(), TEXT_PARAM_NUM1,
                      category.countOnline, TEXT_PARAM_NUM1 + 1, category.countTotal);
}

const CGuildMemberList* GuildMembersGetList(uint32_t membersFrame) {
    const CGuildMemberList* list = nullptr;
    // The list stays null if there is no frame or the frame does not answer, so callers have to
    // test the result.
    if (membersFrame) FrameSendMsg(membersFrame, GUILD_MEMBERS_MSG_GET_LIST, 0, &list);
    return list;
}

int32_t GuildDialogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildDialog>::Proc(hdr, msg, result);
}
int32_t GuildNavProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildNav>::Proc(hdr, msg, result);
}
int32_t GuildRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildRoster>::Proc(hdr, msg, result);
}
int32_t GuildStatusPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildStatusPage>::Proc(hdr, msg, result);
}
int32_t GuildMembersProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GuildMembers>::Proc(hdr, msg, result);
}
