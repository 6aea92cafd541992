// ExeFileDisk.cpp: disk files that are not archives: shared objects by path, the whole content read in the
// background, rewrites through a queue of writes and flushes (ordered so that a file stays readable when
// the program stops half-way), and the cut to the written length at close.
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"

#include <cstring>

namespace {

void StartDiskRead(CExeDiskFile* file) {
    CExeBuffer* buffer = CExeBuffer::Create((unsigned)file->m_size);
    buffer->IncRef();
    file->m_buffer = buffer;
    if (file->m_size) ExeFileIssueRead(file, buffer, 0, (unsigned)file->m_size);
}

// Why: the whole content is held in one buffer; a file larger than any buffer is refused, not asserted.
bool CanHold(const CExeDiskFile* file) {
    if (file->m_size < EXE_BUFFER_MAX_BYTES) return true;
    LogMsg(LOG_ERROR, "ExeFileDiskOpen: '%S' holds %llu bytes, more than can be read into memory; not opened",
           PathShow(file->m_key.head.m_name).text, (unsigned long long)file->m_size);
    return false;
}

void IssueFlush(CExeDiskFile* file, uint64_t truncateSize) {
    ++file->m_flushCount;
    if (truncateSize != IO_FILE_DONT_TRUNCATE) file->m_fileSize = truncateSize;
    file->BeginIo();
    ExeFileIoCalls().flush(file->m_conn, truncateSize, 1, nullptr);
}

void IssueWrite(CExeDiskFile* file, CExeBuffer* buffer, uint64_t offset, uint32_t bytes) {
    ASSERT(!file->m_writeCount);
    ++file->m_writeCount;
    if (offset + bytes > file->m_fileSize) file->m_fileSize = offset + bytes;
    ExeFileIssueWrite(file, buffer, offset, bytes);
}

// A write of buffer's first bytes bytes at offset, or (no buffer) a flush that cuts the file at offset.
void Issue(CExeDiskFile* file, uint64_t offset, uint32_t bytes, bool flushBeforeIssue, CExeBuffer* buffer) {
    const bool truncate = !buffer;
    if (truncate && (bytes || flushBeforeIssue)) ASSERT_TEXT("!truncate || (!bytes && !flushBeforeIssue)");
    const bool busy = file->m_flushCount || file->m_writeCount || file->m_queue.Count();
    if (!busy && truncate) {
        IssueFlush(file, offset);
        return;
    }
    if (!busy && !flushBeforeIssue) {
        IssueWrite(file, buffer, offset, bytes);
        return;
    }
    if (!file->m_queue.Count()) file->IncRef(); // the queue's
    if (buffer) buffer->IncRef();
    file->m_queue.Add({offset, bytes, flushBeforeIssue, buffer});
    if (flushBeforeIssue && !file->m_flushCount && !file->m_writeCount)
        IssueFlush(file, IO_FILE_DONT_TRUNCATE);
}

} // namespace

CExeDiskFile::CExeDiskFile(const wchar* fullPath) : CExeFile(EXE_KIND_DISK, fullPath) {}

CExeDiskFile::~CExeDiskFile() {
    ASSERT(!m_queue.Count());
    if (m_buffer) m_buffer->DecRef();
    if (m_conn && m_fileSize > m_writtenSize) {
        ExeFileIoCalls().close(m_conn, m_writtenSize);
        m_conn = nullptr;
    }
    ExeFileLeave(this);
    if (m_conn) ExeFileIoCalls().close(m_conn, IO_FILE_DONT_TRUNCATE);
}

void CExeDiskFile::OnIoDone(unsigned code, void* record) {
    if (code == NOTIFY_FILE_FLUSH) {
        ASSERT(m_flushCount > 0);
        --m_flushCount;
        // Why: the writer is told nothing, so a failed flush (or cut) is at least on record.
        if (const unsigned error = ((const IoFileFlushRecord*)record)->error)
            LogMsg(LOG_ERROR,
                   "ExeFileDiskWrite: flushing '%S' failed (code %u); what was written may not be on disk",
                   PathShow(m_key.head.m_name).text, error);
    } else if (code == NOTIFY_FILE_WRITE) {
        ASSERT(m_writeCount > 0);
        --m_writeCount;
    } else {
        return;
    }
    if (!m_queue.Count()) return;
    const ExeDiskRequest head = m_queue[0];
    if (code == NOTIFY_FILE_WRITE && head.flushBeforeIssue) {
        IssueFlush(this, IO_FILE_DONT_TRUNCATE);
        return;
    }
    if (code == NOTIFY_FILE_FLUSH && m_flushCount) return;
    if (m_writeCount) ASSERT_TEXT("!m_writeCount");
    memmove(m_queue.Ptr(), m_queue.Ptr() + 1, (m_queue.Count() - 1) * sizeof(ExeDiskRequest));
    m_queue.Trim(m_queue.Count() - 1);
    if (head.buffer) {
        IssueWrite(this, head.buffer, head.offset, head.bytes);
        head.buffer->DecRef(); // the request holds its own now
    } else {
        IssueFlush(this, head.offset);
    }
    // The request that completed still holds this object, so this is never the last reference.
    if (!m_queue.Count()) DecRef();
}

CExeDiskFile* ExeFileDiskOpen(const wchar* fullPath, unsigned flags, unsigned* error) {
    ASSERT(fullPath && *fullPath);
    unsigned ignored = 0;
    if (!error) error = &ignored;
    *error = FILE_SUCCESS;
    CPlatCritSectScope lock(ExeFileLock());
    ExeFileThrottle();
    if (CExeFile* existing = ExeFileFind(fullPath)) {
        CExeDiskFile* file = ExeFileAsDisk(existing);
        if (!file) {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && file->m_openError) {
            *error = file->m_openError;
            return nullptr;
        }
        if ((flags & FILE_OPEN_READ) && !file->m_buffer) {
            if (!CanHold(file)) {
                *error = FILE_ERROR_ACCESS;
                return nullptr;
            }
            StartDiskRead(file);
        }
        file->IncRef();
        return file;
    }

    CExeDiskFile* file = new CExeDiskFile(fullPath);
    const unsigned ioFlags = ((flags & FILE_OPEN_WRITE) ? IO_FILE_OPEN_WRITE : 0) |
                             ((flags & FILE_OPEN_SHARED_READ) ? IO_FILE_OPEN_READONLY : 0);
    unsigned ioError = 0;
    file->m_conn = ExeFileIoCalls().open(fullPath, ExeFileNotify, &ioError, ioFlags, file, &file->m_size,
                                         &file->m_lastWriteTime);
    if (!file->m_conn) {
        *error = ioError;
        delete file;
        return nullptr;
    }
    file->m_openError = ioError;
    file->m_fileSize = file->m_writtenSize = file->m_size;
    file->IncRef(); // the caller's
    ExeFileEnter(file);
    if (flags & FILE_OPEN_READ) {
        if (!CanHold(file)) {
            file->DecRef();
            *error = FILE_ERROR_ACCESS;
            return nullptr;
        }
        StartDiskRead(file);
    }
    return file;
}

void ExeFileDiskRelease(CExeDiskFile* file) {
    ASSERT(file);
    CPlatCritSectScope lock(ExeFileLock());
    file->DecRef();
}

bool ExeFileDiskIsReady(CExeDiskFile* file) {
    ASSERT(file);
    CPlatCritSectScope lock(ExeFileLock());
    return !file->m_buffer || file->m_buffer->m_op != OP_READING;
}

const void* ExeFileDiskLock(CExeDiskFile* file, unsigned* bytes) {
    ASSERT(file && bytes);
    CPlatCritSectScope lock(ExeFileLock());
    CExeBuffer* buffer = file->m_buffer;
    if (!buffer) ASSERT_TEXT("m_buffer");
    buffer->Lock();
    ExeFileWaitRead(buffer);
    *bytes = buffer->m_totalBytes;
    return buffer->Data();
}

void ExeFileDiskWrite(CExeDiskFile* file, const void* data, unsigned bytes, bool ordered) {
    ASSERT(file);
    ASSERT(data || !bytes);
    CPlatCritSectScope lock(ExeFileLock());
    ExeFileThrottle();
    CExeBuffer* buffer = CExeBuffer::Create(bytes);
    if (bytes) MemCopy(buffer->Data(), data, bytes);
    buffer->IncRef();
    if (file->m_buffer) file->m_buffer->DecRef();
    file->m_buffer = buffer; // later locks see the new content at once

    const uint64_t written = file->m_writtenSize;
    if (!ordered || bytes == written) {
        // Nothing is cut now: a file left longer than its content is cut when it is closed.
        if (bytes) Issue(file, 0, bytes, false, buffer);
    } else if (written >= bytes) {
        if (bytes) Issue(file, 0, bytes, false, buffer);
        Issue(file, bytes, 0, false, nullptr);
    } else {
        // The new tail first; the old part is overwritten only once the tail is durable.
        CExeBuffer* tail = CExeBuffer::Create(bytes - (unsigned)written);
        MemCopy(tail->Data(), (const uint8_t*)data + written, bytes - (unsigned)written);
        Issue(file, written, bytes - (unsigned)written, false, tail);
        if (written) Issue(file, 0, (unsigned)written, true, buffer);
    }
    file->m_writtenSize = bytes;
}

bool ExeFileDiskDelete(const wchar* fullPath, unsigned* error) {
    ASSERT(fullPath && *fullPath);
    unsigned ignored = 0;
    if (!error) error = &ignored;
    *error = FILE_SUCCESS;
    CPlatCritSectScope lock(ExeFileLock());
    if (ExeFileFind(fullPath)) {
        *error = FILE_ERROR_SHARING;
        return false;
    }
    if (!IoFileDelete(fullPath)) {
        *error = FILE_ERROR_ACCESS;
        return false;
    }
    return true;
}
