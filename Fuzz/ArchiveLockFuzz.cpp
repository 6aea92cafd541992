// ArchiveLockFuzz.cpp: locking an archive stream whose stored bytes are made up: the trailer parse, the
// decompression it asks for, and the corrupt path, on an open-file record of an archive that has no disk
// behind it (the content is already resident, as after its read completed).
//
// Input: the trailer length (2 bytes, little-endian), then the stored bytes. Each stream is locked twice,
// so that the second lock meets what the first left (decompressed content, or the corrupt mark).
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int ArchiveLockFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size - 2 >= (1u << 20)) return 0;
    const uint32_t extraBytes = data[0] | data[1] << 8;
    const uint32_t bytes = (uint32_t)(size - 2);

    CPlatCritSectScope lock(ExeFileLock());
    CExeArchive* archive = new CExeArchive(u"\\fuzz\\Vq.dat");
    archive->IncRef();
    CExeArchiveFile* record = new CExeArchiveFile(archive, 0x1234, 0);
    record->IncRef();
    CExeBuffer* buffer = CExeBuffer::Create(bytes);
    memcpy(buffer->Data(), data + 2, bytes);
    buffer->m_extraBytes = extraBytes;
    buffer->IncRef();
    record->m_buffer = buffer;

    for (unsigned i = 0; i < 2; ++i) {
        unsigned length = 0;
        const uint8_t* content = (const uint8_t*)ExeFileRecordLock(record, &length);
        if (!content) abort();
        // The whole content and its two zero bytes are there to read.
        volatile uint8_t sum = 0;
        for (unsigned b = 0; b < length + 2; ++b) sum = sum + content[b];
        if (content[length] || content[length + 1]) abort();
        ExeFileUnlock(content);
    }
    record->DecRef();
    archive->DecRef();
    return 0;
}
