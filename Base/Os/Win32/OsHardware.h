// OsHardware.h: the check that finds a faulty processor or memory by a fixed workload with known results,
// and the message that ends the program when it does; the application's caption for that message.
#pragma once

// Copies at most 255 characters of UTF-8 text into the caption ("The application" until set).
void OsSetAppCaption(const char* text);
// Runs the check for about budgetMs milliseconds (at least 10 steps): true while no fault was found,
// false from the first fault on (for the rest of the process). One thread at a time.
bool OsHardwareCheck(unsigned budgetMs);
// Logs and shows the hardware-fault message with the caption, then ends the process with exit code 1.
[[noreturn]] void OsHardwareFailure();
