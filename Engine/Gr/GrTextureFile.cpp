// GrTextureFile.cpp: the records of textures loaded from files, found by name and mip key and polled in
// order, and the file calls the loaders go through.
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace {

void* FrontOpen(const wchar* path) {
    return FileOpen(path, FILE_OPEN_READ, nullptr);
}
bool FrontIsReady(void* file) {
    return FileIsReady((HFile)file);
}
const void* FrontLock(void* file, unsigned* bytes) {
    return FileLock((HFile)file, bytes);
}
void FrontUnlock(void* file, const void* data) {
    FileUnlock((HFile)file, data);
}
void FrontClose(void* file) {
    HandleClose((HFile)file);
}

constexpr GrTextureFileProcs FRONT_END = {FrontOpen, FrontIsReady, FrontLock, FrontUnlock, FrontClose};
const GrTextureFileProcs* s_procs = &FRONT_END;

// The hash of a name and its mip key: the name's case-sensitive hash, so that a lookup compares names
// ignoring case only among equal hashes.
uint32_t KeyOf(const wchar* name, bool mipped) {
    return StrHash(name) ^ (mipped ? 1u : 0u);
}

} // namespace

void GrTextureSetFileProcs(const GrTextureFileProcs* procs) {
    s_procs = procs ? procs : &FRONT_END;
}

const GrTextureFileProcs& GrTextureFiles() {
    return *s_procs;
}

void GrTextureFileLogError(const wchar* text, const wchar* path) {
    FileNameRec name;
    FileNameRecInit(&name, path);
    LogMsg(LOG_ERROR, text, name.name);
}

CIGrTextureFile::CIGrTextureFile(const wchar* name, bool mipped, CIGrTextureData* data)
    : m_name(StrDup(name)), m_mipped(mipped), m_data(data) {}

CIGrTextureFile::~CIGrTextureFile() {
    if (m_file) GrTextureFiles().close(m_file);
    if (m_table) m_table->Forget(this);
    m_pendingLink.Unlink();
    MemFree(m_name);
}

CIGrTextureFileTable::CIGrTextureFileTable() : m_pending(offsetof(CIGrTextureFile, m_pendingLink)) {
    m_table.Initialize(offsetof(CIGrTextureFile, m_hashLink), 8);
}

CIGrTextureFileTable::~CIGrTextureFileTable() {
    // Records belong to their data; at exit only the links go.
    m_pending.UnlinkAll();
    m_table.Destroy();
}

CIGrTextureFile* CIGrTextureFileTable::Find(const wchar* name, bool mipped) const {
    const uint32_t key = KeyOf(name, mipped);
    for (CIGrTextureFile* file = m_table.FindHash(key); file; file = m_table.FindHashNext(file))
        if (file->m_mipped == mipped && !StrCmpI(file->m_name, name)) return file;
    return nullptr;
}

void CIGrTextureFileTable::Add(CIGrTextureFile* file) {
    file->m_table = this;
    m_table.Add(file, KeyOf(file->m_name, file->m_mipped));
    m_pending.LinkTail(file);
}

void CIGrTextureFileTable::Forget(CIGrTextureFile* file) {
    m_table.Unlink(file);
    file->m_table = nullptr;
}

void CIGrTextureFileTable::MoveToTail(CIGrTextureFile* file) {
    m_pending.Unlink(file);
    m_pending.LinkTail(file);
}

CIGrTextureFileTable::EOpenStep CIGrTextureFileTable::OpenStep(CIGrTextureFile* file, bool sync,
                                                               const wchar* missingText,
                                                               const void** contents, unsigned* size) {
    const GrTextureFileProcs& files = GrTextureFiles();
    if (!file->m_file) {
        file->m_file = files.open(file->m_name);
        if (!file->m_file) {
            if (ExtractArchiveFileId(file->m_name, nullptr)) return OPEN_WAITING;
            GrTextureFileLogError(missingText, file->m_name);
            // Why: left pending, the record would be polled again and given the placeholder twice.
            Unpend(file);
            return OPEN_MISSING;
        }
        MoveToTail(file);
    }
    if (!sync && !files.isReady(file->m_file)) return OPEN_WAITING;
    *contents = files.lock(file->m_file, size);
    return OPEN_READY;
}

void CIGrTextureFileTable::CloseStep(CIGrTextureFile* file, const void* contents) {
    const GrTextureFileProcs& files = GrTextureFiles();
    files.unlock(file->m_file, contents);
    files.close(file->m_file);
    file->m_file = nullptr;
    Unpend(file);
}
