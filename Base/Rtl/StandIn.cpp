// StandIn.cpp: the log of first calls and the recorder.
#include "Base/Rtl/StandIn.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr unsigned STAND_IN_NAMES = 256; // more than the receivers waiting for their modules

FStandInRecorder s_recorder;
const char* s_logged[STAND_IN_NAMES];
unsigned s_loggedCount;

// Whether the receiver was logged already; marks it.
bool StandInLogged(const char* receiver) {
    // Compares addresses, not text, so equal names held at two addresses count as two receivers.
    for (unsigned i = 0; i < s_loggedCount; ++i)
        if (s_logged[i] == receiver) return true;
    if (s_loggedCount < STAND_IN_NAMES) s_logged[s_loggedCount++] = receiver;
    return false;
}

} // namespace

void StandInCall(const char* receiver, const char* format, ...) {
    if (!StandInLogged(receiver)) LogMsg(LOG_DEBUG, "%s: not built yet; ignored", receiver);
    // Without a recorder the arguments are never formatted; the log line above needs only the
    // receiver.
    if (!s_recorder) return;
    char args[512];
    va_list list;
    va_start(list, format);
    // Cuts the text at 511 characters and still terminates it.
    vsnprintf(args, sizeof(args), format, list);
    va_end(list);
    s_recorder(receiver, args);
}

void StandInSetRecorder(FStandInRecorder recorder) {
    s_recorder = recorder;
    // Dropping the count is enough to forget the names: StandInLogged reads only the entries below
    // it.
    s_loggedCount = 0;
}

CStandInText::CStandInText(const wchar* text) {
    if (text)
        StrToUtf8(m_utf8, text, sizeof(m_utf8));
    else
        snprintf(m_utf8, sizeof(m_utf8), "null");
}

template <typename T> void CStandInList::Format(unsigned count, const T* values) {
    constexpr unsigned SHOWN = 32;
    // The offset never passes the end, so the sizes below cannot wrap: the bracket, 32 values of
    // ten digits, 31 spaces, the closing " ...]" and the terminator take 358 of the 400 bytes.
    unsigned at = (unsigned)snprintf(m_text, sizeof(m_text), "[");
    for (unsigned i = 0; i < count && i < SHOWN; ++i)
        at += (unsigned)snprintf(m_text + at, sizeof(m_text) - at, i ? " %u" : "%u", (unsigned)values[i]);
    snprintf(m_text + at, sizeof(m_text) - at, count > SHOWN ? " ...]" : "]");
}
CStandInList::CStandInList(unsigned count, const uint32_t* values) {
    Format(count, values);
}
CStandInList::CStandInList(unsigned count, const uint8_t* values) {
    Format(count, values);
}
