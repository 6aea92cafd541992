// WalkX11Player.h: the walk's player: the screens' places in the frame tree, input to the client like a
// player's, waits for what it shows, and the way to each screen (one click from where the client is, or a
// fresh client); the walk and the storm share it.
#pragma once

#include "Vq/Main/Tests/WalkX11Client.h"

// Paths of child codes from the UI's root ("Root", code 0) to the screens' windows.
const std::vector<uint32_t> PATH_LOGIN = {0, 2, 5, 0};   // the game frame, the pregame scene, the log-in frame
const std::vector<uint32_t> PATH_SELECT = {0, 2, 5, 1};  // character select
const std::vector<uint32_t> PATH_GAME_VIEW = {0, 2, 6};  // the game view
const std::vector<uint32_t> PATH_LOADING = {0, 2, 0};    // the loading screen over it, until it has faded
constexpr uint32_t PATH_OFFER_CODE = 63;                 // the game view's skill capture offer
constexpr uint32_t PATH_TARGET_CODE = 123;               // the game view's target frame
constexpr uint32_t PATH_VENDOR_CODE = 74;                // the game view's vendor window
const std::vector<uint32_t> PATH_GAME_MENU = {0, 1};     // the game menu
const std::vector<uint32_t> PATH_OPTIONS = {0, 0};       // the options dialog, a child of the UI's root
const std::vector<uint32_t> PATH_CREATION = {0, 2, 5, 2}; // character creation's first page, the play style
const std::vector<uint32_t> PATH_CREATOR = {0, 2, 3};     // its steps after the play style, over the scene
const std::vector<uint32_t> PATH_LOGIN_DIALOG = {0, 2, 5, 0, 11};
// The buttons that lead on: Create, Play, Account and Rename on character select, Back and Next on the
// play-style page.
const std::vector<uint32_t> PATH_SELECT_CREATE = {0, 2, 5, 1, 10};
const std::vector<uint32_t> PATH_SELECT_PLAY = {0, 2, 5, 1, 7};
const std::vector<uint32_t> PATH_SELECT_ACCOUNT = {0, 2, 5, 1, 13};
const std::vector<uint32_t> PATH_SELECT_RENAME = {0, 2, 5, 1, 16};
// The paid rename dialog over character select: the old name's field, the new name's entry, Rename and the
// last question.
const std::vector<uint32_t> PATH_PAID_RENAME = {0, 2, 5, 1, 18};
constexpr uint32_t PAID_RENAME_CONFIRM = 4, PAID_RENAME_NAME = 5, PAID_RENAME_BUTTON = 1, PAID_RENAME_QUESTION = 13;
const std::vector<uint32_t> PATH_ACCOUNT_EDIT = {0, 2, 2}; // the account's pages, over the scene
const std::vector<uint32_t> PATH_CREATION_BACK = {0, 2, 5, 2, 3};
const std::vector<uint32_t> PATH_CREATION_NEXT = {0, 2, 5, 2, 4};
// The creation steps' children: the name pane, its entry, and the buttons at the bottom (Back on the first
// step, which cancels them, Next, and Create on the last).
constexpr uint32_t CREATOR_NAME = 7, CREATOR_NAME_ENTRY = 1;
constexpr uint32_t CREATOR_CANCEL = 11, CREATOR_NEXT = 13, CREATOR_CREATE = 12;

// A window shown in after that was not in before: a child of the frame at path with a title, smaller than
// the screen.
inline const WalkFrame* NewWindow(const WalkTree& before, const WalkTree& after, const std::vector<uint32_t>& path) {
    const WalkFrame* view = after.Path(path);
    if (!view) return nullptr;
    for (const WalkFrame* frame : after.Descendants(*view)) {
        if (frame->parent != view->id || frame->texts.empty() || frame->texts[0].empty() ||
            (frame->Width() >= after.width && frame->Height() >= after.height))
            continue;
        // Why the code and parent too: the toolkit reuses the ids of destroyed frames.
        const WalkFrame* was = before.Find(frame->id);
        if (!was || !before.Shown(*was) || was->code != frame->code || was->parent != frame->parent) return frame;
    }
    return nullptr;
}

inline bool HasDisplayAndTools() {
    const char* display = getenv("DISPLAY");
    return display && *display && system("xdotool version >/dev/null 2>&1") == 0 &&
           system("montage -version >/dev/null 2>&1") == 0;
}

// Where the client must be: the screens a client is brought to.
enum class EStage { Login, Options, Select, Creation, Game };

// The walk's player: input to the client and waits for what it shows.
class CPlayer {
public:
    explicit CPlayer(CWalkClient* client) : m_client(client) {}

    // Waits until the tree shows the frame at path (a handshake, bounded); it, or null.
    const WalkFrame* WaitFor(const std::vector<uint32_t>& path, WalkTree* tree, double bound = WALK_SCREEN_SECONDS) {
        const WalkFrame* found = nullptr;
        WalkUntil(bound, [&] {
            if (m_client->Death().dead) return true;
            found = m_client->Tree(tree) ? tree->Path(path) : nullptr;
            return found != nullptr;
        });
        return found;
    }
    // Waits until the frame at path is gone from the tree (bounded).
    bool WaitGone(const std::vector<uint32_t>& path, double bound = WALK_SCREEN_SECONDS) {
        WalkTree tree;
        return WalkUntil(bound, [&] {
            return m_client->Death().dead || (m_client->Tree(&tree) && !tree.Path(path));
        }) && !m_client->Death().dead;
    }
    bool WaitLog(const std::string& text) {
        return WalkUntil(WALK_START_SECONDS, [&] {
            return m_client->Death().dead || m_client->Log().find(text) != std::string::npos;
        }) && !m_client->Death().dead;
    }
    // Why screen coordinates: the window covers the screen from its top left corner.
    bool Click(int x, int y, int button = 1) {
        return m_client->Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                             " mousedown " + std::to_string(button) + " mouseup " + std::to_string(button));
    }
    bool Click(const WalkFrame* frame) { return frame && Click((frame->x0 + frame->x1) / 2, (frame->y0 + frame->y1) / 2); }
    bool Key(const std::string& keys) { return m_client->Xdo("key --delay 80 " + keys); }
    bool Type(const std::string& text) { return m_client->Xdo("type --delay 60 '" + text + "'"); }

    // Answers each dialog of the client's native window kit (the network diagnostic's, which holds the game
    // thread until it closes) with Return, which presses its focused button, as a player would.
    // Why not before the splash is gone: it is a window of the same kit, and a Return meant for it goes, once
    // it closes, to the main window, where the log-in's wait box takes Return as its Cancel.
    void AnswerDialogs() {
        if (m_client->Log().find("DnSplashDestroy()") == std::string::npos) return;
        for (unsigned long dialog : m_client->Dialogs()) {
            WalkXdo("windowraise " + std::to_string(dialog));
            WalkXdo("windowfocus " + std::to_string(dialog));
            WalkXdo("key Return");
        }
    }

    // True when the client shows stage's screen (the game view once its loading screen is gone).
    bool At(EStage stage, WalkTree* tree) {
        if (m_client->Death().dead || !m_client->Tree(tree) || !tree->Path(ScreenPath(stage))) return false;
        return stage != EStage::Game || !tree->Path(PATH_LOADING);
    }
    // The client in the game view with the window at child code shown, which key opens: shown already, or
    // Escape (which closes a dialog over the view, as the game menu) and the key; false when it did not show.
    bool ShowWindow(const std::string& key, uint32_t code, WalkTree* tree) {
        std::vector<uint32_t> path = PATH_GAME_VIEW;
        path.push_back(code);
        return tree->Path(path) || (Key("Escape " + key) && WaitFor(path, tree, WALK_WINDOW_SECONDS));
    }
    // A fresh client brought to stage (the one before, if any, ended first); false when it did not get there.
    bool Restart(EStage stage, WalkTree* tree) {
        m_client->ForgetCrash();
        const bool pregame = stage == EStage::Login || stage == EStage::Options;
        m_client->Start(pregame ? std::vector<std::string>{} : std::vector<std::string>{"-character", "Wanderer"});
        if (!WaitFor(pregame ? PATH_LOGIN_DIALOG : PATH_SELECT, tree, WALK_START_SECONDS)) return false;
        return stage == EStage::Login || stage == EStage::Select || Enter(stage, tree);
    }
    // The client brought to stage: there already, or a fresh client. Why not on from where it is: a storm
    // leaves it anywhere, and a click that a dialog over the screen swallows costs a wait's whole bound.
    bool BringTo(EStage stage, WalkTree* tree) { return At(stage, tree) || Restart(stage, tree); }

private:
    static const std::vector<uint32_t>& ScreenPath(EStage stage) {
        switch (stage) {
        case EStage::Login: return PATH_LOGIN_DIALOG;
        case EStage::Options: return PATH_OPTIONS;
        case EStage::Select: return PATH_SELECT;
        case EStage::Creation: return PATH_CREATION;
        case EStage::Game: break;
        }
        return PATH_GAME_VIEW;
    }
    // One click or key from the screen before stage's (in *tree, as last read) to stage's screen; false when
    // that screen is not shown or the input did not lead there.
    bool Enter(EStage stage, WalkTree* tree) {
        switch (stage) {
        case EStage::Options:
            // Why the key map's options key, not the bar's button: a fresh client let the first click on
            // that button go by.
            return tree->Path(PATH_LOGIN) && Key("F11") && WaitFor(PATH_OPTIONS, tree);
        case EStage::Creation:
            return Click(tree->Path(PATH_SELECT_CREATE)) && WaitFor(PATH_CREATION, tree);
        case EStage::Game:
            return Click(tree->Path(PATH_SELECT_PLAY)) && WaitFor(PATH_GAME_VIEW, tree, WALK_START_SECONDS) &&
                   WaitGone(PATH_LOADING) && At(EStage::Game, tree);
        case EStage::Login:
        case EStage::Select: break;
        }
        return false;
    }

    CWalkClient* m_client;
};
