// PackBookTest.cpp: the books' content as ThPack stores it: every picture the fixture's book rows name is
// among the art, at the size of the picture's form; each art file loads at its size with its cells'
// colours; the cipher book's model loads with the sequence the book plays.
#include "Tools/Pack/PackBook.h"

#include "Tools/Pack/Pack.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"
#include "Vq/Const/ConstItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Checks the books' content at three points: the rows as written and read back, the art and model
// files PackWriteBooks stores, and the files a server hands out. The fixture gives its tests a
// null graphics device and a scratch archive opened as the default, so a file written by id is
// loaded again by the same id. The committed item tables are shared by the whole process, so a
// test that commits the fixture's rows commits the placeholder rows again at its end.
class PackBookTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("PackBookTest"));
    }
    void TearDown() override {
        // Teardown reverses the set-up: models go while the archive and the device they were
        // loaded through are still open.
        ModelShutdown();
        m_scratch.Close();
        GrDeviceFixture::TearDown();
    }

    CExeScratchArchive m_scratch;
};

// Searches linearly by file id and gives null for an id that is not art, which callers assert on
// before they dereference.
const PackUiArt* PackBookFindArt(uint32_t fileId) {
    for (const PackUiArt& art : PackBookArt())
        if (art.fileId == fileId) return &art;
    return nullptr;
}

// Commits the fixture's book rows to the item tables, or the placeholder rows when fixture is false.
void PackBookCommitRows(bool fixture) {
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    const ConstTableList tables = ConstItemTables();
    const ConstTable* books = nullptr;
    // The book table is found by its chunk id, not by a fixed index, so the order of the item
    // tables does not matter here.
    for (unsigned i = 0; i < tables.count; ++i)
        if (tables.tables[i].chunkId == CONST_CHUNK_ITEM + 2) books = &tables.tables[i];
    // A fatal assertion leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_NE(books, nullptr);
    if (fixture)
        PackBookWriteRows(writer);
    else
        books->writePlaceholder(writer);
    // The reader takes the array's pointer and count as they stand, so it is made only once the
    // rows are written.
    ConstReader reader(bytes.Ptr(), bytes.Count());
    ASSERT_TRUE(books->read(reader));
    books->commit();
}

} // namespace

// Needs neither device nor archive: the rows go through the table's own write, read and commit,
// and are then compared with the art list.
TEST(PackBookRows, EveryPictureTheRowsNameIsArtOfItsFormsSize) {
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    PackBookWriteRows(writer);
    const ConstTableList tables = ConstItemTables();
    const ConstTable* books = nullptr;
    for (unsigned i = 0; i < tables.count; ++i)
        if (tables.tables[i].chunkId == CONST_CHUNK_ITEM + 2) books = &tables.tables[i];
    ASSERT_NE(books, nullptr);
    ConstReader reader(bytes.Ptr(), bytes.Count());
    ASSERT_TRUE(books->read(reader));
    books->commit();

    unsigned pictures = 0, without = 0;
    for (uint32_t book = PACK_BOOK_PAGED; book <= PACK_BOOK_LETTER; ++book) {
        const ConstItemBook* row = ConstItemGetBook(book);
        // Fatal, because the page count bounds the indexing of the row's pages and flags below.
        ASSERT_EQ(row->pageCount, PackBookPages(book));
        for (uint32_t page = 0; page < row->pageCount; ++page) {
            SCOPED_TRACE(testing::Message() << "book " << book << " page " << page);
            const uint32_t picture = row->pages[page];
            // Picture 0 means the page has none; such pages are counted so that a lost picture
            // shows in the totals.
            if (!picture) {
                ++without;
                continue;
            }
            ++pictures;
            const PackUiArt* art = PackBookFindArt(picture);
            ASSERT_NE(art, nullptr);
            // The tray shows every picture small; the other books by the page's small flag.
            const bool small = book == PACK_BOOK_TRAY || row->pageFlags[page] & ITEM_BOOK_PAGE_FLAG_SMALL;
            EXPECT_EQ(art->width, small ? PACK_BOOK_SMALL_SIDE : PACK_BOOK_LARGE_SIDE[0]);
            EXPECT_EQ(art->height, small ? PACK_BOOK_SMALL_SIDE : PACK_BOOK_LARGE_SIDE[1]);
        }
    }
    // Pages without a picture: two of the 18-page book, one of the cipher book, the letter's.
    EXPECT_EQ(without, 4u);
    // The letter's single page adds one to the three books' pages and four pages have no picture,
    // hence the 3 taken off.
    EXPECT_EQ(pictures, PACK_BOOK_PAGED_PAGES + PACK_BOOK_CIPHER_PAGES + PACK_BOOK_TRAY_PAGES - 3);
    // The cover is named by the row itself and not by a page, so the loop above has not looked at
    // it.
    const PackUiArt* cover = PackBookFindArt(ConstItemGetBook(PACK_BOOK_PAGED)->fileId);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->height, PACK_BOOK_LARGE_SIDE[1]);

    // The writer still points at this array; emptying it makes the next read start at the
    // placeholder rows instead of the fixture's.
    bytes.Trim(0);
    books->writePlaceholder(writer);
    ConstReader placeholder(bytes.Ptr(), bytes.Count());
    ASSERT_TRUE(books->read(placeholder));
    books->commit();
}

TEST_F(PackBookTest, EachArtFileLoadsAtItsSizeWithItsCellsColours) {
    std::string error;
    ASSERT_TRUE(PackWriteBooks(&error)) << error;
    // A new key starts at 0, so the post-increment below yields 0 the first time an id is met and
    // 1 for a duplicate.
    std::map<uint32_t, unsigned> seen;
    for (const PackUiArt& art : PackBookArt()) {
        SCOPED_TRACE(art.fileId);
        EXPECT_EQ(seen[art.fileId]++, 0u) << "written once";
        HGrTexture texture = GrTextureCreateFromFile(ExeTestIdPath(art.fileId).c_str(), 0);
        ASSERT_NE(texture, nullptr);
        GrTextureComplete(texture);
        // A cell side of 0 means one cell spans the whole art in that direction.
        const unsigned cellW = art.cellWidth ? art.cellWidth : art.width;
        const unsigned cellH = art.cellHeight ? art.cellHeight : art.height;
        // Division drops a partial cell: a width of 128 with cells of 21 gives 6 columns, and the
        // 2 texels left over belong to the last one.
        const unsigned columns = art.width / cellW, rows = art.height / cellH;
        // The first cell's centre, the last whole cell's, and the far corner (which takes the last cell's).
        EXPECT_EQ(GrNullTextureTexel(texture, cellW / 2, cellH / 2), PackFlatArtColor(art.fileId, 0));
        // Cells count from 0 along each row, then down: 6 columns and 1 row make the last cell 5.
        const unsigned last = columns * rows - 1;
        EXPECT_EQ(
            GrNullTextureTexel(texture, (columns - 1) * cellW + cellW / 2, (rows - 1) * cellH + cellH / 2),
            PackFlatArtColor(art.fileId, last));
        EXPECT_EQ(GrNullTextureTexel(texture, art.width - 1, art.height - 1),
                  PackFlatArtColor(art.fileId, last));
        // Coordinates start at 0, so x equal to the width is the first column outside; a texture
        // wider than the art would show a colour there.
        EXPECT_EQ(GrNullTextureTexel(texture, art.width, art.height - 1), 0u) << "nothing past the side";
        HandleClose(texture);
    }
}

TEST_F(PackBookTest, TheCipherModelLoadsWithTheSequenceTheBookPlays) {
    std::string error;
    ASSERT_TRUE(PackWriteBooks(&error)) << error;
    EXPECT_TRUE(FileExists(nullptr, PACK_BOOK_CIPHER_MODEL, 0)); // as delivered
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(ExeTestIdPath(PACK_BOOK_CIPHER_MODEL).c_str(), &origin, 0, nullptr);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    // The count starts at a value other than the expected 1, so a lookup that finds nothing cannot
    // pass.
    unsigned count = 0, first = 99;
    ModelFindSequences(model, PACK_BOOK_CIPHER_SEQUENCE, &count, &first);
    EXPECT_EQ(count, 1u);
    HandleClose(model);
}

TEST_F(PackBookTest, AFileServerServesEveryFileTheRowsNameAtItsFormsSize) {
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> served = PackBookServedFiles();
    ASSERT_FALSE(served.empty());
    // Strictly ascending ids also rule out a file served twice.
    for (size_t i = 1; i < served.size(); ++i)
        EXPECT_LT(served[i - 1].first, served[i].first) << "file-id order";
    // A client stores what it downloads under the file id, as here.
    for (const auto& [fileId, bytes] : served) PackWriteArchiveFile(nullptr, fileId, bytes);
    const auto isServed = [&](uint32_t fileId) {
        return std::any_of(served.begin(), served.end(), [&](const auto& f) { return f.first == fileId; });
    };
    // The loop over the rows covers only pictures and covers, so the model and its texture are
    // asked for here.
    EXPECT_TRUE(isServed(PACK_BOOK_CIPHER_MODEL));
    EXPECT_TRUE(isServed(PACK_BOOK_CIPHER_MODEL_TEXTURE));

    ASSERT_NO_FATAL_FAILURE(PackBookCommitRows(true));
    unsigned named = 0;
    for (uint32_t book = PACK_BOOK_PAGED; book <= PACK_BOOK_LETTER; ++book) {
        const ConstItemBook* row = ConstItemGetBook(book);
        // Runs one step past the last page for the cover: with 18 pages, steps 0 to 17 are pages
        // and step 18 is the cover.
        for (uint32_t page = 0; page <= row->pageCount; ++page) {
            // The pages' pictures, then the cover.
            const uint32_t fileId = page < row->pageCount ? row->pages[page] : row->fileId;
            if (!fileId) continue;
            SCOPED_TRACE(testing::Message() << "book " << book << " file " << fileId);
            ++named;
            ASSERT_TRUE(isServed(fileId));
            // The page test comes first so the cover's step never indexes the flags; a cover is
            // expected at the large size.
            const bool small = page < row->pageCount &&
                               (book == PACK_BOOK_TRAY || row->pageFlags[page] & ITEM_BOOK_PAGE_FLAG_SMALL);
            const unsigned width = small ? PACK_BOOK_SMALL_SIDE : PACK_BOOK_LARGE_SIDE[0];
            const unsigned height = small ? PACK_BOOK_SMALL_SIDE : PACK_BOOK_LARGE_SIDE[1];
            HGrTexture texture = GrTextureCreateFromFile(ExeTestIdPath(fileId).c_str(), 0);
            ASSERT_NE(texture, nullptr);
            GrTextureComplete(texture);
            // The far corner holding cell 0's colour shows that the picture reaches its full size
            // and is a single cell.
            EXPECT_EQ(GrNullTextureTexel(texture, width - 1, height - 1), PackFlatArtColor(fileId, 0));
            EXPECT_EQ(GrNullTextureTexel(texture, width, height - 1), 0u) << "nothing past the side";
            HandleClose(texture);
        }
    }
    // The same picture total as in the row test, plus the one cover the rows name.
    EXPECT_EQ(named, PACK_BOOK_PAGED_PAGES + PACK_BOOK_CIPHER_PAGES + PACK_BOOK_TRAY_PAGES - 3 + 1);
    ASSERT_NO_FATAL_FAILURE(PackBookCommitRows(false));
}
