// PackUiTest.cpp: the interface's start-up content: the table image whose font rows take every slot once
// and name glyph files of their own cell and ranges, the fixture skills with their figures, every other
// table left at its placeholder rows; the
// files made (each id once, art solid in its file's colours, bars shown together told apart by colour); and
// the form and tuning files read from an archive as the frame toolkit's form reader and the tuning reader
// read them.
#include "Tools/Pack/PackUi.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackBook.h"
#include "Tools/Pack/PackGuildArt.h"
#include "Tools/Pack/PackCharStarter.h"
#include "Tools/Pack/PackNames.h"
#include "Tools/Pack/PackRoadArt.h"
#include "Tools/Pack/PackText.h"
#include "Tools/Pack/PackSkill.h"
#include "Tools/Pack/PackStoreArt.h"
#include "Tools/Pack/PackUiDrawn.h"
#include "Tools/Pack/Tests/PackUiTestFiles.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The art decoded to ARGB 8888, rows top first; empty when the file is no one-level DXT1 texture.
std::vector<uint32_t> PackUiTestDecodeArt(const std::vector<uint8_t>& file, Coord2u* dims) {
    unsigned format = 0, levels = 0;
    if (!ImgAtexProbe(file.data(), (uint32_t)file.size(), &format, dims, &levels)) return {};
    if (format != GR_FORMAT_DXT1 || levels != 1) return {};
    void** blocks = ImgMemAlloc(GR_FORMAT_DXT1, *dims, 1, nullptr);
    ImgAtexRead(file.data(), (uint32_t)file.size(), format, *dims, 1, blocks, nullptr);
    void** pixels = ImgMemAlloc(GR_FORMAT_ARGB_8888, *dims, 1, nullptr);
    ImgBltConvert(pixels, nullptr, GR_FORMAT_ARGB_8888, nullptr, blocks, nullptr, GR_FORMAT_DXT1, nullptr,
                  *dims, 1, 0, nullptr);
    const uint32_t* argb = (const uint32_t*)pixels[0];
    std::vector<uint32_t> result(argb, argb + (size_t)dims->x * dims->y);
    MemFree(pixels);
    MemFree(blocks);
    return result;
}

// The text tables, and the table images of the placeholder and of the demo content.
void ReadTextsAndTableImages(std::map<unsigned, PackTextTable>* tables, TArray<uint8_t>* placeholder,
                             TArray<uint8_t>* image) {
    std::string reason;
    ASSERT_TRUE(PackTextTablesRead(PACK_TEXT_TABLES, tables, &reason)) << reason;
    ConstImageWritePlaceholder(placeholder);
    PackUiConstImage(image);
}

} // namespace

TEST(PackUi, TheFontRowsLoadAndTakeEverySlotOnceWhileTheOtherTablesKeepTheirPlaceholderRows) {
    TArray<uint8_t> image;
    PackUiConstImage(&image);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    const std::vector<PackUiFontRow> rows = PackUiFontRows();
    ASSERT_EQ(rows.size(), CONST_FONTS);
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> slots;
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        SCOPED_TRACE(i);
        const ConstFont& font = *ConstFontGetData(i);
        // What the interface's start-up takes: a height, a slot of its own, each range's file or none.
        EXPECT_NE(font.secondSize, 0u);
        EXPECT_EQ(font.secondSize, rows[i].height);
        EXPECT_EQ(font.size, rows[i].width);
        EXPECT_TRUE(slots.insert({font.family, font.variant, font.style}).second);
        for (unsigned r = 0; r < CONST_FONT_RANGES; ++r) {
            if (r >= PACK_UI_GLYPH_RANGES) {
                EXPECT_EQ(font.files[r], nullptr) << r;
                continue;
            }
            ASSERT_NE(font.files[r], nullptr) << r;
            EXPECT_EQ(std::u16string(font.files[r]), ExeTestIdPath(rows[i].files[r])) << r;
        }
    }
    // Family 0, the one every other language falls back to, has every variant and style.
    for (uint32_t variant = 0; variant < 5; ++variant)
        for (uint32_t style = 0; style < 8; ++style) EXPECT_EQ(slots.count({0u, variant, style}), 1u);

    // Only the font chunk, the starter outfits, the colour lists, the licence rows, the text files, the skill
    // figures, the names, the books and the guild emblems differ: the placeholder image with them put in is the fixture
    // image.
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    HRiff fixture = RiffOpen(0, image.Count(), image.Ptr());
    HRiff rebuilt = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    const uint32_t fontChunk = CONST_CHUNK_TEXT + 2;
    unsigned bytes = 0;
    const uint8_t* fonts = (const uint8_t*)RiffChunkLock(fixture, fontChunk, &bytes);
    ASSERT_NE(fonts, nullptr);
    RiffChunkWriteLock(rebuilt, fontChunk)->Add(fonts, bytes);
    RiffChunkWriteUnlock(rebuilt, fontChunk);
    RiffChunkUnlock(fixture, fontChunk);
    PackCharStarterRows(rebuilt);
    PackCharColourRows(rebuilt);
    PackCharLayoutRows(rebuilt);
    PackUiEulaRows(rebuilt);
    PackTextFileRows(rebuilt);
    PackSkillRows(rebuilt);
    PackNameRows(rebuilt);
    PackBookRows(rebuilt);
    PackGuildEmblemRows(rebuilt);
    PackGuildCapeRows(rebuilt);
    TArray<uint8_t> merged;
    RiffWrite(rebuilt, &merged);
    HandleClose(rebuilt);
    HandleClose(fixture);
    EXPECT_EQ(std::vector<uint8_t>(merged.Ptr(), merged.Term()),
              std::vector<uint8_t>(image.Ptr(), image.Term()));
    EXPECT_NE(std::vector<uint8_t>(placeholder.Ptr(), placeholder.Term()),
              std::vector<uint8_t>(image.Ptr(), image.Term()));

    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
}

// What character select's info panel and the game's headers show of the demo character: every playable
// profession and the map it enters have a name the English table gives (with the placeholder's "no text" a
// profession line read "/" and the location stayed empty); "no profession" keeps its "no text". The map has
// its own picture for its local map.
TEST(PackUi, TheProfessionsAndTheDemoMapHaveEnglishNamesAndTheMapAPicture) {
    std::map<unsigned, PackTextTable> tables;
    TArray<uint8_t> placeholder, image;
    ASSERT_NO_FATAL_FAILURE(ReadTextsAndTableImages(&tables, &placeholder, &image));
    const PackTextTable& english = tables.at(0);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    auto nameOf = [&](uint32_t textId) {
        const auto row = english.find(textId);
        return row == english.end() ? std::u16string() : row->second.text;
    };
    std::set<std::u16string> names;
    for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        SCOPED_TRACE(profession);
        const std::u16string name = nameOf(ConstCharGetProfessionName(profession));
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find(u'%'), std::u16string::npos);
        EXPECT_TRUE(names.insert(name).second) << "two professions of one name";
    }
    EXPECT_EQ(ConstCharGetProfessionName(0), CONST_NO_TEXT);
    EXPECT_EQ(nameOf(ConstMissionGetClientData(PACK_NAMES_MISSION).nameText), u"Reedwater Glade");
    // Its local map has a picture to draw (none left it black): its own, shown whole, one of the art files.
    ConstMissionClientData row = ConstMissionGetClientData(PACK_NAMES_MISSION);
    EXPECT_EQ(row.imageFileId, PACK_NAMES_MISSION_IMAGE);
    EXPECT_EQ(row.flags & PACK_NAMES_MISSION_REVEALED, PACK_NAMES_MISSION_REVEALED);
    // Two players fit in its party, in the window and on the search page.
    EXPECT_EQ(row.partyMax, PACK_NAMES_MISSION_PARTY);
    EXPECT_EQ(row.partyMax2, PACK_NAMES_MISSION_PARTY);
    EXPECT_TRUE(std::any_of(PackUiArtFiles().begin(), PackUiArtFiles().end(),
                            [](const PackUiArt& art) { return art.fileId == PACK_NAMES_MISSION_IMAGE; }));
    // Nothing else of the map changes: it is still loaded and placed as the placeholder row says.
    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
    const ConstMissionClientData before = ConstMissionGetClientData(PACK_NAMES_MISSION);
    row.nameText = before.nameText;
    row.imageFileId = before.imageFileId;
    row.flags = before.flags;
    row.partyMax = before.partyMax;
    row.partyMax2 = before.partyMax2;
    EXPECT_EQ(memcmp(&row, &before, sizeof row), 0);
}

// What character creation's chapter cards, a campaign character's line and the unlock tooltips show: chapters
// 1 to 5 (every one but the core) have their three texts in the English table (with the placeholder's "no text" every chapter card
// stood without a caption), a name of their own each; chapter 0 keeps its "no text", and no chapter's
// missions or worlds change.
TEST(PackUi, TheChaptersHaveEnglishTextsAndKeepTheirMissions) {
    std::map<unsigned, PackTextTable> tables;
    TArray<uint8_t> placeholder, image;
    ASSERT_NO_FATAL_FAILURE(ReadTextsAndTableImages(&tables, &placeholder, &image));
    const PackTextTable& english = tables.at(0);
    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
    std::vector<ConstMissionChapterData> before;
    for (unsigned chapter = 0; chapter < CHAPTERS; ++chapter) before.push_back(ConstMissionGetChapterData(chapter));
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));

    uint32_t (*const texts[3])(unsigned) = {ConstChapterGetText1, ConstChapterGetText2, ConstChapterGetText3};
    std::set<std::u16string> seen;
    for (unsigned chapter = 0; chapter < CHAPTERS; ++chapter)
        for (unsigned t = 0; t < 3; ++t) {
            SCOPED_TRACE("chapter " + std::to_string(chapter) + ", text " + std::to_string(t + 1));
            const uint32_t id = texts[t](chapter);
            if (chapter == 0) {
                EXPECT_EQ(id, CONST_NO_TEXT);
                continue;
            }
            const auto row = english.find(id);
            ASSERT_NE(row, english.end()) << id;
            EXPECT_FALSE(row->second.text.empty());
            EXPECT_EQ(row->second.text.find(u'%'), std::u16string::npos);
            EXPECT_TRUE(seen.insert(row->second.text).second) << "two texts of one wording";
        }
    for (unsigned chapter = 0; chapter < CHAPTERS; ++chapter)
        EXPECT_EQ(memcmp(&ConstMissionGetChapterData(chapter), &before[chapter], sizeof(ConstMissionChapterData)), 0)
            << "chapter " << chapter;
    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
}

// The local run's bar uses its skills only with figures: each fixture skill keeps what the store and lists
// show (chapter, profession, flags, class, name) and gains a type, a recharge and a duration or upkeep; every
// other row stays the placeholder's but for the icon that a skill the local run shows names.
TEST(PackUi, TheFixtureSkillsGainTheirFiguresAndKeepTheirNames) {
    TArray<uint8_t> placeholder, image;
    ConstImageWritePlaceholder(&placeholder);
    PackUiConstImage(&image);
    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
    std::vector<ConstSkillData> before(SKILLS);
    for (unsigned skill = 0; skill < SKILLS; ++skill) before[skill] = *ConstSkillGetData(skill);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));

    std::set<unsigned> figured = {PACK_SKILL_MISSION, PACK_SKILL_SPELL};
    for (unsigned skill = CONST_SKILL_FIXTURE_FIRST; skill <= CONST_SKILL_FIXTURE_LAST; ++skill)
        figured.insert(skill);
    for (unsigned skill = 0; skill < SKILLS; ++skill) {
        SCOPED_TRACE(skill);
        const ConstSkillData& row = *ConstSkillGetData(skill);
        // Every skill the local run shows names its icon; a skill without figures changes in nothing else.
        EXPECT_EQ(row.iconFileId,
                  PackSkillIconFile(skill) ? PackSkillIconFile(skill) : before[skill].iconFileId);
        if (!figured.count(skill)) {
            ConstSkillData withoutIcon = row;
            withoutIcon.iconFileId = before[skill].iconFileId;
            EXPECT_EQ(memcmp(&withoutIcon, &before[skill], sizeof row), 0);
            continue;
        }
        EXPECT_NE(row.type, 0u);
        EXPECT_EQ(row.skillId, skill);
        EXPECT_EQ(row.nameText, before[skill].nameText);
        if (skill >= CONST_SKILL_FIXTURE_FIRST && skill <= CONST_SKILL_FIXTURE_LAST) {
            EXPECT_EQ(row.chapter, before[skill].chapter);
            EXPECT_EQ(row.profession, before[skill].profession);
            EXPECT_EQ(row.flags, before[skill].flags);
            EXPECT_EQ(row.skillClass, before[skill].skillClass);
        }
        const bool upkeep = row.duration0 == CONST_SKILL_UPKEEP;
        EXPECT_EQ(upkeep, skill == PACK_SKILL_UPKEEP);
        if (skill != PACK_SKILL_MISSION) EXPECT_NE(row.recharge, 0u);
        if (row.type == 14) EXPECT_NE(row.attackCompat, 0u); // an attack's card names its kind by it
    }
    EXPECT_EQ(ConstSkillGetData(PACK_SKILL_SPELL)->targetKind, 5u);

    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
}

// The local run's character (primary 1, secondary 2) raises only its professions' attributes: the fixture's
// first attributes belong to professions 1, 2 and 3 (the first its primary's own, which a secondary lacks),
// every other attribute keeps its placeholder row.
TEST(PackUi, TheFixtureAttributesBelongToTheLocalCharactersProfessions) {
    TArray<uint8_t> placeholder, image;
    ConstImageWritePlaceholder(&placeholder);
    PackUiConstImage(&image);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    const unsigned professions[PACK_SKILL_ATTRIBS] = {1, 1, 2, 2, 3, 3};
    for (unsigned attribute = 0; attribute < CONST_ATTRIBS; ++attribute) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(ConstAttribGetProfession(attribute), attribute < PACK_SKILL_ATTRIBS ? professions[attribute] : 0u);
        EXPECT_EQ(ConstAttribIsPrimary(attribute), attribute == 0 ? 1u : 0u);
        EXPECT_EQ(ConstAttribGetNameText(attribute), CONST_NO_TEXT);
    }
    unsigned cursor = 0;
    std::set<unsigned> secondary;
    for (unsigned attribute; (attribute = ConstAttribEnumProfession(2, &cursor)) < CONST_ATTRIBS;)
        secondary.insert(attribute);
    EXPECT_EQ(secondary, (std::set<unsigned>{2, 3}));

    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
}

// A glyph file made for another cell or range than the row's would draw cut or shifted glyphs, or be refused.
TEST(PackUi, EveryGlyphFileARowNamesHasTheRowsCellAndTheRangesCharacters) {
    const ConstFontRange* ranges = ConstFontGetRanges();
    std::map<uint32_t, PackUiGlyphFile> glyphFiles;
    for (const PackUiGlyphFile& file : PackUiGlyphFiles())
        EXPECT_TRUE(glyphFiles.insert({file.fileId, file}).second) << file.fileId;
    std::set<uint32_t> named;
    for (const PackUiFontRow& row : PackUiFontRows()) {
        for (unsigned r = 0; r < PACK_UI_GLYPH_RANGES; ++r) {
            SCOPED_TRACE(testing::Message() << "family " << row.family << " variant " << row.variant
                                            << " style " << row.style << " range " << r);
            const auto found = glyphFiles.find(row.files[r]);
            ASSERT_NE(found, glyphFiles.end());
            named.insert(row.files[r]);
            const PackUiGlyphFile& file = found->second;
            EXPECT_EQ(file.width, row.width);
            EXPECT_EQ(file.height, row.height);
            EXPECT_EQ(file.first, ranges[r].first);
            EXPECT_EQ(file.term, ranges[r].last);
        }
    }
    EXPECT_EQ(named.size(), glyphFiles.size()) << "a glyph file no row names";
    // A variant is a step up: each style's cell grows with the variant.
    const std::vector<PackUiFontRow> rows = PackUiFontRows();
    for (const PackUiFontRow& row : rows) {
        for (const PackUiFontRow& lower : rows) {
            if (lower.family == row.family && lower.style == row.style && lower.variant + 1 == row.variant) {
                EXPECT_GT(row.height, lower.height) << row.style << " " << row.variant;
            }
        }
    }
}

TEST(PackUi, TheStartupFilesAreEveryGlyphFileArtAndTextOnce) {
    const std::vector<PackUiFile>& files = PackUiTestFiles();
    ASSERT_FALSE(files.empty());
    std::vector<uint32_t> made, expected = {PACK_UI_FORM_FILE,         PACK_UI_TUNING_FILE,
                                            PACK_UI_EULA_ENGLISH,      PACK_UI_EULA_FRENCH,
                                            PACK_UI_EULA_ITALIAN,      PACK_UI_SOUND_CATEGORY_FILE,
                                            PACK_UI_SOUND_REVERB_FILE, PACK_UI_AMBIENCE_SOUND,
                                            PACK_UI_CLICK_SOUND,       PACK_UI_APPEAR_SOUND,
                                            PACK_UI_LEAVE_SOUND,       PACK_UI_MUSIC_SOUND,
                                            PACK_UI_HIGHLIGHT_SOUND,   PACK_UI_SELECT_SOUND,
                                            PACK_UI_SLIDE_SOUND,       PACK_UI_TYPE_SOUND};
    for (const PackUiFile& file : files) {
        made.push_back(file.fileId);
        EXPECT_FALSE(file.bytes.empty()) << file.fileId;
    }
    for (const PackUiGlyphFile& file : PackUiGlyphFiles()) expected.push_back(file.fileId);
    for (const PackUiArt& art : PackUiArtFiles()) expected.push_back(art.fileId);
    for (const PackUiDrawnFile& art : PackUiDrawnArt()) expected.push_back(art.fileId);
    for (const PackUiDrawnFile& art : PackStoreArt()) expected.push_back(art.fileId);
    for (const PackRoadArtDesc& art : PackRoadArtDescs()) expected.push_back(art.fileId);
    expected.push_back(PACK_ROAD_ENVIRONMENT_CUBE);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected); // ascending, each once
    // The ids the interface reads them by.
    for (uint32_t id : {96337u, 192402u, 382125u, 31522u, 198581u, 198583u, 205419u, 205425u, 205435u,
                        205441u, 382133u, 382134u})
        EXPECT_TRUE(std::binary_search(made.begin(), made.end(), id)) << id;
}

TEST(PackUi, EveryArtFileIsSolidInItsFilesColours) {
    for (const PackUiArt& art : PackUiArtFiles()) {
        SCOPED_TRACE(art.fileId);
        const PackUiFile* file = PackUiTestFind(art.fileId);
        ASSERT_NE(file, nullptr);
        Coord2u dims = {};
        const std::vector<uint32_t> argb = PackUiTestDecodeArt(file->bytes, &dims);
        ASSERT_FALSE(argb.empty());
        EXPECT_EQ(dims.x, art.width);
        EXPECT_EQ(dims.y, art.height);
        const uint32_t cellWidth = art.cellWidth ? art.cellWidth : art.width;
        const uint32_t cellHeight = art.cellHeight ? art.cellHeight : art.height;
        const uint32_t columns = art.width / cellWidth, rows = art.height / cellHeight;
        std::set<uint32_t> colours;
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x) {
                // Pixels past the last whole cell of a row or column take that cell's colour.
                const unsigned cell =
                    std::min(y / cellHeight, rows - 1) * columns + std::min(x / cellWidth, columns - 1);
                colours.insert(argb[(size_t)y * dims.x + x]);
                ASSERT_EQ(argb[(size_t)y * dims.x + x], PackFlatArtColor(art.fileId, cell)) << x << ", " << y;
            }
        EXPECT_EQ(colours.size(), (size_t)columns * rows);
        const bool inlineImage = art.fileId == PACK_UI_INLINE_IMAGE_FILE;
        // Image lists whose images must be told apart (the check box's states, the title bar's boxes) have a
        // colour a cell; a bar file has one.
        EXPECT_EQ(colours.size() == 1, columns * rows == 1) << "one colour a bar file";
        if (inlineImage) {
            EXPECT_EQ(std::make_pair(cellWidth, cellHeight), std::make_pair(16u, 16u));
        }
    }
}

// A picture of bars that share a window tells which art it shows: the stat and action bars with the rate
// arrows, and the tinted bar with them, never show two files in one colour.
TEST(PackUi, TheArtOfBarsShownTogetherIsToldApartByColour) {
    std::vector<uint32_t> statAndAction = {31522}, tinted = {31522, 198581, 198582, 198583};
    for (uint32_t id = 205419; id <= 205441; ++id) statAndAction.push_back(id);
    statAndAction.push_back(382133);
    statAndAction.push_back(382134);
    for (const std::vector<uint32_t>* group : {&statAndAction, &tinted}) {
        std::map<uint32_t, uint32_t> fileOfColour;
        for (uint32_t id : *group) {
            ASSERT_NE(PackUiTestFind(id), nullptr) << id;
            const auto taken = fileOfColour.insert({PackFlatArtColor(id, 0), id});
            EXPECT_TRUE(taken.second) << id << " looks like " << taken.first->second;
        }
    }
}

class PackUiTextTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("PackUiTest"));
        for (uint32_t id : {PACK_UI_FORM_FILE, PACK_UI_TUNING_FILE}) {
            const PackUiFile* file = PackUiTestFind(id);
            ASSERT_NE(file, nullptr);
            PackWriteArchiveFile(nullptr, id, file->bytes);
        }
    }
    void TearDown() override { m_scratch.Close(); }

    CExeScratchArchive m_scratch;
};

// The form file as the frame toolkit's reader takes it from its archive path: one form a section, "SCREEN"
// giving the design size (two values of "DefSize").
TEST_F(PackUiTextTest, TheFormFileHoldsTheScreenFormWithItsDesignSize) {
    HProfile profile = ProfileCreate();
    ASSERT_EQ(ProfileLoad(profile, ExeTestIdPath(PACK_UI_FORM_FILE).c_str()), 1);
    std::vector<std::u16string> forms;
    HProfSectionEnum sections = ProfSectionEnumCreate(profile);
    while (const wchar* form = ProfSectionEnumNext(sections)) forms.push_back(form);
    HandleClose(sections);
    const std::vector<std::u16string> expected = {
        u"SCREEN",    u"UiRoot",     u"UiPregame",         u"UiCharSelect", u"CharCreate-PvpPvm",
        u"CharCreate-StateChapterSelection", u"CharCreate-StateProfession", u"CharCreate-StateSex",
        u"CharCreate-StateAppearance", u"CharCreate-StateBody", u"CharCreate-StateName",
        u"CharCreate-Profession",
        u"CharCreate-Doll", u"CharCreate-CameraHelp", u"CharCreate-ItemColorGroup",
        u"CharCreate-ItemColorGroupNoHelmColor", u"CharCreate-ItemColorPickHead", u"CharCreate-ItemColorPick",
        u"CharCreate-ItemColorNoHelmColor", u"UiOptions", u"ActFrLogin",
        u"Motd",      u"ActDlgEula", u"ActCtlChangeEmail", u"ActDlgLogin",  u"ActCtlLogin",
        u"GmView",    u"GmView-Party", u"GmView-Dialog", u"GmView-Trade-Prompt", u"GmView-Trade", u"GmGoldEdit", u"GmGoldSplit",
        u"GmItemSplit", u"GuildInviteEdit", u"GuildInviteEdit-NoGold", u"Inventory-Equipment", u"GmView-Dye", u"Inventory-Bags",
        u"Inventory-EquipSet", u"Inventory-Aux",
        u"Attributes-ListItem", u"GmView-Vendor", u"VnBuy", u"VnBuy-Item", u"VnBuy-Item-Detail",
        u"VnQuantity", u"VnSell", u"VnSell-Item", u"VnSell-Item-Detail", u"VnPlayerInventory", u"VnLearnSkill",
        u"GmView-Vendor-Big", u"VnTradeBuy", u"VnTradeBuy-Item", u"VnTradeBuy-Item-Detail", u"VnTradeSell",
        u"VnTradeSell-Item", u"VnTradeSell-Item-NonStackable", u"VnTradeSell-Item-Detail",
        u"VnGuildTabard-Empty", u"VnGuildTabard-Full", u"VnGuildTabardColor", u"VnGuldTabardPattern",
        u"VnGuildTabardEmblem", u"VnGuildFaction", u"VnGuildFaction-Prompt", u"VnGuildAddService",
        u"VnGuildService-Item", u"VnGuildService-Detail", u"VnGuildRegister", u"VnGuildRegister-Editor",
        u"ActEdit-Base", u"ActEdit-TypeDefault", u"ActEdit-TypeSablecoin", u"ActEdit-TypePlatformNative",
        u"ActEdit-TypeVantrel", u"ActEditWeb",
        u"ActCreate-Base", u"ActCreate-CreateLogin", u"ActCrEmail"};
    EXPECT_EQ(forms, expected);
    EXPECT_EQ(ProfileGetValueCount(profile, u"SCREEN", u"DefSize"), 2u);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"SCREEN", u"DefSize", 0, 0), 1280u);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"SCREEN", u"DefSize", 0, 1), 800u);
    // Without these the interface's root and game frame stay of no size and nothing under them is drawn.
    const wchar* const stretched[][2] = {{u"SCREEN", u"Root"}, {u"UiRoot", u"Game"}};
    for (const auto& entry : stretched) {
        SCOPED_TRACE(std::string(entry[1], entry[1] + 4));
        EXPECT_EQ(ProfileGetValueCount(profile, entry[0], entry[1]), 5u);
        EXPECT_EQ(ProfileGetUnsigned(profile, entry[0], entry[1], 0, 2), 1280u);
        EXPECT_EQ(ProfileGetUnsigned(profile, entry[0], entry[1], 0, 3), 800u);
    }
    HandleClose(profile);
}

// The game view's HUD windows, each where a default window placement leaves it to the form: inside the
// design screen, none covering another, so the scene shows between them. A window missing here would be
// stretched over the whole view.
TEST_F(PackUiTextTest, TheGameViewFormPlacesEveryHudWindowInsideTheScreenApart) {
    HProfile profile = ProfileCreate();
    ASSERT_EQ(ProfileLoad(profile, ExeTestIdPath(PACK_UI_FORM_FILE).c_str()), 1);
    // Each window with the form that places it: the view's own, or the party window's, applied when it opens.
    const wchar* const windows[][2] = {
        {u"GmView", u"Compass"},      {u"GmView", u"WeaponBar"},     {u"GmView", u"SkillUpkeep"},
        {u"GmView", u"SkillWarmup"},  {u"GmView", u"StatHealth"},    {u"GmView", u"StatEnergy"},
        {u"GmView", u"SkillBar"},     {u"GmView", u"LevelProgress"}, {u"GmView", u"Target"},
        {u"GmView", u"BtnTrade"},
        {u"GmView", u"MissionProgress"}, {u"GmView", u"TaskTracker"}, {u"GmView", u"Chat"},
        {u"GmView", u"StClock"},      {u"GmView", u"Effects"},       {u"GmView", u"SkillMonitor"},
        {u"GmView", u"StartMenuBar"}, {u"GmView-Party", u"Party"}};
    struct Box {
        std::string name;
        unsigned x, y, w, h;
    };
    std::vector<Box> boxes;
    for (const auto& [form, window] : windows) {
        const std::string name(window, window + StrLen(window));
        SCOPED_TRACE(name);
        ASSERT_EQ(ProfileGetValueCount(profile, form, window), 5u);
        Box box = {name};
        unsigned* fields[] = {&box.x, &box.y, &box.w, &box.h};
        for (unsigned i = 0; i < 4; ++i) *fields[i] = ProfileGetUnsigned(profile, form, window, 0, i);
        EXPECT_GT(box.w, 0u);
        EXPECT_GT(box.h, 0u);
        EXPECT_LE(box.x + box.w, 1280u);
        EXPECT_LE(box.y + box.h, 800u);
        for (const Box& other : boxes)
            EXPECT_FALSE(box.x < other.x + other.w && other.x < box.x + box.w && box.y < other.y + other.h &&
                         other.y < box.y + box.h)
                << "covers " << other.name;
        boxes.push_back(box);
    }
    HandleClose(profile);
}

// Forms that give a control its size and its parts their places: a control whose form is missing measures
// no size and is left out of its window (the trade sheet lost its gold edit so), or its parts pile up at one
// corner (the body step's colour rows lay over each other so); the trade's forms keep the sheet and the
// inventory the offer is dragged from apart.
TEST_F(PackUiTextTest, EachControlsFormPlacesEveryPartApartInsideIt) {
    HProfile profile = ProfileCreate();
    ASSERT_EQ(ProfileLoad(profile, ExeTestIdPath(PACK_UI_FORM_FILE).c_str()), 1);
    struct Case {
        const wchar* form;
        std::vector<const wchar*> parts;
    };
    const std::vector<const wchar*> colourRows = {u"HeadLabel",  u"Head",  u"TorsoLabel", u"Torso",
                                                  u"LegsLabel",  u"Legs",  u"HandsLabel", u"Hands",
                                                  u"FeetLabel",  u"Feet"};
    const Case cases[] = {
        {u"GmGoldEdit", {u"EditPlat", u"SpinPlat", u"IconPlat", u"EditGold", u"SpinGold", u"IconGold"}},
        {u"GmGoldSplit", {u"TxtPrompt", u"GoldEdit", u"BtnMax", u"BtnOk", u"BtnCancel"}},
        {u"GmItemSplit", {u"TxtPrompt", u"EditValue", u"Spinner", u"BtnMax", u"BtnOk", u"BtnCancel"}},
        {u"GmView-Trade-Prompt", {u"DlgTrade"}},
        {u"GmView-Trade", {u"DlgTrade", u"Inventory"}},
        {u"CharCreate-ItemColorGroup", colourRows},
        {u"CharCreate-ItemColorGroupNoHelmColor", colourRows},
        {u"CharCreate-ItemColorPickHead", {u"ShowHead", u"ItemIcon", u"Colors"}},
        {u"CharCreate-ItemColorPick", {u"ItemIcon", u"Colors"}},
        {u"CharCreate-ItemColorNoHelmColor", {u"ShowHead", u"ItemIcon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form, c.form + StrLen(c.form)));
        ASSERT_EQ(ProfileGetValueCount(profile, c.form, u"DefSize"), 2u);
        const unsigned width = ProfileGetUnsigned(profile, c.form, u"DefSize", 0, 0);
        const unsigned height = ProfileGetUnsigned(profile, c.form, u"DefSize", 0, 1);
        EXPECT_GT(width, 0u);
        EXPECT_GT(height, 0u);
        std::vector<std::tuple<unsigned, unsigned, unsigned, unsigned>> placed;
        for (const wchar* part : c.parts) {
            SCOPED_TRACE(std::string(part, part + StrLen(part)));
            ASSERT_EQ(ProfileGetValueCount(profile, c.form, part), 5u);
            unsigned v[4];
            for (unsigned i = 0; i < 4; ++i) v[i] = ProfileGetUnsigned(profile, c.form, part, 0, i);
            EXPECT_GT(v[2], 0u);
            EXPECT_GT(v[3], 0u);
            EXPECT_LE(v[0] + v[2], width);
            EXPECT_LE(v[1] + v[3], height);
            for (const auto& [x, y, w, h] : placed)
                EXPECT_FALSE(v[0] < x + w && x < v[0] + v[2] && v[1] < y + h && y < v[1] + v[3]) << "overlaps";
            placed.emplace_back(v[0], v[1], v[2], v[3]);
        }
    }
    HandleClose(profile);
}

// The pregame scene's download status lies over the screens the scene shows (log-in, character select,
// the play-style page) and takes the mouse over its place: where it covered one of their buttons, the first
// click on that button went to the status instead.
TEST_F(PackUiTextTest, ThePregameDownloadStatusCoversNoButtonOfTheScreensOverTheScene) {
    HProfile profile = ProfileCreate();
    ASSERT_EQ(ProfileLoad(profile, ExeTestIdPath(PACK_UI_FORM_FILE).c_str()), 1);
    auto box = [profile](const wchar* form, const wchar* control, unsigned out[4]) {
        if (ProfileGetValueCount(profile, form, control) != 5u) return false;
        for (unsigned i = 0; i < 4; ++i) out[i] = ProfileGetUnsigned(profile, form, control, 0, i);
        return true;
    };
    unsigned status[4];
    ASSERT_TRUE(box(u"UiPregame", u"DnStat", status));
    const wchar* const buttons[][2] = {
        {u"ActFrLogin", u"HideUi"},           {u"ActFrLogin", u"OptionsBtn"},
        {u"UiCharSelect", u"Logout"},         {u"UiCharSelect", u"EditAcct"},
        {u"UiCharSelect", u"CharDelete"},     {u"UiCharSelect", u"CharRename"},
        {u"UiCharSelect", u"StatusOverride"}, {u"UiCharSelect", u"CharCreate"},
        {u"UiCharSelect", u"Play"},           {u"CharCreate-PvpPvm", u"Back"},
        {u"CharCreate-PvpPvm", u"Next"},
    };
    for (const auto& entry : buttons) {
        SCOPED_TRACE(std::string(entry[1], entry[1] + StrLen(entry[1])));
        unsigned b[4];
        ASSERT_TRUE(box(entry[0], entry[1], b));
        EXPECT_FALSE(status[0] < b[0] + b[2] && b[0] < status[0] + status[2] && status[1] < b[1] + b[3] &&
                     b[1] < status[1] + status[3]);
    }
    HandleClose(profile);
}

// The tuning reader takes its keys from the unnamed section, value by value; a key spelt otherwise, or a
// swipe key without exactly five values, would leave the reader's default in silence.
TEST_F(PackUiTextTest, TheTuningFileGivesEveryKeyOfTheTuningReaderInTheUnnamedSection) {
    HProfile profile = ProfileCreate();
    ASSERT_EQ(ProfileLoad(profile, ExeTestIdPath(PACK_UI_TUNING_FILE).c_str()), 1);
    const std::map<std::u16string, unsigned> keys = {
        {u"GamepadAutorunCancelAngle", 1}, {u"GamepadCursorAccelerationTime", 1},
        {u"GamepadCursorMaxSnapArea", 1},  {u"GamepadCursorDiameter", 1},
        {u"GamepadCursorOverlaySize", 1},  {u"GamepadCursorSpeeds", 3},
        {u"GamepadCursorXDeadzone", 1},    {u"GamepadCursorYDeadzone", 1},
        {u"GamepadFlickThreshold", 1},     {u"GamepadFlickTimeout", 1},
        {u"TouchSynthMouseDeltaScale", 1}, {u"GameViewTapHoldTime", 1},
        {u"GameViewTapDragDistance", 1},   {u"GameViewSwipeZoneUnitConfig", 5},
        {u"CtlViewSwipeUnitConfig", 5},
    };
    std::map<std::u16string, unsigned> found;
    HProfKeyEnum keyEnum = ProfKeyEnumCreate(profile, u"");
    while (const wchar* key = ProfKeyEnumNext(keyEnum)) found[key] = ProfileGetValueCount(profile, u"", key);
    HandleClose(keyEnum);
    EXPECT_EQ(found, keys);
    // Numbers the reader can take.
    EXPECT_EQ(ProfileGetFloat(profile, u"", u"GamepadCursorSpeeds", -1, 1), 1.0f);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"", u"GamepadCursorDiameter", 0, 0), 40u);
    EXPECT_EQ(ProfileGetFloat(profile, u"", u"GameViewSwipeZoneUnitConfig", -1, 4), 1.0f);
    HandleClose(profile);
}
