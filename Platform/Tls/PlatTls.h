// PlatTls.h: TLS for clients over a connection that is already made: the server's certificate is checked
// against the system's trust store (or a test authority) and against the name the client asked for.
#pragma once

struct PlatTls;
typedef PlatTls* HPlatTls;

// The connection under a session: the caller's blocking calls, which bound their own waits. send sends
// every byte (false on an error or a time-out); receive answers the bytes received, 0 at the end of the
// stream, -1 on an error or a time-out.
struct PlatTlsTransport {
    void* param;
    bool (*send)(void* param, const void* data, unsigned bytes);
    int (*receive)(void* param, void* data, unsigned bytes);
};

// Starts TLS 1.2 or later over transport (copied; its calls run on the session's calling thread). host is
// the name (or dotted IPv4 address) that the server's certificate must carry. Null, with a line logged at
// Error, when the handshake fails or the certificate does not verify. The connection stays the caller's to
// close. Any thread.
HPlatTls PlatTlsConnect(const PlatTlsTransport& transport, const char* host);
// Reads up to bytes: the count, 0 when the peer closed the session, -1 on an error or a time-out.
int PlatTlsRead(HPlatTls tls, void* data, unsigned bytes);
// Writes every byte; false on an error or a time-out.
bool PlatTlsWrite(HPlatTls tls, const void* data, unsigned bytes);
// Frees the session without closing the connection; null is ignored.
void PlatTlsClose(HPlatTls tls);
