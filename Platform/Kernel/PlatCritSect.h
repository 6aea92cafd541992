// PlatCritSect.h: the critical section: a recursive mutex that a static object can hold from before main;
// and a plain mutex for the few locks that never re-enter and are taken on hot paths.
#pragma once

#include <pthread.h>

// Recursive: the thread that holds it may enter again and must leave as often as it entered. Constant-
// initialised, so a global one is usable before any constructor has run. Any thread.
// Why no pthread_mutex_destroy: a thread stuck at process exit may still hold or wait for a global one, and
// the system's mutexes own nothing that must be given back.
class CPlatCritSect {
public:
    constexpr CPlatCritSect() = default;
    CPlatCritSect(const CPlatCritSect&) = delete;
    CPlatCritSect& operator=(const CPlatCritSect&) = delete;

    void Enter() { pthread_mutex_lock(&m_mutex); }
    bool TryEnter() { return pthread_mutex_trylock(&m_mutex) == 0; } // false when another thread holds it
    void Leave() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// Not recursive: entering it again on the thread that holds it deadlocks. Constant-initialised like the
// critical section, and never destroyed for the same reason. Any thread.
class CPlatMutex {
public:
    constexpr CPlatMutex() = default;
    CPlatMutex(const CPlatMutex&) = delete;
    CPlatMutex& operator=(const CPlatMutex&) = delete;

    void Enter() { pthread_mutex_lock(&m_mutex); }
    void Leave() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
};

// Holds a critical section for a scope.
class CPlatCritSectScope {
public:
    explicit CPlatCritSectScope(CPlatCritSect& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CPlatCritSectScope() { m_lock.Leave(); }
    CPlatCritSectScope(const CPlatCritSectScope&) = delete;
    CPlatCritSectScope& operator=(const CPlatCritSectScope&) = delete;

private:
    CPlatCritSect& m_lock;
};
