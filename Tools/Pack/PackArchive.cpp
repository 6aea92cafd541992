// PackArchive.cpp: writing packed files into a content archive.
#include "Tools/Pack/Pack.h"

#include "Base/Rtl/Assert.h"

void PackWriteArchiveFile(HArchive archive, uint32_t fileId, const std::vector<uint8_t>& bytes) {
    PackWriteArchiveStream(archive, fileId, 0, bytes);
}

// Writes the whole buffer in one call and closes the stream before returning. A stream that does
// not open is caught by the assert, not reported to the caller.
void PackWriteArchiveStream(HArchive archive, uint32_t fileId, unsigned stream, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenId(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT(file);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
}
