// File.cpp: the file front end: file objects behind HFile and HArchive handles, the default and added
// archives, archive paths, and text conversion of locked content.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/FileIdCheck.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"

#include <atomic>

namespace {

// Archive paths use no character below this value, so an ordinary path starting with an ASCII
// character is never taken for one, and no character of an id can be the terminator.
constexpr uint32_t ID_CHAR_BASE = 0x100;
constexpr uint32_t ID_CHAR_RANGE = 65280; // values per character: 0x100 to 0xFFFF

// One open handle's object: an archive (m_archive, no file id), a file inside one, or a disk file.
class CFileObject : public CRefObject {
public:
    ~CFileObject() override;
    // Id 0 is what marks an object as the archive itself, which is why opening, deleting or naming
    // a file asserts a nonzero id.
    bool IsArchive() const { return m_archive && !m_fileId; }

    CExeArchive* m_archive = nullptr;     // one reference
    CExeDiskFile* m_standalone = nullptr; // one reference
    uint32_t m_fileId = 0;
    uint8_t m_stream = 0;
    // On an archive these bound the access its files may be opened with, which OpenIn asserts; on
    // a file they decide whether FileLock and FileWrite are allowed.
    unsigned m_flags = 0;
    // Null for archives and disk files. FileWrite passes its address on, so a write through the
    // handle can change it.
    CExeArchiveFile* m_opened = nullptr; // the open-file record this handle holds
    // Raised by FileLock and lowered by FileUnlock, neither of which takes a lock in this file,
    // hence atomic. It must be back at zero when the object goes.
    std::atomic<unsigned> m_lockCount{0};
};

// Changed only by threads without a property context of their own; read without a lock.
CFileObject* s_default = nullptr;
TArray<CFileObject*> s_added; // oldest first

void SetError(unsigned* error, unsigned code) {
    if (error) *error = code;
}

CFileObject* FileObject(HFile file) {
    CFileObject* object = static_cast<CFileObject*>(HandleGetObject(file, FILE_HANDLE_KEY));
    if (!object) ASSERT_TEXT("filePtr");
    return object;
}

// The archive's object; null selects the default archive.
CFileObject* ArchiveObject(HArchive archive) {
    CFileObject* object =
        archive ? static_cast<CFileObject*>(HandleGetObject(archive, FILE_HANDLE_KEY)) : s_default;
    // HFile and HArchive handles share one key, so a file's handle passes the lookup and only
    // IsArchive turns it away. A null handle with no default archive set ends here too.
    if (!object || !object->IsArchive()) ASSERT_TEXT("archivePtr");
    return object;
}

HFile MakeFileHandle(CFileObject* object) {
    return HandleCast<HFile>(HandleCreate(object, "HFile", FILE_HANDLE_KEY, nullptr, nullptr));
}

// The handle for (fileId, stream) of source, or null when the archive does not open it.
HFile OpenIn(CFileObject* source, uint32_t fileId, unsigned stream, unsigned flags) {
    if (!source->m_archive) ASSERT_TEXT("source.m_archive");
    // A file may not ask for more than its archive was opened with: a write through an archive
    // opened only for reading is a caller's error, not a failed open.
    if (flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags)
        ASSERT_TEXT("!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
    CExeArchiveFile* opened = nullptr;
    if (!ExeFileArchiveOpenFile(source->m_archive, fileId, stream, flags, &opened)) return nullptr;
    CFileObject* object = new CFileObject;
    // The file's object holds its own reference, so the archive stays alive for it even if the
    // archive's handle is closed first. The destructor gives it back.
    ExeFileArchiveAddRef(source->m_archive);
    object->m_archive = source->m_archive;
    object->m_fileId = fileId;
    object->m_stream = (uint8_t)stream;
    object->m_flags = flags;
    object->m_opened = opened;
    return MakeFileHandle(object);
}

bool FullPath(const wchar* path, wchar* full) {
    return PathFromString(full, path, MAX_PATH);
}

// Little-endian UTF-16 text, as the locked bytes are for the swapped and converted forms.
const wchar* ConvertText(const uint8_t* content, unsigned bytes, unsigned* textBytes) {
    // A big-endian mark: every pair is swapped, the mark included, so FE FF 00 41 becomes FF FE 41
    // 00. An odd last byte has no partner and is carried over as it is.
    if (bytes >= 2 && content[0] == 0xFE && content[1] == 0xFF) {
        uint8_t* swapped = (uint8_t*)ExeFileBufferAlloc(bytes);
        for (unsigned i = 0; i + 1 < bytes; i += 2) {
            swapped[i] = content[i + 1];
            swapped[i + 1] = content[i];
        }
        if (bytes & 1) swapped[bytes - 1] = content[bytes - 1];
        *textBytes = bytes;
        return (const wchar*)swapped;
    }
    // Why: the conversion reads up to a terminator, which content with a trailer after it lacks.
    char* copy = nullptr;
    const char* narrow = (const char*)content;
    // Reading one byte past the content is within the buffer: either a trailer follows or the two
    // zero bytes that end each buffer. Zero here means the content is already terminated and needs
    // no copy.
    if (content[bytes]) {
        copy = (char*)MEM_ALLOC(bytes + 1);
        MemCopy(copy, content, bytes);
        copy[bytes] = 0;
        narrow = copy;
    }
    // Room for the mark and one 16-bit character per byte: "abc" takes 2 * 3 + 2 = 8 bytes. Empty
    // content gives the mark alone, 2 bytes.
    wchar* text = (wchar*)ExeFileBufferAlloc(2 * bytes + 2);
    text[0] = 0xFEFF;
    // The size reported comes from the characters converted, not from the input length, so content
    // with a zero byte inside yields a shorter text.
    const unsigned chars = StrFromAnsi(text + 1, narrow, bytes + 1);
    MemFree(copy);
    *textBytes = 2 * chars + 2;
    return text;
}

// Undoes what the handle holds. The default and added lists keep plain pointers without a
// reference, so an archive has to take itself out of both here or they would point at a dead
// object.
CFileObject::~CFileObject() {
    if (m_lockCount.load()) ASSERT_TEXT("!m_lockCount");
    if (IsArchive()) {
        if (s_default == this) {
            ASSERT(PropIsDefault());
            s_default = nullptr;
        }
        for (unsigned i = 0; i < s_added.Count(); ++i) {
            if (s_added[i] != this) continue;
            ASSERT(PropIsDefault());
            // Shifts the later entries down rather than swapping in the last one, because lookups
            // depend on the list staying in order of addition.
            for (unsigned j = i + 1; j < s_added.Count(); ++j) s_added[j - 1] = s_added[j];
            s_added.Trim(s_added.Count() - 1);
            break;
        }
    }
    // The record is closed before the archive is released, since closing it still needs the
    // archive.
    if (m_opened) ExeFileArchiveClose(m_archive, m_fileId, m_stream, &m_opened);
    if (m_archive) ExeFileArchiveRelease(m_archive);
    if (m_standalone) ExeFileDiskRelease(m_standalone);
}

} // namespace

// ---- Opening ----

HFile FileOpen(const wchar* path, unsigned flags, unsigned* error) {
    if (!path) ASSERT_TEXT("path");
    SetError(error, FILE_SUCCESS);
    unsigned stream = 0;
    // Zero means the path is not an archive path and names a disk file. An archive path is looked
    // up in the default archive and then, unless it is opened for writing, in the added ones.
    if (const uint32_t fileId = ExtractArchiveFileId(path, &stream))
        return FileOpenId(nullptr, fileId, stream, flags, error);
    wchar full[MAX_PATH];
    if (!FullPath(path, full)) {
        SetError(error, FILE_ERROR_BAD_PATH);
        return nullptr;
    }
    unsigned code = 0;
    // Handles to the same full path share one disk object. The open fails with FILE_ERROR_SHARING
    // when that path is already open as an archive.
    CExeDiskFile* disk = ExeFileDiskOpen(full, flags, &code);
    if (!disk) {
        SetError(error, code);
        return nullptr;
    }
    CFileObject* object = new CFileObject;
    object->m_standalone = disk;
    object->m_flags = flags;
    return MakeFileHandle(object);
}

// A null archive selects the default one, which must then be set. Naming an archive confines the
// search to it.
HFile FileOpenId(HArchive archive, uint32_t fileId, unsigned stream, unsigned flags, unsigned* error) {
    SetError(error, FILE_SUCCESS);
    CFileObject* source = ArchiveObject(archive);
    if (!fileId) ASSERT_TEXT("fileId");
    ASSERT(stream < 256);
    if (HFile file = OpenIn(source, fileId, stream, flags)) return file;
    // Write access stops at the default archive, so a missing file is never written into an added
    // one by way of a null handle.
    if (!archive && !(flags & FILE_OPEN_WRITE)) {
        // Newest first, so an archive added later hides the same id in earlier ones. OpenIn checks
        // the flags against each archive it tries, so added archives need the read access that
        // callers ask for.
        for (unsigned i = s_added.Count(); i-- > 0;)
            if (HFile file = OpenIn(s_added[i], fileId, stream, flags)) return file;
    }
    SetError(error, FILE_ERROR_NOT_FOUND);
    return nullptr;
}

HFile FileOpenId(uint32_t fileId, unsigned flags, unsigned* error) {
    return FileOpenId(nullptr, fileId, 0, flags, error);
}

HArchive ArchiveOpen(const wchar* path, unsigned flags, unsigned* error, FArchiveProgress progress) {
    if (!path) ASSERT_TEXT("path");
    // An archive is itself a disk file; a path that encodes a file id cannot name one.
    if (ExtractArchiveFileId(path, nullptr)) ASSERT_TEXT("!ExtractArchiveFileId(path, nullptr)");
    SetError(error, FILE_SUCCESS);
    wchar full[MAX_PATH];
    if (!FullPath(path, full)) {
        SetError(error, FILE_ERROR_BAD_PATH);
        return nullptr;
    }
    unsigned code = 0;
    CExeArchive* archive = ExeFileArchiveOpen(full, flags, &code, progress);
    if (!archive) {
        SetError(error, code);
        return nullptr;
    }
    CFileObject* object = new CFileObject;
    object->m_archive = archive;
    object->m_flags = flags;
    return HandleCast<HArchive>(HandleCreate(object, "HArchive", FILE_HANDLE_KEY, nullptr, nullptr));
}

// ---- Archives ----

void ArchiveSetDefault(HArchive archive) {
    ASSERT(PropIsDefault());
    // No reference is taken: the archive stays the default only while its handle's object lives,
    // and the destructor clears the pointer. Null leaves no default.
    s_default = archive ? ArchiveObject(archive) : nullptr;
}

bool ArchiveHasDefault() {
    return s_default != nullptr;
}

void ArchiveAddSource(HArchive archive) {
    ASSERT(PropIsDefault());
    // Null must be refused here, because ArchiveObject would turn it into the default archive and
    // add that one.
    ASSERT(archive);
    s_added.Add(ArchiveObject(archive));
}

// Takes either kind of handle. A file inside an archive answers with the archive's file object, a
// disk file with its own.
CExeFile* ArchiveGetManager(HHandle handle) {
    CFileObject* object = static_cast<CFileObject*>(HandleGetObject(handle, FILE_HANDLE_KEY));
    if (!object) ASSERT_TEXT("archivePtr");
    return object->m_archive ? ExeFileOf(object->m_archive) : ExeFileOf(object->m_standalone);
}

void ArchiveSetAutoFlush(HArchive archive, bool on) {
    ExeFileArchiveSetAutoFlush(ArchiveObject(archive)->m_archive, on);
}

bool ArchiveFlush(HArchive archive, bool final) {
    return ExeFileArchiveFlush(ArchiveObject(archive)->m_archive, final);
}

bool FileExists(HArchive archive, uint32_t fileId, unsigned stream) {
    if (!fileId) ASSERT_TEXT("fileId");
    if (ExeFileArchiveExists(ArchiveObject(archive)->m_archive, fileId, stream)) return true;
    // As in FileOpenId, only a null handle goes on to the added archives, newest first.
    if (archive) return false;
    for (unsigned i = s_added.Count(); i-- > 0;)
        if (ExeFileArchiveExists(s_added[i]->m_archive, fileId, stream)) return true;
    return false;
}

bool FileExists(HArchive archive, const wchar* path) {
    if (!path) ASSERT_TEXT("path");
    unsigned stream = 0;
    const uint32_t fileId = ExtractArchiveFileId(path, &stream);
    if (!fileId) ASSERT_TEXT("fileId");
    return FileExists(archive, fileId, stream);
}

bool ArchiveGetIdRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId, uint32_t* highestFileId) {
    if (ExeFileArchiveGetIdRange(ArchiveObject(archive)->m_archive, fileId, lowestFileId, highestFileId))
        return true;
    if (archive) return false;
    // Here the added archives are asked oldest first, so when several hold the id, the range comes
    // from the one added earliest.
    for (unsigned i = 0; i < s_added.Count(); ++i)
        if (ExeFileArchiveGetIdRange(s_added[i]->m_archive, fileId, lowestFileId, highestFileId)) return true;
    return false;
}

// A null archive means the default one alone; added archives are not searched, so a file found
// there by FileExists is not deleted.
bool FileDelete(HArchive archive, uint32_t fileId) {
    if (!fileId) ASSERT_TEXT("fileId");
    return ExeFileArchiveDelete(ArchiveObject(archive)->m_archive, fileId);
}

bool FileDeleteByPath(const wchar* path, unsigned* error) {
    if (!path) ASSERT_TEXT("path");
    SetError(error, FILE_SUCCESS);
    // The stream character of the path is ignored, as deletion works on a file id and not on one
    // stream.
    if (const uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        if (FileDelete(nullptr, fileId)) return true;
        SetError(error, FILE_ERROR_NOT_FOUND);
        return false;
    }
    wchar full[MAX_PATH];
    if (!FullPath(path, full)) {
        SetError(error, FILE_ERROR_BAD_PATH);
        return false;
    }
    unsigned code = 0;
    // A path that is still open in the file manager is refused with FILE_ERROR_SHARING.
    const bool deleted = ExeFileDiskDelete(full, &code);
    SetError(error, code);
    return deleted;
}

// ---- Content ----

bool FileIsReady(HFile file) {
    CFileObject* object = FileObject(file);
    if (!(object->m_flags & FILE_OPEN_READ)) ASSERT_TEXT("m_flags & FILE_OPEN_READ");
    if (object->m_standalone) return ExeFileDiskIsReady(object->m_standalone);
    // A handle without a record has nothing to wait for and counts as ready, but FileLock asserts
    // that there is one.
    return !object->m_opened || ExeFileRecordIsReady(object->m_opened);
}

// Waits for a disk file's background read to finish, so callers that must not block ask
// FileIsReady first. Each lock needs its own FileUnlock with the pointer returned.
const void* FileLock(HFile file, unsigned* bytes) {
    CFileObject* object = FileObject(file);
    if (!(object->m_flags & FILE_OPEN_READ)) ASSERT_TEXT("m_flags & FILE_OPEN_READ");
    ASSERT(bytes);
    const void* data;
    if (object->m_standalone) {
        data = ExeFileDiskLock(object->m_standalone, bytes);
    } else {
        if (!object->m_opened) ASSERT_TEXT("file");
        data = ExeFileRecordLock(object->m_opened, bytes);
    }
    object->m_lockCount.fetch_add(1);
    return data;
}

const wchar* FileLockText(HFile file, unsigned* bytes) {
    unsigned locked = 0;
    const uint8_t* content = (const uint8_t*)FileLock(file, &locked);
    // Text already in little-endian UTF-16 is handed out in place, mark included, still under the
    // lock FileLock took.
    if (locked >= 2 && content[0] == 0xFF && content[1] == 0xFE) {
        *bytes = locked;
        return (const wchar*)content;
    }
    // The content is then unlocked directly and not through FileUnlock, so the handle's count
    // stays raised by one for the converted text, which the caller passes to FileUnlock like any
    // other data.
    const wchar* text = ConvertText(content, locked, bytes);
    // The new buffer takes the lock in place of the content's.
    ExeFileUnlock(content);
    return text;
}

void FileUnlock(HFile file, const void* data) {
    CFileObject* object = FileObject(file);
    if (!(object->m_flags & FILE_OPEN_READ)) ASSERT_TEXT("m_flags & FILE_OPEN_READ");
    // The value before the subtraction is tested, so an unlock without a matching lock is caught
    // even though the unsigned count has wrapped by then.
    const unsigned before = object->m_lockCount.fetch_sub(1);
    ASSERT(before > 0);
    ExeFileUnlock(data);
}

void FileWrite(HFile file, const void* data, unsigned bytes) {
    CFileObject* object = FileObject(file);
    if (!(object->m_flags & FILE_OPEN_WRITE)) ASSERT_TEXT("m_flags & FILE_OPEN_WRITE");
    // A disk write copies the data before returning. With FILE_OPEN_ORDERED_REWRITE, a file that
    // grows gets its new tail written and flushed before the old part is overwritten.
    if (object->m_standalone)
        ExeFileDiskWrite(object->m_standalone, data, bytes,
                         (object->m_flags & FILE_OPEN_ORDERED_REWRITE) != 0);
    else
        ExeFileArchiveWrite(object->m_archive, object->m_fileId, object->m_stream, data, bytes, 0,
                            &object->m_opened);
}

// A file inside an archive has no time of its own here: it reports that of the archive.
uint64_t FileGetTime(HFile file) {
    CFileObject* object = FileObject(file);
    return ExeFileGetTime(object->m_standalone ? ExeFileOf(object->m_standalone)
                                               : ExeFileOf(object->m_archive));
}

// ---- Archive paths ----

bool FileIdCheck(const char* caller, uint32_t fileId) {
    if (fileId && fileId <= FILE_ID_MAX) return true;
    LogMsg(LOG_ERROR, "%s: file id %u is outside the archive's ids (1 to %u); dropped", caller, fileId,
           FILE_ID_MAX);
    return false;
}

void FileIdToPath(uint32_t fileId, wchar* out) {
    FileIdToPath(fileId, 0, out);
}

// Out needs room for four characters: two for the id, one for a nonzero stream, and the
// terminator.
void FileIdToPath(uint32_t fileId, unsigned stream, wchar* out) {
    if (!fileId) ASSERT_TEXT("fileId");
    ASSERT(out && fileId <= FILE_ID_MAX && stream < 256);
    // Ids start at 1, so the id less one is split into two digits of base 65280, low digit first.
    // Id 1 gives 0x100 0x100; id 65281 gives 0x100 0x101.
    out[0] = (wchar)((fileId - 1) % ID_CHAR_RANGE + ID_CHAR_BASE);
    out[1] = (wchar)((fileId - 1) / ID_CHAR_RANGE + ID_CHAR_BASE);
    unsigned length = 2;
    if (stream) out[length++] = (wchar)(ID_CHAR_BASE | stream);
    out[length] = 0;
}

uint32_t ExtractArchiveFileId(const wchar* path, unsigned* stream) {
    if (!path) ASSERT_TEXT("data");
    if (stream) *stream = 0;
    // The tests go in order, so a path of no or one character stops at its terminator and nothing
    // past it is read.
    if (path[0] < ID_CHAR_BASE || path[1] < ID_CHAR_BASE) return 0;
    // Two or three characters form an archive path; a third below 0x100 or a fourth of any value
    // makes it a disk path.
    if (path[2] && (path[2] < ID_CHAR_BASE || path[3])) return 0;
    if (stream && path[2]) *stream = path[2] & 0xFF;
    // The constant removes both offsets and restores the one: 0x100 * 65280 + 0x100 - 1. For 0x100
    // 0x101 the sum is 16777216, less 16711935 gives 65281. The largest characters still fit in 32
    // bits.
    return path[0] + (uint32_t)path[1] * ID_CHAR_RANGE - 0xFF00FF;
}

void FileNameRecInit(FileNameRec* rec, const wchar* path) {
    ASSERT(rec && path);
    // The characters of an archive path mean nothing to a reader, so the id is shown in hex, 26 as
    // 0x00001a; the stream is left out.
    if (uint32_t fileId = ExtractArchiveFileId(path, nullptr))
        StrPrintf(rec->name, arrsize(rec->name), u"%#08x", fileId);
    else
        StrCopy(rec->name, PathShow(path).text, arrsize(rec->name));
}
