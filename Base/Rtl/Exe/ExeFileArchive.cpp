// ExeFileArchive.cpp: archives in the file manager: opening and sharing them, the storage's procedures
// over the I/O layer, open-file records with their reads, locks that decompress, writes that compress,
// ids deleted and linked, and closing.
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/ArcStoreLocal.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include <cstddef>

namespace {

constexpr unsigned TRAILER_BYTES = 8;
constexpr unsigned COMPRESS_MIN_SAVING = 8;

CExeArchive* Owner(void* owner) {
    return (CExeArchive*)owner;
}

// ---- The storage's procedures ----

void ProcFlush(void* owner) {
    CExeArchive* archive = Owner(owner);
    archive->BeginIo();
    ExeFileIoCalls().flush(archive->m_conn, IO_FILE_DONT_TRUNCATE, 1, nullptr);
}

void ProcMarker(void* owner) {
    CExeArchive* archive = Owner(owner);
    archive->BeginIo();
    ExeFileIoCalls().notify(archive->m_conn, 1, nullptr);
}

void ProcReadActive(void* owner, uint64_t offset, void* buffer, unsigned bytes) {
    CExeArchive* archive = Owner(owner);
    CExeArchiveFile* active = archive->m_activeFile;
    if (!active || active->m_buffer->Data() != buffer)
        ASSERT_TEXT("archive->m_activeFile && (archive->m_activeFile->buffer == fileBuffer)");
    if (ExeFileReadCached(archive, active->m_buffer, offset, bytes)) return;
    ExeFileIssueRead(archive, active->m_buffer, offset, bytes);
}

void ProcReadSync(void* owner, uint64_t offset, void* buffer, unsigned bytes) {
    ExeFileIoCalls().read(Owner(owner)->m_conn, offset, buffer, bytes, IO_FILE_RW_SYNC, nullptr);
}

void ProcWrite(void* owner, uint64_t offset, const void* data, unsigned bytes) {
    CExeArchive* archive = Owner(owner);
    CExeArchiveFile* active = archive->m_activeFile;
    if (active && active->m_buffer->Data() == data) {
        CExeBuffer* buffer = active->m_buffer;
        ExeFileIssueWrite(archive, buffer, offset, bytes);
        // The record stays findable until its content is on disk: a read open meanwhile shares this buffer
        // instead of reading bytes that may not be written yet.
        ASSERT(!buffer->m_writeRecord);
        buffer->m_writeRecord = active;
        active->IncRef();
        return;
    }
    CExeBuffer* copy = CExeBuffer::Create(bytes);
    MemCopy(copy->Data(), data, bytes);
    ExeFileIssueWrite(archive, copy, offset, bytes); // the request's reference is its only one
}

void ProcWriteSync(void* owner, uint64_t offset, const void* data, unsigned bytes) {
    ExeFileIoCalls().write(Owner(owner)->m_conn, offset, data, bytes, IO_FILE_RW_SYNC, nullptr);
}

// ---- Records ----

CExeArchiveFile* FindRecord(CExeArchive* archive, uint32_t uniqueStreamId) {
    ExeRecordKey* key = archive->m_hashTable.FindKey32(uniqueStreamId);
    return key ? key->record : nullptr;
}

void UnsetRecord(CExeArchiveFile* record) {
    if (!record->m_set) return;
    record->m_archive->m_hashTable.Unlink(&record->m_key);
    record->m_set = false;
}

void SetRecord(CExeArchive* archive, CExeArchiveFile* record, uint32_t uniqueStreamId) {
    // Why: an entry whose ids were all deleted or linked elsewhere while a record held it open is reused by
    // the next new stream; the old record keeps its content for its holders but must no longer be found.
    if (CExeArchiveFile* stale = FindRecord(archive, uniqueStreamId)) UnsetRecord(stale);
    record->m_key.id = uniqueStreamId;
    archive->m_hashTable.Add(&record->m_key, HashData(uniqueStreamId));
    record->m_set = true;
}

// The open record of (file, stream); fatal when there is none.
CExeArchiveFile* OpenRecord(CExeArchive* archive, uint32_t fileId, unsigned stream) {
    uint32_t index = 0;
    CExeArchiveFile* record = ArchiveStoreFind(archive->m_archiveMgr, fileId, stream, &index)
                                  ? FindRecord(archive, index)
                                  : nullptr;
    if (!record) ASSERT_TEXT("file");
    return record;
}

// Makes the record's buffer for the stored stream at index and starts reading it.
void StartRead(CExeArchive* archive, CExeArchiveFile* record, uint32_t index, uint32_t size,
               uint32_t extraBytes) {
    CExeBuffer* buffer;
    // Why: a stored length or trailer that no buffer can hold is damage on the disk, read as corrupt.
    const bool holdable = extraBytes <= size && size < EXE_BUFFER_MAX_BYTES;
    if (holdable) {
        buffer = CExeBuffer::Create(size);
        buffer->m_extraBytes = extraBytes;
    } else {
        buffer = CExeBuffer::Create(0);
        buffer->m_corrupt = true;
    }
    buffer->IncRef();
    record->m_buffer = buffer;
    if (!holdable || !size) return;
    archive->m_activeFile = record;
    ArchiveStoreRead(archive->m_archiveMgr, index, buffer->Data(), &buffer->m_crc);
    archive->m_activeFile = nullptr;
}

const void* LockCorrupt(CExeArchiveFile* record, CExeBuffer* buffer, unsigned* bytes) {
    LogMsg(LOG_ERROR, "File 0x%x stream 0x%x is corrupt", record->m_fileId, (unsigned)record->m_stream);
    // A buffer still being written keeps its bytes for the disk.
    if (buffer->m_op == OP_READY) buffer->Data()[0] = buffer->Data()[1] = 0;
    buffer->m_totalBytes = 0;
    buffer->m_extraBytes = 0;
    buffer->m_corrupt = true;
    CExeArchive* archive = record->m_archive;
    if (archive->m_writable) ArchiveStoreMarkCorrupt(archive->m_archiveMgr);
    *bytes = 0;
    return buffer->Data();
}

// Under the lock, held once.
const void* LockRecord(CExeArchiveFile* record, unsigned* bytes) {
    CExeBuffer* buffer;
    for (;;) {
        buffer = record->m_buffer;
        buffer->Lock();
        ExeFileWaitRead(buffer);
        if (record->m_buffer == buffer) break;
        buffer->Unlock(); // replaced while waiting: lock the new content
    }
    if (buffer->m_corrupt) return LockCorrupt(record, buffer, bytes);
    if (!buffer->m_extraBytes) {
        *bytes = buffer->m_totalBytes;
        return buffer->Data();
    }
    CExeBuffer* expanded = nullptr;
    switch (ExeFileDecodeStored(buffer->Data(), buffer->m_totalBytes, buffer->m_extraBytes, &expanded)) {
    case EXE_DECODE_PLAIN:
        *bytes = buffer->m_totalBytes;
        return buffer->Data();
    case EXE_DECODE_EXPANDED:
        // Later locks get the content directly.
        expanded->IncRef();
        record->m_buffer = expanded;
        buffer->Unlock();
        buffer->DecRef();
        expanded->Lock();
        *bytes = expanded->m_totalBytes;
        return expanded->Data();
    default:
        return LockCorrupt(record, buffer, bytes);
    }
}

// Drops a reference to the archive. Why: changes left pending while auto-flush is off would be lost with
// the archive; the flush started here keeps the archive alive until they are on disk.
void ReleaseArchive(CExeArchive* archive) {
    ArchiveStore* store = archive->m_archiveMgr;
    const int32_t ioRefs = archive->m_ioCount ? 1 : 0;
    if (store && archive->RefCount() == 1 + ioRefs && ArchiveStoreIsDirty(store))
        ArchiveStoreSetAutoFlush(store, true);
    archive->DecRef();
}

// Stores buffer (the stored form, trailer included) as (file, stream) through the record.
void WriteStored(CExeArchive* archive, CExeArchiveFile* record, uint32_t fileId, unsigned stream,
                 CExeBuffer* buffer) {
    buffer->IncRef();
    if (record->m_buffer) record->m_buffer->DecRef();
    record->m_buffer = buffer;
    if (archive->m_activeFile) ASSERT_TEXT("!archive->m_activeFile");
    archive->m_activeFile = record;
    uint32_t index = 0;
    ArchiveStoreWrite(archive->m_archiveMgr, fileId, stream, &index, buffer->Data(), buffer->m_totalBytes,
                      buffer->m_extraBytes);
    archive->m_activeFile = nullptr;
    if (record->m_set && record->m_key.id == index) return;
    // A record opened on a stream whose ids were deleted or linked elsewhere meanwhile follows its new one.
    UnsetRecord(record);
    SetRecord(archive, record, index);
}

// The record for writing (file, stream): the caller's, an open one, or a new one; *opened holds it.
CExeArchiveFile* WriteRecord(CExeArchive* archive, uint32_t fileId, unsigned stream,
                             CExeArchiveFile** opened) {
    if (*opened) return *opened;
    uint32_t index = 0;
    CExeArchiveFile* record = nullptr;
    if (ArchiveStoreFind(archive->m_archiveMgr, fileId, stream, &index)) record = FindRecord(archive, index);
    if (!record) record = new CExeArchiveFile(archive, fileId, stream);
    record->IncRef();
    archive->IncRef();
    *opened = record;
    return record;
}

} // namespace

// ---- Objects ----

CExeArchive::CExeArchive(const wchar* fullPath) : CExeFile(EXE_KIND_ARCHIVE, fullPath) {
    m_hashTable.Initialize(offsetof(ExeRecordKey, link), 8);
}

CExeArchive::~CExeArchive() {
    if (m_hashTable.Head()) {
        TArray<char> text;
        for (ExeRecordKey* key = m_hashTable.Head(); key; key = m_hashTable.Next(key))
            StrArrayPrintf(&text, "File 0x%x:0x%x\n", key->id, (unsigned)key->record->m_stream);
        ErrorDumpAddSection("Open files", text.Ptr());
        ASSERT_TEXT("!m_hashTable.Head()");
    }
    if (m_archiveMgr) {
        uint64_t end = 0;
        ArchiveStoreClose(m_archiveMgr, &end);
        m_archiveMgr = nullptr;
        if (m_modified) {
            ExeFileIoCalls().close(m_conn, end);
            m_conn = nullptr;
        }
    }
    ExeFileLeave(this);
    if (m_conn) ExeFileIoCalls().close(m_conn, IO_FILE_DONT_TRUNCATE);
}

void CExeArchive::OnIoDone(unsigned code, void* record) {
    if (code == NOTIFY_FILE_FLUSH && ((const IoFileFlushRecord*)record)->error)
        LogMsg(LOG_ERROR,
               "ExeFileArchive: flushing '%S' failed (code %u); its latest changes may not be durable",
               PathShow(m_key.head.m_name).text, ((const IoFileFlushRecord*)record)->error);
    if (code == NOTIFY_FILE_FLUSH || code == NOTIFY_FILE_MARKER) ArchiveStoreIoDone(m_archiveMgr, code);
}

CExeArchiveFile::CExeArchiveFile(CExeArchive* archive, uint32_t fileId, unsigned stream)
    : m_archive(archive), m_fileId(fileId), m_stream((uint8_t)stream) {
    m_key.record = this;
    archive->IncRef();
}

CExeArchiveFile::~CExeArchiveFile() {
    UnsetRecord(this);
    if (m_buffer) m_buffer->DecRef();
    ReleaseArchive(m_archive);
}

// ---- Opening and closing archives ----

CExeArchive* ExeFileArchiveOpen(const wchar* fullPath, unsigned flags, unsigned* error,
                                FArchiveProgress progress) {
    ASSERT(fullPath && *fullPath);
    unsigned ignored = 0;
    if (!error) error = &ignored;
    *error = FILE_SUCCESS;
    CPlatCritSectScope lock(ExeFileLock());
    if (CExeFile* existing = ExeFileFind(fullPath)) {
        CExeArchive* archive = ExeFileAsArchive(existing);
        if (!archive) {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && archive->m_openError) {
            *error = archive->m_openError;
            return nullptr;
        }
        archive->IncRef();
        return archive;
    }

    CExeArchive* archive = new CExeArchive(fullPath);
    archive->m_flags = flags;
    archive->m_writable = (flags & FILE_OPEN_WRITE) != 0;
    const unsigned ioFlags = ((flags & FILE_OPEN_WRITE) ? IO_FILE_OPEN_WRITE : 0) |
                             ((flags & FILE_OPEN_SHARED_READ) ? IO_FILE_OPEN_READONLY : 0);
    unsigned ioError = 0;
    archive->m_conn = ExeFileIoCalls().open(fullPath, ExeFileNotify, &ioError, ioFlags, archive,
                                            &archive->m_size, &archive->m_lastWriteTime);
    if (!archive->m_conn) {
        *error = ioError;
        delete archive;
        return nullptr;
    }
    archive->m_openError = ioError;
    archive->IncRef(); // the caller's
    ExeFileEnter(archive);

    ArchiveStoreProcs procs = {ProcFlush, ProcReadActive, ProcReadSync, ProcMarker, ProcWrite, ProcWriteSync};
    if (ioError) {
        // Opened only for reading: the storage gets no way to write.
        procs.flush = nullptr;
        procs.marker = nullptr;
        procs.write = nullptr;
        procs.writeSync = nullptr;
    }
    archive->m_archiveMgr = ArchiveStoreOpen(archive->m_size, archive->m_writable, procs, archive, progress);
    if (!archive->m_archiveMgr) {
        archive->DecRef();
        *error = FILE_ERROR_NOT_ARCHIVE;
        return nullptr;
    }
    return archive;
}

void ExeFileArchiveAddRef(CExeArchive* archive) {
    ASSERT(archive);
    CPlatCritSectScope lock(ExeFileLock());
    archive->IncRef();
}

void ExeFileArchiveRelease(CExeArchive* archive) {
    ASSERT(archive);
    CPlatCritSectScope lock(ExeFileLock());
    ReleaseArchive(archive);
}

unsigned ExeFileArchiveGetFlags(CExeArchive* archive) {
    ASSERT(archive);
    return archive->m_flags;
}

bool ExeFileArchiveExists(CExeArchive* archive, uint32_t fileId, unsigned stream) {
    CPlatCritSectScope lock(ExeFileLock());
    return ArchiveStoreFind(archive->m_archiveMgr, fileId, stream, nullptr);
}

// ---- Streams ----

bool ExeFileArchiveOpenFile(CExeArchive* archive, uint32_t fileId, unsigned stream, unsigned flags,
                            CExeArchiveFile** opened) {
    ASSERT(archive && opened);
    if (*opened) ASSERT_TEXT("!*opened");
    CPlatCritSectScope lock(ExeFileLock());
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
        return ArchiveStoreFind(archive->m_archiveMgr, fileId, stream, nullptr);
    if (!(flags & FILE_OPEN_READ)) return true;
    ExeFileThrottle();
    uint32_t index = 0, size = 0, extraBytes = 0;
    if (!ArchiveStoreGetStream(archive->m_archiveMgr, fileId, stream, &index, &size, &extraBytes))
        return (flags & FILE_OPEN_WRITE) != 0;
    CExeArchiveFile* record = FindRecord(archive, index);
    if (!record) {
        record = new CExeArchiveFile(archive, fileId, stream);
        SetRecord(archive, record, index);
        StartRead(archive, record, index, size, extraBytes);
    }
    record->IncRef();
    archive->IncRef();
    *opened = record;
    return true;
}

bool ExeFileArchiveIsReady(CExeArchive* archive, uint32_t fileId, unsigned stream) {
    CPlatCritSectScope lock(ExeFileLock());
    uint32_t index = 0;
    CExeArchiveFile* record = ArchiveStoreFind(archive->m_archiveMgr, fileId, stream, &index)
                                  ? FindRecord(archive, index)
                                  : nullptr;
    if (!record) {
        LogMsg(LOG_ERROR, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
        ASSERT_TEXT("file");
    }
    return record->m_buffer->m_op != OP_READING;
}

bool ExeFileRecordIsReady(CExeArchiveFile* record) {
    ASSERT(record);
    CPlatCritSectScope lock(ExeFileLock());
    return record->m_buffer->m_op != OP_READING;
}

const void* ExeFileArchiveLock(CExeArchive* archive, uint32_t fileId, unsigned stream, unsigned* bytes) {
    ASSERT(archive && bytes);
    CPlatCritSectScope lock(ExeFileLock());
    return LockRecord(OpenRecord(archive, fileId, stream), bytes);
}

const void* ExeFileRecordLock(CExeArchiveFile* record, unsigned* bytes) {
    ASSERT(record && bytes);
    CPlatCritSectScope lock(ExeFileLock());
    if (!record->m_buffer) ASSERT_TEXT("file");
    return LockRecord(record, bytes);
}

void ExeFileArchiveClose(CExeArchive* archive, uint32_t, unsigned, CExeArchiveFile** opened) {
    ASSERT(archive && opened);
    CPlatCritSectScope lock(ExeFileLock());
    CExeArchiveFile* record = *opened;
    if (!record) return;
    *opened = nullptr;
    ASSERT(record->m_archive == archive);
    record->DecRef();
    ReleaseArchive(archive);
}

void ExeFileArchiveWrite(CExeArchive* archive, uint32_t fileId, unsigned stream, const void* data,
                         unsigned bytes, unsigned flags, CExeArchiveFile** opened) {
    ASSERT(archive && opened);
    ASSERT(data || !bytes);
    ASSERT(fileId && stream < 256);
    CPlatCritSectScope lock(ExeFileLock());
    ExeFileThrottle();
    archive->m_modified = true;
    CExeArchiveFile* record = WriteRecord(archive, fileId, stream, opened);

    CExeBuffer* buffer = CExeBuffer::Create(bytes);
    uint32_t stored = bytes, extraBytes = 0;
    unsigned packed = bytes;
    if (!(flags & EXE_FILE_WRITE_RAW) && bytes)
        CmpCompress(buffer->Data(), &packed, data, bytes, nullptr, 0, 0);
    if (packed + COMPRESS_MIN_SAVING <= bytes) {
        uint8_t* trailer = buffer->Data() + packed;
        ArchivePut16(trailer, TRAILER_BYTES);
        ArchivePut16(trailer + 2, 0x8001);
        ArchivePut32(trailer + 4, bytes);
        stored = packed + TRAILER_BYTES;
        extraBytes = TRAILER_BYTES;
    } else if (bytes) {
        MemCopy(buffer->Data(), data, bytes);
    }
    buffer->m_totalBytes = stored;
    buffer->m_extraBytes = extraBytes;
    buffer->Data()[stored] = buffer->Data()[stored + 1] = 0;
    WriteStored(archive, record, fileId, stream, buffer);
}

bool ExeFileArchiveDelete(CExeArchive* archive, uint32_t fileId) {
    CPlatCritSectScope lock(ExeFileLock());
    archive->m_modified = true;
    return ArchiveStoreDelete(archive->m_archiveMgr, fileId);
}

bool ExeFileArchiveLink(CExeArchive* archive, uint32_t linkFileId, uint32_t existingFileId) {
    CPlatCritSectScope lock(ExeFileLock());
    archive->m_modified = true;
    return ArchiveStoreLink(archive->m_archiveMgr, linkFileId, existingFileId);
}

bool ExeFileArchiveGetIdRange(CExeArchive* archive, uint32_t fileId, uint32_t* lowestFileId,
                              uint32_t* highestFileId) {
    CPlatCritSectScope lock(ExeFileLock());
    return ArchiveStoreGetIdRange(archive->m_archiveMgr, fileId, lowestFileId, highestFileId);
}

void ExeFileArchiveSetAutoFlush(CExeArchive* archive, bool on) {
    CPlatCritSectScope lock(ExeFileLock());
    ArchiveStoreSetAutoFlush(archive->m_archiveMgr, on);
}

bool ExeFileArchiveFlush(CExeArchive* archive, bool final) {
    ASSERT(archive);
    for (unsigned waited = 0;; ++waited) {
        {
            CPlatCritSectScope lock(ExeFileLock());
            ArchiveStore* store = archive->m_archiveMgr;
            // Why: setting the current mode again starts a flush of what is pending when none runs.
            ArchiveStoreSetAutoFlush(store, store->m_autoFlush);
            if (!final) return true;
            if (!ArchiveStoreIsDirty(store) && !ArchiveStoreIsFlushing(store)) return true;
        }
        if (waited >= 10000) {
            LogMsg(LOG_ERROR,
                   "ExeFileArchiveFlush: changes still pending after 10 s; the archive may lose them");
            return false;
        }
        ExeSleep(1);
    }
}

void ExeFileArchiveListStreams(CExeArchive* archive, TArray<ArchiveStreamRecord>* records) {
    CPlatCritSectScope lock(ExeFileLock());
    ArchiveStoreListStreams(archive->m_archiveMgr, records);
}

// ---- For the archive copy ----

// Stores bytes already in their stored form (trailer included) as (file, stream), through a record of
// its own that is released at once. Under the lock.
void ExeFileArchiveWriteStored(CExeArchive* archive, uint32_t fileId, unsigned stream, const uint8_t* data,
                               uint32_t bytes, uint32_t extraBytes) {
    archive->m_modified = true;
    CExeArchiveFile* record = nullptr;
    WriteRecord(archive, fileId, stream, &record);
    CExeBuffer* buffer = CExeBuffer::Create(bytes);
    if (bytes) MemCopy(buffer->Data(), data, bytes);
    buffer->m_extraBytes = extraBytes;
    WriteStored(archive, record, fileId, stream, buffer);
    record->DecRef();
    ReleaseArchive(archive);
}

// Opens (file, stream) of archive for reading and waits for its stored bytes; null when absent. The
// result is locked (ExeFileUnlock); *bytes and *extraBytes describe the stored form, *corrupt when the
// stream read back damaged. Under the lock, held once.
const uint8_t* ExeFileArchiveReadStored(CExeArchive* archive, uint32_t fileId, unsigned stream,
                                        uint32_t* bytes, uint32_t* extraBytes, bool* corrupt) {
    uint32_t index = 0, size = 0, extra = 0;
    if (!ArchiveStoreGetStream(archive->m_archiveMgr, fileId, stream, &index, &size, &extra)) return nullptr;
    CExeArchiveFile* record = FindRecord(archive, index);
    if (!record) {
        record = new CExeArchiveFile(archive, fileId, stream);
        SetRecord(archive, record, index);
        StartRead(archive, record, index, size, extra);
    }
    record->IncRef();
    CExeBuffer* buffer = record->m_buffer;
    buffer->Lock();
    ExeFileWaitRead(buffer);
    record->DecRef();
    *bytes = buffer->m_totalBytes;
    *extraBytes = buffer->m_extraBytes;
    *corrupt = buffer->m_corrupt;
    return buffer->Data();
}
