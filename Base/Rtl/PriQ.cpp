// PriQ.cpp: the heap's sift-up and sift-down over element pointers, keeping each element's position.
#include "Base/Rtl/PriQ.h"

CPriority::~CPriority() {
    if (m_queue)
        m_queue->Remove(m_position);
}

void CBasePriQ::SetLinkOffset(unsigned_ptr offset) {
    ASSERT(!m_heap.Count());
    m_linkOffset = offset;
}

void CBasePriQ::Place(void* element, unsigned position) {
    m_heap[position]     = element;
    CPriority* record    = RecordOf(element);
    record->m_queue      = this;
    record->m_position   = position;
}

// Moves parents down while priority is strictly before them; answers the position left free.
unsigned CBasePriQ::SiftUp(uint32_t priority, unsigned position) {
    while (position) {
        const unsigned parentPosition = (position - 1) / 2;
        void*          parent         = m_heap[parentPosition];
        if (!CPriority::Before(priority, RecordOf(parent)->m_priority))
            break;
        Place(parent, position);
        position = parentPosition;
    }
    return position;
}

void CBasePriQ::AddElement(void* element) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    CPriority* record = RecordOf(element);
    if (record->IsLinked())
        ASSERT_TEXT("!priority->IsLinked()");
    const unsigned position = m_heap.Count();
    m_heap.SetCount(position + 1);
    Place(element, SiftUp(record->m_priority, position));
}

void CBasePriQ::Remove(unsigned position) {
    CPriority* removed = RecordOf(m_heap[position]);
    removed->m_queue    = nullptr;
    removed->m_position = 0;

    if (!m_heap.Count())
        ASSERT_TEXT("this->m_count");
    const unsigned last = m_heap.Count() - 1;
    void*          x    = m_heap[last];
    m_heap.Trim(last);
    if (position == last)
        return;

    uint32_t priority = RecordOf(x)->m_priority;
    if (position && CPriority::Before(priority, RecordOf(m_heap[(position - 1) / 2])->m_priority)) {
        Place(x, SiftUp(priority, position));
        // The parent that came down to position goes on down from there, as any element would.
        x        = m_heap[position];
        priority = RecordOf(x)->m_priority;
    }

    // Sift down: take the strictly earlier child (the left one on a tie) and move it up unless x is
    // strictly before it, so x passes children of equal priority.
    const unsigned count = m_heap.Count();
    for (;;) {
        unsigned child = 2 * position + 1;
        if (child >= count)
            break;
        if (child + 1 < count &&
            CPriority::Before(RecordOf(m_heap[child + 1])->m_priority, RecordOf(m_heap[child])->m_priority))
            ++child;
        void* childElement = m_heap[child];
        if (CPriority::Before(priority, RecordOf(childElement)->m_priority))
            break;
        Place(childElement, position);
        position = child;
    }
    Place(x, position);
}

void CBasePriQ::SetElementPriority(void* element, uint32_t priority) {
    CPriority* record = RecordOf(element);
    if (record->m_priority == priority)
        return;
    record->m_priority = priority;
    if (record->m_queue) {
        ASSERT(record->m_queue == this);
        Remove(record->m_position);
        AddElement(element);
    }
}

void CBasePriQ::Clear() {
    for (unsigned position = m_heap.Count(); position--;) {
        CPriority* record  = RecordOf(m_heap[position]);
        record->m_queue    = nullptr;
        record->m_position = 0;
    }
    m_heap.Clear();
}
