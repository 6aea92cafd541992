// EdError.cpp: assertion failures end the process.
#include "Base/Rtl/Assert.h"

#include <cstdio>
#include <unistd.h>

void AssertFail(const char* expression, const char* path, int line) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, path ? path : "?", line);
    _exit(1);
}
