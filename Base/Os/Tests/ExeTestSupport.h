// ExeTestSupport.h: what the I/O layer's tests share: a log recorder, a fake tick near its wrap, and a
// way back to a stopped layer between tests.
#pragma once

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"

#include <mutex>
#include <string>
#include <vector>

// Records every logged line (as UTF-8) while it exists. One at a time; create it before other threads log.
class CLogRecorder {
public:
    CLogRecorder() { LogAddHandler(Handler); }
    ~CLogRecorder() {
        LogRemoveHandler(Handler);
        std::lock_guard<std::mutex> guard(Lock());
        Lines().clear();
    }
    // Lines of the severity that contain part.
    unsigned Count(unsigned severity, const char* part) {
        std::lock_guard<std::mutex> guard(Lock());
        unsigned count = 0;
        for (const auto& [lineSeverity, text] : Lines())
            count += lineSeverity == severity && text.find(part) != std::string::npos;
        return count;
    }
    // The lines of the severity, one a line: what a failed count prints.
    std::string Text(unsigned severity) {
        std::lock_guard<std::mutex> guard(Lock());
        std::string text;
        for (const auto& [lineSeverity, line] : Lines())
            if (lineSeverity == severity) text += line + "\n";
        return text;
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::pair<unsigned, std::string>>& Lines() {
        static std::vector<std::pair<unsigned, std::string>> lines;
        return lines;
    }
    static unsigned Handler(unsigned severity, const wchar* text) {
        char narrow[LOG_MAX_CHARS * 3 + 1];
        StrPrintf(narrow, sizeof(narrow), "%S", text);
        std::lock_guard<std::mutex> guard(Lock());
        Lines().emplace_back(severity, narrow);
        return 0;
    }
};

// Starts the fake clock so that ExeGetMs reads msFromWrap below the 32-bit wrap; stopped by the destructor.
class CFakeTick {
public:
    explicit CFakeTick(uint32_t msFromWrap) {
        const uint32_t offset = ExeGetMs() - PlatClockTickMs();
        PlatClockFakeStart(0u - msFromWrap - offset, 0x01D0000000000000ull);
    }
    ~CFakeTick() { PlatClockFakeStop(); }
    void Advance(uint32_t ms) { PlatClockFakeAdvance(ms); }
};

// Stops the workers (the layer may be started again afterwards).
inline void ExeTestStopPool() {
    s_api.shutdown(EXE_WAIT_INFINITE);
}
