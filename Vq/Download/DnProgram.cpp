// DnProgram.cpp: a new program file announced by the file server, started only where the deployment allows
// it and only when the bytes about to run are those this run received from the current file server.
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/Download.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPatch.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"
#include "Vq/Const/Const.h"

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
FDnInstall s_install = InInstall;
const char* s_ownImage; // null: the running executable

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

// True when bytes are the running program's own image. Why: a server that announces another program id
// but hands out this very build would have each started copy fetch and start the next, for ever.
bool IsThisBuild(const std::vector<uint8_t>& bytes) {
    wchar running[MAX_PATH];
    char native[PLAT_PATH_NATIVE_BYTES];
    if (s_ownImage)
        StrCopy(native, s_ownImage, sizeof(native));
    else if (!PathGetExeName(running, arrsize(running)) || !OsPathToNative(running, native))
        return false;
    size_t count = 0;
    uint8_t* own = PlatFileReadAll(native, bytes.size(), &count);
    const bool same = own && count == bytes.size() && memcmp(own, bytes.data(), count) == 0;
    MemFree(own);
    return same;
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

bool DnProgramMayFetch(uint32_t fileId, const char* caller) {
    if (!s_runDownloaded) {
        // Why nothing is fetched: a program file arrives over a connection that proves neither who sent it
        // nor who made it, so starting it would hand the player's machine to whoever answers as a file
        // server.
        LogMsg(LOG_ERROR, "%s: the server announces program file %u (this build is %u): %s", caller, fileId,
               ConstProgramFileId(), DN_NEW_VERSION_REQUIRED);
        return false;
    }
    DnProgramForgetEarlier(fileId);
    return true;
}

bool DnProgramProbeFolder(const wchar* program, unsigned (*canInstall)()) {
    constexpr unsigned TRIES = 2;
    for (unsigned attempt = 0; attempt < TRIES; ++attempt) {
        wchar ext[8], path[MAX_PATH];
        if (attempt == 0)
            StrCopy(ext, u".tmp", arrsize(ext));
        else
            StrPrintf(ext, arrsize(ext), u".%03u", attempt - 1);
        if (!OsPatchSiblingPath(path, arrsize(path), program, ext)) return true;
        unsigned error = 0;
        // Why the file keeps the default mode: the copy written here later is a program, and nobody but
        // the player may change it.
        HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
        if (file) {
            HandleClose(file);
            return true;
        }
        if (error == FILE_ERROR_ACCESS && !canInstall()) return false;
        if (!error) return true;
        LogMsg(LOG_DEBUG, u"DnProgramProbeFolder: '%s' cannot be written (error %u)", path, error);
    }
    return true;
}

bool DnProgramReadChecked(uint32_t fileId, std::vector<uint8_t>* bytes) {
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
    if (!ReadStored(fileId, bytes)) {
        LogMsg(LOG_ERROR, "DnProgramRun: program file %#x is not in the archive; nothing runs", fileId);
        return false;
    }
    if (CheckWord(fileId, *bytes) != checkWord) {
        LogMsg(LOG_ERROR, "DnProgramRun: program file %#x changed after it was checked; nothing runs",
               fileId);
        return false;
    }
    if (!DnProgramIsNativeImage(bytes->data(), (unsigned)bytes->size())) {
        LogMsg(LOG_ERROR, "DnProgramRun: program file %#x is no program for this machine; nothing runs",
               fileId);
        return false;
    }
    if (IsThisBuild(*bytes)) {
        LogMsg(LOG_ERROR, "DnProgramRun: program file %#x is this same build; it is not started again",
               fileId);
        return false;
    }
    return true;
}

bool DnProgramRun(uint32_t fileId, uint32_t image) {
    std::vector<uint8_t> bytes;
    if (!DnProgramReadChecked(fileId, &bytes)) return false;
    wchar dir[MAX_PATH], target[MAX_PATH];
    PathGetProgramDir(dir, arrsize(dir));
    PathCombine(target, dir, ProductShortName(), arrsize(target));
    LogMsg(LOG_DEBUG, "DnProgramRun: program file %#x passed its checks and replaces the client", fileId);
    s_writeAndRun(bytes.data(), (unsigned)bytes.size(), target, image != 0);
    return true;
}

bool DnProgramInstall(uint32_t fileId, const wchar* folder, uint32_t image) {
    std::vector<uint8_t> bytes;
    if (!DnProgramReadChecked(fileId, &bytes)) return false;
    wchar target[MAX_PATH];
    PathCombine(target, folder, ProductShortName(), arrsize(target));
    LogMsg(LOG_DEBUG, "DnProgramInstall: program file %#x passed its checks and is installed", fileId);
    return s_install(bytes.data(), (unsigned)bytes.size(), target, image != 0);
}

void DnProgramTestSetInstall(FDnInstall proc) {
    s_install = proc ? proc : InInstall;
}

void DnProgramTestSetWriteAndRun(FDnWriteAndRun proc) {
    s_writeAndRun = proc ? proc : OsPatchWriteAndRun;
}

void DnProgramTestSetOwnImage(const char* nativePath) {
    s_ownImage = nativePath;
}
