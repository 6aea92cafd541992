// PlatBrowserFake.cpp: the recording browser of the tests.
#include "Platform/Browser/PlatBrowserFake.h"

bool CPlatBrowserFake::Open(const char* url) {
    opened.push_back(url);
    return result;
}
