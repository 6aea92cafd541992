// QuestList.cpp: the quest log's list: groups under collapsible headings in a fixed order, the quests and the
// mission entry inside them, and one selection across all groups.
#include "Vq/Ui/Game/Quest/Quest.h"

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <string>

namespace {

constexpr uint32_t QL_TEXT_MISSION_GROUP = 1123, QL_TEXT_SECOND_GROUP = 1124, QL_TEXT_GROUP = 1125;
constexpr uint32_t QL_TEXT_GROUP_ALT = 71288, QL_TEXT_COMPLETED = 1121, QL_TEXT_MISSION_ENTRY = 1122;
constexpr uint32_t QL_NAME_SELECTED = 0xFFFFEAB8, QL_NAME = 0xFFF0F0F0;
constexpr uint32_t QL_NAME_MARKUP = 64;

enum : uint32_t { QL_LIST_CHILD_GROUPS = 0 };
enum : uint32_t { QL_GROUP_CHILD_HEADER = 0, QL_GROUP_CHILD_ENTRIES = 1 };
enum : uint32_t { QL_ENTRY_CHILD_SELECTION = 0, QL_ENTRY_CHILD_NAME = 1 };

// Group messages.
enum : unsigned {
    // These numbers overlap with the entry messages below: 85 clears a group's selection but
    // switches off the look of an entry. A message must therefore go to the right kind of frame.
    QL_GROUP_MSG_CLEAR_SELECTION = 85,
    QL_GROUP_MSG_ADD = 87,
    QL_GROUP_MSG_IS_EMPTY = 88,
    QL_GROUP_MSG_HEADING = 89,
    QL_GROUP_MSG_SELECTED = 90,
    QL_GROUP_MSG_SORT_CODE = 91,
    QL_GROUP_MSG_REMOVE = 92,
    QL_GROUP_MSG_SELECT = 93,
    QL_GROUP_MSG_SORT_KEY = 94, // result const QuestSortKey**
};
// Group notifications to the list.
enum : unsigned {
    // SELECT_ME comes before SELECTED, so that the list can clear the old group before its owner
    // hears of the new choice.
    QL_GROUP_NOTIFY_SELECT_ME = 8,
    QL_GROUP_NOTIFY_DESELECTED = 9,
    QL_GROUP_NOTIFY_SELECTED = 10,
    QL_GROUP_NOTIFY_RESORT = 11,
};
// Entry messages.
enum : unsigned {
    QL_ENTRY_MSG_DESELECTED = 85,
    QL_ENTRY_MSG_SELECTED = 86,
    QL_ENTRY_MSG_GUIDE = 87,
    QL_ENTRY_MSG_NAME = 88,
    QL_ENTRY_MSG_TAG = 89,
    QL_ENTRY_MSG_REFRESH = 90,
    QL_ENTRY_MSG_SORT_KEY = 94, // result const QuestSortKey**
};
// Entry notifications to the group.
enum : unsigned { QL_ENTRY_NOTIFY_PRESSED = 8, QL_ENTRY_NOTIFY_NAME_DECODED = 9 };

// What the lists sort by, kept by each entry and group so that a comparison reads it at once: the guide flag or
// the group's kind, and the decoded name or heading as last decoded.
struct QuestSortKey {
    // For an entry 0 with the guide flag and 1 without; for a group its kind, 0 to 3. Lower ranks
    // come first.
    uint32_t rank;
    // Empty until the text is decoded, which sorts the item to the front of its rank; the decode
    // notification then has it sorted again.
    std::u16string text;
};

// The sort keys of the living entries and groups by frame id. Why a table: a comparison reads two keys, and a
// frame message per key cost more than the sort itself.
std::unordered_map<uint32_t, const QuestSortKey*>& SortKeys() {
    // The pointers lead to the m_key members of the handlers. OnCreate puts them in and OnDestroy
    // takes them out, so a key is only read while its owner lives.
    static std::unordered_map<uint32_t, const QuestSortKey*> s_keys;
    return s_keys;
}

const QuestSortKey* SortKeyOf(uint32_t frame, unsigned msgId) {
    // A frame missing from the table is asked by message; if it does not answer either, the result
    // is null and the comparisons treat the pair as equal.
    const auto& keys = SortKeys();
    if (const auto it = keys.find(frame); it != keys.end()) return it->second;
    const QuestSortKey* key = nullptr;
    FrameSendMsg(frame, msgId, 0, &key);
    return key;
}

// Quest 5 gets 0x80000005 and the mission entry 0. Ids below QUEST_ID_LIMIT end at 0xFFFFFFFE, so
// no quest can meet the mission's code.
uint32_t ItemCode(const QuestTag& tag) {
    return tag.questType == QUEST_TYPE_MISSION ? 0 : ITEM_CODE_CHALLENGE_FIRST + tag.challengeCode;
}

// Why the walk: the character module asserts on a quest it does not hold, and ids come from messages.
bool QuestHeld(uint32_t id) {
    unsigned iterator = 0;
    for (uint32_t q; (q = CharCliEnumQuests(&iterator)) != 0xFFFFFFFF;)
        if (q == id) return true;
    return false;
}

// On false the info is left as the caller set it up.
bool QuestInfoOf(uint32_t id, CharQuestInfo* info) {
    if (!QuestHeld(id)) return false;
    CharCliGetQuestInfo(id, info);
    return true;
}

// The results go into string assignments and StrHash, so a null text is turned into an empty one.
const wchar* Coded(const wchar* text) {
    return text ? text : u"";
}

// The heading of a group: a scratch coded string.
const wchar* HeadingOf(uint32_t kind, const wchar* groupText) {
    // Only kinds 2 and 3 use groupText. Kind 0 names the current mission, or shows text 1 when
    // there is none.
    switch (kind) {
    case 0: {
        const uint32_t name = QuestCallsGet().missionName();
        return TextFormat(QL_TEXT_MISSION_GROUP, TEXT_PARAM_SEGMENT1, name ? TextGet(name) : TextGet(1));
    }
    case 1: return TextGet(QL_TEXT_SECOND_GROUP);
    case 2: return TextFormat(QL_TEXT_GROUP_ALT, TEXT_PARAM_SEGMENT1, groupText);
    default: return TextFormat(QL_TEXT_GROUP, TEXT_PARAM_SEGMENT1, groupText);
    }
}

// The expanded state by heading, for the whole process.
std::map<std::u16string, bool>& ExpandedStates() {
    // Keyed by the coded heading and not by the frame, so a group that is removed and added again
    // comes back open or closed as the player left it.
    static std::map<std::u16string, bool> s_states;
    return s_states;
}

// ---- Entries

class QuestEntry : public UiCtlHandler {
public:
    // One class serves both entry types; the flag replaces the quest lookups with a fixed name and
    // turns the guide mark off.
    explicit QuestEntry(bool mission) : m_mission(mission) {}

    void OnCreate(uintptr_t record) override {
        const QuestTag* tag = record ? *(const QuestTag* const*)record : nullptr;
        if (tag) m_tag = *tag;
        // Entered before the name is set, so that a comparison during the set-up already finds the
        // key.
        SortKeys()[frameId] = &m_key;
        const uint32_t selection = FrameCreate(frameId, 0, QL_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
        // The selection picture covers the same area as the name and has to lie behind it.
        if (selection) FrameSetDepthLayer(selection, -1);
        const uint32_t name = FrameCreate(frameId, CTLTEXTML_STYLE_SINGLE_LINE_FLAG, QL_ENTRY_CHILD_NAME, CtlTextMlProc, 0,
                                          u"TxtName");
        if (name) {
            CtlTextMlSetTextFlags(name, QL_NAME_MARKUP);
            // The name fills the whole entry; with its mouse bits cleared, presses reach the
            // entry's own OnMouseDown.
            FrameSetMouseMask(name, 0, ~0u);
        }
        Look(false);
        Refresh();
        if (!m_mission) FrameSubscribeMsg(frameId, CHAR_UI_QUEST_MARKER_FLAGGED);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        switch (hdr->msgId) {
        case QL_ENTRY_MSG_DESELECTED: Look(false); return true;
        case QL_ENTRY_MSG_SELECTED: Look(true); return true;
        case QL_ENTRY_MSG_GUIDE:
            if (result) *(uint32_t*)result = Guide() ? 1 : 0;
            return true;
        case QL_ENTRY_MSG_NAME:
            if (result) CtlTextMlGetDecodedText(FrameGetChild(frameId, QL_ENTRY_CHILD_NAME), (TArray<wchar>*)result);
            return true;
        case QL_ENTRY_MSG_TAG:
            if (result) *(QuestTag*)result = m_tag;
            return true;
        case QL_ENTRY_MSG_REFRESH: Refresh(); return true;
        case QL_ENTRY_MSG_SORT_KEY:
            if (result) *(const QuestSortKey**)result = &m_key;
            return true;
        case CHAR_UI_QUEST_MARKER_FLAGGED:
            // The subscription brings the flags of all quests, so the id decides whether this
            // entry is meant.
            if (msg && ((const CharUiQuest*)msg)->id == m_tag.challengeCode) Refresh();
            return false;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == QL_ENTRY_CHILD_NAME && n.notifyId == CTLTEXTML_NOTIFY_DECODED) {
            TArray<wchar> decoded;
            CtlTextMlGetDecodedText(FrameGetChild(frameId, QL_ENTRY_CHILD_NAME), &decoded);
            // The key is stored before the notification, because the group sorts the entry again
            // while handling it.
            m_key.text = decoded.Count() ? (const char16_t*)decoded.Ptr() : u"";
            FrameNotify(frameId, QL_ENTRY_NOTIFY_NAME_DECODED, 0, 0);
        }
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // The entry only reports the press. The group decides on the selection and answers with
        // QL_ENTRY_MSG_SELECTED, which changes the look.
        if (mouse.button == 0 && mouse.buttonState) FrameNotify(frameId, QL_ENTRY_NOTIFY_PRESSED, 0, 0);
    }

    // A key left behind would point into a destroyed handler at the next comparison.
    void OnDestroy() override { SortKeys().erase(frameId); }

    void OnMouseHover(uintptr_t record) override {
        if (const uint32_t selection = FrameGetChild(frameId, QL_ENTRY_CHILD_SELECTION))
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_HIGHLIGHT, record != 0, nullptr);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        for (uint32_t code : {QL_ENTRY_CHILD_SELECTION, QL_ENTRY_CHILD_NAME})
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameSetRect(child, {0, 0}, {layout.width, layout.height});
    }

    void Measure(const FrameMsgMeasure& measure) const {
        MathVec2 size = {0, 0};
        // With a width offered the entry takes all of it; with 0 it answers the name's own width.
        if (const uint32_t name = FrameGetChild(frameId, QL_ENTRY_CHILD_NAME))
            FrameMeasure(&size, name, {measure.width, 0});
        *measure.result = {measure.width > 0 ? measure.width : size.x, size.y};
    }

private:
    bool Guide() const {
        // The mission entry has no quest behind it, and its tag carries no id to look up.
        if (m_mission) return false;
        CharQuestInfo info = {};
        return QuestInfoOf(m_tag.challengeCode, &info) && (info.flags & QUEST_FLAG_GUIDE);
    }

    void Refresh() {
        // The rank is set before the text: setting the text leads to a decode notification, and
        // the group then sorts by this key.
        m_key.rank = Guide() ? 0 : 1;
        const uint32_t name = FrameGetChild(frameId, QL_ENTRY_CHILD_NAME);
        if (!name) return;
        if (m_mission) {
            CtlTextMlSetText(name, TextGet(QL_TEXT_MISSION_ENTRY));
            return;
        }
        CharQuestInfo info = {};
        // A quest that is no longer held keeps the name it last showed until the entry is removed.
        if (!QuestInfoOf(m_tag.challengeCode, &info)) return;
        const wchar* coded = Coded(info.name);
        if (!coded[0]) coded = TextGet(1);
        CtlTextMlSetText(name, info.flags & QUEST_FLAG_COMPLETED_STYLE
                                   ? TextFormat(QL_TEXT_COMPLETED, TEXT_PARAM_SEGMENT1, coded)
                                   : coded);
        // Takes away the QL_NAME_MARKUP that OnCreate set; the mission entry returns earlier and
        // keeps it.
        CtlTextMlSetTextFlags(name, 0);
    }

    // Nothing is stored here. Which entry is selected is known to the group alone, and this only
    // shows it.
    void Look(bool selected) {
        if (const uint32_t selection = FrameGetChild(frameId, QL_ENTRY_CHILD_SELECTION))
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SELECT, selected ? 1 : 0, nullptr);
        if (const uint32_t name = FrameGetChild(frameId, QL_ENTRY_CHILD_NAME))
            CtlTextMlSetColor(name, selected ? QL_NAME_SELECTED : QL_NAME);
    }

    bool m_mission;
    QuestTag m_tag = QUEST_TAG_NONE;
    QuestSortKey m_key = {1, u""};
};

// UiCtlInstance is given only a type, so each flavour needs a class whose constructor takes no
// arguments.
class QuestChallengeEntry : public QuestEntry {
public:
    QuestChallengeEntry() : QuestEntry(false) {}
};
class QuestMissionEntry : public QuestEntry {
public:
    QuestMissionEntry() : QuestEntry(true) {}
};

// Guide entries first, then by decoded name.
uint32_t QuestEntryCompare(uint32_t a, uint32_t b) {
    // The answer is 1 when a belongs after b and 0 otherwise, equal items included. A guide entry
    // "Zoo" (rank 0) thus stands before a plain "Ant" (rank 1), as names count only within one
    // rank.
    const QuestSortKey* ka = SortKeyOf(a, QL_ENTRY_MSG_SORT_KEY);
    const QuestSortKey* kb = SortKeyOf(b, QL_ENTRY_MSG_SORT_KEY);
    if (!ka || !kb) return 0;
    if (ka->rank != kb->rank) return ka->rank > kb->rank ? 1 : 0;
    return StrCmp(ka->text.c_str(), kb->text.c_str()) > 0 ? 1 : 0;
}

// ---- Groups

struct QuestGroupCreate {
    // May be a scratch string, so the group copies it while it is being created.
    const wchar* heading;
    uint32_t kind;
};

class QuestEntryGroup : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const QuestGroupCreate* create = record ? *(const QuestGroupCreate* const*)record : nullptr;
        if (create) {
            // The copy outlives the caller's scratch text; it feeds the header and is the key
            // under which the expanded state is remembered.
            m_heading = Coded(create->heading);
            m_kind = create->kind;
        }
        m_key.rank = m_kind;
        // As with the entries, the key is in place before anything can compare this group.
        SortKeys()[frameId] = &m_key;
        FrameCreate(frameId, 0x300, QL_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)m_heading.c_str(), nullptr);
        const uint32_t entries = FrameCreate(frameId, 0x300, QL_GROUP_CHILD_ENTRIES, CtlFrameListProc, 0, nullptr);
        if (entries) CtlFrameListSetSortHandler(entries, QuestEntryCompare);
        const bool expanded = QuestGroupExpanded(m_heading.c_str());
        // The header's open mark and the list's visibility are separate and must be set to the
        // same value.
        FrameSendMsg(Child(QL_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, expanded, nullptr);
        FrameShow(entries, expanded);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        const uint32_t entries = Child(QL_GROUP_CHILD_ENTRIES);
        switch (hdr->msgId) {
        case QL_GROUP_MSG_CLEAR_SELECTION: Deselect(); return true;
        case QL_GROUP_MSG_ADD:
            // An entry with the same code is left alone, so adding a tag twice does no harm. The
            // quest type picks the entry's procedure.
            if (const QuestTag* tag = (const QuestTag*)msg; tag && entries && !CtlFrameListGetItemFrameId(entries, ItemCode(*tag)))
                CtlFrameListAddItem(entries, 0, ItemCode(*tag),
                                    tag->questType == QUEST_TYPE_MISSION ? QuestMissionEntryProc : QuestChallengeEntryProc,
                                    (uintptr_t)tag);
            FrameInvalidateSize(frameId);
            return true;
        case QL_GROUP_MSG_IS_EMPTY:
            // A group without its list counts as empty, so that the quest list drops it.
            if (result) *(uint32_t*)result = entries ? CtlFrameListIsEmpty(entries) : 1;
            return true;
        case QL_GROUP_MSG_HEADING:
            if (result) FrameSendMsg(Child(QL_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_GET_NAME, (uintptr_t)result, nullptr);
            return true;
        case QL_GROUP_MSG_SELECTED:
            if (result) *(QuestTag*)result = m_hasSelection ? m_selectedTag : QUEST_TAG_NONE;
            return true;
        case QL_GROUP_MSG_SORT_CODE:
            if (result) *(uint32_t*)result = m_kind;
            return true;
        case QL_GROUP_MSG_SORT_KEY:
            if (result) *(const QuestSortKey**)result = &m_key;
            return true;
        case QL_GROUP_MSG_REMOVE:
            if (const QuestTag* tag = (const QuestTag*)msg; tag && entries && CtlFrameListGetItemFrameId(entries, ItemCode(*tag))) {
                // Worked out before the removal; afterwards the flag alone would not tell whether
                // the removed entry was the selected one.
                const bool selected = m_hasSelection && m_selected == ItemCode(*tag);
                CtlFrameListRemoveItem(entries, ItemCode(*tag));
                FrameInvalidateSize(frameId);
                if (selected) {
                    // The flag falls before the notification, so whoever handles it and asks for
                    // the selection gets QUEST_TAG_NONE. The entry is gone, so there is no look to
                    // reset.
                    m_hasSelection = false;
                    // A copy, since the receiver may select another entry during the call and so
                    // overwrite m_selectedTag.
                    const QuestTag gone = m_selectedTag;
                    FrameNotify(frameId, QL_GROUP_NOTIFY_DESELECTED, (uintptr_t)&gone, 0);
                }
            }
            return true;
        case QL_GROUP_MSG_SELECT:
            if (msg) Select(ItemCode(*(const QuestTag*)msg));
            return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // The header was opened or closed, with the new state in wparam. It is remembered for the
        // heading first, then the entries are shown or hidden and the group is measured anew.
        if (n.childCode == QL_GROUP_CHILD_HEADER && n.notifyId == 7) {
            const bool expanded = n.wparam != 0;
            ExpandedStates()[m_heading] = expanded;
            FrameShow(Child(QL_GROUP_CHILD_ENTRIES), expanded);
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
        } else if (n.childCode == QL_GROUP_CHILD_HEADER && n.notifyId == 8) {
            // The header's name can now be read decoded; the key takes it over and the list is
            // asked to place this group again.
            TArray<wchar> heading;
            FrameSendMsg(Child(QL_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_GET_NAME, (uintptr_t)&heading, nullptr);
            m_key.text = heading.Count() ? (const char16_t*)heading.Ptr() : u"";
            FrameNotify(frameId, QL_GROUP_NOTIFY_RESORT, 0, 0);
        } else if (n.childCode == QL_GROUP_CHILD_ENTRIES && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
            // The list wraps the entry's notification in its own: the inner childCode is the
            // entry's item code, the inner notifyId what the entry said.
            const FrameNotifyRecord& item = *(const FrameNotifyRecord*)n.wparam;
            if (item.notifyId == QL_ENTRY_NOTIFY_PRESSED)
                Select(item.childCode);
            else if (item.notifyId == QL_ENTRY_NOTIFY_NAME_DECODED)
                CtlFrameListResortItem(Child(QL_GROUP_CHILD_ENTRIES), item.childCode);
        }
    }

    void OnDestroy() override { SortKeys().erase(frameId); }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t header = Child(QL_GROUP_CHILD_HEADER), entries = Child(QL_GROUP_CHILD_ENTRIES);
        // The header takes the top and the entries the rest: with a height of 100 and a header of
        // 20, the header lies at y 80 and the entries fill 0 to 80.
        MathVec2 size = {0, 0};
        if (header) FrameMeasure(&size, header, {layout.width, 0});
        if (header) FrameSetRect(header, {0, layout.height - size.y}, {layout.width, size.y});
        if (entries && FrameIsShown(entries))
            FrameSetRect(entries, {0, 0}, {layout.width, std::max(0.0f, layout.height - size.y)});
    }

    void Measure(const FrameMsgMeasure& measure) const {
        MathVec2 header = {0, 0}, list = {0, 0};
        if (const uint32_t h = Child(QL_GROUP_CHILD_HEADER)) FrameMeasure(&header, h, {measure.width, 0});
        const uint32_t entries = Child(QL_GROUP_CHILD_ENTRIES);
        // Closed entries add nothing, so a closed group is exactly as high as its header.
        if (entries && FrameIsShown(entries)) FrameMeasure(&list, entries, {measure.width, 0});
        *measure.result = {std::max({measure.width, header.x, list.x}), header.y + list.y};
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void Deselect() {
        // Without a selection nothing is sent, so a second clear causes no second notification.
        if (!m_hasSelection) return;
        m_hasSelection = false;
        if (const uint32_t old = CtlFrameListGetItemFrameId(Child(QL_GROUP_CHILD_ENTRIES), m_selected))
            FrameSendMsg(old, QL_ENTRY_MSG_DESELECTED, 0, nullptr);
        const QuestTag gone = m_selectedTag;
        FrameNotify(frameId, QL_GROUP_NOTIFY_DESELECTED, (uintptr_t)&gone, 0);
    }

    void Select(uint32_t code) {
        const uint32_t entry = CtlFrameListGetItemFrameId(Child(QL_GROUP_CHILD_ENTRIES), code);
        // An unknown code leaves the present selection untouched.
        if (!entry) return;
        // Pressing the selected entry again is no change and is not reported.
        if (m_hasSelection && m_selected == code) return;
        // A move inside the group only resets the old entry's look. No DESELECTED is sent; the
        // owner learns of the move from the new SELECTED.
        if (m_hasSelection)
            if (const uint32_t old = CtlFrameListGetItemFrameId(Child(QL_GROUP_CHILD_ENTRIES), m_selected))
                FrameSendMsg(old, QL_ENTRY_MSG_DESELECTED, 0, nullptr);
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMsg(entry, QL_ENTRY_MSG_TAG, 0, &tag);
        FrameSendMsg(entry, QL_ENTRY_MSG_SELECTED, 0, nullptr);
        // Stored before the notifications, so that a query made while they run already gets the
        // new tag.
        m_hasSelection = true, m_selected = code, m_selectedTag = tag;
        // The frame id is kept in a local because a receiver may destroy this group; after that no
        // member may be read, and FrameIsValid(self) has to be tested first.
        const uint32_t self = frameId;
        FrameNotify(self, QL_GROUP_NOTIFY_SELECT_ME, 0, 0);
        // A receiver may also have cleared or moved the selection. The report is then dropped,
        // since it would name an entry that is no longer chosen.
        if (FrameIsValid(self) && m_hasSelection && m_selected == code)
            FrameNotify(self, QL_GROUP_NOTIFY_SELECTED, (uintptr_t)&tag, 0);
    }

    std::u16string m_heading;
    uint32_t m_kind = 3;
    QuestSortKey m_key = {3, u""};
    bool m_hasSelection = false;
    // Valid only while m_hasSelection is set. 0 cannot stand for "none", because it is the mission
    // entry's code.
    uint32_t m_selected = 0;
    QuestTag m_selectedTag = QUEST_TAG_NONE;
};

// By kind, then by decoded heading.
uint32_t QuestGroupCompare(uint32_t a, uint32_t b) {
    // Same answer as QuestEntryCompare: 1 when a belongs after b, with the kind before the
    // heading.
    const QuestSortKey* ka = SortKeyOf(a, QL_GROUP_MSG_SORT_KEY);
    const QuestSortKey* kb = SortKeyOf(b, QL_GROUP_MSG_SORT_KEY);
    if (!ka || !kb) return 0;
    if (ka->rank != kb->rank) return ka->rank > kb->rank ? 1 : 0;
    return StrCmp(ka->text.c_str(), kb->text.c_str()) > 0 ? 1 : 0;
}

// ---- List

class QuestList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t groups = FrameCreate(frameId, 0x380, QL_LIST_CHILD_GROUPS, CtlFrameListProc, 0, nullptr);
        if (groups) CtlFrameListSetSortHandler(groups, QuestGroupCompare);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        // Meaningful only for the messages whose msg is a tag; the others do not touch it.
        const QuestTag* tag = (const QuestTag*)msg;
        switch (hdr->msgId) {
        case QUEST_LIST_MSG_ADD:
            if (tag) Add(*tag);
            return true;
        case QUEST_LIST_MSG_SELECTED:
            if (result) {
                *(QuestTag*)result = QUEST_TAG_NONE;
                // The tag starts as QUEST_TAG_NONE, so the answer is right even when the selected
                // group cannot be found.
                if (const uint32_t group = SelectedGroup()) FrameSendMsg(group, QL_GROUP_MSG_SELECTED, 0, result);
            }
            return true;
        case QUEST_LIST_MSG_REMOVE:
            if (tag) Remove(*tag);
            return true;
        case QUEST_LIST_MSG_SELECT:
            if (tag) Select(*tag);
            return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != QL_LIST_CHILD_GROUPS || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.wparam) return;
        const FrameNotifyRecord& item = *(const FrameNotifyRecord*)n.wparam;
        switch (item.notifyId) {
        case QL_GROUP_NOTIFY_SELECT_ME:
            // With A selected and an entry of B pressed, m_selectedGroup becomes B first. A is
            // then cleared and reports DESELECTED, which the check below drops because A is no
            // longer the selected group. The owner hears only B's SELECTED.
            if (m_selectedGroup != item.childCode) {
                if (const uint32_t old = SelectedGroup()) {
                    m_selectedGroup = item.childCode; // what the old group's deselection reports is no longer ours
                    m_hasSelection = true;
                    FrameSendMsg(old, QL_GROUP_MSG_CLEAR_SELECTION, 0, nullptr);
                }
            }
            m_selectedGroup = item.childCode, m_hasSelection = true;
            break;
        case QL_GROUP_NOTIFY_SELECTED:
            if (item.wparam) FrameNotify(frameId, QUEST_LIST_NOTIFY_SELECTED, item.wparam, 0);
            break;
        case QL_GROUP_NOTIFY_DESELECTED:
            // Reached with a match when the selected group really lost its selection, by a clear
            // or by a removed entry; only then is the owner told.
            if (m_hasSelection && m_selectedGroup == item.childCode) {
                m_hasSelection = false;
                if (item.wparam) FrameNotify(frameId, QUEST_LIST_NOTIFY_DESELECTED, item.wparam, 0);
            }
            break;
        case QL_GROUP_NOTIFY_RESORT: CtlFrameListResortItem(Groups(), item.childCode); break;
        default: break;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t groups = Groups()) FrameSetRect(groups, {0, 0}, {layout.width, layout.height});
    }

    void Measure(const FrameMsgMeasure& measure) const {
        MathVec2 size = {0, 0};
        if (const uint32_t groups = Groups()) FrameMeasure(&size, groups, {measure.width, 0});
        *measure.result = size;
    }

private:
    uint32_t Groups() const { return FrameGetChild(frameId, QL_LIST_CHILD_GROUPS); }
    uint32_t SelectedGroup() const {
        // A group that is gone gives 0, just as having no selection does.
        return m_hasSelection ? CtlFrameListGetItemFrameId(Groups(), m_selectedGroup) : 0;
    }

    void Add(const QuestTag& tag) {
        QuestGroupKey key = {};
        const uint32_t groups = Groups();
        // QuestGroupOf has already logged the reason when it refuses a tag.
        if (!groups || !QuestGroupOf(tag, &key)) return;
        // The first quest of a group creates it; later ones with the same code join it, and its
        // heading stays as it was made.
        uint32_t group = CtlFrameListGetItemFrameId(groups, key.code);
        if (!group) {
            const wchar* groupText = u"";
            CharQuestInfo info = {};
            if (tag.questType == QUEST_TYPE_CHALLENGE && QuestInfoOf(tag.challengeCode, &info))
                groupText = Coded(info.description);
            // Only a quest without a group text, or the mission entry, gets here with an empty
            // string; kind 0 and 1 headings do not use it.
            if (!groupText[0]) groupText = TextGet(1);
            // The heading is a scratch string, so it is handed on at once and QuestEntryGroup
            // copies it in its OnCreate.
            const QuestGroupCreate create = {HeadingOf(key.kind, groupText), key.kind};
            group = CtlFrameListAddItem(groups, 0, key.code, QuestEntryGroupProc, (uintptr_t)&create);
        }
        if (group) FrameSendMsg(group, QL_GROUP_MSG_ADD, (uintptr_t)&tag, nullptr);
        FrameInvalidateSize(frameId);
    }

    void Remove(const QuestTag& tag) {
        // Each group is asked in turn instead of using QuestGroupOf, which fails for a quest the
        // module has already let go. Groups without the entry ignore the message.
        const uint32_t groups = Groups();
        if (!groups) return;
        uint32_t group = 0, code = 0;
        CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_REL_FIRST, 0, &group, &code);
        while (group) {
            uint32_t next = 0, nextCode = 0;
            // The neighbour is fetched before the removal, because afterwards this code is no
            // longer in the list to step on from.
            CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_REL_NEXT, code, &next, &nextCode);
            FrameSendMsg(group, QL_GROUP_MSG_REMOVE, (uintptr_t)&tag, nullptr);
            uint32_t empty = 0;
            FrameSendMsg(group, QL_GROUP_MSG_IS_EMPTY, 0, &empty);
            if (empty) {
                if (m_hasSelection && m_selectedGroup == code) m_hasSelection = false;
                CtlFrameListRemoveItem(groups, code);
            }
            group = next, code = nextCode;
        }
        FrameInvalidateSize(frameId);
    }

    void Select(const QuestTag& tag) {
        if (tag.questType == QUEST_TYPE_NONE) {
            // The group is cleared while m_hasSelection still holds. Its DESELECTED then passes
            // the check in OnNotify and reaches the owner; with the flag reset first it would be
            // dropped.
            if (const uint32_t group = SelectedGroup()) FrameSendMsg(group, QL_GROUP_MSG_CLEAR_SELECTION, 0, nullptr);
            m_hasSelection = false;
            return;
        }
        QuestGroupKey key = {};
        if (!QuestGroupOf(tag, &key)) return;
        const uint32_t group = CtlFrameListGetItemFrameId(Groups(), key.code);
        if (!group) {
            LogMsg(LOG_ERROR, "QuestListProc: no group holds quest type %u id %u; nothing selected", tag.questType,
                   tag.challengeCode);
            return;
        }
        // The group may still not hold the entry and then does nothing. m_selectedGroup is not set
        // here; it follows from the group's SELECT_ME.
        FrameSendMsg(group, QL_GROUP_MSG_SELECT, (uintptr_t)&tag, nullptr);
    }

    bool m_hasSelection = false;
    // The item code of the group, not its frame. Only valid with m_hasSelection, as 0 is the code
    // of the mission group.
    uint32_t m_selectedGroup = 0;
};

template <class T> int32_t QuestMeasured(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The size from the base procedure is replaced by T's own, so T's Measure must come second.
    if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        UiCtlInstance<T>::Get(hdr)->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<T>::Proc(hdr, msg, result);
}

} // namespace

bool QuestGroupOf(const QuestTag& tag, QuestGroupKey* key) {
    // The mission entry shares group 0 with the quests that carry QUEST_FLAG_MISSION.
    if (tag.questType == QUEST_TYPE_MISSION) {
        *key = {0, 0};
        return true;
    }
    if (tag.questType != QUEST_TYPE_CHALLENGE) {
        LogMsg(LOG_ERROR, "QuestListProc: quest type %u has no group", tag.questType);
        return false;
    }
    // At 0x7FFFFFFF the item code would be 0xFFFFFFFF, and at 0x80000000 the sum would wrap to 0,
    // the mission entry's code.
    if (tag.challengeCode >= QUEST_ID_LIMIT) {
        LogMsg(LOG_ERROR, "QuestListProc: quest id 0x%x is beyond the list's codes; not listed", tag.challengeCode);
        return false;
    }
    CharQuestInfo info = {};
    if (!QuestInfoOf(tag.challengeCode, &info)) {
        LogMsg(LOG_ERROR, "QuestListProc: quest %u is not held by the character module; not listed", tag.challengeCode);
        return false;
    }
    // The first matching flag wins: flags 0x30 give the mission group {0, 0}, flags 0x20 give {1,
    // 1}. Other quests are grouped by the hash of their description, so equal descriptions share a
    // heading.
    if (info.flags & QUEST_FLAG_MISSION)
        *key = {0, 0};
    else if (info.flags & QUEST_FLAG_SECOND_GROUP)
        *key = {1, 1};
    else
        *key = {info.flags & QUEST_FLAG_HEADING_ALT ? 2u : 3u, StrHash(Coded(info.description))};
    return true;
}

bool QuestGroupExpanded(const wchar* heading) {
    auto& states = ExpandedStates();
    // try_emplace keeps a state that is already stored and enters true for a new heading, so even
    // a mere question leaves an entry behind.
    return states.try_emplace(Coded(heading), true).first->second;
}

int32_t QuestListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return QuestMeasured<QuestList>(hdr, msg, result);
}
int32_t QuestEntryGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return QuestMeasured<QuestEntryGroup>(hdr, msg, result);
}
int32_t QuestChallengeEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return QuestMeasured<QuestChallengeEntry>(hdr, msg, result);
}
int32_t QuestMissionEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return QuestMeasured<QuestMissionEntry>(hdr, msg, result);
}
