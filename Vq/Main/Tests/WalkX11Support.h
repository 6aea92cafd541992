// WalkX11Support.h: what the walk over the real program needs: the client on the display with its crash
// report, X input through xdotool, the frame tree's dump parsed, the window's pictures and their checks.
#pragma once

#include "Engine/Gr/Gles3/Tests/GlXwd.h"
#include "Vq/Main/Tests/MainProcessSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline std::string WalkReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Polls cond every 50 ms until it holds or boundSeconds pass; true when it held. A handshake with the
// program's own signals (a log line, a dump answered, a window drawn), never a wait for its own sake.
inline bool WalkUntil(double boundSeconds, const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Runs xdotool with args; true when it succeeded.
inline bool WalkXdo(const std::string& args) {
    return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}
// Runs xdotool with args; what it printed (empty when it failed or printed nothing).
inline std::string WalkXdoOutput(const std::string& args) {
    std::string output;
    FILE* pipe = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[256];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
    return output;
}

// ---- The frame tree's dump ----

struct WalkFrame {
    uint32_t id = 0, parent = 0, depth = 0, code = 0;
    std::string name;
    bool visible = false;
    float opacity = 1;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The part of the rectangle its clipping ancestors (a scrolled list, the screen) leave shown.
    int shownX0 = 0, shownY0 = 0, shownX1 = 0, shownY1 = 0;
    std::vector<std::string> texts; // each text the frame draws (may be empty strings: drawn empty)
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
    // The frame with its rectangle cut to the part its clipping ancestors leave shown.
    WalkFrame ShownPart() const {
        WalkFrame part = *this;
        part.x0 = shownX0;
        part.y0 = shownY0;
        part.x1 = shownX1;
        part.y1 = shownY1;
        return part;
    }
};

// The agent the camera follows (the player's character in the game), its place in world units, and the
// camera that shows it.
struct WalkFocus {
    uint32_t agent = 0; // 0: none
    float x = 0, y = 0;
    bool camera = false; // the eye, target and fov below were dumped
    float eye[3] = {}, target[3] = {}, fov = 0;
};

// The post-processing state the dump's "post" line gives.
struct WalkPost {
    bool known = false; // the dump had the line
    int enabled = 0;
    uint32_t effects = 0, active = 0; // the effects allowed, and those the last frame ran
    float fade = 0;                   // the master fade of the screen effects, 0 to 1
    float tint = 0, saturation = 1;   // the tint amount and saturation the last frame composed with
    float tintColour[3] = {1, 1, 1};  // red, green, blue in 0..1
};

struct WalkTree {
    uint32_t sequence = 0;
    int width = 0, height = 0;
    std::vector<WalkFrame> frames; // parents before children
    WalkFocus focus;
    WalkPost post;

    const WalkFrame* Find(uint32_t id) const {
        for (const WalkFrame& frame : frames)
            if (frame.id == id) return &frame;
        return nullptr;
    }
    // Shown: visible in the tree, with every opacity on the way to the root above zero, and some area.
    bool Shown(const WalkFrame& frame) const {
        if (!frame.visible || frame.Width() <= 0 || frame.Height() <= 0) return false;
        for (const WalkFrame* at = &frame; at; at = Find(at->parent))
            if (at->opacity <= 0.01f) return false;
        return true;
    }
    // True while a shown frame with a text fades in or out: its opacity, with those of the frames on the way
    // to the root, is neither full nor none, so its text's pixels are not yet (or no longer) what they show.
    bool Fading() const {
        for (const WalkFrame& frame : frames) {
            if (frame.texts.empty() || !Shown(frame)) continue;
            float opacity = 1;
            for (const WalkFrame* at = &frame; at; at = Find(at->parent)) opacity *= at->opacity;
            if (opacity < 0.99f) return true;
        }
        return false;
    }
    // The shown frame at path: the child codes from the toolkit's root down (the UI's root first), or null.
    const WalkFrame* Path(const std::vector<uint32_t>& codes) const {
        for (const WalkFrame& frame : frames) {
            if (frame.depth != codes.size() || !Shown(frame)) continue;
            const WalkFrame* at = &frame;
            size_t i = codes.size();
            while (i > 0 && at && at->code == codes[i - 1]) {
                at = Find(at->parent);
                --i;
            }
            if (i == 0 && at && !at->parent) return &frame;
        }
        return nullptr;
    }
    // The shown descendants of frame (itself not included).
    std::vector<const WalkFrame*> Descendants(const WalkFrame& top) const {
        std::vector<const WalkFrame*> found;
        for (const WalkFrame& frame : frames) {
            if (&frame == &top || !Shown(frame)) continue;
            for (const WalkFrame* at = Find(frame.parent); at; at = Find(at->parent))
                if (at == &top) {
                    found.push_back(&frame);
                    break;
                }
        }
        return found;
    }
    // The first shown frame that draws text (whole), or null.
    const WalkFrame* ByText(const std::string& text) const {
        for (const WalkFrame& frame : frames)
            for (const std::string& drawn : frame.texts)
                if (drawn == text && Shown(frame)) return &frame;
        return nullptr;
    }
};

// Parses a dump; false when it is not whole (the program replaces the file at once, so this means none yet).
inline bool WalkParseTree(const std::string& text, WalkTree* tree) {
    *tree = {};
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || sscanf(line.c_str(), "frames %u %d %d", &tree->sequence, &tree->width,
                                             &tree->height) != 3)
        return false;
    while (std::getline(lines, line)) {
        if (line.rfind("focus ", 0) == 0) {
            WalkFocus& focus = tree->focus;
            const int read = sscanf(line.c_str(), "focus %u %f %f %f %f %f %f %f %f %f", &focus.agent,
                                    &focus.x, &focus.y, &focus.eye[0], &focus.eye[1], &focus.eye[2],
                                    &focus.target[0], &focus.target[1], &focus.target[2], &focus.fov);
            if (read != 3 && read != 10) return false;
            focus.camera = read == 10;
            continue;
        }
        if (line.rfind("post ", 0) == 0) {
            WalkPost& post = tree->post;
            if (sscanf(line.c_str(), "post %d %x %x %f %f %f %f %f %f", &post.enabled, &post.effects, &post.active,
                       &post.fade, &post.tint, &post.saturation, &post.tintColour[0], &post.tintColour[1],
                       &post.tintColour[2]) != 9)
                return false;
            post.known = true;
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        if (fields.size() < 15) return false;
        WalkFrame frame;
        frame.id = (uint32_t)std::stoul(fields[0]);
        frame.parent = (uint32_t)std::stoul(fields[1]);
        frame.depth = (uint32_t)std::stoul(fields[2]);
        frame.code = (uint32_t)std::stoul(fields[3]);
        frame.name = fields[4];
        frame.visible = fields[5] == "1";
        frame.opacity = std::stof(fields[6]);
        frame.x0 = std::stoi(fields[7]);
        frame.y0 = std::stoi(fields[8]);
        frame.x1 = std::stoi(fields[9]);
        frame.y1 = std::stoi(fields[10]);
        frame.shownX0 = std::stoi(fields[11]);
        frame.shownY0 = std::stoi(fields[12]);
        frame.shownX1 = std::stoi(fields[13]);
        frame.shownY1 = std::stoi(fields[14]);
        const std::string texts = fields.size() > 15 ? fields[15] : "";
        std::string current;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] == '\\' && i + 1 < texts.size()) {
                if (texts[++i] == 'n') {
                    frame.texts.push_back(current);
                    current.clear();
                } else {
                    current += texts[i];
                }
            } else {
                current += texts[i];
            }
        }
        tree->frames.push_back(frame);
    }
    return true;
}

// ---- Pictures ----

// The share of pixels in the rectangle (clipped to both pictures) that differ by more than tolerance in a
// channel between a and b; 0 for an empty rectangle.
inline double WalkDiffShare(const GlXwdPicture& a, const GlXwdPicture& b, int x0, int y0, int x1, int y1,
                            int tolerance = 8) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min({x1, (int)a.width, (int)b.width});
    y1 = std::min({y1, (int)a.height, (int)b.height});
    size_t all = 0, differ = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            const uint32_t p = a.At(x, y), q = b.At(x, y);
            bool far = false;
            for (int shift : {0, 8, 16}) far = far || std::abs((int)(p >> shift & 0xFF) - (int)(q >> shift & 0xFF)) > tolerance;
            differ += far;
        }
    return all ? (double)differ / (double)all : 0.0;
}

// The distinct colours (to 4 bits a channel) in the rectangle: text drawn over a panel gives several, an
// empty or flat area one or two.
inline size_t WalkColours(const GlXwdPicture& picture, int x0, int y0, int x1, int y1) {
    std::vector<bool> seen(4096);
    size_t count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, (int)picture.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, (int)picture.width); ++x) {
            const uint32_t p = picture.At(x, y);
            const uint32_t key = (p >> 20 & 0xF) << 8 | (p >> 12 & 0xF) << 4 | (p >> 4 & 0xF);
            if (!seen[key]) {
                seen[key] = true;
                ++count;
            }
        }
    return count;
}

// The share of the picture's pixels in the rectangle that are one colour (to 4 bits a channel) most of all.
inline double WalkFlatShare(const GlXwdPicture& picture, int x0, int y0, int x1, int y1) {
    std::vector<size_t> counts(4096);
    size_t all = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, (int)picture.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, (int)picture.width); ++x, ++all) {
            const uint32_t p = picture.At(x, y);
            ++counts[(p >> 20 & 0xF) << 8 | (p >> 12 & 0xF) << 4 | (p >> 4 & 0xF)];
        }
    return all ? (double)*std::max_element(counts.begin(), counts.end()) / (double)all : 1.0;
}

// Of the pixels in the rectangle of before that differ from its most common colour (a text's pixels over its
// panel), the share that after still shows unchanged; 0 when there are none.
inline double WalkKeptShare(const GlXwdPicture& before, const GlXwdPicture& after, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min({x1, (int)before.width, (int)after.width});
    y1 = std::min({y1, (int)before.height, (int)after.height});
    std::vector<size_t> counts(4096);
    const auto key = [](uint32_t p) { return (p >> 20 & 0xF) << 8 | (p >> 12 & 0xF) << 4 | (p >> 4 & 0xF); };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++counts[key(before.At(x, y))];
    if (x0 >= x1 || y0 >= y1) return 0;
    const size_t background = (size_t)(std::max_element(counts.begin(), counts.end()) - counts.begin());
    size_t marked = 0, kept = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (key(before.At(x, y)) == background) continue;
            ++marked;
            kept += before.At(x, y) == after.At(x, y);
        }
    return marked ? (double)kept / (double)marked : 0.0;
}

bool WalkSavePng(const GlXwdPicture& picture, const std::string& path); // WalkX11Png.cpp

// ---- The client on the display ----

// What ended a client that did not live on: how, and the crash report's assertion with its file and line.
struct WalkDeath {
    bool dead = false;
    bool quit = false;  // it ended by itself in order (exit code 0), as a player's quit does
    std::string how;    // "exited with code 1", "hangs: no frame tree in 60 s", "crash dialog"
    std::string report; // "Assertion: ... at File.cpp(28)" or empty
};

// The first "Assertion: ..." (or the exception's first line) and the "file(line)" after it, from every
// crash report under root.
inline std::string WalkCrashReport(const std::string& root) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->path().filename() != "Corvane.log") continue;
        const std::string text = WalkReadFile(it->path().string());
        size_t at = text.find("Assertion: ");
        if (at == std::string::npos) at = text.find("Exception");
        if (at == std::string::npos) return text.substr(0, 200);
        const size_t end = text.find('\n', text.find('\n', at) + 1);
        std::string lines = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (char& c : lines)
            if (c == '\r' || c == '\n') c = ' ';
        return lines;
    }
    return {};
}

// A sanitizer's report in a program's output: its first line (an AddressSanitizer or LeakSanitizer error, an
// undefined-behaviour "runtime error") and the first frames of its stack, one a line; empty when none.
inline std::string WalkSanitizerReport(const std::string& output) {
    static const char* const LEADS[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                        "WARNING: AddressSanitizer"};
    size_t at = std::string::npos;
    for (const char* lead : LEADS) at = std::min(at, output.find(lead));
    if (at == std::string::npos) return {};
    at = output.rfind('\n', at);
    at = at == std::string::npos ? 0 : at + 1;
    std::istringstream lines(output.substr(at));
    std::string report, line;
    for (int frames = 0; std::getline(lines, line) && frames < 8;) {
        const bool frame = line.find_first_not_of(' ') != std::string::npos && line[line.find_first_not_of(' ')] == '#';
        if (report.empty() || frame) report += (report.empty() ? "" : "\n      ") + line;
        frames += frame;
    }
    return report;
}

// Lines of the log at severity Error that say content is missing: a missing file, string, texture, icon or
// effect, a stand-in drawn for one, or an item worn that the server never described.
inline std::vector<std::string> WalkMissingContentLines(const std::string& log) {
    static const char* const WORDS[] = {"missing", "Missing", "not found", "beyond the string files", "stand-in",
                                        "Stand-in", "texture", "no such file", "cannot open", "did not load",
                                        "no icon file", "unreported item"};
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Error: ", 0) != 0) continue;
        for (const char* word : WORDS)
            if (line.find(word) != std::string::npos) {
                found.push_back(line);
                break;
            }
    }
    return found;
}
