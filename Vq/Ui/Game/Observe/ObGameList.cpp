// ObGameList.cpp: the observer window's game list, its categories and entries (ObGameList.h).
#include "Vq/Ui/Game/Observe/ObGameList.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/Observe/ObGame.h"
#include "Vq/Ui/Game/Observe/ObGameCard.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Groups observable games into collapsible categories and keeps one game selected across them. An
// added game goes from the list to its category, created on demand, and from there into an entry
// that keeps just the key and the running time. A click travels the other way: the entry notifies
// its category, which marks the entry, has the list clear the other categories and then reports
// the key; the list passes it to the card and to the window. Module lists of the live handlers let
// the sort functions and the state getters get from a frame id to its object. The entries also
// share one image list, tied to the first and last of them.
constexpr uint32_t OL_TITLE_SELECTED = 0xffffeab8, OL_TITLE = 0xfff0f0f0;
// Message numbers have meaning only for the frame that receives them: 85 deselects an entry,
// clears the selection of a category and adds a game to the list.
constexpr uint32_t OL_ENTRY_MSG_DESELECT = 85, OL_ENTRY_MSG_SELECT = 86;
constexpr uint32_t OL_ENTRY_NOTIFY_PRESS = 8, OL_ENTRY_NOTIFY_DOUBLE = 9;
// These share one switch with OB_CATEGORY_MSG_NAME, which is 90, so a new message must avoid that
// number too.
enum : uint32_t {
    OL_CAT_MSG_CLEAR_SELECTION = 85,
    OL_CAT_MSG_ADD = 87,
    OL_CAT_MSG_KEYS = 88,
    OL_CAT_MSG_IS_EMPTY = 89,
    OL_CAT_MSG_REMOVE = 92,
    OL_CAT_MSG_SELECT_FIRST = 93,
};
// The values overlap with those of the entries, the header and the list's own notifications to the
// window; a receiver must check which child sent one before it reads the number.
enum : uint32_t {
    OL_CAT_NOTIFY_DESELECT_OTHERS = 8,
    OL_CAT_NOTIFY_DOUBLE = 9,
    OL_CAT_NOTIFY_EXPANDED = 10,
    OL_CAT_NOTIFY_RESORT = 11,
    OL_CAT_NOTIFY_SELECTED = 12,
};
enum : uint32_t { OL_CAT_CHILD_HEADER = 0, OL_CAT_CHILD_ENTRIES = 1 };
// Layout: a category's header on top, its entries below; the list's card at the bottom, 8 units below the
// categories, which take the rest.
constexpr uint32_t OL_CAT_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
constexpr uint32_t OL_CARD_PLACE = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
constexpr uint32_t OL_VIEW_PLACE = FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y;
constexpr float OL_CARD_GAP = 8;
enum : uint32_t { OL_ENTRY_CHILD_ICON = 0, OL_ENTRY_CHILD_SELECT = 1, OL_ENTRY_CHILD_EVENT = 2, OL_ENTRY_CHILD_TITLE = 3 };
// The entries' shared icons: 24 x 24 images of one 256 x 128 art file.
constexpr uint32_t OL_ICON_ART = 158156, OL_ICON_SIDE = 24, OL_ICON_ART_WIDTH = 256, OL_ICON_ART_HEIGHT = 128;
// Whole icons only: 256 / 24 gives 10 columns and 128 / 24 gives 5 rows, so 50 icons, numbered 0
// to 49. The integer division drops the strips left over at the edges.
constexpr unsigned OL_ICON_COUNT = (OL_ICON_ART_WIDTH / OL_ICON_SIDE) * (OL_ICON_ART_HEIGHT / OL_ICON_SIDE);
constexpr unsigned OL_ICON_FORMAT = 2;
constexpr uint32_t OL_ICON_OP = 7, OL_ICON_FLAGS = 18;

// Why a module value: category 9 has no preference; its collapsed state lasts while its window does.
bool s_category9Collapsed = false;

// ---- Entry

class ObGameEntry;
// Not owned. Besides the lookup by frame, its being empty tells when the shared icons are to be
// made or closed.
std::vector<ObGameEntry*> s_entries;
// Made with the first entry, closed with the last.
HFrameImageList s_entryIcons = nullptr;

// The icon of a game's entry (OB_ICON_NONE for none), from its event or its mission's type and icon class.
uint32_t OlEntryIcon(const MissionCliObserveData& game) {
    // Both stay 0 for a mission number past the table, which must not be used as an index.
    uint32_t type = 0, iconClass = 0;
    if (game.value2 < MISSIONS) {
        const ConstMissionClientData& mission = ConstMissionGetClientData(game.value2);
        type = mission.type;
        iconClass = mission.value112;
    } else {
        LogMsg(LOG_ERROR, "ObGameEntry: game %u names mission %u past the table; its icon by its event only",
               game.gameKey, game.value2);
    }
    return ObGameEntryIcon(game.value5, game.value2, type, iconClass);
}

// One game's row: an optional icon, a hidden selection mark, an event line for special events and
// the title. It decides nothing about selection; it reports clicks with its key and changes its
// look when the category tells it to.
class ObGameEntry : public UiCtlHandler {
public:
    void OnDestroy() override {
        // The entry leaves the list before the test, so the last one to go finds it empty and
        // closes the icons. Clearing the handle afterwards lets the next first entry make them
        // again.
        std::erase(s_entries, this);
        if (s_entries.empty()) {
            HandleCloseIfValid(s_entryIcons);
            s_entryIcons = nullptr;
        }
    }
    void OnCreate(uintptr_t record) override {
        // Must come before the entry adds itself, or the list would not be empty. If the creation
        // yields null, later entries do not try again while one is alive; they go without icons.
        if (s_entries.empty() && !s_entryIcons)
            s_entryIcons = FrameImageListCreate(OL_ICON_FORMAT, OL_ICON_OP, OL_ICON_FLAGS, {OL_ICON_SIDE, OL_ICON_SIDE},
                                                {OL_ICON_ART_WIDTH, OL_ICON_ART_HEIGHT}, UiArtPath(OL_ICON_ART).text,
                                                OL_ICON_COUNT);
        s_entries.push_back(this);
        // The record's first word holds the creation parameter, here the game's address. It is
        // read during creation only; the entry stores no pointer to the table's record.
        const MissionCliObserveData* game = (const MissionCliObserveData*)*(const uintptr_t*)record;
        if (!game) return;
        m_key = game->gameKey;
        m_minutes = game->minutes;
        const uint32_t event = game->value5;
        const uint32_t icon = OlEntryIcon(*game);
        // The bound keeps an icon number inside the image: 49 is drawn, 50 is not.
        if (icon != OB_ICON_NONE && icon < OL_ICON_COUNT && s_entryIcons) {
            const CtlImageListDesc desc = {s_entryIcons, (int32_t)icon};
            FrameCreate(frameId, 0, OL_ENTRY_CHILD_ICON, CtlImageListProc, (uintptr_t)&desc, u"Icon");
        }
        // Created hidden and without a procedure of its own; OL_ENTRY_MSG_SELECT shows it and
        // OL_ENTRY_MSG_DESELECT hides it.
        FrameShow(FrameCreate(frameId, 0, OL_ENTRY_CHILD_SELECT, nullptr, 0, u"Select"), 0);
        FrameSetDepthLayer(FrameGetChild(frameId, OL_ENTRY_CHILD_SELECT), -2);
        // Events 1 to 24 get a second text line. The same range picks the title's style and the
        // form below, so the three tests must change together.
        if (event >= 1 && event <= 24) {
            const uint32_t text =
                FrameCreate(frameId, 0xa0000, OL_ENTRY_CHILD_EVENT, CtlTextProc, 0, u"TxtEvent");
            FrameSetTextStyle(text, 7);
            if (const uint32_t name = ObserveEventNameGet(event)) CtlTextSetText(text, TextGet(name));
        }
        const uint32_t title = FrameCreate(frameId, event >= 1 && event <= 24 ? 0xa0000 : 0x20000,
                                           OL_ENTRY_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
        bool second = false;
        // The call picks the wording by the number of teams and tells through second whether the
        // title takes the other team's name as well.
        const uint32_t textId = ObGameTitleText(game->teamCount, &second);
        const wchar* one = game->teams[0].name ? game->teams[0].name : u"";
        if (textId == OB_TEXT_TITLE_NONE) {
            CtlTextSetText(title, TextGet(textId));
        } else if (second) {
            CtlTextSetText(title, TextFormat(textId, TEXT_PARAM_STR1, one, TEXT_PARAM_STR1 + 1,
                                             game->teams[1].name ? game->teams[1].name : u""));
        } else {
            // Stands in for the missing second team. It goes in as a segment parameter, unlike a
            // team's name, which goes in as a string parameter, and the array has to live until
            // TextFormat has read it.
            TArray<wchar> none;
            TextGetInto(&none, OB_TEXT_NO_TEAM);
            CtlTextSetText(title,
                           TextFormat(textId, TEXT_PARAM_STR1, one, TEXT_PARAM_SEGMENT1 + 1, none.Ptr()));
        }
        CtlTextSetColor(title, OL_TITLE);
        FrameApplyForm(frameId, event >= 1 && event <= 24 ? u"ObGameEntry-SpecialEvent" : u"ObGameEntry");
    }
    // Reacts to button 0 going down and ignores the rest. A double click sends the press first and
    // then the double, so the game is selected by the time the double click is reported.
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0 || !mouse.buttonState) return;
        FrameNotify(frameId, OL_ENTRY_NOTIFY_PRESS, m_key, 0);
        if (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK) FrameNotify(frameId, OL_ENTRY_NOTIFY_DOUBLE, m_key, 0);
    }
    // Changes the look only and sends no notification, so a selection made by the list does not
    // come back as a click.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t*) {
        if (hdr->msgId != OL_ENTRY_MSG_SELECT && hdr->msgId != OL_ENTRY_MSG_DESELECT) return false;
        const bool on = hdr->msgId == OL_ENTRY_MSG_SELECT;
        CtlTextSetColor(FrameGetChild(frameId, OL_ENTRY_CHILD_TITLE), on ? OL_TITLE_SELECTED : OL_TITLE);
        FrameShow(FrameGetChild(frameId, OL_ENTRY_CHILD_SELECT), on);
        return true;
    }

    uint32_t m_minutes = 0;

private:
    uint32_t m_key = 0;
};

// The running time of the game an entry frame shows, as the table gave it.
uint32_t OlMinutes(uint32_t entry) {
    for (const ObGameEntry* e : s_entries)
        if (e->frameId == entry) return e->m_minutes;
    return 0;
}

// Entries by running time, the newest first.
uint32_t OlEntryCompare(uint32_t a, uint32_t b) {
    // A result of 1 places a after b. With a at 12 minutes and b at 5, 5 < 12 gives 1 and the
    // newer b goes first; equal times give 0.
    return OlMinutes(b) < OlMinutes(a) ? 1 : 0;
}

// ---- Category

struct OlCategoryCreate {
    // Lives on the stack of the list's add handler, and its name points into a local array there,
    // so a category must finish with both while it is being created.
    uint32_t category;
    const wchar* name; // coded
};

class ObGameCategory;
std::vector<ObGameCategory*> s_categories;

// A header with a list of entries below it. It remembers which of its entries is selected and
// whether it is expanded, and turns what its children report into notifications that the list
// understands.
class ObGameCategory : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        s_categories.push_back(this);
        const OlCategoryCreate* create = (const OlCategoryCreate*)*(const uintptr_t*)record;
        // Without a creation record the category keeps the number 13 from its initializer.
        if (create) m_category = create->category;
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        FrameCreate(frameId, 0x300, OL_CAT_CHILD_HEADER, UiCtlGroupHeaderProc,
                    (uintptr_t)(create && create->name ? create->name : TextGet(OB_TEXT_TITLE_NONE)),
                    nullptr);
        const uint32_t entries = FrameCreate(frameId, 0, OL_CAT_CHILD_ENTRIES, CtlFrameListProc, 0, nullptr);
        FrameSetMouseMask(entries, 0, 0xFFFFFFFF);
        // Set before the first entry can be added, so that entries are ordered from the start.
        CtlFrameListSetSortHandler(entries, OlEntryCompare);
        const uint32_t pref = ObGameCategoryPref(m_category);
        // The preference holds the collapsed state, so it is inverted: a set flag starts the
        // category closed. Without a preference a category starts open, except category 9 when it
        // was left collapsed.
        m_expanded = pref != OB_PREF_NONE ? !PrGetFlag(pref) : !(m_category == 9 && s_category9Collapsed);
        FrameSendMsg(Child(OL_CAT_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, m_expanded, nullptr);
        FrameShow(entries, m_expanded);
    }
    void OnDestroy() override { std::erase(s_categories, this); }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The header takes its height out of these margins first, and the entries get what
        // remains. Hidden entries are not placed at all.
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(Child(OL_CAT_CHILD_HEADER), OL_CAT_PLACE, &margins, nullptr);
        const uint32_t entries = Child(OL_CAT_CHILD_ENTRIES);
        if (FrameIsShown(entries)) FrameMarginsPlace(entries, OL_CAT_PLACE, &margins, nullptr);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // Notification 7 of the header carries the new open state in wparam; zero means collapsed.
        if (n.childCode == OL_CAT_CHILD_HEADER && n.notifyId == 7) {
            SetExpanded(n.wparam != 0);
            FrameNotify(frameId, OL_CAT_NOTIFY_EXPANDED, m_expanded, 0);
        } else if (n.childCode == OL_CAT_CHILD_HEADER && n.notifyId == 8) {
            // The name is decoded now: the category takes its place among those of its number.
            FrameNotify(frameId, OL_CAT_NOTIFY_RESORT, 0, 0);
        } else if (n.childCode == OL_CAT_CHILD_ENTRIES && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM &&
                   n.wparam) {
            // The frame list wraps an entry's notification: the outer record names the list as the
            // sender, and its wparam points to the entry's own record, whose wparam is the game
            // key.
            const FrameNotifyRecord& item = *(const FrameNotifyRecord*)n.wparam;
            if (item.notifyId == OL_ENTRY_NOTIFY_DOUBLE) {
                FrameNotify(frameId, OL_CAT_NOTIFY_DOUBLE, item.wparam, 0);
            } else if (item.notifyId == OL_ENTRY_NOTIFY_PRESS) {
                // The frame id is copied because a handler of the notification below may destroy
                // this category. After it only the copy is used, and the second notification is
                // sent only if the frame still exists.
                const uint32_t self = frameId;
                // The own entry is marked before the others are cleared; the list leaves out the
                // sending category, so this mark survives.
                Select((uint32_t)item.wparam);
                FrameNotify(self, OL_CAT_NOTIFY_DESELECT_OTHERS, 0, 0);
                if (FrameIsValid(self)) FrameNotify(self, OL_CAT_NOTIFY_SELECTED, item.wparam, 0);
            }
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        const uint32_t entries = Child(OL_CAT_CHILD_ENTRIES);
        switch (hdr->msgId) {
        case OL_CAT_MSG_CLEAR_SELECTION:
            Select(0);
            return true;
        case OL_CAT_MSG_ADD: {
            const MissionCliObserveData* game = (const MissionCliObserveData*)msg;
            // A key that is already listed is left alone: its entry is neither doubled nor
            // refreshed.
            if (game && !CtlFrameListGetItemFrameId(entries, game->gameKey))
                CtlFrameListAddItem(entries, 0, game->gameKey, ObGameEntryProc, (uintptr_t)game);
            return true;
        }
        case OL_CAT_MSG_KEYS: {
            const ObGameListKeys* keys = (const ObGameListKeys*)msg;
            if (!keys || !keys->keys) return true;
            // Mode 1 passes over expanded categories and mode 2 collapsed ones. Mode 3 meets
            // neither test, so the keys are appended whatever the state. A category passed over
            // still answers true, as the message was handled.
            if ((keys->mode == OB_LIST_KEYS_COLLAPSED && m_expanded) ||
                (keys->mode == OB_LIST_KEYS_EXPANDED && !m_expanded))
                return true;
            for (uint32_t item = FrameGetRelated(entries, FRAME_REL_CHILD_FIRST, 0); item;
                 item = FrameGetRelated(entries, FRAME_REL_CHILD_NEXT, item))
                keys->keys->push_back(FrameGetChildCode(item));
            // An entry's child code is its game key, because the key was the item code when it was
            // added.
            return true;
        }
        case OB_CATEGORY_MSG_NAME:
            if (result)
                FrameSendMsg(Child(OL_CAT_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_GET_NAME, (uintptr_t)result,
                             nullptr);
            return true;
        case OL_CAT_MSG_IS_EMPTY:
            if (result) *(uint32_t*)result = CtlFrameListIsEmpty(entries);
            return true;
        case OL_CAT_MSG_REMOVE:
            if (CtlFrameListGetItemFrameId(entries, (uint32_t)msg)) {
                // Forgotten without a notification; the list compares the removed key with its own
                // selection and tells the window itself.
                if (m_selected == (uint32_t)msg) m_selected = 0;
                CtlFrameListRemoveItem(entries, (uint32_t)msg);
            }
            return true;
        case OL_CAT_MSG_SELECT_FIRST: {
            // Stays 0 for an empty category, and Select(0) then just clears the selection. The
            // list reports the result, since nothing is notified from here.
            uint32_t first = 0;
            if (!CtlFrameListIsEmpty(entries))
                CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_REL_FIRST, 0, nullptr, &first);
            Select(first);
            if (result) *(uint32_t*)result = first;
            return true;
        }
        default:
            return false;
        }
    }

    uint32_t m_category = 13;
    bool m_expanded = true;
    // The selected game's key, 0 for none. The list keeps its own copy of the selection, so both
    // have to be updated on a change.
    uint32_t m_selected = 0;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Moves the mark from the old entry to the new one. Selecting the same key again skips the
    // deselection, and key 0 only removes the old mark. Entries are looked up by key each time, so
    // one that has been removed is simply not found.
    void Select(uint32_t key) {
        const uint32_t entries = Child(OL_CAT_CHILD_ENTRIES);
        if (m_selected && m_selected != key)
            if (const uint32_t old = CtlFrameListGetItemFrameId(entries, m_selected))
                FrameSendMsg(old, OL_ENTRY_MSG_DESELECT, 0, nullptr);
        m_selected = key;
        if (key)
            if (const uint32_t entry = CtlFrameListGetItemFrameId(entries, key))
                FrameSendMsg(entry, OL_ENTRY_MSG_SELECT, 0, nullptr);
    }
    // Stores the state first, inverted because the preference and the module value both mean
    // collapsed, and then shows it. The layout must be redone, since OnLayout places the entries
    // only while they are shown.
    void SetExpanded(bool expanded) {
        m_expanded = expanded;
        const uint32_t pref = ObGameCategoryPref(m_category);
        if (pref != OB_PREF_NONE) PrSetFlag(pref, !expanded);
        if (m_category == 9) s_category9Collapsed = !expanded;
        FrameSendMsg(Child(OL_CAT_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, expanded, nullptr);
        FrameShow(Child(OL_CAT_CHILD_ENTRIES), expanded);
        FrameInvalidateLayout(frameId);
    }
};

ObGameCategory* OlCategoryOf(uint32_t frame) {
    for (ObGameCategory* c : s_categories)
        if (c->frameId == frame) return c;
    return nullptr;
}

// Categories by number, then by name.
uint32_t OlCategoryCompare(uint32_t a, uint32_t b) {
    // A category's child code is its number, so 9 against 3 gives 1 and goes after it. The names
    // are fetched only when the numbers are equal.
    const uint32_t ca = FrameGetChildCode(a), cb = FrameGetChildCode(b);
    if (ca != cb) return ca > cb ? 1 : 0;
    TArray<wchar> na, nb;
    FrameSendMsg(a, OB_CATEGORY_MSG_NAME, 0, &na);
    FrameSendMsg(b, OB_CATEGORY_MSG_NAME, 0, &nb);
    // An array without text gives a null pointer, from which a string must not be built; it counts
    // as an empty name and sorts first. The comparison is by character code, not by the rules of a
    // language.
    const std::u16string sa = na.Ptr() ? na.Ptr() : u"", sb = nb.Ptr() ? nb.Ptr() : u"";
    return sa > sb ? 1 : 0;
}

// ---- List

class ObGameList;
std::vector<ObGameList*> s_lists;

// Owns the selection as the window sees it. It routes games and removals to the categories, keeps
// one category's selection from standing beside another's after a click, and feeds the card.
class ObGameList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        s_lists.push_back(this);
        // The categories are the page of a view that scrolls them vertically.
        const uint32_t view =
            FrameCreate(frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, OB_LIST_CHILD_CATEGORIES, CtlViewProc, 0, nullptr);
        // The view is given a frame list as its page. This has to precede the sort handler,
        // because ObGameListCategories gets the frame list by asking the view for its page.
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameSendMsg(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, nullptr);
        CtlFrameListSetSortHandler(ObGameListCategories(frameId), OlCategoryCompare);
        FrameCreate(frameId, 0, OB_LIST_CHILD_CARD, ObGameCardProc, 0, nullptr);
    }
    void OnDestroy() override { std::erase(s_lists, this); }
    // The card goes when it would take more than half the height; else it sits at the bottom.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        const uint32_t card = FrameGetChild(frameId, OB_LIST_CHILD_CARD);
        MathVec2 size = {0, 0};
        FrameGetPreferredSize(&size, card);
        // At a height of 400 a card of 200 is still shown and one of 201 is hidden. The preferred
        // size is asked for on every layout, so a hidden card returns when the window grows.
        const bool fits = size.y <= layout.height / 2;
        FrameShow(card, fits);
        if (fits) {
            FrameMarginsPlace(card, OL_CARD_PLACE, &margins, nullptr);
            // Placing the card raises y0, the bottom edge of what is left. If that leaves y0 at
            // 150 of 400, the categories get 158 to 400. The minimum matters in a very low window:
            // at a height of 10 with y0 at 5, 13 is cut to 10 and the rectangle does not turn
            // over.
            margins.y0 = std::min(margins.y1, margins.y0 + OL_CARD_GAP);
        }
        FrameMarginsPlace(FrameGetChild(frameId, OB_LIST_CHILD_CATEGORIES), OL_VIEW_PLACE, &margins, nullptr);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != OB_LIST_CHILD_CATEGORIES || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.wparam)
            return;
        // Unwrapped as in the category: the inner record comes from a category frame, whose id is
        // its childId.
        const FrameNotifyRecord& item = *(const FrameNotifyRecord*)n.wparam;
        switch (item.notifyId) {
        case OL_CAT_NOTIFY_EXPANDED:
            FrameNotify(frameId, OB_LIST_NOTIFY_CATEGORY, item.wparam, 0);
            break;
        case OL_CAT_NOTIFY_DOUBLE:
            FrameNotify(frameId, OB_LIST_NOTIFY_DOUBLE_CLICK, item.wparam, 0);
            break;
        case OL_CAT_NOTIFY_DESELECT_OTHERS:
            for (uint32_t c = First(); c; c = Next(c))
                if (c != item.childId) FrameSendMsg(c, OL_CAT_MSG_CLEAR_SELECTION, 0, nullptr);
            break;
        case OL_CAT_NOTIFY_SELECTED:
            Show((uint32_t)item.wparam);
            break;
        case OL_CAT_NOTIFY_RESORT:
            CtlFrameListResortItem(ObGameListCategories(frameId), FrameGetChildCode(item.childId));
            break;
        default:
            break;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        const uint32_t categories = ObGameListCategories(frameId);
        switch (hdr->msgId) {
        case OB_LIST_MSG_ADD: {
            const MissionCliObserveData* game = (const MissionCliObserveData*)msg;
            // Key 0 stands for no selection throughout, so a game with that key could not be
            // selected and is not added.
            if (!game || !game->gameKey) return true;
            const uint32_t category = ObGameGetCategory(game->value4, game->value5);
            uint32_t frame = CtlFrameListGetItemFrameId(categories, category);
            // The category is made with its first game; the removal below takes it away with its
            // last.
            if (!frame) {
                uint32_t eventNumber = 0;
                const uint32_t nameText =
                    ObGameCategoryName(category, game->value4, game->value5, &eventNumber);
                TArray<wchar> name;
                // A nonzero event number is worked into the name; otherwise the text is used as it
                // is. The array must outlive the creation of the category, which is handed its
                // pointer.
                if (eventNumber)
                    TextFormatInto(&name, nameText, TEXT_PARAM_NUM1, eventNumber);
                else
                    TextGetInto(&name, nameText);
                const OlCategoryCreate create = {category, name.Ptr()};
                frame = CtlFrameListAddItem(categories, 0, category, ObGameCategoryProc, (uintptr_t)&create);
            }
            FrameSendMsg(frame, OL_CAT_MSG_ADD, msg, nullptr);
            return true;
        }
        case OB_LIST_MSG_CLEAR:
            CtlFrameListClear(categories);
            return true;
        case OB_LIST_MSG_KEYS:
            for (uint32_t c = First(); c; c = Next(c)) FrameSendMsg(c, OL_CAT_MSG_KEYS, msg, nullptr);
            return true;
        case OB_LIST_MSG_REMOVE: {
            const uint32_t key = (uint32_t)msg;
            // The key does not tell the category, so each one is asked. The next frame is fetched
            // before anything is removed, because an empty category is destroyed here and could
            // not lead on to its neighbour.
            for (uint32_t c = First(); c;) {
                const uint32_t next = Next(c);
                FrameSendMsg(c, OL_CAT_MSG_REMOVE, key, nullptr);
                uint32_t empty = 0;
                FrameSendMsg(c, OL_CAT_MSG_IS_EMPTY, 0, &empty);
                if (empty) CtlFrameListRemoveItem(categories, FrameGetChildCode(c));
                c = next;
            }
            // Losing the selected game empties the card and reports key 0; no other game is chosen
            // in its place. The test for a nonzero key keeps a removal of 0 from passing as a
            // change while nothing is selected.
            if (key && key == m_selected) {
                m_selected = 0;
                FrameSendMsg(FrameGetChild(frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SET_GAME, 0, nullptr);
                FrameNotify(frameId, OB_LIST_NOTIFY_SELECTED, 0, 0);
            }
            return true;
        }
        case OB_LIST_MSG_SELECT_FIRST: {
            uint32_t key = 0;
            // Goes through the categories in their sorted order and stops at the first shown one
            // that returns a key. Hidden categories are passed over; a collapsed one counts, as
            // only its entries are hidden.
            for (uint32_t c = First(); c && !key; c = Next(c))
                if (FrameIsShown(c)) FrameSendMsg(c, OL_CAT_MSG_SELECT_FIRST, 0, &key);
            // When no game is found, the card and the earlier selection stay as they are and the
            // caller receives 0.
            if (key) Show(key);
            if (result) *(uint32_t*)result = key;
            return true;
        }
        default:
            return false;
        }
    }

    uint32_t m_selected = 0;

private:
    uint32_t First() const {
        return FrameGetRelated(ObGameListCategories(frameId), FRAME_REL_CHILD_FIRST, 0);
    }
    uint32_t Next(uint32_t c) const {
        return FrameGetRelated(ObGameListCategories(frameId), FRAME_REL_CHILD_NEXT, c);
    }
    // The key is stored and the card set before the window is notified, so a handler that asks for
    // the selection already gets the new one.
    void Show(uint32_t key) {
        m_selected = key;
        FrameSendMsg(FrameGetChild(frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SET_GAME, key, nullptr);
        FrameNotify(frameId, OB_LIST_NOTIFY_SELECTED, key, 0);
    }
};

} // namespace

int32_t ObGameListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ObGameList>::Proc(hdr, msg, result);
}
int32_t ObGameCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ObGameCategory>::Proc(hdr, msg, result);
}
int32_t ObGameEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ObGameEntry>::Proc(hdr, msg, result);
}

uint32_t ObGameListCategories(uint32_t list) {
    // Stays 0 when the list has no view. The page is asked for on each call rather than stored.
    uint32_t page = 0;
    if (const uint32_t view = FrameGetChild(list, OB_LIST_CHILD_CATEGORIES))
        FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, 0, &page);
    return page;
}

uint32_t ObGameListCategoryFrame(uint32_t list, uint32_t category) {
    return CtlFrameListGetItemFrameId(ObGameListCategories(list), category);
}
// Finds the handler by its frame id; an id that belongs to no live list gives 0, the same as no
// selection.
uint32_t ObGameListSelected(uint32_t list) {
    for (const ObGameList* l : s_lists)
        if (l->frameId == list) return l->m_selected;
    return 0;
}
uint32_t ObGameCategorySelected(uint32_t category) {
    const ObGameCategory* c = OlCategoryOf(category);
    return c ? c->m_selected : 0;
}
// False for a collapsed category and also for a frame that is not a category.
bool ObGameCategoryExpanded(uint32_t category) {
    const ObGameCategory* c = OlCategoryOf(category);
    return c && c->m_expanded;
}
// A category that already exists keeps its state; the value is read when category 9 is next
// created.
void ObGameCategoryResetSession() {
    s_category9Collapsed = false;
}
