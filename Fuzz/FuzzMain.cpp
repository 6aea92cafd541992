// FuzzMain.cpp: the libFuzzer entry of every fuzz executable. A fuzz program is a link named after it to the
// executable that holds it, so the name the program was started by picks its entry from the table.
// The crash report that the I/O layer installs before main takes the fatal signals, and an assertion ends the
// process with _Exit; either way libFuzzer would keep no input of a finding. The signals go back to
// libFuzzer, and an assertion aborts into its handler.
#include "Base/Rtl/Assert.h"
#include "Fuzz/FuzzTargets.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

int (*s_oneInput)(const uint8_t* data, size_t size);

void FuzzFindingsAssertReport(const char* expression, const char* path, int line, const PlatContext&) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, path ? path : "", line);
    abort();
}

const FuzzTarget* FuzzFindTarget(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    for (size_t i = 0; i < g_fuzzTargetCount; ++i) {
        if (strcmp(g_fuzzTargets[i].name, name) == 0) return &g_fuzzTargets[i];
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    const FuzzTarget* target = FuzzFindTarget((*argv)[0]);
    if (!target) {
        fprintf(stderr, "%s holds these fuzz programs; start one through the link of its name:\n", (*argv)[0]);
        for (size_t i = 0; i < g_fuzzTargetCount; ++i) fprintf(stderr, "  %s\n", g_fuzzTargets[i].name);
        exit(2);
    }
    s_oneInput = target->oneInput;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) std::signal(signal, SIG_DFL);
    AssertSetReport(FuzzFindingsAssertReport);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return s_oneInput(data, size);
}
