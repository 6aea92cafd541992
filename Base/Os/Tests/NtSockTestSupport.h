// NtSockTestSupport.h: what the socket tests share: plain blocking peers on 127.0.0.1 and an owner that
// records the notifications of its socket.
#pragma once

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Every wait of the socket tests ends after this long; a test that reaches it has failed.
constexpr unsigned NT_TEST_WAIT_MS = 5000;

inline NetAddr LoopbackAddr(uint16_t port) {
    NetAddr addr = {};
    addr.family = NET_ADDR_FAMILY_INET;
    addr.addr = htonl(INADDR_LOOPBACK);
    NetAddrSetPort(port, &addr);
    return addr;
}

// A plain blocking listening socket on 127.0.0.1 with a port the system picks.
class CPeerListener {
public:
    explicit CPeerListener(int receiveBuffer = 0, int backlog = 8) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in name = {};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, (sockaddr*)&name, sizeof(name)), 0);
        EXPECT_EQ(listen(m_fd, backlog), 0);
        socklen_t length = sizeof(name);
        getsockname(m_fd, (sockaddr*)&name, &length);
        m_port = ntohs(name.sin_port);
    }
    ~CPeerListener() { close(m_fd); }
    CPeerListener(const CPeerListener&) = delete;
    CPeerListener& operator=(const CPeerListener&) = delete;

    uint16_t Port() const { return m_port; }
    NetAddr Addr() const { return LoopbackAddr(m_port); }
    // The next connection, blocking; -1 when none came within ms.
    int Accept(unsigned ms = NT_TEST_WAIT_MS) {
        pollfd wait = {m_fd, POLLIN, 0};
        if (poll(&wait, 1, (int)ms) != 1) return -1;
        return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int m_fd;
    uint16_t m_port;
};

// A blocking client connected to 127.0.0.1:port; -1 on failure.
inline int PeerConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    name.sin_port = htons(port);
    if (connect(fd, (sockaddr*)&name, sizeof(name))) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool PeerSend(int fd, const std::string& data) {
    return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == (ssize_t)data.size();
}

// Reads until bytes arrived, the stream ended or ms passed; answers what arrived.
inline std::string PeerRecv(int fd, size_t bytes, unsigned ms = NT_TEST_WAIT_MS) {
    std::string data;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (data.size() < bytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd wait = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, (int)left.count()) != 1) break;
        char chunk[65536];
        const size_t want = bytes - data.size() < sizeof(chunk) ? bytes - data.size() : sizeof(chunk);
        const ssize_t got = recv(fd, chunk, want, 0);
        if (got <= 0) break;
        data.append(chunk, (size_t)got);
    }
    return data;
}

// True when the peer's end reports the stream ended or reset within ms.
inline bool PeerSeesEnd(int fd, unsigned ms = NT_TEST_WAIT_MS) {
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, (int)ms) != 1) return false;
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Closes with a reset rather than an orderly end.
inline void PeerResetClose(int fd) {
    const linger reset = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close(fd);
}

// A pattern of bytes that shows loss, repetition and reordering.
inline std::string Pattern(size_t bytes, unsigned seed = 0) {
    std::string data(bytes, 0);
    for (size_t i = 0; i < bytes; ++i) data[i] = (char)((i * 7 + seed + i / 251) & 0xFF);
    return data;
}

// Equal byte strings; on a difference only the sizes and the first differing offset are printed.
inline testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return testing::AssertionFailure()
           << "got " << got.size() << " bytes, want " << want.size() << "; they differ from offset " << at;
}

// The owner of one socket: answers its notifications as told and records them. Connects pass it as their
// user value; accepted sockets find it through s_acceptOwner.
class CSocketOwner {
public:
    enum EConsume { CONSUME_ALL, CONSUME_RECORDS, CONSUME_NONE, CONSUME_TOO_MANY };

    // How to answer (set before the socket exists).
    uint32_t answerConnected = 1;
    uint32_t answerAccepted = 1;
    uint32_t answerData = 1;
    uint32_t answerWritten = 1;
    EConsume consume = CONSUME_ALL;
    unsigned recordBytes = 10;
    unsigned acceptConsumes = 0; // of the first data given with IO_SOCKET_ACCEPTED
    bool deleteOnClose = true;

    static CSocketOwner* s_acceptOwner;

    static uint32_t Notify(NtSocket* sock, unsigned code, void* record, void** userParam) {
        CSocketOwner* owner;
        if (code == IO_SOCKET_CONNECT_FAILED || code == IO_SOCKET_CONNECTED)
            owner = (CSocketOwner*)((IoConnectInfo*)record)->userValue;
        else if (code == IO_SOCKET_ACCEPTED)
            owner = s_acceptOwner;
        else
            owner = (CSocketOwner*)*userParam;
        if (code == IO_SOCKET_CONNECTED || code == IO_SOCKET_ACCEPTED) *userParam = owner;
        return owner->Take(sock, code, record);
    }

    // Waits until the notification code has come count times; false after ms.
    bool WaitFor(unsigned code, unsigned count = 1, unsigned ms = NT_TEST_WAIT_MS) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(ms),
                                  [&] { return CountLocked(code) >= count; });
    }
    // Waits until the connect's result (IO_SOCKET_CONNECTED or IO_SOCKET_CONNECT_FAILED) came.
    bool WaitForConnectResult(unsigned ms = NT_TEST_WAIT_MS) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] {
            return CountLocked(IO_SOCKET_CONNECTED) + CountLocked(IO_SOCKET_CONNECT_FAILED) > 0;
        });
    }
    // Waits until the data received reaches bytes.
    bool WaitForData(size_t bytes, unsigned ms = NT_TEST_WAIT_MS) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_seen >= bytes; });
    }
    unsigned Count(unsigned code) {
        std::lock_guard<std::mutex> guard(m_lock);
        return CountLocked(code);
    }
    std::vector<unsigned> Codes() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_codes;
    }
    std::string Received() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }
    std::vector<uint32_t> DataSizes() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_dataSizes;
    }
    IoConnectInfo Info() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_info;
    }
    std::string FirstData() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_firstData;
    }
    IoSocketWriteInfo Written() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_written;
    }
    NtSocket* Socket() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sock;
    }

private:
    unsigned CountLocked(unsigned code) {
        unsigned count = 0;
        for (unsigned seen : m_codes) count += seen == code;
        return count;
    }

    uint32_t Take(NtSocket* sock, unsigned code, void* record) {
        // Deleted first: once the code is recorded a waiting test may end the owner.
        if (code == IO_SOCKET_CLOSED && deleteOnClose) s_api.socketDelete(sock);
        uint32_t answer = 0;
        std::lock_guard<std::mutex> guard(m_lock);
        m_codes.push_back(code);
        switch (code) {
        case IO_SOCKET_CONNECT_FAILED:
            m_info = *(IoConnectInfo*)record;
            break;
        case IO_SOCKET_CONNECTED:
            m_info = *(IoConnectInfo*)record;
            m_sock = sock;
            answer = answerConnected;
            break;
        case IO_SOCKET_ACCEPTED: {
            IoConnectInfo* info = (IoConnectInfo*)record;
            m_info = *info;
            if (info->data) m_firstData.assign((const char*)info->data, info->bytes);
            info->consumed = acceptConsumes;
            m_sock = sock;
            answer = answerAccepted;
            break;
        }
        case IO_SOCKET_DATA: {
            IoSocketReadInfo* read = (IoSocketReadInfo*)record;
            m_dataSizes.push_back(read->bytes);
            unsigned consumed = read->bytes;
            if (consume == CONSUME_RECORDS) consumed = read->bytes / recordBytes * recordBytes;
            if (consume == CONSUME_NONE) consumed = 0;
            if (consume == CONSUME_TOO_MANY) consumed = read->bytes + 1;
            if (consumed <= read->bytes) m_received.append((const char*)read->data, consumed);
            read->consumed = consumed;
            m_seen = m_received.size();
            answer = answerData;
            break;
        }
        case IO_SOCKET_WRITTEN:
            m_written = *(IoSocketWriteInfo*)record;
            answer = answerWritten;
            break;
        case IO_SOCKET_CLOSED:
            m_sock = nullptr;
            break;
        }
        // Under the lock: a test that sees the change may destroy the owner as soon as the lock is free.
        m_changed.notify_all();
        return answer;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<unsigned> m_codes;
    std::vector<uint32_t> m_dataSizes;
    std::string m_received;
    std::string m_firstData;
    size_t m_seen = 0;
    IoConnectInfo m_info = {};
    IoSocketWriteInfo m_written = {};
    NtSocket* m_sock = nullptr;
};

inline CSocketOwner* CSocketOwner::s_acceptOwner = nullptr;

// Starts the pool with 4 workers; the test must have every socket deleted and every port closed by its end.
class CSocketTest : public testing::Test {
protected:
    void SetUp() override {
        ExeTestSetProcessorCount(2);
        ExeInitialize();
    }
    void TearDown() override { ExeTestStopPool(); }

    // Connects owner to addr (buffer sizes 0: the system's) and waits for the result; the socket when
    // connected.
    NtSocket* Connect(CSocketOwner* owner, const NetAddr& addr, const std::string& firstData = "",
                      unsigned timeoutMs = 0, unsigned sendBuffer = 0, unsigned receiveBuffer = 0) {
        uint32_t cancelId = 0;
        IoSocketConnect(&cancelId, &addr, CSocketOwner::Notify, 0, owner, firstData.data(),
                        (unsigned)firstData.size(), timeoutMs, 0, sendBuffer, receiveBuffer);
        EXPECT_TRUE(cancelId & 1);
        EXPECT_TRUE(owner->WaitForConnectResult());
        return owner->Socket();
    }
};
