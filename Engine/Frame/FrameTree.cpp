// FrameTree.cpp: the frame tree: parents, the child and depth lists, lookups by child code and by name,
// popups and overlays, and activation.
#include "Engine/Frame/FrameLocal.h"

// A popup's or an overlay's place in its table.
struct FramePopupRecord {
    CRelation* relation;
    TLink<FramePopupRecord> link;
};

CFrame* s_dragFrame = nullptr;

namespace {

// Why: a large interface keeps thousands of frames in the lookup tables; the default limit would let
// their chains grow long.
constexpr unsigned TREE_SLOT_LIMIT = 1u << 16;

THashTable<CRelation> s_codeTable; // every frame by (parent, child code), in creation order
THashTable<CRelation> s_nameTable; // named frames by (parent, name hash)
// Popups back to front (the last is the active one), overlays in creation order.
LIST_DECLARE(FramePopupRecord, link) s_popups;
LIST_DECLARE(FramePopupRecord, link) s_overlays;

uint32_t KeyHash(const CRelation* parent, uint32_t word) {
    return HashKey8((uint64_t)(uintptr_t)parent ^ ((uint64_t)word << 32));
}

bool IsDrag(const CRelation* relation) {
    return s_dragFrame && &s_dragFrame->relation == relation;
}

// Skips markers from relation on, forward or backward in the list.
CRelation* SkipMarkers(const TList<CRelation>& list, CRelation* relation, bool forward) {
    while (relation && relation->IsMarker()) relation = forward ? list.Next(relation) : list.Prev(relation);
    return relation;
}

CRelation* Related(CRelation* parent, unsigned relation, CRelation* node) {
    switch (relation) {
    case FRAME_REL_DEPTH_FIRST:
        return SkipMarkers(parent->m_depthList, parent->m_depthList.Head(), true);
    case FRAME_REL_CHILD_FIRST:
        return SkipMarkers(parent->m_childList, parent->m_childList.Head(), true);
    case FRAME_REL_CHILD_LAST:
        return SkipMarkers(parent->m_childList, parent->m_childList.Tail(), false);
    case FRAME_REL_DEPTH_LAST:
        return SkipMarkers(parent->m_depthList, parent->m_depthList.Tail(), false);
    case FRAME_REL_DEPTH_NEXT:
    case FRAME_REL_DEPTH_PREV:
    case FRAME_REL_CHILD_NEXT:
    case FRAME_REL_CHILD_PREV:
        break;
    default:
        ASSERT_NO_CASE(relation);
    }
    if (!node) ASSERT_TEXT("node");
    // Why: the walk follows the reference's own links, which would leave this parent's lists for another's.
    // A marker has no parent; its walk names the list it stands in.
    if (!node->IsMarker() && node->m_parent != parent) ASSERT_TEXT("node->m_parent == parent");
    switch (relation) {
    case FRAME_REL_DEPTH_NEXT:
        return SkipMarkers(parent->m_depthList, parent->m_depthList.Next(node), true);
    case FRAME_REL_DEPTH_PREV:
        return SkipMarkers(parent->m_depthList, parent->m_depthList.Prev(node), false);
    case FRAME_REL_CHILD_NEXT:
        return SkipMarkers(parent->m_childList, parent->m_childList.Next(node), true);
    default:
        return SkipMarkers(parent->m_childList, parent->m_childList.Prev(node), false);
    }
}

// Before the first frame of a higher layer, so that the list stays ascending and equal layers keep the
// order they came in.
void DepthInsert(CRelation* relation) {
    TList<CRelation>& list = relation->m_parent->m_depthList;
    list.Unlink(relation);
    // Why: searched from the back, which finds the same place in one step for the usual new frame (the
    // highest layer so far, or one equal to it), where a search from the front walks every sibling.
    CRelation* before = nullptr;
    for (CRelation* other = list.Tail(); other; other = list.Prev(other)) {
        if (other->IsMarker()) continue;
        if (other->m_depthLayer <= relation->m_depthLayer) break;
        before = other;
    }
    list.Link(relation, LIST_LINK_BEFORE, before);
}

void Activate(FramePopupRecord* record, bool activate) {
    FrameMsgSend(FrameOf(record->relation), FRAME_MSG_ACTIVATE, activate ? 1 : 0, nullptr);
}

// Puts a popup in front as its kind says and tells it it is active: the tooltip in front of everything,
// an ordinary popup in front of the other ordinary popups, the drag frame in front of them too.
void BringForward(FramePopupRecord* record) {
    if (FrTipIsShownTip(FrameOf(record->relation))) {
        if (s_popups.Tail() != record) {
            s_popups.LinkTail(record);
            FrameCacheInvalidateList();
        }
        Activate(record, true);
        return;
    }
    if (IsDrag(record->relation)) {
        // Why: a dragged item is drawn above every window but stays behind the tooltip, which is always last.
        s_popups.LinkTail(record);
        for (FramePopupRecord* other = s_popups.Head(); other; other = s_popups.Next(other)) {
            if (!FrTipIsShownTip(FrameOf(other->relation))) continue;
            s_popups.LinkTail(other);
            break;
        }
        FrameCacheInvalidateList();
        Activate(record, true);
        return;
    }
    for (FramePopupRecord* other = s_popups.Tail(); other; other = s_popups.Prev(other)) {
        if (other == record || FrTipIsShownTip(FrameOf(other->relation)) || IsDrag(other->relation)) continue;
        s_popups.Link(record, LIST_LINK_AFTER, other);
        Activate(record, true);
        FrameCacheInvalidateList();
        return;
    }
    Activate(record, true);
}

} // namespace

// ---- The relation part ----

CRelation::CRelation() {
    m_childList.SetLinkOffset(RELATION_CHILD_LINK);
    m_depthList.SetLinkOffset(RELATION_DEPTH_LINK);
}

void CRelation::Link(CRelation* parent, uint32_t childCode, const wchar* name) {
    if (!parent && s_codeTable.Head()) ASSERT_TEXT("m_keyCode.m_parent || !s_codeTable.Head()");
    m_parent = parent;
    m_childCode = childCode;
    m_linked = true;
    if (parent) {
        parent->m_childList.LinkTail(this);
        DepthInsert(this);
    }
    s_codeTable.Add(this, KeyHash(parent, childCode));
    if (name) {
        m_nameHash = StrHashI(name);
        // A later frame of the same name under the same parent is not entered: the first one keeps it.
        if (!FrameFindNamed(parent ? FrameOf(parent) : nullptr, m_nameHash))
            s_nameTable.Add(this, KeyHash(parent, m_nameHash));
    }
}

void CRelation::Remove() {
    if (!m_linked) return;
    if (m_parent) {
        if (!m_childLink.IsLinked()) ASSERT_TEXT("m_childLink.IsLinked()");
        if (!m_depthLink.IsLinked()) ASSERT_TEXT("m_depthLink.IsLinked()");
    }
    if (m_record) ASSERT_TEXT("!m_record");
    m_childLink.Unlink();
    m_depthLink.Unlink();
    s_codeTable.Unlink(this);
    s_nameTable.Unlink(this);
    m_linked = false;
    m_parent = nullptr;
}

// ---- Internal ----

void FrameTreeInit() {
    if (s_codeTable.SlotCount()) return;
    s_codeTable.Initialize(RELATION_CODE_LINK, 64);
    s_codeTable.SetSlotLimit(TREE_SLOT_LIMIT);
    s_nameTable.Initialize(RELATION_NAME_LINK, 64);
    s_nameTable.SetSlotLimit(TREE_SLOT_LIMIT);
}

CFrame* FrameRoot() {
    CRelation* root = s_codeTable.Head();
    if (!root) ASSERT_TEXT("s_codeTable.Head()");
    return FrameOf(root);
}

CFrame* FrameFindNamed(CFrame* parent, uint32_t nameHash) {
    CRelation* parentRelation = parent ? &parent->relation : nullptr;
    const uint32_t hash = KeyHash(parentRelation, nameHash);
    for (CRelation* node = s_nameTable.FindHash(hash); node; node = s_nameTable.FindHashNext(node))
        if (node->m_parent == parentRelation && node->m_nameHash == nameHash) return FrameOf(node);
    return nullptr;
}

int32_t FrameGetDepthLayer(const CFrame* frame) {
    return frame->relation.m_depthLayer;
}

CFrame* FrameStepMarker(CFrame* parent, unsigned relation, CRelation* marker) {
    if (!marker) ASSERT_TEXT("marker");
    CRelation* found = Related(&parent->relation, relation, marker);
    if (!found) return nullptr;
    const bool depth = relation == FRAME_REL_DEPTH_FIRST || relation == FRAME_REL_DEPTH_NEXT ||
                       relation == FRAME_REL_DEPTH_PREV || relation == FRAME_REL_DEPTH_LAST;
    const bool forward = relation == FRAME_REL_DEPTH_FIRST || relation == FRAME_REL_CHILD_FIRST ||
                         relation == FRAME_REL_DEPTH_NEXT || relation == FRAME_REL_CHILD_NEXT;
    TList<CRelation>& list = depth ? parent->relation.m_depthList : parent->relation.m_childList;
    list.Link(marker, forward ? LIST_LINK_AFTER : LIST_LINK_BEFORE, found);
    return FrameOf(found);
}

void FrameCollectPopups(TArray<CFrame*>* array) {
    if (!array) ASSERT_TEXT("array");
    for (FramePopupRecord* record = s_popups.Head(); record; record = s_popups.Next(record))
        array->Add(FrameOf(record->relation));
}

void FrameCollectOverlays(TArray<CFrame*>* array) {
    if (!array) ASSERT_TEXT("array");
    for (FramePopupRecord* record = s_overlays.Head(); record; record = s_overlays.Next(record))
        array->Add(FrameOf(record->relation));
}

void FrameTreeAttach(CFrame* frame) {
    const bool popup = frame->style & FRAME_STYLE_POPUP;
    const bool overlay = frame->style & FRAME_STYLE_OVERLAY;
    if (popup && overlay) ASSERT_TEXT("A frame cannot be both a popup and an overlay.");
    if (!popup && !overlay) return;
    FramePopupRecord* record = new FramePopupRecord;
    record->relation = &frame->relation;
    frame->relation.m_record = record;
    if (overlay) {
        s_overlays.LinkTail(record);
        return;
    }
    // No class is dispatchable yet, so the activation reaches nobody: the popup just becomes the front one.
    s_popups.LinkTail(record);
    BringForward(record);
}

void FrameTreeDetach(CFrame* frame) {
    const bool popup = frame->style & FRAME_STYLE_POPUP;
    if (!popup && !(frame->style & FRAME_STYLE_OVERLAY)) return;
    FramePopupRecord* record = frame->relation.m_record;
    if (!record) ASSERT_TEXT("thisNode");
    if (popup && s_popups.Tail() == record) {
        Activate(record, false);
        if (FramePopupRecord* behind = s_popups.Prev(record)) BringForward(behind);
    }
    record->link.Unlink();
    frame->relation.m_record = nullptr;
    delete record;
}

// ---- Queries and changes ----

uint32_t FrameGetChild(uint32_t frameId, uint32_t childCode) {
    CRelation* parent = frameId ? &FrameFromId(frameId)->relation : &FrameRoot()->relation;
    const uint32_t hash = KeyHash(parent, childCode);
    for (CRelation* node = s_codeTable.FindHash(hash); node; node = s_codeTable.FindHashNext(node))
        if (node->m_parent == parent && node->m_childCode == childCode) return FrameOf(node)->msg.m_frameId;
    return 0;
}

uint32_t FrameGetParent(uint32_t frameId) {
    CFrame* parent = FrameParent(FrameArg(frameId));
    return parent ? parent->msg.m_frameId : 0;
}

uint32_t FrameGetRelated(uint32_t frameId, unsigned relation, uint32_t fromFrameId) {
    CFrame* frame = FrameArg(frameId);
    CRelation* node = fromFrameId ? &FrameFromId(fromFrameId)->relation : nullptr;
    CRelation* found = Related(&frame->relation, relation, node);
    return found ? FrameOf(found)->msg.m_frameId : 0;
}

unsigned FrameIsAncestor(uint32_t frameId, uint32_t otherId) {
    CFrame* frame = FrameArg(frameId);
    if (!otherId) return 0;
    for (CFrame* other = FrameFromId(otherId); other; other = FrameParent(other))
        if (other == frame) return 1;
    return 0;
}

void FrameSetDepthLayer(uint32_t frameId, int32_t layer) {
    CFrame* frame = FrameArg(frameId);
    if (!frame->relation.m_parent) ASSERT_TEXT("parent");
    if (frame->relation.m_depthLayer == layer) return;
    frame->relation.m_depthLayer = layer;
    DepthInsert(&frame->relation);
    FrameCacheInvalidateList();
}

void FrameReorder(uint32_t frameId, unsigned where, uint32_t siblingId) {
    CFrame* frame = FrameArg(frameId);
    CRelation* parent = frame->relation.m_parent;
    if (!parent) ASSERT_TEXT("parent");
    CRelation* sibling = siblingId ? &FrameFromId(siblingId)->relation : nullptr;
    if (sibling && sibling->m_parent != parent)
        ASSERT_TEXT("!sibling || sibling->relation.GetParent() == parent");
    if (where == 0)
        parent->m_childList.Link(&frame->relation, LIST_LINK_AFTER, sibling);
    else if (where == 1)
        parent->m_childList.Link(&frame->relation, LIST_LINK_BEFORE, sibling);
}

void FrameActivate(uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    CFrame* popup = frame;
    while (popup && !(popup->style & FRAME_STYLE_POPUP)) popup = FrameParent(popup);
    const uint32_t popupId = popup ? popup->msg.m_frameId : 0;
    if (FramePopupRecord* front = s_popups.Tail()) Activate(front, false);
    // Why: the deactivated popup's class may have destroyed the popup being activated.
    if (!popup || !FrameValidate(popupId)) return;
    if (!popup->relation.m_record) ASSERT_TEXT("thisNode");
    BringForward(popup->relation.m_record);
}
