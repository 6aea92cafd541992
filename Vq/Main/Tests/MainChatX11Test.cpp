// MainChatX11Test.cpp: two programs against one run of the test servers, on one X11 display (run under a
// virtual X server with SDL's X11 driver, keys typed by xdotool): both characters enter the fixture map, the
// first says a line and whispers the second, and the second's log shows both in the colours of their comm types.
#include "Vq/Main/Tests/MainProcessSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folder's environment with the X11 driver and this display in place of the dummy driver; the leak
// checker also spares the block SDL's X11 driver keeps until exit.
std::vector<std::string> ChatX11Env(const CProgramFolder& folder) {
    const std::string suppressions = folder.Root() + "/lsan.supp";
    std::ofstream(suppressions, std::ios::binary) << ReadAll(VQ_LSAN_SUPPRESSIONS) << "\n"
                                                  << ReadAll(VQ_X11_SUPPRESSIONS);
    std::vector<std::string> env;
    for (const std::string& entry : folder.Env()) {
        if (entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("LSAN_OPTIONS=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
    for (const char* name : {"DISPLAY", "XAUTHORITY"})
        if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

// The second account has accepted its territory's licence on this computer too.
void AcceptLicence(const CProgramFolder& folder, const char16_t* login) {
    wchar name[ACT_EULA_VALUE_CHARS];
    ActEulaValueName(login, name);
    char value[80];
    snprintf(value, sizeof(value), "\"%s\"=dword:%08x\n", std::string(name, name + StrLen(name)).c_str(),
             ConstEulaGetData(2)->value);
    std::filesystem::create_directories(folder.Root() + "/config/Tarnholm");
    std::ofstream registry(folder.Root() + "/config/Tarnholm/Registry.txt");
    registry << "[\"Software\"]\n[\"Software\\\\Corvane\"]\n[\"Software\\\\Corvane\\\\Licences\"]\n" << value;
}

// Runs xdotool with args; true when it succeeded.
bool XdoTool(const std::string& args) {
    return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The program's top window (its first), 0 while it has none; a handshake bounded at 20 s.
unsigned long WindowOf(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        FILE* pipe = popen(("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null").c_str(), "r");
        unsigned long window = 0;
        if (pipe) {
            if (fscanf(pipe, "%lu", &window) != 1) window = 0;
            pclose(pipe);
        }
        if (window) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// A client on the display: its folder, its process and its window.
struct ChatClient {
    const CProgramFolder* folder = nullptr;
    pid_t pid = 0;
    unsigned long window = 0;
};

// Where character select's Play button lies on the 1280 x 1024 screen the window covers.
constexpr const char* CHAT_X11_PLAY_AT = "1185 985";

// Starts the program for the account and character, presses Play on character select and waits until the
// character is in the map.
void EnterMap(ChatClient* client, unsigned port, const std::string& password, const char* email,
              const char* character, const CPeersProgram& peers) {
    const CProgramFolder& folder = *client->folder;
    const std::vector<std::string> args = {"-log", "-authsrv", "127.0.0.1:" + std::to_string(port), "-portal",
                                           "127.0.0.1", "-email", email, "-password", "-", "-character", character};
    client->pid = Spawn(folder.Program(), args, ChatX11Env(folder), password + "\n", folder.Root() + "/Vq.out");
    ASSERT_TRUE(folder.WaitForLog("UiCharSelect: 1 characters")) << folder.Log();
    client->window = WindowOf(client->pid);
    ASSERT_NE(client->window, 0ul);
    const std::string window = std::to_string(client->window);
    // Why again: character select takes clicks only once its first frame has drawn, which the log does not
    // tell; a click made too early is lost, so it is made again until the game server sees the login.
    bool played = false;
    for (int attempt = 0; attempt < 10 && !played; ++attempt) {
        ASSERT_TRUE(XdoTool("windowraise " + window + " windowfocus " + window + " mousemove " + CHAT_X11_PLAY_AT +
                            " click 1"));
        for (int i = 0; i < 300 && !played; ++i) {
            played = peers.Output().find(std::string("game login of ") + character) != std::string::npos;
            if (!played) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(played) << peers.Output();
    ASSERT_TRUE(folder.WaitForLog("GmViewCreate: the game view")) << folder.Log();
}

// Types a line into the chat of the client's window: the chat key opens the input, the line, the chat key sends.
void Say(const ChatClient& client, const std::string& line) {
    const std::string window = std::to_string(client.window);
    ASSERT_TRUE(XdoTool("windowraise " + window + " windowfocus " + window + " key Return sleep 0.5"));
    ASSERT_TRUE(XdoTool("type --delay 20 '" + line + "'"));
    ASSERT_TRUE(XdoTool("key Return"));
}

// Whispers as a player does: the chat key opens the input, the whisper tab's designator typed into the empty
// input switches to that tab with the name's edit focused, the chat key moves on to the message and sends it.
void Whisper(const ChatClient& client, const std::string& name, const std::string& text) {
    const std::string window = std::to_string(client.window);
    ASSERT_TRUE(XdoTool("windowraise " + window + " windowfocus " + window + " key Return sleep 0.5"));
    ASSERT_TRUE(XdoTool("type --delay 20 '\"'"));
    ASSERT_TRUE(XdoTool("sleep 0.5 type --delay 20 '" + name + "'"));
    ASSERT_TRUE(XdoTool("key Return sleep 0.5 type --delay 20 '" + text + "'"));
    ASSERT_TRUE(XdoTool("key Return"));
}

bool HasDisplayAndXdoTool() {
    const char* display = getenv("DISPLAY");
    return display && *display && system("xdotool version >/dev/null 2>&1") == 0;
}

// The Debug lines the chat log writes for each line it shows.
std::vector<std::string> ChatLines(const CProgramFolder& folder) {
    std::vector<std::string> lines;
    for (const std::string& line : folder.DebugLines())
        if (line.rfind("GmChatLog: ", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(MainChatX11, ASaidLineAndAWhisperShowInTheOtherClientsLogInTheirColours) {
    if (!HasDisplayAndXdoTool()) GTEST_SKIP() << "needs an X server and xdotool: run under xvfb-run";
    CProgramFolder folderA(EServer::Peers), folderB(EServer::Peers);
    AcceptLicence(folderB, u"second@peers.invalid");
    const std::string password = "chat-x11-password-7a2", passwordB = "chat-x11-second-5d1";
    CPeersProgram peers(folderA, password, {}, passwordB);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    std::filesystem::copy_file(folderA.File("Vq.ini"), folderB.File("Vq.ini"));

    ChatClient a, b;
    a.folder = &folderA;
    b.folder = &folderB;
    // Why no early return after the start: both programs must be asked to quit however far they got.
    EnterMap(&a, port, password, "player@peers.invalid", "Wanderer", peers);
    if (!HasFailure()) EnterMap(&b, port, passwordB, "second@peers.invalid", "Quiet Rover", peers);
    const std::string said = "GmChatLog: a line of comm type 3 in colours FFFFFFFF and FFFFFF80";
    const std::string whispered = "GmChatLog: a line of comm type 14 in colours FFE0E0E0 and FF80C0FF";
    if (!HasFailure()) {
        Say(a, "hello from the outpost");
        EXPECT_TRUE(folderB.WaitForLog(said, 20)) << folderB.Log();
        Whisper(a, "Quiet Rover", "a word for you");
        EXPECT_TRUE(folderB.WaitForLog(whispered, 20)) << folderB.Log();
    }
    for (const ChatClient* client : {&a, &b}) {
        if (client->pid <= 0) continue;
        kill(client->pid, SIGINT);
        EXPECT_EQ(CProgramFolder::Wait(client->pid), 0) << ReadAll(client->folder->Root() + "/Vq.out");
    }
    EXPECT_EQ(peers.Stop(), 0);

    // The second client shows the said line and then the whisper, each once; the first its own said line,
    // which the servers echo.
    EXPECT_EQ(ChatLines(folderB), (std::vector<std::string>{said, whispered}));
    const std::vector<std::string> linesA = ChatLines(folderA);
    EXPECT_NE(std::find(linesA.begin(), linesA.end(), said), linesA.end());
    for (const CProgramFolder* folder : {&folderA, &folderB})
        for (const std::string* secret : {&password, &passwordB})
            EXPECT_EQ(folder->Log().find(*secret), std::string::npos);
}

} // namespace
