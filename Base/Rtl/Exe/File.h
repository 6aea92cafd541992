// File.h: the file front end: every file the program reads or writes, inside the local archive (named by
// a file id written as a short wide path) or on disk, opened as a handle, locked whole as one read-only
// block, and rewritten whole; the archives themselves, the default one and those searched after it.
#pragma once

#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Types.h"

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HArchive);

// Every handle of this front end carries this access key.
constexpr uint32_t FILE_HANDLE_KEY = HANDLE_KEY('f', 'i', 'l', 'e');

// Archive file ids run from 1 to this; a path naming one holds two characters, three with a stream.
constexpr uint32_t FILE_ID_MAX = 4261478400u;
constexpr unsigned FILE_ID_PATH_CHARS = 4; // the longest such path with its terminator

// Handles are closed with HandleClose; every call may come from any thread. Misuse (a null path or
// handle, a missing open flag, file id 0, no default archive where one is needed) is a fatal assertion.
// Failures are a null handle or false with the code (FILE_ERROR_...) in *error, which may be null.

// An archive path opens (id, stream) in the default archive, as FileOpenId; any other path is a disk file
// made a full path (code 3 when it cannot be). With FILE_OPEN_READ the content is read in the background.
HFile FileOpen(const wchar* path, unsigned flags, unsigned* error);
// (fileId, stream) of archive (null: the default, then, for reading only, the added archives newest
// first). Code 2 when absent; write only always succeeds and a missing file is made by its first write.
HFile FileOpenId(HArchive archive, uint32_t fileId, unsigned stream, unsigned flags, unsigned* error);
HFile FileOpenId(uint32_t fileId, unsigned flags, unsigned* error); // the default archive, stream 0
// Opens (sharing one object per path) an archive on disk; with FILE_OPEN_WRITE it is created, repaired or
// started anew as needed, reporting repair progress (may be null). Code 6 for a file that is no archive.
HArchive ArchiveOpen(const wchar* path, unsigned flags, unsigned* error, FArchiveProgress progress);
// The default archive (null: none) and the archives searched, read-only, after it. Only on a thread
// without a property context of its own; a closed handle leaves both by itself.
void ArchiveSetDefault(HArchive archive);
bool ArchiveHasDefault(); // whether a default archive is set (FileExists with a null archive needs one)
void ArchiveAddSource(HArchive archive);
// The file manager's object under an HArchive or an HFile (an archive, or the disk file of a disk path);
// no reference is added.
CExeFile* ArchiveGetManager(HHandle handle);
// Auto-flush of archive (null: the default); changes pending are flushed at once when no flush runs.
void ArchiveSetAutoFlush(HArchive archive, bool on);
// Starts writing the pending changes of archive (null: the default) when no flush runs. final (the last
// user, before the process ends): also waits, up to 10 s, until every change is on disk; false, logged at
// Error, when that time ran out. Not on a worker outside its idle procedures.
bool ArchiveFlush(HArchive archive, bool final);

// The file is in archive; with a null archive, also in any added archive.
bool FileExists(HArchive archive, uint32_t fileId, unsigned stream);
bool FileExists(HArchive archive, const wchar* path); // an archive path; a disk path asserts
// Lowest and highest ids naming the same archive file (both 0 and false when absent); a null archive asks
// the default, then the added archives oldest first.
bool ArchiveGetIdRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId, uint32_t* highestFileId);
// Removes the id from archive (null: the default); false when it was absent.
bool FileDelete(HArchive archive, uint32_t fileId);
// An archive path: the id from the default archive (code 2 when absent); a disk path: the file (code 3, 5
// while it is open, 4 when the system refuses).
bool FileDeleteByPath(const wchar* path, unsigned* error);

// True when the content is resident and FileLock will not wait. Needs FILE_OPEN_READ.
bool FileIsReady(HFile file);
// Locks the whole content, waiting for it: read-only, followed by two zero bytes; a corrupt archive file
// gives 0 bytes. Needs FILE_OPEN_READ. Never null; unlock with FileUnlock.
const void* FileLock(HFile file, unsigned* bytes);
// As FileLock, as UTF-16 text that always starts with U+FEFF: little-endian text as it is, big-endian
// text swapped, anything else converted from the system's narrow text. *bytes is the text's byte length.
const wchar* FileLockText(HFile file, unsigned* bytes);
void FileUnlock(HFile file, const void* data);
// Replaces the whole content with a copy of bytes of data. Needs FILE_OPEN_WRITE.
void FileWrite(HFile file, const void* data, unsigned bytes);
// The last-write time (file time) of the disk file, or of the archive's, when it was opened.
uint64_t FileGetTime(HFile file);

// The archive path of (fileId, stream): 3 characters with the terminator, 4 with a stream other than 0.
void FileIdToPath(uint32_t fileId, wchar* out);
void FileIdToPath(uint32_t fileId, unsigned stream, wchar* out);
// The file id an archive path names (its stream in *stream, may be null), or 0 for a disk path.
uint32_t ExtractArchiveFileId(const wchar* path, unsigned* stream);

// The name of a file as messages show it: the text "%#08x" of its file id for an archive path, else the
// path in the system's form (PathShow, cut to fit).
struct FileNameRec {
    wchar name[MAX_PATH];
};
void FileNameRecInit(FileNameRec* rec, const wchar* path);
