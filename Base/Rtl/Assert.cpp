// Assert.cpp: AssertFail: the registers of the failing place, handed to the crash report registered above.
#include "Base/Rtl/Assert.h"

#include "Base/Rtl/Mem.h"
#include "Platform/Debug/PlatContext.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Why: constant-initialised, so a report registered by another file's initialiser is never lost to the order
// in which files are initialised.
constinit std::atomic<FAssertReport> s_report{nullptr};

} // namespace

void AssertSetReport(FAssertReport report) {
    s_report.store(report, std::memory_order_release);
}

void AssertFail(const char* expression, const char* path, int line) {
    PlatContext context;
    PlatContextCapture(&context);
    FAssertReport report = s_report.load(std::memory_order_acquire);
    if (report) report(expression, path, line, context);
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, path ? path : __FILE__, line);
    fflush(stderr);
    MemSetCrashing();
    std::_Exit(1);
}
