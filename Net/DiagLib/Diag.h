// Diag.h: the network diagnostic's tests: six tests run one after another on the "Diag" thread (system
// tools with fixed argument lists, an HTTP request, TCP connects, route traces), everything they print
// gathered into a report written as "NetworkDiag.log". The dialog that shows them is the caller's.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned DIAG_TESTS = 6;

// Tests with hosts of their own (the others run once, without a host).
constexpr unsigned DIAG_TEST_HTTP = 2;   // the service that answers with the caller's address
constexpr unsigned DIAG_TEST_SERVER = 3; // the diagnostic host, a file server, an account server, the login gateway
constexpr unsigned DIAG_TEST_TRACE = 4;  // the host that route traces go to

// What the "Diag" thread posts to the dialog.
constexpr unsigned DIAG_MSG_CANCELED = 0x8000; // the run was cancelled and is over: close, offering nothing
constexpr unsigned DIAG_MSG_TEST = 0x8001;     // (test, done): test has started (0) or ended (1)
constexpr unsigned DIAG_MSG_STATE = 0x8002;    // (state, 0): the button's state; 2 when the run is complete

// The report's file name.
const wchar* DiagGetReportName(); // u"NetworkDiag.log"
// The test's label ("Gathering adapter settings", ...); test < DIAG_TESTS.
const char* DiagGetTestLabel(unsigned test);

// Sets the host names (UTF-8, copied; an empty name is skipped) of DIAG_TEST_HTTP, _SERVER or _TRACE; any
// other test asserts. Nothing is built in: a test without hosts reports nothing. Not while a run is going.
void DiagSetHosts(unsigned test, const char* const* hosts, unsigned count);

// Receives the posts of DIAG_MSG_...; runs on the "Diag" thread.
typedef void (*FDiagPost)(void* param, unsigned msg, unsigned a, unsigned b);
// Starts the "Diag" thread, which runs the tests and writes the report to reportPath. A run already going
// asserts. The dialog's thread.
void DiagTestsStart(FDiagPost post, void* param, const wchar* reportPath);
// Asks the run to stop: the running test is cut short (its programs ended, its lookups and connects
// cancelled) and no further test starts; the report is still written. Any thread.
void DiagTestsCancel();
// Cancels, waits for the "Diag" thread to end and frees the run; nothing is posted after it returns. No run
// is ignored. The dialog's thread.
void DiagTestsStop();
