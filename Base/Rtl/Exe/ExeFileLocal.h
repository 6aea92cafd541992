// ExeFileLocal.h: the file manager's objects (file objects, archives, open-file records, disk files,
// buffers) and the machinery its source files share: the lock, the table of paths, the notify procedure,
// the bytes in flight and the throttle; also the test seams.
#pragma once

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Platform/Kernel/PlatCritSect.h"

enum : unsigned {
    EXE_KIND_DISK = 0,
    EXE_KIND_ARCHIVE = 1,
};

enum : unsigned {
    OP_READY = 0,
    OP_READING = 1,
    OP_WRITING = 2,
};

constexpr uint32_t EXE_BUFFER_MAGIC = 0x66754258; // "XBuf": a lock's data pointer is checked against it
// The copy's throttle: bytes of reads and writes in flight at most (then it waits).
constexpr uint64_t EXE_FILE_COPY_THROTTLE = 0x4000000;

// ---- Buffers ----

// File content: the header, then m_totalBytes bytes of data and two zero bytes. Lives while its record,
// requests in flight and locks reference it.
class alignas(16) CExeBuffer : public CRefObject {
public:
    // A new buffer of bytes bytes (contents undefined, the two zero bytes set), no reference taken. Bytes
    // must be below EXE_BUFFER_MAX_BYTES.
    static CExeBuffer* Create(unsigned bytes);
    // Makes a buffer of bytes in block (MemAlloc, sizeof(CExeBuffer) + bytes + 2 bytes), no reference taken.
    static CExeBuffer* Adopt(void* block, unsigned bytes);
    static CExeBuffer* FromData(const void* data); // asserts that data is a buffer's
    uint8_t* Data() { return (uint8_t*)(this + 1); }
    void Lock();   // the first lock takes a reference
    void Unlock(); // the last unlock drops it
    static void operator delete(void* block) { MemFree(block); }

    uint32_t m_magic = EXE_BUFFER_MAGIC;
    bool m_corrupt = false;
    uint32_t m_crc = 0;        // expected CRC of the data when the read completes; 0: no check
    uint32_t m_extraBytes = 0; // trailer length at the end of the data
    NtFile* m_conn = nullptr;  // of the request in flight
    uint32_t m_ioId = 0;
    unsigned m_lockCount = 0;
    uint32_t m_totalBytes = 0;
    uint32_t m_ioBytes = 0; // of the request in flight, for the bytes in flight
    unsigned m_op = OP_READY;
    CExeArchiveFile* m_writeRecord = nullptr; // the record whose write is in flight (one reference)

private:
    CExeBuffer() = default;
};

// Largest content a buffer holds.
constexpr unsigned EXE_BUFFER_MAX_BYTES = MAX_ALLOC - sizeof(CExeBuffer) - 16;

// ---- File objects ----

class CExeFile;
// The node of the table of paths: found by its name (StrCmpI).
struct ExeFileKey {
    CHashNameHead head; // the name is the object's own copy of its full path
    CHashLink link;
    CExeFile* file;
};

class CExeFile : public CRefObject {
public:
    CExeFile(unsigned kind, const wchar* fullPath);
    ~CExeFile() override;
    // A request of this object completed (code of the notify procedure, its record), under the lock.
    virtual void OnIoDone(unsigned code, void* record) = 0;
    void BeginIo(); // one more request to notify this object; the first takes a reference
    void EndIo();   // the last drops it

    ExeFileKey m_key;
    NtFile* m_conn = nullptr;
    unsigned m_openError = 0; // nonzero when the file could be opened only for reading
    unsigned m_kind;
    uint64_t m_size = 0; // at open
    uint64_t m_lastWriteTime = 0;
    unsigned m_ioCount = 0;
};

// The node of an archive's table of open-file records: found by unique stream id (its first field).
struct ExeRecordKey {
    uint32_t id;
    CHashLink link;
    CExeArchiveFile* record;
};

class CExeArchive : public CExeFile {
public:
    explicit CExeArchive(const wchar* fullPath);
    ~CExeArchive() override;
    void OnIoDone(unsigned code, void* record) override;

    ArchiveStore* m_archiveMgr = nullptr;
    CExeArchiveFile* m_activeFile = nullptr;
    unsigned m_flags = 0;
    bool m_writable = false;
    bool m_modified = false;
    THashTable<ExeRecordKey> m_hashTable;
};

class CExeArchiveFile : public CRefObject {
public:
    CExeArchiveFile(CExeArchive* archive, uint32_t fileId, unsigned stream);
    ~CExeArchiveFile() override;

    ExeRecordKey m_key = {};
    bool m_set = false;     // has a unique stream id and is in the table
    CExeArchive* m_archive; // one reference
    uint32_t m_fileId;
    uint8_t m_stream;
    CExeBuffer* m_buffer = nullptr; // one reference
};

// A request of a disk file waiting for its turn: a write of a buffer's first bytes bytes at offset, or,
// without a buffer, a truncating flush at offset.
struct ExeDiskRequest {
    uint64_t offset;
    uint32_t bytes;
    bool flushBeforeIssue;
    CExeBuffer* buffer; // one reference; null for a truncating flush
};

class CExeDiskFile : public CExeFile {
public:
    explicit CExeDiskFile(const wchar* fullPath);
    ~CExeDiskFile() override;
    void OnIoDone(unsigned code, void* record) override;

    CExeBuffer* m_buffer = nullptr;
    unsigned m_flushCount = 0;
    unsigned m_writeCount = 0;
    TArray<ExeDiskRequest> m_queue;
    uint64_t m_fileSize = 0;
    uint64_t m_writtenSize = 0;
};

// ---- Shared machinery (ExeFile.cpp) ----

// The I/O layer's file calls, as the manager makes every one of them (see Exe.h).
struct ExeFileIo {
    NtFile* (*open)(const wchar* fullPath, FIoFileNotify notifyProc, unsigned* error, unsigned flags,
                    void* userParam, uint64_t* size, uint64_t* lastWriteTime);
    void (*close)(NtFile* file, uint64_t truncateSize);
    uint32_t (*read)(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                     void* userParam);
    uint32_t (*write)(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                      void* userParam);
    uint32_t (*flush)(NtFile* file, uint64_t truncateSize, unsigned notify, void* userParam);
    uint32_t (*notify)(NtFile* file, unsigned notify, void* userParam);
    bool (*waitComplete)(NtFile* file, uint32_t id, unsigned ms);
    bool (*readCached)(NtFile* file, uint64_t offset, void* buffer, unsigned bytes); // null: never
};
const ExeFileIo& ExeFileIoCalls();

// The lock over every file object, buffer, record and storage.
CPlatCritSect& ExeFileLock();
// The table of open paths.
CExeFile* ExeFileFind(const wchar* fullPath);
void ExeFileEnter(CExeFile* file);
void ExeFileLeave(CExeFile* file);
// The notify procedure of every I/O open of the manager.
void ExeFileNotify(NtFile* conn, unsigned code, void* record, void** userParam);
// Waits (lock left meanwhile) while the throttle's limit is reached. The lock is held once on entry.
void ExeFileThrottle();
void ExeFileSetThrottle(uint64_t limit);
// Issues an asynchronous transfer of the buffer's first bytes bytes at offset, notifying file; the request
// holds a reference to the buffer until it completes.
void ExeFileIssueRead(CExeFile* file, CExeBuffer* buffer, uint64_t offset, unsigned bytes);
void ExeFileIssueWrite(CExeFile* file, CExeBuffer* buffer, uint64_t offset, unsigned bytes);
// Reads the buffer's first bytes bytes at offset at once when they are all in memory, and checks and finishes
// the buffer as a completed read; true when done, false when nothing was done and the read is to be issued.
bool ExeFileReadCached(CExeFile* file, CExeBuffer* buffer, uint64_t offset, unsigned bytes);
// Largest read ExeFileReadCached does: it copies and checks under the lock.
constexpr unsigned EXE_CACHED_READ_MAX_BYTES = 256u << 10;
// Waits (lock left meanwhile) until a read into buffer is done. The lock is held once on entry.
void ExeFileWaitRead(CExeBuffer* buffer);

// For the archive copy (ExeFileArchive.cpp), under the lock held once: stores bytes already in their stored
// form as (file, stream); and opens (file, stream) for reading, waits for it and locks its stored bytes
// (null when absent; unlock with CExeBuffer::Unlock through ExeFileUnlock's rules).
void ExeFileArchiveWriteStored(CExeArchive* archive, uint32_t fileId, unsigned stream, const uint8_t* data,
                               uint32_t bytes, uint32_t extraBytes);
const uint8_t* ExeFileArchiveReadStored(CExeArchive* archive, uint32_t fileId, unsigned stream,
                                        uint32_t* bytes, uint32_t* extraBytes, bool* corrupt);

// How a lock sees a stored stream.
enum : unsigned {
    EXE_DECODE_PLAIN = 0,    // no trailer: the stored bytes are the content
    EXE_DECODE_EXPANDED = 1, // *expanded holds the content: decompressed, or cut from before its trailer
                             // (no reference taken)
    EXE_DECODE_CORRUPT = 2,  // an undecodable trailer or compressed data
};
// Parses the trailer (the last extraBytes of bytes stored bytes) and decompresses what it asks for.
unsigned ExeFileDecodeStored(const uint8_t* stored, uint32_t bytes, uint32_t extraBytes,
                             CExeBuffer** expanded);

// ---- Test seams ----

// The bytes of reads and writes in flight now, and the most seen since the last reset.
uint64_t ExeFileTestBytesInFlight();
uint64_t ExeFileTestPeakBytesInFlight();
void ExeFileTestResetPeak();
// The throttle limit an archive copy sets (0 restores 64 MiB).
void ExeFileTestSetCopyThrottle(uint64_t limit);
// Open file objects (archives and disk files).
unsigned ExeFileTestOpenCount();
// Puts the test's calls in front of the I/O layer (null: the layer's own). Only while no file is open.
void ExeFileTestSetIo(const ExeFileIo* io);
