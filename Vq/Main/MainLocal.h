// MainLocal.h: the start-up's pieces that its tests drive one by one.
#pragma once

#include "Vq/Main/Main.h"

// The failure of the start-up, the start-up update or the client start: the exit code becomes 1 and a quit
// is requested.
void MainFail();
#include "Base/Rtl/Log.h"

// The address of the start-up's log queue, which the user interface reads.
LogQueue* MainGetLogQueue();
// The client's event handlers.
void ClientOnShutdown(const EventHdr* hdr, const void* data);
void ClientOnFocusState(const EventHdr* hdr, const void* data);
void ClientOnFocusGained(const EventHdr* hdr, const void* data);
void ClientOnFocusLost(const EventHdr* hdr, const void* data);
void ClientOnTimeStep(const EventHdr* hdr, const void* data);
// The frame tree's dump: asked for from any thread (the signal watch), written by the game thread's poll at
// each time step of the started client to the file "-framedump" names, its sequence the requests so far.
void MainFrameDumpRequest();
void MainFrameDumpPoll();
// Chooses the sound output from the options.
void ClientChooseSound();
// Test seams: forget the client's state; mark the client started without starting it.
void ClientResetForTest();
void ClientSetStartedForTest(uint32_t started);
// The user interface's start that ClientStart calls (null: UiInitialize; ClientResetForTest restores it too).
struct ClientLogin;
typedef uint32_t (*FClientUiInitialize)(LogQueue* logQueue, const ClientLogin* login);
void ClientSetUiInitializeForTest(FClientUiInitialize initialize);
