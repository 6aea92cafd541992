// PackUi.cpp: the interface's start-up fixture content: the font rows and their glyph files, the form and
// tuning texts, the art list, and the files made from them.
#include "Tools/Pack/PackUi.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Tools/FontGlyphs/FontGlyphRender.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackBook.h"
#include "Tools/Pack/PackCharStarter.h"
#include "Tools/Pack/PackGuildArt.h"
#include "Tools/Pack/PackNames.h"
#include "Tools/Pack/PackRoadArt.h"
#include "Tools/Pack/PackSkill.h"
#include "Tools/Pack/PackSoundData.h"
#include "Tools/Pack/PackStoreArt.h"
#include "Tools/Pack/PackTexture.h"
#include "Tools/Pack/PackUiDrawn.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstText.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <set>
#include <utility>

namespace {

// The cells of the glyph files, each about 15 % above the one before (the growth the frame toolkit gives a
// step past the table's last), in the built-in cell's proportions (18 x 21).
constexpr unsigned PACK_UI_CELL_HEIGHTS[] = {11, 12, 14, 16, 18, 21, 24, 28, 32, 38, 44};
constexpr unsigned PACK_UI_CELLS = sizeof(PACK_UI_CELL_HEIGHTS) / sizeof(PACK_UI_CELL_HEIGHTS[0]);

constexpr uint32_t PACK_UI_FAMILIES[] = {0, 2, 3, 4, 5};
constexpr unsigned PACK_UI_VARIANTS = 5;
constexpr unsigned PACK_UI_STYLES = 8;
static_assert(sizeof(PACK_UI_FAMILIES) / sizeof(PACK_UI_FAMILIES[0]) * PACK_UI_VARIANTS * PACK_UI_STYLES ==
                  CONST_FONTS,
              "a row for every (family, variant, style)");

// The cell of each style at variant 0, as a step of the ladder: body and emphasis 14 rows, the small style
// 12, header 1 21, header 2 16, the smallest 11, the banner 24, its subtitle 18. Variant v is v steps up.
constexpr unsigned PACK_UI_STYLE_CELL[PACK_UI_STYLES] = {2, 2, 1, 5, 3, 0, 6, 4};
constexpr unsigned PackUiTopCell() {
    unsigned top = 0;
    for (unsigned cell : PACK_UI_STYLE_CELL) top = cell > top ? cell : top;
    return top + PACK_UI_VARIANTS - 1;
}
static_assert(PackUiTopCell() < PACK_UI_CELLS, "every variant's cell is on the ladder");
static_assert(PACK_UI_CELL_HEIGHTS[PACK_UI_CELLS - 1] <= 64, "glyph files hold cells up to 64 rows");

// Glyph file ids: a block of 16 ids per cell, the range's number within it.
constexpr uint32_t PACK_UI_GLYPH_FILE_FIRST = 400000;

unsigned PackUiCellWidth(unsigned height) {
    return (height * 18 + 10) / 21;
}

uint32_t PackUiGlyphFileId(unsigned cell, unsigned range) {
    return PACK_UI_GLYPH_FILE_FIRST + cell * 16 + range;
}

// The bars' art (one colour a file) at the sizes the bars read them, the inline-image art, and the art of
// the game's edit boxes, panels and small controls.
constexpr PackUiArt PACK_UI_ART[] = {
    {PACK_NAMES_MISSION_IMAGE, PACK_NAMES_MISSION_IMAGE_SIDE, PACK_NAMES_MISSION_IMAGE_SIDE, 16, 16}, // demo map
    {31522, 32, 16, 0, 0}, // the rate arrows
    {PACK_UI_INLINE_IMAGE_FILE, 64, 64, 16, 16},
    {198581, 16, 16, 0, 0}, // tinted bar: fill, marker, border
    {198582, 16, 16, 0, 0},
    {198583, 16, 16, 0, 0},
    {205419, 256, 16, 0, 0}, // action bar: skins 0-3
    {205420, 256, 16, 0, 0},
    {205421, 256, 16, 0, 0},
    {205422, 256, 16, 0, 0},
    {205423, 32, 32, 0, 0}, // action bar: pulse of kind 0, border, pulse of kind 1
    {205424, 32, 32, 0, 0},
    {205425, 32, 32, 0, 0},
    {205426, 16, 16, 0, 0}, // stat bar: fill sources 0-8, the team image, fill source 9
    {205427, 16, 16, 0, 0},
    {205428, 16, 16, 0, 0},
    {205429, 16, 16, 0, 0},
    {205430, 16, 16, 0, 0},
    {205431, 16, 16, 0, 0},
    {205432, 16, 16, 0, 0},
    {205433, 16, 16, 0, 0},
    {205434, 16, 16, 0, 0},
    {205435, 16, 16, 0, 0},
    {205436, 16, 16, 0, 0},
    {205437, 32, 32, 0, 0}, // stat bar: large border, border, marks 1, 2 and both
    {205438, 16, 16, 0, 0},
    {205439, 16, 16, 0, 0},
    {205440, 16, 16, 0, 0},
    {205441, 16, 16, 0, 0},
    {382133, 32, 32, 0, 0}, // stat bar: large border open on the right, on the left
    {382134, 32, 32, 0, 0},
    {134716, 32, 16, 0, 0}, // edit box: the field without and with the key focus
    {134717, 32, 16, 0, 0},
    {8959, 128, 128, 0, 0}, // edit box: the input-method indicator's images
    {134696, 32, 32, 0, 0}, // panels and the tab-like button: hovered, candidate window, pushed and plain
    {134697, 32, 32, 0, 0},
    {134698, 32, 32, 0, 0},
    {156340, 32, 32, 0, 0}, // panels: framed, top layer, look 16
    {144524, 32, 32, 0, 0},
    {191395, 32, 32, 0, 0},
    {157942, 64, 64, 0, 0}, // tab-like button: the checked mark
    // check box: unchecked, pushed, checked, checked pushed, checked disabled and unchecked disabled
    {134699, 128, 32, 21, 21},
    {134733, 128, 16, 16, 16}, // dialog title bar: the close and pin boxes, plain, hovered and pushed
    {134729, 32, 16, 0, 0}, // slider: track and thumb, enabled and disabled
    {205451, 32, 16, 0, 0},
    {134730, 32, 32, 0, 0},
    {205452, 32, 32, 0, 0},
    {151817, 32, 32, 0, 0}, // hint box: bodies and close boxes
    {151819, 32, 32, 0, 0},
    {344369, 32, 32, 0, 0},
    {151818, 32, 16, 0, 0},
    {151820, 32, 16, 0, 0},
    {399901, 32, 32, 0, 0}, // page tabs, page body, bullet, separator and rule lines (the expand button: PackRoadArt)
    {399902, 32, 32, 0, 0},
    {399903, 32, 32, 0, 0},
    {399905, 32, 16, 0, 0},
    {399906, 64, 16, 0, 0},
    {399907, 32, 4, 0, 0},
    {399908, 32, 4, 0, 0},
    {399909, 32, 32, 0, 0}, // the frame border
    {122679, 16, 16, 0, 0}, // selection highlight: highlighted, selected, both
    {122681, 16, 16, 0, 0},
    {122683, 16, 16, 0, 0},
    {122674, 64, 32, 0, 0},   // gold amounts: the coins' images of 32 x 32
    {152638, 256, 128, 0, 0}, // the trader's profession buttons: backgrounds by profession, highlight, check
    {152639, 32, 32, 0, 0},
    {152641, 32, 32, 0, 0},
    {151338, 64, 32, 0, 0},   // toggle image: three images of 32 x 16
    {164426, 256, 64, 0, 0},  // banner
    {164461, 32, 128, 0, 0},  // character creation's height slider: its scale strip, its marker and its thumb
    {164463, 32, 32, 0, 0},
    {164459, 32, 32, 0, 0},
    {164437, 128, 128, 0, 0}, // framed box
    {205455, 256, 64, 0, 0},  // the loading screen's backdrop band
    {386816, 256, 64, 0, 0},  // mode icons: four of 64 x 64
    {990101, 64, 64, 0, 0},   // the animated selection border
    {382140, 512, 256, 0, 0}, // the login screen's logo: ordinary, simplified and traditional Chinese
    {199311, 512, 256, 0, 0},
    {164309, 512, 256, 0, 0},
    {106033, 256, 128, 0, 0}, // the rating notice and its border
    {296233, 128, 128, 0, 0},
    {265577, 64, 32, 0, 0},    // templates menu: button backgrounds, ten icons, the highlight
    {265579, 128, 64, 0, 0},
    {152636, 32, 32, 0, 0},
    {157730, 128, 64, 0, 0},   // equipment pane: the visibility toggles' eight icons and two backgrounds
    {157732, 64, 32, 0, 0},
    {134757, 256, 256, 0, 0},  // equipment pane: the character's and a hero's background
    {229440, 256, 256, 0, 0},
    {301090, 64, 32, 0, 0},    // party roster: the commander toggle, the assist button, the profession icons
    {301091, 64, 32, 0, 0},
    {301092, 128, 96, 0, 0},
    {301093, 128, 64, 0, 0},   // party buttons: the mode buttons (the invite and ready buttons' art is 301099)
    {301095, 128, 64, 0, 0},   // hero and pet commanders: the AI mode buttons, the hero's target button
    {301096, 128, 32, 0, 0},
    {301097, 128, 64, 0, 0},   // observer's party switch: the party buttons and the menu button
    {301098, 32, 32, 0, 0},    // observer's party switch: the highlight over a hovered party button
    {301099, 256, 64, 0, 0},   // party buttons: the invite and ready buttons
    {144758, 128, 64, 0, 0},   // weapon bar: the slots' background (left half) and its highlight (right half)
    // weapon bar and key caps: the key labels, a 5 x 5 grid of 24 x 24 images on a page of 128 x 128
    {143032, 128, 128, 24, 24},
    // the fixture skills' icons (PackSkill.h), one colour a skill
    {PACK_SKILL_ICON_FIRST, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 1, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 2, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 3, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 4, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 5, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 6, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 7, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 8, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 9, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 10, 64, 64, 0, 0},
    {PACK_SKILL_ICON_FIRST + 11, 64, 64, 0, 0},
};

// The fonts table of the image, found by its name so that its chunk id lives in one place.
const ConstTable& PackUiFontTable() {
    const ConstTableList list = ConstTextTables();
    for (unsigned i = 0; i < list.count; ++i)
        if (!strcmp(list.tables[i].name, "fonts")) return list.tables[i];
    ASSERT_TEXT("the text group has a fonts table");
    return list.tables[0];
}

// Writes the file of desc into *file; false with the reason in error.
bool PackUiGlyphFileBytes(const PackUiGlyphFile& desc, std::vector<uint8_t>* file, std::string* error) {
    std::string reason;
    if (FontGlyphContentRange(desc.first, desc.term, desc.width, desc.height, file, &reason)) return true;
    *error = "glyph file " + std::to_string(desc.fileId) + ": " + reason;
    return false;
}

std::vector<uint8_t> PackUiTextBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

std::vector<PackUiFontRow> PackUiFontRows() {
    std::vector<PackUiFontRow> rows;
    for (uint32_t family : PACK_UI_FAMILIES)
        for (uint32_t variant = 0; variant < PACK_UI_VARIANTS; ++variant)
            for (uint32_t style = 0; style < PACK_UI_STYLES; ++style) {
                const unsigned cell = PACK_UI_STYLE_CELL[style] + variant;
                const unsigned height = PACK_UI_CELL_HEIGHTS[cell];
                PackUiFontRow row = {family, variant, style, 0, PackUiCellWidth(height), height, 0, {}};
                for (unsigned range = 0; range < PACK_UI_GLYPH_RANGES; ++range)
                    row.files[range] = PackUiGlyphFileId(cell, range);
                rows.push_back(row);
            }
    return rows;
}

std::vector<PackUiGlyphFile> PackUiGlyphFiles() {
    const ConstFontRange* ranges = ConstFontGetRanges();
    std::vector<PackUiGlyphFile> files;
    std::set<unsigned> cells;
    for (unsigned style = 0; style < PACK_UI_STYLES; ++style)
        for (unsigned variant = 0; variant < PACK_UI_VARIANTS; ++variant)
            cells.insert(PACK_UI_STYLE_CELL[style] + variant);
    for (unsigned cell : cells) {
        const unsigned height = PACK_UI_CELL_HEIGHTS[cell];
        for (unsigned range = 0; range < PACK_UI_GLYPH_RANGES; ++range)
            files.push_back({PackUiGlyphFileId(cell, range), ranges[range].first, ranges[range].last,
                             PackUiCellWidth(height), height});
    }
    return files;
}

void PackUiConstImage(TArray<uint8_t>* image) {
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    const ConstTable& fonts = PackUiFontTable();
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, fonts.chunkId);
    ConstWriter writer(chunk);
    writer.U32(fonts.count);
    for (const PackUiFontRow& row : PackUiFontRows()) {
        for (uint32_t field : {row.family, row.variant, row.style, row.flag, row.width, row.height})
            writer.U32(field);
        writer.I32(row.offset);
        for (uint32_t file : row.files) writer.U32(file);
    }
    // Why: rows laid out apart from the table's own description would be refused only at start-up.
    const bool rowsFitTheTable = chunk->Count() == 4 + fonts.count * fonts.recordBytes;
    ASSERT(rowsFitTheTable);
    RiffChunkWriteUnlock(riff, fonts.chunkId);
    PackCharStarterRows(riff);
    PackCharColourRows(riff);
    PackCharLayoutRows(riff);
    PackUiEulaRows(riff);
    PackTextFileRows(riff);
    PackSkillRows(riff);
    PackNameRows(riff);
    PackBookRows(riff);
    PackGuildEmblemRows(riff);
    PackGuildCapeRows(riff);
    RiffWrite(riff, image);
    HandleClose(riff);
}

void PackUiEulaRows(HRiff riff) {
    const ConstTableList tables = ConstTextTables();
    const ConstTable* eulas = nullptr;
    for (unsigned i = 0; i < tables.count; ++i)
        if (!strcmp(tables.tables[i].name, "licence documents")) eulas = &tables.tables[i];
    ASSERT(eulas);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, eulas->chunkId);
    chunk->Clear();
    ConstWriter writer(chunk);
    writer.U32(eulas->count);
    for (uint32_t territory = 0; territory < eulas->count; ++territory) {
        writer.U32(territory);
        for (unsigned slot = 0; slot < CONST_TXT_EMB_SLOTS; ++slot)
            writer.U32(slot == 0 ? PACK_UI_EULA_ENGLISH
                                 : slot == 2 ? PACK_UI_EULA_FRENCH : slot == 4 ? PACK_UI_EULA_ITALIAN : 0);
    }
    // Why: rows laid out apart from the table's own description would be refused only at start-up.
    const bool rowsFitTheTable = chunk->Count() == 4 + eulas->count * eulas->recordBytes;
    ASSERT(rowsFitTheTable);
    RiffChunkWriteUnlock(riff, eulas->chunkId);
}

const std::vector<PackUiArt>& PackUiArtFiles() {
    static const std::vector<PackUiArt> s_packUiArt(std::begin(PACK_UI_ART), std::end(PACK_UI_ART));
    return s_packUiArt;
}

namespace {

// The account management wizard: a form a kind of page, each over the whole screen: the title at the top, the
// bottom bar with Back at its left end and the page's forward button at its right end; the account-type
// pages' explanation and their three buttons in the middle, the note under them; the web notices in the
// middle. The notice itself: its title over its Done button.
std::string PackUiAccountEditForms() {
    const std::string frame = "DefSize = 1280, 800\n"
                              "TopBarText = 340, 30, 600, 40, T\n"
                              "BottomBar = 0, 736, 1280, 64, LRB\n"
                              "BtnBack = 20, 750, 150, 36, LB\n"
                              "BtnNext = 1110, 750, 150, 36, RB\n";
    const std::string typePage = frame + "TypeExplainText = 0, -150, 560, 60, HV\n"
                                         "TypeAccountNameBtn = 0, -70, 300, 40, HV\n"
                                         "TypePasswordBtn = 0, -20, 300, 40, HV\n"
                                         "TypeAddressBtn = 0, 30, 300, 40, HV\n"
                                         "VantrelExplain = 0, 110, 560, 60, HV\n";
    std::string text = "[ActEdit-Base]\n" + frame +
                       "BtnChange = 1110, 750, 150, 36, RB\n"
                       "BtnReset = 1110, 750, 150, 36, RB\n"
                       "AccountEditWeb = 0, 0, 600, 300, HV\n"
                       "Email = 0, 0, 600, 300, HV\n"
                       "Password = 0, 0, 600, 300, HV\n"
                       "PasswordReset = 0, 0, 600, 300, HV\n";
    for (const char* kind : {"TypeDefault", "TypeSablecoin", "TypePlatformNative", "TypeVantrel"})
        text += std::string("[ActEdit-") + kind + "]\n" + typePage;
    return text + "[ActEditWeb]\n"
                  "DefSize = 600, 300\n"
                  "Title = 20, 20, 560, 60, LRT\n"
                  "BtnDone = 225, 244, 150, 36, B\n";
}

// The account creation wizard: the title at the top, the bottom bar with Cancel or Back at its left end and
// Next or Create at its right end, the page in the middle. The start page: its header, the banner and the
// button that chooses a new account; the e-mail page: the explanation and the notes, then a row a field (its
// label, its edit and the image that says whether it holds, the rule under the edit).
std::string PackUiAccountCreateForms() {
    std::string text = "[ActCreate-Base]\n"
                       "DefSize = 1280, 800\n"
                       "TopBarText = 340, 30, 600, 40, T\n"
                       "BottomBar = 0, 736, 1280, 64, LRB\n"
                       "BtnCancel = 20, 750, 150, 36, LB\n"
                       "BtnPrev = 20, 750, 150, 36, LB\n"
                       "BtnNext = 1110, 750, 150, 36, RB\n"
                       "BtnCreate = 1110, 750, 150, 36, RB\n"
                       "Login = 0, 0, 600, 360, HV\n"
                       "Email = 0, 0, 680, 440, HV\n"
                       "[ActCreate-CreateLogin]\n"
                       "DefSize = 600, 360\n"
                       "BorderCreate = 0, 0, 600, 360, LRTB\n"
                       "Header = 20, 20, 560, 40, LRT\n"
                       "ImgBanner = 20, 70, 560, 180, LRT\n"
                       "BtnCreate = 160, 284, 280, 40, B\n"
                       "[ActCrEmail]\n"
                       "DefSize = 680, 440\n"
                       "Border = 0, 0, 680, 440, LRTB\n"
                       "EmailExplain = 20, 16, 640, 30, LRT\n"
                       "EmailPolicyText = 20, 50, 640, 24, LRT\n"
                       "EmailAgeText = 20, 76, 640, 24, LRT\n";
    const char* const rows[][4] = {{"EmailText", "EmailEdit", "ErrorEmailImg", "ErrorEmail"},
                                   {"EmailVerifyText", "EmailVerifyEdit", "ErrorEmailVerifyImg", "ErrorEmailVerify"},
                                   {"PasswordText", "PasswordEdit", "ErrorPasswordImg", "ErrorPassword"},
                                   {"PasswordVerifyText", "PasswordVerifyEdit", "ErrorPasswordVerifyImg",
                                    "ErrorPasswordVerify"}};
    int top = 112;
    for (const auto& row : rows) {
        const std::string y = std::to_string(top);
        text += std::string(row[0]) + " = 20, " + y + ", 220, 32, LT\n" + row[1] + " = 250, " + y + ", 340, 32, LT\n" +
                row[2] + " = 600, " + y + ", 32, 32, LT\n" + row[3] + " = 250, " + std::to_string(top + 34) +
                ", 410, 36, LT\n";
        top += 78;
    }
    return text;
}

// The body step's colour pane: a row a colour slot down the column, each under its label; a row holds the
// slot's item at its left and the dye swatches (two rows of four) beside it, the head row the "show headgear"
// box above them. The head row without colours (its profession's headgear takes no dye) keeps its height.
std::string PackUiItemColorForms() {
    std::string group = "DefSize = 300, 620\n";
    int top = 0;
    for (const char* slot : {"Head", "Torso", "Legs", "Hands", "Feet"}) {
        const int height = top ? 72 : 96;
        group += std::string(slot) + "Label = 0, " + std::to_string(top) + ", 300, 24, LT\n" + slot + " = 0, " +
                 std::to_string(top + 26) + ", 300, " + std::to_string(height) + ", LT\n";
        top += 26 + height + 8;
    }
    return "[CharCreate-ItemColorGroup]\n" + group + "[CharCreate-ItemColorGroupNoHelmColor]\n" + group +
           "[CharCreate-ItemColorPickHead]\n"
           "DefSize = 300, 96\n"
           "ShowHead = 0, 0, 300, 20, LT\n"
           "ItemIcon = 0, 28, 64, 64, LT\n"
           "Colors = 76, 28, 160, 64, LT\n"
           "[CharCreate-ItemColorPick]\n"
           "DefSize = 300, 72\n"
           "ItemIcon = 0, 4, 64, 64, LT\n"
           "Colors = 76, 4, 160, 64, LT\n"
           "[CharCreate-ItemColorNoHelmColor]\n"
           "DefSize = 300, 96\n"
           "ShowHead = 0, 0, 300, 20, LT\n"
           "ItemIcon = 0, 28, 64, 64, LT\n";
}

} // namespace

std::string PackUiFormText() {
    // The interface's root fills the screen, and the game frame (the pregame scene's parent) fills the root.
    return "[SCREEN]\n"
           "DefSize = 1280, 800\n"
           "Root = 0, 0, 1280, 800, LRTB\n"
           "[UiRoot]\n"
           "DefSize = 1280, 800\n"
           "Game = 0, 0, 1280, 800, LRTB\n"
           "[UiPregame]\n"
           "DefSize = 1280, 800\n"
           // Why above the bottom bar's left end: the status takes the mouse over its place, and there it covers
           // none of the buttons the screens over the scene put on the bar (Options, Play, Create, Next).
           "DnStat = 20, 700, 264, 28, LB\n"
           // Character select: the buttons along the bottom, Play and Create at the right in both layouts,
           // the sort box and slot count at the top, the info panel at the left, the cards across the middle.
           "[UiCharSelect]\n"
           "DefSize = 1280, 800\n"
           "Logout = 20, 744, 150, 36, LB\n"
           "EditAcct = 180, 744, 150, 36, LB\n"
           "CharDelete = 340, 744, 150, 36, LB\n"
           "CharRename = 500, 744, 150, 36, LB\n"
           "StatusOverride = 950, 700, 150, 32, RB\n"
           "CharCreate = 950, 744, 150, 36, RB\n"
           "CharCreateNoChar = 950, 744, 150, 36, RB\n"
           "Play = 1110, 744, 150, 36, RB\n"
           "PlayNoChar = 1110, 744, 150, 36, RB\n"
           "Selector = 0, 420, 1280, 260, LRB\n"
           "Info = 20, 90, 300, 200, LT\n"
           "Sort = 20, 20, 260, 56, LT\n"
           "SlotCount = 1040, 20, 220, 24, RT\n"
           // The play style's page: the title at the top, Back and Next on the bottom bar, each card's
           // restriction under it.
           "[CharCreate-PvpPvm]\n"
           "DefSize = 1280, 800\n"
           "Title = 340, 40, 600, 40, T\n"
           "Back = 20, 750, 150, 32, LB\n"
           "Next = 1110, 750, 150, 32, RB\n"
           "TxtPvmRestrict = 120, 640, 440, 60, B\n"
           "TxtPvpRestrict = 720, 640, 440, 60, B\n"
           // Character creation, a form a step: the step's title at the top, the step bar along the bottom
           // with Cancel or Back at its left end and Next or Create at its right end, the step's panes over
           // the rest (names and modes at the left, the dressed figure's strip at the bottom right).
           "[CharCreate-StateChapterSelection]\n"
           "DefSize = 1280, 800\n"
           "StateTitle = 340, 30, 600, 40, T\n"
           "State = 180, 740, 920, 56, B\n"
           "Chapter = 0, 100, 1280, 620, LRTB\n"
           "StateCancel = 20, 750, 150, 36, LB\n"
           "StateNext = 1110, 750, 150, 36, RB\n"
           "[CharCreate-StateProfession]\n"
           "DefSize = 1280, 800\n"
           "StateTitle = 340, 30, 600, 40, T\n"
           "State = 180, 740, 920, 56, B\n"
           "Profession = 0, 100, 1280, 620, LRTB\n"
           "StatePrev = 20, 750, 150, 36, LB\n"
           "StateNext = 1110, 750, 150, 36, RB\n"
           "[CharCreate-StateSex]\n"
           "DefSize = 1280, 800\n"
           "StateTitle = 340, 30, 600, 40, T\n"
           "State = 180, 740, 920, 56, B\n"
           "Sex = 0, 100, 1280, 620, LRTB\n"
           "StatePrev = 20, 750, 150, 36, LB\n"
           "StateNext = 1110, 750, 150, 36, RB\n"
           "[CharCreate-StateAppearance]\n"
           "DefSize = 1280, 800\n"
           "StateTitle = 340, 30, 600, 40, T\n"
           "State = 180, 740, 920, 56, B\n"
           "Appearance = 0, 100, 1280, 620, LRTB\n"
           "Doll = 1080, 570, 190, 150, RB\n"
           "StatePrev = 20, 750, 150, 36, LB\n"
           "StateNext = 1110, 750, 150, 36, RB\n"
           "[CharCreate-StateBody]\n"
           "DefSize = 1280, 800\n"
           "StateTitle = 340, 30, 600, 40, T\n"
           "State = 180, 740, 920, 56, B\n"
           "BodyScale = 1100, 120, 120, 420, RT\n"
           "ItemColor = 20, 100, 300, 620, LTB\n"
           "Doll = 1080, 570, 190, 150, RB\n"
           "StatePrev = 20, 750, 150, 36, LB\n"
           "StateNext = 1110, 750, 150, 36, RB\n"
           "[CharCreate-StateName]\n"
           "DefSize = 1280, 800\n"
           "StateTitle = 340, 30, 600, 40, T\n"
           "State = 180, 740, 920, 56, B\n"
           "CameraHelp = 980, 100, 280, 120, RT\n"
           "Name = 20, 520, 320, 60, LB\n"
           "Modes = 20, 600, 320, 120, LB\n"
           "Doll = 1080, 570, 190, 150, RB\n"
           "StatePrev = 20, 750, 150, 36, LB\n"
           "StateCreate = 1110, 750, 150, 36, RB\n"
           "[CharCreate-Profession]\n"
           "DefSize = 1280, 620\n"
           "Name = 340, 0, 600, 36, T\n"
           "[CharCreate-Doll]\n"
           "DefSize = 190, 150\n"
           "Download = 0, 118, 190, 32, LRB\n"
           "[CharCreate-CameraHelp]\n"
           "DefSize = 300, 120\n"
           "ImgHelp = 10, 10, 64, 64, LT\n"
           "TxtHelp = 84, 10, 206, 100, LRTB\n"
           + PackUiItemColorForms() +
           // The options dialog: its size; the version line and the pages fill it by its own layout.
           "[UiOptions]\n"
           "DefSize = 640, 560\n"
           // The login screen: the login dialog below the logo, the hide-UI toggle and Options on the bottom
           // bar, the rating notice at the top left and the message of the day's place at the right.
           "[ActFrLogin]\n"
           "DefSize = 1280, 800\n"
           "Login = 0, 30, 420, 330, HV\n"
           "HideUi = 20, 750, 150, 32, LB\n"
           "OptionsBtn = 1110, 750, 150, 32, RB\n"
           "BottomBar = 0, 736, 1280, 64, LRB\n"
           "RatingKorea = 20, 20, 85, 128, LT\n"
           "RatingKoreaReason = 115, 20, 167, 128, LT\n"
           "RatingKoreaTxt = 20, 160, 300, 24, LT\n"
           "Motd = 900, 120, 360, 560, RT\n"
           "Eula = 0, 40, 640, 560, HV\n"
           "Rename = 0, 40, 480, 360, HV\n"
           "ValidationError = 0, 40, 480, 320, HV\n"
           // The announcements: the heading over the list.
           "[Motd]\n"
           "DefSize = 360, 560\n"
           "Announce = 0, 0, 360, 28, LRT\n"
           "List = 0, 32, 360, 528, LRTB\n"
           // The licence: the text above the two answers.
           "[ActDlgEula]\n"
           "DefSize = 640, 560\n"
           "TxtTitle = 20, 10, 600, 28, LRT\n"
           "TxtEula = 20, 44, 600, 440, LRTB\n"
           "BtnDecline = 150, 500, 150, 36, B\n"
           "BtnAccept = 340, 500, 150, 36, B\n"
           // The change of e-mail: each edit under its label, the answers at the bottom.
           "[ActCtlChangeEmail]\n"
           "DefSize = 480, 360\n"
           "TxtTitle = 20, 10, 440, 40, LRT\n"
           "TxtEmail1 = 20, 60, 440, 20, LRT\n"
           "EditEmail1 = 20, 82, 440, 28, LRT\n"
           "TxtEmail2 = 20, 120, 440, 20, LRT\n"
           "EditEmail2 = 20, 142, 440, 28, LRT\n"
           "TxtPass = 20, 180, 440, 20, LRT\n"
           "EditPass = 20, 202, 440, 28, LRT\n"
           "BtnCancel = 80, 300, 150, 36, B\n"
           "BtnSubmit = 250, 300, 150, 36, B\n"
           "[ActDlgLogin]\n"
           "DefSize = 420, 330\n"
           "Login = 20, 10, 380, 170, LRT\n"
           "BtnLogin = 135, 190, 150, 36, T\n"
           "TxtTerritory = 20, 234, 120, 24, LT\n"
           "DrpTerritory = 150, 234, 250, 24, LRT\n"
           "BtnCreate = 20, 266, 180, 20, LT\n"
           "BtnForgot = 220, 266, 180, 20, LT\n"
           "UrlSupport = 20, 290, 180, 20, LT\n"
           "BtnNetDiag = 220, 290, 180, 20, LT\n"
           "[ActCtlLogin]\n"
           "DefSize = 380, 150\n"
           "TxtAccount = 0, 0, 380, 20, LRT\n"
           "EditAccount = 0, 22, 380, 28, LRT\n"
           "BtnRemember = 0, 52, 380, 20, LT\n"
           "TxtPassword = 0, 76, 380, 20, LRT\n"
           "EditPassword = 0, 98, 380, 28, LRT\n"
           "BtnRememberPass = 0, 128, 380, 20, LT\n"
           // The game view: the compass in the top right corner, the weapon bar at the bottom left.
           "[GmView]\n"
           "DefSize = 1280, 800\n"
           "Compass = 1060, 20, 200, 220, RT\n"
           "WeaponBar = 20, 700, 240, 60, LB\n"
           // Why every HUD window has a place here: a window whose placement preference is the default one
           // takes its place from this form; without one it sits in the view's corner at the size it measures
           // against the whole view, and covers the scene. The bars and the skill bar stack at the bottom centre, the
           // objectives at the top left, the chat above the weapon bar, the player's lists under the compass, the trade
           // button beside the target (the mission's status and progress take the middle under it).
           "SkillUpkeep = 432, 612, 416, 32, B\n"
           "SkillWarmup = 432, 652, 416, 20, B\n"
           "StatHealth = 432, 680, 416, 20, B\n"
           "StatEnergy = 432, 704, 416, 20, B\n"
           "SkillBar = 432, 732, 416, 52, B\n"
           "LevelProgress = 432, 788, 416, 8, B\n"
           "Target = 440, 20, 400, 64, T\n"
           "BtnTrade = 848, 38, 100, 28, T\n"
           "MissionProgress = 20, 20, 280, 100, LT\n"
           "TaskTracker = 20, 130, 280, 200, LT\n"
           "Chat = 20, 440, 400, 240, LB\n"
           "StClock = 1060, 244, 200, 20, RT\n"
           "Effects = 1060, 270, 200, 40, RT\n"
           "SkillMonitor = 1060, 320, 200, 240, RT\n"
           "StartMenuBar = 1176, 768, 84, 24, RB\n"
           // The party window, given its form when it opens: under the skill monitor in the right column, so
           // that it covers neither the skill bar nor the chat.
           "[GmView-Party]\n"
           "DefSize = 1280, 800\n"
           "Party = 1060, 566, 200, 196, RT\n"
           // Why every dialog has a place here: a dialog that has no placement of the player's own takes it
           // from this form; without one it has no size and folds into the view's bottom left corner. Each stands
           // in the middle of the view; the dye window and the vendor have forms of their own.
           "[GmView-Dialog]\n"
           "DefSize = 1280, 800\n"
           "AgentCommander0 = 380, 200, 520, 400, HV\n"
           "AgentCommander1 = 380, 200, 520, 400, HV\n"
           "AgentCommander2 = 380, 200, 520, 400, HV\n"
           "AgentCommander3 = 380, 200, 520, 400, HV\n"
           "AgentCommander4 = 380, 200, 520, 400, HV\n"
           "AgentCommander5 = 380, 200, 520, 400, HV\n"
           "AgentCommander6 = 380, 200, 520, 400, HV\n"
           "Announcement = 360, 250, 560, 300, HV\n"
           "Attributes = 420, 140, 440, 520, HV\n"
           "AutoTourn = 380, 200, 520, 400, HV\n"
           "DeckBuilder = 190, 100, 900, 600, HV\n"
           "FeatBoard = 380, 200, 520, 400, HV\n"
           "Friends = 460, 160, 360, 480, HV\n"
           "Guild = 280, 140, 720, 520, HV\n"
           "HairStyle = 380, 200, 520, 400, HV\n"
           "HelpGuide = 260, 130, 760, 540, HV\n"
           "Inventory = 420, 120, 440, 560, HV\n"
           "InvAccount = 340, 140, 600, 520, HV\n"
           "InvAggregate = 340, 140, 600, 520, HV\n"
           "InvAuxiliary = 380, 200, 520, 400, HV\n"
           "InvEquipSet = 380, 200, 520, 400, HV\n"
           "InvUpgrade = 380, 200, 520, 400, HV\n"
           "MapWindow = 140, 60, 1000, 680, HV\n"
           "MercenaryRoster = 380, 200, 520, 400, HV\n"
           "NPCInteract = 380, 200, 520, 400, HV\n"
           "ObserveSelect = 380, 200, 520, 400, HV\n"
           "PartyBattle = 320, 160, 640, 480, HV\n"
           "PartyContextMenu = 540, 320, 200, 160, HV\n"
           "PartyMinions = 380, 200, 520, 400, HV\n"
           "PartySearch = 320, 160, 640, 480, HV\n"
           "PetCommanderPlayer = 380, 200, 520, 400, HV\n"
           "PetCommanderHero0 = 380, 200, 520, 400, HV\n"
           "PetCommanderHero1 = 380, 200, 520, 400, HV\n"
           "PetCommanderHero2 = 380, 200, 520, 400, HV\n"
           "PetCommanderHero3 = 380, 200, 520, 400, HV\n"
           "PetCommanderHero4 = 380, 200, 520, 400, HV\n"
           "PetCommanderHero5 = 380, 200, 520, 400, HV\n"
           "PetCommanderHero6 = 380, 200, 520, 400, HV\n"
           "PvpItemCreate = 380, 200, 520, 400, HV\n"
           "Quest = 260, 140, 760, 520, HV\n"
           "Salvage = 380, 200, 520, 400, HV\n"
           "ScoreChart = 320, 180, 640, 440, HV\n"
           "SelectMission = 380, 200, 520, 400, HV\n"
           "DlgSkillCapture = 360, 210, 560, 380, HV\n"
           "DlgSkillPlace = 380, 200, 520, 400, HV\n"
           "SkillTome = 380, 200, 520, 400, HV\n"
           "TempltCodeEquip = 380, 200, 520, 400, HV\n"
           "TempltCodeSkill = 380, 200, 520, 400, HV\n"
           "TempltLoadEquip = 380, 200, 520, 400, HV\n"
           "TempltLoadSkill = 380, 200, 520, 400, HV\n"
           "TempltManage = 380, 200, 520, 400, HV\n"
           "TempltSaveEquip = 380, 200, 520, 400, HV\n"
           "TempltSaveSkill = 380, 200, 520, 400, HV\n"
           "DlgTrade = 280, 160, 720, 480, HV\n"
           "Vote = 460, 320, 360, 160, HV\n"
           // The trade: the request (a short question) in the middle; once viewed, the sheet at the left edge and
           // the inventory, which the player drags the offer from, at the right edge. Why pinned to the edges: the
           // inventory measures its own width, and a centred one grows over the sheet.
           "[GmView-Trade-Prompt]\n"
           "DefSize = 1280, 800\n"
           "DlgTrade = 0, 0, 400, 160, HV\n"
           "[GmView-Trade]\n"
           "DefSize = 1280, 800\n"
           "DlgTrade = 20, 120, 540, 480, LT\n"
           "Inventory = 820, 80, 440, 560, RT\n"
           // The gold edit: platinum then gold, each a field with its spinner and its coin. Without this form
           // the edit has no size and the trade sheet shows no gold to offer.
           "[GmGoldEdit]\n"
           "DefSize = 200, 24\n"
           "EditPlat = 0, 0, 56, 24, LT\n"
           "SpinPlat = 56, 0, 16, 24, LT\n"
           "IconPlat = 74, 0, 24, 24, LT\n"
           "EditGold = 102, 0, 56, 24, LT\n"
           "SpinGold = 158, 0, 16, 24, LT\n"
           "IconGold = 176, 0, 24, 24, LT\n"
           // The amount prompts: the question over the amount and its Max button, OK and Cancel at the bottom.
           "[GmGoldSplit]\n"
           "DefSize = 340, 120\n"
           "TxtPrompt = 12, 8, 316, 24, LRT\n"
           "GoldEdit = 12, 40, 200, 24, LT\n"
           "BtnMax = 220, 40, 108, 24, LRT\n"
           "BtnOk = 50, 80, 110, 28, B\n"
           "BtnCancel = 180, 80, 110, 28, B\n"
           "[GmItemSplit]\n"
           "DefSize = 340, 120\n"
           "TxtPrompt = 12, 8, 316, 24, LRT\n"
           "EditValue = 12, 40, 120, 24, LT\n"
           "Spinner = 132, 40, 16, 24, LT\n"
           "BtnMax = 160, 40, 168, 24, LRT\n"
           "BtnOk = 50, 80, 110, 28, B\n"
           "BtnCancel = 180, 80, 110, 28, B\n"
           // The guild windows' invite edit: the name's edit, the cost when the kind has one, the invite button.
           "[GuildInviteEdit]\n"
           "DefSize = 320, 28\n"
           "EditInvite = 0, 2, 164, 24, LRT\n"
           "Gold = 168, 2, 76, 24, RT\n"
           "BtnInvite = 248, 0, 72, 28, RT\n"
           "[GuildInviteEdit-NoGold]\n"
           "DefSize = 320, 28\n"
           "EditInvite = 0, 2, 244, 24, LRT\n"
           "BtnInvite = 248, 0, 72, 28, RT\n"
           // The inventory's equipment pane: the doll in the middle, the armour places down the left, hands,
           // costumes and cape down the right, the toggles beside their places, the buttons along the top.
           "[Inventory-Equipment]\n"
           "DefSize = 300, 372\n"
           "Background = 0, 0, 300, 372, LRTB\n"
           "ConfigEquipSets = 8, 6, 120, 24, LT\n"
           "PvpItem = 136, 6, 120, 24, LT\n"
           "SaveLoad = 268, 6, 24, 24, RT\n"
           "Doll = 76, 40, 148, 260, LRTB\n"
           "Helm = 12, 40, 52, 64, LT\n"
           "ChestArmor = 12, 108, 52, 64, LT\n"
           "LegArmor = 12, 176, 52, 64, LT\n"
           "Boots = 12, 244, 52, 64, LT\n"
           "PrimaryHand = 236, 40, 52, 64, RT\n"
           "SecondaryHand = 236, 108, 52, 64, RT\n"
           "Gloves = 236, 176, 52, 64, RT\n"
           "Costume1 = 96, 304, 52, 64, LB\n"
           "Costume2 = 152, 304, 52, 64, LB\n"
           "Cape = 236, 244, 52, 64, RT\n"
           "VisHelm = 66, 40, 24, 24, LT\n"
           "VisCostume1 = 68, 304, 24, 24, LB\n"
           "VisCostume2 = 208, 304, 24, 24, LB\n"
           "VisCape = 208, 244, 24, 24, RT\n"
           "Gold = 12, 340, 76, 24, LB\n"
           // The dye window: the preview above the four dye slots, the warning and the two buttons.
           "[GmView-Dye]\n"
           "DefSize = 400, 600\n"
           "Preview = 20, 20, 360, 380, LRTB\n"
           "Dye1 = 62, 410, 52, 64, B\n"
           "Dye2 = 134, 410, 52, 64, B\n"
           "Dye3 = 206, 410, 52, 64, B\n"
           "Dye4 = 278, 410, 52, 64, B\n"
           "MixWarning = 20, 484, 360, 40, LRB\n"
           "Apply = 60, 540, 130, 36, B\n"
           "Cancel = 210, 540, 130, 36, B\n"
           // The inventory's bags strip: the five bag places in a row, the trash at its right end.
           "[Inventory-Bags]\n"
           "DefSize = 328, 72\n"
           "Slot1 = 4, 4, 52, 64, LT\n"
           "Slot2 = 60, 4, 52, 64, LT\n"
           "Slot3 = 116, 4, 52, 64, LT\n"
           "Slot4 = 172, 4, 52, 64, LT\n"
           "Slot5 = 228, 4, 52, 64, LT\n"
           "Trash = 288, 20, 32, 32, LT\n"
           // The equipment-set options: the explanation over the four check boxes.
           "[Inventory-EquipSet]\n"
           "DefSize = 220, 148\n"
           "Text = 8, 8, 204, 36, LRT\n"
           "CheckF1 = 8, 48, 204, 22, LRT\n"
           "CheckF2 = 8, 72, 204, 22, LRT\n"
           "CheckF3 = 8, 96, 204, 22, LRT\n"
           "CheckF4 = 8, 120, 204, 22, LRT\n"
           // The auxiliary bag: the item places fill it from the top in rows of four, Accept All at the bottom.
           "[Inventory-Aux]\n"
           "DefSize = 164, 140\n"
           "AcceptAll = 20, 104, 124, 28, B\n"
           // A row of the attribute list: the name at the left, the level and the two point buttons at the right.
           "[Attributes-ListItem]\n"
           "DefSize = 260, 34\n"
           "Name = 4, 6, 130, 22, LT\n"
           "Level = 138, 4, 32, 26, RT\n"
           "BtnDec = 178, 1, 32, 32, RT\n"
           "BtnInc = 220, 1, 32, 32, RT\n"
           // The vendor window in the middle of the view.
           "[GmView-Vendor]\n"
           "DefSize = 1280, 800\n"
           "Vendor = 0, 0, 600, 560, HV\n"
           // The merchant's buy page: the offers at the left, the chosen one in detail at the right, the gold
           // and the help text under them, the buttons at the bottom right.
           "[VnBuy]\n"
           "DefSize = 560, 520\n"
           "ListItems = 8, 8, 260, 420, LTB\n"
           "Detail = 276, 8, 276, 420, LRTB\n"
           "TxtGold = 8, 436, 100, 24, LB\n"
           "GoldInv = 108, 436, 160, 24, LB\n"
           "TxtHelp = 276, 436, 276, 24, LRB\n"
           "BtnBuy = 276, 472, 130, 36, RB\n"
           "BtnExit = 422, 472, 130, 36, RB\n"
           // An offer in the buy list: picture, name, price; the selection highlight behind the whole row.
           "[VnBuy-Item]\n"
           "DefSize = 244, 48\n"
           "Selection = 0, 0, 244, 48, LRTB\n"
           "ImgItem = 4, 4, 40, 40, LT\n"
           "TxtName = 50, 4, 110, 40, LRT\n"
           "Gold = 164, 12, 76, 24, RT\n"
           // The chosen offer: picture and name at the top, its description, the quantity and the total.
           "[VnBuy-Item-Detail]\n"
           "DefSize = 276, 420\n"
           "ImgItem = 8, 8, 64, 64, LT\n"
           "TxtName = 80, 8, 188, 64, LRT\n"
           "TxtDesc = 8, 80, 260, 252, LRTB\n"
           "QuantityEdit = 8, 340, 260, 32, LRB\n"
           "Gold = 8, 380, 260, 32, LRB\n"
           // The quantity picker in one row: label, edit, spinner.
           "[VnQuantity]\n"
           "DefSize = 260, 32\n"
           "TxtLabel = 0, 4, 96, 24, LT\n"
           "Edit = 100, 2, 120, 28, LRT\n"
           "Spinner = 224, 0, 36, 32, RT\n"
           // The merchant's sell page: the player's items at the left, the chosen one in detail at the right.
           "[VnSell]\n"
           "DefSize = 560, 520\n"
           "PlayerInventory = 8, 8, 260, 504, LTB\n"
           "ItemDetail = 276, 8, 276, 420, LRTB\n"
           "TxtHelp = 276, 436, 276, 24, LRB\n"
           "BtnSell = 276, 472, 130, 36, RB\n"
           "BtnExit = 422, 472, 130, 36, RB\n"
           // One of the player's items: picture, name, count and price; the highlight behind the row.
           "[VnSell-Item]\n"
           "DefSize = 244, 48\n"
           "Selection = 0, 0, 244, 48, LRTB\n"
           "ImgItem = 4, 4, 40, 40, LT\n"
           "TxtName = 50, 4, 110, 40, LRT\n"
           "TxtQuantity = 164, 2, 76, 20, RT\n"
           "Gold = 164, 24, 76, 22, RT\n"
           "[VnSell-Item-Detail]\n"
           "DefSize = 276, 420\n"
           "ImgItem = 8, 8, 64, 64, LT\n"
           "TxtName = 80, 8, 188, 64, LRT\n"
           "TxtDesc = 8, 80, 260, 252, LRTB\n"
           "QuantityEdit = 8, 340, 260, 32, LRB\n"
           "Gold = 8, 380, 260, 32, LRB\n"
           // The player inventory panel: the bag buttons above the list, the gold under it.
           "[VnPlayerInventory]\n"
           "DefSize = 260, 504\n"
           "BagSelect = 0, 0, 260, 36, LRT\n"
           "ListItems = 0, 40, 260, 432, LRTB\n"
           "TxtGold = 0, 480, 100, 24, LB\n"
           "GoldInv = 100, 480, 160, 24, LRB\n"
           // The skill trainer: the skills over the cost, the buttons at the bottom right.
           "[VnLearnSkill]\n"
           "DefSize = 560, 520\n"
           "ListStock = 8, 8, 544, 400, LRTB\n"
           "TxtCost = 8, 416, 544, 48, LRB\n"
           "BtnAccept = 276, 472, 130, 36, RB\n"
           "BtnCancel = 422, 472, 130, 36, RB\n"
           // The big window of the guild registration.
           "[GmView-Vendor-Big]\n"
           "DefSize = 1280, 800\n"
           "Vendor = 0, 0, 800, 640, HV\n"
           // The trader's buy page: the profession buttons along the top, the offers at the left, the quote at
           // the right over its background (the help until one is held), the request under it.
           "[VnTradeBuy]\n"
           "DefSize = 560, 520\n"
           "profBtn0 = 8, 8, 32, 32, LT\n"
           "profBtn1 = 44, 8, 32, 32, LT\n"
           "profBtn2 = 80, 8, 32, 32, LT\n"
           "profBtn3 = 116, 8, 32, 32, LT\n"
           "profBtn4 = 152, 8, 32, 32, LT\n"
           "profBtn5 = 188, 8, 32, 32, LT\n"
           "profBtn6 = 224, 8, 32, 32, LT\n"
           "profBtn7 = 260, 8, 32, 32, LT\n"
           "profBtn8 = 296, 8, 32, 32, LT\n"
           "profBtn9 = 332, 8, 32, 32, LT\n"
           "profBtn10 = 368, 8, 32, 32, LT\n"
           "ListItems = 8, 48, 260, 416, LTB\n"
           "QuoteBackground = 276, 48, 276, 340, LRTB\n"
           "ItemDetail = 284, 56, 260, 260, LRTB\n"
           "TxtHelpQuote = 284, 324, 260, 56, LRB\n"
           "TxtHelp = 276, 396, 276, 32, LRB\n"
           "BtnRequestQuote = 276, 436, 276, 28, RB\n"
           "TxtGoldLabel = 8, 480, 100, 24, LB\n"
           "GoldInv = 108, 480, 160, 24, LB\n"
           "BtnBuy = 276, 472, 130, 36, RB\n"
           "BtnExit = 422, 472, 130, 36, RB\n"
           // An offer: picture and name, its last price (or the unknown-price text) under the price label.
           "[VnTradeBuy-Item]\n"
           "DefSize = 244, 48\n"
           "Selection = 0, 0, 244, 48, LRTB\n"
           "ImgItem = 4, 4, 40, 40, LT\n"
           "TxtName = 50, 4, 110, 40, LRT\n"
           "TxtGoldLabel = 164, 2, 76, 20, RT\n"
           "Gold = 164, 24, 76, 22, RT\n"
           "TxtGoldUnknown = 164, 24, 76, 22, RT\n"
           "[VnTradeBuy-Item-Detail]\n"
           "DefSize = 260, 260\n"
           "ImgItem = 8, 8, 64, 64, LT\n"
           "TxtName = 80, 8, 172, 64, LRT\n"
           "TxtDesc = 8, 80, 244, 132, LRTB\n"
           "Gold = 8, 220, 244, 32, LRB\n"
           // The trader's sell page: the player's items at the left, the quote at the right.
           "[VnTradeSell]\n"
           "DefSize = 560, 520\n"
           "PlayerInventory = 8, 8, 260, 504, LTB\n"
           "QuoteBackground = 276, 8, 276, 380, LRTB\n"
           "ItemDetail = 284, 16, 260, 300, LRTB\n"
           "TxtHelpQuote = 284, 324, 260, 56, LRB\n"
           "TxtHelp = 276, 396, 276, 32, LRB\n"
           "BtnRequestQuote = 276, 436, 276, 28, RB\n"
           "BtnSell = 276, 472, 130, 36, RB\n"
           "BtnExit = 422, 472, 130, 36, RB\n"
           // One of the player's items: a stack shows its count in lots under the name.
           "[VnTradeSell-Item]\n"
           "DefSize = 244, 48\n"
           "Selection = 0, 0, 244, 48, LRTB\n"
           "ImgItem = 4, 4, 40, 40, LT\n"
           "TxtName = 50, 2, 110, 24, LRT\n"
           "TxtQuantity = 50, 26, 110, 20, LRT\n"
           "TxtGoldLabel = 164, 2, 76, 20, RT\n"
           "Gold = 164, 24, 76, 22, RT\n"
           "TxtGoldUnknown = 164, 24, 76, 22, RT\n"
           "[VnTradeSell-Item-NonStackable]\n"
           "DefSize = 244, 48\n"
           "Selection = 0, 0, 244, 48, LRTB\n"
           "ImgItem = 4, 4, 40, 40, LT\n"
           "TxtName = 50, 4, 110, 40, LRT\n"
           "TxtGoldLabel = 164, 2, 76, 20, RT\n"
           "Gold = 164, 24, 76, 22, RT\n"
           "TxtGoldUnknown = 164, 24, 76, 22, RT\n"
           "[VnTradeSell-Item-Detail]\n"
           "DefSize = 260, 300\n"
           "ImgItem = 8, 8, 64, 64, LT\n"
           "TxtName = 80, 8, 172, 64, LRT\n"
           "TxtDesc = 8, 80, 244, 172, LRTB\n"
           "Gold = 8, 260, 244, 32, LRB\n"
           // The tabard designer outside a guild: the explanation and the cancel button.
           "[VnGuildTabard-Empty]\n"
           "DefSize = 560, 520\n"
           "TxtHelp = 8, 8, 544, 60, LRT\n"
           "BtnCancel = 422, 472, 130, 36, RB\n"
           // The designer: the character wearing the design at the left, the colours and the pattern at the
           // right, the emblems in two rows below, the price and the buttons at the bottom.
           "[VnGuildTabard-Full]\n"
           "DefSize = 560, 520\n"
           "TxtHelp = 8, 8, 544, 40, LRT\n"
           "Doll = 8, 52, 200, 268, LT\n"
           "BtnZoom = 186, 52, 22, 22, LT\n"
           "ColorPicker = 216, 52, 336, 220, LRT\n"
           "PatternPicker = 216, 276, 336, 44, LRT\n"
           "EmblemPicker = 8, 328, 544, 136, LRB\n"
           "Gold = 8, 478, 150, 24, LB\n"
           "BtnAccept = 180, 472, 120, 36, RB\n"
           "BtnRandom = 306, 472, 120, 36, RB\n"
           "BtnCancel = 432, 472, 120, 36, RB\n"
           "[VnGuildTabardColor]\n"
           "DefSize = 336, 220\n"
           "BtnEmblem = 0, 0, 108, 28, LT\n"
           "BtnBackground = 114, 0, 108, 28, LT\n"
           "BtnPattern = 228, 0, 108, 28, LT\n"
           "ColorPick = 0, 34, 336, 148, LRT\n"
           "Brightness = 0, 190, 336, 28, LRB\n"
           "[VnGuldTabardPattern]\n"
           "DefSize = 336, 44\n"
           "BtnLeftLarge = 0, 11, 21, 21, LT\n"
           "BtnLeft = 25, 11, 21, 21, LT\n"
           "TxtPattern = 50, 10, 236, 24, LRT\n"
           "BtnRight = 290, 11, 21, 21, RT\n"
           "BtnRightLarge = 315, 11, 21, 21, RT\n"
           "[VnGuildTabardEmblem]\n"
           "DefSize = 544, 136\n"
           "Emblems = 0, 0, 544, 136, LRTB\n"
           // The faction donation page: the standing, the title, the name prompt, the buttons at the bottom.
           "[VnGuildFaction]\n"
           "DefSize = 560, 520\n"
           "TxtStatus = 8, 8, 544, 120, LRT\n"
           "TxtTitle = 8, 132, 544, 28, LRT\n"
           "NamePrompt = 8, 168, 544, 160, LRT\n"
           "BtnDonate = 276, 472, 130, 36, RB\n"
           "BtnExit = 422, 472, 130, 36, RB\n"
           "[VnGuildFaction-Prompt]\n"
           "DefSize = 544, 160\n"
           "TxtHeading = 0, 0, 544, 28, LRT\n"
           "TxtPrompt = 0, 36, 544, 72, LRT\n"
           "EditName = 0, 116, 300, 32, LT\n"
           // The guild services and registration: the pages place their children themselves.
           "[VnGuildAddService]\n"
           "DefSize = 560, 520\n"
           "[VnGuildService-Item]\n"
           "DefSize = 260, 48\n"
           "[VnGuildService-Detail]\n"
           "DefSize = 544, 150\n"
           "[VnGuildRegister]\n"
           "DefSize = 560, 520\n"
           "[VnGuildRegister-Editor]\n"
           "DefSize = 544, 420\n" +
           PackUiAccountEditForms() + PackUiAccountCreateForms();
}

std::string PackUiTuningText() {
    return "GamepadAutorunCancelAngle = 45\n"
           "GamepadCursorAccelerationTime = 0.5\n"
           "GamepadCursorMaxSnapArea = 10000\n"
           "GamepadCursorDiameter = 40\n"
           "GamepadCursorOverlaySize = 14\n"
           "GamepadCursorSpeeds = 0.5, 1, 2\n"
           "GamepadCursorXDeadzone = 0.05\n"
           "GamepadCursorYDeadzone = 0.05\n"
           "GamepadFlickThreshold = 0.8\n"
           "GamepadFlickTimeout = 0.3\n"
           "TouchSynthMouseDeltaScale = 1\n"
           "GameViewTapHoldTime = 0.2\n"
           "GameViewTapDragDistance = 3\n"
           "GameViewSwipeZoneUnitConfig = 3, 0.75, 6, 1.25, 1\n"
           "CtlViewSwipeUnitConfig = 3, 0.75, 6, 1.25, 1\n";
}

bool PackUiStartupFiles(std::vector<PackUiFile>* files, unsigned* cuts, std::string* error) {
    files->clear();
    std::vector<PackUiFile> made;
    unsigned counted = 0;
    FontGlyphCountCuts(&counted);
    bool ok = true;
    for (const PackUiGlyphFile& glyphs : PackUiGlyphFiles()) {
        made.push_back({glyphs.fileId, {}});
        if (!(ok = PackUiGlyphFileBytes(glyphs, &made.back().bytes, error))) break;
    }
    FontGlyphCountCuts(nullptr);
    if (cuts) *cuts = counted;
    for (const PackUiArt& art : PACK_UI_ART) {
        if (!ok) break;
        made.push_back({art.fileId, {}});
        ok = PackFlatArtFile({art.fileId, art.width, art.height, art.cellWidth, art.cellHeight},
                             &made.back().bytes, error);
    }
    if (!ok) return false;
    std::vector<PackUiDrawnFile> drawn = PackUiDrawnArt();
    for (PackUiDrawnFile& art : PackStoreArt()) drawn.push_back(std::move(art));
    for (PackUiDrawnFile& art : PackRoadArt()) drawn.push_back(std::move(art));
    for (const PackUiDrawnFile& art : drawn) {
        made.push_back({art.fileId, PackImageTexture(art.width, art.height, art.texels)});
        if (made.back().bytes.empty()) {
            *error = "drawn art " + std::to_string(art.fileId) + " could not be encoded";
            return false;
        }
    }
    made.push_back({PACK_ROAD_ENVIRONMENT_CUBE, PackCubeTexture(PACK_ROAD_CUBE_SIDE, PackRoadCubeFaces())});
    if (made.back().bytes.empty()) {
        *error = "the environment cube could not be encoded";
        return false;
    }
    made.push_back({PACK_UI_FORM_FILE, PackUiTextBytes(PackUiFormText())});
    made.push_back({PACK_UI_TUNING_FILE, PackUiTextBytes(PackUiTuningText())});
    // The sound engine's categories and reverb presets, read once at start-up.
    made.push_back({PACK_UI_SOUND_CATEGORY_FILE, PackUiTextBytes("[default]\nVolume = 0\nMinSounds = 4\nMaxSounds = 8\n"
                                                                 "[music]\nMinSounds = 1\nMaxSounds = 2\n")});
    made.push_back({PACK_UI_SOUND_REVERB_FILE, PackUiTextBytes("[Open]\nRoomEffect = -10000\n"
                                                               "[Room]\nRoomEffect = -1000\nDecayTime = 0.4\n"
                                                               "[Hall]\nRoomEffect = -1000\nDecayTime = 3\n"
                                                               "[Cave]\nRoomEffect = -1000\nDecayTime = 2.9\n")});
    made.push_back({PACK_UI_AMBIENCE_SOUND, PackSoundFile(PackSound::Wind)});
    made.push_back({PACK_UI_MUSIC_SOUND, PackSoundFile(PackSound::Theme)});
    made.push_back({PACK_UI_CLICK_SOUND, PackSoundFile(PackSound::Click)});
    made.push_back({PACK_UI_APPEAR_SOUND, PackSoundFile(PackSound::Chime)});
    made.push_back({PACK_UI_LEAVE_SOUND, PackSoundFile(PackSound::Farewell)});
    made.push_back({PACK_UI_HIGHLIGHT_SOUND, PackSoundFile(PackSound::Click)});
    made.push_back({PACK_UI_SELECT_SOUND, PackSoundFile(PackSound::Click)});
    made.push_back({PACK_UI_SLIDE_SOUND, PackSoundFile(PackSound::Click)});
    made.push_back({PACK_UI_TYPE_SOUND, PackSoundFile(PackSound::Click)});
    made.push_back({PACK_UI_EULA_ENGLISH, PackUiTextBytes("Licence agreement of the test servers.\n\n"
                                                          "The player may play; the servers may stop.\n")});
    made.push_back({PACK_UI_EULA_FRENCH, PackUiTextBytes("Contrat de licence des serveurs de test.\n\n"
                                                         "Le joueur peut jouer ; les serveurs peuvent s\xC3\xA9"
                                                         "arr\xC3\xAAter.\n")});
    made.push_back({PACK_UI_EULA_ITALIAN, PackUiTextBytes("\xEF\xBB\xBF" "Contratto di licenza dei server di prova.\n")});
    std::sort(made.begin(), made.end(),
              [](const PackUiFile& a, const PackUiFile& b) { return a.fileId < b.fileId; });
    for (size_t i = 1; i < made.size(); ++i)
        if (made[i].fileId == made[i - 1].fileId) ASSERT_TEXT("every start-up file id once");
    *files = std::move(made);
    return true;
}
