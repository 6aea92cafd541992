// The loopback test server: one thread accepting and answering connections one after another.
#include "Smx/Tests/SmxNetPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SmxTest {

// The socket is bound and listening before the thread starts, so a client may connect as soon as
// the constructor returns.
NetPeer::NetPeer() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listener, 8);
    socklen_t n = sizeof a;
    // The bind asked for port 0, so the port the system picked has to be read back.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &n);
    m_port = ntohs(a.sin_port);
    if (pipe(m_wake) != 0) m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { run(); });
}

// The thread can be waiting in two places: the notify ends a stall, the pipe byte ends the poll in
// run(). The descriptors are closed only after the join, since the thread uses them until then.
NetPeer::~NetPeer() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = m_released = true;
    }
    m_changed.notify_all();
    if (m_wake[1] >= 0 && write(m_wake[1], "x", 1) < 0) {
    }
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

std::string NetPeer::base() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void NetPeer::add(Reply reply) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_replies.push_back(std::move(reply));
}

std::vector<std::string> NetPeer::requests() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
}

void NetPeer::release() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The flag stays set when nothing is stalled, so a release that comes early is not lost.
        m_released = true;
    }
    m_changed.notify_all();
}

void NetPeer::run() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0) continue;
        serve(connection);
        close(connection);
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_stopping) return;
    }
}

void NetPeer::serve(int connection) {
    std::string head;
    char c;
    // Reading single bytes stops exactly after the empty line; a body is left unread. Ten seconds
    // without a byte, or a closed connection, ends the head early.
    while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
        pollfd fd = {connection, POLLIN, 0};
        if (poll(&fd, 1, 10000) <= 0 || recv(connection, &c, 1, 0) != 1) break;
        head += c;
    }
    Reply reply;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Recorded before the reply goes out, so a client holding reply bytes finds its request in
        // requests(). With no reply scripted, the connection just closes.
        m_requests.push_back(head);
        if (m_replies.empty()) return;
        reply = std::move(m_replies.front());
        m_replies.pop_front();
    }
    for (size_t sent = 0; sent < reply.bytes.size();) {
        const ssize_t n =
            send(connection, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
    if (reply.stall) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return m_released; });
        if (!m_stopping) m_released = false; // one release per stall
    }
}

} // namespace SmxTest
