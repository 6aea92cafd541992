// SmxNetPeer.h: a loopback HTTP and ICY server for tests: it answers each connection, in the order they
// come, with the next scripted reply, and records the request heads it received.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SmxTest {

class NetPeer {
public:
    struct Reply {
        std::string bytes;
        bool stall = false; // after the bytes, hold the connection open without sending until release()
    };

    NetPeer(); // listens on 127.0.0.1 with a port the system picks
    ~NetPeer();
    NetPeer(const NetPeer&) = delete;
    NetPeer& operator=(const NetPeer&) = delete;

    unsigned port() const { return m_port; }
    std::string base() const; // "http://127.0.0.1:PORT"
    void add(Reply reply);
    void add(const std::string& bytes) { add(Reply{bytes, false}); }
    std::vector<std::string> requests(); // each request's head, up to and with its empty line
    void release();                      // the stalled connection closes (or the next one does not stall)

private:
    void run();
    void serve(int connection);

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    unsigned m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Reply> m_replies;
    std::vector<std::string> m_requests;
    bool m_released = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace SmxTest
