// MapLogCapture.h: the lines logged while a capture lives, for the map's tests.
#pragma once

#include "Base/Rtl/Log.h"

#include <string>
#include <utility>
#include <vector>

// Registers a log handler for its lifetime and keeps each line with its severity for counting. The
// handler is a static function without an object, so the lines are static too and shared by all
// captures: constructing one empties the list, even for a capture still alive.
class MapLogCapture {
public:
    MapLogCapture() {
        s_lines.clear();
        LogAddHandler(Handler);
    }
    ~MapLogCapture() { LogRemoveHandler(Handler); }
    MapLogCapture(const MapLogCapture&) = delete;
    MapLogCapture& operator=(const MapLogCapture&) = delete;

    // The lines at severity that contain part.
    unsigned Count(unsigned severity, const char* part) const {
        unsigned count = 0;
        for (const auto& [lineSeverity, text] : s_lines)
            if (lineSeverity == severity && text.find(part) != std::string::npos) ++count;
        return count;
    }
    unsigned Count(unsigned severity) const {
        unsigned count = 0;
        for (const auto& line : s_lines) count += line.first == severity;
        return count;
    }
    const std::vector<std::pair<unsigned, std::string>>& Lines() const { return s_lines; }

private:
    static unsigned Handler(unsigned severity, const wchar* text) {
        std::string line;
        // Keeps the low byte of each character, enough to search ASCII messages.
        for (; *text; ++text) line += (char)*text;
        s_lines.push_back({severity, line});
        return 0;
    }
    static inline std::vector<std::pair<unsigned, std::string>> s_lines;
};
