// List.cpp: link arithmetic and the list operations that don't depend on the node type.
#include "Base/Rtl/List.h"

namespace {

// Node addresses are even, so bit 0 is free to mark a next value that leads back to the
// terminator; clearing it gives an address fit for offset arithmetic.
inline unsigned_ptr Unmarked(unsigned_ptr value) {
    return value & ~(unsigned_ptr)1;
}

inline CBaseLink* LinkAt(void* node, unsigned_ptr offset) {
    return (CBaseLink*)((unsigned_ptr)node + offset);
}

} // namespace

void CBaseLink::InitializeLinks() {
    // Alignment keeps the low bits of a link's address clear, so setting bit 0 loses nothing.
    ASSERT(!((unsigned_ptr)this & 3));
    m_prevLink = this;
    m_nextNode = (unsigned_ptr)this | 1;
}

void CBaseLink::InitializeTerminator(unsigned_ptr offset) {
    m_prevLink = this;
    // The terminator poses as the link of an imaginary node. At 0x1000 with offset 8 it stores
    // 0xFF9: the imaginary node is at 0xFF8, and adding the offset leads back to 0x1000.
    m_nextNode = ((unsigned_ptr)this - offset) | 1;
}

CBaseLink* CBaseLink::NextLink() const {
    // The previous link's next value is the address of this link's own node, so the difference is
    // the link offset. With nodes at 0x2000 and 0x3000 and links at 0x2008 and 0x3008: 0x2008 +
    // 0x3000 - 0x2000 = 0x3008.
    return (CBaseLink*)((unsigned_ptr)this + Unmarked(m_nextNode) - Unmarked(m_prevLink->m_nextNode));
}

unsigned_ptr CBaseLink::CalcLinkOffset() const {
    return (unsigned_ptr)this - Unmarked(m_prevLink->m_nextNode);
}

void CBaseLink::Unlink() {
    if (!IsLinked()) return;
    // This must come first: NextLink() reads the previous link's next value, which the line after
    // it overwrites.
    NextLink()->m_prevLink = m_prevLink;
    m_prevLink->m_nextNode = m_nextNode;
    InitializeLinks();
}

// This link must already be out of any list, because its old neighbours are not repaired here.
void CBaseLink::InsertBefore(CBaseLink* next, void* node) {
    ASSERT(!((unsigned_ptr)node & 1));
    m_prevLink = next->m_prevLink;
    // Taken from the predecessor before that is overwritten; at the tail this passes the
    // terminator mark on to the new last node.
    m_nextNode = m_prevLink->m_nextNode;
    m_prevLink->m_nextNode = (unsigned_ptr)node;
    next->m_prevLink = this;
}

void CBaseLink::MoveRun(CBaseLink* beforeLink, CBaseLink* afterLink, CBaseLink* target) {
    CBaseLink* firstLink = beforeLink->NextLink();
    // An empty run has no first and last link to move, so the caller must name at least one node.
    ASSERT(firstLink != afterLink);
    CBaseLink* lastLink = afterLink->m_prevLink;
    unsigned_ptr firstNode = beforeLink->m_nextNode;
    unsigned_ptr lastNextNode = lastLink->m_nextNode;
    ASSERT(!(firstNode & 1));
    ASSERT(lastNextNode);

    afterLink->m_prevLink = beforeLink;
    // If the run reached the end of its list, this value carries the mark, so the source stays
    // properly ended.
    beforeLink->m_nextNode = lastNextNode;

    firstLink->m_prevLink = target->m_prevLink;
    // The run's end takes its next value from the destination, so it no longer refers to the
    // source's terminator. The target's previous link is still needed here and is replaced last.
    lastLink->m_nextNode = target->m_prevLink->m_nextNode;
    target->m_prevLink->m_nextNode = firstNode;
    target->m_prevLink = lastLink;
}

void* ListHead(const CBaseLink* terminator, unsigned_ptr) {
    unsigned_ptr next = terminator->NextNodeValue();
    return (next & 1) ? nullptr : (void*)next;
}

void* ListTail(const CBaseLink* terminator, unsigned_ptr offset) {
    CBaseLink* prev = terminator->PrevLink();
    // Previous pointers hold link addresses, not node addresses, hence the subtraction that the
    // forward direction does without.
    return prev == terminator ? nullptr : (void*)((unsigned_ptr)prev - offset);
}

void* ListNext(const CBaseLink* link) {
    unsigned_ptr next = link->NextNodeValue();
    return (next & 1) ? nullptr : (void*)next;
}

void* ListPrev(const CBaseLink* link, const CBaseLink* terminator, unsigned_ptr offset) {
    ASSERT(link->IsLinked());
    CBaseLink* prev = link->PrevLink();
    return prev == terminator ? nullptr : (void*)((unsigned_ptr)prev - offset);
}

void ListLink(CBaseLink* terminator, unsigned_ptr m_linkOffset, void* node, ELinkType linkType,
              void* existingNode) {
    ASSERT(node != existingNode);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    CBaseLink* link = LinkAt(node, m_linkOffset);
    // Unlinking comes before the neighbour lookup: if node already follows existingNode,
    // NextLink() would otherwise return the very link being moved.
    link->Unlink();
    CBaseLink* existing = existingNode ? LinkAt(existingNode, m_linkOffset) : terminator;
    if (linkType == LIST_LINK_AFTER) {
        unsigned_ptr linkOffset = m_linkOffset;
        ASSERT(linkOffset == existing->CalcLinkOffset());
        // "After" becomes "before the successor". From the terminator that is the head, or the
        // terminator itself when the list is empty.
        existing = existing->NextLink();
    }
    link->InsertBefore(existing, node);
}

void ListUnlinkAll(CBaseLink* terminator, unsigned_ptr) {
    while (terminator->PrevLink() != terminator) terminator->PrevLink()->Unlink();
}

void ListSplice(CBaseLink* destTerminator, unsigned_ptr m_linkOffset, CBaseLink* sourceTerminator,
                unsigned_ptr sourceOffset, void* beforeNode, void* afterNode, ELinkType linkType,
                void* existingNode) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    // MoveRun copies next values unchanged between the lists, which works only if both use the
    // same offset.
    ASSERT(m_linkOffset == sourceOffset);
    ASSERT(sourceTerminator != destTerminator);

    // A null bound becomes the source terminator, so two nulls move the whole list.
    CBaseLink* beforeLink = beforeNode ? LinkAt(beforeNode, m_linkOffset) : sourceTerminator;
    CBaseLink* afterLink = afterNode ? LinkAt(afterNode, m_linkOffset) : sourceTerminator;
    CBaseLink* target = nullptr;
    switch (linkType) {
    case LIST_LINK_BEFORE:
        target = existingNode ? LinkAt(existingNode, m_linkOffset) : destTerminator;
        break;
    case LIST_LINK_AFTER:
        target = (existingNode ? LinkAt(existingNode, m_linkOffset) : destTerminator)->NextLink();
        break;
    default:
        ASSERT_NO_CASE(linkType);
    }
    CBaseLink::MoveRun(beforeLink, afterLink, target);
}
