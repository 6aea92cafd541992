// EdSections.cpp: the sections of a crash report (application, system, modules, threads, "Error Logs")
// and the extra sections other modules add.
#include "Base/Os/Win32/Exe/ErrDump/ErrDumpLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Debug/PlatDebug.h"
#include "Platform/Debug/PlatModule.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Locale/PlatLocale.h"
#include "Platform/System/PlatSystem.h"

#include <atomic>
#include <mutex>

namespace {

constexpr unsigned IP_TEXT_CHARS = 256;
constexpr unsigned NAME_CHARS = 129; // the computer name: at most 128 characters
constexpr unsigned MAX_MODULES = 1024;
constexpr unsigned MAX_FRAMES = 100;
constexpr unsigned MAX_STACK_ROWS = 64;
constexpr unsigned LOG_WAIT_MS = 1000;

// Figures that cannot be had safely during a crash, noted beforehand. Two copies of the address text
// let a refresh never tear the one a crash may be reading.
char s_ipText[2][IP_TEXT_CHARS];
std::atomic<unsigned> s_ipCurrent{0};
std::atomic<long> s_utcOffsetSeconds{0};

// The extra sections: one text that only grows, in a buffer whose text follows this header. Why: a
// crash on another thread may be reading a buffer while a section is added, so a replaced buffer is never
// freed; doubling keeps what is left behind below the size of the live buffer, and the link to it keeps
// it reachable for leak checkers.
struct CSectionsHeader {
    CSectionsHeader* replaced;
};
std::mutex s_sectionsLock;
std::atomic<CSectionsHeader*> s_sections{nullptr};
std::atomic<uint32_t> s_sectionsBytes{0};
uint32_t s_sectionsCapacity = 0;

char* SectionsText(CSectionsHeader* header) {
    return reinterpret_cast<char*>(header + 1);
}

struct CRegister {
    const char* name;
    uint64_t value;
};

void NoteAddresses() {
    uint32_t addresses[32];
    unsigned count = PlatSystemGetIpv4Addresses(addresses, arrsize(addresses));
    unsigned next = 1 - s_ipCurrent.load();
    char* text = s_ipText[next];
    text[0] = 0;
    unsigned used = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* b = (const uint8_t*)&addresses[i];
        int written = StrPrintf(text + used, IP_TEXT_CHARS - used, i ? " %u.%u.%u.%u" : "%u.%u.%u.%u", b[0],
                                b[1], b[2], b[3]);
        if (written <= 0 || used + (unsigned)written >= IP_TEXT_CHARS - 1) break;
        used += (unsigned)written;
    }
    s_ipCurrent.store(next);
}

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t FILE_TIME_UNIX_EPOCH_SECONDS = 11644473600ull;

void NoteTimeZone() {
    const int64_t now = (int64_t)(PlatClockFileTime() / 10000000 - FILE_TIME_UNIX_EPOCH_SECONDS);
    s_utcOffsetSeconds.store(PlatLocaleUtcOffset(now));
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void ReportDateFromDays(int64_t days, int* year, unsigned* month, unsigned* day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = (unsigned)(days - era * 146097);
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned shifted = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    *month = shifted < 10 ? shifted + 3 : shifted - 9;
    *year = (int)(yearOfEra + era * 400 + (*month <= 2));
}

const wchar* FileNamePart(const wchar* path) {
    const wchar* name = path;
    for (const wchar* p = path; *p; ++p)
        if (*p == u'/' || *p == u'\\') name = p + 1;
    return name;
}

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/') name = p + 1;
    return name;
}

void WriteAppSection(EdBlock* block) {
    // Why: localtime takes locks and reads files, neither allowed here; the offset was noted beforehand.
    int64_t seconds =
        (int64_t)(PlatClockFileTime() / 10000000 - FILE_TIME_UNIX_EPOCH_SECONDS) + s_utcOffsetSeconds.load();
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t ofDay = seconds - days * 86400;
    int year;
    unsigned month, day;
    ReportDateFromDays(days, &year, &month, &day);
    EdPrintf(block,
             "App: %S\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\n"
             "Flags: %#x\r\nDumpFile: %S\r\n\r\n",
             ProductShortName(), (void*)PlatModuleExeBase(), ExeGetProgramId(), ExeGetBuildNumber(),
             (int)month, (int)day, year, (int)(ofDay / 3600), (int)(ofDay / 60 % 60), (int)(ofDay % 60), 0u,
             FileNamePart(block->dumpPath));
}

void WriteSystemSection(EdBlock* block) {
    char name[NAME_CHARS];
    if (!PlatSystemGetComputerName(name, sizeof(name))) StrCopy(name, "*unknown*", sizeof(name));
    PlatCpuId cpu;
    PlatSystemGetCpuId(&cpu);
    unsigned major = 0, minor = 0;
    PlatSystemGetOsVersion(&major, &minor);
    EdHeading(block, "System");
    EdPrintf(block,
             "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
             name, s_ipText[s_ipCurrent.load()], PlatSystemGetProcessorCount(), 12, cpu.vendor,
             (int)((cpu.signature >> 8) & 15), (int)((cpu.signature >> 4) & 15), (int)(cpu.signature & 15),
             (int)major, (int)minor, PlatSystemIs64Bit() ? "64" : "32");
}

struct CModuleWriter {
    EdBlock* block;
    unsigned count;
};

bool WriteModule(void* param, const PlatModule& module) {
    CModuleWriter* writer = static_cast<CModuleWriter*>(param);
    EdPrintf(writer->block, "%p - %s\r\n", (void*)module.base, module.path);
    return ++writer->count < MAX_MODULES;
}

void WriteModuleSection(EdBlock* block) {
    uint32_t before = block->used;
    CModuleWriter writer = {block, 0};
    EdHeading(block, "DllList");
    if (!PlatModuleEnum(WriteModule, &writer)) {
        // The list cannot be read: the section is left out.
        block->used = before;
        block->text[before] = 0;
        return;
    }
    EdPrintf(block, "\r\n");
}

// The 16 bytes as characters, "." for the unprintable ones; nothing once the block is nearly full.
void WriteRowChars(EdBlock* block, const uint8_t* bytes) {
    if (EdRoom(block) < 16) return;
    char chars[17];
    for (unsigned i = 0; i < 16; ++i) chars[i] = bytes[i] < 32 || bytes[i] > 126 ? '.' : (char)bytes[i];
    chars[16] = 0;
    EdAppend(block, chars, 16);
}

uint64_t Word(const uint8_t* bytes) {
    uint64_t value = 0;
    for (unsigned i = 0; i < 8; ++i) value |= (uint64_t)bytes[i] << (8 * i);
    return value;
}

void WriteRegisters(EdBlock* block, const PlatContext& c) {
    typedef unsigned long long u64;
    EdPrintf(block,
             "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx\r\n"
             "rsi=%016llx rdi=%016llx r8=%016llx r9=%016llx\r\n"
             "r10=%016llx r11=%016llx r12=%016llx r13=%016llx\r\n"
             "r14=%016llx r15=%016llx\r\n"
             "rip=%016llx rsp=%016llx rbp=%016llx\r\n"
             "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x efl=%08llx\r\n\r\n",
             (u64)c.rax, (u64)c.rbx, (u64)c.rcx, (u64)c.rdx, (u64)c.rsi, (u64)c.rdi, (u64)c.r8, (u64)c.r9,
             (u64)c.r10, (u64)c.r11, (u64)c.r12, (u64)c.r13, (u64)c.r14, (u64)c.r15, (u64)c.rip, (u64)c.rsp,
             (u64)c.rbp, (unsigned)c.cs, (unsigned)c.ss, (unsigned)c.ds, (unsigned)c.es, (unsigned)c.fs,
             (unsigned)c.gs, (u64)c.eflags);
}

void WriteAroundRegisters(EdBlock* block, const PlatContext& c) {
    const CRegister registers[] = {{"rax", c.rax}, {"rbx", c.rbx}, {"rcx", c.rcx},
                                   {"rdx", c.rdx}, {"rsi", c.rsi}, {"rdi", c.rdi}};
    for (const CRegister& r : registers) {
        uint64_t base = r.value & ~(uint64_t)7;
        for (int offset = -32; offset <= 48; offset += 16) {
            uint64_t row = base + (uint64_t)(int64_t)offset;
            uint8_t bytes[16];
            if (!PlatDebugReadMemory(bytes, (const void*)row, sizeof(bytes))) continue;
            EdPrintf(block, "%s%+ 3d %p  %016llx %016llx \r\n", r.name, offset, (void*)row,
                     (unsigned long long)Word(bytes), (unsigned long long)Word(bytes + 8));
        }
    }
}

void WriteCode(EdBlock* block, uint64_t rip) {
    EdPrintf(block, "\r\n");
    EdHeading(block, "Code");
    for (unsigned i = 0; i < 6; ++i) {
        uint64_t row = rip - 32 + 16 * i;
        uint8_t b[16];
        if (!PlatDebugReadMemory(b, (const void*)row, sizeof(b))) continue;
        EdPrintf(block, "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                 (void*)row, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                 b[13], b[14], b[15]);
        WriteRowChars(block, b);
        EdPrintf(block, "\r\n");
    }
    EdPrintf(block, "\r\n");
}

// " symbol+offset" or " module+offset" when the loader knows the address; nothing otherwise.
void WriteSymbol(EdBlock* block, uint64_t pc, bool isReturnAddress) {
    PlatSymbol symbol;
    // Why: a return address may lie just past the end of the calling function; the byte before it is
    // the call itself.
    if (!PlatModuleFindSymbol(isReturnAddress ? pc - 1 : pc, &symbol)) return;
    if (symbol.name)
        EdPrintf(block, "%s+%#llx", symbol.name, (unsigned long long)(pc - symbol.address));
    else
        EdPrintf(block, "%s+%#llx", FileNamePart(symbol.modulePath),
                 (unsigned long long)(pc - symbol.moduleBase));
}

void WriteTrace(EdBlock* block, const PlatContext& context) {
    EdHeading(block, "Trace");
    PlatStackFrame frames[MAX_FRAMES];
    unsigned count = PlatDebugWalkStack(context, frames, MAX_FRAMES);
    for (unsigned i = 0; i < count; ++i) {
        const PlatStackFrame& f = frames[i];
        EdPrintf(block, "Pc:%016llx Fr:%016llx Rt:%016llx Arg:%016llx %016llx %016llx %016llx ",
                 (unsigned long long)f.pc, (unsigned long long)f.frame, (unsigned long long)f.returnAddress,
                 (unsigned long long)f.args[0], (unsigned long long)f.args[1], (unsigned long long)f.args[2],
                 (unsigned long long)f.args[3]);
        WriteSymbol(block, f.pc, i != 0);
        EdPrintf(block, "\r\n");
    }
    EdPrintf(block, "\r\n");
}

void WriteStack(EdBlock* block, uint64_t rsp) {
    EdHeading(block, "Stack");
    for (unsigned i = 0; i < MAX_STACK_ROWS; ++i) {
        uint64_t row = rsp + 16 * i;
        uint8_t b[16];
        if (!PlatDebugReadMemory(b, (const void*)row, sizeof(b))) break;
        EdPrintf(block, "%p  %016llx %016llx ", (void*)row, (unsigned long long)Word(b),
                 (unsigned long long)Word(b + 8));
        WriteRowChars(block, b);
        EdPrintf(block, "\r\n");
    }
    EdPrintf(block, "\r\n");
}

bool SameText(const wchar* a, const wchar* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

void VisitLogLine(void* param, unsigned severity, const wchar* text) {
    EdBlock* block = static_cast<EdBlock*>(param);
    // Why: a line equal to one of the last four written adds nothing; the ring starts with four empty
    // texts, so an empty line is never written either.
    for (const wchar* kept : block->ring)
        if (SameText(kept, text)) return;
    EdPrintf(block, "(%u) %S\r\n", severity, text);
    wchar* slot = block->ring[block->ringNext];
    unsigned i = 0;
    for (; i < ED_RING_CHARS - 1 && text[i]; ++i) slot[i] = text[i];
    slot[i] = 0;
    block->ringNext = (block->ringNext + 1) % ED_RING_TEXTS;
}

} // namespace

uint32_t EdCurrentTid() {
    return PlatThreadCurrentTid();
}

void EdSectionsNote() {
    PlatModulePrepare();
    NoteTimeZone();
    NoteAddresses();
}

void EdWriteAppSections(EdBlock* block) {
    WriteAppSection(block);
    WriteSystemSection(block);
    WriteModuleSection(block);
}

void EdWriteThread(EdBlock* block, const wchar* name, uint32_t tid, const PlatContext& context,
                   bool aroundRegisters) {
    EdPrintf(block, "*--> %SThread %#x <--*\r\n", name ? name : u"", tid);
    WriteRegisters(block, context);
    if (aroundRegisters) WriteAroundRegisters(block, context);
    WriteCode(block, context.rip);
    WriteTrace(block, context);
    WriteStack(block, context.rsp);
}

void EdWriteErrorLogs(EdBlock* block) {
    EdHeading(block, "Error Logs");
    LogVisitKept(VisitLogLine, block, LOG_WAIT_MS);
    EdPrintf(block, "\r\n");
}

namespace {
// Why: written from a signal handler while the heap or the sections' lock may be held by the crashed code.
char s_crashSection[ED_CRASH_SECTION_BYTES];
std::atomic<uint32_t> s_crashSectionBytes{0};

// The account section, UTF-8 (at most 3 bytes a UTF-16 unit). Why two copies: a crash on another thread
// may be reading the one in use while the name changes, so a change writes the other and then switches.
constexpr unsigned ED_ACCOUNT_BYTES = CRASH_ACCOUNT_CHARS * 3 + 1;
char s_accountText[2][ED_ACCOUNT_BYTES];
std::atomic<unsigned> s_accountCurrent{0};
std::mutex s_accountLock;
} // namespace

void EdWriteExtraSections(EdBlock* block) {
    uint32_t bytes = s_sectionsBytes.load(std::memory_order_acquire);
    CSectionsHeader* sections = s_sections.load(std::memory_order_acquire);
    if (sections && bytes) EdAppend(block, SectionsText(sections), bytes);
    const char* account = s_accountText[s_accountCurrent.load(std::memory_order_acquire)];
    if (account[0]) {
        EdHeading(block, "Account");
        EdPrintf(block, "%s\r\n", account);
    }
    if (uint32_t crashBytes = s_crashSectionBytes.load(std::memory_order_acquire))
        EdAppend(block, s_crashSection, crashBytes);
}

void CrashSetAccountName(const wchar* name) {
    ASSERT(name);
    wchar kept[CRASH_ACCOUNT_CHARS + 1];
    StrCopy(kept, name, arrsize(kept));
    std::lock_guard<std::mutex> hold(s_accountLock);
    const unsigned next = 1 - s_accountCurrent.load();
    StrToUtf8(s_accountText[next], kept, ED_ACCOUNT_BYTES);
    s_accountCurrent.store(next, std::memory_order_release);
}

void ErrorDumpSetCrashSection(const char* title, const char* text) {
    int written = StrPrintf(s_crashSection, ED_CRASH_SECTION_BYTES, "*--> %s <--*\r\n%s\r\n", title, text);
    s_crashSectionBytes.store(written > 0 ? (uint32_t)written : 0, std::memory_order_release);
}

void ErrorDumpAddSection(const char* title, const char* text) {
    ASSERT(title && text);
    const uint32_t titleBytes = StrLen(title), textBytes = StrLen(text);
    const uint32_t HEADING_BYTES = sizeof("*-->  <--*\r\n") - 1, END_BYTES = 2;
    std::lock_guard<std::mutex> hold(s_sectionsLock);
    uint32_t used = s_sectionsBytes.load();
    // Why: sizes are checked before they are added, so a huge text cannot wrap the count.
    ASSERT(titleBytes < MAX_ALLOC / 4 && textBytes < MAX_ALLOC / 4 && used < MAX_ALLOC / 4);
    uint32_t needed = used + HEADING_BYTES + titleBytes + textBytes + END_BYTES + 1;
    CSectionsHeader* sections = s_sections.load();
    if (needed > s_sectionsCapacity) {
        uint32_t capacity = s_sectionsCapacity ? s_sectionsCapacity : 1024;
        while (capacity < needed) capacity = capacity < MAX_ALLOC / 4 ? capacity * 2 : needed;
        CSectionsHeader* grown = static_cast<CSectionsHeader*>(MEM_ALLOC(sizeof(CSectionsHeader) + capacity));
        grown->replaced = sections;
        if (used) MemCopy(SectionsText(grown), SectionsText(sections), used);
        s_sections.store(grown, std::memory_order_release);
        s_sectionsCapacity = capacity;
        sections = grown;
    }
    int written = StrPrintf(SectionsText(sections) + used, s_sectionsCapacity - used,
                            "*--> %s <--*\r\n%s\r\n", title, text);
    if (written > 0) s_sectionsBytes.store(used + (uint32_t)written, std::memory_order_release);
}
