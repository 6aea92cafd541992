// DlgDevCaptureTest.cpp: the text-style viewer drawn headless by the GL ES 3 back end: with a string file for
// its sample text and the built-in font standing in for every glyph file, each of the 15 styles' samples
// shows the style's own colour.
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Ui/Dialog/DlgDev.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/UiInitLocal.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/TextLocal.h"
#include "Tools/Pack/Pack.h"

#include "Base/Rtl/Exe/File.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr uint32_t DEV_CAPTURE_STRINGS = 399990; // the string file, clear of the art's ids
constexpr unsigned DEV_CAPTURE_STRINGS_PER_FILE = 64;
constexpr unsigned DEV_CAPTURE_SAMPLE_TEXT = 41;
constexpr float DEV_CAPTURE_TOLERANCE = 8;
constexpr float DEV_CAPTURE_LEAST_SHARE = 0.6f;
constexpr float DEV_CAPTURE_MOST_SHARE = 1.1f;
constexpr uint32_t DEV_CAPTURE_NO_STYLES_COLOUR = 0x00FF00; // no style is green

class DlgDevCapture : public UiCaptureFixture {
protected:
    void TearDown() override {
        if (m_strings) HandleClose(m_strings);
        TextContextReset();
        UiCaptureFixture::TearDown();
    }
    // English strings: the literal text and a sample line of wide letters.
    void AddStrings() {
        std::vector<PackString> strings(DEV_CAPTURE_STRINGS_PER_FILE);
        strings[8] = {u"%str1%"};
        strings[DEV_CAPTURE_SAMPLE_TEXT] = {u"MMMMMMMMMMMMMMMM"};
        PackWriteArchiveFile(m_archive.Archive(), DEV_CAPTURE_STRINGS, PackStringFile(strings));
        // Held open and locked once, so that the text cache finds it resident.
        m_strings = FileOpenId(m_archive.Archive(), DEV_CAPTURE_STRINGS, 0, FILE_OPEN_READ, nullptr);
        ASSERT_NE(m_strings, nullptr);
        unsigned bytes = 0;
        FileUnlock(m_strings, FileLock(m_strings, &bytes));
        TextContextReset();
        TextSetDownloadFunc([](uint32_t) {}, DEV_CAPTURE_STRINGS_PER_FILE);
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(DEV_CAPTURE_STRINGS, path);
        const wchar* paths[] = {path};
        TextSetLanguageFiles(LANGUAGE_ENGLISH, 1, paths);
        TextSetLanguage(LANGUAGE_ENGLISH);
    }
    // Draws until the decoded texts have arrived.
    GlPicture Settle() {
        GlPicture picture;
        for (unsigned i = 0; i < 6; ++i) {
            TextUpdate(128);
            picture = Draw();
        }
        return picture;
    }
    // How far toward colour (RGB) the text inside rect (root units) goes: the largest share a of a pixel that
    // reads base + a x (colour - base) within the tolerance on every channel, the base being the body behind
    // the text (the rect's commonest pixel) or black (a shadow under the glyph). The glyphs' edges are
    // blended, so a pixel of the whole colour is rare.
    static float ShareOfColour(const GlPicture& picture, const MathRect& rect, uint32_t colour) {
        MathVec2 root;
        FrameGetRootSize(&root);
        const float scale = (float)picture.width / root.x;
        const int x0 = std::max(0, (int)(rect.x0 * scale)), x1 = std::min((int)picture.width, (int)(rect.x1 * scale));
        const int y0 = std::max(0, (int)picture.height - (int)(rect.y1 * scale));
        const int y1 = std::min((int)picture.height, (int)picture.height - (int)(rect.y0 * scale));
        std::map<uint32_t, unsigned> counts;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = picture.At((unsigned)x, (unsigned)y);
                ++counts[(uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]];
            }
        uint32_t body = 0;
        unsigned most = 0;
        for (const auto& [c, n] : counts)
            if (n > most) body = c, most = n;
        float best = 0;
        for (const uint32_t base : {body, 0u}) {
            float b[3], d[3], length = 0;
            for (unsigned c = 0; c < 3; ++c) {
                b[c] = (float)(base >> (16 - 8 * c) & 0xFF);
                d[c] = (float)(colour >> (16 - 8 * c) & 0xFF) - b[c];
                length += d[c] * d[c];
            }
            if (length < 1) continue;
            for (const auto& [pixel, n] : counts) {
                float p[3], a = 0;
                for (unsigned c = 0; c < 3; ++c) {
                    p[c] = (float)(pixel >> (16 - 8 * c) & 0xFF);
                    a += (p[c] - b[c]) * d[c] / length;
                }
                bool onLine = true;
                for (unsigned c = 0; c < 3; ++c)
                    onLine = onLine && std::abs(p[c] - (b[c] + a * d[c])) <= DEV_CAPTURE_TOLERANCE;
                // Why the cap: a pixel past the colour is some brighter colour's, not this one's.
                if (onLine && a <= DEV_CAPTURE_MOST_SHARE) best = std::max(best, a);
            }
        }
        return best;
    }

    HFile m_strings = nullptr;
};

} // namespace

TEST_F(DlgDevCapture, TheTextStyleViewerSamplesEveryStyleInItsColour) {
    ASSERT_NO_FATAL_FAILURE(AddStrings());
    UiInitRegisterFonts();
    const uint32_t viewer = DlgDevTextOpen(0);
    FrameSetRect(viewer, {10, 10}, {460, 340});
    const uint32_t list = CtlViewGetPage(FrameGetChild(viewer, DLG_DEV_TEXT_CHILD_VIEW));
    ASSERT_NE(list, 0u);
    // One style's sample at a time at the top of the list: the others and the descriptions hidden.
    for (uint32_t code = 0; code < 2 * CONST_TEXT_STYLES + DLG_DEV_TEXT_COLOURS; ++code)
        CtlFrameListShowItem(list, code, 0);
    for (unsigned style = 0; style < CONST_TEXT_STYLES; ++style) {
        SCOPED_TRACE(style);
        CtlFrameListShowItem(list, 2 * style, 1);
        const GlPicture picture = Settle();
        if (style == 0) {
            EXPECT_FALSE(picture.SavePng("DlgDevTextCapture").empty());
        }
        const ConstTxtStyle& s = *ConstTxtStyleGetData(style);
        const uint32_t colour = (s.red & 0xFF) << 16 | (s.green & 0xFF) << 8 | (s.blue & 0xFF);
        const MathRect rect = UiCaptureFrameRect(CtlFrameListGetItemFrameId(list, 2 * style));
        EXPECT_GT(rect.x1 - rect.x0, 0);
        EXPECT_GE(ShareOfColour(picture, rect, colour), DEV_CAPTURE_LEAST_SHARE) << "colour 0x" << std::hex << colour;
        EXPECT_LT(ShareOfColour(picture, rect, DEV_CAPTURE_NO_STYLES_COLOUR), DEV_CAPTURE_LEAST_SHARE);
        CtlFrameListShowItem(list, 2 * style, 0);
    }
}
