// StandIn.h: the calls of modules not built yet. A module that calls into one declares the call where it will
// live and, until then, links a body that reports here: the first call of each receiver is logged (Debug),
// every call is handed to the recorder a test installed, with its arguments formatted. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// A test's recorder: the receiver's name and its arguments as text.
typedef void (*FStandInRecorder)(const char* receiver, const char* args);

// receiver: a string that outlives the program (a literal); format: printf's, for the arguments.
void StandInCall(const char* receiver, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Installs (null: removes) the recorder; the log of first calls starts over.
void StandInSetRecorder(FStandInRecorder recorder);

// A text argument in UTF-8 for the format's %s (cut at 255 bytes; "null" for none).
class CStandInText {
public:
    explicit CStandInText(const wchar* text);
    const char* Str() const { return m_utf8; }

private:
    char m_utf8[256];
};

// A list argument for %s: "[1 2 3]" (the first 32 values, then "...").
class CStandInList {
public:
    CStandInList(unsigned count, const uint32_t* values);
    CStandInList(unsigned count, const uint8_t* values);
    const char* Str() const { return m_text; }

private:
    template <typename T> void Format(unsigned count, const T* values);
    char m_text[400];
};
