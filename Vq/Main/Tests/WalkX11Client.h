// WalkX11Client.h: one client of the walk on the display: started as scripts/run --peers starts it, asked
// for its frame tree, watched for death, hangs and the crash dialog, and replaced by a fresh one.
#pragma once

#include "Vq/Main/Tests/WalkX11Sound.h"
#include "Vq/Main/Tests/WalkX11Support.h"

// Bounds of the handshakes: generous, for a sanitizer build on two loaded cores.
constexpr double WALK_START_SECONDS = 120;
constexpr double WALK_DUMP_SECONDS = 60;
// How long the next screen may take to show (a map to load: the start's bound), and a key's window. Why a
// minute for a window: in the sanitizer build beside the other tests a frame of the game view can take
// seconds, and a window opened by a key showed after 10 s.
constexpr double WALK_SCREEN_SECONDS = 60;
constexpr double WALK_WINDOW_SECONDS = 60;
// How long a screen's fades may take to end (each lasts a fraction of a second; a frame that stays half
// faded is checked as it is).
constexpr double WALK_FADE_SECONDS = 10;
// How long a step's sound may take to be heard: the sound library writes its file in blocks.
constexpr double WALK_SOUND_SECONDS = 20;

class CWalkClient {
public:
    CWalkClient(const CProgramFolder& folder, unsigned port, std::string password)
        : m_folder(folder), m_port(port), m_password(std::move(password)) {}
    ~CWalkClient() { Stop(); }

    // Starts a client with the extra arguments; the earlier one, if any, is ended first.
    void Start(const std::vector<std::string>& extra) {
        Stop();
        ++m_starts;
        std::error_code error;
        std::filesystem::remove(DumpPath(), error);
        m_requests = 0;
        std::vector<std::string> args = {"-log", "-authsrv", "127.0.0.1:" + std::to_string(m_port), "-portal",
                                         "127.0.0.1", "-email", "player@peers.invalid", "-password", "-",
                                         "-framedump", DumpPath()};
        args.insert(args.end(), extra.begin(), extra.end());
        // Why: input cut short by the client before (a storm's chain that ended with its window) can leave a
        // key or button held in the X server, which the fresh client would take as the player's.
        WalkXdo("keyup Control_L Control_R Shift_L Shift_R Alt_L Alt_R Super_L Return KP_Enter Escape mouseup 1 "
                "mouseup 2 mouseup 3");
        m_ended.clear();
        m_quit = false;
        m_pid = Spawn(m_folder.Program(), args, Env(), m_password + "\n", OutPath());
        m_window = 0;
    }
    // Ends the client: a quit request, then (bounded) a kill. Its exit code, -1 when it had to be killed.
    int Stop() {
        if (m_pid <= 0) return 0;
        kill(m_pid, SIGINT);
        int code = -1;
        const bool ended = WalkUntil(60, [&] { return Reaped(&code); });
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
        m_stops.push_back({m_starts, ended ? code : -1});
        return ended ? code : -1;
    }
    // Waits for its exit (bounded); its exit code, -1 when it still ran.
    int WaitExit(double seconds) {
        int code = -1;
        if (m_pid <= 0 || !WalkUntil(seconds, [&] { return Reaped(&code); })) return -1;
        m_pid = 0;
        return code;
    }

    // Why ended: empty while it runs without a crash report, else what happened and the report.
    WalkDeath Death() {
        WalkDeath death;
        int code = 0;
        if (m_pid <= 0) {
            death.dead = true;
            death.how = m_ended.empty() ? "was not started" : m_ended;
        } else if (Reaped(&code)) {
            death.dead = true;
            death.how = m_ended = "ended with exit code " + std::to_string(code);
            m_quit = code == 0;
            m_pid = 0;
        }
        death.report = WalkCrashReport(m_folder.Root());
        // Why: a sanitizer's report ends the program (its checks do not recover) and goes to the output.
        if (death.dead && death.report.empty()) death.report = WalkSanitizerReport(WalkReadFile(OutPath()));
        death.quit = death.dead && m_quit && death.report.empty();
        if (!death.dead && !death.report.empty()) {
            death.dead = true;
            death.how = "shows its crash dialog";
        }
        return death;
    }
    // Clears the crash reports and the log of the client that ended, so the next one starts clean.
    void ForgetCrash() {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_folder.Root(), error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (error) break;
            if (it->path().filename() == "Corvane.log") std::filesystem::remove(it->path(), error);
        }
    }

    // Asks for the frame tree and waits for it; false when the client did not answer within the bound.
    bool Tree(WalkTree* tree) {
        // Why the window first: the request is a signal, which ends a program that has not yet set up its
        // watch for it; the watch is up before the first window opens.
        if (m_pid <= 0 || !WalkUntil(WALK_START_SECONDS, [&] { return !Windows(false).empty() || Death().dead; }) ||
            m_pid <= 0)
            return false;
        const uint32_t wanted = ++m_requests;
        kill(m_pid, SIGUSR1);
        unsigned polls = 0;
        return WalkUntil(WALK_DUMP_SECONDS, [&] {
            if (m_whileWaiting && ++polls % 20 == 0) m_whileWaiting();
            return WalkParseTree(WalkReadFile(DumpPath()), tree) && tree->sequence >= wanted;
        });
    }
    // Called about once a second while a frame tree is awaited: the storm answers the client's own dialogs
    // there, which hold the game thread (and so the tree) until they close.
    void WhileWaiting(std::function<void()> hook) { m_whileWaiting = std::move(hook); }

    // The client's main window: the one of its shown windows that covers the screen; 0 while it has none.
    // Why by its size: the update's splash opens first and the native kit's dialogs beside it, and input or a
    // Return meant for a dialog that went to the main window once cancelled a log-in.
    unsigned long Window() {
        if (m_window || m_pid <= 0) return m_window;
        int screenWidth = 0, screenHeight = 0;
        if (sscanf(WalkXdoOutput("getdisplaygeometry").c_str(), "%d %d", &screenWidth, &screenHeight) != 2) return 0;
        for (unsigned long window : Windows(true)) {
            const std::string shell = WalkXdoOutput("getwindowgeometry --shell " + std::to_string(window));
            const size_t w = shell.find("WIDTH="), h = shell.find("HEIGHT=");
            if (w == std::string::npos || h == std::string::npos) continue;
            if (atoi(shell.c_str() + w + 6) >= screenWidth && atoi(shell.c_str() + h + 7) >= screenHeight)
                return m_window = window;
        }
        return 0;
    }
    // The client's shown top windows besides its main one: its splash and the dialogs of its native kit.
    std::vector<unsigned long> Dialogs() {
        std::vector<unsigned long> found;
        const unsigned long main = Window();
        if (!main) return found;
        for (unsigned long window : Windows(true))
            if (window != main) found.push_back(window);
        return found;
    }
    // The client's top windows (only the shown ones, or all).
    std::vector<unsigned long> Windows(bool shown) const {
        std::vector<unsigned long> found;
        if (m_pid <= 0) return found;
        const std::string output =
            WalkXdoOutput(std::string("search ") + (shown ? "--onlyvisible " : "") + "--pid " + std::to_string(m_pid));
        std::istringstream words(output);
        for (unsigned long window = 0; words >> window;) found.push_back(window);
        return found;
    }
    // xdotool commands aimed at the client's window (raised and given the focus first; the virtual display
    // has no window manager).
    bool Xdo(const std::string& commands) {
        const unsigned long window = Window();
        if (!window) return false;
        const std::string id = std::to_string(window);
        // Why apart: chained after a window, xdotool sends its input to that window as synthetic events,
        // which the program ignores; on their own they go through XTest to the focus. Without a window manager
        // the focus call reports a failure though it takes effect.
        WalkXdo("windowraise " + id);
        WalkXdo("windowfocus " + id);
        return WalkXdo(commands);
    }

    std::string Log() const { return m_folder.Log(); }
    pid_t Pid() const { return m_pid; }
    std::string DumpPath() const { return m_folder.Root() + "/frames.txt"; }
    // The wave file the sound library writes what the running (or last) client plays into.
    std::string SoundPath() const { return m_folder.Root() + "/sound.wav"; }
    // The file that the running (or last) client's standard output and error go to; a client's by its number
    // (1 for the first started).
    std::string OutPath() const { return OutPath(m_starts); }
    std::string OutPath(unsigned number) const { return m_folder.Root() + "/Vq" + std::to_string(number) + ".out"; }
    unsigned Starts() const { return m_starts; }
    // Each client that Stop ended: its number (1 for the first started) and its exit code, -1 when killed.
    const std::vector<std::pair<unsigned, int>>& Stops() const { return m_stops; }

private:
    bool Reaped(int* code) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    // The folder's environment with the X11 driver and this display in place of the dummy driver; the leak
    // checker also spares the block SDL's X11 driver keeps until exit.
    std::vector<std::string> Env() const {
        const std::string suppressions = m_folder.Root() + "/lsan.supp";
        std::ofstream(suppressions, std::ios::binary) << WalkReadFile(VQ_LSAN_SUPPRESSIONS) << "\n"
                                                      << WalkReadFile(VQ_X11_SUPPRESSIONS);
        std::vector<std::string> env;
        for (const std::string& entry : m_folder.Env()) {
            if (entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("LSAN_OPTIONS=", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("SDL_VIDEODRIVER=x11");
        // Why an empty folder: a click on a link (the log-in screen's) must not start a browser on this machine.
        const std::string bin = m_folder.Root() + "/bin";
        std::error_code error;
        std::filesystem::create_directories(bin, error);
        env.push_back("PATH=" + bin);
        env.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
        // Why a file: the display has no sound device, and the walk listens to what the client plays.
        const std::string soundConfig = m_folder.Root() + "/alsoft.conf";
        std::ofstream(soundConfig, std::ios::binary) << WalkSoundConfig(SoundPath());
        env.push_back("ALSOFT_CONF=" + soundConfig);
        for (const char* name : {"DISPLAY", "XAUTHORITY"})
            if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
        return env;
    }

    const CProgramFolder& m_folder;
    unsigned m_port;
    std::string m_password;
    pid_t m_pid = 0;
    unsigned m_starts = 0;
    uint32_t m_requests = 0;
    unsigned long m_window = 0;
    std::string m_ended; // how the last client ended, once it did
    bool m_quit = false; // it ended in order (exit code 0) by itself
    std::vector<std::pair<unsigned, int>> m_stops;
    std::function<void()> m_whileWaiting;
};
