// PackUiDrawn.h: interface art drawn from shapes rather than solid cells: the compass rose's three layers,
// the floating windows' frames (body, title bar), the title text's banner, the message boxes' icons, the
// skill lists' option menu art, the buttons' bodies and the game view's cursors, so that the local run's compass, windows,
// titles, boxes, buttons, menus, chat tabs and cursors read as such.
#pragma once

#include <cstdint>
#include <vector>

// The rose's layers as the compass reads them: a fixed dial, the turning rose with its N, E, S and W marks,
// and a fixed shading layer that the compass multiplies in at twice its value (mid grey leaves the colour).
constexpr uint32_t PACK_UI_ROSE_DIAL = 143016, PACK_UI_ROSE_MARKS = 143015, PACK_UI_ROSE_SHADE = 143017;
constexpr unsigned PACK_UI_ROSE_SIDE = 128;

// The windows' frame art: nine-slice images (corners a third of the art) of a dark panel inside a light
// border. The bodies are 128 x 128, the title bar 128 x 32; the coloured body leaves its middle clear so
// that the window's own colour, drawn under it, shows.
constexpr uint32_t PACK_UI_DLG_PLAIN = 134710, PACK_UI_DLG_SIZED = 134711, PACK_UI_DLG_FIXED = 134712;
constexpr uint32_t PACK_UI_DLG_COLOURED = 158484, PACK_UI_DLG_WIDE = 293020, PACK_UI_DLG_TALL = 293021;
constexpr uint32_t PACK_UI_DLG_TITLE = 134731;
constexpr uint32_t PACK_UI_DLG_FILL_ARGB = 0xF0262C38, PACK_UI_DLG_BORDER_ARGB = 0xFFB8A070;
constexpr uint32_t PACK_UI_DLG_TITLE_ARGB = 0xFF3C5078;
// The title text control's banner (512 x 32, nine-slice) behind its white text: the title bar's look.
constexpr uint32_t PACK_UI_TITLE_BANNER = 164469;

// The message boxes' icons: three 64 x 64 discs side by side on a 256 x 64 page, by icon index: a question
// (asked with Yes and No), a warning and a notice.
constexpr uint32_t PACK_UI_DLG_ICONS = 144535;
constexpr unsigned PACK_UI_DLG_ICON_SIDE = 64, PACK_UI_DLG_ICON_COUNT = 3;
constexpr uint32_t PACK_UI_DLG_ICON_ARGB[PACK_UI_DLG_ICON_COUNT] = {0xFF3A6EA5, 0xFFC8922A, 0xFF4E8A5A};

// The skill lists' option menu buttons: three backgrounds of 24 x 24 on 64 x 64 (disabled, raised, pressed)
// and 36 icons of 24 x 24 on 256 x 128, ten a row from the top left, each a light 5 x 7 mark (a letter for a
// sort method, a pictogram for a view mode) on clear ground; the image after each icon is its pressed look
// (the mark in gold), and images 6 and 11 are the grey disabled marks.
constexpr uint32_t PACK_UI_SKL_MENU_BACKGROUNDS = 293022, PACK_UI_SKL_MENU_ICONS = 277156;
constexpr unsigned PACK_UI_SKL_MENU_CELL = 24, PACK_UI_SKL_MENU_ICON_COUNT = 36;
constexpr uint32_t PACK_UI_SKL_MENU_MARK_ARGB = 0xFFF0F0F0, PACK_UI_SKL_MENU_PRESSED_ARGB = 0xFFFFD060;
constexpr uint32_t PACK_UI_SKL_MENU_DISABLED_ARGB = 0xFF808080;
constexpr uint32_t PACK_UI_SKL_MENU_RAISED_ARGB = 0xFF34405A; // the raised body's fill

// The game view's cursors over an agent: a 32 x 32 arrow, its tip the hot spot at the top left, dark-edged;
// red over a foe's character, gold over any other agent.
constexpr uint32_t PACK_UI_CURSOR_FOE = 293040, PACK_UI_CURSOR_AGENT = 293041;
constexpr unsigned PACK_UI_CURSOR_SIDE = 32;
constexpr uint32_t PACK_UI_CURSOR_FOE_ARGB = 0xFFD02828, PACK_UI_CURSOR_AGENT_ARGB = 0xFFE8C050;

// The chat window's tab buttons: a 32 x 32 nine-slice frame, the windows' dark panel inside their border, under
// the tab's light caption.
constexpr uint32_t PACK_UI_CHAT_TAB = 134756;

// The buttons' bodies (32 x 32 nine-slices) of each look the interface gives a button, by state: raised when
// idle, pressed when checked or pushed, grey when disabled; and the highlight laid over a hovered control.
constexpr uint32_t PACK_UI_BUTTON_IDLE[] = {134702, 134705, 134709, 382135};
constexpr uint32_t PACK_UI_BUTTON_ACTIVE[] = {195338, 134704, 134708, 382137};
constexpr uint32_t PACK_UI_BUTTON_DISABLED[] = {134703, 134707};
constexpr uint32_t PACK_UI_HIGHLIGHT = 134700;

// The drop lists' bodies (128 x 32 nine-slices): a dark field in a one-texel border with a down arrow in the
// right third; light when enabled, gold-bordered while open, grey when disabled.
constexpr uint32_t PACK_UI_DROP_ENABLED = 134713, PACK_UI_DROP_OPEN = 134715, PACK_UI_DROP_DISABLED = 300838;

// The chat button: two 40 x 32 images stacked on 64 x 64, a speech bubble of three dots, light and gold. (The
// game view's menu bar has no art of its own: drawn as a body, it covered its caption "Menu".)
constexpr uint32_t PACK_UI_CHAT_BUTTON = 143014;

// Character creation's step bar: four 32 x 32 images on a 64 x 64 page, row by row; each a light ring on clear
// ground, so that steps side by side read as apart, image 1 a gold dot (the done mark laid over a step's
// ring); and the current step's band (64 x 32, its 16-texel ends kept), the title bar's look.
constexpr uint32_t PACK_UI_CR_STEP_MARKS = 144533, PACK_UI_CR_STEP_BAND = 164424;
constexpr unsigned PACK_UI_CR_STEP_SIDE = 32;
constexpr uint32_t PACK_UI_CR_STEP_RING_ARGB = 0xFFE0E4EC, PACK_UI_CR_STEP_DONE_ARGB = 0xFFFFD060;

struct PackUiDrawnFile {
    uint32_t fileId;
    unsigned width, height;
    std::vector<uint32_t> texels; // ARGB, row by row from the top
};
// Every drawn art file, by file id ascending.
std::vector<PackUiDrawnFile> PackUiDrawnArt();
