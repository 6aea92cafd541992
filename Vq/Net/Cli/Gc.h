// Gc.h: the account-server client: what the client start, the preferences and the login record use of it.
// The client itself arrives with the login road; until then these are its least bodies.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Starts the account-server client with the file client's port; 1 on success. The client's game thread.
uint32_t GcInitialize(uint32_t clientPort);
void GcShutdown();
// The account server's address from the command line: a dotted IPv4 address with an optional ":port".
void GcSetAuthServer(const wchar* address);
// Sends the account's preference block: 1 when sent (or equal to the last one sent), 0 when the account
// connection is not ready. The game thread.
uint32_t GcStorePrefBlock(unsigned bytes, const void* data);
// The account's home territory; 0 before login.
uint32_t GcGetAccountTerritory();
