// BkPageTest.cpp: the art sets, the two halves of a spread and the table-of-contents halves over a scripted
// item module: pictures, paper, the take-out, insert and book-action buttons, the empty page, the contents
// entries and an empty half's cover or text.
#include "Vq/Ui/Game/Book/BkPage.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkToc.h"
#include "Vq/Ui/Game/Book/Tests/BkTestWorld.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t PG_BOOK_ITEM = 11, PG_PAGE_ITEM = 21;
// Kind A is shared by pages 1 to 3 and the one carried page item, kind B is given to page 4. A
// missing page of kind A can therefore be filled from the bag, and one of kind B cannot.
constexpr uint32_t PG_KIND_A = 700, PG_KIND_B = 701;

// Each test opens one scripted book and then builds single halves next to the book window, as
// children of the same parent. The halves take their page data from the open book, so OpenBook
// comes before Half. A test that edits m_world.books afterwards has to reopen the book before it
// builds the next half.
class BkPageTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        // Pages: 1 present with a picture that comes out, 2 present without a picture and fixed, 3 missing and
        // carried, 4 missing and not carried; then nine more.
        BkBookRecord book = BkTestWorld::Book(2, 0, 13, {PG_KIND_A, PG_KIND_A, PG_KIND_A, PG_KIND_B},
                                              {BK_PAGE_FLAG_REMOVABLE, 0, 0, 0}, {5000});
        // The book helper is not given these flags, so they are set on the record before it is
        // copied into the world. Without the action flag the left half would have no action button
        // to check.
        book.flags = BK_BOOK_FLAG_ACTION;
        m_world.books[2] = book;
        // Bit n - 1 of the mask stands for page n, so 0b0011 makes pages 1 and 2 present and
        // leaves pages 3 and up missing.
        m_world.Carry(PG_BOOK_ITEM, {2, 0b0011, 0});
        m_world.Carry(PG_PAGE_ITEM, {BK_BOOK_NONE, 0, PG_KIND_A});
        m_parent = Box(0, 0, 0, 1024, 768);
    }
    // Destroying the parent takes the book window with it, along with halves a test left standing.
    // It happens before the base class takes down the frame system they live in.
    void TearDown() override {
        InContext([&] { FrameDestroy(m_parent); });
        FrameRenderTest::TearDown();
    }
    // Opens the book by the same message the game view would send, with the record {item, sound};
    // sound 0 keeps the opening silent. The record is a local array, so it is only valid during
    // the send.
    void OpenBook() {
        InContext([&] {
            m_window = FrameCreate(m_parent, 0x20, 10, BkMainProc, 0, u"Book");
            const uint32_t record[2] = {PG_BOOK_ITEM, 0};
            FrameSendMsg(m_window, BK_MSG_OPEN, (uintptr_t)record, nullptr);
        });
    }
    // A half of proc beside the open book, showing page.
    uint32_t Half(FrameProc proc, uint32_t page) {
        uint32_t half = 0;
        InContext([&] {
            // Every half gets child code 20, so the loops below destroy one before they create the
            // next. The size is set before the page is shown.
            half = FrameCreate(m_parent, 0, 20, proc, 0, nullptr);
            FrameSetRect(half, {0, 0}, {256, 450});
            FrameSendMsg(half, BK_PAGE_MSG_SHOW, page, nullptr);
        });
        return half;
    }
    bool Shown(uint32_t frame, uint32_t code) {
        bool shown = false;
        InContext([&] { shown = FrameIsVisible(FrameGetChild(frame, code)) != 0; });
        return shown;
    }
    bool Enabled(uint32_t frame, uint32_t code) {
        bool enabled = false;
        InContext([&] { enabled = FrameIsEnabled(FrameGetChild(frame, code)) != 0; });
        return enabled;
    }
    void Destroy(uint32_t frame) {
        InContext([&] { FrameDestroy(frame); });
    }

    BkTestWorld m_world;
    // Declared after m_world because it is built from its address; members are destroyed in
    // reverse order, so the scope ends while the world still exists.
    BkTestWorldScope m_scope{&m_world};
    uint32_t m_parent = 0, m_window = 0;
};

// Walks through three sets in a row to show that loading one drops the files of the previous one
// that it does not use itself. File 6 belongs to both the cipher and the book set and has to be
// loaded after either; file 7 belongs to neither.
TEST_F(BkPageTest, ArtSetsReplaceEachOther) {
    InContext([&] {
        BkArtLoad(BK_ART_SET_CIPHER);
        for (unsigned file : {0u, 1u, 2u, 6u}) EXPECT_TRUE(BkArtIsLoaded(file)) << file;
        EXPECT_FALSE(BkArtIsLoaded(BK_ART_LEFT_PLAIN));
        BkArtLoad(BK_ART_SET_BOOK);
        for (unsigned file : {0u, 1u, 2u, 7u}) EXPECT_FALSE(BkArtIsLoaded(file)) << file;
        for (unsigned file : {3u, 4u, 5u, 6u, 8u, 9u, 10u}) EXPECT_TRUE(BkArtIsLoaded(file)) << file;
        // The tray set uses none of the art files, so loading it empties the table, and the
        // BkArtFree that follows runs with no file left loaded.
        BkArtLoad(BK_ART_SET_TRAY);
        for (unsigned file = 0; file < BK_ART_FILES; ++file) EXPECT_FALSE(BkArtIsLoaded(file)) << file;
        BkArtFree();
        EXPECT_FALSE(BkArtIsLoaded(BK_ART_RIGHT));
    });
}

TEST_F(BkPageTest, TheLeftHalfShowsThePictureAndTheButtonsThePageAllows) {
    OpenBook();
    struct Case {
        const char* what;
        uint32_t page;
        uint32_t map;
        bool picture, takeOut, actionEnabled;
    };
    // The take-out button needs a page that is both present and removable, which only page 1 is.
    // The action button depends on the map and not on the page: it stays visible throughout, is
    // disabled on map 1, and is enabled on map 0 even for the missing page 3.
    const Case cases[] = {
        {"present with a picture, removable, in an outpost", 1, 0, true, true, true},
        {"present without a picture, fixed, in an explorable area", 2, 1, false, false, false},
        {"missing", 3, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The map is set before the half is created, so that the half finds it when it works out
        // its buttons.
        m_world.map = c.map;
        const uint32_t half = Half(BkLeftPageProc, c.page);
        EXPECT_EQ(Shown(half, BK_LEFT_CHILD_PICTURE), c.picture);
        EXPECT_EQ(Shown(half, BK_LEFT_CHILD_TAKE_OUT), c.takeOut);
        EXPECT_TRUE(Shown(half, BK_LEFT_CHILD_ACTION));
        EXPECT_EQ(Enabled(half, BK_LEFT_CHILD_ACTION), c.actionEnabled);
        Destroy(half);
    }
    // A book without the action flag has no action button.
    m_world.books[2].flags = 0;
    // The changed row only counts once the book is opened again. Sending BK_MSG_OPEN for the item
    // already open would close the window, as the toggle test in BkMainTest.cpp shows, so
    // BkMainOpen is called directly.
    InContext([&] { BkMainOpen(m_window, PG_BOOK_ITEM, false, 0); });
    const uint32_t half = Half(BkLeftPageProc, 1);
    EXPECT_FALSE(Shown(half, BK_LEFT_CHILD_ACTION));
}

TEST_F(BkPageTest, TheRightHalfOfAMissingPageOffersInsertOnlyForACarriedItem) {
    OpenBook();
    struct Case {
        const char* what;
        uint32_t page;
        bool empty, insert;
    };
    // Page 3 is of kind A, which the carried item fits; page 4 is of kind B, which it does not.
    // The empty picture and its text follow only from the page being missing, the insert button
    // and its text also need the item, and the divider appears exactly when the empty picture does
    // not.
    const Case cases[] = {
        {"present", 1, false, false},
        {"missing, its item carried", 3, true, true},
        {"missing, its item not carried", 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t half = Half(BkRightPageProc, c.page);
        EXPECT_EQ(Shown(half, BK_RIGHT_CHILD_EMPTY), c.empty);
        EXPECT_EQ(Shown(half, BK_RIGHT_CHILD_MISSING_TEXT), c.empty);
        EXPECT_EQ(Shown(half, BK_RIGHT_CHILD_INSERT), c.insert);
        EXPECT_EQ(Shown(half, BK_RIGHT_CHILD_INSERT_TEXT), c.insert);
        EXPECT_EQ(Shown(half, BK_RIGHT_CHILD_DIVIDER), !c.empty);
        EXPECT_TRUE(Shown(half, BK_RIGHT_CHILD_NUMBER));
        Destroy(half);
    }
}

TEST_F(BkPageTest, EveryHalfHasItsPageCornerButTheRightHalfOfTheLastPage) {
    OpenBook();
    uint32_t last = 0;
    // The page count includes the contents at index 0: 13 page records give a count of 14, so the
    // last page is 13.
    InContext([&] { last = BkContextGet()->bookDef.pageCount - 1; });
    // Keeps the cases apart: with last above 2, the page before the last (12 here) cannot be page
    // 1 again.
    ASSERT_GT(last, 2u);
    struct Case {
        const char* what;
        FrameProc proc;
        uint32_t page;
        bool corner;
    };
    const Case cases[] = {
        {"left, first page", BkLeftPageProc, 1, true},
        {"left, last page", BkLeftPageProc, last, true},
        {"right, first page", BkRightPageProc, 1, true},
        {"right, the page before the last", BkRightPageProc, last - 1, true},
        {"right, last page", BkRightPageProc, last, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t half = Half(c.proc, c.page);
        // The layers hold models only after a pass has drawn the half, so the pass comes before
        // they are read.
        Pass();
        InContext([&] {
            // The corner is the half's one model on layer 1; the paper is on layer 0.
            const TArray<HGrModel>* corner = LayerModels(half, 1);
            // A layer that does not exist and one without models both count as no corner.
            EXPECT_EQ(corner && corner->Count(), c.corner);
            const TArray<HGrModel>* paper = LayerModels(half, 0);
            EXPECT_TRUE(paper && paper->Count());
        });
        Destroy(half);
    }
}

TEST_F(BkPageTest, ContentsHalvesListTheirPagesOrShowTheCoverOrText) {
    OpenBook();
    // Counts entries by asking the list for the item frame of each page number from 0 to 19, which
    // covers the book's last page, 13. The id stays 0 where the list has no item for that page.
    // The empty flag starts at 1, so a list that does not answer is counted as empty.
    auto entries = [&](uint32_t toc) {
        int32_t empty = 1;
        InContext([&] { FrameSendMsg(BkTocGetList(toc), CTL_FRAMELIST_MSG_IS_EMPTY, 0, &empty); });
        unsigned count = 0;
        InContext([&] {
            for (uint32_t page = 0; page < 20; ++page) {
                uint32_t item = 0;
                FrameSendMsg(BkTocGetList(toc), CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, page, &item);
                count += item != 0;
            }
        });
        return empty ? 0u : count;
    };
    auto toc = [&](BkTocRange range) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(m_parent, 0, 20, BkTocProc, 0, nullptr);
            FrameSetRect(frame, {0, 0}, {256, 450});
            // The message carries a pointer to the lambda's own copy of the range, which lives
            // until the lambda returns.
            FrameSendMsg(frame, BK_TOC_MSG_FILL, (uintptr_t)&range, nullptr);
        });
        return frame;
    };
    // The second number of a range is one past its last page: {1, 10} lists pages 1 to 9, nine
    // entries, and {10, 14} lists pages 10 to 13, four entries.
    const uint32_t left = toc({1, 10, 0});
    EXPECT_EQ(entries(left), 9u);
    EXPECT_TRUE(Shown(left, BK_TOC_CHILD_LIST));
    EXPECT_FALSE(Shown(left, BK_TOC_CHILD_PICTURE));
    const uint32_t right = toc({10, 14, 1});
    EXPECT_EQ(entries(right), 4u);
    Destroy(right);

    struct Case {
        const char* what;
        uint32_t cover, text;
        bool picture, shownText;
    };
    // No cover is written as 0, while no text has its own value, BK_NO_TEXT.
    const Case cases[] = {
        {"neither", 0, BK_NO_TEXT, false, false},
        {"a cover", 6000, BK_NO_TEXT, true, false},
        {"a text", 0, 5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.books[2].coverFileId = c.cover;
        m_world.books[2].tocText = c.text;
        InContext([&] { BkMainOpen(m_window, PG_BOOK_ITEM, false, 0); });
        // First and end are equal, so the range holds no page and the half falls back to the cover
        // or the text.
        const uint32_t empty = toc({14, 14, 1});
        EXPECT_EQ(entries(empty), 0u);
        EXPECT_FALSE(Shown(empty, BK_TOC_CHILD_LIST));
        EXPECT_EQ(Shown(empty, BK_TOC_CHILD_PICTURE), c.picture);
        EXPECT_EQ(Shown(empty, BK_TOC_CHILD_TEXT), c.shownText);
        Destroy(empty);
    }
}

// The book's scrolled view carries the book's own bars, 16 wide.
TEST_F(BkPageTest, TheBookViewHasItsOwnScrollBar) {
    uint32_t view = 0;
    InContext([&] {
        // The view is given nothing to scroll, so the bar is there because of the always-scroll
        // style and not because the content overflows.
        view = BkViewCreateBody(m_parent, 0x20100 | CTL_VIEW_STYLE_SCROLL_ALWAYS, 30);
        FrameSetRect(view, {10, 10}, {200, 100});
    });
    // The bar gets its size during layout, so a pass runs before its geometry is read.
    Pass();
    InContext([&] {
        const uint32_t bar = FrameGetChild(view, 3);
        ASSERT_NE(bar, 0u);
        EXPECT_TRUE(FrameHasClass(bar, BkScrollBarProc));
        MathVec2 size = {};
        FrameGetGeometry(bar, nullptr, &size, nullptr, nullptr);
        EXPECT_EQ(size.x, 16);
    });
}

TEST_F(BkPageTest, ContentsEntriesShowThePagesState) {
    OpenBook();
    // Indexed by page number, so element 0 stays unused; the range {1, 5} fills elements 1 to 4.
    uint32_t entries[5] = {};
    InContext([&] {
        const uint32_t frame = FrameCreate(m_parent, 0, 20, BkTocProc, 0, nullptr);
        const BkTocRange range = {1, 5, 0};
        FrameSendMsg(frame, BK_TOC_MSG_FILL, (uintptr_t)&range, nullptr);
        for (uint32_t page = 1; page < 5; ++page)
            FrameSendMsg(BkTocGetList(frame), CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, page, &entries[page]);
    });
    // Present pages cannot be clicked; a missing page's button is enabled only while its item is carried.
    const bool enabled[5] = {false, false, false, true, false};
    for (uint32_t page = 1; page < 5; ++page) {
        SCOPED_TRACE(page);
        ASSERT_NE(entries[page], 0u);
        EXPECT_EQ(Enabled(entries[page], BK_ENTRY_CHILD_BUTTON), enabled[page]);
    }
    // The small button's images: state + 3 x row; row 5 draws nothing in any state.
    EXPECT_EQ(BkSmallButtonImage(0, BK_SMALL_ROW_PRESENT, false, false, false), 9u);
    EXPECT_EQ(BkSmallButtonImage(BK_SMALL_STATE_AUTO, BK_SMALL_ROW_INSERT, true, false, true), 13u);
    EXPECT_EQ(BkSmallButtonImage(BK_SMALL_STATE_AUTO, BK_SMALL_ROW_INSERT, false, false, false), 14u);
    // The lowest result in row 5 is 0 + 3 x 5 = 15, already past the last image, which is how the
    // row draws nothing.
    for (uint32_t state : {0u, 1u, 2u, BK_SMALL_STATE_AUTO})
        EXPECT_GE(BkSmallButtonImage(state, BK_SMALL_ROW_NONE, true, false, true), BK_SMALL_IMAGES);
}

TEST_F(BkPageTest, AGreyedPictureIsGreyedWhicheverLoaderBringsIt) {
    // A coloured picture both ways: an art file, and a model file's picture stream for the composite loader,
    // which looks for the stream in the default archive.
    constexpr uint32_t FILE_ID = 0x5F201, COLOUR = 0xFF2080E0;
    // Stream 1 of the file is used twice: its path names the picture in the test files, and the
    // same id and stream number are opened in the scratch archive.
    wchar streamPath[FILE_ID_PATH_CHARS];
    FileIdToPath(FILE_ID, 1, streamPath);
    m_files.Put(CGrTestFiles::IdPath(FILE_ID), CGrTestFiles::Image(32, 32, COLOUR));
    m_files.Put(streamPath, CGrTestFiles::Image(32, 32, COLOUR));
    CExeScratchArchive scratch;
    ASSERT_NO_FATAL_FAILURE(scratch.Open("BkPageTest"));
    HFile stream = FileOpenId(scratch.Archive(), FILE_ID, 1, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(stream, nullptr);
    // These seven bytes are no image; they only make the stream exist in the archive. The pixels
    // come from the test files under streamPath.
    FileWrite(stream, "picture", 7);
    HandleClose(stream);
    ArchiveSetDefault(scratch.Archive());
    uint32_t greyedReference = 0;
    // Greys the same picture directly through the texture calls, to get the texel a greyed picture
    // must show. The images are one flat colour, so texel (1, 1) speaks for the whole picture.
    InContext([&] {
        HGrTexture texture = GrTextureCreateFromFile(streamPath, 0x70);
        GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
        GrTextureComplete(texture);
        greyedReference = GrNullTextureTexel(texture, 1, 1);
        HandleClose(texture);
    });
    // If greying changed nothing, the greyed and coloured checks below could not tell the two
    // apart.
    EXPECT_NE(greyedReference, COLOUR);
    // The texel the picture's image draws.
    const auto shown = [&](uint32_t fromFile, uint32_t greyed) {
        uint32_t picture = 0, texel = 0;
        InContext([&] {
            picture = FrameCreate(m_parent, 0, 30, BkPictureProc, 0, nullptr);
            FrameSetRect(picture, {0, 0}, {64, 64});
            const BkPictureSet set = {fromFile, FILE_ID, 0, greyed};
            FrameSendMsg(picture, BK_PICTURE_MSG_SET, (uintptr_t)&set, nullptr);
        });
        Pass();
        Pass();
        InContext([&] {
            const CFrameContent& content = FrameFromId(FrameGetChild(picture, 0))->content;
            // Takes the texel from the first layer that has a model with a nonzero one. A picture
            // that drew nothing returns 0, which cannot equal COLOUR.
            for (unsigned layer = 0; layer < content.m_layers.Count() && !texel; ++layer)
                if (content.m_layers[layer].Count()) texel = GrNullModelTexel(content.m_layers[layer][0], 0, 1, 1);
            FrameDestroy(picture);
        });
        return texel;
    };
    // Each loader's picture greyed, then the same file in colour: greying one copy left the file alone.
    for (const uint32_t fromFile : {1u, 0u}) {
        SCOPED_TRACE(fromFile ? "an art file" : "through the composite loader");
        EXPECT_EQ(shown(fromFile, 1), greyedReference);
        EXPECT_EQ(shown(fromFile, 0), COLOUR);
    }
    // The scratch archive is a local and goes away at the end of the test, so the default must not
    // keep pointing to it. An ASSERT placed after the default is set would return past this reset
    // when it fails.
    ArchiveSetDefault(nullptr);
}

} // namespace
