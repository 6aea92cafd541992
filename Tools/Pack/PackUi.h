// PackUi.h: the fixture content the interface reads at start-up: the font table's 200 rows over glyph range
// files of the content face, the frame toolkit's form file, the marked-up text's inline-image art, the UI
// tuning file and the art of the game's bars, every art file solid (PackFlatArt) so that a picture of the
// interface can be checked by sampling.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Services/Riff.h"
#include "Vq/Const/ConstText.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PACK_UI_FORM_FILE = 96337;
constexpr uint32_t PACK_UI_INLINE_IMAGE_FILE = 192402;
constexpr uint32_t PACK_UI_TUNING_FILE = 382125;
// The sound engine's category settings and reverb presets (text profiles).
constexpr uint32_t PACK_UI_SOUND_CATEGORY_FILE = 175192, PACK_UI_SOUND_REVERB_FILE = 175191;
// The interface's sounds (PackSound.h): the wind under the log-in and character screens, their music, the
// click of their buttons, the chime of a card that appears, the clicks of a card lit under the mouse and of
// one chosen (the store's buttons too), the farewell as the game view closes, and in character creation the
// clicks of the height slider moved and of a key typed into the name.
constexpr uint32_t PACK_UI_AMBIENCE_SOUND = 96693, PACK_UI_MUSIC_SOUND = 134812;
constexpr uint32_t PACK_UI_CLICK_SOUND = 175328, PACK_UI_APPEAR_SOUND = 175326, PACK_UI_LEAVE_SOUND = 175329;
constexpr uint32_t PACK_UI_HIGHLIGHT_SOUND = 175324, PACK_UI_SELECT_SOUND = 175330;
constexpr uint32_t PACK_UI_SLIDE_SOUND = 175332, PACK_UI_TYPE_SOUND = 175334;
// The licence texts every territory's licence row names: English (language slot 0), French (2) and Italian
// (4, UTF-8 with a byte-order mark).
constexpr uint32_t PACK_UI_EULA_ENGLISH = 381419, PACK_UI_EULA_FRENCH = 381418, PACK_UI_EULA_ITALIAN = 381417;

// The face the glyph files are made from covers ranges 0 to 3 of ConstFontGetRanges (Latin, Latin-1, Latin
// Extended-A, Greek and Cyrillic); a row names no file for the others.
constexpr unsigned PACK_UI_GLYPH_RANGES = 4;

// A glyph range file: the characters first <= code < term in cells of width x height.
struct PackUiGlyphFile {
    uint32_t fileId;
    unsigned first, term;
    unsigned width, height;
};

// One row of the font table, field by field as the table image holds it.
struct PackUiFontRow {
    uint32_t family, variant, style, flag;
    uint32_t width, height; // the cell: the row's size and second size
    int32_t offset;
    uint32_t files[CONST_FONT_RANGES]; // 0: no glyph file for that range
};

// The CONST_FONTS rows: families 0, 2, 3, 4 and 5 (the interface languages the face can show; the others
// fall back to family 0), each with variants 0-4 and styles 0-7, every (family, variant, style) once. A
// variant is a step up a ladder of cells; families share their glyph files.
std::vector<PackUiFontRow> PackUiFontRows();
// The glyph files the rows name, each once.
std::vector<PackUiGlyphFile> PackUiGlyphFiles();
// The placeholder table image (ConstImageWritePlaceholder) with the font table's rows replaced by
// PackUiFontRows, the text files of PackTextFileRows and the licence rows of PackUiEulaRows; every other
// table keeps its placeholder rows.
void PackUiConstImage(TArray<uint8_t>* image);
// Puts the text-files rows (every language with string files naming its files, PackText.h) into a table
// image being written.
void PackTextFileRows(HRiff riff);
// Puts the licence rows (every territory naming the three licence texts) into a table image being written.
void PackUiEulaRows(HRiff riff);

// A solid art file (PackFlatArtDesc): the bars' art has one cell, one colour a file; the inline-image art one
// colour a cell.
struct PackUiArt {
    uint32_t fileId;
    uint32_t width, height;
    uint32_t cellWidth, cellHeight; // 0: the art's side
};
// The inline-image art and every art file the stat, action and tinted bars and their rate arrows read.
const std::vector<PackUiArt>& PackUiArtFiles();

// The text files, UTF-8: the form file (a "SCREEN" form of the 1280 x 800 design size that stretches the
// interface's "Root" over the screen, "UiRoot" stretching its "Game" over the root, the pregame scene's
// "UiPregame" placing the download status at the bottom right) and the tuning
// profile (every key the tuning reader knows, in the unnamed section).
std::string PackUiFormText();
std::string PackUiTuningText();

// A made file of the start-up content.
struct PackUiFile {
    uint32_t fileId;
    std::vector<uint8_t> bytes;
};
// Every file of the start-up content, by file id ascending, glyph files rendered through Platform/Font
// (glyphs cut to their cells are counted in *cuts, may be null). False with the reason in error when a file
// cannot be made (the face does not open, art the format cannot hold); files is then empty.
bool PackUiStartupFiles(std::vector<PackUiFile>* files, unsigned* cuts, std::string* error);
