// DnProgram.cpp: a new program file announced by the file server, started only where the deployment allows
// it and only when the bytes about to run are those this run received from the current file server.
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/Download.h"

#include "Base/Os/Win32/OsPatch.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"

#include <cstring>
#include <elf.h>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr uint16_t THIS_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t THIS_MACHINE = EM_AARCH64;
#else
#error "the program image check needs this machine's ELF code"
#endif

uint32_t s_runDownloaded;
FDnWriteAndRun s_writeAndRun = OsPatchWriteAndRun;

uint16_t Le16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

bool SameServer(const NetAddr& a, const NetAddr& b) {
    return a.family == b.family && a.port == b.port && a.addr == b.addr;
}

// The stored bytes of fileId; false when the archive does not hold them.
bool ReadStored(uint32_t fileId, std::vector<uint8_t>* bytes) {
    HFile file = FileOpenId(DnArchiveGetInterface(), fileId, 0, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    unsigned count = 0;
    const uint8_t* data = (const uint8_t*)FileLock(file, &count);
    bytes->assign(data, data + count);
    FileUnlock(file, data);
    HandleClose(file);
    return true;
}

// The check word the file server gives a file: CRC-32 of its bytes continued over its id.
uint32_t CheckWord(uint32_t fileId, const std::vector<uint8_t>& bytes) {
    uint8_t id[4];
    ArchivePut32(id, fileId);
    return CrcCompute(CrcCompute(0, bytes.data(), (unsigned)bytes.size()), id, sizeof(id));
}

} // namespace

void DownloadSetRunDownloadedProgram(uint32_t on) {
    s_runDownloaded = on ? 1 : 0;
}

uint32_t DownloadGetRunDownloadedProgram() {
    return s_runDownloaded;
}

bool DnProgramIsNativeImage(const uint8_t* bytes, unsigned count) {
    if (count < sizeof(Elf64_Ehdr) || memcmp(bytes, ELFMAG, SELFMAG) != 0) return false;
    if (bytes[EI_CLASS] != ELFCLASS64 || bytes[EI_DATA] != ELFDATA2LSB || bytes[EI_VERSION] != EV_CURRENT)
        return false;
    const uint16_t type = Le16(bytes + offsetof(Elf64_Ehdr, e_type));
    return (type == ET_EXEC || type == ET_DYN) &&
           Le16(bytes + offsetof(Elf64_Ehdr, e_machine)) == THIS_MACHINE;
}

void DnProgramForgetEarlier(uint32_t fileId) {
    uint32_t checkWord = 0;
    NetAddr from = {};
    if (DnFc().getReceivedFile(fileId, &checkWord, &from)) return;
    HArchive archive = DnArchiveGetInterface();
    if (!FileExists(archive, fileId, 0)) return;
    // Why: a copy found in the archive cannot show where it came from; only what this run receives runs.
    FileDelete(archive, fileId);
    LogMsg(LOG_DEBUG, "DnProgramForgetEarlier: program file %#x from an earlier run is fetched again",
           fileId);
}

bool DnProgramRun(uint32_t fileId, uint32_t image) {
    uint32_t checkWord = 0;
    NetAddr from = {}, current = {};
    if (!DnFc().getReceivedFile(fileId, &checkWord, &from)) {
        LogMsg(LOG_ERROR,
               "DnProgramRun: program file %#x was not received and checked in this run; nothing runs",
               fileId);
        return false;
    }
    if (!DnFc().getCurrentAddr(&current) || !SameServer(from, current)) {
        LogMsg(LOG_ERROR,
               "DnProgramRun: program file %#x did not come from the current file server; nothing runs",
               fileId);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadStored(fileId, &bytes)) {
        LogMsg(LOG_ERROR, "DnProgramRun: program file %#x is not in the archive; nothing runs", fileId);
        return false;
    }
    if (CheckWord(fileId, bytes) != checkWord) {
        LogMsg(LOG_ERROR, "DnProgramRun: program file %#x changed after it was checked; nothing runs",
               fileId);
        return false;
    }
    if (!DnProgramIsNativeImage(bytes.data(), (unsigned)bytes.size())) {
        LogMsg(LOG_ERROR, "DnProgramRun: program file %#x is no program for this machine; nothing runs",
               fileId);
        return false;
    }
    wchar dir[MAX_PATH], target[MAX_PATH];
    PathGetProgramDir(dir, arrsize(dir));
    PathCombine(target, dir, ProductShortName(), arrsize(target));
    LogMsg(LOG_DEBUG, "DnProgramRun: program file %#x passed its checks and replaces the client", fileId);
    s_writeAndRun(bytes.data(), (unsigned)bytes.size(), target, image != 0);
    return true;
}

void DnProgramTestSetWriteAndRun(FDnWriteAndRun proc) {
    s_writeAndRun = proc ? proc : OsPatchWriteAndRun;
}
