// FcCli.h: the file client: requests for content by base id turned into files in the local archive, the
// file servers' connections and the client start's saved port.
#pragma once

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Types.h"

#include <cstdint>
#include <vector>

struct PropContext;

// Connection state of the file client.
enum EFileCliState : unsigned {
    FILECLI_STATE_LOOKUP = 0,
    FILECLI_STATE_CONNECTING = 1,
    FILECLI_STATE_CONNECTED = 2,
    FILECLI_STATE_COMPLETE = 3,
    FILECLI_STATE_CONNECT_FAILURE = 4,
};

// ---- File client -----------------------------------------------------------------------------------------

// Flags of FcRequestFiles: the priority in bits 0-1 (0, 1 or 2; 2 is the most urgent), and these.
enum : unsigned {
    FC_REQUEST_POST = 0x10,            // post a 4-byte record with the sequence to the caller's event context
    FC_REQUEST_NO_DEPENDENCIES = 0x20, // the base ids alone, without what they depend on
    FC_REQUEST_ALL_FILES = 0x40,       // every file of the dependency table
};
constexpr unsigned FILECLI_NUM_PRIORITY = 3;

// Reserved base ids.
constexpr uint32_t FC_BASE_DEP_TABLE = 0x1001;
constexpr uint32_t FC_BASE_DEP_TABLE_OLD = 0x1000; // treated as a table when stored; no loader defined
constexpr uint32_t FC_BASE_PROGRAM = 0x1006;

struct FcProgress {
    uint32_t currentBytes;   // received of the file in progress
    uint32_t currentSize;    // its compressed size
    uint32_t downloadIndex;  // file records received or found not needed
    uint32_t presentCount;   // file records that needed no download
    uint32_t bloatIndex;     // file records finished
    uint32_t totalFileCount; // file records created
    uint32_t totalBytes;     // file-data bytes received since start
    uint32_t busy;           // 1 while a task is not expanded or no program file id is known
};

// Starts the file client on the open archive and the optional read-only static archive (null: none): binds
// the archive work to the calling event context, starts the archive work and the server pool (name flags
// of DnsNameBuild). Main or client context thread.
void FcAttachArchive(HArchive archive, HArchive staticArchive, unsigned nameFlags);
// Stops the pool and the archive work (received data not yet stored is parked in the archive), destroys
// every task and record and forgets the dependency table. Not on a worker.
void FcShutdown();
// A task for count base ids (flags above): its sequence, never 0. Any thread; the task belongs to the
// calling thread's property context.
uint32_t FcRequestFiles(const uint32_t* baseIds, unsigned count, unsigned flags);
// A task for the program file of the current server (asserts that one is known).
uint32_t FcRequestProgramFile();
// *fileId = the program file id (0 while unknown); FILECLI_STATE_COMPLETE when known, else the connection
// state.
EFileCliState FcGetProgramFileId(uint32_t* fileId);
// The connection state while the task (0: any task) exists, FILECLI_STATE_COMPLETE once it is gone.
EFileCliState FcGetTaskState(uint32_t sequence);
// Fills progress; FILECLI_STATE_COMPLETE when the program file id is known and no task and no file record
// remain, else the connection state.
EFileCliState FcGetProgress(FcProgress* progress);
// Destroys the caller's task of that sequence (none: nothing happens); the last task gone sends a flush.
void FcCancelTask(uint32_t sequence);
// mode & 3: the lowest priority the background archive work serves; bit 30: gentle archive work (long
// expansions wait); bit 31: receive-window mode 1.
void FcSetWorkMode(uint32_t mode);
// The foreground archive pass, then requests: 1 when a file was finished. Only on the event context that
// attached the archive; 0 at once without an archive or while another pass runs.
uint32_t FcArchivePoll();
// True with the check word its file header gave and the server it came from when this run received
// fileId over a file-server connection, its check word held and it was stored (since FcAttachArchive);
// false for a file found in the archive or parked by an earlier run. Any thread.
bool FcGetReceivedFile(uint32_t fileId, uint32_t* checkWord, NetAddr* from);
// The file client's property context (its timers run in it); null before FcAttachArchive.
PropContext* FcGetPropContext();

// The content expansion the archive work runs on each received file before storing it; the downloader
// registers it. Unset (or null): files are stored as received.
struct FcBloatProcs {
    // Bloat flags: bit 0 the expansion must run on the client's event context, bit 1 it is long.
    uint32_t (*flags)(unsigned bytes, const void* data);
    // *failed 1: the file is requested again. newData: the expanded file (empty: stored as received).
    // progressive: first word non-zero while a sliced expansion is unfinished (may be null).
    void (*bloat)(uint32_t fileId, unsigned bytes, const void* data, uint32_t* failed,
                  std::vector<uint8_t>* newData, uint32_t* progressive);
};
void FcArchiveSetBloatProcs(const FcBloatProcs* procs);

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
// The current server's address: false when there is none. Any thread.
bool FcSrvGetCurrentAddr(NetAddr* addr);
// Closes the current server's connection, drops it and chooses again.
void FcSrvDropCurrent();
// Whether files are in flight; set with a current server it counts as traffic now.
void FcSrvSetOutstanding(bool outstanding);
// Receive-window mode: 0 (from 16,384 bytes, 10 s turnaround threshold) or 1 (from 512 bytes, 500 ms).
void FcSrvSetWindowMode(unsigned mode);
// Bytes received and expected of the file in progress (0 when none) and file-data bytes since start.
void FcSrvGetFileProgress(uint32_t* currentBytes, uint32_t* currentSize, uint32_t* totalBytes);
// Times in a row the current server was lost while files were in flight (its connection closed, a protocol
// error, silence, a file failing twice) with no file arriving in between; 0 again once one arrives. Any
// thread.
unsigned FcSrvGetLostTransfers();
