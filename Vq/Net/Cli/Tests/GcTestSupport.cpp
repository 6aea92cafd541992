// GcTestSupport.cpp: the fixture's client context, peer, resolver and archive.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Net/Cli/GcPortal.h"
#include "Vq/Param/Param.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/DnsName.h"
#include "Platform/Gamepad/PlatGamepadFake.h"
#include "Vq/Mission/MissionCli.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <thread>

// Runs the client in an event context that the fixture steps by hand on a fake clock, while peers
// on the loopback address answer it. What the client posts is copied by KeepRecord into
// g_gcRecords, and the waiting helpers pump the context until the wanted record is there. A peer
// has to be started before the client, which takes its port from it by default; teardown goes the
// other way, client first. The records and much of what SetUp installs belong to the process, so
// they are reset for each test.
std::vector<GcRecord> g_gcRecords;

namespace {

GcTest* s_fixture;
// Carries the port from StartClient into Start, which is called by the event system with no
// argument for it.
uint32_t s_startPort;

CPlatGamepadFake s_noGamepads;

void KeepRecord(const EventHdr*, const void* data) {
    const EventPostHead* head = (const EventPostHead*)data;
    // The payload follows the head directly and is copied by length, so zero bytes inside it are
    // kept and the record outlives the event.
    g_gcRecords.push_back({head->type, std::string((const char*)data + sizeof(*head), head->bytes)});
}

EventContext* s_started;

void Start(const EventHdr*, const void*) {
    // Tells StartClient which context was made; this runs inside it, during its first pass.
    s_started = EventContextGetActive();
    GcRegisterSystemReport();
    GcInitialize(s_startPort);
    EventRegisterHandler(EVENT_POSTED, KeepRecord, 0);
}

} // namespace

PeerAuthAccount GcTestAccount() {
    PeerAuthAccount account = {};
    // Each identifier and key is filled with a byte of its own, so a mix-up between them shows in
    // a comparison.
    memset(account.userId, 0x11, 16);
    memset(account.token, 0x22, 16);
    account.loginName = u"Player@Example.org";
    account.password = u"correct horse";
    account.territory = 2;
    account.value17 = 17;
    account.accountType = 1;
    account.byte17 = 0x5A;
    account.paidRenames = 3;
    account.value20 = 20;
    account.rights = 0x0102030405060708ull;
    account.rightsEx = 0x1112131415161718ull;
    memset(account.sessionKey, 0x33, 16);
    PeerAuthCharacter first = {u"First Hero", {}, 0, {1, 2, 3}};
    memset(first.id, 0xA1, 16);
    PeerAuthCharacter second = {u"Second Hero", {}, 107, {}};
    memset(second.id, 0xA2, 16);
    account.characters = {first, second};
    // Two 16-bit numbers packed in one word: 9 in the high half and 89 in the low half make
    // 589913.
    account.features = {(uint32_t)(9 << 16 | 89), (uint32_t)(4 << 16 | 3)};
    account.prefBlock = {1, 2, 3, 4, 5};
    account.gameServer.family = NET_ADDR_FAMILY_INET;
    account.gameServer.addr = htonl(INADDR_LOOPBACK);
    return account;
}

std::string GcTestTokenRecord(const PeerAuthAccount& account, uint16_t error) {
    // Four 16-bit values, the error first, then the 16 token bytes: 24 bytes in all.
    const uint16_t head[4] = {error, 1, 2, 3};
    std::string record((const char*)head, sizeof(head));
    record.append((const char*)account.token, 16);
    return record;
}

void GcTest::SetUp() {
    s_fixture = this;
    g_gcRecords.clear();
    PeerKeyMaterialMake(&m_material);
    // The client's side and the peers, which are given m_material, must work from the same keys,
    // so this precedes any start.
    PeerKeyMaterialInstall(&m_material);
    m_account = GcTestAccount();
    EvtTestSetHooks(EvtTestWindowlessHooks());
    PlatGamepadSetFake(&s_noGamepads);
    m_resolver = std::make_unique<CPlatResolverFake>();
    DnsNameSetBase(0, "tarnholm.test");
    // Why: the start asks for fully qualified names unless "nofqdn"; the tests' resolver knows the short
    // ones.
    ParamSetFlag(PARAM_NOFQDN, 1);
    // An array and not a literal, because mkdtemp writes the chosen name over the X characters.
    char folder[] = "/tmp/GcTest.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    const std::string path = m_folder + "/Vq.dat";
    const std::u16string wide(path.begin(), path.end());
    m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(m_archive, nullptr);
    ArchiveSetDefault(m_archive);
    // Client state lasts for the process, so whatever an earlier test left is dropped before this
    // one starts.
    GcTestResetProcessState();
    GcTestResetRunGuid();
    GcTestSetComputerName(u"TESTBOX");
}

void GcTest::StopClient() {
    // Lets TearDown call this after a test has stopped the client itself, or never started one.
    if (!m_context) return;
    OnGameThread([] { GcShutdown(); });
    // Why: the system report's rows belong to the mission module, which keeps them for the process; the next
    // client of this test process registers them again, as a new process would.
    MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
    EventSetFrameRateLimit(0);
    EventPostQuit();
    // The context needs passes to act on the quit; eight at most, so one that does not end cannot
    // hang the run.
    for (unsigned i = 0; i < 8 && EvtTestContextCount(); ++i) {
        m_tick.Advance(1);
        EventScheduler(ExeGetMs(), 1);
    }
    EvtTestReset();
    m_context = nullptr;
}

void GcTest::StopPeer() {
    if (m_portal) PeerPortalDestroy(m_portal);
    m_portal = nullptr;
    if (m_listener) {
        // Why: the listener closes what it still holds; a socket the client is closing at the same time
        // could be deleted under it, so the peer's ends are let go first.
        PeerListenerWaitClosed(m_listener, PeerListenerAccepted(m_listener), 10000);
        PeerListenerDestroy(m_listener);
    }
    // The router holds entries made from the peers, so it goes before them.
    if (m_router) PeerRouterDestroy(m_router);
    PeerAuthDestroy(m_peer);
    // Not checked for null like the others: after StartPeer alone m_game is null, so the destroy
    // function has to accept that.
    PeerGameDestroy(m_game);
    m_listener = nullptr;
    m_router = nullptr;
    m_peer = nullptr;
    m_game = nullptr;
}

void GcTest::TearDown() {
    // The client closes its connections while the peers still exist to see them close.
    StopClient();
    StopPeer();
    EvtTestSetRecordObserver(nullptr);
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    EvtOsTestReset();
    PlatGamepadSetFake(nullptr);
    PropContextSet(nullptr);
    // The default is withdrawn before the handle is closed, so nothing can pick up a closed
    // archive.
    ArchiveSetDefault(nullptr);
    HandleClose(m_archive);
    std::error_code error;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // cut the rest of the teardown short.
    std::filesystem::remove_all(m_folder, error);
    m_resolver.reset();
    GcTestSetComputerName(nullptr);
    GcTestResetProcessState();
    ParamSetFlag(PARAM_NOFQDN, 0);
    ParamSetFlag(PARAM_FQDN, 0);
    MsgSetKeyBlob(0, nullptr);
    MsgSetRc4Mix(nullptr);
    g_gcRecords.clear();
}

void GcTest::StartPeer(const PeerAuthOptions& options) {
    m_peer = PeerAuthCreate(&m_material, &m_account, &options);
    const PeerEntry entry = PeerAuthEntry(m_peer);
    m_listener = PeerListenerCreateEntry(&entry);
    // The port is read back from the listener, so it is known only from here on.
    m_port = PeerListenerPort(m_listener);
}

void GcTest::StartPeers(const PeerGameOptions& gameOptions, const PeerAuthOptions& options) {
    m_peer = PeerAuthCreate(&m_material, &m_account, &options);
    m_game = PeerGameCreate(&m_material, &m_account, &gameOptions);
    m_router = PeerRouterCreate();
    const PeerEntry auth = PeerAuthEntry(m_peer);
    const PeerEntry game = PeerGameEntry(m_game);
    PeerRouterSetEntry(m_router, PEER_SERVICE_ACCOUNT, &auth);
    PeerRouterSetEntry(m_router, PEER_SERVICE_GAME, &game);
    m_port = PeerRouterPort(m_router);
}

void GcTest::StartClient(uint32_t port) {
    s_startPort = port ? port : m_port;
    // Cleared so that the context of an earlier client cannot pass for the new one if Start does
    // not run.
    s_started = nullptr;
    EventContextCreate(Start, 0, nullptr, nullptr);
    // Start runs in this pass and not in the create call, so s_started can be read only
    // afterwards.
    EventScheduler(ExeGetMs(), 1);
    m_context = s_started;
    ASSERT_NE(m_context, nullptr);
}

void GcTest::UseFixedServer() {
    const std::string port = std::to_string(m_port);
    const std::u16string text = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
    GcSetAuthServer(text.c_str());
}

std::string GcTest::AuthHost() const {
    wchar name[128];
    DnsNameBuild(0, u"Auth", 1, 1, 128, name, 0);
    const std::u16string wide = name;
    return std::string(wide.begin(), wide.end());
}

// Why the context before is set back: a call may reach a test hook that itself runs on the game thread, and
// the rest of the outer call must still run in the client's context.
void GcTest::OnGameThread(const std::function<void()>& call) {
    PropContext* const before = PropContextGet();
    PropContextSet(m_context->property);
    call();
    // A fatal test assertion inside the call returns from the call only, so this line is still
    // reached.
    PropContextSet(before);
}

void GcTest::Pump(unsigned passes, uint32_t ms) {
    for (unsigned i = 0; i < passes; ++i) {
        // The clock moves before the pass, so a timer that falls due within ms already runs in it;
        // with 0 the pass is made at an unchanged time.
        m_tick.Advance(ms);
        OnGameThread([] { GcSetFlushInterval(16); });
        EventScheduler(ExeGetMs(), 1);
    }
}

bool GcTest::PumpUntil(const std::function<bool()>& done, uint32_t ms, uint32_t clockBoundMs) {
    // Why: the peer answers on I/O workers; the loop is a handshake with them, bounded so a fault fails (at
    // 20 s and more of sleeping: a machine that runs other builds beside the tests can starve the workers for
    // seconds).
    uint32_t moved = 0;
    for (unsigned i = 0; i < 100000; ++i) {
        if (done()) return true;
        // The clock stops before it would cross the bound, while the passes go on: steps of 3000
        // under 10000 move it three times, to 9000, and then by 0.
        const uint32_t step = moved + ms <= clockBoundMs ? ms : 0;
        moved += step;
        Pump(1, step);
        if (done()) return true;
        std::this_thread::yield();
        // The first passes only yield, so quick answers cost little; the remaining 99,899 sleep
        // 200 microseconds each, about 20 s in all.
        if (i > 100) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

std::vector<GcRecord> GcTest::Records(uint32_t type) const {
    std::vector<GcRecord> found;
    for (const GcRecord& record : g_gcRecords)
        if (record.type == type) found.push_back(record);
    return found;
}

GcRecord GcTest::WaitRecord(uint32_t type) {
    // A record that is already there satisfies this at once. To wait for a further one of the same
    // type, clear the records first or compare counts as LogIn does.
    EXPECT_TRUE(PumpUntil([&] { return Has(type); })) << "record " << type;
    const std::vector<GcRecord> found = Records(type);
    // After a failed wait the empty record reads as 0 in every word, but the expectation above has
    // already failed the test.
    return found.empty() ? GcRecord{} : found.back();
}

void GcTest::ConnectToPlayedServer() {
    const GcRecord play = WaitRecord(29);
    ASSERT_EQ(play.Word(0), 0u);
    // Bytes 56 to 79 are words 14 to 19, so the value passed after the address, word 20, directly
    // follows it.
    const std::string address = play.data.substr(56, 24);
    OnGameThread([&] {
        GcConnectGameServer(play.Word(1), play.Word(2), (const uint8_t*)address.data(), play.Word(20), 0, 0);
    });
    ASSERT_EQ(WaitRecord(30).Word(0), 0u);
}

void GcTest::StartPortal(const std::vector<std::u16string>& aliases) {
    m_portalAccounts = {m_account};
    const PeerPortalOptions options = {false, PEER_PORTAL_NORMAL, aliases};
    m_portal = PeerPortalCreate(&m_portalAccounts, &options);
    GcPortalSetWebGate("web.invalid", PeerPortalPort(m_portal));
    // Runs in the client's context, so StartClient must have come before.
    OnGameThread([] {
        uint32_t error = 0;
        GcPortalInitialize(u"127.0.0.1", &error);
    });
}

bool GcTest::LogIn(const wchar* character) {
    // Started by the first login and kept for later ones.
    if (!m_portal) StartPortal();
    // Counted beforehand so that an earlier login's record 14 is not taken for this one's: with
    // one present, the wait is for a second.
    const size_t before = Records(14).size();
    OnGameThread([&] { GcLoginPortal(m_account.loginName.c_str(), m_account.password.c_str(), character); });
    if (!PumpUntil([&] { return Records(14).size() > before; })) return false;
    return Records(14).back().Word(0) == 0;
}
