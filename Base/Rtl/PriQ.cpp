// PriQ.cpp: the heap's sift-up and sift-down over element pointers, keeping each element's position.
#include "Base/Rtl/PriQ.h"

CPriority::~CPriority() {
    if (m_queue) m_queue->Remove(m_position);
}

void CBasePriQ::SetLinkOffset(unsigned_ptr offset) {
    ASSERT(!m_heap.Count());
    m_linkOffset = offset;
}

void CBasePriQ::Place(void* element, unsigned position) {
    m_heap[position] = element;
    CPriority* record = RecordOf(element);
    record->m_queue = this;
    record->m_position = position;
}

// Moves parents down while record leaves before them; answers the position left free.
unsigned CBasePriQ::SiftUp(const CPriority& record, unsigned position) {
    while (position) {
        const unsigned parentPosition = (position - 1) / 2;
        void* parent = m_heap[parentPosition];
        if (!record.Earlier(*RecordOf(parent))) break;
        Place(parent, position);
        position = parentPosition;
    }
    return position;
}

void CBasePriQ::AddElement(void* element) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    CPriority* record = RecordOf(element);
    if (record->IsLinked()) ASSERT_TEXT("!priority->IsLinked()");
    record->m_sequence = m_adds++;
    const unsigned position = m_heap.Count();
    m_heap.SetCount(position + 1);
    Place(element, SiftUp(*record, position));
}

void CBasePriQ::Remove(unsigned position) {
    CPriority* removed = RecordOf(m_heap[position]);
    removed->m_queue = nullptr;
    removed->m_position = 0;

    if (!m_heap.Count()) ASSERT_TEXT("this->m_count");
    const unsigned last = m_heap.Count() - 1;
    void* x = m_heap[last];
    m_heap.Trim(last);
    if (position == last) return;

    if (position && RecordOf(x)->Earlier(*RecordOf(m_heap[(position - 1) / 2]))) {
        Place(x, SiftUp(*RecordOf(x), position));
        // The parent that came down to position goes on down from there, as any element would.
        x = m_heap[position];
    }

    // Sift down: move the earlier child up while it leaves before x.
    const CPriority& record = *RecordOf(x);
    const unsigned count = m_heap.Count();
    for (;;) {
        unsigned child = 2 * position + 1;
        if (child >= count) break;
        if (child + 1 < count && RecordOf(m_heap[child + 1])->Earlier(*RecordOf(m_heap[child]))) ++child;
        void* childElement = m_heap[child];
        if (record.Earlier(*RecordOf(childElement))) break;
        Place(childElement, position);
        position = child;
    }
    Place(x, position);
}

void CBasePriQ::SetElementPriority(void* element, uint32_t priority) {
    CPriority* record = RecordOf(element);
    if (record->m_priority == priority) return;
    record->m_priority = priority;
    if (record->m_queue) {
        ASSERT(record->m_queue == this);
        Remove(record->m_position);
        AddElement(element);
    }
}

void CBasePriQ::Clear() {
    for (unsigned position = m_heap.Count(); position--;) {
        CPriority* record = RecordOf(m_heap[position]);
        record->m_queue = nullptr;
        record->m_position = 0;
    }
    m_heap.Clear();
}
