// NtSock.h: what a socket's notify procedure receives: the notification codes and their records.
#pragma once

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/Exe/NetAddr.h"

// Notification codes: (socket, code, record, address of the socket's user parameter). Procedures run on
// workers without locks and must not block. For codes 1, 3, 4 and 5 a zero answer ends the connection as
// each says; the others' answers are ignored.
enum : unsigned {
    IO_SOCKET_CONNECT_FAILED = 0, // no socket, IoConnectInfo (user value, remote address), no user parameter
    IO_SOCKET_CONNECTED = 1,      // IoConnectInfo; nonzero starts reading, 0 leaves the socket unread
    IO_SOCKET_CLOSED = 2,         // no record; the last operation is done, the owner may now IoSocketDelete
    IO_SOCKET_ACCEPTED = 3,       // IoConnectInfo (with the first data when a protocol matched); 0 refuses
    IO_SOCKET_DATA = 4,           // IoSocketReadInfo; nonzero goes on reading, 0 stops reading
    IO_SOCKET_WRITTEN = 5,        // IoSocketWriteInfo of an IoSocketWrite; 0 closes the connection
};

// Bytes a socket holds of received data; a procedure that leaves this many unconsumed has its socket
// closed.
constexpr unsigned IO_SOCKET_RECEIVE_BYTES = 1460;

// With codes 0, 1 and 3; codes 0 and 1 fill the fields up to protocolId.
struct IoConnectInfo {
    void* userValue;     // the connect's user value (0 for accepted sockets)
    uint32_t reserved;   // 0
    NetAddr localAddr;   // always zero
    NetAddr remoteAddr;  // the target, or the accepted peer
    uint32_t protocolId; // the first byte of the first data, or its second when the first is 0 and the
                         // data is longer than 11 bytes; for accepted sockets the matched protocol's
    uint32_t headerA;
    uint32_t headerB;
    uint16_t localPort;  // accepted sockets: the listening port, host byte order
    const uint8_t* data; // first data after its header
    uint32_t bytes;
    uint32_t consumed; // set by the procedure
};

// With code 4: the received bytes not yet consumed, from the start of the socket's buffer.
struct IoSocketReadInfo {
    uint32_t reserved[2]; // 0
    const uint8_t* data;
    uint32_t bytes;    // at most IO_SOCKET_RECEIVE_BYTES
    uint32_t consumed; // set by the procedure: the bytes it is done with, at most bytes
};

// With code 5.
struct IoSocketWriteInfo {
    void* userParam; // the one given to IoSocketWrite
    uint32_t id;     // operation id
    const void* data;
    uint32_t bytes;
    uint32_t written; // 0 when the write could not be started; fewer than bytes when it failed
};
