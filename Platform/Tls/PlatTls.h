// PlatTls.h: TLS for clients on a socket that is already connected: the server's certificate is checked
// against the system's trust store (or a test authority) and against the name the client asked for.
#pragma once

struct PlatTls;
typedef PlatTls* HPlatTls;

// Starts TLS 1.2 or later on the connected, blocking socket fd; the socket's own time-outs bound every
// step. host is the name (or dotted IPv4 address) that the server's certificate must carry. Null, with a
// line logged at Error, when the handshake fails or the certificate does not verify. The socket stays the
// caller's to close. Any thread.
HPlatTls PlatTlsConnect(int fd, const char* host);
// Reads up to bytes: the count, 0 when the peer closed the session, -1 on an error or a time-out.
int      PlatTlsRead(HPlatTls tls, void* data, unsigned bytes);
// Writes every byte; false on an error or a time-out.
bool     PlatTlsWrite(HPlatTls tls, const void* data, unsigned bytes);
// Frees the session without closing the socket; null is ignored.
void     PlatTlsClose(HPlatTls tls);

// Test seam: from now on only the authority in pem (PEM text) is trusted, in place of the system's store;
// null trusts the system's store again. False (nothing changed) when pem holds no certificate. Call it
// while no session is starting.
bool     PlatTlsSetTestAuthority(const char* pem);
