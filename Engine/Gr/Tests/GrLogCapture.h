// GrLogCapture.h: the lines logged while a capture lives, for the graphics core's tests.
#pragma once

#include "Base/Rtl/Log.h"

#include <string>
#include <utility>
#include <vector>

class GrLogCapture {
public:
    GrLogCapture() {
        s_lines.clear();
        LogAddHandler(Handler);
    }
    ~GrLogCapture() { LogRemoveHandler(Handler); }
    // The lines at severity that contain part.
    unsigned Count(unsigned severity, const char* part) const {
        unsigned count = 0;
        for (const auto& [lineSeverity, text] : s_lines)
            if (lineSeverity == severity && text.find(part) != std::string::npos) ++count;
        return count;
    }

private:
    static unsigned Handler(unsigned severity, const wchar* text) {
        std::string line;
        for (; *text; ++text) line += (char)*text;
        s_lines.push_back({severity, line});
        return 0;
    }
    static inline std::vector<std::pair<unsigned, std::string>> s_lines;
};
