// GcTestSupport.h: what the account-server client's tests share: a client context driven by hand on a fake
// clock, the account-server peer on 127.0.0.1, a scripted resolver, a temporary archive, and the records
// the client posted.
#pragma once

#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Event/EventLocal.h"
#include "Net/Peers/PeerAuth.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerGame.h"
#include "Net/Peers/PeerPortal.h"
#include "Platform/Net/PlatResolverFake.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GcRecord {
    uint32_t type;
    std::string data;
    uint32_t Word(unsigned index = 0) const {
        uint32_t value = 0;
        if (data.size() >= 4 * index + 4) memcpy(&value, data.data() + 4 * index, 4);
        return value;
    }
};

// An account with two characters, a session key and a game server, for the peer.
PeerAuthAccount GcTestAccount();
// The token record the portal hands over: {u16 error, detail, token}.
std::string GcTestTokenRecord(const PeerAuthAccount& account, uint16_t error = 0);

class GcTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The account peer on its own listener; its port becomes the client's.
    void StartPeer(const PeerAuthOptions& options = PeerAuthOptions{7, 99});
    // The account peer (service 4) and the game peer (service 5) behind one router, whose port becomes the
    // client's, so that a game address without a port (the account's) leads there too.
    void StartPeers(const PeerGameOptions& gameOptions = PeerGameOptions{},
                    const PeerAuthOptions& options = PeerAuthOptions{7, 99});
    // Creates the client context, whose first pass runs GcInitialize with port (0: the peer's).
    void StartClient(uint32_t port = 0);
    // The account server at 127.0.0.1 and the peer's port, as the command line gives it.
    void UseFixedServer();
    void StopClient(); // GcShutdown, then the context ends
    void StopPeer();
    void OnGameThread(const std::function<void()>& call);
    // Passes of the context, each ms later on the fake clock, until done() holds; false when it never did.
    // The clock moves clockBoundMs at most in one wait. Why: a machine busy with other builds can starve the
    // peer's I/O workers for seconds, and a clock moved on every pass of those would reach a time-out (the
    // transactions' 30 s) that the test never meant to cross; the default still lets the client's own short
    // timers (the 4 s close delay) run out inside a wait.
    bool PumpUntil(const std::function<bool()>& done, uint32_t ms = 1, uint32_t clockBoundMs = 10000);
    void Pump(unsigned passes, uint32_t ms = 1);
    // The records of a type seen so far.
    std::vector<GcRecord> Records(uint32_t type) const;
    bool Has(uint32_t type) const { return !Records(type).empty(); }
    // Waits for record type and returns the last one.
    GcRecord WaitRecord(uint32_t type);
    // Waits for the play reply (record 29), which must carry no error, and connects to the game server it
    // names as the mission module does (the reply's first two values, the address, the reply's last value);
    // a fatal failure unless record 30 then comes without one.
    void ConnectToPlayedServer();
    // The portal peer on 127.0.0.1 with the account peer's account and these game accounts; the client's
    // portal is pointed at it.
    void StartPortal(const std::vector<std::u16string>& aliases = {u"Main"});
    // Logs in through the portal peer and the account peer (GcLoginPortal); true when record 14 came with
    // error 0.
    bool LogIn(const wchar* character = nullptr);
    std::string AuthHost() const; // the account server's host name

    CFakeTick m_tick{30000};
    PeerKeyMaterial m_material;
    PeerAuthAccount m_account;
    PeerAuth* m_peer = nullptr;
    PeerListener* m_listener = nullptr;
    PeerGame* m_game = nullptr;
    PeerRouter* m_router = nullptr;
    std::vector<PeerAuthAccount> m_portalAccounts;
    PeerPortal* m_portal = nullptr;
    uint32_t m_port = 0;
    EventContext* m_context = nullptr;
    std::unique_ptr<CPlatResolverFake> m_resolver;
    std::string m_folder;
    HArchive m_archive = nullptr;
};

// The records posted to the context, as the test's handler saw them.
extern std::vector<GcRecord> g_gcRecords;
