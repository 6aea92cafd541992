// PlatCompletion.cpp: the completion queue as a ring of entries under one mutex and condition variable.
#include "Platform/Kernel/PlatCompletion.h"

CPlatCompletionQueue::~CPlatCompletionQueue() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void CPlatCompletionQueue::Open() {
    pthread_mutex_lock(&m_mutex);
    m_open = true;
    pthread_mutex_unlock(&m_mutex);
}

void CPlatCompletionQueue::Close() {
    pthread_mutex_lock(&m_mutex);
    m_open = false;
    m_entries.Clear();
    // Why: a thread still waiting must see the close rather than sleep on a dead queue.
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

bool CPlatCompletionQueue::IsOpen() {
    pthread_mutex_lock(&m_mutex);
    const bool open = m_open;
    pthread_mutex_unlock(&m_mutex);
    return open;
}

bool CPlatCompletionQueue::Post(uint32_t bytes, void* key, void* op) {
    pthread_mutex_lock(&m_mutex);
    if (!m_open) {
        pthread_mutex_unlock(&m_mutex);
        return false;
    }
    m_entries.Push(PlatCompletion{bytes, key, op});
    // Why: signalling only when someone sleeps keeps a burst of posts to busy workers free of system calls.
    const bool wake = m_waiters != 0;
    pthread_mutex_unlock(&m_mutex);
    if (wake)
        pthread_cond_signal(&m_cond);
    return true;
}

bool CPlatCompletionQueue::Wait(unsigned ms, PlatCompletion* entry) {
    timespec deadline = {};
    bool     haveDeadline = false;
    pthread_mutex_lock(&m_mutex);
    while (m_open && !m_entries.Count()) {
        if (!ms)
            break;
        ++m_waiters;
        if (ms == PLAT_WAIT_INFINITE) {
            pthread_cond_wait(&m_cond, &m_mutex);
        } else {
            if (!haveDeadline) {
                deadline     = PlatDeadlineAfterMs(ms);
                haveDeadline = true;
            }
            if (pthread_cond_clockwait(&m_cond, &m_mutex, CLOCK_MONOTONIC, &deadline)) {
                --m_waiters;
                break;
            }
        }
        --m_waiters;
    }
    bool taken = false;
    if (m_open && m_entries.Count()) {
        *entry = *m_entries.Pop();
        taken  = true;
    }
    pthread_mutex_unlock(&m_mutex);
    return taken;
}
