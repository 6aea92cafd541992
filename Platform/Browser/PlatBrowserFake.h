// PlatBrowserFake.h: a browser for tests: records each address it is asked to open and answers as scripted.
#pragma once

#include "Platform/Browser/PlatBrowser.h"

#include <string>
#include <vector>

class CPlatBrowserFake final : public CPlatBrowser {
public:
    bool result = true;              // the answer of Open
    std::vector<std::string> opened; // every address, in order

    bool Open(const char* url) override;
};
