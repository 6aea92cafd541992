// Handle.h: reference-counted objects (CRefObject) and the typed handles through which modules pass them.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Types.h"

#include <atomic>
#include <cstdint>

// Base of every object behind a handle. The count starts at 0; the first handle or owner adds the first
// reference and the release that takes it back to 0 deletes the object (it must come from new). Counts
// change atomically, from any thread.
class CRefObject {
public:
    CRefObject() = default;
    virtual ~CRefObject() {
        if (m_refCount.load(std::memory_order_relaxed)) ASSERT_TEXT("!m_refCount");
    }
    CRefObject(const CRefObject&) = delete;
    CRefObject& operator=(const CRefObject&) = delete;

    void IncRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Releasing an object whose count is already 0 asserts.
    void DecRef() {
        // Why: acquire-release, so that the thread that deletes the object sees every other thread's writes.
        int32_t prevCount = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
        if (!prevCount) ASSERT_TEXT("prevCount");
        if (prevCount == 1) delete this;
    }
    int32_t RefCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_refCount{0};
};

// The record a handle points to. Modules never touch its fields; they go through the Handle... calls.
struct HandleRec;
typedef HandleRec* HHandle;

// Called with the handle when it is closed, after its object reference was released (the object may be
// gone: HandleGetObject must not be used on it). Runs on the closing thread, outside the pool's lock.
typedef void (*HandleCloseProc)(HHandle handle);
// Called with (old handle, new handle) after a duplicate was made. Outside the pool's lock.
typedef void (*HandleDuplicateProc)(HHandle oldHandle, HHandle newHandle);

struct HandleRec {
    CRefObject* object; // null once closed
    union {
        const char* typeName; // while live: a constant string naming the handle type ("HFile")
        HandleRec* nextFree;  // while free: the next record of its free list
    };
    uint32_t accessKey; // 0 accepts any key; HANDLE_KEY_CLOSED once closed
    HandleCloseProc closeProc;
    HandleDuplicateProc duplicateProc;
};

constexpr uint32_t HANDLE_KEY_CLOSED = 0xFFFFFFFF;
constexpr unsigned HANDLE_CHUNK_RECORDS = 256;

// A handle type of its own: an HFile cannot be passed where an HProfile is expected, while every handle
// converts to HHandle for the calls below. HandleCast<HFile> turns the result of HandleCreate into one.
#define HANDLE_DECLARE(name)                                                                                 \
    struct name##Rec : HandleRec {};                                                                         \
    typedef name##Rec* name
template <class H> inline H HandleCast(HHandle handle) {
    return static_cast<H>(handle);
}

// Four characters packed into an access key, first character in the high byte: HANDLE_KEY('f','i','l','e').
constexpr uint32_t HANDLE_KEY(char a, char b, char c, char d) {
    return ((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) | ((uint32_t)(uint8_t)c << 8) |
           (uint8_t)d;
}

// New handle on object (which gets one more reference), any thread. typeName must live for the whole run.
// A null object asserts.
HHandle HandleCreate(CRefObject* object, const char* typeName, uint32_t accessKey, HandleCloseProc closeProc,
                     HandleDuplicateProc duplicateProc);

// The handle's object (no reference added); null for a null handle. A closed handle asserts, and so does a
// key that differs from the handle's own unless the handle was made with key 0.
CRefObject* HandleGetObject(HHandle handle, uint32_t accessKey);

// Releases the handle's object reference, calls the close procedure and frees the record. A null or closed
// handle asserts. The handle must not be in use on another thread.
void HandleClose(HHandle handle);
void HandleCloseIfValid(HHandle handle); // HandleClose, but a null handle is ignored

// A new handle on the same object (one more reference) with the same type, key and procedures; then calls
// the duplicate procedure. A null or closed handle asserts.
HHandle HandleDuplicate(HHandle handle);

// The pool's figures, for tests and reports: live records and allocated chunks of HANDLE_CHUNK_RECORDS.
unsigned HandleGetLiveCount();
unsigned HandleGetChunkCount();
