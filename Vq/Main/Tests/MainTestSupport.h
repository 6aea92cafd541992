// MainTestSupport.h: what the start-up's tests share: the stand-ins' Debug lines as a record of calls, and
// the preferences started on quiet seams.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <string>
#include <vector>

// Collects the Debug lines (the stand-ins' record of their calls) while it lives, as UTF-8.
class CMainCallLog {
public:
    CMainCallLog() {
        Lines().clear();
        LogAddHandler(Record);
    }
    ~CMainCallLog() { LogRemoveHandler(Record); }
    // The lines that start with prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
        return found;
    }
    void Clear() { Lines().clear(); }

private:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> s_lines;
        return s_lines;
    }
    static unsigned Record(unsigned severity, const wchar* text) {
        if (severity != LOG_DEBUG) return 0;
        char narrow[LOG_MAX_CHARS * 3 + 1];
        StrToUtf8(narrow, text, sizeof(narrow));
        Lines().push_back(narrow);
        return 0;
    }
};
