// FcCli.h: the file client: the file servers' connections and the client start's saved port.
#pragma once

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

// Connection state of the file client.
enum EFileCliState : unsigned {
    FILECLI_STATE_LOOKUP = 0,
    FILECLI_STATE_CONNECTING = 1,
    FILECLI_STATE_CONNECTED = 2,
    FILECLI_STATE_COMPLETE = 3,
    FILECLI_STATE_CONNECT_FAILURE = 4,
};

// The "ClientPort" value of the "File" section of the file client's profile (archive file 1); 6112 when
// the profile or the value is absent. Needs the default archive. Any thread.
uint32_t FcGetClientPort();

// ---- Server pool -----------------------------------------------------------------------------------------

// The deployment's port pair: the first is tried first, a failed attempt switches to the other and back
// (6112 and 80 unless set). Before FcSrvStart.
void FcSrvSetPorts(unsigned first, unsigned second);
// A host override asked before the system's resolver: true with *addr for a name it knows (the program
// hands its Vq.ini "Hosts" lookup). Null: none. Before FcSrvStart.
typedef bool (*FFcHostOverride)(const wchar* name, NetAddr* addr, unsigned defaultPort);
void FcSrvSetHostOverride(FFcHostOverride proc);

// Starts the pool: reads the saved port, looks up the twelve server names "File1".."File12" (DnsNameBuild
// with nameFlags) and starts the 300 ms pool timer. Any thread.
void FcSrvStart(unsigned nameFlags);
// Stops the timer, closes every connection, cancels connects and lookups, and frees every server once
// nothing of theirs is in flight (it sleeps). Not on a worker, not with the pool lock held.
void FcSrvShutdown();
// FILECLI_STATE_CONNECTED with a current server; with no server known LOOKUP while a lookup is pending,
// else CONNECT_FAILURE; otherwise CONNECTING. Any thread.
EFileCliState FcSrvGetState();
// Closes the current server's connection, drops it and chooses again.
void FcSrvDropCurrent();
// Whether files are in flight; set with a current server it counts as traffic now.
void FcSrvSetOutstanding(bool outstanding);
// Receive-window mode: 0 (from 16,384 bytes, 10 s turnaround threshold) or 1 (from 512 bytes, 500 ms).
void FcSrvSetWindowMode(unsigned mode);
// Bytes received and expected of the file in progress (0 when none) and file-data bytes since start.
void FcSrvGetFileProgress(uint32_t* currentBytes, uint32_t* currentSize, uint32_t* totalBytes);
