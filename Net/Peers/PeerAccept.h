// PeerAccept.h: what both loopback listeners of the peers share: the listen port, the sockets it accepted,
// their counts, and an end that closes them all without pulling one from under its close notification.
#pragma once

#include "Base/Os/Win32/Exe/Exe.h"

#include <condition_variable>
#include <mutex>
#include <vector>

struct PeerAcceptor {
    IoListenPort* port;
    std::mutex lock; // guards the live sockets and the counts (and what the listener keeps beside them)
    std::condition_variable changed;
    std::vector<NtSocket*> live;
    unsigned accepted;
    unsigned closed;
};

// Starts the I/O layer and listens on 127.0.0.1 (port chosen by the system) with notify.
void PeerAcceptorListen(PeerAcceptor* acceptor, FIoSocketNotify notify);
// The acceptor listening on port, its lock taken into *guard, or null (a connection that outlived its
// listener). A listener's notify procedure gets only its own ports' sockets, so it may cast the answer to its
// own type. Why the lock is taken here: an acceptor being closed is either still found, and then waits for
// the socket added under this lock, or no longer found; never found and then freed before the socket joins.
PeerAcceptor* PeerAcceptorFind(unsigned port, std::unique_lock<std::mutex>* guard);
// Under acceptor->lock: an accepted socket joins the live ones.
void PeerAcceptorAdded(PeerAcceptor* acceptor, NtSocket* sock);
// Under acceptor->lock: a socket's close was delivered; it leaves the live ones and is deleted.
void PeerAcceptorRemoved(PeerAcceptor* acceptor, NtSocket* sock);
// Stops listening, closes every live socket (one accepted meanwhile too) and waits until each close was
// delivered.
void PeerAcceptorClose(PeerAcceptor* acceptor);

// Deletes a closed socket, held back while a pin is alive anywhere. Why: a peer closes sockets from outside
// their notify procedure (at its end, or on a test's switch) from a list it copied; the close notification
// may arrive on a worker at any moment and delete the socket while the closer still holds it.
void PeerSocketDelete(NtSocket* sock);

class CPeerSocketPin {
public:
    CPeerSocketPin();
    ~CPeerSocketPin();
    CPeerSocketPin(const CPeerSocketPin&) = delete;
    CPeerSocketPin& operator=(const CPeerSocketPin&) = delete;
};
