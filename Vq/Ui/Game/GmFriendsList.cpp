// GmFriendsList.cpp: the friends list: the dialog that shows the list or the re-authentication prompt, the
// list with its own-status item and five groups, the groups' rows, add edits and actions, and the rename
// dialog.
#include "Vq/Ui/Game/GmFriendsList.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/UiReauth.h"
#include "Vq/Ui/Game/GmCharAction.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shows the player's contacts in groups and turns clicks and typed names into requests to the
// friend module. The dialog builds either the list or the login prompt and rebuilds when a login
// record arrives. The list alone listens for added, removed, changed and failed entries: it passes
// rows to the groups, ends waiting adds and then applies the limits. User input runs the other
// way, from row to group to friend module, and the rows change only when the module's message
// comes back. The expanded groups and the replaceable outside calls are shared by the whole
// program.
constexpr uint32_t FRIENDS_POSTED_LOGIN = 43; // account record: its first word says whether the login holds
constexpr uint32_t FRIENDS_VIEW_STYLE = 0x20080, FRIENDS_TEXT_STYLE = 0x300;
constexpr uint32_t FRIENDS_ROW_NAME_STYLE_CLICK = 0xA0000, FRIENDS_ROW_NAME_STYLE = 0xA0002;
constexpr uint32_t FRIENDS_TEXT_NAME_AND_CHARACTER = 489, FRIENDS_TEXT_NAME_AND_MAP = 2067;
constexpr uint32_t FRIENDS_TEXT_STATUS_LABEL = 490, FRIENDS_TEXT_AWAY = 495, FRIENDS_TEXT_BUSY = 496;
constexpr uint32_t FRIENDS_TEXT_OK = 445, FRIENDS_TEXT_CANCEL = 444;
constexpr uint32_t FRIENDS_TEXT_RENAME_OLD = 87531, FRIENDS_TEXT_RENAME_NEW = 87532;
constexpr uint32_t FRIENDS_COLOUR_TEXT = 0xFFF0F0F0, FRIENDS_COLOUR_OWN = 0xFFFFEAB8;
constexpr uint32_t FRIENDS_COLOUR_ERROR = 0xFFFC423B;
constexpr int32_t FRIENDS_ROW_TEXT_STYLE = 16, FRIENDS_OWN_TEXT_STYLE = 8;
// Two buttons and their gap take 110 + 5 + 110 = 225, which fits in the width of 250.
constexpr float FRIENDS_RENAME_WIDTH = 250, FRIENDS_RENAME_BUTTON = 110, FRIENDS_RENAME_BUTTON_GAP = 5;
constexpr float FRIENDS_ROW_INSET = 1;

// What sets one group apart from the others. The low six flag bits choose the row's actions, and
// the lowest also makes the name clickable; higher bits are masked off before the action child
// sees them, so 0x6D arrives as 0x2D.
struct GmFriendsGroupRow {
    uint32_t category; // of group codes' adds
    uint32_t caption;
    uint32_t flags;
    uint32_t editChild; // 0: none
    uint32_t prompt;
    uint32_t nameColour;
};
enum : uint32_t {
    FRIENDS_GROUP_FLAG_CLICK = 0x01,
    FRIENDS_GROUP_ACTIONS = 0x3F,
};
// Indexed by the result of GmFriendsGroupOf, so the order here and there must agree. The first two
// groups share a category and differ by the entry's status. The category is read when a name is
// submitted, so it matters for the two groups that have an edit.
const GmFriendsGroupRow s_friendsGroups[GM_FRIENDS_GROUPS] = {
    {FRIEND_CATEGORY_FRIEND, 486, 0x6D, GM_FRIENDS_GROUP_CHILD_EDIT_FRIEND, 497, 0xFFFFEAB8},
    {FRIEND_CATEGORY_FRIEND, 487, 0x2C, 0, 0, 0xFFA0A0A0},
    {FRIEND_CATEGORY_IGNORED, 488, 0xB2, GM_FRIENDS_GROUP_CHILD_EDIT_IGNORED, 498, 0xFFF0F0F0},
    {FRIEND_CATEGORY_LOCAL, 59771, 0x0B, 0, 0, 0xFFF0F0F0},
    {FRIEND_CATEGORY_PARTNER, 59772, 0x0B, 0, 0, 0xFFF0F0F0},
};
// Must stay in the order that GmFriendsItemToStatus maps: the caption at item 0 stands for status
// 1.
constexpr uint32_t s_friendsStatusCaptions[FRIEND_STATUSES] = {494, 491, 492, 493}; // by item

// Counts live dialogs, so that creating a second one while the first exists trips the assertion.
unsigned s_friendsInstances = 0;
// Why a global: which groups are expanded outlives the dialog, for as long as the program runs.
uint32_t s_friendsExpanded = (1u << GM_FRIENDS_GROUPS) - 1;

int GmFriendsCallReady() {
    return GcIsLoggedIn();
}
const wchar* GmFriendsCallPlayerName() {
    const uint32_t player = MissionCliGetPlayerId();
    return player ? CharCliPlayerGetName(player) : nullptr;
}
// Map 0 and maps past the table give 0, which the row caption takes as having no map to show.
uint32_t GmFriendsCallMapNameText(uint32_t map) {
    return map && map < MISSIONS ? ConstMissionGetClientData(map).nameText : 0;
}
// GmFriendsSetCallsForTest repeats these defaults, so a new entry has to be added in both places.
GmFriendsCalls s_friendsCalls = {GmFriendsCallReady, GmFriendsCallPlayerName, GcGetCurrentTerritory,
                                 GmFriendsCallMapNameText};

// The entry of id, or null when the id holds none (a row may outlive its entry for a moment).
const FriendRecord* GmFriendsFind(uint32_t id) {
    // The search moves on to the next entry when id itself is gone, so the id it stops at must be
    // compared. With entries 3 and 7, asking for 5 stops at 7 and gives null.
    uint32_t at = id;
    const FriendRecord* record = id ? FriendGetNext(&at) : nullptr;
    return record && at == id ? record : nullptr;
}

// Answers 1 when A belongs after B, ignoring case. If either entry has gone there is nothing to
// compare, and 0 leaves the pair as it is.
uint32_t GmFriendsSortByName(uint32_t itemA, uint32_t itemB) {
    const FriendRecord* a = GmFriendsFind(FrameGetChildCode(itemA));
    const FriendRecord* b = GmFriendsFind(FrameGetChildCode(itemB));
    if (!a || !b) return 0;
    return StrCmpI(a->friendName, b->friendName) > 0;
}

// A frame of 0 gives an empty size, which lets the layouts ask about children that were not
// created.
MathVec2 GmFriendsPreferred(uint32_t frame) {
    MathVec2 size = {0, 0};
    if (frame) FrameGetPreferredSize(&size, frame);
    return size;
}

MathVec2 GmFriendsMeasured(uint32_t frame, float width) {
    MathVec2 size = {0, 0};
    if (frame) FrameMeasure(&size, frame, {width, 0});
    return size;
}

// Children stacked from the top across the width; the height they took.
float GmFriendsStack(uint32_t parent, const std::vector<uint32_t>& codes, float width, float top) {
    // Rectangles are placed by their lower edge and y grows upwards, so the height is added before
    // the child is placed. With top 100 and heights 20 and 30 the children lie at 80 and 50.
    // Missing and hidden children take no space.
    float used = 0;
    for (uint32_t code : codes) {
        const uint32_t child = FrameGetChild(parent, code);
        if (!child || !FrameIsShown(child)) continue;
        const MathVec2 size = GmFriendsMeasured(child, width);
        used += size.y;
        FrameSetRect(child, {0, top - used}, {width, size.y});
    }
    return used;
}

// ---- Row

struct GmFriendsRowCreate {
    // Lives on the sender's stack while the row is created. The row keeps the group number and not
    // the record pointer.
    uint32_t group;
    const FriendRecord* record;
};

// One entry's line: actions at the left, the name in the middle and perhaps a status at the right.
// It is never updated in place; when an entry changes, the list removes its row and adds a new
// one.
class GmFriendsRow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmFriendsRowCreate& create = *(const GmFriendsRowCreate*)*(const uintptr_t*)record;
        m_group = create.group;
        const FriendRecord& entry = *create.record;
        const GmFriendsGroupRow& row = s_friendsGroups[m_group];
        // The mask leaves just the action bits, since the flags above 0x3F are not meant for the
        // action child.
        const GmCharActionCreate action = {row.flags & FRIENDS_GROUP_ACTIONS, entry.friendName};
        FrameCreate(frameId, 0, GM_FRIENDS_ROW_CHILD_ACTION, GmCharActionProc, (uintptr_t)&action, nullptr);
        const uint32_t nameStyle = row.flags & FRIENDS_GROUP_FLAG_CLICK ? FRIENDS_ROW_NAME_STYLE_CLICK
                                                                         : FRIENDS_ROW_NAME_STYLE;
        const uint32_t name = FrameCreate(frameId, nameStyle, GM_FRIENDS_ROW_CHILD_NAME, CtlTextProc,
                                          (uintptr_t)Caption(entry), nullptr);
        CtlTextSetColor(name, row.nameColour);
        FrameSetTextStyle(name, FRIENDS_ROW_TEXT_STYLE);
        // Only statuses 2 and 3 get a text. For the others the child is missing, its width counts
        // as 0 and the name takes the space.
        if (entry.status == 2 || entry.status == 3) {
            const uint32_t status =
                FrameCreate(frameId, 0, GM_FRIENDS_ROW_CHILD_STATUS, CtlTextProc,
                            (uintptr_t)TextGet(entry.status == 2 ? FRIENDS_TEXT_BUSY : FRIENDS_TEXT_AWAY), nullptr);
            CtlTextSetColor(status, FRIENDS_COLOUR_TEXT);
        }
    }
    void OnGetInsets(void* result) override { *(MathRect*)result = {0, FRIENDS_ROW_INSET, 0, FRIENDS_ROW_INSET}; }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t action = FrameGetChild(frameId, GM_FRIENDS_ROW_CHILD_ACTION);
        const uint32_t status = FrameGetChild(frameId, GM_FRIENDS_ROW_CHILD_STATUS);
        // The name gets what the two sides leave: in a row 200 wide with actions of 40 and a
        // status of 30 it starts at 40 and is 130 wide. In a row that is too narrow its width
        // stops at 0.
        const float left = GmFriendsPreferred(action).x, right = GmFriendsPreferred(status).x;
        if (action) FrameSetRect(action, {0, 0}, {left, layout.height});
        if (status) FrameSetRect(status, {layout.width - right, 0}, {right, layout.height});
        if (const uint32_t name = FrameGetChild(frameId, GM_FRIENDS_ROW_CHILD_NAME))
            FrameSetRect(name, {left, 0}, {std::max(0.0f, layout.width - left - right), layout.height});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        *measure.result = {measure.width, GmFriendsPreferred(FrameGetChild(frameId, GM_FRIENDS_ROW_CHILD_ACTION)).y};
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // A click on the row sends the same notification as the action child, with 0 as the
        // action, so the group handles both in Act. In groups without the click flag it does
        // nothing.
        if ((mouse.flags & 1) && (s_friendsGroups[m_group].flags & FRIENDS_GROUP_FLAG_CLICK))
            FrameNotify(frameId, 7, 0, 0);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Passes the chosen action on under the row's own child code, which is the entry's id;
        // that is how the group learns which entry is meant.
        if (notify.childCode == GM_FRIENDS_ROW_CHILD_ACTION && notify.notifyId == CHAR_ACTION_NOTIFY_CHOSEN)
            FrameNotify(frameId, 7, notify.wparam, 0);
    }

private:
    // The name, with the character name (groups other than 1 and 2, when it differs) and the map.
    const wchar* Caption(const FriendRecord& entry) const {
        wchar name[FRIEND_NAME_CHARS], character[FRIEND_NAME_CHARS];
        TextCopyLiteral(name, entry.friendName, FRIEND_NAME_CHARS);
        TextCopyLiteral(character, entry.characterName, FRIEND_NAME_CHARS);
        // Groups 1 and 2 show the name alone, without character or map.
        const bool detailed = m_group != 1 && m_group != 2;
        // The character name is left out when it is empty or exactly equal to the name; a
        // difference in case alone still shows both.
        const wchar* caption = detailed && character[0] && StrCmp(character, name) != 0
                                   ? TextFormat(FRIENDS_TEXT_NAME_AND_CHARACTER, TEXT_PARAM_STR1, name,
                                                TEXT_PARAM_STR1 + 1, character)
                                   : TextFormat(2729, TEXT_PARAM_STR1, name);
        const uint32_t mapText = detailed ? s_friendsCalls.mapNameText(entry.map) : 0;
        if (mapText)
            caption = TextConcatFormat(caption, FRIENDS_TEXT_NAME_AND_MAP, TEXT_PARAM_STR1, u"", TEXT_PARAM_SEGMENT1,
                                       TextGet(mapText));
        return caption;
    }

    uint32_t m_group = 0;
};

int32_t GmFriendsRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmFriendsRow>::Proc(hdr, msg, result);
}

// ---- Rename dialog

class GmFriendsRename : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const FriendRecord& entry = *(const FriendRecord*)*(const uintptr_t*)record;
        // Keeps the user id and not the record, because the entry can go away while the dialog is
        // open. OK looks it up again by this key.
        std::copy(entry.userId, entry.userId + FRIEND_ID_BYTES, m_key);
        const uint32_t ok = Button(GM_FRIENDS_RENAME_CHILD_OK, FRIENDS_TEXT_OK);
        // The new name starts empty, so OK stays off until Validate has passed a text.
        FrameEnable(ok, 0);
        Button(GM_FRIENDS_RENAME_CHILD_CANCEL, FRIENDS_TEXT_CANCEL);
        FrameCreate(frameId, 0, 2, CtlTextProc, (uintptr_t)TextGet(FRIENDS_TEXT_RENAME_OLD), nullptr);
        const uint32_t old = FrameCreate(frameId, 0, 3, UiCtlGameEditProc, 0, nullptr);
        CtlEditSetText(old, entry.friendName);
        FrameSendMsg(old, CTL_EDIT_MSG_SET_READ_ONLY, 1, nullptr);
        FrameCreate(frameId, 0, 4, CtlTextProc, (uintptr_t)TextGet(FRIENDS_TEXT_RENAME_NEW), nullptr);
        const uint32_t edit = FrameCreate(frameId, 0, GM_FRIENDS_RENAME_CHILD_NEW, UiCtlGameEditProc, 0, nullptr);
        CtlEditSetMaxChars(edit, FRIEND_NAME_CHARS);
        const uint32_t error = FrameCreate(frameId, 0, GM_FRIENDS_RENAME_CHILD_ERROR, CtlTextProc, 0, nullptr);
        CtlTextSetColor(error, FRIENDS_COLOUR_ERROR);
        FrameShow(error, 0);
        FrameSubscribeMsg(frameId, UI_MSG_FRIEND_NAME_RESULT);
        FrameSetKeyFocus(edit);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_FRIENDS_RENAME_CHILD_NEW && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) Validate();
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (notify.childCode == GM_FRIENDS_RENAME_CHILD_CANCEL) return (void)FrameDestroy(frameId);
        if (notify.childCode != GM_FRIENDS_RENAME_CHILD_OK) return;
        const FriendRecord* entry = FriendFindByGuid(m_key);
        // When the entry has been removed in the meantime nothing is sent, and the dialog stays
        // open with its controls still enabled.
        if (!entry) return;
        wchar name[FRIEND_NAME_CHARS];
        CtlEditGetText(Child(GM_FRIENDS_RENAME_CHILD_NEW), FRIEND_NAME_CHARS, name);
        // Disabled before the request goes out, so that neither the name nor the dialog can be
        // changed by the user until the answer arrives.
        for (uint32_t code : {GM_FRIENDS_RENAME_CHILD_NEW, GM_FRIENDS_RENAME_CHILD_OK, GM_FRIENDS_RENAME_CHILD_CANCEL})
            FrameEnable(Child(code), 0);
        FriendRename(entry->id, name);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != UI_MSG_FRIEND_NAME_RESULT || !msg) return false;
        const FriendUiNameResult& result = *(const FriendUiNameResult*)msg;
        // Success destroys the dialog's own frame, so nothing of it may be touched afterwards and
        // the method returns at once.
        if (result.result == 0) {
            FrameDestroy(frameId);
            return true;
        }
        // The edit and Cancel come back, but OK stays disabled: the refused name cannot be sent
        // again until an edit has made Validate run and accept the text.
        FrameEnable(Child(GM_FRIENDS_RENAME_CHILD_NEW), 1);
        FrameEnable(Child(GM_FRIENDS_RENAME_CHILD_CANCEL), 1);
        wchar name[FRIEND_NAME_CHARS];
        TextCopyLiteral(name, result.newName, FRIEND_NAME_CHARS);
        ShowError(TextFormat(CommCliGetResultTextId(result.result), TEXT_PARAM_STR1, name));
        return true;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float left = std::max(0.0f, (layout.width - FRIENDS_RENAME_WIDTH) / 2);
        float top = layout.height;
        // Codes from top to bottom; 0xFF is no child but a gap of 10 between the old name and the
        // new one.
        for (uint32_t code : {2u, 3u, 0xFFu, 4u, 5u, 6u}) {
            if (code == 0xFF) {
                top -= 10;
                continue;
            }
            const uint32_t child = Child(code);
            if (!child || !FrameIsShown(child)) continue;
            const MathVec2 size = GmFriendsMeasured(child, FRIENDS_RENAME_WIDTH);
            top -= size.y;
            FrameSetRect(child, {left, top}, {FRIENDS_RENAME_WIDTH, size.y});
        }
        // A shown error already separates the buttons from the edit, so the gap shrinks from 15 to
        // 4. OnMeasure uses the same two numbers and must change with this line.
        top -= FrameIsShown(Child(GM_FRIENDS_RENAME_CHILD_ERROR)) ? 4 : 15;
        const float buttonHeight = GmFriendsPreferred(Child(GM_FRIENDS_RENAME_CHILD_OK)).y;
        FrameSetRect(Child(GM_FRIENDS_RENAME_CHILD_OK), {left, top - buttonHeight}, {FRIENDS_RENAME_BUTTON, buttonHeight});
        FrameSetRect(Child(GM_FRIENDS_RENAME_CHILD_CANCEL),
                     {left + FRIENDS_RENAME_BUTTON + FRIENDS_RENAME_BUTTON_GAP, top - buttonHeight},
                     {FRIENDS_RENAME_BUTTON, buttonHeight});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // The 10 is the gap that OnLayout leaves between the two names. A hidden error adds no
        // height, which is why showing or hiding it has to invalidate the size.
        float height = 10 + GmFriendsPreferred(Child(GM_FRIENDS_RENAME_CHILD_OK)).y;
        for (uint32_t code : {2u, 3u, 4u, 5u, 6u})
            if (FrameIsShown(Child(code))) height += GmFriendsMeasured(Child(code), FRIENDS_RENAME_WIDTH).y;
        height += FrameIsShown(Child(GM_FRIENDS_RENAME_CHILD_ERROR)) ? 4 : 15;
        *measure.result = {std::max(measure.width, FRIENDS_RENAME_WIDTH), height};
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Button(uint32_t code, uint32_t caption) {
        const uint32_t button = FrameCreate(frameId, 0, code, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(button, TextGet(caption));
        return button;
    }
    // Showing the error changes the measured height, so the dialog's size is invalidated along
    // with it.
    void ShowError(const wchar* coded) {
        const uint32_t error = Child(GM_FRIENDS_RENAME_CHILD_ERROR);
        CtlTextSetText(error, coded);
        FrameShow(error, 1);
        FrameInvalidateSize(frameId);
    }

    // The new name under the territory's text rules and the word filter; the changed characters marked.
    void Validate() {
        // Runs on each change of the new name. The typed text is cleaned, the word filter then
        // works on a copy of the clean text, and the result is compared with what was typed. The
        // name is acceptable only when the two are equal and the cleaning counted no failure.
        const uint32_t edit = Child(GM_FRIENDS_RENAME_CHILD_NEW);
        wchar typed[FRIEND_NAME_CHARS], clean[FRIEND_NAME_CHARS];
        CtlEditGetText(edit, FRIEND_NAME_CHARS, typed);
        unsigned failures = 0;
        GmChatTextClean(clean, typed, FRIEND_NAME_CHARS, s_friendsCalls.territory(), true, &failures);
        wchar filtered[FRIEND_NAME_CHARS];
        StrCopy(filtered, clean, FRIEND_NAME_CHARS);
        ConstFilterChatApply(filtered, 1);
        const unsigned length = StrLen(typed);
        std::vector<uint32_t> marks(length, 0);
        bool changed = false;
        for (unsigned i = 0; i < length; ++i) {
            // Compared position by position: if the filter turned the last two of four characters
            // into others, the marks would be 0, 0, 1, 1.
            marks[i] = typed[i] != filtered[i];
            changed = changed || marks[i];
        }
        // A failure counts even when no character differs, so it blocks the name too.
        changed = changed || failures;
        // A length of 0 takes away the marks left by an earlier text.
        CtlEditSetMarks(edit, changed ? length : 0, marks.data());
        const uint32_t ok = Child(GM_FRIENDS_RENAME_CHILD_OK), error = Child(GM_FRIENDS_RENAME_CHILD_ERROR);
        if (!changed) {
            FrameShow(error, 0);
            FrameInvalidateSize(frameId);
            // Reset so that the next refusal is shown again. OK can be enabled only on this path,
            // so a name that was sent never leaves the flag set.
            m_cleaningShown = false;
            // An empty text passes the comparison, but it is not a name to send.
            FrameEnable(ok, length != 0);
            return;
        }
        FrameEnable(ok, 0);
        wchar literal[FRIEND_NAME_CHARS];
        TextCopyLiteral(literal, typed, FRIEND_NAME_CHARS);
        if (failures) {
            // While a refusal is already on display, further typing leaves it alone and does not
            // set the text and invalidate the size again at each key.
            if (m_cleaningShown && FrameIsShown(error)) return;
            m_cleaningShown = true;
            ShowError(TextFormat(GM_FRIENDS_TEXT_RENAME_REFUSED, TEXT_PARAM_STR1, literal));
        } else {
            m_cleaningShown = false;
            ShowError(TextFormat(GM_FRIENDS_TEXT_RENAME_FILTERED, TEXT_PARAM_STR1, literal));
        }
    }

    uint8_t m_key[FRIEND_ID_BYTES] = {};
    bool m_cleaningShown = false;
};

int32_t GmFriendsRenameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmFriendsRename>::Proc(hdr, msg, result);
}

// ---- Group

class GmFriendsGroup : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The creation parameter is the group number itself and not a pointer to a structure, as
        // it is for the rows.
        m_group = (uint32_t) * (const uintptr_t*)record;
        ASSERT(m_group < GM_FRIENDS_GROUPS);
        const GmFriendsGroupRow& row = s_friendsGroups[m_group];
        const uint32_t header = FrameCreate(frameId, 0, GM_FRIENDS_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                            (uintptr_t)TextGet(row.caption), nullptr);
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Expanded(), nullptr);
        if (row.editChild) {
            const uint32_t edit = FrameCreate(frameId, 0, row.editChild, UiCtlGameEditProc, 0, nullptr);
            CtlEditSetMaxChars(edit, FRIEND_NAME_CHARS);
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_PROMPT, (uintptr_t)TextGet(row.prompt), nullptr);
        }
        const uint32_t rows = FrameCreate(frameId, 0, GM_FRIENDS_GROUP_CHILD_ROWS, CtlFrameListProc, 0, nullptr);
        // Set before the list sends any entries, so rows are sorted from the first one on.
        CtlFrameListSetSortHandler(rows, GmFriendsSortByName);
        Update();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t rows = FrameGetChild(frameId, GM_FRIENDS_GROUP_CHILD_ROWS);
        switch (hdr->msgId) {
        case GM_FRIENDS_GROUP_MSG_ADD: {
            const GmFriendsRowCreate create = {m_group, (const FriendRecord*)msg};
            CtlFrameListAddItem(rows, 0, create.record->id, GmFriendsRowProc, (uintptr_t)&create);
            break;
        }
        case GM_FRIENDS_GROUP_MSG_REMOVE:
            // The list sends a removal to all its groups without knowing which one holds the row,
            // so an id that is missing here is normal.
            if (CtlFrameListGetItemFrameId(rows, (uint32_t)msg)) CtlFrameListRemoveItem(rows, (uint32_t)msg);
            break;
        case GM_FRIENDS_GROUP_MSG_ENABLE:
            if (const uint32_t edit = Edit()) FrameEnable(edit, msg != 0);
            break;
        case GM_FRIENDS_GROUP_MSG_FINISH:
            if (const uint32_t edit = Edit()) {
                // The finish message reaches every group after any answer. Only a group that waits
                // for one reacts; otherwise a name still being typed would be wiped when some
                // other entry changes.
                if (!m_pending) break;
                m_pending = false;
                FrameEnable(edit, 1);
                // After a success the edit is emptied and gives up the focus. After a failure the
                // typed name stays, ready to be corrected and sent again.
                if (msg) {
                    CtlEditSetText(edit, u"");
                    if (FrameGetKeyFocus() == edit) FrameSetKeyFocus(0);
                }
            }
            break;
        default:
            return false;
        }
        Update();
        return true;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_FRIENDS_GROUP_CHILD_HEADER && notify.notifyId == 7) {
            // One bit per group: closing group 2 when all five are open turns 0x1F into 0x1B. The
            // other groups keep their state.
            s_friendsExpanded = notify.wparam ? s_friendsExpanded | (1u << m_group) : s_friendsExpanded & ~(1u << m_group);
            return Update();
        }
        if (notify.childCode == GM_FRIENDS_GROUP_CHILD_ROWS && notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The row's notification travels inside the row list's own: the inner child code is
            // the entry's id and the inner wparam is the action.
            const FrameNotifyRecord& item = *(const FrameNotifyRecord*)notify.wparam;
            if (item.notifyId == 7) Act((uint32_t)item.wparam, item.childCode);
            return;
        }
        if (notify.childCode == GM_FRIENDS_GROUP_CHILD_RENAME && notify.notifyId == FRAME_NOTIFY_DESTROYING)
            return Update();
        const uint32_t edit = Edit();
        if (!edit || notify.childCode != s_friendsGroups[m_group].editChild) return;
        if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER) Submit(edit);
        // Escape empties the edit and releases the focus; Tab releases the focus but keeps the
        // text.
        if (notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE) CtlEditSetText(edit, u"");
        if ((notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE || notify.notifyId == CTL_EDIT_NOTIFY_TAB) &&
            FrameGetKeyFocus() == edit)
            FrameSetKeyFocus(0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        GmFriendsStack(frameId, Order(), layout.width, layout.height);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        float height = 0;
        // Counts the same children that GmFriendsStack places, with the same skipping of missing
        // and hidden ones, so the measured height is the height the layout uses.
        for (uint32_t code : Order()) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (child && FrameIsShown(child)) height += GmFriendsMeasured(child, measure.width).y;
        }
        *measure.result = {measure.width, height};
    }

private:
    // From top to bottom. Both edit codes are listed although a group has one edit at most;
    // callers skip a code that has no child.
    std::vector<uint32_t> Order() const {
        return {GM_FRIENDS_GROUP_CHILD_HEADER, GM_FRIENDS_GROUP_CHILD_EDIT_FRIEND, GM_FRIENDS_GROUP_CHILD_EDIT_IGNORED,
                GM_FRIENDS_GROUP_CHILD_ROWS, GM_FRIENDS_GROUP_CHILD_RENAME};
    }
    bool Expanded() const { return (s_friendsExpanded >> m_group) & 1; }
    uint32_t Edit() const {
        const uint32_t code = s_friendsGroups[m_group].editChild;
        return code ? FrameGetChild(frameId, code) : 0;
    }

    // The header always; the other items while enabled and the group expanded; the group itself while it has
    // rows or an enabled add edit.
    void Update() {
        const uint32_t rows = FrameGetChild(frameId, GM_FRIENDS_GROUP_CHILD_ROWS);
        const uint32_t edit = Edit();
        // Submit disables the edit while it waits, so the pending flag has to count as well, or
        // the edit would vanish between the request and its answer.
        const bool editOn = edit && (FrameIsEnabled(edit) || m_pending);
        for (uint32_t code : Order()) {
            if (code == GM_FRIENDS_GROUP_CHILD_HEADER) continue;
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameShow(child, Expanded() && (child != edit || editOn));
        }
        // An empty group without a usable edit disappears together with its header. Collapsing
        // does not count: a closed group that has rows still shows its header.
        const bool shown = !CtlFrameListIsEmpty(rows) || editOn;
        const uint32_t page = FrameGetParent(frameId), code = GM_FRIENDS_ITEM_GROUP_FIRST + m_group;
        // Why the check: while the list makes the group it is not yet one of the list's items.
        if (page && FrameGetChild(page, code) == frameId)
            CtlFrameListShowItem(page, code, shown);
        else
            FrameShow(frameId, shown);
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // An add edit's name: an entry of that name moves to the group's category, else a new one is asked for.
    void Submit(uint32_t edit) {
        if (!CtlEditGetTextLength(edit)) return;
        wchar name[FRIEND_NAME_CHARS];
        CtlEditGetText(edit, FRIEND_NAME_CHARS, name);
        GmNameNormalize(name);
        // Why: a name of blanks alone normalises to nothing, which the friend module refuses to add.
        if (!name[0]) {
            LogMsg(LOG_ERROR, "GmFriendsGroupProc: a name to add that is empty once normalised is dropped");
            return;
        }
        // Set before the friend module is called, so an answer that came during the call would
        // already find the group waiting.
        m_pending = true;
        FrameEnable(edit, 0);
        const uint32_t category = s_friendsGroups[m_group].category;
        // A known name is moved and not added a second time: typing a friend's name into the
        // ignore edit takes that entry out of the friend groups. The list's finish message ends
        // the wait in both cases.
        if (const FriendRecord* entry = FriendFindByName(name))
            FriendSetCategory(entry->id, category);
        else
            FriendAdd(name, name, category);
    }

    void Act(uint32_t action, uint32_t id) {
        // The row may still be on screen after its entry has gone; its clicks are then dropped.
        const FriendRecord* entry = GmFriendsFind(id);
        if (!entry) return;
        // Moves and removals touch no row here. The rows follow when the friend module's message
        // reaches the list, which keeps the display and the module's data in step.
        switch (action) {
        case 0: FrameBroadcastMsg(UI_MSG_GAME_092, (uintptr_t)entry->characterName, nullptr); break;
        case 1: FriendSetCategory(id, FRIEND_CATEGORY_FRIEND); break;
        case 2:
        case 4: FriendRemove(id); break;
        case 3: FriendSetCategory(id, FRIEND_CATEGORY_IGNORED); break;
        case 5:
            // All rename dialogs of a group use the same child code, so an open one is closed
            // before the next is made, and its unsent text is lost.
            if (const uint32_t old = FrameGetChild(frameId, GM_FRIENDS_GROUP_CHILD_RENAME)) FrameDestroy(old);
            FrameCreate(frameId, 0, GM_FRIENDS_GROUP_CHILD_RENAME, GmFriendsRenameProc, (uintptr_t)entry, nullptr);
            Update();
            break;
        default: break;
        }
    }

    uint32_t m_group = 0;
    bool m_pending = false; // a name was submitted; the friend module has not answered yet
};

int32_t GmFriendsGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmFriendsGroup>::Proc(hdr, msg, result);
}

// ---- Own status

class GmFriendsStatus : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const wchar* player = s_friendsCalls.playerName();
        wchar name[FRIEND_NAME_CHARS] = {};
        TextCopyLiteral(name, player, FRIEND_NAME_CHARS);
        const uint32_t label = FrameCreate(frameId, 0, GM_FRIENDS_STATUS_CHILD_NAME, CtlTextProc,
                                           (uintptr_t)TextFormat(2729, TEXT_PARAM_STR1, name), u"CharName");
        CtlTextSetColor(label, FRIENDS_COLOUR_OWN);
        FrameSetTextStyle(label, FRIENDS_OWN_TEXT_STYLE);
        FrameCreate(frameId, 0, GM_FRIENDS_STATUS_CHILD_LABEL, CtlTextProc, (uintptr_t)TextGet(FRIENDS_TEXT_STATUS_LABEL),
                    u"StatusLabel");
        const uint32_t list = FrameCreate(frameId, 0, GM_FRIENDS_STATUS_CHILD_LIST, CtlDropListProc, 0, u"StatusList");
        // Items are added in display order, each with its status as the value: the first item
        // carries 1, the last carries 0.
        for (uint32_t item = 0; item < FRIEND_STATUSES; ++item)
            CtlDropListAddItem(list, TextGet(s_friendsStatusCaptions[item]), GmFriendsItemToStatus(item));
        const uint32_t status = FriendGetPlayerStatus();
        // A status outside the table selects nothing, as the mapping would otherwise turn it into
        // item 0.
        if (status < FRIEND_STATUSES) CtlDropListSetSelection(list, (int32_t)GmFriendsStatusToItem(status));
        // Applied last, when the named children already exist.
        FrameApplyForm(frameId, u"FriendsListStatus");
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // The notification carries the item's position and not its value, so it has to be mapped:
        // choosing item 1 sets status 3.
        if (notify.childCode == GM_FRIENDS_STATUS_CHILD_LIST && notify.notifyId == CTL_DROPLIST_NOTIFY_SELECTED &&
            notify.wparam < FRIEND_STATUSES)
            FriendSetPlayerStatus(GmFriendsItemToStatus((uint32_t)notify.wparam));
    }
};

int32_t GmFriendsStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmFriendsStatus>::Proc(hdr, msg, result);
}

// ---- List

class GmFriendsListFrame : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameCreate(frameId, FRIENDS_VIEW_STYLE, GM_FRIENDS_LIST_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        const uint32_t list = Page();
        CtlFrameListAddItem(list, 0, GM_FRIENDS_ITEM_STATUS, GmFriendsStatusProc, 0);
        for (uint32_t group = 0; group < GM_FRIENDS_GROUPS; ++group)
            CtlFrameListAddItem(list, 0, GM_FRIENDS_ITEM_GROUP_FIRST + group, GmFriendsGroupProc, group);
        // The iterator is left on the id that was found, so it has to be raised by one; without
        // that the same entry would come back forever.
        uint32_t id = 0;
        while (const FriendRecord* record = FriendGetNext(&id)) {
            Add(record);
            ++id;
        }
        for (uint32_t msgId : {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_FAILED, UI_MSG_FRIEND_REMOVED, UI_MSG_FRIEND_CHANGED})
            FrameSubscribeMsg(frameId, msgId);
        UpdateLimits();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_FRIEND_ADDED:
            // A message without its record is logged and changes no row, but still runs Finish, so
            // a waiting edit is not left disabled.
            if (const FriendUiAdded* r = Record<FriendUiAdded>(msg, hdr->msgId)) Add(r->record);
            return Finish(true);
        case UI_MSG_FRIEND_FAILED: return Finish(false);
        case UI_MSG_FRIEND_REMOVED:
            if (const FriendUiRemoved* r = Record<FriendUiRemoved>(msg, hdr->msgId)) RemoveEverywhere(r->id);
            return Finish(true);
        case UI_MSG_FRIEND_CHANGED:
            if (const FriendUiChanged* r = Record<FriendUiChanged>(msg, hdr->msgId)) {
                if (r->record) {
                    // A change may have moved the entry to another group, and the record holds
                    // just the new category and status. The row is therefore removed wherever it
                    // is before it is added where it now belongs, also when only its texts
                    // changed.
                    RemoveEverywhere(r->record->id);
                    Add(r->record);
                }
            }
            return Finish(true);
        default: return false;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t view = FrameGetChild(frameId, GM_FRIENDS_LIST_CHILD_VIEW))
            FrameSetRect(view, {0, 0}, {layout.width, layout.height});
    }

private:
    template <typename T> static const T* Record(uintptr_t msg, uint32_t msgId) {
        if (!msg) LogMsg(LOG_ERROR, "GmFriendsListProc: message 0x%x without its record is dropped", msgId);
        return (const T*)msg;
    }
    uint32_t Page() const {
        uint32_t page = 0;
        // The view owns the frame list that holds the items, so it is asked for its page; the
        // result stays 0 if it does not answer.
        FrameSendMsg(FrameGetChild(frameId, GM_FRIENDS_LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, &page);
        return page;
    }
    uint32_t Group(uint32_t group) const { return CtlFrameListGetItemFrameId(Page(), GM_FRIENDS_ITEM_GROUP_FIRST + group); }
    void Add(const FriendRecord* record) {
        // A null record and an unknown category both give the number past the last group, and the
        // entry is then not shown.
        const uint32_t group = record ? GmFriendsGroupOf(record->category, record->status) : GM_FRIENDS_GROUPS;
        if (group < GM_FRIENDS_GROUPS) FrameSendMsg(Group(group), GM_FRIENDS_GROUP_MSG_ADD, (uintptr_t)record, nullptr);
    }
    void RemoveEverywhere(uint32_t id) {
        for (uint32_t group = 0; group < GM_FRIENDS_GROUPS; ++group)
            FrameSendMsg(Group(group), GM_FRIENDS_GROUP_MSG_REMOVE, id, nullptr);
    }
    // The submitted adds end, then the limits decide which add edits stay enabled.
    bool Finish(bool success) {
        for (uint32_t group = 0; group < GM_FRIENDS_GROUPS; ++group)
            FrameSendMsg(Group(group), GM_FRIENDS_GROUP_MSG_FINISH, success, nullptr);
        // Must follow the finish messages: these enable a waiting edit again, and the limit then
        // disables it if the added entry filled the category.
        UpdateLimits();
        return true;
    }
    void UpdateLimits() {
        // The count is per category, so it covers groups 0 and 1 together: friends shown in the
        // second group use up the limit too. Reaching it exactly already disables the edit.
        FrameSendMsg(Group(0), GM_FRIENDS_GROUP_MSG_ENABLE,
                     FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < GM_FRIENDS_FRIEND_LIMIT, nullptr);
        FrameSendMsg(Group(2), GM_FRIENDS_GROUP_MSG_ENABLE,
                     FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < GM_FRIENDS_IGNORED_LIMIT, nullptr);
    }
};

// ---- Dialog

class GmFriendsDialog : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        ASSERT(s_friendsInstances == 0);
        ++s_friendsInstances;
        Build(s_friendsCalls.accountReady() != 0);
        FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    }
    void OnDestroy() override { --s_friendsInstances; }
    void OnFrameNet(uintptr_t record) override {
        const FrameMsgPosted* posted = (const FrameMsgPosted*)record;
        if (!posted || posted->type != FRIENDS_POSTED_LOGIN) return;
        // A record too short for its first word says nothing about the login, so whatever is
        // showing stays.
        if (posted->bytes < 4 || !posted->data) {
            LogMsg(LOG_ERROR, "GmFriendsDialogProc: a login record of %u bytes is too short; the list stays", posted ? posted->bytes : 0);
            return;
        }
        uint32_t ready;
        // Copied bytewise, because nothing here says that the posted data is aligned for a 32-bit
        // read.
        memcpy(&ready, posted->data, 4);
        Build(ready != 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        for (uint32_t code : {GM_FRIENDS_CHILD_LIST, GM_FRIENDS_CHILD_REAUTH})
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameSetRect(child, {0, 0}, {layout.width, layout.height});
    }

private:
    void Build(bool ready) {
        // Destroys whichever child exists before making the new one, even if it is of the same
        // kind. A repeated login record therefore gives a fresh list, and text typed into the old
        // one is lost.
        for (uint32_t code : {GM_FRIENDS_CHILD_LIST, GM_FRIENDS_CHILD_REAUTH})
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameDestroy(child);
        if (ready)
            FrameCreate(frameId, 0, GM_FRIENDS_CHILD_LIST, GmFriendsListProc, 0, nullptr);
        else
            FrameCreate(frameId, 0, GM_FRIENDS_CHILD_REAUTH, UiReauthProc, 0, nullptr);
        FrameInvalidateLayout(frameId);
    }
};

} // namespace

// Status matters for friends alone: status 2 gives group 0, while 0 or a number past the table
// gives group 1. An unknown category gives GM_FRIENDS_GROUPS, which is no valid index, so callers
// must test for it.
uint32_t GmFriendsGroupOf(uint32_t category, uint32_t status) {
    switch (category) {
    case FRIEND_CATEGORY_FRIEND: return status == 0 || status >= FRIEND_STATUSES ? 1 : 0;
    case FRIEND_CATEGORY_IGNORED: return 2;
    case FRIEND_CATEGORY_LOCAL: return 3;
    case FRIEND_CATEGORY_PARTNER: return 4;
    default: return GM_FRIENDS_GROUPS;
    }
}

// The inverse of GmFriendsItemToStatus: status 3 gives item 1, and item 1 gives status 3 again.
// Both tables and the captions have to change together.
uint32_t GmFriendsStatusToItem(uint32_t status) {
    static const uint32_t s_items[FRIEND_STATUSES] = {3, 0, 2, 1};
    return status < FRIEND_STATUSES ? s_items[status] : 0;
}

uint32_t GmFriendsItemToStatus(uint32_t item) {
    // Out-of-range input gives 0 in both directions, but those zeros do not match: item 0 is
    // status 1, while status 0 is item 3.
    static const uint32_t s_statuses[FRIEND_STATUSES] = {1, 3, 2, 0};
    return item < FRIEND_STATUSES ? s_statuses[item] : 0;
}

int32_t GmFriendsDialogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmFriendsDialog>::Proc(hdr, msg, result);
}

int32_t GmFriendsListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmFriendsListFrame>::Proc(hdr, msg, result);
}

void GmFriendsSetCallsForTest(const GmFriendsCalls* calls) {
    // The defaults come back first, so null restores them all, a null member keeps its real call
    // and nothing remains from an earlier replacement.
    s_friendsCalls = {GmFriendsCallReady, GmFriendsCallPlayerName, GcGetCurrentTerritory, GmFriendsCallMapNameText};
    if (!calls) return;
    if (calls->accountReady) s_friendsCalls.accountReady = calls->accountReady;
    if (calls->playerName) s_friendsCalls.playerName = calls->playerName;
    if (calls->territory) s_friendsCalls.territory = calls->territory;
    if (calls->mapNameText) s_friendsCalls.mapNameText = calls->mapNameText;
}
