// Main.h: the process's start-up and shut-down around the I/O layer's run, the install-location check,
// and the client's event context: its creation, handlers, the start-up update and the client start.
#pragma once

#include "Engine/Event/Event.h"

#include <cstdint>

// ---- The process (main thread) ----

// The start-up sequence: ends by creating the client's event context, or by asking to quit.
void MainStartup();
// The shut-down sequence, after the I/O layer's run returned.
void MainShutdown();
// Nonzero to go on starting this copy; 0 when another copy was started, the installer ran or the player
// cancelled. arg goes to the installer and to the installed copy.
uint32_t MainInstCheck(uint32_t arg);
uint32_t MainInstIsInstalled();
// The process's exit code: 0, or 1 when the start-up, the start-up update or the client start failed.
int MainGetExitCode();

// ---- The client context (its game thread) ----

void ClientOnCreate(const EventHdr* hdr, const void* data); // the context's creation handler
void ClientStart();
void ClientSetFocus(uint32_t focused);
