// CtlTextMlTest.cpp: the marked-up text control over decoded fixture strings: anchor passages become text
// buttons (one per line) and their clicks and those of anchor images reach the parent with the anchor's
// value; a parent's filter changes what every reader sees; reported anchors are listed, never shown. The
// inline-image texture all of them share is held once and let go.
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrTexture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Runs marked-up text controls under a parent frame that records what they send it. SetUp gives
// the parent a notify handler that logs each notification, copies reported anchor lists and, when
// a test has set a filter, overwrites the text offered to it. Control and SetText then finish the
// downloads and run the frame passes, so a test reads settled results from the child frames, the
// getters and the log. Since the handler reads the filter settings while a decode runs, they must
// be set before the text. The texture test uses none of this and counts live handles instead.
struct Notified {
    uint32_t id;
    uintptr_t wparam, lparam;
};

class CtlTextMlControl : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_pack.AddStandard();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId == CTLTEXTML_NOTIFY_ANCHORS) {
                const CtlTextMlAnchorList* list = (const CtlTextMlAnchorList*)record->lparam;
                // The strings are copied out of the list, so a report can still be compared after
                // the notification has returned.
                std::vector<std::pair<int32_t, std::u16string>> anchors;
                for (unsigned i = 0; i < list->count; ++i)
                    anchors.emplace_back(list->snippets[i].anchorValue, list->snippets[i].text);
                reports.push_back(anchors);
            }
            if (record->notifyId == CTLTEXTML_NOTIFY_FILTER && filter) {
                // Here lparam points at the control's own array, so the parent answers by
                // assigning to it in place.
                TArray<wchar>* offered = (TArray<wchar>*)record->lparam;
                *offered = Array(filter);
                // Cuts off the terminator that Array added: "cut" is stored as four elements, the
                // last of them zero.
                if (unterminated) offered->Trim(offered->Count() - 1);
            }
            // Logged for every id, whatever was done above. An lparam that was a pointer is kept
            // only as a number and is not followed again.
            notified.push_back({record->notifyId, record->wparam, record->lparam});
            return 0;
        });
    }
    static TArray<wchar> Array(const char16_t* text) {
        TArray<wchar> array;
        // The + 1 copies the terminator too; without it the parent's answer would count as
        // unterminated.
        array.Assign(text, (unsigned)std::char_traits<char16_t>::length(text) + 1);
        return array;
    }
    // A control of width w showing markup once decoded and laid out.
    uint32_t Control(const char16_t* markup, float width, uint32_t style = 0, unsigned filterOn = 0) {
        uint32_t control = 0;
        InContext([&] {
            m_pack.Register();
            control = FrameCreate(m_parent, style, 0, CtlTextMlProc, 0, nullptr);
            // Switched on before the text is set, so that the first decode already offers its text
            // to the parent.
            CtlTextMlSetFilter(control, filterOn);
            CtlTextMlSetTextImages(control, TextFormat(FIXTURE_STR1, 7, markup), 1, IMAGE_FILES);
        });
        // The width has to be in place before the passes below, because it decides where anchors
        // wrap.
        FrameSetRect(control, {0, 0}, {width, 400});
        SetText(control, nullptr);
        return control;
    }
    // Null markup keeps the text already set and only brings the control to rest, which is how
    // Control ends.
    void SetText(uint32_t control, const char16_t* markup) {
        if (markup) InContext([&] { CtlTextMlSetText(control, TextFormat(FIXTURE_STR1, 7, markup)); });
        m_pack.CompleteDownloads();
        Pass();
        Pass();
    }
    // Walks the direct children in sibling order and keeps those with the given child code. In
    // these tests code 2 finds the text buttons and code 1 the anchor images.
    static std::vector<uint32_t> Children(uint32_t control, uint32_t code) {
        std::vector<uint32_t> found;
        for (uint32_t child = FrameGetRelated(control, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(control, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) == code) found.push_back(child);
        return found;
    }
    // The text models the control put into its content layer 6.
    static unsigned TextModels(uint32_t control) {
        const CFrameContent& content = FrameFromId(control)->content;
        // The layer array may be too short to have an index 6, which counts as no models.
        return content.m_layers.Count() > 6 ? content.m_layers[6].Count() : 0;
    }
    static std::u16string ButtonText(uint32_t button) {
        wchar text[64];
        CtlTextBtnGetText(button, text, 64);
        return text;
    }
    static std::u16string AnchorText(uint32_t control, int32_t value) {
        wchar text[64];
        CtlTextMlGetAnchorText(control, value, text, 64);
        return text;
    }
    static std::u16string Decoded(uint32_t control) {
        TArray<wchar> text;
        CtlTextMlGetDecodedText(control, &text);
        // The return type copies the characters before the local array goes away; the copy relies
        // on the text being terminated.
        return text.Ptr();
    }
    std::vector<uintptr_t> Anchors() const {
        std::vector<uintptr_t> values;
        for (const Notified& n : notified)
            if (n.id == CTLTEXTML_NOTIFY_ANCHOR) values.push_back(n.wparam);
        return values;
    }

    static constexpr const wchar* IMAGE_FILES[1] = {u"missing-image.dds"};
    CTextTestPack m_pack{16, 1000};
    uint32_t m_parent = 0;
    // While this is null the handler leaves the offered text as it is.
    const char16_t* filter = nullptr;
    bool unterminated = false;
    std::vector<Notified> notified;
    std::vector<std::vector<std::pair<int32_t, std::u16string>>> reports;
};

} // namespace

TEST_F(CtlTextMlControl, AWrappedAnchorBecomesOneButtonPerLineWithOneValue) {
    // Wide enough for "alpha" but not for "alpha beta", in whatever font the toolkit has.
    MathVec2 whole = {}, first = {};
    const uint32_t probe = Create(m_parent);
    FrameMeasureText(&whole, probe, u"alpha beta", ~0u, {0, 0, 1000, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0x100,
                     nullptr);
    FrameMeasureText(&first, probe, u"alpha ", ~0u, {0, 0, 1000, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0x100,
                     nullptr);
    // If the two widths were equal, no control width could lie between them and force the wrap.
    ASSERT_LT(first.x, whole.x);
    // Halfway between the two measured widths, plus 8 for the inline image: widths of 40 and 70
    // would give 63.
    const uint32_t control =
        Control(u"go <a=4 text=\"where\"><img=0 size=(8,8)>alpha beta</a> now", (first.x + whole.x) / 2 + 8);

    const std::vector<uint32_t> buttons = Children(control, 2);
    ASSERT_EQ(buttons.size(), 2u);
    const std::u16string joined = ButtonText(buttons[0]) + ButtonText(buttons[1]);
    std::u16string letters;
    // Spaces are dropped so that the check does not depend on what becomes of the one at the line
    // break.
    for (char16_t ch : joined)
        if (ch != u' ') letters += ch;
    EXPECT_EQ(letters, u"alphabeta");
    EXPECT_EQ(AnchorText(control, 4), joined);
    EXPECT_EQ(AnchorText(control, 5), u"");
    wchar param[8];
    CtlTextMlGetAnchorParamText(control, 4, param, 8);
    EXPECT_EQ(std::u16string(param), u"where");
    EXPECT_GT(FrameGetRelated(control, FRAME_REL_CHILD_FIRST, 0), 0u);

    // The button's click and the anchor image's press both reach the parent with the value.
    FrameSendMsg(buttons[1], CTLTEXTBTN_MSG_CLICK, 0, nullptr);
    const std::vector<uint32_t> images = Children(control, 1);
    ASSERT_EQ(images.size(), 1u);
    FrameNotify(images[0], 8, 0, 77);
    FrameNotify(images[0], 7, 0, 0); // a hover is no click
    // One 4 comes from the button and one from the image; a third would mean that the hover had
    // counted as a click.
    EXPECT_EQ(Anchors(), (std::vector<uintptr_t>{4, 4}));
    EXPECT_EQ(notified.back().lparam, 77u);
}

TEST_F(CtlTextMlControl, TheParentsFilteredTextIsWhatEveryReaderSees) {
    filter = u"<a=2>filtered</a>";
    const uint32_t control = Control(u"<a=1>original</a>", 600, 0, 1);
    EXPECT_EQ(Decoded(control), u"<a=2>filtered</a>");
    EXPECT_EQ(AnchorText(control, 2), u"filtered");
    EXPECT_EQ(AnchorText(control, 1), u"");
    // The parent hears 9 before 10 on every decode.
    std::vector<uint32_t> order;
    // Ids below FRAME_NOTIFY_EX are the frame system's own and would blur the order being checked.
    for (const Notified& n : notified)
        if (n.id >= FRAME_NOTIFY_EX) order.push_back(n.id);
    EXPECT_EQ(order, (std::vector<uint32_t>{CTLTEXTML_NOTIFY_FILTER, CTLTEXTML_NOTIFY_DECODED}));
    TArray<wchar> coded;
    CtlTextMlGetCodedText(control, &coded);
    EXPECT_GT(coded.Count(), 1u);

    // A parent that leaves no terminated text keeps the decoded one.
    unterminated = true;
    filter = u"cut";
    SetText(control, u"<a=3>kept</a>");
    EXPECT_EQ(Decoded(control), u"<a=3>kept</a>");
    EXPECT_EQ(AnchorText(control, 3), u"kept");
}

TEST_F(CtlTextMlControl, ReportedAnchorsAreListedAfterEachDecodeAndNeverShown) {
    const uint32_t control =
        Control(u"x<a=3>link</a>y<a=5 text=t>far</a>", 600, CTLTEXTML_STYLE_REPORT_ANCHORS);
    EXPECT_TRUE(Children(control, 2).empty());
    ASSERT_EQ(reports.size(), 1u);
    // Anchors come in text order, and the second gives its visible "far", not its text parameter
    // "t".
    EXPECT_EQ(reports[0], (std::vector<std::pair<int32_t, std::u16string>>{{3, u"link"}, {5, u"far"}}));
    EXPECT_GT(TextModels(control), 0u); // "x" and "y"
    SetText(control, u"<a=6>again</a>");
    ASSERT_EQ(reports.size(), 2u);
    // The new report holds only the new anchor, so nothing is carried over from the earlier
    // decode.
    EXPECT_EQ(reports[1], (std::vector<std::pair<int32_t, std::u16string>>{{6, u"again"}}));
    EXPECT_TRUE(Children(control, 2).empty());
    EXPECT_EQ(TextModels(control), 0u); // nothing but an anchor: nothing drawn
}

TEST_F(CtlTextMlControl, MeasuresWhatItShows) {
    const uint32_t empty = FrameCreate(m_parent, 0, 0, CtlTextMlProc, 0, nullptr);
    // Starts at ones so that the zeros below must have been written by the measuring.
    MathVec2 none = {1, 1};
    FrameMeasure(&none, empty, {600, 400});
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    const uint32_t control = Control(u"one<br>two", 600);
    MathVec2 size = {};
    FrameMeasure(&size, control, {600, 400});
    MathVec2 one = {};
    FrameMeasureText(&one, control, u"one", ~0u, {0, 0, 600, 400}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_GE(size.x, one.x);
    // Two lines come to about twice the height of one, so 1.5 tells them from a single line
    // without fixing the line spacing.
    EXPECT_GT(size.y, 1.5f * one.y); // two lines
}

using CtlTextMlImageTexture = FrameTest;

TEST_F(CtlTextMlImageTexture, HoldsOneReferenceOnTheTextureLastGivenWithItsCells) {
    const unsigned before = HandleGetLiveCount();
    HGrTexture a = GrTextureCreateFromFile(u"a.tga", 48);
    HGrTexture b = GrTextureCreateFromFile(u"b.tga", 48);
    // Taken with both test handles open, so anything above it is a reference the module holds.
    const unsigned base = HandleGetLiveCount();
    struct Step {
        const char* name;
        const char16_t* file;
        unsigned cellWidth, cellHeight;
        HGrTexture expected;
        unsigned held; // references the module holds
    };
    // The steps share one module-wide texture, so each starts from what the one before left and
    // their order matters.
    const Step steps[] = {
        {"a file", u"a.tga", 16, 16, a, 1},
        {"the same file again: the old reference goes", u"a.tga", 16, 16, a, 1},
        {"another file and cells", u"b.tga", 32, 8, b, 1},
        {"released: no cells kept either", nullptr, 32, 8, nullptr, 0},
        {"released twice", nullptr, 0, 0, nullptr, 0},
        {"a file after none", u"a.tga", 24, 12, a, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        CtlTextMlSetImageTexture(step.file, step.cellWidth, step.cellHeight);
        // Values no step uses, so a getter that left them untouched would fail in the released
        // steps too.
        unsigned width = 99, height = 99;
        HGrTexture kept = CtlTextMlGetImageTexture(&width, &height);
        EXPECT_EQ(HandleGetLiveCount(), base + step.held);
        if (step.expected) {
            ASSERT_NE(kept, nullptr);
            // The module's handle is a reference of its own, so sameness is judged by the id of
            // the underlying texture.
            EXPECT_EQ(GrTextureGetDdiId(kept), GrTextureGetDdiId(step.expected))
                << "shared by its file's name";
            EXPECT_EQ(width, step.cellWidth);
            EXPECT_EQ(height, step.cellHeight);
        } else {
            EXPECT_EQ(kept, nullptr);
            EXPECT_EQ(width, 0u);
            EXPECT_EQ(height, 0u);
        }
    }
    // The last step leaves a texture held; unless it is released here, the final count would be
    // one too high.
    CtlTextMlSetImageTexture(nullptr, 0, 0);
    HandleClose(a);
    HandleClose(b);
    EXPECT_EQ(HandleGetLiveCount(), before);
}
