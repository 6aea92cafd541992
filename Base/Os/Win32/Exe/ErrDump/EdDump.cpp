// EdDump.cpp: "Crash.dmp", the program's own binary record of a crash.
//
// Format (version 1), every number little-endian, written field by field:
//   header:  u32 magic 0x4D444854 (the bytes "THDM"), u32 version 1, u32 build number,
//            u32 kind (0 assertion, 1 exception, 2 deadlock), u32 exception code (0 when none),
//            u32 parameter count (0..2), u64 exception address, u64 parameter[2],
//            u64 time (100 ns units since 1601-01-01 UTC)
//   records, each u32 type, u32 payload bytes, then the payload:
//     1 module: u64 load address, u64 size, u16 path bytes, path (UTF-8, no terminator)
//     2 thread: u32 thread id, u32 registers present (1 or 0), u16 name bytes, name (UTF-8), then when
//               present u64 rax rbx rcx rdx rsi rdi rbp rsp r8 .. r15 rip eflags and u16 cs ss ds es fs gs
//     3 stack:  u32 thread id, u64 address (the thread's rsp), u32 bytes, the raw bytes
//     0 end:    no payload; the last record of a complete file
// A reader skips records of unknown types by their payload size.
#include "Base/Os/Win32/Exe/ErrDump/ErrDumpLocal.h"

#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Debug/PlatDebug.h"
#include "Platform/Debug/PlatDumpFile.h"
#include "Platform/Debug/PlatModule.h"
#include "Platform/Path/PlatPath.h"

#include <initializer_list>

namespace {

constexpr uint32_t DUMP_MAGIC = 0x4D444854;
constexpr uint32_t DUMP_VERSION = 1;
constexpr uint32_t RECORD_END = 0, RECORD_MODULE = 1, RECORD_THREAD = 2, RECORD_STACK = 3;
constexpr uint32_t REGISTER_BYTES = 18 * 8 + 6 * 2;
constexpr uint64_t MAX_STACK_BYTES = 1u << 20;
constexpr uint64_t PAGE_BYTES = 4096;
constexpr unsigned NAME_BYTES = 256;

bool WriteModuleRecord(void* param, const PlatModule& module) {
    PlatDumpFile* file = static_cast<PlatDumpFile*>(param);
    uint32_t pathBytes = StrLen(module.path);
    if (pathBytes > 0xFFFF) pathBytes = 0xFFFF;
    PlatDumpFileWriteU32(file, RECORD_MODULE);
    PlatDumpFileWriteU32(file, 8 + 8 + 2 + pathBytes);
    PlatDumpFileWriteU64(file, module.base);
    PlatDumpFileWriteU64(file, module.size);
    PlatDumpFileWriteU16(file, (uint16_t)pathBytes);
    PlatDumpFileWrite(file, module.path, pathBytes);
    return true;
}

void WriteThreadRecord(PlatDumpFile* file, const EdDumpThread& thread) {
    char name[NAME_BYTES];
    uint32_t nameBytes = StrToUtf8(name, thread.name ? thread.name : u"", sizeof(name));
    const PlatContext* c = thread.context;
    PlatDumpFileWriteU32(file, RECORD_THREAD);
    PlatDumpFileWriteU32(file, 4 + 4 + 2 + nameBytes + (c ? REGISTER_BYTES : 0));
    PlatDumpFileWriteU32(file, thread.tid);
    PlatDumpFileWriteU32(file, c ? 1 : 0);
    PlatDumpFileWriteU16(file, (uint16_t)nameBytes);
    PlatDumpFileWrite(file, name, nameBytes);
    if (!c) return;
    const uint64_t words[] = {c->rax, c->rbx, c->rcx, c->rdx, c->rsi, c->rdi, c->rbp, c->rsp, c->r8,
                              c->r9,  c->r10, c->r11, c->r12, c->r13, c->r14, c->r15, c->rip, c->eflags};
    static_assert(sizeof(words) == 18 * 8);
    for (uint64_t word : words) PlatDumpFileWriteU64(file, word);
    for (uint16_t segment : {c->cs, c->ss, c->ds, c->es, c->fs, c->gs}) PlatDumpFileWriteU16(file, segment);
}

// The stack from rsp to the end of its mapping (at most 1 MiB), as far as it can be read.
void WriteStackRecord(PlatDumpFile* file, const EdDumpThread& thread) {
    uint64_t rsp = thread.context->rsp;
    uint64_t start, end;
    if (!PlatModuleFindRegion(rsp, &start, &end)) end = rsp + MAX_STACK_BYTES;
    if (end - rsp > MAX_STACK_BYTES) end = rsp + MAX_STACK_BYTES;
    // Probe first: the record's size goes before its bytes.
    uint64_t readable = rsp;
    uint8_t chunk[PAGE_BYTES];
    while (readable < end) {
        uint64_t next = (readable + PAGE_BYTES) & ~(PAGE_BYTES - 1);
        if (next > end) next = end;
        if (!PlatDebugReadMemory(chunk, (const void*)readable, next - readable)) break;
        readable = next;
    }
    uint32_t bytes = (uint32_t)(readable - rsp);
    PlatDumpFileWriteU32(file, RECORD_STACK);
    PlatDumpFileWriteU32(file, 4 + 8 + 4 + bytes);
    PlatDumpFileWriteU32(file, thread.tid);
    PlatDumpFileWriteU64(file, rsp);
    PlatDumpFileWriteU32(file, bytes);
    for (uint64_t at = rsp; at < readable;) {
        uint64_t next = (at + PAGE_BYTES) & ~(PAGE_BYTES - 1);
        if (next > readable) next = readable;
        // Why: the record's size is already written; a page gone since the probe is written as zeros.
        if (!PlatDebugReadMemory(chunk, (const void*)at, next - at))
            for (uint64_t i = 0; i < next - at; ++i) chunk[i] = 0;
        PlatDumpFileWrite(file, chunk, next - at);
        at = next;
    }
}

} // namespace

bool EdWriteDump(const wchar* path, const EdDumpCause& cause, const EdDumpThread* threads, unsigned count) {
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathToNative(native, sizeof(native), path) || !native[0]) return false;
    PlatDumpFile file;
    if (!PlatDumpFileOpen(&file, native, PLAT_DUMP_FILE_CREATE)) return false;
    PlatDumpFileWriteU32(&file, DUMP_MAGIC);
    PlatDumpFileWriteU32(&file, DUMP_VERSION);
    PlatDumpFileWriteU32(&file, ExeGetBuildNumber());
    PlatDumpFileWriteU32(&file, cause.kind);
    PlatDumpFileWriteU32(&file, cause.code);
    PlatDumpFileWriteU32(&file, cause.paramCount);
    PlatDumpFileWriteU64(&file, cause.address);
    PlatDumpFileWriteU64(&file, cause.params[0]);
    PlatDumpFileWriteU64(&file, cause.params[1]);
    PlatDumpFileWriteU64(&file, PlatClockFileTime());
    PlatModuleEnum(WriteModuleRecord, &file);
    for (unsigned i = 0; i < count; ++i) {
        WriteThreadRecord(&file, threads[i]);
        if (threads[i].context) WriteStackRecord(&file, threads[i]);
    }
    PlatDumpFileWriteU32(&file, RECORD_END);
    PlatDumpFileWriteU32(&file, 0);
    return PlatDumpFileClose(&file);
}
