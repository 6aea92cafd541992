// SmxNet.h: the library's small socket layer, shared by network streams and the profiler: blocking
// connects, sends and receives with time limits for streams; a loopback listener with non-blocking
// accepts, sends and receives for the profiler. Host names are looked up through the platform resolver.
#pragma once

#include "Smx/Smx.h"

namespace Smx {

struct NetSocket;

// Limits of the blocking calls, in milliseconds.
constexpr unsigned NET_CONNECT_LIMIT_MS = 5000;
constexpr unsigned NET_LOOKUP_LIMIT_MS = 5000;
constexpr unsigned NET_RECEIVE_LIMIT_MS = 10000;

// Once per user (counted): the host-lookup lock. netShutdown undoes one netInit.
Result netInit();
Result netShutdown();

// A blocking TCP connection to host (dotted address or a name looked up within the lookup limit) and port.
// RESULT_HOST_LOOKUP_FAILED, RESULT_CONNECT_FAILED (refused or not within the connect limit),
// RESULT_OUT_OF_MEMORY when no socket can be made.
Result netConnect(const char* host, unsigned port, NetSocket** out);
// A non-blocking listener on 127.0.0.1:port (0: the system picks), backlog 3; RESULT_SOCKET_FAILED.
Result netListen(unsigned port, NetSocket** out);
unsigned netLocalPort(NetSocket* sock); // the port a listener got; 0 for null
// One waiting connection as a non-blocking socket; RESULT_SOCKET_BUSY when none waits, RESULT_SOCKET_FAILED
// for a null listener or a failure.
Result netAccept(NetSocket* listener, NetSocket** out);
void netClose(NetSocket* sock); // null is ignored; a socket still being received on must be cancelled first

// Sends all of data. A blocking socket waits (within the receive limit); a non-blocking one answers
// RESULT_SOCKET_BUSY with *sent what went when the system takes no more. RESULT_SOCKET_FAILED otherwise.
Result netSendAll(NetSocket* sock, const void* data, unsigned length, unsigned* sent);
// Blocking: exactly length bytes. RESULT_END_OF_DATA when the peer closed first, RESULT_SOCKET_FAILED on a
// failure, after netCancel, or when no byte came within the receive limit; RESULT_BAD_ARGUMENT for a null
// buffer or zero length. *received counts what arrived either way.
Result netReceive(NetSocket* sock, void* buffer, unsigned length, unsigned* received);
// One line up to a line feed, carriage returns dropped, at most size - 1 characters and a terminator. A
// receive that fails or ends the stream ends the line early with RESULT_OK; after netCancel
// RESULT_SOCKET_FAILED.
Result netReadLine(NetSocket* sock, char* buffer, int size);
// Non-blocking (listener and accepted sockets): what has arrived, up to length bytes; RESULT_SOCKET_BUSY
// when nothing has, RESULT_END_OF_DATA when the peer closed, RESULT_SOCKET_FAILED on a failure.
Result netReceiveAvailable(NetSocket* sock, void* buffer, unsigned length, unsigned* received);
// From any thread: wakes a blocked receive or send, which then fails; every later blocking call fails too.
void netCancel(NetSocket* sock);

// Tests shorten the receive limit; 0 restores NET_RECEIVE_LIMIT_MS.
void netSetReceiveLimitForTests(unsigned ms);
// Tests and fuzzers: netConnect answers through connect (null restores the network); netScripted makes a
// socket whose receives serve bytes (kept by the caller) and then end, and whose sends go nowhere.
typedef Result (*FNetConnect)(const char* host, unsigned port, NetSocket** out);
void netSetConnectForTests(FNetConnect connect);
NetSocket* netScripted(const void* bytes, unsigned length);

} // namespace Smx
