// MsProgress.cpp: the nested progress ranges of a map load.
#include "Engine/Map/Services/MsProgress.h"

// Maps fractions of nested steps onto one overall fraction, with a bottom range of 0 to 1 that Pop
// refuses to remove.
MsProgress::MsProgress(FMsProgress callback, void* value) : m_callback(callback), m_value(value) {
    m_tasks.SetChunk(32);
    m_tasks.Add({0.0f, 1.0f});
}

void MsProgress::Push(float cost) {
    ASSERT(cost <= 1.0f);
    ASSERT(m_tasks.Count());
    const Range top = *m_tasks.Top();
    m_taskStart = m_current;
    // Under 0..1, a cost of 0.5 pushed at 0.5 gives 0.5..1.
    m_tasks.Add({m_current, m_current + cost * (top.end - top.start)});
}

void MsProgress::Set(float fraction) {
    const Range top = *m_tasks.Top();
    m_current = top.start + (top.end - top.start) * fraction;
    Report();
}

void MsProgress::Pop() {
    ASSERT(m_tasks.Count() > 1);
    // Jumps to the end even if Set stopped short.
    m_current = m_tasks.Top()->end;
    m_tasks.Trim(m_tasks.Count() - 1);
    Report();
}

void MsProgress::Report() {
    m_reported = m_current;
    if (m_callback) m_callback(m_value, m_current);
}
