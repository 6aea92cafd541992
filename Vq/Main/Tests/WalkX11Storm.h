// WalkX11Storm.h: the storm's input: every key of the key map and random clicks, drags and wheel turns with
// random pauses, as xdotool words, all drawn from one seed so that a run replays.
#pragma once

#include "Vq/Main/Tests/WalkX11Support.h"

#include <random>

// The X key of each key of the key map, by its key number (0 to 116); null where no keyboard key gives that
// number (the unused numbers and the unknown key, 116).
constexpr const char* WALK_STORM_KEYS[] = {
    "Alt_L", "Control_L", "Shift_L", "apostrophe", "backslash", "Caps_Lock", "comma", "minus", "equal", "Escape",
    "bracketleft", "Num_Lock", "period", "bracketright", "semicolon", "slash", "Print", "grave", "BackSpace",
    "Delete", "Return", "space", "Tab", "End", "Home", "Insert", "Next", "Prior", "Down", "Left", "Right", "Up",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", nullptr, nullptr, nullptr, nullptr,
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
    "w", "x", "y", "z", "KP_Add", "KP_Decimal", "KP_Divide", "KP_Multiply", "KP_0", "KP_1", "KP_2", "KP_3",
    "KP_4", "KP_5", "KP_6", "KP_7", "KP_8", "KP_9", "KP_Enter", "KP_Subtract", nullptr, nullptr, nullptr, nullptr,
    nullptr, "Hiragana_Katakana", "Hangul_Hanja", "Alt_R", "Control_R", nullptr};
static_assert(std::size(WALK_STORM_KEYS) == 117, "one entry for each key of the key map");

constexpr unsigned WalkStormKeys() {
    unsigned keys = 0;
    for (const char* key : WALK_STORM_KEYS) keys += key != nullptr;
    return keys;
}
// Events in a round: every key of the key map once, and as many mouse events.
constexpr unsigned WALK_STORM_ROUND = 2 * WalkStormKeys();

// A seeded storm: each call draws the next event from the seed, so the same seed and screens give the same
// events. An event is the xdotool words that make it, its pause after it included.
class CWalkStorm {
public:
    explicit CWalkStorm(uint64_t seed) : m_random(seed) {}

    // The next event, in rounds of every key of the key map once and as many clicks, drags and wheel turns,
    // shuffled; half the mouse events aim at the middle of a frame tree shows (its buttons), the others
    // anywhere on its screen.
    std::string Next(const WalkTree& tree) {
        if (m_round.empty()) {
            for (const char* key : WALK_STORM_KEYS)
                if (key) m_round.push_back(key);
            m_round.resize(WALK_STORM_ROUND, nullptr);
            // Why by hand: the standard shuffle's draws differ between libraries, and a seed must replay.
            for (size_t i = m_round.size(); i > 1; --i) std::swap(m_round[i - 1], m_round[Below((unsigned)i)]);
        }
        const char* key = m_round.back();
        m_round.pop_back();
        return (key ? std::string("key ") + key : Mouse(tree)) + Pause();
    }

private:
    unsigned Below(unsigned count) { return (unsigned)(m_random() % count); }

    std::string Point(const WalkTree& tree) {
        std::vector<const WalkFrame*> shown;
        for (const WalkFrame& frame : tree.frames)
            if (tree.Shown(frame) && frame.Width() < tree.width) shown.push_back(&frame);
        const unsigned width = tree.width > 0 ? (unsigned)tree.width : 1600;
        const unsigned height = tree.height > 0 ? (unsigned)tree.height : 1000;
        int x = (int)Below(width), y = (int)Below(height);
        if (!shown.empty() && Below(2)) {
            const WalkFrame* frame = shown[Below((unsigned)shown.size())];
            x = (frame->x0 + frame->x1) / 2;
            y = (frame->y0 + frame->y1) / 2;
        }
        return "mousemove " + std::to_string(x) + " " + std::to_string(y);
    }
    // A click (left mostly, right, middle, the side buttons; single or double; some with a modifier held), a
    // drag with the left or right button, or a wheel turn of a few notches (up, down, sideways).
    std::string Mouse(const WalkTree& tree) {
        static const char* const BUTTONS[] = {"1", "1", "1", "3", "2", "8", "9"};
        static const char* const MODIFIERS[] = {"Shift_L", "Control_L", "Alt_L"};
        static const char* const WHEEL[] = {"4", "5", "4", "5", "6", "7"};
        const std::string at = Point(tree);
        switch (Below(10)) {
        case 0:
        case 1:
        case 2: return at + " click " + BUTTONS[Below(std::size(BUTTONS))];
        case 3: return at + " click --repeat 2 --delay 40 1";
        case 4: {
            const std::string modifier = MODIFIERS[Below(std::size(MODIFIERS))];
            return at + " keydown " + modifier + " click 1 keyup " + modifier;
        }
        case 5:
        case 6: {
            const std::string button = Below(3) ? "1" : "3";
            return at + " mousedown " + button + " " + Point(tree) + " " + Point(tree) + " mouseup " + button;
        }
        default: return at + " click --repeat " + std::to_string(1 + Below(5)) + " --delay 20 " + WHEEL[Below(std::size(WHEEL))];
        }
    }
    // None most often, a few frames' worth, or up to 0.4 s: input that comes in runs and in trickles.
    std::string Pause() {
        const unsigned kind = Below(10);
        const unsigned ms = kind < 5 ? 0 : kind < 9 ? 5 + Below(45) : 100 + Below(300);
        if (!ms) return "";
        char text[24];
        snprintf(text, sizeof(text), " sleep 0.%03u", ms);
        return text;
    }

    std::mt19937_64 m_random;
    std::vector<const char*> m_round; // the round's events still to come: a key, or null for a mouse event
};
