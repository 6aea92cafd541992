// MainX11Test.cpp: the program and the test servers as scripts/run --peers starts them, on an X11 display
// (run under a virtual X server with SDL's X11 driver): the update's splash, then the game window showing
// character select (or, without a character, the log-in screen with its logo), seen on the screen through xwd.
#include "Engine/Gr/Gles3/Tests/GlXwd.h"
#include "Tools/Pack/Pack.h"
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

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folder's environment with the X11 driver and this display in place of the dummy driver; the leak
// checker also spares the block SDL's X11 driver keeps until exit.
std::vector<std::string> X11Env(const CProgramFolder& folder) {
    const std::string suppressions = folder.Root() + "/lsan.supp";
    std::ofstream(suppressions, std::ios::binary) << ReadText(VQ_LSAN_SUPPRESSIONS) << "\n"
                                                  << ReadText(VQ_X11_SUPPRESSIONS);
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

// The share of the picture's pixels in rows [top, bottom) that are not black.
double LitShare(const GlXwdPicture& picture, uint32_t top, uint32_t bottom) {
    size_t lit = 0, all = 0;
    for (uint32_t y = top; y < bottom && y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x, ++all) lit += picture.At(x, y) != 0;
    return all ? (double)lit / (double)all : 0.0;
}

// The pixels of the picture within tolerance of rgb (per channel).
size_t ColourCount(const GlXwdPicture& picture, uint32_t rgb, int tolerance) {
    size_t count = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.At(x, y);
            bool near = true;
            for (int shift : {0, 8, 16}) near = near && std::abs((int)(p >> shift & 0xFF) - (int)(rgb >> shift & 0xFF)) <= tolerance;
            count += near;
        }
    return count;
}

// Takes screenshots until shows(picture) holds (a handshake with the program's next frames, bounded at
// 20 s); the last screenshot in picture.
template <typename FShows> bool WaitForScreen(GlXwdPicture* picture, FShows shows) {
    for (int i = 0; i < 400; ++i) {
        if (GlXwdCapture(picture) && shows(*picture)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A whole piece of flat art on screen: the art's colour on at least this many pixels.
constexpr size_t MAIN_X11_ART_PIXELS = 2000;
constexpr int MAIN_X11_ART_TOLERANCE = 4;

bool ShowsArt(const GlXwdPicture& picture, uint32_t fileId) {
    return ColourCount(picture, PackFlatArtColor(fileId, 0) & 0xFFFFFF, MAIN_X11_ART_TOLERANCE) >=
           MAIN_X11_ART_PIXELS;
}

constexpr uint32_t MAIN_X11_LOGO_ART = 382140, MAIN_X11_BANNER_ART = 164426;

// The run of scripts/run --peers on this display with the extra arguments: waits for logLine (none: no
// line), then for shows on the screen, asks the program to quit and checks what every run must hold.
template <typename FShows>
void RunOnScreen(const std::vector<std::string>& extra, const char* logLine, FShows shows, std::string* log) {
    CProgramFolder folder(EServer::Peers);
    const std::string password = "x11-run-password-5c1e";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    const std::string output = folder.Root() + "/Vq.out";
    std::vector<std::string> args = {"-log", "-authsrv", "127.0.0.1:" + std::to_string(port), "-portal",
                                     "127.0.0.1", "-email", "player@peers.invalid", "-password", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t pid = Spawn(folder.Program(), args, X11Env(folder), password + "\n", output);
    // Why no early return: the program must be asked to quit however far it got.
    const bool opened = !logLine || folder.WaitForLog(logLine);
    GlXwdPicture picture;
    const bool shown = opened && WaitForScreen(&picture, shows);
    kill(pid, SIGINT);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0) << ReadText(output);
    EXPECT_EQ(peers.Stop(), 0);

    *log = folder.Log();
    EXPECT_TRUE(opened) << *log;
    EXPECT_TRUE(shown) << "not on the " << picture.width << " x " << picture.height << " screen; the bottom band is "
                       << LitShare(picture, picture.height - 64, picture.height) * 100 << "% lit\n"
                       << *log;
    // The splash's window drew through SDL on the thread that then makes the game window's context current.
    EXPECT_EQ(log->find("eglMakeCurrent failed"), std::string::npos) << *log;
    EXPECT_EQ(log->find("without an EGL surface"), std::string::npos) << *log;
    EXPECT_EQ(log->find(password), std::string::npos);
    EXPECT_EQ(ReadText(output).find(password), std::string::npos);
    EXPECT_EQ(peers.Output().find(password), std::string::npos);
}

bool HasDisplay() {
    const char* display = getenv("DISPLAY");
    return display && *display;
}

TEST(MainX11, TheGameWindowShowsCharacterSelectAfterTheSplash) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X server: run under xvfb-run";
    std::string log;
    // Character select's art lies across the bottom 64 rows of the window, which covers the screen, and its
    // banner shows.
    RunOnScreen({"-character", "Wanderer"}, "UiCharSelect: 1 characters in 2 slots",
                [](const GlXwdPicture& picture) {
                    return picture.height > 64 && LitShare(picture, picture.height - 64, picture.height) > 0.9 &&
                           ShowsArt(picture, MAIN_X11_BANNER_ART);
                },
                &log);
}

TEST(MainX11, WithoutACharacterTheLogInScreenStaysWithItsLogo) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X server: run under xvfb-run";
    std::string log;
    RunOnScreen({}, nullptr, [](const GlXwdPicture& picture) { return ShowsArt(picture, MAIN_X11_LOGO_ART); },
                &log);
    EXPECT_EQ(log.find("UiCharSelect"), std::string::npos) << "the start-up password logs in only with a character";
}

} // namespace
