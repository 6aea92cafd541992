// WalkX11StormTest.cpp: the storm: on each screen a player reaches (log-in, options, character select,
// creation, the game view alone and with each of its windows open) every key of the key map and random
// clicks, drags and wheel turns with random pauses, from one seed; after each burst the client must live and
// answer, and no sanitizer may have reported. TH_STORM_SEED replays a run, TH_STORM_EVENTS sets the events a
// screen gets, TH_STORM_STAGE picks the screens whose name holds it (scripts/storm).
#include "Vq/Main/Tests/WalkX11Player.h"
#include "Vq/Main/Tests/WalkX11Steps.h"
#include "Vq/Main/Tests/WalkX11Storm.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A screen of the storm: where the client is brought, and in the game view the window shown there: the key
// that opens it and its child code in the view.
struct StormStage {
    const char* name;
    EStage stage;
    const char* key;
    uint32_t window;
};
const StormStage STORM_STAGES[] = {
    {"log-in", EStage::Login, nullptr, 0},
    {"options", EStage::Options, nullptr, 0},
    {"character select", EStage::Select, nullptr, 0},
    {"creation", EStage::Creation, nullptr, 0},
    {"game view", EStage::Game, nullptr, 0},
    {"game view, the attributes", EStage::Game, "h", 27},
    {"game view, the deck builder", EStage::Game, "k", 29},
    {"game view, the quest log", EStage::Game, "l", 59},
    {"game view, the friends", EStage::Game, "n", 32},
    {"game view, the guild", EStage::Game, "g", 33},
    {"game view, the local map", EStage::Game, "u", 42},
    {"game view, the help guide", EStage::Game, "F10", 35},
};

// A burst is this many events, then the checks.
constexpr unsigned STORM_BURST = 45;
// What a storm's step checks: that the client lives (or quit in order); its picture only when it did not.
// Why not the log's missing content: random keys reach windows beyond the road, whose content the walk's
// own steps do not promise.
const WalkExpect STORM_EXPECT = [] {
    WalkExpect expect = {nullptr, false, false, true, false};
    expect.contentLog = false;
    return expect;
}();
// The events a failure names: the last ones sent.
constexpr size_t STORM_NAMED_EVENTS = 24;
// The lines of the client's log shown when it could not be brought to a screen.
constexpr size_t STORM_LOG_TAIL = 30;

uint64_t EnvNumber(const char* name, uint64_t otherwise) {
    const char* text = getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : otherwise;
}

// The storm over one client: stage by stage, round by round, burst by burst, each burst a step of the walk
// (its picture and frame tree kept).
class CStorm {
public:
    CStorm(CWalkClient* client, uint64_t seed) : m_client(client), m_player(client), m_walk(client, VQ_STORM_FOLDER), m_seed(seed) {
        m_client->WhileWaiting([this] { m_player.AnswerDialogs(); });
    }

    // Brings the client to the stage and sends it events (every key of the key map once a round), in bursts.
    void Run(const StormStage& stage, unsigned index, unsigned events) {
        // Why a seed of each stage's own: a stage replays alone (TH_STORM_STAGE) with the events it had.
        CWalkStorm storm(m_seed * 1000003u + index);
        if (!Bring(stage, std::string(stage.name))) return;
        for (unsigned first = 1; first <= events; first += STORM_BURST) {
            const unsigned last = std::min(events, first + STORM_BURST - 1);
            std::vector<std::string> burst;
            for (unsigned i = first; i <= last; ++i) burst.push_back(storm.Next(m_tree));
            if (!Burst(stage, std::string(stage.name) + " events " + std::to_string(first) + "-" + std::to_string(last), burst))
                return;
        }
    }
    // What the storm left behind: every client's exit, the sanitizer's reports in their output.
    void CheckEnd(CPeersProgram* peers) {
        m_client->Stop();
        for (const auto& [number, code] : m_client->Stops())
            EXPECT_EQ(code, 0) << "client " << number << " (" << Served(number) << ") did not end in order on a quit "
                               << "request (-1: killed after 60 s); storm seed " << m_seed;
        for (unsigned number = 1; number <= m_client->Starts(); ++number) {
            const std::string path = m_client->OutPath(number);
            const std::string report = WalkSanitizerReport(WalkReadFile(path));
            EXPECT_EQ(report, "") << "client " << number << " (" << Served(number) << "): a sanitizer's report in "
                                  << path << "; storm seed " << m_seed;
        }
        EXPECT_EQ(peers->Stop(), 0) << "the test servers did not end in order; storm seed " << m_seed;
        EXPECT_EQ(WalkSanitizerReport(peers->Output()), "") << "storm seed " << m_seed;
    }

private:
    // Brings the client to the stage (a step, with its picture): false, and a failure, when it did not get
    // there. A window that does not show on the key (a dialog or a screen that keeps it) is shown by a fresh
    // client.
    bool Bring(const StormStage& stage, const std::string& name) {
        m_stage = stage.name;
        bool brought = false;
        const bool lived = m_walk.Step(name + " brought", [&] {
            brought = m_player.BringTo(stage.stage, &m_tree);
            if (brought && stage.key)
                brought = m_player.ShowWindow(stage.key, stage.window, &m_tree) ||
                          (m_player.Restart(stage.stage, &m_tree) && m_player.ShowWindow(stage.key, stage.window, &m_tree));
            return brought;
        }, STORM_EXPECT);
        Note();
        if (lived && brought) return true;
        ADD_FAILURE() << "storm seed " << m_seed << ": the client could not be brought to " << stage.name
                      << "; the events before:" << Last() << "\nthe client's Error lines:" << LogErrors()
                      << "\nthe last lines of its log:" << LogTail();
        return false;
    }
    // Sends the events and checks the client lives and answers; false when it did not (a failure). A client
    // that quit in order, as a player may ask it to, is brought back.
    bool Burst(const StormStage& stage, const std::string& name, const std::vector<std::string>& events) {
        std::string words;
        for (const std::string& event : events) words += " " + event;
        m_sent.insert(m_sent.end(), events.begin(), events.end());
        // Why the buttons and modifiers let go at the end: xdotool ends a chain at the first failing command.
        const bool lived = m_walk.Step(name, [&] {
            const bool sent = m_client->Xdo(words.substr(1));
            m_client->Xdo("mouseup 1 mouseup 3 keyup Shift_L keyup Control_L keyup Alt_L");
            return sent;
        }, STORM_EXPECT);
        Note();
        if (!m_walk.Steps().back().failures.empty()) {
            ADD_FAILURE() << "storm seed " << m_seed << ", stage " << stage.name << ": the client did not live "
                          << "through the events (TH_STORM_SEED=" << m_seed << " TH_STORM_STAGE='" << stage.name
                          << "' scripts/storm replays them); the last events sent:" << Last();
            m_client->ForgetCrash();
            m_client->Stop();
            return false;
        }
        return lived || Bring(stage, name + ", after a quit");
    }
    // Notes which stage each client served, for the reports at the end.
    void Note() {
        if (m_served.size() < m_client->Starts()) m_served.resize(m_client->Starts(), m_stage);
    }
    std::string Served(unsigned number) const {
        return number <= m_served.size() ? "stage " + m_served[number - 1] : "no stage";
    }
    // Why: the next client's start clears this one's log, and only these say why a log-in or a screen
    // did not come.
    std::string LogErrors() const {
        std::string text;
        std::istringstream lines(m_client->Log());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Error: ", 0) == 0) text += "\n    " + line;
        return text.empty() ? " none" : text;
    }
    // Why: a client that stays on a screen without an Error line says where it stopped only here.
    std::string LogTail() const {
        std::vector<std::string> kept;
        std::istringstream lines(m_client->Log());
        // Why without the frame dumps' lines: the storm asks for a dump after every burst, and they alone would
        // fill the tail.
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find("MainFrameDump: frame tree") == std::string::npos) kept.push_back(line);
        std::string text;
        for (size_t i = kept.size() > STORM_LOG_TAIL ? kept.size() - STORM_LOG_TAIL : 0; i < kept.size(); ++i)
            text += "\n    " + kept[i];
        return text.empty() ? " none" : text;
    }
    std::string Last() const {
        std::string text;
        for (size_t i = m_sent.size() > STORM_NAMED_EVENTS ? m_sent.size() - STORM_NAMED_EVENTS : 0; i < m_sent.size(); ++i)
            text += "\n    " + m_sent[i];
        return text.empty() ? " none" : text;
    }

    CWalkClient* m_client;
    CPlayer m_player;
    CWalk m_walk;
    uint64_t m_seed;
    WalkTree m_tree;
    std::string m_stage;
    std::vector<std::string> m_served; // the stage of each client by its number
    std::vector<std::string> m_sent;
};

TEST(WalkStorm, ASeedGivesItsEventsAgainAndEachRoundPressesEveryKey) {
    WalkTree tree;
    tree.width = 1600;
    tree.height = 1000;
    tree.frames.push_back({1, 0, 0, 0, "", true, 1, 0, 0, 1600, 1000, 0, 0, 1600, 1000, {}});
    tree.frames.push_back({2, 1, 1, 3, "", true, 1, 100, 200, 300, 240, 100, 200, 300, 240, {"OK"}});
    CWalkStorm first(42), again(42), other(43);
    std::vector<std::string> events, others;
    for (unsigned i = 0; i < 2 * WALK_STORM_ROUND; ++i) {
        events.push_back(first.Next(tree));
        EXPECT_EQ(again.Next(tree), events.back()) << "event " << i;
        others.push_back(other.Next(tree));
    }
    EXPECT_NE(others, events);
    for (unsigned round = 0; round < 2; ++round) {
        const auto begin = events.begin() + round * WALK_STORM_ROUND, end = begin + WALK_STORM_ROUND;
        for (const char* key : WALK_STORM_KEYS)
            if (key)
                EXPECT_EQ(std::count_if(begin, end, [&](const std::string& event) {
                              return event == std::string("key ") + key || event.rfind(std::string("key ") + key + " sleep", 0) == 0;
                          }), 1)
                    << "round " << round << ", key " << key;
    }
    EXPECT_NE(std::find_if(events.begin(), events.end(),
                           [](const std::string& event) { return event.rfind("mousemove 200 220 ", 0) == 0; }),
              events.end())
        << "some clicks aim at the middle of a shown frame";
}

TEST(Walk, AStormOfKeysAndClicksInEveryStage) {
    if (!HasDisplayAndTools()) GTEST_SKIP() << "needs an X server, xdotool and montage: run under xvfb-run";
    const uint64_t seed = EnvNumber("TH_STORM_SEED", (uint64_t)time(nullptr));
    const unsigned events = (unsigned)EnvNumber("TH_STORM_EVENTS", 25);
    const char* only = getenv("TH_STORM_STAGE");
    printf("storm: seed %llu, %u events a stage (TH_STORM_SEED=%llu replays it); pictures in %s\n",
           (unsigned long long)seed, events, (unsigned long long)seed, VQ_STORM_FOLDER);
    fflush(stdout);
    CProgramFolder folder(EServer::Peers);
    const std::string password = "storm-password-8c2e";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    CWalkClient client(folder, port, password);
    CStorm storm(&client, seed);
    for (unsigned i = 0; i < std::size(STORM_STAGES); ++i)
        if (!only || std::string(STORM_STAGES[i].name).find(only) != std::string::npos)
            storm.Run(STORM_STAGES[i], i, events);
    storm.CheckEnd(&peers);
}

} // namespace
