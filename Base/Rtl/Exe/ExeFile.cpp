// ExeFile.cpp: what archives and disk files share: the lock, the table of open paths, file objects,
// buffers and their locks, the notify procedure, the bytes in flight with the throttle, and the decoding of
// a stored stream's trailer.
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstddef>
#include <new>

namespace {

constexpr uint16_t TRAILER_LENGTH = 0x8001; // u32 value: the decompressed length
constexpr uint16_t TRAILER_MUST_KNOW = 0x8000;
constexpr unsigned TRAILER_HEADER_BYTES = 4;

// Why: created before any other code runs (constant-initialised) and never destroyed, so a worker that
// completes a request during process exit still finds it.
CPlatCritSect s_lock;
uint64_t s_bytesInFlight = 0;
uint64_t s_peakInFlight = 0;
uint64_t s_throttleLimit = 0;
unsigned s_openCount = 0;

const ExeFileIo s_layerIo = {IoFileOpen,  IoFileClose,  IoFileRead,         IoFileWrite,
                             IoFileFlush, IoFileNotify, IoFileWaitComplete, IoFileReadCached};
const ExeFileIo* s_io = &s_layerIo;

// Never destroyed, like the lock: a worker may still close an archive while the process exits.
THashTable<ExeFileKey>& Table() {
    static THashTable<ExeFileKey>* s_table = [] {
        auto* table = new THashTable<ExeFileKey>;
        table->Initialize(offsetof(ExeFileKey, link), 64);
        return table;
    }();
    return *s_table;
}

void AddInFlight(unsigned bytes) {
    s_bytesInFlight += bytes;
    if (s_bytesInFlight > s_peakInFlight) s_peakInFlight = s_bytesInFlight;
}

void FinishBuffer(CExeBuffer* buffer, bool damaged) {
    buffer->m_op = OP_READY;
    ASSERT(s_bytesInFlight >= buffer->m_ioBytes);
    s_bytesInFlight -= buffer->m_ioBytes;
    buffer->m_ioBytes = 0;
    if (damaged) {
        buffer->m_corrupt = true;
        buffer->m_totalBytes = 0;
        buffer->m_extraBytes = 0;
    }
    buffer->m_crc = 0;
}

} // namespace

// ---- Buffers ----

CExeBuffer* CExeBuffer::Create(unsigned bytes) {
    ASSERT(bytes < EXE_BUFFER_MAX_BYTES);
    return Adopt(MemAlloc((unsigned)sizeof(CExeBuffer) + bytes + 2, 0, __FILE__, __LINE__), bytes);
}

CExeBuffer* CExeBuffer::Adopt(void* block, unsigned bytes) {
    ASSERT(bytes < EXE_BUFFER_MAX_BYTES);
    CExeBuffer* buffer = ::new (block) CExeBuffer();
    buffer->m_totalBytes = bytes;
    buffer->Data()[bytes] = 0;
    buffer->Data()[bytes + 1] = 0;
    return buffer;
}

CExeBuffer* CExeBuffer::FromData(const void* data) {
    ASSERT(data);
    CExeBuffer* buffer = (CExeBuffer*)((uint8_t*)data - sizeof(CExeBuffer));
    if (buffer->m_magic != EXE_BUFFER_MAGIC) ASSERT_TEXT("buffer->m_magic == EXE_BUFFER_MAGIC");
    return buffer;
}

void CExeBuffer::Lock() {
    if (!m_lockCount++) IncRef();
}

void CExeBuffer::Unlock() {
    ASSERT(m_lockCount > 0);
    if (!--m_lockCount) DecRef();
}

void ExeFileUnlock(const void* data) {
    CPlatCritSectScope lock(s_lock);
    CExeBuffer::FromData(data)->Unlock();
}

void* ExeFileBufferAlloc(unsigned bytes) {
    CPlatCritSectScope lock(s_lock);
    CExeBuffer* buffer = CExeBuffer::Create(bytes);
    buffer->Lock();
    return buffer->Data();
}

// ---- File objects and the table of paths ----

CExeFile::CExeFile(unsigned kind, const wchar* fullPath) : m_kind(kind) {
    m_key.head.m_word = 0;
    m_key.head.m_name = StrDup(fullPath);
    m_key.file = this;
}

CExeFile::~CExeFile() {
    ASSERT(!m_ioCount);
    MemFree((void*)m_key.head.m_name);
}

void CExeFile::BeginIo() {
    if (!m_ioCount++) IncRef();
}

void CExeFile::EndIo() {
    ASSERT(m_ioCount > 0);
    if (!--m_ioCount) DecRef();
}

CPlatCritSect& ExeFileLock() {
    return s_lock;
}

CExeFile* ExeFileFind(const wchar* fullPath) {
    ExeFileKey* key = Table().FindName(fullPath);
    return key ? key->file : nullptr;
}

void ExeFileEnter(CExeFile* file) {
    Table().Add(&file->m_key, StrHashI(file->m_key.head.m_name));
    ++s_openCount;
}

void ExeFileLeave(CExeFile* file) {
    if (!file->m_key.link.m_fullLink.IsLinked()) return; // never entered: its open failed
    Table().Unlink(&file->m_key);
    --s_openCount;
}

uint64_t ExeFileGetTime(const CExeFile* file) {
    ASSERT(file);
    return file->m_lastWriteTime;
}

CExeFile* ExeFileOf(CExeArchive* archive) {
    return archive;
}

CExeFile* ExeFileOf(CExeDiskFile* file) {
    return file;
}

CExeArchive* ExeFileAsArchive(CExeFile* file) {
    return file && file->m_kind == EXE_KIND_ARCHIVE ? static_cast<CExeArchive*>(file) : nullptr;
}

CExeDiskFile* ExeFileAsDisk(CExeFile* file) {
    return file && file->m_kind == EXE_KIND_DISK ? static_cast<CExeDiskFile*>(file) : nullptr;
}

// ---- Requests ----

void ExeFileNotify(NtFile*, unsigned code, void* record, void** userParam) {
    CExeBuffer* buffer = nullptr;
    bool damaged = false;
    if (code == NOTIFY_FILE_READ || code == NOTIFY_FILE_WRITE) {
        buffer = (CExeBuffer*)((const IoFileRwRecord*)record)->userParam;
        // Why outside the lock: checks of reads completing on several workers run side by side. Nothing
        // changes a buffer's data, length or expected CRC while its read is in flight.
        if (code == NOTIFY_FILE_READ && buffer->m_crc)
            damaged = CrcCompute(0, buffer->Data(), buffer->m_totalBytes) != buffer->m_crc;
    }
    CPlatCritSectScope lock(s_lock);
    CExeFile* file = (CExeFile*)*userParam;
    if (buffer) FinishBuffer(buffer, damaged);
    file->OnIoDone(code, record);
    if (buffer) {
        if (CExeArchiveFile* writer = buffer->m_writeRecord) {
            buffer->m_writeRecord = nullptr;
            writer->DecRef();
        }
        buffer->DecRef();
    }
    file->EndIo();
}

void ExeFileIssueRead(CExeFile* file, CExeBuffer* buffer, uint64_t offset, unsigned bytes) {
    ASSERT(buffer->m_op == OP_READY);
    buffer->IncRef();
    buffer->m_op = OP_READING;
    buffer->m_ioBytes = bytes;
    buffer->m_conn = file->m_conn;
    AddInFlight(bytes);
    file->BeginIo();
    buffer->m_ioId =
        ExeFileIoCalls().read(file->m_conn, offset, buffer->Data(), bytes, IO_FILE_RW_NOTIFY, buffer);
}

bool ExeFileReadCached(CExeFile* file, CExeBuffer* buffer, uint64_t offset, unsigned bytes) {
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(bytes <= buffer->m_totalBytes);
    // Why: a warm read done here saves the hand-over to an I/O thread and back to a worker, which costs more
    // than the copy for small content; the size bound keeps the lock's hold on other threads short.
    const ExeFileIo& io = ExeFileIoCalls();
    if (!io.readCached || bytes > EXE_CACHED_READ_MAX_BYTES) return false;
    if (!io.readCached(file->m_conn, offset, buffer->Data(), bytes)) return false;
    const bool damaged =
        buffer->m_crc && CrcCompute(0, buffer->Data(), buffer->m_totalBytes) != buffer->m_crc;
    FinishBuffer(buffer, damaged);
    return true;
}

void ExeFileIssueWrite(CExeFile* file, CExeBuffer* buffer, uint64_t offset, unsigned bytes) {
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(bytes <= buffer->m_totalBytes);
    buffer->IncRef();
    buffer->m_op = OP_WRITING;
    buffer->m_ioBytes = bytes;
    buffer->m_conn = file->m_conn;
    AddInFlight(bytes);
    file->BeginIo();
    buffer->m_ioId =
        ExeFileIoCalls().write(file->m_conn, offset, buffer->Data(), bytes, IO_FILE_RW_NOTIFY, buffer);
}

void ExeFileWaitRead(CExeBuffer* buffer) {
    while (buffer->m_op == OP_READING) {
        // The caller's lock on the buffer keeps the file, and so its connection, alive meanwhile.
        NtFile* conn = buffer->m_conn;
        const uint32_t id = buffer->m_ioId;
        s_lock.Leave();
        ExeFileIoCalls().waitComplete(conn, id, EXE_WAIT_INFINITE);
        s_lock.Enter();
    }
}

void ExeFileThrottle() {
    for (unsigned ms = 0; s_throttleLimit && s_bytesInFlight >= s_throttleLimit; ms = 1) {
        s_lock.Leave();
        ExeSleep(ms);
        s_lock.Enter();
    }
}

void ExeFileSetThrottle(uint64_t limit) {
    s_throttleLimit = limit;
}

// ---- Stored streams ----

unsigned ExeFileDecodeStored(const uint8_t* stored, uint32_t bytes, uint32_t extraBytes,
                             CExeBuffer** expanded) {
    *expanded = nullptr;
    if (extraBytes > bytes) return EXE_DECODE_CORRUPT;
    const uint8_t* trailer = stored + bytes - extraBytes;
    bool hasLength = false;
    uint32_t length = 0;
    for (uint32_t pos = 0; pos < extraBytes;) {
        if (extraBytes - pos < TRAILER_HEADER_BYTES) return EXE_DECODE_CORRUPT;
        const uint16_t size = (uint16_t)(trailer[pos] | (trailer[pos + 1] << 8));
        const uint16_t type = (uint16_t)(trailer[pos + 2] | (trailer[pos + 3] << 8));
        // A record that cannot move past its own header, or that runs past the trailer, ends nothing.
        if (size < TRAILER_HEADER_BYTES || size > extraBytes - pos) return EXE_DECODE_CORRUPT;
        if (type == TRAILER_LENGTH) {
            if (size != 8) return EXE_DECODE_CORRUPT;
            length = (uint32_t)trailer[pos + 4] | ((uint32_t)trailer[pos + 5] << 8) |
                     ((uint32_t)trailer[pos + 6] << 16) | ((uint32_t)trailer[pos + 7] << 24);
            hasLength = true;
        } else if (type & TRAILER_MUST_KNOW) {
            return EXE_DECODE_CORRUPT;
        }
        pos += size;
    }
    const uint32_t packed = bytes - extraBytes;
    if (!hasLength) {
        if (!extraBytes) return EXE_DECODE_PLAIN;
        // Why: content is always followed by two zero bytes, and here the trailer follows it instead.
        CExeBuffer* copy = CExeBuffer::Create(packed);
        if (packed) MemCopy(copy->Data(), stored, packed);
        *expanded = copy;
        return EXE_DECODE_EXPANDED;
    }

    // Why: the decompressor asserts that its input is no longer than its output, and a length from the
    // disk must fit a buffer before it sizes one. The decompressor checks the length against what the packed
    // bytes can hold and sizes the buffer as the decoded bytes prove it.
    if (packed > length || length >= EXE_BUFFER_MAX_BYTES) return EXE_DECODE_CORRUPT;
    void* block = CmpDecompressAlloc(length, stored, packed, (unsigned)sizeof(CExeBuffer), 2);
    if (!block) return EXE_DECODE_CORRUPT;
    *expanded = CExeBuffer::Adopt(block, length);
    return EXE_DECODE_EXPANDED;
}

// ---- Test seams ----

const ExeFileIo& ExeFileIoCalls() {
    return *s_io;
}

void ExeFileTestSetIo(const ExeFileIo* io) {
    CPlatCritSectScope lock(s_lock);
    ASSERT(!s_openCount);
    s_io = io ? io : &s_layerIo;
}

uint64_t ExeFileTestBytesInFlight() {
    CPlatCritSectScope lock(s_lock);
    return s_bytesInFlight;
}

uint64_t ExeFileTestPeakBytesInFlight() {
    CPlatCritSectScope lock(s_lock);
    return s_peakInFlight;
}

void ExeFileTestResetPeak() {
    CPlatCritSectScope lock(s_lock);
    s_peakInFlight = s_bytesInFlight;
}

unsigned ExeFileTestOpenCount() {
    CPlatCritSectScope lock(s_lock);
    return s_openCount;
}
