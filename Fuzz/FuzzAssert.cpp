// FuzzAssert.cpp: linked into every fuzz program. A failed assertion aborts instead of exiting, so that the
// fuzzer keeps the input that reached it as a crash file (an exit leaves none).
#include "Base/Rtl/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace {

void AbortOnAssertion(const char* expression, const char* path, int line, const PlatContext&) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, path, line);
    abort();
}

const bool s_registered = (AssertSetReport(AbortOnAssertion), true);

} // namespace
