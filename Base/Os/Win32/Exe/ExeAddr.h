// ExeAddr.h: host-name lookups that never block the caller: answers come on the "ExeLookup" thread.
#pragma once

#include "Base/Os/Win32/Exe/NetAddr.h"

// Longest host name of a lookup in characters, a ":port" suffix included.
constexpr unsigned IO_ADDR_NAME_CHARS = 127;

// A lookup's answer, on the "ExeLookup" thread, outside every lock (it usually posts the result to its
// owner): (the caller's parameter, the name as given with any ":port" suffix, address count, the addresses
// in the resolver's order, each with the lookup's port). A failed lookup gives count 0 and no array. The
// array lives only during the call.
typedef void (*FIoAddrLookupProc)(void* param, const wchar* name, unsigned count, const NetAddr* addrs);

// Starts the layer (ExeInitialize), then a lookup of name, which may end in ":port" (0x hexadecimal or 0
// octal allowed; a nonzero port replaces defaultPort). *cancelId gets the lookup's odd cancel id. Every
// failure to resolve (unknown host, a name longer than IO_ADDR_NAME_CHARS or a port above 65535,
// cancellation, exit) is answered as count 0, never by a return value. Null proc or name asserts. Any thread.
void IoAddrLookup(uint32_t* cancelId, FIoAddrLookupProc proc, const wchar* name, unsigned defaultPort,
                  void* param);
// Answers as failed (count 0) every lookup of proc still waiting, only the one of cancelId unless it is 0;
// the answer comes at once, and a resolver answer that arrives later is dropped. Any thread.
void IoAddrLookupCancel(FIoAddrLookupProc proc, uint32_t cancelId);

// Stops the "ExeLookup" thread (waiting ms for it), answering the lookups still waiting as failed. The exit
// procedure's; a later lookup starts the thread again.
void IoAddrLookupShutdown(unsigned ms);
