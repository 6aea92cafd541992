// GcInitTest.cpp: the order of the start's and the stop's steps, what the start sets up beside the
// connections (libraries, the fully qualified names), a stop while a connection or a name lookup is still
// being made, and the notices text written beside the program.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Param/Param.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The steps as the recording stand-ins saw them; each forwards to the real piece.
std::vector<std::string> s_steps;

void Note(const std::string& step) {
    s_steps.push_back(step);
}

GcInitSteps RecordingSteps() {
    GcInitSteps steps = *GcInitRealSteps();
    steps.writeNotices = [] {
        // The expected lists hold plain "notices", so a start that ran this step before the queue
        // existed would fail the comparison.
        Note(GcGetQueue() ? "notices" : "notices without a queue");
        GcInitRealSteps()->writeNotices();
    };
    steps.portalInitialize = [](const wchar* host, uint32_t* error) {
        Note("portal");
        return GcInitRealSteps()->portalInitialize(host, error);
    };
    steps.platformInitialize = [](uint32_t* error, FGcPlatformCallback callback, void* user) {
        Note("platform");
        return GcInitRealSteps()->platformInitialize(error, callback, user);
    };
    steps.loadGles = [](uint32_t* error) {
        Note("gles");
        return GcInitRealSteps()->loadGles(error);
    };
    steps.loadOpenAl = [](uint32_t* error) {
        Note("openal");
        return GcInitRealSteps()->loadOpenAl(error);
    };
    steps.authRegister = [] {
        // Reads the flag at the moment of registration, so the text shows that the name form was
        // settled before this step: 1 by default, 0 with PARAM_NOFQDN.
        Note("channel 3, fqdn " + std::to_string(ParamGetFlag(PARAM_FQDN)));
        GcInitRealSteps()->authRegister();
    };
    steps.gameRegister = [] {
        Note("channel 0");
        GcInitRealSteps()->gameRegister();
    };
    steps.connInitialize = [](EventContext* context, uint32_t port) {
        Note("connections " + std::to_string(port));
        GcInitRealSteps()->connInitialize(context, port);
    };
    steps.authConnect = [](uint32_t set, const NetAddr* preferred) {
        Note("connect " + std::to_string(set));
        return GcInitRealSteps()->authConnect(set, preferred);
    };
    steps.connShutdown = [] {
        Note("connections down");
        GcInitRealSteps()->connShutdown();
    };
    steps.authUnregister = [] {
        Note("channel 3 down");
        GcInitRealSteps()->authUnregister();
    };
    steps.gameUnregister = [] {
        Note("channel 0 down");
        GcInitRealSteps()->gameUnregister();
    };
    steps.webShutdown = [] {
        Note("http down");
        GcInitRealSteps()->webShutdown();
    };
    steps.portalFreeAliases = [] {
        Note("aliases freed");
        GcInitRealSteps()->portalFreeAliases();
    };
    steps.platformShutdown = [] {
        Note("platform down");
        GcInitRealSteps()->platformShutdown();
    };
    steps.unloadGles = [] {
        Note("gles down");
        GcInitRealSteps()->unloadGles();
    };
    steps.unloadOpenAl = [] {
        // Last step of a stop that loaded OpenAL. The note checks that the queue is still there at
        // this point; the order test finds it gone once the stop has returned.
        Note(GcGetQueue() ? "openal down" : "openal down without a queue");
        GcInitRealSteps()->unloadOpenAl();
    };
    return steps;
}

// Flag 11 has no option; set by hand it loads the GLES libraries at start.
constexpr uint32_t PARAM_GLES_FLAG = 11;

class GcInitOrderTest : public GcTest {
protected:
    // s_steps is shared by the tests of this file, so it is emptied first. The address of the
    // member m_steps is installed, not a temporary's, so a test can replace a single step later.
    void SetUp() override {
        GcTest::SetUp();
        s_steps.clear();
        m_steps = RecordingSteps();
        GcTestSetInitSteps(&m_steps);
    }
    // The base class finishes while the recording table is still installed. The pointer must then
    // be cleared, because m_steps goes away with the fixture.
    void TearDown() override {
        GcTest::TearDown();
        GcTestSetInitSteps(nullptr);
        ParamSetFlag(PARAM_SMX, 0);
        ParamSetFlag(PARAM_GLES_FLAG, 0);
    }
    GcInitSteps m_steps;
};

// The stop is not the start in reverse: connections go down first, then channel 3 before channel
// 0, and GLES before OpenAL just as at the start. With smx set, OpenAL is missing from both lists,
// so the stop unloads only what the start loaded.
TEST_F(GcInitOrderTest, StartAndStopRunTheirStepsInOrder) {
    const struct {
        const char* name;
        uint32_t smx, gles, nofqdn;
        std::vector<std::string> start, stop;
    } cases[] = {
        {"default", 0, 0, 0,
         {"notices", "portal", "platform", "openal", "channel 3, fqdn 1", "channel 0", "connections 6112", "connect 0"},
         {"connections down", "channel 3 down", "channel 0 down", "http down", "aliases freed", "platform down",
          "openal down"}},
        {"smx: no OpenAL either way", 1, 0, 0,
         {"notices", "portal", "platform", "channel 3, fqdn 1", "channel 0", "connections 6112", "connect 0"},
         {"connections down", "channel 3 down", "channel 0 down", "http down", "aliases freed", "platform down"}},
        {"gles before OpenAL; nofqdn wins", 0, 1, 1,
         {"notices", "portal", "platform", "gles", "openal", "channel 3, fqdn 0", "channel 0", "connections 6112",
          "connect 0"},
         {"connections down", "channel 3 down", "channel 0 down", "http down", "aliases freed", "platform down",
          "gles down", "openal down"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParamSetFlag(PARAM_SMX, c.smx);
        ParamSetFlag(PARAM_GLES_FLAG, c.gles);
        ParamSetFlag(PARAM_NOFQDN, c.nofqdn);
        s_steps.clear();
        StartClient(6112);
        EXPECT_EQ(s_steps, c.start);
        // Emptied between start and stop so that each list is compared alone.
        s_steps.clear();
        StopClient();
        EXPECT_EQ(s_steps, c.stop);
        EXPECT_EQ(GcGetQueue(), nullptr);
    }
}

TEST_F(GcInitOrderTest, APlatformErrorStopsTheStartBeforeTheConnectionsAndTheStopStillRuns) {
    // Changes the installed table in place. The return of 0 reports the failure, and the 1 stored
    // in error is the number the log line must show.
    m_steps.platformInitialize = [](uint32_t* error, FGcPlatformCallback, void*) {
        Note("platform error");
        *error = 1;
        return 0;
    };
    CLogRecorder log;
    StartClient(6112);
    EXPECT_EQ(s_steps, (std::vector<std::string>{"notices", "portal", "platform error"}));
    EXPECT_EQ(log.Count(LOG_ERROR, "GcInitialize: the game platform failed with 1"), 1u);
    s_steps.clear();
    StopClient(); // the client start asks to quit, whose handler stops the module
    // Connections and channels are taken down although the start never reached them, so those
    // steps must bear a stop without their start. OpenAL was not loaded and has no step here.
    EXPECT_EQ(s_steps, (std::vector<std::string>{"connections down", "channel 3 down", "channel 0 down", "http down",
                                                 "aliases freed", "platform down"}));
}

// A stop while the account connection is being made returns once the attempt is over: nothing is left
// counted, and the peer sees its end closed.
TEST_F(GcTest, AStopWhileConnectingReturnsOnceTheAttemptIsOver) {
    StartPeer();
    UseFixedServer();
    StartClient();
    // Why no pumping: the attempt's notification is still on its way or unconsumed in the context when the
    // stop comes. The wait is a handshake with the peer, bounded so that a fault fails.
    for (unsigned i = 0; i < 10000 && !PeerListenerAccepted(m_listener); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above also ends when its 10000 rounds run out, so this tells a real connection from
    // a timeout.
    ASSERT_EQ(PeerListenerAccepted(m_listener), 1u);
    OnGameThread([] { GcShutdown(); });
    EXPECT_EQ(GcConnLiveCount(), 0u);
    EXPECT_TRUE(PeerListenerWaitClosed(m_listener, 1, 10000));
}

TEST_F(GcTest, AStopWhileTheServersNameIsLookedUpDoesNotWaitForTheResolver) {
    // Set before the start, so that the lookup of this name is caught and kept open.
    m_resolver->Hold(AuthHost().c_str());
    StartClient(6112);
    // Makes sure that the lookup is inside the resolver when the stop comes; otherwise the test
    // could pass without one under way.
    ASSERT_TRUE(m_resolver->WaitHeld(10000));
    // The resolver is released only after this returns, so a stop that waited for the lookup would
    // hang here.
    OnGameThread([] { GcShutdown(); });
    EXPECT_EQ(GcConnLiveCount(), 0u);
    m_resolver->Release();
    // Gives the late answer a chance to arrive. It must leave no lookup record, as the module has
    // already stopped.
    Pump(3);
    EXPECT_FALSE(Has(GC_REC_LOOKUP_DONE));
}

class GcInitTest : public GcTest {
protected:
    void TearDown() override {
        GcTest::TearDown();
        ParamSetFlag(PARAM_SMX, 0);
    }
};

TEST_F(GcInitTest, FlagsDecideTheLibrariesAndTheNameForm) {
    const struct {
        uint32_t smx, nofqdn;
        bool openAl;
        uint32_t fqdn;
    } cases[] = {{0, 0, true, 1}, {1, 0, false, 1}, {0, 1, true, 0}};
    // One peer serves all three rounds of start and stop.
    StartPeer();
    UseFixedServer();
    for (const auto& entry : cases) {
        ParamSetFlag(PARAM_SMX, entry.smx);
        ParamSetFlag(PARAM_NOFQDN, entry.nofqdn);
        // Cleared before each start, so a 1 read afterwards was set by that start and not left
        // from the round before.
        ParamSetFlag(PARAM_FQDN, 0);
        StartClient();
        EXPECT_EQ(GcLibraryLoaded(GC_LIBRARY_OPENAL), entry.openAl) << entry.smx;
        EXPECT_FALSE(GcLibraryLoaded(GC_LIBRARY_GLES));
        EXPECT_EQ(ParamGetFlag(PARAM_FQDN), entry.fqdn) << entry.nofqdn;
        StopClient();
        EXPECT_FALSE(GcLibraryLoaded(GC_LIBRARY_OPENAL));
    }
}

class GcNoticesTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        char folder[] = "/tmp/GcNoticesXXXXXX";
        // mkdtemp writes the chosen name over the X characters, so folder has to be a writable
        // array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_out = folder;
    }
    void TearDown() override {
        std::error_code error;
        // The overload with an error code does not throw on a file system error, so the base class
        // is still torn down.
        std::filesystem::remove_all(m_out, error);
        GcTest::TearDown();
    }
    std::string Path() const { return m_out + "/THIRD-PARTY-LICENSES.md"; }
    std::string Read() const {
        std::ifstream file(Path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Puts the text under the file id from which GcWriteNoticesTo takes its source. A second call
    // replaces the first text, which is how the test makes the archive differ from the file on
    // disk.
    void Store(const std::string& text) {
        HFile file = FileOpenId(nullptr, 382146, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, text.data(), (unsigned)text.size());
        HandleClose(file);
    }
    std::string m_out;
};

TEST_F(GcNoticesTest, WrittenOnlyWhenMissingOrDifferent) {
    GcWriteNoticesTo(m_out.c_str()); // nothing in the archive: nothing written
    EXPECT_FALSE(std::filesystem::exists(Path()));

    Store("# Notices\nlibrary one\n");
    GcWriteNoticesTo(m_out.c_str());
    EXPECT_EQ(Read(), "# Notices\nlibrary one\n");

    // An unchanged file is not written again: it keeps an old modification time.
    const std::filesystem::file_time_type old = std::filesystem::file_time_type() + std::chrono::hours(24 * 365 * 40);
    // A time set by hand will not match that of a fresh write, so finding it unchanged proves that
    // the file was left alone. Comparing the content could not show this.
    std::filesystem::last_write_time(Path(), old);
    GcWriteNoticesTo(m_out.c_str());
    EXPECT_EQ(std::filesystem::last_write_time(Path()), old);

    // "one" and "two" are equally long, so both texts have 22 bytes. A check of the size alone
    // would miss the change.
    Store("# Notices\nlibrary two\n");
    GcWriteNoticesTo(m_out.c_str());
    EXPECT_EQ(Read(), "# Notices\nlibrary two\n");
}

} // namespace
