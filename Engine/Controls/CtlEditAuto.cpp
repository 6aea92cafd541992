// CtlEditAuto.cpp: the auto-complete edit: the candidate set (kept across list openings, matched without
// regard to the case of A to Z), the drop-down list it fills, filtering and completing after each change,
// walking the list with Up and Down, and placing the list under the edit or over it near the screen's bottom.
#include "Engine/Controls/CtlEditAuto.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Controls/CtlView.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t LIST_STYLE = 0x20128, LIST_ITEM_STYLE = 0xE001;
constexpr int32_t LIST_DEPTH_LAYER = -1;
constexpr uint32_t KEY_DOWN_ARROW = 28, KEY_UP_ARROW = 31;

// One candidate, linked into the hash table and owned through the vector in SAuto. Its id doubles
// as the item code in the drop-down list, so a candidate and its list item are matched without
// comparing text.
struct CtlEditAutoCompleteCandidate {
    CHashLink link; // first: the table finds it at offset 0
    TArray<wchar> text;
    uint32_t generation = 0;
    uint32_t id = 0;
};

// The per-edit state, created on FRAME_MSG_CREATE, kept in the frame's param word and deleted on
// FRAME_MSG_DESTROY.
struct SAuto {
    uint32_t m_frameId;
    // The edit's text as of the last Filter, before any completion was put in. The terminator is
    // included, so its length is Count() - 1; the constructor adds one at once to keep that
    // subtraction from wrapping.
    TArray<wchar> typed;
    uint32_t nextId = 0;
    THashTable<CtlEditAutoCompleteCandidate> candidates;
    // Holds the ownership; the table above only links the same objects, so the two must be changed
    // together.
    std::vector<std::unique_ptr<CtlEditAutoCompleteCandidate>> owned;
    uint32_t generation = 0;

    explicit SAuto(uint32_t frameId) : m_frameId(frameId) {
        typed.SetChunk(128);
        typed.Add(0);
        candidates.Initialize(0, 8);
    }
    // The body runs before the members are destroyed, so the table goes down while the candidates
    // it links still exist. Left to member order, owned would free them first.
    ~SAuto() { candidates.Destroy(); }
    uint32_t List() const { return FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST); }
};

// The defaults stand unless a class on top changes them in answer to the message. They are asked
// for again at each use.
CtlEditAutoCompleteListDesc GetListDesc(uint32_t frameId) {
    CtlEditAutoCompleteListDesc desc = {CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100};
    FrameSendMsg(frameId, CTL_EDIT_AUTO_MSG_GET_LIST_DESC, 0, &desc);
    return desc;
}

// The result includes the terminator and so has at least one element; callers take size() - 1 as
// the text length.
std::vector<wchar> EditText(uint32_t frameId) {
    std::vector<wchar> text(CtlEditGetTextLength(frameId) + 1);
    CtlEditGetText(frameId, (unsigned)text.size(), text.data());
    return text;
}

TArray<wchar> ItemText(uint32_t itemFrame) {
    TArray<wchar> text;
    CtlTextSelectableGetText(itemFrame, &text);
    return text;
}

// Shown when its first n characters are the edit's text (A to Z folded); items not decoded yet stay as
// they are until their text arrives.
void FilterItem(uint32_t list, uint32_t itemFrame, uint32_t code, const std::vector<wchar>& text) {
    const TArray<wchar> item = ItemText(itemFrame);
    if (!item.Count() || !item[0]) return;
    const unsigned n = (unsigned)text.size() - 1;
    CtlFrameListShowItem(list, code, StrCmpI(item.Ptr(), text.data(), n) == 0);
}

void AddCandidate(uint32_t list, const CtlEditAutoCompleteCandidate& candidate, FrameProc itemProc) {
    CtlFrameListAddItem(list, LIST_ITEM_STYLE, candidate.id, itemProc, (uintptr_t)candidate.text.Ptr());
}

// There must be no open list. All candidates are added unfiltered: Filter narrows them right after
// opening, while the key focus path leaves the list as filled here.
uint32_t OpenCandidateList(SAuto* state) {
    ASSERT(!FrameGetChild(state->m_frameId, CHILD_CANDIDATE_LIST));
    const CtlEditAutoCompleteListDesc desc = GetListDesc(state->m_frameId);
    const CtlViewPageDesc page = {0, CtlFrameListSelProc, 0};
    const uint32_t list = FrameCreate(state->m_frameId, LIST_STYLE, CHILD_CANDIDATE_LIST, desc.listProc,
                                      (uintptr_t)&page, nullptr);
    FrameSetDepthLayer(list, LIST_DEPTH_LAYER);
    for (const CtlEditAutoCompleteCandidate* c = state->candidates.Head(); c; c = state->candidates.Next(c))
        AddCandidate(list, *c, desc.itemProc);
    CtlFrameListSetSortHandler(list, CtlTextSelectableCompare);
    return list;
}

void CloseCandidateList(const SAuto& state) {
    if (const uint32_t list = state.List()) FrameDestroy(list);
}

// Takes terminated strings laid end to end and makes them the whole set by mark and sweep. With
// Ann and Bob present, passing "bob", "Cy" re-marks Bob, which keeps its spelling and id, adds Cy
// under a new id and removes Ann.
void SetCandidates(SAuto* state, const TArray<wchar>& strings) {
    const unsigned count = strings.Count();
    // Checked before anything changes, because the loop below relies on StrLen stopping inside the
    // array. An empty array passes and clears the set.
    if (count && strings[count - 1]) {
        LogMsg(LOG_ERROR, "Auto-complete edit: candidate strings not terminated; the set is unchanged.");
        return;
    }
    // Two values are enough: after each call every remaining candidate carries the current mark,
    // so the other value is free to mark this call's strings.
    const uint32_t g = state->generation ? 0 : 1;
    const uint32_t list = state->List();
    const FrameProc itemProc = list ? GetListDesc(state->m_frameId).itemProc : nullptr;
    for (unsigned at = 0; at < count;) {
        const wchar* string = strings.Ptr() + at;
        const unsigned chars = StrLen(string);
        // Steps over the terminator as well. For "ab", "", "cd" (7 characters) at goes 0, 3, 4, 7,
        // and the empty string is skipped.
        at += chars + 1;
        if (!chars) continue;
        const uint32_t hash = StrHashI(string);
        // Different strings can share a hash, so each match is compared in full. A string repeated
        // within one call finds the candidate just added, and the first spelling wins.
        CtlEditAutoCompleteCandidate* found = state->candidates.FindHash(hash);
        while (found && StrCmpI(found->text.Ptr(), string) != 0)
            found = state->candidates.FindHashNext(found);
        if (found) {
            found->generation = g;
            continue;
        }
        auto candidate = std::make_unique<CtlEditAutoCompleteCandidate>();
        candidate->text.Assign(string, chars + 1);
        candidate->generation = g;
        candidate->id = state->nextId++;
        if (list) AddCandidate(list, *candidate, itemProc);
        state->candidates.Add(candidate.get(), hash);
        state->owned.push_back(std::move(candidate));
    }
    // The last element fills the gap, so i advances only past a kept candidate; otherwise the one
    // moved in would go unchecked.
    for (size_t i = 0; i < state->owned.size();) {
        CtlEditAutoCompleteCandidate* candidate = state->owned[i].get();
        if (candidate->generation == g) {
            ++i;
            continue;
        }
        // The list item and the table link go first, while the candidate is alive; the assignment
        // or pop_back below frees it.
        if (list) CtlFrameListRemoveItem(list, candidate->id);
        state->candidates.Unlink(candidate);
        state->owned[i] = std::move(state->owned.back());
        state->owned.pop_back();
    }
    state->generation = g;
}

// Runs after a change by the user: closes the list, or opens and filters it, then may complete the
// text. Without the key focus only typed is updated.
void Filter(SAuto* state) {
    const uint32_t frameId = state->m_frameId;
    const std::vector<wchar> text = EditText(frameId);
    const unsigned n = (unsigned)text.size() - 1;
    const bool showAll = FrameTestStyles(frameId, CTL_EDIT_AUTO_STYLE_SHOW_ALL) != 0;
    if (!n && !showAll) {
        CloseCandidateList(*state);
    } else if (FrameHasKeyFocus(frameId)) {
        uint32_t list = state->List();
        if (!list) list = OpenCandidateList(state);
        uint32_t item = 0, code = 0;
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        for (; item; CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code))
            FilterItem(list, item, code, text);
        // Completes only when the text has grown, so deleting does not bring the removed
        // characters back. Going from "a" to "an" with "Anna" shown first gives "Anna" with the
        // cursor at 4 and the anchor at 2, leaving "na" selected.
        if (state->typed.Count() - 1 < n) {
            CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            const TArray<wchar> completion = item ? ItemText(item) : TArray<wchar>();
            // The first shown item may be one not decoded yet, which the filter left alone; its
            // missing text must not replace the user's.
            if (completion.Count() && completion.Count() - 1 >= n && completion[0]) {
                CtlEditSetText(frameId, completion.Ptr());
                CtlEditSetSelection(frameId, CtlEditGetTextLength(frameId), n);
            }
        } else {
            CtlFrameListClearSelection(list);
        }
    }
    // This is the text read at the top, not the completed one, so StepSelection can restore what
    // the user entered.
    state->typed.Assign(text.data(), (unsigned)text.size());
}

// Item rectangles are taken in frame 0's coordinates, so both corners are mapped into the page
// before scrolling to them.
void EnsureItemVisible(uint32_t list, uint32_t code) {
    const MathRect rect = CtlFrameListGetItemRect(list, code);
    const uint32_t page = CtlViewGetPage(list);
    if (!page) return;
    MathVec2 low, high;
    FrameMapPoint(&low, 0, {rect.x0, rect.y0}, page);
    FrameMapPoint(&high, 0, {rect.x1, rect.y1}, page);
    CtlViewEnsureVisible(list, {low.x, low.y, high.x, high.y});
}

// Walks the shown items only. Stepping past either end clears the selection and restores the typed
// text, and the next step enters again: Down at the first item, Up at the last. Setting the text
// sends no notification, so the list stays filtered by what was typed.
void StepSelection(SAuto* state, bool next) {
    const uint32_t list = state->List();
    if (!list) return;
    uint32_t selected = 0, item = 0, code = 0;
    if (CtlFrameListGetSelection(list, &selected)) {
        CtlFrameListGetRelatedShownItem(list, next ? CTL_FRAMELIST_REL_NEXT : CTL_FRAMELIST_REL_PREV,
                                        selected, &item, &code);
        if (!item) {
            CtlFrameListClearSelection(list);
            CtlEditSetText(state->m_frameId, state->typed.Ptr());
            return;
        }
    } else {
        CtlFrameListGetRelatedShownItem(list, next ? CTL_FRAMELIST_REL_FIRST : CTL_FRAMELIST_REL_LAST, 0,
                                        &item, &code);
        if (!item) return;
    }
    CtlFrameListSelectItem(list, code);
    CtlEditSetText(state->m_frameId, ItemText(item).Ptr());
    EnsureItemVisible(list, code);
}

void CandidateNotify(SAuto* state, const FrameNotifyRecord& item) {
    const uint32_t list = state->List();
    if (item.notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATE) {
        // The text is fetched while the item frame exists; closing the list destroys it.
        const TArray<wchar> text = ItemText(item.childId);
        CtlEditSetText(state->m_frameId, text.Count() ? text.Ptr() : u"");
        // Cursor at the end and anchor at 0 select the whole text.
        CtlEditSetSelection(state->m_frameId, CtlEditGetTextLength(state->m_frameId), 0);
        CloseCandidateList(*state);
    } else if (item.notifyId == CTL_TEXTSEL_NOTIFY_DECODED && item.wparam == 0) {
        // The item's place and visibility depend on its text, so both are worked out again now
        // that it has arrived.
        CtlFrameListResortItem(list, item.childCode);
        FilterItem(list, item.childId, item.childCode, EditText(state->m_frameId));
    }
}

void LayoutCandidateList(const SAuto& state) {
    const uint32_t list = state.List();
    if (!list) return;
    const CtlEditAutoCompleteListDesc desc = GetListDesc(state.m_frameId);
    MathVec2 position, size, local, root;
    FrameGetGeometry(state.m_frameId, &position, &size, nullptr, nullptr);
    // The position is in the parent's coordinates, but the list is a child of the edit and needs
    // the edit's own.
    FrameMapPoint(&local, FrameGetParent(state.m_frameId), position, state.m_frameId);
    float width = size.x - desc.leftOffset + desc.extraWidth;
    if (width < 0) width = 0;
    MathVec2 measured;
    FrameMeasure(&measured, list, {width, desc.maxHeight});
    MathVec2 at = {local.x + desc.leftOffset, local.y + desc.gapBelow - measured.y};
    FrameMapPoint(&root, state.m_frameId, at, 0);
    // y grows upwards, and a negative root y means the list would run off the bottom. With no
    // gaps, a 60 high list under an edit whose lower edge is at 30 would start at -30, so it moves
    // to the edit's upper edge.
    if (root.y < 0) at.y = local.y + size.y + desc.gapAbove;
    FrameSetRect(list, at, {width, measured.y});
}

} // namespace

void CtlEditAutoCompleteSetCandidates(uint32_t frameId, const TArray<wchar>& candidates) {
    FrameSendMsg(frameId, CTL_EDIT_AUTO_MSG_SET_CANDIDATES, (uintptr_t)&candidates, nullptr);
}

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SAuto* state = hdr->param ? (SAuto*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlEditProc;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE:
        if (state) ASSERT_TEXT("!*hdr.param");
        *hdr->param = (uintptr_t) new SAuto(hdr->frameId);
        // The state is already in place here, so messages arriving during the base's creation can
        // find it.
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        delete state;
        // Zeroed before the base runs, so later messages take the stateless path below instead of
        // using the deleted state.
        if (hdr->param) *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!state) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = ((const FrameMsgKey*)msg)->key;
        if (key == KEY_DOWN_ARROW || key == KEY_UP_ARROW) {
            // The arrows are consumed even when no list is open; the base edit does not see them.
            StepSelection(state, key == KEY_DOWN_ARROW);
            return 0;
        }
        break;
    }
    case FRAME_MSG_KEY_FOCUS:
        if (!msg)
            CloseCandidateList(*state);
        else if (FrameTestStyles(hdr->frameId, CTL_EDIT_AUTO_STYLE_SHOW_ALL) && !state->List())
            OpenCandidateList(state);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        if (record.childCode == CHILD_CANDIDATE_LIST && record.notifyId == CTL_FRAMELIST_NOTIFY_ITEM &&
            record.childId == state->List()) {
            // The list wraps the item's own notification: wparam points to the inner record.
            CandidateNotify(state, *(const FrameNotifyRecord*)record.wparam);
            return 0;
        }
        break;
    }
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        if (record.childId == hdr->frameId && record.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            if (result) *(uint32_t*)result = 0;
            // CtlEditSetText does not notify, so completing the text inside Filter does not lead
            // back here.
            Filter(state);
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        LayoutCandidateList(*state);
        break;
    case CTL_EDIT_AUTO_MSG_SET_CANDIDATES:
        SetCandidates(state, *(const TArray<wchar>*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
