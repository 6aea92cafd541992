// WalkX11Steps.h: the walk's steps: each acts like a player, then keeps the window's picture and frame tree
// and checks them; a failed check names the step, the check and the picture; a client that dies, hangs or
// shows its crash dialog ends the step with its report and the walk goes on with a fresh client.
#pragma once

#include "Vq/Main/Tests/WalkX11Client.h"

// What a step expects to see once its action is done.
struct WalkExpect {
    // The step's window: found in the tree (null: the step has none to check).
    std::function<const WalkFrame*(const WalkTree&)> window;
    bool texts = true;   // the screen shows labels and buttons with their texts
    bool dialog = false; // the window is a dialog: smaller than the screen
    bool mayQuit = false; // the client may end in order (a player's quit, as random input may ask for)
    bool picture = true;  // keep the step's picture even when it passed
    // Only the window's own texts are checked: a modal window dims the screen behind it, and a window over
    // another screen's buttons hides their texts.
    bool ownTexts = false;
    // A text the window shows (a part of one of its frames' texts), with text pixels where the tree puts it.
    std::string shows;
    // Other frames that must be shown inside the screen, with what they are (the game's HUD).
    std::vector<std::pair<std::vector<uint32_t>, std::string>> also;
    // The client's log gained no Error line that says content is missing.
    bool contentLog = true;
    // The client's sounds (its music or ambience) are heard while the step runs.
    bool heard = false;
};

// One step as it went, for the contact sheet and the report.
struct WalkStepRecord {
    std::string name, picture;
    std::vector<std::string> failures;
};

class CWalk {
public:
    CWalk(CWalkClient* client, std::string folder) : m_client(client), m_folder(std::move(folder)) {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        std::filesystem::create_directories(m_folder, error);
    }

    // Runs a step: the action (false: the player could not do it), then the checks. False when the client
    // did not live through the step.
    bool Step(const std::string& name, const std::function<bool()>& action, const WalkExpect& expect = {}) {
        WalkStepRecord record;
        record.name = name;
        char number[8];
        snprintf(number, sizeof(number), "%02zu-", m_steps.size() + 1);
        std::string file = number + name;
        std::replace(file.begin(), file.end(), ' ', '-');
        record.picture = m_folder + "/" + file + ".png";
        m_record = &record;
        std::error_code sizeError;
        const uintmax_t heardFrom = std::filesystem::file_size(m_client->SoundPath(), sizeError);
        const bool acted = action();
        if (expect.contentLog) CheckLog();
        if (expect.heard) CheckHeard(sizeError ? 0 : (size_t)heardFrom);
        WalkTree tree;
        bool answered = m_client->Tree(&tree);
        // Why the wait: a screen fades in, and a picture taken mid-fade shows its texts too faint to check.
        if (answered && (expect.texts || !expect.shows.empty()) && tree.Fading())
            WalkUntil(WALK_FADE_SECONDS, [&] { return !(answered = m_client->Tree(&tree)) || !tree.Fading(); });
        if (answered) {
            std::error_code error;
            std::filesystem::copy_file(m_client->DumpPath(), record.picture.substr(0, record.picture.size() - 4) + ".frames.txt",
                                       std::filesystem::copy_options::overwrite_existing, error);
        }
        const WalkDeath death = m_client->Death();
        const bool quit = death.dead && death.quit && expect.mayQuit;
        GlXwdPicture picture;
        // Why not always: a picture costs over a second in this build, and a storm's bursts are many.
        if (expect.picture || expect.texts || !m_open.empty() || (!quit && (death.dead || !answered || !acted))) {
            GlXwdCapture(&picture);
            WalkSavePng(picture, record.picture);
        }
        if (quit) {
            // A player's quit: no check of a screen that is gone.
        } else if (death.dead || !answered) {
            Fail("alive", (death.dead ? "the client " + death.how : "the client hangs: no frame tree in " +
                                                                         std::to_string((int)WALK_DUMP_SECONDS) + " s") +
                              (death.report.empty() ? "" : "; crash report: " + death.report));
        } else {
            if (!acted) Fail("action", "the player could not do this step");
            CheckWindow(tree, expect);
            if (expect.texts) CheckTexts(tree, picture, expect.ownTexts && expect.window ? expect.window(tree) : nullptr);
            CheckShows(tree, picture, expect);
            CheckClosed(tree, picture);
        }
        m_steps.push_back(record);
        m_record = nullptr;
        m_tree = tree;
        m_picture = std::move(picture);
        m_open.clear();
        m_openTexts.clear();
        return !death.dead && answered;
    }

    // The region the next step must show changed (the window now open, which that step closes), and, with
    // texts, each of its texts gone from its place.
    void ExpectClosedNext(const WalkFrame& window, const std::string& what, bool texts = true) {
        m_open.push_back({window, what});
        if (!texts) return;
        for (const WalkFrame* frame : m_tree.Descendants(window))
            if (!frame->texts.empty() && !frame->texts[0].empty()) m_openTexts.push_back({*frame, what});
    }
    const WalkTree& LastTree() const { return m_tree; }
    const GlXwdPicture& LastPicture() const { return m_picture; }
    // A failure of the step running now (for checks a step's action makes itself).
    // Why the log is kept: the client's folder is gone once the walk ends, and the log says why a step failed.
    void Fail(const std::string& check, const std::string& message) {
        m_record->failures.push_back(check + ": " + message);
        const std::string log = m_record->picture.substr(0, m_record->picture.size() - 4) + ".log";
        std::ofstream(log, std::ios::binary) << m_client->Log();
        ADD_FAILURE() << "step \"" << m_record->name << "\", check " << check << ": " << message
                      << "\n  picture: " << m_record->picture << "\n  client log: " << log;
    }

    // Writes the contact sheet of every step's picture with its name; its path, empty when montage failed.
    std::string ContactSheet() const {
        std::string command = "montage -font DejaVu-Sans -geometry 400x250+4+4 -tile 6x -pointsize 14 -background '#202020' "
                              "-fill white";
        for (const WalkStepRecord& step : m_steps) {
            std::string label = step.name + (step.failures.empty() ? "" : " (FAILED)");
            command += " -label '" + label + "' '" + step.picture + "'";
        }
        const std::string sheet = m_folder + "/walk.png";
        command += " '" + sheet + "' >/dev/null 2>&1";
        return system(command.c_str()) == 0 ? sheet : std::string();
    }
    const std::vector<WalkStepRecord>& Steps() const { return m_steps; }

private:
    // Check 1: the log gained no Error line that says content is missing; each such line once, with how
    // often it came.
    void CheckLog() {
        const std::string log = m_client->Log();
        // Why by the starts: a fresh client starts its log afresh.
        if (m_logClient != m_client->Starts() || log.size() < m_logSeen) m_logSeen = 0;
        m_logClient = m_client->Starts();
        const std::vector<std::string> lines = WalkMissingContentLines(log.substr(m_logSeen));
        m_logSeen = log.size();
        if (lines.empty()) return;
        std::vector<std::pair<std::string, unsigned>> distinct;
        for (const std::string& line : lines) {
            auto same = std::find_if(distinct.begin(), distinct.end(),
                                     [&](const auto& seen) { return seen.first == line; });
            if (same == distinct.end())
                distinct.push_back({line, 1});
            else
                ++same->second;
        }
        std::string listed;
        for (const auto& [line, count] : distinct)
            listed += "\n    " + line + (count > 1 ? " (" + std::to_string(count) + " times)" : "");
        Fail("log", std::to_string(lines.size()) + " Error lines say content is missing:" + listed);
    }
    // The wave file the client's sounds go to gains a sample that is heard after from (a byte offset).
    void CheckHeard(size_t from) {
        int peak = -1;
        if (WalkUntil(WALK_SOUND_SECONDS, [&] {
                peak = WalkSoundPeak(m_client->SoundPath(), from);
                return peak > WALK_SOUND_HEARD || m_client->Death().dead;
            }) &&
            peak > WALK_SOUND_HEARD)
            return;
        Fail("sound", "nothing was heard in " + std::to_string((int)WALK_SOUND_SECONDS) + " s (the loudest sample " +
                          std::to_string(peak) + " of 32767 in " + m_client->SoundPath() + ")");
    }
    // Check 2: the step's window is shown, inside the screen, and (for a dialog) smaller than it.
    void CheckWindow(const WalkTree& tree, const WalkExpect& expect) {
        if (!expect.window) return;
        const WalkFrame* window = expect.window(tree);
        if (!window) {
            Fail("window", "the step's window is not shown");
            return;
        }
        // Its extent: the shown part of the window and of every shown frame in it. Why the shown part: a
        // scrolled list's rows beyond its view are clipped away, not drawn past the screen.
        WalkFrame extent = window->ShownPart();
        for (const WalkFrame* frame : tree.Descendants(*window)) {
            const WalkFrame part = frame->ShownPart();
            if (part.Width() <= 0 || part.Height() <= 0) continue;
            extent.x0 = std::min(extent.x0, part.x0);
            extent.y0 = std::min(extent.y0, part.y0);
            extent.x1 = std::max(extent.x1, part.x1);
            extent.y1 = std::max(extent.y1, part.y1);
        }
        window = &extent;
        if (window->x0 < 0 || window->y0 < 0 || window->x1 > tree.width || window->y1 > tree.height)
            Fail("window", "the window " + Rect(*window) + " is not inside the " + std::to_string(tree.width) +
                               " x " + std::to_string(tree.height) + " screen");
        for (const auto& [path, what] : expect.also) {
            const WalkFrame* frame = tree.Path(path);
            if (!frame)
                Fail("window", what + " is not shown");
            else if (const WalkFrame part = frame->ShownPart();
                     part.x0 < 0 || part.y0 < 0 || part.x1 > tree.width || part.y1 > tree.height)
                Fail("window", what + " at " + Rect(part) + " is not inside the screen");
        }
        if (expect.dialog && window->Width() >= tree.width * 95 / 100 && window->Height() >= tree.height * 95 / 100)
            Fail("window", "the dialog " + Rect(*window) + " fills the screen");
    }
    // Check 2: every shown frame that draws a text draws one that is not empty, the screen has texts, and
    // the picture has text pixels (more than a panel's few colours) where the tree puts a text; with a
    // scope, only the texts of that window and its frames.
    void CheckTexts(const WalkTree& tree, const GlXwdPicture& picture, const WalkFrame* scope) {
        size_t shownTexts = 0;
        std::vector<std::string> empty, blank;
        std::vector<const WalkFrame*> inScope;
        if (scope) {
            inScope = tree.Descendants(*scope);
            inScope.push_back(scope);
        }
        for (const WalkFrame& frame : tree.frames) {
            if (!tree.Shown(frame) || frame.texts.empty()) continue;
            if (scope && std::find(inScope.begin(), inScope.end(), &frame) == inScope.end()) continue;
            bool any = false;
            for (const std::string& text : frame.texts) any = any || !text.empty();
            if (!any) {
                empty.push_back(Rect(frame));
                continue;
            }
            ++shownTexts;
            if (WalkColours(picture, frame.x0, frame.y0, frame.x1, frame.y1) < 3)
                blank.push_back("\"" + frame.texts[0] + "\" at " + Rect(frame));
        }
        if (!shownTexts) Fail("texts", "no label or button on the screen shows a text");
        if (!empty.empty()) Fail("texts", std::to_string(empty.size()) + " frames draw an empty text, the first at " + empty[0]);
        if (!blank.empty()) Fail("text pixels", std::to_string(blank.size()) + " texts have no text pixels, the first " + blank[0]);
    }
    // Check 2: the window shows the step's text, with text pixels in its shown part.
    void CheckShows(const WalkTree& tree, const GlXwdPicture& picture, const WalkExpect& expect) {
        const WalkFrame* window = expect.window && !expect.shows.empty() ? expect.window(tree) : nullptr;
        if (!window) return;
        std::vector<const WalkFrame*> frames = tree.Descendants(*window);
        frames.push_back(window);
        for (const WalkFrame* frame : frames)
            for (const std::string& text : frame->texts) {
                if (text.find(expect.shows) == std::string::npos) continue;
                const WalkFrame part = frame->ShownPart();
                if (WalkColours(picture, part.x0, part.y0, part.x1, part.y1) < 3)
                    Fail("text pixels", "\"" + text + "\" has no text pixels at " + Rect(part));
                return;
            }
        Fail("texts", "the window shows no text with \"" + expect.shows + "\"");
    }
    // Check 3: what the last step opened is gone from the tree, its region changed on the screen, and so did
    // the place of each of its texts, unless the screen now shows that text there again.
    void CheckClosed(const WalkTree& tree, const GlXwdPicture& picture) {
        for (const auto& [window, what] : m_open) {
            const WalkFrame* now = tree.Find(window.id);
            if (now && tree.Shown(*now)) Fail("closed", what + " is still shown");
            const double changed = WalkDiffShare(m_picture, picture, window.x0, window.y0, window.x1, window.y1);
            if (changed < 0.05)
                Fail("stale pixels", what + "'s region " + Rect(window) + " still shows its pixels (" +
                                         std::to_string((int)(changed * 100)) + "% changed)");
        }
        for (const auto& [frame, what] : m_openTexts) {
            const WalkFrame* again = tree.ByText(frame.texts[0]);
            if (again && again->x0 == frame.x0 && again->y0 == frame.y0) continue;
            if (WalkKeptShare(m_picture, picture, frame.x0, frame.y0, frame.x1, frame.y1) > 0.25)
                Fail("stale pixels", what + "'s text \"" + frame.texts[0] + "\" still shows at " + Rect(frame) +
                                         " after it closed");
        }
    }
    static std::string Rect(const WalkFrame& frame) {
        return std::to_string(frame.x0) + "," + std::to_string(frame.y0) + "-" + std::to_string(frame.x1) + "," +
               std::to_string(frame.y1);
    }

    CWalkClient* m_client;
    std::string m_folder;
    std::vector<WalkStepRecord> m_steps;
    WalkStepRecord* m_record = nullptr;
    WalkTree m_tree;
    GlXwdPicture m_picture;
    std::vector<std::pair<WalkFrame, std::string>> m_open, m_openTexts;
    size_t m_logSeen = 0;
    unsigned m_logClient = 0; // the client whose log m_logSeen counts in, by its start
};
