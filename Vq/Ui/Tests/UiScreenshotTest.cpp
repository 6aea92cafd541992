// UiScreenshotTest.cpp: the screenshot's number choice over names, its path in a temporary user folder (the
// pattern, the folder made when missing, refusals), and a whole shot on the harness's device: what the
// preparation raises, the JPEG and the "bmp" bitmap written under the chosen number, the chat notices, and
// every setting put back.
#include "Vq/Ui/UiScreenshot.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Param/Param.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlPlacement.h"
#include "Engine/Text/Text.h"

#include <jpeglib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One set of file names in the folder and the number the next shot must get. An expected 0 means
// that no number from 1 to 999 is free.
struct NumberCase {
    const char* name;
    std::vector<std::u16string> files;
    unsigned expected;
};

// Names for every number from first to last, both included. Adding 1000 and dropping the first
// digit pads to three places: 7 becomes 1007 and then 007. This holds up to 999.
std::vector<std::u16string> ShotNames(unsigned first, unsigned last, const char16_t* ext) {
    std::vector<std::u16string> names;
    for (unsigned n = first; n <= last; ++n) {
        char16_t name[16];
        const std::string digits = std::to_string(1000 + n).substr(1);
        std::u16string text = u"vq" + std::u16string(digits.begin(), digits.end()) + ext;
        std::copy(text.begin(), text.end() + 1, name);
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST(UiScreenshotChooseNumber, Cases) {
    std::vector<std::u16string> allButFive = ShotNames(1, 999, u".jpg");
    // The list starts at number 1, so index 4 is the name with 005.
    allButFive.erase(allButFive.begin() + 4);
    // Two rules meet here. Normally the result is the largest number plus one, counting both
    // extensions: 7 and 123 give 124. Once 999 is present it becomes the lowest free number from
    // 1, so 999, 1 and 2 give 3. The odd names show how digits are read: vq5042 counts as 042 and
    // gives 43, and vq1a2 stops at 1 and gives 2.
    const NumberCase cases[] = {
        {"empty folder", {}, 1},
        {"after the largest of both kinds", {u"vq007.jpg", u"vq123.bmp"}, 124},
        {"999 taken: the lowest free from 1", {u"vq999.jpg", u"vq001.jpg", u"vq002.bmp"}, 3},
        {"999 alone", {u"vq999.jpg"}, 1},
        {"letters read as 0", {u"vqabc.jpg"}, 1},
        {"digits as far as they go", {u"vq1a2.jpg"}, 2},
        {"the last three before the extension", {u"vq5042.jpg"}, 43},
        {"too short a name", {u"12.jpg", u"a.b"}, 1},
        {"upper case", {u"VQ010.JPG"}, 11},
        {"000 to 998 taken", ShotNames(0, 998, u".jpg"), 999},
        {"every number taken", ShotNames(1, 999, u".bmp"), 0},
        {"only 5 free", allButFive, 5},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const wchar*> names;
        // These pointers refer to the strings of the case itself, which outlive the call.
        for (const std::u16string& file : c.files) names.push_back(file.c_str());
        names.push_back(nullptr); // a missing name is skipped
        EXPECT_EQ(UiScreenshotChooseNumber(names.data(), (unsigned)names.size()), c.expected);
    }
}

namespace {

// Gives each test its own temporary user folder and a 64 x 48 back buffer, and collects the chat
// lines that tell the player how a shot went.
class UiScreenshotTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        // The process number and the test's name keep runs side by side out of each other's
        // folders. Whatever an earlier run left under the same name is removed first, since old
        // shots would change the number chosen.
        m_folder = std::filesystem::temp_directory_path() /
                   ("UiScreenshotTest-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        const std::string narrow = m_folder.string();
        // Widens character by character, which suits a plain ASCII path; Saved does the same, so
        // the expected notices match.
        m_folderWide.assign(narrow.begin(), narrow.end());
        UiScreenshotTestSetUserDataPath(m_folderWide.c_str());
        ParamResetForTest();
        GrDeviceSetCurrent(m_device);
        // A small back buffer in the windowed mode, as the capture reads it.
        InContext([] {
            GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, 10, 64);
            GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, 11, 48);
        });
        m_chat = Create();
        FrameSubscribeMsg(m_chat, UI_MSG_CHAT_LINE);
        On(m_chat, UI_MSG_CHAT_LINE, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const UiMsgChatLine* line = (const UiMsgChatLine*)msg;
            // Keeps the line's type and the code of its first character, as in "10:" followed by a
            // number. The full text goes into m_texts for comparison with the expected notice.
            m_lines.push_back(std::to_string(line->commType) + ":" + std::to_string(line->text[0]));
            m_texts.push_back(line->text);
            return 0;
        });
        Pass(0);
    }
    void TearDown() override {
        UiScreenshotTestSetUserDataPath(nullptr);
        ParamResetForTest();
        FrameInputTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }
    // Only the name matters when a number is chosen, so one character of content will do. Screens
    // is made here if no shot has made it yet.
    void Touch(const char* name) {
        std::filesystem::create_directories(m_folder / "Screens");
        std::ofstream(m_folder / "Screens" / name) << "x";
    }
    // The file name the next shot would get, or an empty string when the path is refused. It
    // writes no shot, so asking twice without a new file gives the same name.
    std::string MadeName() {
        wchar path[MAX_PATH];
        unsigned made = 0;
        InContext([&] { made = UiScreenshotMakePath(MAX_PATH, path); });
        if (!made) return "";
        const std::u16string wide(PathFindFileName(path));
        return std::string(wide.begin(), wide.end());
    }
    // Builds the expected notice from the same text entry with the file's path filled in, so the
    // tests do not depend on its wording.
    std::u16string Saved(const std::filesystem::path& file) {
        std::u16string text;
        const std::string shown = file.string();
        const std::u16string wide(shown.begin(), shown.end());
        InContext([&] { text = TextFormat(UI_SCREENSHOT_TEXT_SAVED, TEXT_PARAM_STR1, wide.c_str()); });
        return text;
    }
    std::u16string Failed() {
        std::u16string text;
        InContext([&] { text = TextGet(UI_SCREENSHOT_TEXT_FAILED); });
        return text;
    }

    std::filesystem::path m_folder;
    std::u16string m_folderWide;
    uint32_t m_chat = 0;
    std::vector<std::string> m_lines;
    std::vector<std::u16string> m_texts;
};

// The settings a shot changes, as one record.
struct ShotSettings {
    unsigned reflections, terrain;
    uint32_t shadows, lodFullscreen, lodWindowed;
    unsigned interfaceShown, cursorShown;
    bool impostorsHeld;
    // Compares every field, so one setting left changed is enough to fail a test.
    bool operator==(const ShotSettings&) const = default;
};

// Metric 13 is read for full screen and for windowed mode separately, because a shot changes it in
// both and has to put both back.
ShotSettings ReadSettings() {
    return {MapGetPref(1),
            MapGetPref(2),
            AvGetPref(AV_PREF_SHADOW_QUALITY),
            GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, 13),
            GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, 13),
            FrameIsInterfaceShown(),
            FrameIsCursorShown(),
            MdlImpostorsSuppressed()};
}

// Chosen to differ from what the preparation sets: 1, 2 and 1 are raised to 3, and the two
// level-of-detail metrics 2 and 1 drop to 0. A setting that was never touched or never put back
// thus shows up.
void SetSettings() {
    MapSetPref(1, 1);
    MapSetPref(2, 2);
    AvSetPref(AV_PREF_SHADOW_QUALITY, 1);
    GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, 13, 2);
    GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, 13, 1);
}

// Width and height of a JPEG file, decoded whole.
bool DecodeJpeg(const std::filesystem::path& file, unsigned* width, unsigned* height) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also yields no bytes, so this covers a missing shot as well as
    // an empty one.
    if (bytes.empty()) return false;
    jpeg_decompress_struct info = {};
    jpeg_error_mgr errors;
    // The library's standard handler ends the process on a fatal decoding error, so false comes
    // back only for missing or empty files and for a header that is not accepted.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    std::vector<unsigned char> row(info.output_width * info.output_components);
    // Every row has to be read, although only the size is wanted: the library treats finishing
    // before the last row as an error.
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    *width = info.output_width;
    *height = info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

TEST_F(UiScreenshotTest, ThePathTakesTheNextNumberOfTheFilesThePatternFinds) {
    // Screens is made when missing.
    EXPECT_EQ(MadeName(), "vq001.jpg");
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "Screens"));
    // vq12.jpg and vq1234.jpg do not match the pattern; read, the second would give 235.
    for (const char* name : {"vq007.jpg", "vq123.bmp", "vq12.jpg", "vq1234.jpg", "vqabc.jpg"}) Touch(name);
    // The bitmap's 123 counts for the next JPEG too, which gives 124; vqabc matches the pattern
    // but reads as 0.
    EXPECT_EQ(MadeName(), "vq124.jpg");
    Touch("vq999.jpg");
    // With 999 taken the choice turns to the lowest free number. That is 1, and 2 once vq001.jpg
    // exists as well.
    EXPECT_EQ(MadeName(), "vq001.jpg");
    Touch("vq001.jpg");
    EXPECT_EQ(MadeName(), "vq002.jpg");
}

TEST_F(UiScreenshotTest, ThePathIsRefusedWithoutAFolderOrRoom) {
    // An empty user-data path would put Screens into the current folder.
    UiScreenshotTestSetUserDataPath(u"");
    EXPECT_EQ(MadeName(), "");
    // A path that would be cut to fit.
    const std::u16string deep = m_folderWide + u"/" + std::u16string(240, u'd');
    UiScreenshotTestSetUserDataPath(deep.c_str());
    EXPECT_EQ(MadeName(), "");
    // A file where the folder should be.
    UiScreenshotTestSetUserDataPath(m_folderWide.c_str());
    std::ofstream(m_folder / "Screens") << "x";
    EXPECT_EQ(MadeName(), "");
    wchar path[MAX_PATH];
    // Twelve characters cannot hold the folder and the name, and the function returns 0 instead of
    // a shortened path.
    InContext([&] { EXPECT_EQ(UiScreenshotMakePath(12, path), 0u); });
}

TEST_F(UiScreenshotTest, AShotRaisesTheDetailWritesTheJpegAndPutsEverythingBack) {
    InContext(SetSettings);
    ShotSettings before;
    InContext([&] { before = ReadSettings(); });
    uint32_t width = 0, height = 0;
    InContext([&] {
        width = GrDeviceGetMetric(nullptr, 10);
        height = GrDeviceGetMetric(nullptr, 11);
    });
    ASSERT_EQ(width, 64u);
    ASSERT_EQ(height, 48u);

    InContext([] { UiScreenshotPrepare(0); });
    ShotSettings raised;
    InContext([&] { raised = ReadSettings(); });
    // In field order: reflections, terrain and shadows at 3, level of detail 0 in both modes,
    // interface and cursor hidden, impostors held back.
    EXPECT_EQ(raised, (ShotSettings{3, 3, 3, 0, 0, 0, 0, true}));
    EXPECT_EQ(UiScreenshotIsWaiting(), 1u);
    // A second press while prepared does nothing: one restore puts everything back.
    InContext([] { UiScreenshotPrepare(0); });
    // A frame passes between preparing and writing, so the picture is taken with the raised
    // settings in force.
    Pass();
    InContext([] { UiScreenshotWrite(); });
    EXPECT_EQ(UiScreenshotIsWaiting(), 0u);
    ShotSettings after;
    InContext([&] { after = ReadSettings(); });
    EXPECT_EQ(after, before);

    const std::filesystem::path jpeg = m_folder / "Screens" / "vq001.jpg";
    unsigned decodedWidth = 0, decodedHeight = 0;
    ASSERT_TRUE(DecodeJpeg(jpeg, &decodedWidth, &decodedHeight));
    EXPECT_EQ(decodedWidth, width);
    EXPECT_EQ(decodedHeight, height);
    ASSERT_EQ(m_texts.size(), 1u);
    // Type 10 is the chat line type the notice is sent with; the rest of the entry is the code of
    // its first character.
    EXPECT_EQ(m_lines[0].substr(0, 3), "10:");
    EXPECT_EQ(m_texts[0], Saved(jpeg));
}

TEST_F(UiScreenshotTest, KeepingTheInterfaceLeavesItShownAndAHighShadowQualityStays) {
    InContext([] { AvSetPref(AV_PREF_SHADOW_QUALITY, 4); });
    // An argument of 1 keeps the interface on screen, where 0 hides it.
    InContext([] { UiScreenshotPrepare(1); });
    EXPECT_EQ(FrameIsInterfaceShown(), 1u);
    // The preparation only lifts the shadow quality to at least 3; a 4 already set must not be
    // lowered.
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u);
    InContext([] { UiScreenshotWrite(); });
    EXPECT_EQ(FrameIsInterfaceShown(), 1u);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u);
}

TEST_F(UiScreenshotTest, TheBmpOptionWritesTheBitmapUnderTheNumberChosenForTheJpeg) {
    Touch("vq005.jpg");
    ParamSetFlag(PARAM_BMP, 1);
    InContext([] {
        UiScreenshotPrepare(0);
        UiScreenshotWrite();
    });
    const std::filesystem::path bitmap = m_folder / "Screens" / "vq006.bmp";
    // The number after 5 is used for the bitmap alone, and no JPEG is left beside it.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "Screens" / "vq006.jpg"));
    const std::string narrow = bitmap.string();
    const std::u16string wide(narrow.begin(), narrow.end());
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    // Loading the bitmap back checks that it is a readable picture of the back buffer's size, and
    // not merely that a file exists.
    InContext(
        [&] { ASSERT_EQ(GrImageLoadFromFile(wide.c_str(), &bits, &palette, &format, &dims, &levels), 1u); });
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 48u);
    GrImageFree(bits);
    ASSERT_EQ(m_texts.size(), 1u);
    EXPECT_EQ(m_texts[0], Saved(bitmap));
}

TEST_F(UiScreenshotTest, NoPathShowsTheFailureNoticeAndStillPutsEverythingBack) {
    InContext(SetSettings);
    ShotSettings before;
    InContext([&] { before = ReadSettings(); });
    UiScreenshotTestSetUserDataPath(u"");
    InContext([] {
        UiScreenshotPrepare(0);
        UiScreenshotWrite();
    });
    ShotSettings after;
    InContext([&] { after = ReadSettings(); });
    EXPECT_EQ(after, before);
    // Exactly one notice, the failure text. The settings come back all the same, so putting them
    // back must not depend on a path having been made.
    EXPECT_EQ(m_texts, (std::vector<std::u16string>{Failed()}));
}

TEST_F(UiScreenshotTest, WriteWithoutPreparationAsserts) {
    // The pattern is looked for in what the dying process prints, so it relies on the assertion's
    // text containing s_waitComplete. The call runs in a child process and leaves this one as it
    // was.
    EXPECT_DEATH(InContext([] { UiScreenshotWrite(); }), "s_waitComplete");
}

TEST_F(UiScreenshotTest, ControlCharactersOfTheFolderNameStayOutOfTheChatLine) {
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, \x01b would be the single character 0x1B.
    const std::filesystem::path odd = m_folder / "a\x01"
                                                 "b";
    const std::string narrow = odd.string();
    const std::u16string wide(narrow.begin(), narrow.end());
    UiScreenshotTestSetUserDataPath(wide.c_str());
    InContext([] {
        UiScreenshotPrepare(0);
        UiScreenshotWrite();
    });
    EXPECT_TRUE(std::filesystem::exists(odd / "Screens" / "vq001.jpg"));
    ASSERT_EQ(m_texts.size(), 1u);
    // The file itself lies in the folder with the control character, while the notice shows that
    // folder as ab.
    EXPECT_EQ(m_texts[0], Saved(m_folder / "ab" / "Screens" / "vq001.jpg"));
}

TEST_F(UiScreenshotTest, AJpegThatCannotBeSavedFallsBackToTheBitmap) {
    // A folder named like the next shot: not listed as a shot, and no file can be written there.
    std::filesystem::create_directories(m_folder / "Screens" / "vq001.jpg");
    InContext([] {
        UiScreenshotPrepare(0);
        UiScreenshotWrite();
    });
    // The fallback keeps the number chosen for the JPEG, so the bitmap is vq001.bmp, and the
    // player gets one notice naming the file that was really written.
    const std::filesystem::path bitmap = m_folder / "Screens" / "vq001.bmp";
    EXPECT_TRUE(std::filesystem::is_regular_file(bitmap));
    EXPECT_EQ(m_texts, (std::vector<std::u16string>{Saved(bitmap)}));
}
