// Log.h: the program's one way to report events and expected failures in words, at four severities.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdarg>

enum ELogType : unsigned {
    LOG_DEBUG = 0,
    LOG_PERF = 1,
    LOG_ERROR = 2,
    LOG_FATAL = 3, // only a name: the process goes on
    LOG_NUM_LOGTYPES = 4,
};

// Longest text of one message in characters; longer texts are cut.
constexpr unsigned LOG_MAX_CHARS = 1023;

// Lines kept in memory for the queues at most; beyond it the oldest line nobody is reading is dropped.
constexpr unsigned LOG_MAX_KEPT_LINES = 4096;

// Formats once (cut at LOG_MAX_CHARS) and hands the text to every installed handler. Any thread.
// A null format or a severity above LOG_FATAL is a fatal assertion.
void LogMsg(unsigned severity, const char* format, ...);
void LogMsg(unsigned severity, const wchar* format, ...);
void LogMsgV(unsigned severity, const wchar* format, va_list args);

// As LogMsg, but a message with the same source file pointer, line and text is logged at most once per
// 10,000 ms (the window runs from its first logging).
void LogMsgOnce(unsigned severity, const char* file, int line, const char* format, ...);
void LogMsgOnce(unsigned severity, const char* file, int line, const wchar* format, ...);
#define LOG_ONCE(severity, ...) LogMsgOnce((severity), __FILE__, __LINE__, __VA_ARGS__)

// A handler receives every message; its result is ignored. Install and remove handlers only while no other
// thread logs (start-up, shut-down). Installing into four full slots does nothing.
typedef unsigned (*FLogHandler)(unsigned severity, const wchar* text);
void LogAddHandler(FLogHandler handler);
void LogRemoveHandler(FLogHandler handler);

// Queues: readers of the lines logged while at least one queue exists.
typedef struct LogNode* LogQueue;
enum : unsigned { LOG_QUEUE_FROM_HEAD = 1 }; // the new queue sees every line still kept, not only later ones
LogQueue LogQueueCreate(unsigned flags);
// Next unread line, or null (severity 4) when none; the text stays valid until this queue is read again.
const wchar* LogQueueRead(LogQueue queue, unsigned* severity);
void LogQueueDestroy(LogQueue queue); // null is a fatal assertion

// Log files: each line "Severity: text\n". LogFileOpen truncates the file and answers its 1-based number,
// 0 when it cannot be opened; LogFileAppend does the same but keeps the file's lines and adds after them.
// Closing a file renumbers the last one into its place.
unsigned LogFileOpen(const wchar* path);
unsigned LogFileAppend(const wchar* path);
void LogFileClose(unsigned file); // numbers outside 1..count are ignored

// Turns a log file's path (the program's Windows form) into the system's path in dest (destBytes long):
// false when it cannot. The operating-system layer registers its conversion before main runs; until then,
// and in programs without that layer, the path is taken as it stands, in UTF-8. Any thread.
typedef bool (*FLogPathToNative)(const wchar* path, char* dest, unsigned destBytes);
void LogSetPathToNative(FLogPathToNative convert);

// Visits every kept line, oldest first, without allocating (for the crash report). Answers false without
// visiting when the log's lock cannot be taken within waitMs.
bool LogVisitKept(void (*visit)(void* param, unsigned severity, const wchar* text), void* param,
                  unsigned waitMs);

// The empty trace hook: takes any arguments (file, line, format, values) and prints nothing.
inline void NoOp(...) {}

// The name of a severity ("Debug", "Perf", "Error", "Fatal").
const char* LogTypeName(unsigned severity);
