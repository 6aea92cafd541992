// GcWebTestSupport.h: what the HTTP and portal tests share: waiting for a callback from the HTTP worker by a
// handshake, and looking for a logged line.
#pragma once

#include "Base/Rtl/Log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

// Hands values from the worker thread to the test; Wait's time limit only keeps a broken test from hanging.
template <typename T>
class GcHandoff {
public:
    void Put(const T& value) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_values.push_back(value);
        m_changed.notify_all();
    }
    bool Wait(unsigned count = 1) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_values.size() >= count; });
    }
    std::vector<T> Values() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_values;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<T> m_values;
};

// The lines logged while it exists.
class GcLogWatch {
public:
    GcLogWatch() : m_queue(LogQueueCreate(0)) {}
    ~GcLogWatch() { LogQueueDestroy(m_queue); }
    // True when a line at severity contains text (read lines are consumed).
    bool Saw(unsigned severity, const std::u16string& text) {
        unsigned lineSeverity;
        while (const wchar* line = LogQueueRead(m_queue, &lineSeverity))
            if (lineSeverity == severity && std::u16string(line).find(text) != std::u16string::npos) return true;
        return false;
    }

private:
    LogQueue m_queue;
};
