// OsInputQueue.cpp: the byte queue of window-message records between the window procedure and the event
// loop, its reading and its compaction once per presented frame.
#include "Base/Os/Win32/Input/OsInputLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

struct RecordQueue {
    TArray<uint8_t> bytes;
    unsigned size;        // record size, fixed by the first write
    unsigned readPos;     // bytes
    int closePos;         // byte offset of a queued close message, or -1
    unsigned savedEnd[2]; // end positions of the last two compactions
    unsigned side;
};

RecordQueue s_queue{{}, 0, 0, -1, {0, 0}, 0};

void Empty() {
    s_queue.bytes.Trim(0);
    s_queue.closePos = -1;
    s_queue.readPos = 0;
    s_queue.savedEnd[0] = s_queue.savedEnd[1] = 0;
}

// Frees the block a dropped, unread record carries; a ready OsMsg may carry one of its own.
void FreeRecordData(const OsWinMsg& record) {
    if (!record.data) return;
    if (record.message == WM_OS_MSG) MemFree(((OsMsg*)record.data)->data);
    MemFree(record.data);
}

} // namespace

void OsInputQueueWrite(const void* record, unsigned size) {
    ASSERT(!s_queue.size || (size == s_queue.size));
    s_queue.size = size;
    s_queue.bytes.Add((const uint8_t*)record, size);
}

bool OsInputQueueRead(void* record, unsigned size) {
    ASSERT(!s_queue.size || (size == s_queue.size));
    if (s_queue.bytes.Count() - s_queue.readPos < size) return false;
    MemCopy(record, s_queue.bytes.Ptr() + s_queue.readPos, size);
    s_queue.readPos += size;
    if (s_queue.readPos == s_queue.bytes.Count()) Empty();
    return true;
}

unsigned OsInputQueueBytes() {
    return s_queue.bytes.Count();
}

unsigned OsInputQueueReadPos() {
    return s_queue.readPos;
}

int OsInputQueueCloseMarker() {
    return s_queue.closePos;
}

bool OsInputPostMsg(const OsWinMsg& record) {
    if (record.message == WM_CLOSE) s_queue.closePos = (int)s_queue.bytes.Count();
    OsInputQueueWrite(&record, sizeof(record));
    return true;
}

bool OsInputReadMsg(OsMsg* msg) {
    ASSERT(msg);
    OsWinMsg record;
    while (OsInputQueueRead(&record, sizeof(record)))
        if (OsInputTranslate(record, msg)) return true;
    return false;
}

void OsInputCompact(HPlatWindow) {
    RecordQueue& q = s_queue;
    q.side ^= 1;
    unsigned drop = q.savedEnd[q.side];
    if (q.readPos > drop) drop = q.readPos;
    q.savedEnd[q.side] = q.bytes.Count();
    if (!drop) return;

    // Why: records dropped without being read still own the blocks the input method attached to them.
    HPlatWindow closeWindow = PLAT_WINDOW_NONE;
    for (unsigned at = q.readPos; at + sizeof(OsWinMsg) <= drop; at += sizeof(OsWinMsg)) {
        OsWinMsg record;
        MemCopy(&record, q.bytes.Ptr() + at, sizeof(record));
        FreeRecordData(record);
        if ((int)at == q.closePos) closeWindow = record.window;
    }

    const unsigned rest = q.bytes.Count() - drop;
    if (rest) memmove(q.bytes.Ptr(), q.bytes.Ptr() + drop, rest);
    q.bytes.Trim(rest);
    q.readPos = q.readPos > drop ? q.readPos - drop : 0;
    for (unsigned& end : q.savedEnd) end = end > drop ? end - drop : 0;

    if (q.closePos < 0) return;
    if (q.closePos >= (int)drop) {
        q.closePos -= (int)drop;
        return;
    }
    q.closePos = -1;
    // The close request was never read: the window still goes, once. Why: the record names the window
    // that was asked to close, so that one is destroyed rather than whichever window compacts.
    PlatWindowDestroy(closeWindow);
}

void OsInputQueueReset() {
    OsWinMsg record;
    while (OsInputQueueRead(&record, sizeof(record))) FreeRecordData(record);
    Empty();
    s_queue.side = 0;
}
