// MsgTestSupport.h: what the message-layer tests share: test key material installed per test, captured
// socket writes, and a client connection paired in memory with a test peer's server end.
#pragma once

#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/Peers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes the connections made through the socket seam, per fake socket.
struct MsgCapture {
    static inline std::vector<std::string> s_writes[2]; // [0] client socket, [1] server socket
    static NtSocket* Client() { return (NtSocket*)&s_writes[0]; }
    static NtSocket* Server() { return (NtSocket*)&s_writes[1]; }
    static bool Send(NtSocket* socket, const void* data, unsigned bytes) {
        s_writes[socket == Server()].push_back(std::string((const char*)data, bytes));
        return true;
    }
    // Everything written by one side and not yet taken, in one string.
    static std::string Take(unsigned side) {
        std::string all;
        for (const std::string& write : s_writes[side]) all += write;
        s_writes[side].clear();
        return all;
    }
    static void Start() {
        s_writes[0].clear();
        s_writes[1].clear();
        MsgTestSetSocketSend(Send);
    }
    static void Stop() { MsgTestSetSocketSend(nullptr); }
};

// Installs fresh key material and captures writes.
class MsgKeyTest : public testing::Test {
protected:
    void SetUp() override {
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgCapture::Start();
    }
    void TearDown() override {
        MsgCapture::Stop();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
    }
    PeerKeyMaterial m_material;
};

// Wire bytes written as hex pairs: "1E 00 04" -> the three bytes.
inline std::string MsgTestHex(const char* text) {
    std::string bytes;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') continue;
        bytes += (char)strtoul(std::string(p, 2).c_str(), nullptr, 16);
        ++p;
    }
    return bytes;
}

// The bits of a float, as a message field carries them.
inline uint32_t MsgTestFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// The owner the tests register the server ends' tables under.
inline const void* MsgTestServerOwner() {
    static const int s_owner = 0;
    return &s_owner;
}

// A client connection and a server end of channel id, both registered by the test: the client's tables
// under no owner, the server's under MsgTestServerOwner().
class CConnPair {
public:
    CConnPair(const PeerKeyMaterial* material, uint32_t channelId, const PeerServerOptions& options = {},
              FMsgReadyProc ready = nullptr) {
        server = PeerServerCreate(material, channelId, MsgTestServerOwner(), MsgCapture::Server(), &options);
        unsigned blobBytes;
        const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
        client = MsgConnCreate(MsgCapture::Client(), channelId, ready, blobBytes, blob, 0, nullptr);
    }
    ~CConnPair() {
        MsgConnDestroy(client, false, 0);
        PeerServerDestroy(server);
    }
    CConnPair(const CConnPair&) = delete;
    CConnPair& operator=(const CConnPair&) = delete;

    // Delivers the client's writes to the server in one read; the server's result.
    int ToServer(void* param = nullptr) {
        const std::string bytes = MsgCapture::Take(0);
        return bytes.empty() ? 1 : PeerServerRecv(server, bytes.data(), (unsigned)bytes.size(), param);
    }
    // Delivers the server's writes to the client in one read; the client's result.
    int ToClient(void* param = nullptr) {
        const std::string bytes = MsgCapture::Take(1);
        return bytes.empty() ? 1 : MsgConnRecv(client, bytes.data(), (unsigned)bytes.size(), param);
    }
    // The handshake both ways: true when both ends are encrypted.
    bool Handshake(void* param = nullptr) {
        return ToServer() && ToClient(param) && MsgConnGetMode(client) == MSGCONN_MODE_ENCRYPTED &&
               PeerServerConn(server);
    }
    MsgConn* client = nullptr;
    PeerServer* server = nullptr;
};
