// MainPlayTest.cpp: the play request against the test servers' program as scripts/run --peers starts it: the
// account client, set up from the Vq.ini that program writes, logs in as the demo account, selects its
// character and asks for its game server as the character select screen does, and reaches the game server at
// the port the address names.
#include "Vq/Main/Tests/MainProcessSupport.h"
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Base/Rtl/Prop.h"
#include "Net/FileCli/FcCli.h"
#include "Vq/Main/VqIni.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Net/Cli/GcPortal.h"

namespace {

constexpr uint32_t PLAY_GAME_WORD = 11;

class MainPlayTest : public GcTest {
protected:
    void TearDown() override {
        GcTest::TearDown();
        VqIniReset();
    }
    // The account client's settings as the program takes them from the folder's Vq.ini (the key material,
    // the portal) and its command line as scripts/run gives it ("-authsrv 127.0.0.1:PORT -portal 127.0.0.1").
    void UseRunSettings(const CProgramFolder& folder, unsigned port) {
        const std::string ini = folder.File("Vq.ini");
        ASSERT_TRUE(VqIniLoad(std::u16string(ini.begin(), ini.end()).c_str()));
        char host[256];
        unsigned portalPort = 0;
        VqIniGetWebGate(host, sizeof(host), &portalPort);
        GcPortalSetWebGate(host, portalPort);
        m_port = port;
        UseFixedServer();
    }
    // The portal log-in as the program makes it, the account client on the file client's port; its result
    // (0: logged in).
    void StartPortalClient() {
        StartClient(FcGetClientPort());
        OnGameThread([] {
            uint32_t error = 0;
            GcPortalInitialize(u"127.0.0.1", &error);
        });
    }
    // A log-in as the account client's player makes it again after a refusal.
    uint32_t LogInAs(const char16_t* email, const std::string& password) {
        g_gcRecords.clear();
        const std::u16string secret(password.begin(), password.end());
        OnGameThread([&] { GcLoginPortal(email, secret.c_str(), nullptr); });
        return WaitRecord(14).Word(0);
    }
    // The demo account's log-in; fails the test when it is refused.
    void LogIn(const CPeersProgram& peers, const std::string& password) {
        StartPortalClient();
        ASSERT_EQ(LogInAs(u"player@peers.invalid", password), 0u) << peers.Output();
    }
    // Waits (a handshake with the other process, bounded at 60 s) until its output holds text.
    static bool WaitForOutput(const CPeersProgram& peers, const std::string& text) {
        for (int i = 0; i < 6000; ++i) {
            if (peers.Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(MainPlayTest, TheDemoCharactersPlayRequestReachesTheGameServerAtThePortItsAddressNames) {
    CProgramFolder folder(EServer::Peers);
    const std::string password = "play-password-5c21";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    UseRunSettings(folder, port);
    // Why the file client's port: the program starts the account client with it, and no test server
    // listens there, so only the port the game address names reaches the game server.
    ASSERT_NE(FcGetClientPort(), port);
    ASSERT_NO_FATAL_FAILURE(LogIn(peers, password));

    // The demo character, with a whole summary for the select screen to show.
    GcCharacterEntry character = {};
    OnGameThread([&] { GcGetCharacterByIndex(0, &character); });
    EXPECT_EQ(std::u16string(character.name), u"Wanderer");
    ASSERT_EQ(character.summaryBytes, 47u); // version 8 with the fixture's two items: 37 + 2 * 5
    EXPECT_EQ(character.summary[0], 8u);
    EXPECT_EQ(character.summary[32], 2u);

    // Play: the selection, the play request for the character, then the game server the answer names.
    OnGameThread([&] { GcCharacterSelect(character.name); });
    ASSERT_EQ(WaitRecord(35).Word(0), 0u);
    const uint8_t noRecord[16] = {};
    OnGameThread([&] {
        GcRequestGameServer(PLAY_GAME_WORD, 0, 0, (uint32_t)-3, character.name, character.id, noRecord,
                            (uint32_t)-1);
    });
    const GcRecord play = WaitRecord(29);
    ASSERT_EQ(play.Word(0), 0u);
    const std::string address = play.data.substr(56, 24);
    NetAddr named;
    memcpy(&named, address.data(), sizeof(named));
    EXPECT_EQ(NetAddrGetPort(&named), port);
    OnGameThread([&] {
        GcConnectGameServer(play.Word(1), play.Word(2), (const uint8_t*)address.data(), play.Word(20), 0, 0);
    });
    ASSERT_EQ(WaitRecord(30).Word(0), 0u);
    EXPECT_TRUE(WaitForOutput(peers, "VqPeers: game login of Wanderer\n")) << peers.Output();

    StopClient();
    EXPECT_EQ(peers.Stop(), 0);
    const std::vector<uint32_t> received = peers.Received();
    EXPECT_NE(std::find(received.begin(), received.end(), 41u), received.end()) << peers.Output(); // play
}

// The two accounts each take their own password and no other, and the second's character plays too: its play
// request reaches the game server, which sees that character log in.
TEST_F(MainPlayTest, EachAccountLogsInWithItsOwnPasswordAndTheSecondsCharacterPlays) {
    CProgramFolder folder(EServer::Peers);
    const std::string demo = "first-password-3e88", second = "second-password-d471";
    CPeersProgram peers(folder, demo, {}, second);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    UseRunSettings(folder, port);
    StartPortalClient();
    // Each account refuses the other's password, then the second takes its own.
    EXPECT_NE(LogInAs(u"second@peers.invalid", demo), 0u) << peers.Output();
    EXPECT_NE(LogInAs(u"player@peers.invalid", second), 0u) << peers.Output();
    ASSERT_EQ(LogInAs(u"second@peers.invalid", second), 0u) << peers.Output();

    GcCharacterEntry character = {};
    OnGameThread([&] { GcGetCharacterByIndex(0, &character); });
    ASSERT_EQ(std::u16string(character.name), u"Quiet Rover");
    OnGameThread([&] { GcCharacterSelect(character.name); });
    ASSERT_EQ(WaitRecord(35).Word(0), 0u);
    const uint8_t noRecord[16] = {};
    OnGameThread([&] {
        GcRequestGameServer(PLAY_GAME_WORD, 0, 0, (uint32_t)-3, character.name, character.id, noRecord,
                            (uint32_t)-1);
    });
    ASSERT_NO_FATAL_FAILURE(ConnectToPlayedServer());
    EXPECT_TRUE(WaitForOutput(peers, "VqPeers: game login of Quiet Rover\n")) << peers.Output();
    StopClient();
    EXPECT_EQ(peers.Stop(), 0);
}

// Character creation's first page offers a play style only while the account's rights open a chapter for it,
// and its Next asks the account server for a creation server: both must hold for the demo account, or a
// player who presses Create at character select can go no further.
TEST_F(MainPlayTest, TheDemoAccountOpensAChapterOfEachPlayStyleAndGetsACreationServer) {
    CProgramFolder folder(EServer::Peers);
    const std::string password = "create-password-91d3";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    UseRunSettings(folder, port);
    ASSERT_NO_FATAL_FAILURE(LogIn(peers, password));

    uint32_t ordinary = 0, pvp = 0;
    OnGameThread([&] {
        // Why a context of the test's own when none is set: the masks are kept in the mission module's state.
        MissionContext* own = MissionCliGetContext() ? nullptr : MissionCliCreate();
        if (own) PropSetSlot(PROP_SLOT_MISSION, own);
        MissionCliResetChapterMasks();
        ordinary = MissionCliGetChapterMaskPvm();
        pvp = MissionCliGetChapterMaskPvp();
        if (own) MissionCliDestroy(own);
    });
    EXPECT_NE(ordinary, 0u);
    EXPECT_NE(pvp, 0u);

    // The creation's play request names no character; the answer names the game server to create on.
    OnGameThread([] { GcRequestGameServerDefault(); });
    const GcRecord play = WaitRecord(29);
    ASSERT_EQ(play.Word(0), 0u) << peers.Output();
    NetAddr named;
    memcpy(&named, play.data.substr(56, 24).data(), sizeof(named));
    EXPECT_EQ(NetAddrGetPort(&named), port);

    StopClient();
    EXPECT_EQ(peers.Stop(), 0);
}

} // namespace
