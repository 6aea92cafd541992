// PeerSocket.h: deleting the peers' accepted sockets without pulling one from under a closer.
#pragma once

struct NtSocket;

// Why: a peer closes sockets from outside their notify procedure (at its end, or on a test's switch) from
// a list it copied; the close notification may arrive on a worker at any moment and delete the socket
// while the closer still holds it. Every closed socket goes through PeerSocketDelete, which holds the
// deletion back while a pin is alive anywhere; the last pin's end deletes what it held back.
void PeerSocketDelete(NtSocket* sock);

class CPeerSocketPin {
public:
    CPeerSocketPin();
    ~CPeerSocketPin();
    CPeerSocketPin(const CPeerSocketPin&) = delete;
    CPeerSocketPin& operator=(const CPeerSocketPin&) = delete;
};
