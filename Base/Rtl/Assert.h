// Assert.h: fatal checks of the program's own invariants; a failure writes a crash report and ends the
// process.
#pragma once

struct PlatContext;

// Never returns: writes the crash report for the failed expression and ends the process with exit code 1.
// A null path names the crash-report module itself. Safe from any thread.
[[noreturn]] void AssertFail(const char* expression, const char* path, int line);

// Checks an invariant of the program itself. Never use it on what came from a file, the network or the user.
#define ASSERT(expr) ((expr) ? (void)0 : AssertFail(#expr, __FILE__, __LINE__))

// Fails with a fixed text (used where the check is the code path itself).
#define ASSERT_TEXT(text) AssertFail(text, __FILE__, __LINE__)

// The default of a switch over values that the code does not handle.
#define ASSERT_NO_CASE(var) AssertFail("No valid case for switch variable '" #var "'", __FILE__, __LINE__)

// The crash report behind AssertFail, with the registers AssertFail captured; it must not return. The
// operating-system layer registers it before main runs. Until one is registered, and in programs without
// that layer, AssertFail writes "Assertion: expression" and "path(line)" to stderr and ends the process with
// exit code 1. Any thread.
typedef void (*FAssertReport)(const char* expression, const char* path, int line, const PlatContext& context);
void AssertSetReport(FAssertReport report);
