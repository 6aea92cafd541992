// FuzzFindings.cpp: linked into every fuzzer. The crash report that the I/O layer installs before main takes
// the fatal signals, and an assertion ends the process with _Exit; either way libFuzzer would keep no input
// of a finding. The signals go back to libFuzzer, and an assertion aborts into its handler.
#include "Base/Rtl/Assert.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

void FuzzFindingsAssertReport(const char* expression, const char* path, int line, const PlatContext&) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, path ? path : "", line);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) std::signal(signal, SIG_DFL);
    AssertSetReport(FuzzFindingsAssertReport);
    return 0;
}
