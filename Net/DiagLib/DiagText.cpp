// DiagText.cpp: the report text, the cancel signal, the line splitter of program output, the HTTP body and
// the report's file form.
#include "Net/DiagLib/DiagLocal.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

FDiagAppendHook s_appendHook;

} // namespace

void DiagSetAppendHook(FDiagAppendHook hook) {
    s_appendHook = hook;
}

void CDiagText::Append(const char* data, size_t bytes) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_text.append(data, bytes);
    }
    if (s_appendHook) s_appendHook(data, bytes);
}

void CDiagText::Printf(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string text((size_t)length + 1, '\0');
        vsnprintf(text.data(), text.size(), format, again);
        Append(text.data(), (size_t)length);
    }
    va_end(again);
}

std::string CDiagText::Text() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_text;
}

// ---- Signal ----

void CDiagSignal::Cancel() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_cancelled = true;
    // Why under the lock: a registered program is not reaped before it is removed, so its id is its own.
    for (const PlatChild* child : m_children) PlatChildKill(child);
    m_changed.notify_all();
}

bool CDiagSignal::Cancelled() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_cancelled;
}

bool CDiagSignal::AddChild(const PlatChild* child) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_cancelled) return false;
    m_children.push_back(child);
    return true;
}

void CDiagSignal::RemoveChild(const PlatChild* child) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i] == child) {
            m_children.erase(m_children.begin() + (ptrdiff_t)i);
            return;
        }
}

void CDiagSignal::SetTest() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_test = true;
    m_changed.notify_all();
}

void CDiagSignal::ClearTest() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_test = false;
}

bool CDiagSignal::WaitTest(unsigned ms, bool withCancel) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait_for(hold, std::chrono::milliseconds(ms),
                       [&] { return m_test || (withCancel && m_cancelled); });
    const bool test = m_test;
    m_test = false;
    return test;
}

void CDiagSignal::Reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_cancelled = false;
    m_test = false;
}

// ---- Line splitter ----

char* CDiagLineSplitter::Space(unsigned* bytes) {
    *bytes = BLOCK_BYTES - m_used;
    return m_block + m_used;
}

void CDiagLineSplitter::Commit(unsigned bytes, CDiagText* report) {
    m_used += bytes;
    unsigned end = m_used;
    while (end && m_block[end - 1] != '\n') --end;
    // Why whole: a block without a line end cannot take more, and holding it would stall the program.
    if (!end && m_used == BLOCK_BYTES) end = m_used;
    if (!end) return;
    report->Append(m_block, end);
    memmove(m_block, m_block + end, m_used - end);
    m_used -= end;
}

void CDiagLineSplitter::Finish(CDiagText* report) {
    if (m_used) report->Append(m_block, m_used);
    m_used = 0;
}

// ---- HTTP body and the file form ----

namespace {

// Offset of the first needle at or after from, or bytes when absent.
size_t Find(const char* data, size_t bytes, size_t from, const char* needle) {
    const size_t length = strlen(needle);
    for (size_t at = from; at + length <= bytes; ++at)
        if (memcmp(data + at, needle, length) == 0) return at;
    return bytes;
}

} // namespace

bool DiagHttpBody(const char* data, size_t bytes, size_t* offset, size_t* length) {
    const size_t open = Find(data, bytes, 0, "<body>");
    if (open == bytes) return false;
    const size_t start = open + strlen("<body>");
    const size_t close = Find(data, bytes, start, "</body>");
    if (close == bytes) return false;
    *offset = start;
    *length = close - start;
    return true;
}

std::string DiagReportForFile(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\r' || c == 0) continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
