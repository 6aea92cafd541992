// PeerSocket.cpp: socket deletions held back while a closer works through its copied list.
#include "Net/Peers/PeerSocket.h"

#include "Base/Os/Win32/Exe/ExeLocal.h"

#include <mutex>
#include <vector>

namespace {

// Deletes sockets at once while s_pins is 0 and otherwise queues them in s_held, which the last
// pin's destructor empties; s_lock guards both.
std::mutex s_lock;
unsigned s_pins = 0;
std::vector<NtSocket*> s_held;

} // namespace

void PeerSocketDelete(NtSocket* sock) {
    {
        std::lock_guard<std::mutex> guard(s_lock);
        if (s_pins) {
            s_held.push_back(sock);
            return;
        }
    }
    s_api.socketDelete(sock);
}

CPeerSocketPin::CPeerSocketPin() {
    std::lock_guard<std::mutex> guard(s_lock);
    ++s_pins;
}

CPeerSocketPin::~CPeerSocketPin() {
    std::vector<NtSocket*> held;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        if (--s_pins) return;
        // The list is taken under the lock but deleted after it, so socketDelete runs without
        // s_lock held.
        held.swap(s_held);
    }
    for (NtSocket* sock : held) s_api.socketDelete(sock);
}
