// OsCmdLine.cpp: the arguments as the C library hands them to start-up functions, joined once on first
// use.
#include "Base/Os/Win32/OsCmdLine.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"

namespace {

// Set before any constructor that could need them; plain data, so the order of start-up does not matter.
// Why the first argument and a count, not the pointer array: start-up code (a test framework, say) may
// take its own options out of that array, but the texts themselves stay where the system put them, one
// after another, as the process was started.
int s_argc = 0;
const char* s_first = nullptr;

// The C library passes the arguments to the functions of the start-up list.
__attribute__((constructor)) void CaptureArguments(int argc, char** argv, char**) {
    s_argc = argc;
    s_first = argc > 0 && argv ? argv[0] : nullptr;
}

bool NeedsQuotes(const char* argument) {
    if (!argument[0]) return true;
    for (const char* p = argument; *p; ++p)
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == 0x1A) return true;
    return false;
}

void Build(TArray<wchar>* line) {
    if (s_argc <= 0 || !s_first) {
        // Why: a process can be started with no arguments at all; that gives an empty command line, not a
        // failure of the program.
        LogMsg(LOG_ERROR,
               "OsGetCommandLine: the process was started without a program name; the command line is empty");
        line->Add(0);
        return;
    }
    const char* argument = s_first;
    for (int i = 0; i < s_argc; ++i, argument += StrLen(argument) + 1) {
        if (i) line->Add(u' ');
        bool quote = NeedsQuotes(argument);
        if (quote) line->Add(u'"');
        unsigned bytes = StrLen(argument);
        unsigned start = line->Count();
        line->SetCount(start + bytes + 1);
        unsigned chars = StrFromAnsi(line->Ptr() + start, argument, bytes + 1);
        line->Trim(start + chars);
        if (quote) line->Add(u'"');
    }
    line->Add(0);
}

} // namespace

const wchar* OsGetCommandLine() {
    static TArray<wchar> s_line;
    static bool s_built = [] {
        Build(&s_line);
        return true;
    }();
    (void)s_built;
    return s_line.Ptr();
}
