// IdMgr.h: the id table (TIdMgr) that hands out small integer ids for objects and turns them back into
// pointers.
#pragma once

#include "Base/Rtl/Array.h"

// Objects of type T by 32-bit id. Id 0 means "none": it is never handed out and Get(0) answers null. Any
// other id in use holds a non-null pointer. Released ids are handed out again, the most recently released
// first, so ids stay dense. The table does not own the objects. No lock: the owner serialises calls.
template <typename T> class TIdMgr {
public:
    constexpr TIdMgr() = default;

    // Stores object (not null) under a new id and returns the id (never 0).
    unsigned Add(T* object);
    // Releases an id in use; the object is not touched.
    void Remove(unsigned index);
    // The object under an id in use; null for id 0. Any other id must be in use.
    T* Get(unsigned index) const;
    // True when the id is in use; never asserts.
    bool IsValid(unsigned index) const { return index < m_refArray.Count() && m_refArray[index]; }
    // Ids below this bound may be in use.
    unsigned Count() const { return m_refArray.Count(); }

private:
    TArray<T*> m_refArray;
    TArray<unsigned> m_freeIds; // released ids, used as a stack
};

template <typename T> unsigned TIdMgr<T>::Add(T* object) {
    ASSERT(object);
    if (unsigned free = m_freeIds.Count()) {
        unsigned index = m_freeIds[free - 1];
        m_freeIds.Trim(free - 1);
        m_refArray[index] = object;
        return index;
    }
    // Why: id 0 stands for "none", so the first entry is reserved, empty, when the table is first used.
    if (!m_refArray.Count()) m_refArray.Add(nullptr);
    return m_refArray.Add(object);
}

template <typename T> void TIdMgr<T>::Remove(unsigned index) {
    ASSERT(index < m_refArray.Count());
    ASSERT(m_refArray[index]);
    m_refArray[index] = nullptr;
    // Why New, not Add: the id is a plain value, so the copy that Add makes for aliasing is not needed.
    *m_freeIds.New() = index;
}

template <typename T> T* TIdMgr<T>::Get(unsigned index) const {
    // Id 0 exists, empty, before the first Add.
    if (!index && !m_refArray.Count()) return nullptr;
    ASSERT(index < m_refArray.Count());
    ASSERT(!index || m_refArray[index]);
    return m_refArray[index];
}
