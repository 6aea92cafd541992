// ExeFile.h: the file manager: one shared object per open disk path (an archive or a plain disk file), the
// open streams of archives with their buffers, compression on write and decompression on lock, disk files
// with ordered rewrites, the archive copy, and the one lock that serialises all of it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/ArcStore.h"
#include "Base/Rtl/Types.h"

class CExeFile;        // an open disk path: an archive or a disk file
class CExeArchive;     // an open archive
class CExeDiskFile;    // an open disk file that is not an archive
class CExeArchiveFile; // an open stream of an archive: its open-file record

// Open flags, also those of the file front end.
enum : unsigned {
    FILE_OPEN_READ = 1,            // the content will be locked and read
    FILE_OPEN_WRITE = 2,           // the content will be replaced; archives are created, repaired, rewritten
    FILE_OPEN_ORDERED_REWRITE = 4, // disk files: a growing rewrite writes the tail, flushes, then the head
    FILE_OPEN_SHARED_READ = 8,     // open the disk file shared for reading at once
};

// Error codes of the opens and deletes (0 is success).
enum : unsigned {
    FILE_SUCCESS = 0,
    FILE_ERROR_NOT_FOUND = 2,
    FILE_ERROR_BAD_PATH = 3,
    FILE_ERROR_ACCESS = 4,      // access denied, or the file exists
    FILE_ERROR_SHARING = 5,     // in use, or open as the other kind (archive versus disk file)
    FILE_ERROR_NOT_ARCHIVE = 6, // not a valid archive, and not opened for writing
};

// Flag of ExeFileArchiveWrite: store the bytes as they are, never compressed.
constexpr unsigned EXE_FILE_WRITE_RAW = 1;

// Every call below takes the manager's lock; any thread. Calls that may wait (a lock whose content is
// still being read, the throttle of a copy) are not for a worker outside its idle procedures.

// ---- Archives ----

// Opens or shares the archive at fullPath (an archive is shared by all who open it; each open is one
// reference): creates, validates and repairs it as the flags allow, reporting repair progress (may be
// null). Null with *error 2 to 6 (error may be null).
CExeArchive* ExeFileArchiveOpen(const wchar* fullPath, unsigned flags, unsigned* error,
                                FArchiveProgress progress);
void ExeFileArchiveAddRef(CExeArchive* archive);
// Drops a reference; the last closes the archive once its I/O is done, flushing changes still pending and
// cutting a modified file at its end of allocation.
void ExeFileArchiveRelease(CExeArchive* archive);
bool ExeFileArchiveExists(CExeArchive* archive, uint32_t fileId, unsigned stream);
// The flags of the open that created the archive object.
unsigned ExeFileArchiveGetFlags(CExeArchive* archive);

// Opens (file, stream): without read or write, true when it exists; write only, always true and nothing
// opened; with read, starts reading an existing stream and stores its open-file record in *opened (which
// must be null), true when it exists or write was asked too. The record is the caller's until
// ExeFileArchiveClose.
bool ExeFileArchiveOpenFile(CExeArchive* archive, uint32_t fileId, unsigned stream, unsigned flags,
                            CExeArchiveFile** opened);
// The stream's content is resident (no read in flight). A stream that is not open is fatal.
bool ExeFileArchiveIsReady(CExeArchive* archive, uint32_t fileId, unsigned stream);
// Locks the content of an open stream, waiting for its read: read-only bytes without the trailer,
// decompressed; a corrupt stream logs "File 0x... stream 0x... is corrupt" and gives 0 bytes. Never null.
const void* ExeFileArchiveLock(CExeArchive* archive, uint32_t fileId, unsigned stream, unsigned* bytes);
// Releases one lock taken by any lock call of this header (found from the data pointer).
void ExeFileUnlock(const void* data);
// Releases the open-file record in *opened, if any, and nulls it.
void ExeFileArchiveClose(CExeArchive* archive, uint32_t fileId, unsigned stream, CExeArchiveFile** opened);
// Replaces (file, stream) with bytes of data (copied), compressed unless EXE_FILE_WRITE_RAW when that saves
// at least 8 bytes. *opened receives the record when it was null (the caller closes it).
void ExeFileArchiveWrite(CExeArchive* archive, uint32_t fileId, unsigned stream, const void* data,
                         unsigned bytes, unsigned flags, CExeArchiveFile** opened);
bool ExeFileArchiveDelete(CExeArchive* archive, uint32_t fileId);
bool ExeFileArchiveLink(CExeArchive* archive, uint32_t linkFileId, uint32_t existingFileId);
bool ExeFileArchiveGetIdRange(CExeArchive* archive, uint32_t fileId, uint32_t* lowestFileId,
                              uint32_t* highestFileId);
void ExeFileArchiveSetAutoFlush(CExeArchive* archive, bool on);
// Starts a flush of pending changes when none runs; with final, waits (up to 10 s, polling) until nothing
// is pending or being written. False, logged at Error, when the wait ran out.
bool ExeFileArchiveFlush(CExeArchive* archive, bool final);
void ExeFileArchiveListStreams(CExeArchive* archive, TArray<ArchiveStreamRecord>* records);

// Copy progress: (parameter, bytes done, bytes in all); 0 cancels the copy.
typedef unsigned (*FExeFileCopyProgress)(void* param, uint64_t done, uint64_t total);
// Copies the streams of source (records from ExeFileArchiveListStreams of it; sorted in place) that
// destination lacks, each file first under its temporary id (highest id | 0x80000000), then linked under
// its ids. *canceled is set when progress answered 0. Reads wait for the 64 MiB throttle.
void ExeFileArchiveCopy(CExeArchive* source, CExeArchive* destination,
                        TArray<ArchiveStreamRecord>* sourceRecords, FExeFileCopyProgress progress,
                        void* param, bool* canceled);

// The same operations on an open-file record, as the front end holds it: they stay with the stream that
// was opened even when its ids are deleted or linked elsewhere meanwhile.
bool ExeFileRecordIsReady(CExeArchiveFile* record);
const void* ExeFileRecordLock(CExeArchiveFile* record, unsigned* bytes);

// ---- Disk files ----

// Opens or shares the disk file at fullPath (not empty); with FILE_OPEN_READ its whole content is read in
// the background. Null with *error 2 to 5; a file too large to hold in memory is refused with 4.
CExeDiskFile* ExeFileDiskOpen(const wchar* fullPath, unsigned flags, unsigned* error);
// Drops a reference; the last closes the file once its writes are done, cutting it to its written length.
void ExeFileDiskRelease(CExeDiskFile* file);
bool ExeFileDiskIsReady(CExeDiskFile* file);
// Locks the content (opened with FILE_OPEN_READ, or written), waiting for its read. Never null.
const void* ExeFileDiskLock(CExeDiskFile* file, unsigned* bytes);
// Replaces the content with a copy of bytes of data; ordered: a growing file gets its new tail before a
// flush and its head after it, a shrinking one is cut at once. Failed flushes are logged at Error.
void ExeFileDiskWrite(CExeDiskFile* file, const void* data, unsigned bytes, bool ordered);
// Deletes the file: false with *error 5 when it is open here, 4 when the system refuses.
bool ExeFileDiskDelete(const wchar* fullPath, unsigned* error);

// ---- Both kinds ----

// The last-write time (a file time) the file had when it was opened.
uint64_t ExeFileGetTime(const CExeFile* file);
CExeFile* ExeFileOf(CExeArchive* archive);
CExeFile* ExeFileOf(CExeDiskFile* file);
CExeArchive* ExeFileAsArchive(CExeFile* file); // null for a disk file
CExeDiskFile* ExeFileAsDisk(CExeFile* file);   // null for an archive

// A buffer of bytes bytes (plus two zero bytes) that belongs to no file, locked once: ExeFileUnlock frees
// it. For content made from a locked one (text conversion).
void* ExeFileBufferAlloc(unsigned bytes);
