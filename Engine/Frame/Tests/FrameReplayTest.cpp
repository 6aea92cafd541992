// FrameReplayTest.cpp: a session of the frame toolkit recorded to a file and replayed: the frames receive
// the same messages and the device the same calls, and no divergence is raised; replays that
// capture write the same numbered images, and one that goes astray writes others and reports it.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrNull.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> s_messages;
uint64_t s_digest = 0; // of the frames' messages so far: the render result, as a game would give its state
HGrDevice s_device = nullptr;
EventContext* s_context = nullptr;
CPlatGamepadFake s_noGamepads;

int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId != FRAME_MSG_TIME_STEP && hdr->msgId != FRAME_MSG_UPDATE &&
        hdr->msgId != FRAME_MSG_PREPARE) {
        s_messages.push_back(std::to_string(hdr->frameId) + ":" + std::to_string(hdr->msgId));
        s_digest = (s_digest ^ ((uint64_t)hdr->frameId << 32 | hdr->msgId)) * 0x100000001B3u;
    }
    if (hdr->msgId == FRAME_MSG_UPDATE) *((const FrameMsgUpdate*)msg)->renderResult = s_digest;
    if (hdr->msgId == FRAME_MSG_MOUSE_DOWN) FrameSetKeyFocus(hdr->frameId);
    return FrameCallBaseProc(hdr, msg, result);
}

void Diverged(const EventHdr*, const void*) {
    s_messages.push_back("diverged");
}

void QuitHandler(const EventHdr*, const void*) {
    FrameSystemShutdown();
}

void StartWithWindow(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(s_device);
    EventRegisterHandler(EVENT_QUIT, QuitHandler, 0);
    EventRegisterHandler(EVENT_PLAYBACK_DIVERGED, Diverged, 0);
    const uint32_t window = FrameCreate(0, FRAME_STYLE_POPUP, 0, Proc, 0, nullptr);
    FrameSetRect(window, {50, 50}, {500, 400});
    FrameSubscribeMsg(window, FRAME_MSG_UPDATE);
    const uint32_t button = FrameCreate(window, 0, 0, Proc, 0, nullptr);
    FrameSetRect(button, {20, 20}, {100, 40});
    FrameRegisterKey(window, 'Q', 0);
}

// The device's calls but the cursor's: a replay does not show the recorded run's pointer.
std::vector<uint32_t> DeviceCalls() {
    std::vector<uint32_t> calls(GrNullDeviceGetCalls(s_device, nullptr, 0));
    GrNullDeviceGetCalls(s_device, calls.data(), (unsigned)calls.size());
    std::erase(calls, (uint32_t)GR_NULL_CALL_SET_CURSOR);
    return calls;
}

// Why in one read: the captured pictures are large, and a character-wise stream iterator took most of the
// replay cases' time.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? (std::streamoff)file.tellg() : -1;
    if (size < 0) return {};
    std::string bytes((size_t)size, '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), (std::streamsize)bytes.size())) return {};
    return bytes;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    return names;
}

// The files of a folder by name, with their bytes.
std::map<std::string, std::string> ReadFolder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

class FrameReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/FrameReplayTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        // Why: a replay captures into "Capture" of the working folder; the test's own folder stands in.
        std::error_code error;
        m_workFolder = std::filesystem::current_path(error);
        std::filesystem::current_path(m_folder, error);
        ASSERT_FALSE(error) << error.message();
        PlatGamepadSetFake(&s_noGamepads);
        EvtTestSetHooks(EvtTestWindowlessHooks());
    }
    void TearDown() override {
        // Why: a replay's end quits the program; the tests that follow in this process must not start quit.
        if (!EvtTestContextCount()) EvtTestReset();
        EvtTestSetHooks(nullptr);
        PlatGamepadSetFake(nullptr);
        PropContextSet(nullptr);
        DdiRecordSetBackBuffer(DDI_RECORD_WIDTH, DDI_RECORD_HEIGHT);
        std::error_code error;
        std::filesystem::current_path(m_workFolder, error);
        const std::string command = "rm -rf '" + m_folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // Runs passes 16 ms apart until the context ends; the device's calls and the frames' messages.
    void Run(unsigned passes) {
        for (unsigned i = 0; i < passes && EvtTestContextCount(); ++i) {
            m_tick.Advance(16);
            EventScheduler(ExeGetMs(), 1);
        }
    }
    void Begin() {
        s_messages.clear();
        s_digest = 0;
        s_context = nullptr;
        EvtTestReset();
        EvtOsTestReset();
        s_device = GrNullDeviceCreate();
        // Why: a replay captures 640 x 480; the back end's image fills all of it.
        DdiRecordSetBackBuffer(640, 480);
    }
    void End() {
        EXPECT_EQ(EvtTestContextCount(), 0u);
        m_calls = DeviceCalls();
        HandleClose(s_device);
        s_device = nullptr;
        DdiRecordClearCalls(); // the recording back end keeps every buffer; the next run starts empty
    }

    // The recorded session: a window with a button, clicked, then a key, then quit.
    void Record(const std::u16string& recording) {
        Begin();
        EventContextCreate(StartWithWindow, 0, nullptr, recording.c_str());
        EventScheduler(ExeGetMs(), 1);
        ASSERT_NE(s_context, nullptr);
        EvtOsDispatchMsg(OsMsg{OS_MSG_SIZE, 1024, 768, 0, 0, nullptr}, s_context);
        EvtOsDispatchMsg(OsMsg{OS_MSG_DPI, 96, 96, 0, 0, nullptr}, s_context);
        Run(2);
        EvtOsDispatchMsg(OsMsg{OS_MSG_MOUSE_MOVE, 100, 680, 0, 0, nullptr}, s_context);
        EvtOsDispatchMsg(OsMsg{OS_MSG_MOUSE_DOWN, 100, 680, 0, 0, nullptr}, s_context);
        Run(2);
        EvtOsDispatchMsg(OsMsg{OS_MSG_MOUSE_UP, 100, 680, 0, 0, nullptr}, s_context);
        EvtOsDispatchMsg(OsMsg{OS_MSG_KEY_DOWN, 0, 0, 'Q', 0, nullptr}, s_context);
        EvtOsDispatchMsg(OsMsg{OS_MSG_KEY_UP, 0, 0, 'Q', 0, nullptr}, s_context);
        Run(3);
        EventPostQuit();
        Run(2);
        End();
    }
    // Replays recording in the working folder work (under the test's folder), which gets a "Capture"
    // folder; the numbered images the replay wrote there.
    std::map<std::string, std::string> ReplayCapturing(const std::string& recording,
                                                       const std::string& work) {
        const std::filesystem::path folder = std::filesystem::path(m_folder) / work;
        const std::u16string wide(recording.begin(), recording.end());
        std::error_code error;
        std::filesystem::create_directories(folder / "Capture", error);
        std::filesystem::current_path(folder, error);
        EXPECT_FALSE(error) << error.message();
        Begin();
        EXPECT_EQ(EventContextCreatePlayback(StartWithWindow, wide.c_str()), 1u);
        EventScheduler(ExeGetMs(), 1);
        Run(20);
        End();
        std::filesystem::current_path(m_folder, error);
        return ReadFolder(folder / "Capture");
    }

    CFakeTick m_tick{30000};
    std::string m_folder;
    std::filesystem::path m_workFolder;
    std::vector<uint32_t> m_calls;
};

} // namespace

TEST_F(FrameReplayTest, ReplayGivesTheSameMessagesAndDeviceCalls) {
    const std::string path = m_folder + "/frames.rec";
    const std::u16string wide(path.begin(), path.end());

    ASSERT_NO_FATAL_FAILURE(Record(wide));
    const std::vector<std::string> liveMessages = s_messages;
    const std::vector<uint32_t> liveCalls = m_calls;
    ASSERT_FALSE(liveCalls.empty());
    ASSERT_FALSE(liveMessages.empty());

    Begin();
    ASSERT_EQ(EventContextCreatePlayback(StartWithWindow, wide.c_str()), 1u);
    EventScheduler(ExeGetMs(), 1);
    Run(20);
    End();
    EXPECT_EQ(s_messages, liveMessages);
    EXPECT_EQ(m_calls, liveCalls);
}

TEST_F(FrameReplayTest, ReplaysCaptureTheSameImagesAndOneAstrayOthers) {
    const std::string path = m_folder + "/frames.rec";
    ASSERT_NO_FATAL_FAILURE(Record(std::u16string(path.begin(), path.end())));
    const std::vector<std::string> liveMessages = s_messages;
    const unsigned liveFrames = (unsigned)std::count(m_calls.begin(), m_calls.end(), GR_NULL_CALL_END_FRAME);
    ASSERT_GT(liveFrames, 1u);
    std::vector<std::string> liveNames;
    for (unsigned i = 0; i < liveFrames; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "%08u.bmp", i);
        liveNames.push_back(name);
    }

    // Each replay captures every frame the live run drew, numbered from 0, and the two write the same images.
    const std::map<std::string, std::string> first = ReplayCapturing(path, "first");
    EXPECT_EQ(s_messages, liveMessages);
    const std::vector<uint32_t> firstCalls = m_calls;
    const std::map<std::string, std::string> second = ReplayCapturing(path, "second");
    EXPECT_EQ(s_messages, liveMessages);
    EXPECT_EQ(m_calls, firstCalls);
    EXPECT_EQ(Names(first), liveNames);
    ASSERT_EQ(Names(second), liveNames);
    for (const std::string& name : liveNames) {
        EXPECT_EQ(first.at(name).size(), 56u + 640 * 480 * 3) << name;
        EXPECT_TRUE(first.at(name) == second.at(name)) << name << " differs between the replays";
    }

    // The same recording with the window minimised in place of its first size: the replay draws nothing,
    // so it captures nothing, and its frames' render results no longer match the recorded ones.
    std::string bytes = ReadFile(path);
    const uint8_t sizeRecord[] = {EVT_RECORD_SOURCE | EVENT_SIZE, 0x00, 0x04, 0, 0, 0x00, 0x03, 0, 0};
    const std::string size((const char*)sizeRecord, sizeof(sizeRecord));
    const size_t at = bytes.find(size);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(size, at + 1), std::string::npos);
    bytes.replace(at + 1, 8, 8, '\0');
    const std::string astrayPath = m_folder + "/astray.rec";
    std::ofstream(astrayPath, std::ios::binary) << bytes;
    const std::map<std::string, std::string> astray = ReplayCapturing(astrayPath, "astray");
    EXPECT_TRUE(astray.empty());
    EXPECT_NE(std::count(s_messages.begin(), s_messages.end(), "diverged"), 0);
}
