// BenchAccountClient.h: the account-server client of the network benchmarks, run without a window against the
// loopback account peer (Net/Peers, in-process on 127.0.0.1): the peer with an account of numbered
// characters, and the client context with a fresh archive, driven by hand on a fake clock.
#pragma once

#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Net/Peers/PeerAuth.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

// The account's user id and login token, as the peer knows them and the client presents them.
inline const uint8_t BENCH_ACCOUNT_USER_ID[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
inline const uint8_t BENCH_ACCOUNT_TOKEN[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};

// The name of the account's character `index`: "Hero <index>".
inline std::u16string BenchAccountCharacterName(unsigned index) {
    const std::string name = "Hero " + std::to_string(index);
    return std::u16string(name.begin(), name.end());
}

// The account peer on its own listener, with an account of `characters` characters; its key material is
// installed for the client.
class CBenchAccountPeer {
public:
    explicit CBenchAccountPeer(unsigned characters) {
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        PeerAuthAccount account = {};
        memcpy(account.userId, BENCH_ACCOUNT_USER_ID, 16);
        memcpy(account.token, BENCH_ACCOUNT_TOKEN, 16);
        account.loginName = u"bench@example.org";
        for (unsigned i = 0; i < characters; ++i)
            account.characters.push_back({BenchAccountCharacterName(i), {}, 0, {1, 2, 3}});
        account.gameServer.family = NET_ADDR_FAMILY_INET;
        const PeerAuthOptions options = {7, 99};
        m_peer = PeerAuthCreate(&m_material, &account, &options);
        const PeerEntry entry = PeerAuthEntry(m_peer);
        m_listener = PeerListenerCreateEntry(&entry);
    }
    ~CBenchAccountPeer() {
        PeerListenerWaitClosed(m_listener, PeerListenerAccepted(m_listener), 10000);
        PeerListenerDestroy(m_listener);
        PeerAuthDestroy(m_peer);
    }
    CBenchAccountPeer(const CBenchAccountPeer&) = delete;
    CBenchAccountPeer& operator=(const CBenchAccountPeer&) = delete;
    const PeerKeyMaterial& Material() const { return m_material; }
    uint16_t Port() const { return (uint16_t)PeerListenerPort(m_listener); }

private:
    PeerKeyMaterial m_material;
    PeerAuth* m_peer;
    PeerListener* m_listener;
};

// How CBenchAccountClient::PumpUntil waits between two pumps.
enum class BenchAccountWait {
    Spin,  // pumps again at once
    Yield, // yields first: the peer and the client's socket run on the I/O layer's threads, which a pinned
           // run shares with the pumping one
};

// What the client's start handler needs.
namespace BenchAccountDetail {
inline EventContext* s_context;
inline uint32_t s_port;
inline FEventHandler s_onPosted;

inline void Start(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    GcInitialize(s_port);
    EventRegisterHandler(EVENT_POSTED, s_onPosted, 0);
}
} // namespace BenchAccountDetail

// The client context with a fresh archive, its account server fixed at 127.0.0.1:port before it starts (so
// that it never looks a name up); its start dials that server. onPosted handles the records the client posts
// (EVENT_POSTED) on the client's context. One client at a time.
class CBenchAccountClient {
public:
    CBenchAccountClient(uint16_t port, FEventHandler onPosted, BenchAccountWait wait) : m_wait(wait) {
        BenchAccountDetail::s_port = port;
        BenchAccountDetail::s_onPosted = onPosted;
        char folder[] = "/tmp/BenchAccountClient.XXXXXX";
        if (!mkdtemp(folder)) abort();
        m_folder = folder;
        const std::string path = m_folder + "/Vq.dat";
        const std::u16string wide(path.begin(), path.end());
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(m_archive);
        EvtTestSetHooks(EvtTestWindowlessHooks());
        PlatGamepadSetFake(&m_pads);
        const std::string server = "127.0.0.1:" + std::to_string(port);
        GcSetAuthServer(std::u16string(server.begin(), server.end()).c_str());
        EventContextCreate(BenchAccountDetail::Start, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
    }
    ~CBenchAccountClient() {
        Call([] { GcShutdown(); });
        EventPostQuit();
        for (unsigned i = 0; i < 8 && EvtTestContextCount(); ++i) Pump();
        EvtTestReset();
        EvtTestSetHooks(nullptr);
        PlatGamepadSetFake(nullptr);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    CBenchAccountClient(const CBenchAccountClient&) = delete;
    CBenchAccountClient& operator=(const CBenchAccountClient&) = delete;

    // Runs call as the client's context.
    template <class F> void Call(F call) {
        PropContextSet(BenchAccountDetail::s_context->property);
        call();
        PropContextSet(nullptr);
    }
    // One step of the fake clock and one turn of the scheduler, every queued message flushed at once.
    void Pump() {
        m_tick.Advance(1);
        Call([] { GcSetFlushInterval(0); });
        EventScheduler(ExeGetMs(), 1);
    }
    template <class F> void PumpUntil(F done) {
        while (!done()) {
            Pump();
            if (m_wait == BenchAccountWait::Yield) std::this_thread::yield();
        }
    }

private:
    CFakeTick m_tick{30000};
    BenchAccountWait m_wait;
    std::string m_folder;
    HArchive m_archive;
    CPlatGamepadFake m_pads;
};
