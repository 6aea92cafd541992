// OsHooks.cpp: what the runtime below this layer reaches through procedures this layer registers: the crash
// report behind a failed assertion, and the system path of a log file.
#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Path/PlatPath.h"

namespace {

bool LogPathToNative(const wchar* path, char* dest, unsigned destBytes) {
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!OsPathToNative(path, native) || StrLen(native) >= destBytes) return false;
    StrCopy(dest, native, destBytes);
    return true;
}

bool Register() {
    AssertSetReport(ErrorDumpWrite);
    LogSetPathToNative(LogPathToNative);
    return true;
}

} // namespace

// Why: registered before main, so every program that links this layer gets its crash reports from the first
// assertion on. Base/Os's link options name this symbol, so the linker keeps this file in every such program.
extern "C" const bool OsHooksRegistered;
const bool OsHooksRegistered = Register();
