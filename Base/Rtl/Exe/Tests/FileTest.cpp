// FileTest.cpp: the file front end: archive file ids as paths, files opened by path or by id in the
// default archive and the added ones, text from locked content, deleting by path, error codes, handles,
// and the misuse that is fatal.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Tests/ExeFileTestSupport.h"

#include <string>

namespace {

// The helpers turn a file into a string and back, so that a test compares contents or error codes
// in one line. ReadPath and ReadId open for reading, copy through ReadAll and close again. A test
// has to close the handles it opened itself, since the teardown of the base fixture expects no
// open file to be left.
class FileTest : public ExeFileFixture {
protected:
    // A failed open is reported here without ending the test and yields null, so callers that
    // depend on the archive assert on the handle as well.
    HArchive Archive(const std::string& name, unsigned flags = FILE_OPEN_READ | FILE_OPEN_WRITE) {
        // The value 99 shows that a successful open really stores 0 and does not leave the
        // variable untouched.
        unsigned error = 99;
        HArchive archive = ArchiveOpen(Path(name).c_str(), flags, &error, nullptr);
        EXPECT_EQ(error, 0u);
        return archive;
    }
    // The assertion ends only this helper, not the test calling it, so a failed open also shows up
    // later as unexpected content.
    static void WriteId(HArchive archive, uint32_t id, unsigned stream, const std::string& text) {
        HFile file = FileOpenId(archive, id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, text.data(), (unsigned)text.size());
        HandleClose(file);
    }
    // The content of a file opened for reading, or "<code>" when it does not open.
    static std::string ReadAll(HFile file) {
        unsigned bytes = 0;
        const char* data = (const char*)FileLock(file, &bytes);
        // The text is built from the reported length, because content may hold zeros or lack a
        // terminator, and it is copied before the unlock, after which the pointer must not be
        // used. The file stays open; closing it is left to the caller.
        std::string text(data, bytes);
        FileUnlock(file, data);
        return text;
    }
    static std::string ReadPath(const wchar* path) {
        unsigned error = 0;
        HFile file = FileOpen(path, FILE_OPEN_READ, &error);
        // A missing file gives "<2>", so one string comparison checks both the failure and its
        // code. An open that failed without storing a code would give "<0>".
        if (!file) return "<" + std::to_string(error) + ">";
        std::string text = ReadAll(file);
        HandleClose(file);
        return text;
    }
    // A null archive stands for the default archive and, as this is a read, the added ones; a
    // named archive is searched alone.
    static std::string ReadId(HArchive archive, uint32_t id, unsigned stream = 0) {
        unsigned error = 0;
        HFile file = FileOpenId(archive, id, stream, FILE_OPEN_READ, &error);
        if (!file) return "<" + std::to_string(error) + ">";
        std::string text = ReadAll(file);
        HandleClose(file);
        return text;
    }
};

} // namespace

// The id less one is written in base 65280, low digit first, each digit raised by 0x100 so that no
// unit falls below it. For 381477, 381476 is 5 * 65280 + 55076, and 55076 is 0xD724, which gives
// the units 0xD824 and 0x0105. A stream other than 0 adds a third unit, 0x100 plus its number. The
// cases run in both directions.
TEST(FileIds, PathsOfFileIds) {
    struct IdCase {
        uint32_t id;
        unsigned stream;
        std::u16string path;
    };
    const IdCase cases[] = {
        {1, 0, u"\u0100\u0100"},
        {3, 0, u"\u0102\u0100"},
        {65280, 0, u"\uFFFF\u0100"},
        {65281, 0, u"\u0100\u0101"},
        {381477, 0, std::u16string{(char16_t)0xD824, (char16_t)0x0105}}, // plain units, surrogates included
        {FILE_ID_MAX, 0, u"\uFFFF\uFFFF"},
        {1, 5, u"\u0100\u0100\u0105"},
        {7, 255, u"\u0106\u0100\u01FF"},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.id);
        wchar path[FILE_ID_PATH_CHARS] = {};
        FileIdToPath(c.id, c.stream, path);
        EXPECT_EQ(std::u16string(path), c.path);
        // Starting at 99 proves that the stream is stored even when it is 0, where the path has no
        // third unit.
        unsigned stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(c.path.c_str(), &stream), c.id);
        EXPECT_EQ(stream, c.stream);
    }
    wchar plain[FILE_ID_PATH_CHARS] = {};
    FileIdToPath(2, plain);
    EXPECT_EQ(std::u16string(plain), u"\u0101\u0100");

    // Anything else is a disk path.
    const std::u16string diskPaths[] = {
        u"",
        u"ab",
        u"\u0100",
        u"\u00FF\u0100",
        u"\u0100\u00FF",
        u"\u0100\u0100\u00FF",
        u"\u0100\u0100\u0105\u0100",
        u"\u0100\u0100\u0105x",
        u"Vq.dat",
    };
    // The paths fail for different reasons: too few units, a unit below 0x100 in the first, second
    // or third place, or something after the third unit. The result is then id 0, which no archive
    // file has, and the stream is set to 0 too.
    for (const std::u16string& path : diskPaths) {
        unsigned stream = 99;
        // The length is printed to tell the failing path apart.
        EXPECT_EQ(ExtractArchiveFileId(path.c_str(), &stream), 0u) << path.size();
        EXPECT_EQ(stream, 0u);
    }
}

// Two units name stream 0 of id 1 and a third unit of 0x105 names its stream 5, so the same
// content must come back by path and by id.
TEST_F(FileTest, ArchivePathsOpenIdsInTheDefaultArchive) {
    HArchive archive = Archive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    ArchiveSetDefault(archive);
    unsigned error = 99;
    HFile one = FileOpen(u"\u0100\u0100", FILE_OPEN_WRITE, &error);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(error, 0u);
    FileWrite(one, "one", 3);
    HandleClose(one);
    HFile five = FileOpen(u"\u0100\u0100\u0105", FILE_OPEN_WRITE, nullptr);
    FileWrite(five, "five", 4);
    HandleClose(five);

    EXPECT_EQ(ReadPath(u"\u0100\u0100"), "one");
    EXPECT_EQ(ReadPath(u"\u0100\u0100\u0105"), "five");
    EXPECT_EQ(ReadId(nullptr, 1, 5), "five");
    // These units name id 2, which was not written.
    EXPECT_EQ(ReadPath(u"\u0101\u0100"), "<2>");
    EXPECT_TRUE(FileExists(nullptr, u"\u0100\u0100\u0105"));
    EXPECT_FALSE(FileExists(archive, 1, 6));

    EXPECT_FALSE(FileDeleteByPath(u"\u0101\u0100", &error));
    EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_FOUND);
    // The path names stream 7, which does not exist, yet the deletion succeeds and takes the whole
    // id with it: streams 0 and 5 are both gone afterwards.
    EXPECT_TRUE(FileDeleteByPath(u"\u0100\u0100\u0107", &error)); // the stream character is ignored
    EXPECT_FALSE(FileExists(nullptr, 1, 0));
    EXPECT_FALSE(FileExists(nullptr, 1, 5));
    HandleClose(archive);
}

TEST_F(FileTest, AddedArchivesAreSearchedOnlyForReading) {
    // Both snapshots get id 8 with their own name as content, so a read tells which archive
    // answered. Id 9 then goes into the old one only.
    for (const char* name : {"old.snapshot", "new.snapshot"}) {
        HArchive snapshot = Archive(name);
        ASSERT_NE(snapshot, nullptr);
        WriteId(snapshot, 8, 0, name);
        HandleClose(snapshot);
    }
    {
        HArchive snapshot = Archive("old.snapshot");
        WriteId(snapshot, 9, 0, "only in the old");
        HandleClose(snapshot);
    }
    // The released snapshots finish their requests before they are opened again, this time for
    // shared reading.
    Settle();

    HArchive main = Archive("Vq.dat");
    HArchive older = Archive("old.snapshot", FILE_OPEN_READ | FILE_OPEN_SHARED_READ);
    HArchive newer = Archive("new.snapshot", FILE_OPEN_READ | FILE_OPEN_SHARED_READ);
    ASSERT_TRUE(main && older && newer);
    ArchiveSetDefault(main);
    ArchiveAddSource(older);
    ArchiveAddSource(newer);

    EXPECT_EQ(ReadId(nullptr, 9), "only in the old");
    EXPECT_EQ(ReadId(nullptr, 8), "new.snapshot"); // the newest added first
    EXPECT_EQ(ReadId(main, 9), "<2>");             // a named archive alone
    EXPECT_TRUE(FileExists(nullptr, 9, 0));
    EXPECT_FALSE(FileExists(main, 9, 0));
    uint32_t lowest = 0, highest = 0;
    // The range query follows the same rule as reading: with null it finds id 9 in the old
    // snapshot, while the main archive, still empty, has no range to report.
    EXPECT_TRUE(ArchiveGetIdRange(nullptr, 9, &lowest, &highest));
    EXPECT_EQ(lowest, 9u);
    EXPECT_FALSE(ArchiveGetIdRange(main, 9, &lowest, &highest));

    // Writing never looks there: the file is made in the default archive.
    unsigned error = 99;
    // Asking for write access is enough to keep the added archives out, even with read access
    // requested too. Otherwise this would open the old snapshot's id 9.
    HFile file = FileOpenId(nullptr, 9, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileIsReady(file));
    FileWrite(file, "mine", 4);
    // The written content can be locked through the same handle before the file is closed.
    EXPECT_EQ(ReadAll(file), "mine");
    HandleClose(file);
    EXPECT_EQ(ReadId(main, 9), "mine");

    // A closed archive leaves the list by itself.
    HandleClose(older);
    // This removes the copy in the main archive. If the old snapshot were still listed, the next
    // read would fall through to it and return "only in the old" instead of "<2>".
    EXPECT_TRUE(FileDelete(nullptr, 9));
    EXPECT_EQ(ReadId(nullptr, 9), "<2>");
    HandleClose(newer);
    HandleClose(main);
}

// Whatever the encoding on disk, the locked text is UTF-16 in native order, with one byte-order
// mark in front that is added when the content has none. Bytes without a mark are taken as UTF-8
// if they are valid as such, else as Windows-1252: C3 A9 is one character, but E9 announces two
// more bytes and only 80 follows, so E9 and 80 become two characters.
TEST_F(FileTest, LockedContentAsText) {
    struct TextCase {
        const char* what;
        Bytes content;
        std::u16string text; // from the byte-order mark on
    };
    const TextCase cases[] = {
        {"little-endian with its mark", {0xFF, 0xFE, 'A', 0}, u"\uFEFFA"},
        {"big-endian with its mark", {0xFE, 0xFF, 0, 'A', 0x20, 0xAC}, u"\uFEFFA\u20AC"},
        {"the mark alone, big-endian", {0xFE, 0xFF}, u"\uFEFF"},
        {"narrow text", {'a', 'b', 'c'}, u"\uFEFFabc"},
        {"empty", {}, u"\uFEFF"},
        {"one byte", {'x'}, u"\uFEFFx"},
        {"UTF-8", {'e', 0xC3, 0xA9}, u"\uFEFFe\u00E9"},
        {"Windows-1252", {'e', 0xE9, 0x80}, u"\uFEFFe\u00E9\u20AC"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes are written past the file manager, so the reader meets exactly this content,
        // odd sizes included.
        PutFileBytes("text.txt", c.content);
        HFile file = FileOpen(Path("text.txt").c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_NE(file, nullptr);
        unsigned bytes = 0;
        const wchar* text = FileLockText(file, &bytes);
        ASSERT_EQ(bytes % 2, 0u);
        // The size is in bytes and counts the mark but not the terminator: "abc" gives four units,
        // thus 8 bytes.
        EXPECT_EQ(std::u16string(text, bytes / 2), c.text);
        EXPECT_EQ(text[bytes / 2], 0); // terminated
        FileUnlock(file, text);
        HandleClose(file);
    }

    // The same from a compressed archive file.
    HArchive archive = Archive("Vq.dat");
    ArchiveSetDefault(archive);
    const std::string narrow(300, 'z');
    WriteId(archive, 3, 0, narrow);
    // This overload takes no archive and uses the default one.
    HFile file = FileOpenId(3, FILE_OPEN_READ, nullptr);
    unsigned bytes = 0;
    const wchar* text = FileLockText(file, &bytes);
    // The mark takes 2 bytes and each of the 300 narrow characters becomes 2, so 602 in all.
    EXPECT_EQ(bytes, 2u + 2 * 300);
    EXPECT_EQ(std::u16string(text, bytes / 2), u"\uFEFF" + std::u16string(300, u'z'));
    FileUnlock(file, text);
    HandleClose(file);
    HandleClose(archive);
}

TEST_F(FileTest, DiskFilesErrorCodesAndHandles) {
    unsigned error = 0;
    EXPECT_EQ(FileOpen(Path("missing.txt").c_str(), FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_FOUND);
    // A path that is too long must be told apart from a missing file, for plain files and archives
    // alike.
    const std::u16string tooLong = Path(std::string(300, 'x'));
    EXPECT_EQ(FileOpen(tooLong.c_str(), FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_BAD_PATH);
    EXPECT_EQ(ArchiveOpen(tooLong.c_str(), FILE_OPEN_READ, &error, nullptr), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_BAD_PATH);

    HFile file =
        FileOpen(Path("a.txt").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_ORDERED_REWRITE, &error);
    ASSERT_NE(file, nullptr);
    // The file did not exist, so opening it with write access made it, with empty content.
    EXPECT_EQ(ReadAll(file), "");
    FileWrite(file, "hello", 5);
    EXPECT_EQ(ReadAll(file), "hello");
    EXPECT_EQ(ExeFileAsDisk(ArchiveGetManager(file)) != nullptr, true);
    // While the handle is open, its path can neither be opened as an archive nor deleted; both
    // report a sharing error.
    EXPECT_EQ(ArchiveOpen(Path("a.txt").c_str(), FILE_OPEN_READ, &error, nullptr), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);
    EXPECT_FALSE(FileDeleteByPath(Path("a.txt").c_str(), &error));
    EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);

    // A duplicate keeps the object alive after the first handle goes.
    HFile copy = HandleCast<HFile>(HandleDuplicate(file));
    HandleClose(file);
    EXPECT_EQ(ReadAll(copy), "hello");
    EXPECT_NE(FileGetTime(copy), 0u);
    HandleClose(copy);
    Settle(); // its write may still be on its way
    // The deletion refused above succeeds now that both handles are closed and the pending
    // requests are delivered.
    EXPECT_TRUE(FileDeleteByPath(Path("a.txt").c_str(), &error));

    m_folder.WriteFile("plain.txt", "just text, no archive");
    EXPECT_EQ(ArchiveOpen(Path("plain.txt").c_str(), FILE_OPEN_READ, &error, nullptr), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_ARCHIVE);

    HArchive archive = Archive("Vq.dat");
    EXPECT_NE(ExeFileAsArchive(ArchiveGetManager(archive)), nullptr);
    WriteId(archive, 4, 0, "four");
    HFile inArchive = FileOpenId(archive, 4, 0, FILE_OPEN_READ, nullptr);
    // A file inside an archive has no time of its own here: it reports that of the archive's
    // manager.
    EXPECT_EQ(FileGetTime(inArchive), ExeFileGetTime(ArchiveGetManager(archive)));
    HandleClose(inArchive);
    HandleClose(archive);
}

TEST_F(FileTest, MisuseIsFatal) {
    // In this style the child process starts the test program anew and repeats this test up to the
    // fatal statement, so it does not fork while worker threads run. The child also starts without
    // the default archive that another test may have set, which the second case relies on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct MisuseCase {
        const char* text;
        // A plain function pointer allows no captures, so the folder is passed in as an argument.
        void (*run)(const std::u16string& folder);
    };
    const MisuseCase cases[] = {
        {"path", [](const std::u16string&) { FileOpen(nullptr, FILE_OPEN_READ, nullptr); }},
        {"archivePtr", [](const std::u16string&) { FileOpenId(1, FILE_OPEN_READ, nullptr); }},
        {"fileId",
         [](const std::u16string& folder) {
             HArchive archive = ArchiveOpen((folder + u"\\Vq.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                            nullptr, nullptr);
             // Ids start at 1, so 0 is refused even with a valid archive.
             FileOpenId(archive, 0, 0, FILE_OPEN_READ, nullptr);
         }},
        {"FILE_OPEN_READ",
         [](const std::u16string& folder) {
             HFile file = FileOpen((folder + u"\\w.txt").c_str(), FILE_OPEN_WRITE, nullptr);
             unsigned bytes = 0;
             // The file was opened for writing only, and locking its content needs read access.
             FileLock(file, &bytes);
         }},
        {"~source.m_flags",
         [](const std::u16string& folder) {
             HArchive archive = ArchiveOpen((folder + u"\\Vq.dat").c_str(), FILE_OPEN_READ, nullptr, nullptr);
             // A file cannot be opened for writing in an archive that was itself opened for
             // reading only.
             FileOpenId(archive, 1, 0, FILE_OPEN_WRITE, nullptr);
         }},
        {"!m_lockCount",
         [](const std::u16string& folder) {
             HFile file = FileOpen((folder + u"\\l.txt").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
             unsigned bytes = 0;
             FileLock(file, &bytes);
             // The lock is still held here, and closing the last handle of a locked file is the
             // misuse.
             HandleClose(file);
         }},
    };
    // The archive of the fifth case exists beforehand.
    HArchive archive = Archive("Vq.dat");
    HandleClose(archive);
    Settle();
    for (const MisuseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is a pattern looked for in the child's error output, so a death for another
        // reason does not pass. The handles the cases leave open exist only in the child.
        EXPECT_DEATH(c.run(m_folder.Wide()), c.text);
    }
}

TEST_F(FileTest, AFinalFlushWritesEverythingBeforeTheArchiveCloses) {
    HArchive archive = Archive("Flush.dat");
    ASSERT_NE(archive, nullptr);
    // With automatic flushing off, the explicit flush below gets no help from one that starts by
    // itself.
    ArchiveSetAutoFlush(archive, false);
    WriteId(archive, 3, 0, "prefs");
    EXPECT_TRUE(ArchiveFlush(archive, true));
    EXPECT_TRUE(ArchiveFlush(archive, false)); // nothing pending: nothing to start
    HandleClose(archive);
    // The archive is opened again straight after the close, with no Settle between, and must
    // already hold the stream.
    archive = Archive("Flush.dat", FILE_OPEN_READ);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(ReadId(archive, 3), "prefs");
    HandleClose(archive);
}

TEST(FileNameRec, ArchivePathsShowTheirIdDiskPathsTheSystemsForm) {
    FileNameRec rec;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(175192, path);
    FileNameRecInit(&rec, path);
    // The id is shown in hexadecimal with at least six digits: 175192 is 0x2ac58 and gets a
    // leading zero.
    EXPECT_EQ(std::u16string(rec.name), u"0x02ac58");
    FileNameRecInit(&rec, u"\\opt\\game\\Data\\Vq.ini");
    EXPECT_EQ(std::u16string(rec.name), u"/opt/game/Data/Vq.ini");
}
