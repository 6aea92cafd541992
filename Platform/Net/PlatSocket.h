// PlatSocket.h: IPv4 TCP sockets that never block: their connects, reads and writes finish at once or on one
// poll thread and complete by a post to a completion queue, as overlapped socket I/O does.
#pragma once

#include <cstdint>

class CPlatCompletionQueue;
class CPlatEvent;

// A socket and what it has pending. Made by PlatSocketCreate or PlatSocketAccept; PlatSocketClose ends it.
struct PlatSocket;

// Addresses and ports below are in network byte order, as a socket address stores them.

// A new TCP socket, non-blocking; null with the system error in *error (when not null). Any thread.
PlatSocket* PlatSocketCreate(int* error);
// Closes at once with a reset (linger time 0): what is pending completes, a read or connect with 0 bytes,
// a write with the bytes it wrote. The handle is invalid afterwards. Null is ignored. Any thread, once.
void PlatSocketClose(PlatSocket* sock);
// The descriptor, for logs and tests; -1 once closed.
int PlatSocketDescriptor(PlatSocket* sock);

// Each sets the system's option; false with the system error in *error (when not null).
bool PlatSocketSetBuffers(PlatSocket* sock, unsigned sendBytes, unsigned receiveBytes, int* error); // 0 keeps
bool PlatSocketSetNoDelay(PlatSocket* sock, bool noDelay, int* error);
bool PlatSocketSetReuseAddr(PlatSocket* sock, int* error);
bool PlatSocketBind(PlatSocket* sock, uint32_t addr, uint16_t port, int* error); // 0: any
// The socket's own and its peer's address; false (outputs zero) when the system has none.
bool PlatSocketGetLocal(PlatSocket* sock, uint32_t* addr, uint16_t* port);
bool PlatSocketGetPeer(PlatSocket* sock, uint32_t* addr, uint16_t* port);

// Listens with the given backlog; from then on the poll thread sets ready (auto-reset is fine) whenever a
// connection arrives. false with the system error.
bool PlatSocketListen(PlatSocket* sock, unsigned backlog, CPlatEvent* ready, int* error);
// Takes one pending connection as a new non-blocking socket with its peer's address; null when none is
// pending (*error = EAGAIN) or on failure (*error = the system error). Any thread.
PlatSocket* PlatSocketAccept(PlatSocket* listener, uint32_t* addr, uint16_t* port, int* error);

// Sends without waiting: the bytes the system took (0 when it would block), or -1 with the system error in
// *error (a closed socket answers -1 with EBADF). Never raises SIGPIPE.
int PlatSocketSend(PlatSocket* sock, const void* data, unsigned bytes, int* error);
// Receives without waiting, on a socket with no read pending: the bytes that had arrived (0 when none
// had), or -1 with *error 0 when the peer ended the stream, else the system error (EBADF once closed).
int PlatSocketReceive(PlatSocket* sock, void* data, unsigned bytes, int* error);

// ---- Overlapped operations ----
// Each completes exactly once by queue->Post(bytes, key, op) with the queue and key given to
// PlatSocketAttach, on the calling thread when it can finish at once, else on the poll thread; closing the
// socket completes what is pending. At most one connect or write and one read are pending per
// socket. The memory they name must stay valid until their completion.

// Names the queue and key of the socket's completions and lets the poll thread watch it. Once, before the
// first overlapped operation.
void PlatSocketAttach(PlatSocket* sock, CPlatCompletionQueue* queue, void* key);
// Connects, then sends the first data (bytes may be 0); completes with the bytes of first data sent.
// PlatSocketIsConnected tells afterwards whether the connection was made. false: not started (closed, or
// refused at once, with the system's error); nothing is posted.
bool PlatSocketConnect(PlatSocket* sock, uint32_t addr, uint16_t port, const void* data, unsigned bytes,
                       void* op, int* error);
bool PlatSocketIsConnected(PlatSocket* sock); // false once closed
// How a read or a write started.
enum EPlatSocketIo : unsigned {
    PLAT_SOCKET_IO_FAILED = 0,  // not started (closed); nothing is posted
    PLAT_SOCKET_IO_STARTED = 1, // its completion is posted (perhaps already)
    PLAT_SOCKET_IO_DONE = 2,    // finished at once and, as asked, not posted: its bytes are in *doneBytes
};
// Reads up to bytes; completes with the bytes read, 0 when the peer ended the stream, the read failed or
// the socket was closed. After a failure PlatSocketReadError answers the system error. With doneBytes, a
// read that can finish at once is not posted but answered as PLAT_SOCKET_IO_DONE.
EPlatSocketIo PlatSocketRead(PlatSocket* sock, void* buffer, unsigned bytes, void* op,
                             uint32_t* doneBytes = nullptr);
int PlatSocketReadError(PlatSocket* sock); // 0 while reads work and after an orderly end
// Writes all bytes; completes with bytes, or with the bytes written before a failure or close. With
// doneBytes, a write that finishes at once (all written, or failed) is not posted but answered as
// PLAT_SOCKET_IO_DONE.
EPlatSocketIo PlatSocketWrite(PlatSocket* sock, const void* data, unsigned bytes, void* op,
                              uint32_t* doneBytes = nullptr);
