// The tag reader over memory files: leading ID3v2 tags moving the file's start, ID3v1 and footer-ended
// ID3v2 tags at the end, text encodings, padding, frames the reader skips, and hostile tags.
#include "Smx/src/SmxCodecTag.h"

#include "Smx/Tests/SmxWavBytes.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxMetadata.h"
#include "Smx/src/SmxPluginFactory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace Smx;
using namespace SmxTest;

namespace {

// Only the characters go in, with no terminator, so ids and text sit in the tag exactly as a file
// would hold them.
void AddText(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}

// Four bytes of seven bits each, highest first, so no size byte has its top bit set. 1000 is 7 *
// 128 + 104 and is written as 00 00 07 68. Bits above the 28th are lost.
void AddSyncSafe(Bytes& b, uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) b.push_back(uint8_t((v >> shift) & 0x7F));
}

// A frame of major version 3 or 4 (4-byte id, 4-byte size), or 2 (3-byte id, 3-byte size).
Bytes Frame(const char* id, const Bytes& data, int major = 3, int64_t size = -1) {
    // A negative size means the true one. The parameter is 64 bits wide so that a false size of
    // 0xFFFFFFFF arrives as a positive number and is not taken for the default -1.
    const uint32_t n = size < 0 ? uint32_t(data.size()) : uint32_t(size);
    Bytes b;
    AddText(b, id);
    // Plain big-endian bytes, not the seven-bit form, whatever the version. The version 4 tag
    // below reads the same either way because its frame holds 5 bytes, and sizes under 128 look
    // alike in both forms.
    for (int shift = major == 2 ? 16 : 24; shift >= 0; shift -= 8) b.push_back(uint8_t(n >> shift));
    // Two flag bytes follow the size except in version 2, so a frame header is 10 bytes long, or 6
    // in version 2.
    if (major != 2) b.insert(b.end(), {0, 0});
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The encoding byte comes first, then the text's bytes unchanged. Nothing is converted, so a
// UTF-16 frame made here holds the same single bytes as a Latin one.
Bytes TextData(uint8_t encoding, const std::string& text) {
    Bytes b{encoding};
    AddText(b, text);
    return b;
}

// "ID3", the version, flags and the size of body (plus padding zero bytes), then body, padding and, with
// a footer, "3DI" and the same fields.
Bytes Id3v2(const Bytes& body, int major = 3, unsigned padding = 0, bool footer = false) {
    Bytes b;
    // The size leaves out the 10-byte header and the 10-byte footer, so a tag takes size + 10
    // bytes in the file, or size + 20 with a footer.
    const uint32_t size = uint32_t(body.size() + padding);
    AddText(b, "ID3");
    b.insert(b.end(), {uint8_t(major), 0, uint8_t(footer ? 0x10 : 0)});
    AddSyncSafe(b, size);
    b.insert(b.end(), body.begin(), body.end());
    b.insert(b.end(), padding, 0);
    // The footer repeats the header with its letters reversed, which lets a reader that starts at
    // the end of the file find the tag and step back over it.
    if (footer) {
        AddText(b, "3DI");
        b.insert(b.end(), {uint8_t(major), 0, 0x10});
        AddSyncSafe(b, size);
    }
    return b;
}

// A fixed-width field filled up with zeros. Text that is as long as the field or longer is cut to
// fit and leaves no terminator.
Bytes Field(const std::string& text, size_t bytes) {
    Bytes b(bytes, 0);
    memcpy(b.data(), text.data(), std::min(text.size(), bytes));
    return b;
}

// The parts add up to the fixed 128 bytes of an ID3v1 tag: 3 + 30 + 30 + 30 + 4 + 30 + 1. The
// track shares the comment's last two bytes: a zero in byte 28 says that byte 29 is a track
// number.
Bytes Id3v1(const std::string& title, const std::string& artist, uint8_t track, uint8_t genre,
            uint8_t beforeTrack = 0) {
    Bytes b;
    AddText(b, "TAG");
    for (const Bytes& f : {Field(title, 30), Field(artist, 30), Field("Album", 30), Field("1999", 4)})
        b.insert(b.end(), f.begin(), f.end());
    Bytes comment = Field("Note", 30);
    comment[28] = beforeTrack;
    comment[29] = track;
    b.insert(b.end(), comment.begin(), comment.end());
    b.push_back(genre);
    return b;
}

// Each byte has its top bit set, so the audio can't hold "ID3", "TAG" or "3DI" by chance, and its
// first byte, 0x80, shows where the audio begins.
Bytes Audio(size_t bytes) {
    Bytes b(bytes);
    for (size_t i = 0; i < bytes; ++i) b[i] = uint8_t(0x80 | i);
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Opens the tag codec over bytes in memory. The fixture owns both the codec and the file, and
// keeps the data in a member so that it outlives the open file.
struct TagFixture : testing::Test {
    PluginFactory factory;
    Codec* codec = nullptr;
    MemoryFile* file = nullptr;
    Bytes bytes;

    void TearDown() override { close(); }
    // The codec goes first because its state points at the file. Both pointers are cleared after
    // that, so open() and TearDown() can each call this whether or not anything is open.
    void close() {
        if (codec) codec->release();
        if (file) file->close(), memDelete(file, __FILE__, __LINE__);
        codec = nullptr;
        file = nullptr;
    }
    // The old file is closed before its bytes are replaced, so a test may call this in a loop. The
    // result is the codec's own: RESULT_BAD_FORMAT is the normal answer here even when tags were
    // read, and they stay in codec->tags.
    Result open(Bytes data, unsigned mode = 0) {
        close();
        bytes = std::move(data);
        EXPECT_EQ(factory.createCodec(codecTagDescription(), &codec), RESULT_OK);
        file = memNew<MemoryFile>(__FILE__, __LINE__, 0);
        EXPECT_EQ(file->open(bytes.data(), unsigned(bytes.size()), false, nullptr), RESULT_OK);
        // Only state.file is set, not the codec's fileOwner, which is why close() deletes the file
        // itself.
        codec->state.file = file;
        codec->state.fileSize = file->length;
        return codec->description.open(&codec->state, mode, nullptr);
    }
    // A codec that has no tag list counts as having 0 tags.
    int tagCount() const {
        int n = 0;
        if (codec->tags) codec->tags->getNumTags(&n, nullptr);
        return n;
    }
    // The text of the index-th tag of that name, or "<none>".
    std::string text(const char* name, int index = 0, int* dataType = nullptr, int* tagType = nullptr) {
        TagRecord r = {};
        if (!codec->tags || codec->tags->getTag(name, index, &r) != RESULT_OK) return "<none>";
        if (dataType) *dataType = r.dataType;
        if (tagType) *tagType = r.tagType;
        const char* data = static_cast<const char*>(r.data);
        // Text carries its terminators in the list; binary data is taken whole.
        return std::string(data, r.dataType == TAGDATA_BINARY ? r.dataLength : strnlen(data, r.dataLength));
    }
    unsigned start() const {
        unsigned offset = 0;
        file->getStartOffset(&offset);
        return offset;
    }
};

TEST_F(TagFixture, ALeadingTagMovesTheStartPastItself) {
    // 1,000 bytes of tag body: two frames and padding.
    const Bytes frames = Join({Frame("TIT2", TextData(0, "Door")), Frame("PRIV", {1, 2, 3})});
    // The two frames take 15 + 13 = 28 bytes, so 972 bytes of padding fill the body up to 1,000,
    // and the header makes it 1,010.
    const Bytes tag = Id3v2(frames, 3, unsigned(1000 - frames.size()));
    ASSERT_EQ(tag.size(), 1010u);
    EXPECT_EQ(open(Join({tag, Audio(500)})), RESULT_BAD_FORMAT);
    EXPECT_EQ(start(), 1010u);
    // Starts at 1 so that the 0 below must have come from tell(), which counts from the moved
    // start and not from the file's first byte.
    unsigned position = 1;
    file->tell(&position);
    EXPECT_EQ(position, 0u);
    uint8_t first = 0;
    unsigned got = 0;
    file->read(&first, 1, 1, &got);
    EXPECT_EQ(first, 0x80);   // the audio's first byte
    EXPECT_EQ(tagCount(), 2); // padding gives nothing
    int dataType = -1, tagType = -1;
    EXPECT_EQ(text("TIT2", 0, &dataType, &tagType), "Door");
    EXPECT_EQ(dataType, TAGDATA_STRING);
    EXPECT_EQ(tagType, TAGTYPE_ID3V2);
    // The length is given because the expected value is raw bytes and not text. They are the whole
    // frame data: a frame that isn't text has no encoding byte to take off.
    EXPECT_EQ(text("PRIV", 0, &dataType), std::string("\1\2\3", 3));
    EXPECT_EQ(dataType, TAGDATA_BINARY);
    EXPECT_EQ(codec->state.numSubsounds, 0);
    EXPECT_EQ(codec->type, SOUNDKIND_TAGS);
}

TEST_F(TagFixture, TextFramesByEncoding) {
    struct Case {
        Bytes data;
        int dataType;
        std::string text;
    };
    // Encodings 0 to 3 each have their own data type. An unknown one, 9, is kept as binary, still
    // without its encoding byte: "gh" and not "\x09gh".
    const Case cases[] = {
        {TextData(0, "Latin"), TAGDATA_STRING, "Latin"},
        {TextData(1, "ab"), TAGDATA_STRING_UTF16, "ab"},
        {TextData(2, "cd"), TAGDATA_STRING_UTF16BE, "cd"},
        {TextData(3, "ef"), TAGDATA_STRING_UTF8, "ef"},
        {TextData(9, "gh"), TAGDATA_BINARY, "gh"},
        {TextData(0, ""), TAGDATA_STRING, ""}, // the encoding byte alone: empty text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(open(Join({Id3v2(Frame("TALB", c.data)), Audio(64)})), RESULT_BAD_FORMAT);
        int dataType = -1;
        EXPECT_EQ(text("TALB", 0, &dataType), c.text);
        EXPECT_EQ(dataType, c.dataType);
    }
}

TEST_F(TagFixture, VersionTwoFramesHaveThreeCharacterIds) {
    const Bytes frames = Join({Frame("TT2", TextData(0, "Short"), 2), Frame("TP1", TextData(0, "Band"), 2)});
    EXPECT_EQ(open(Join({Id3v2(frames, 2), Audio(64)})), RESULT_BAD_FORMAT);
    EXPECT_EQ(text("TT2"), "Short");
    EXPECT_EQ(text("TP1"), "Band");
    // With 6-byte frame headers the frames take 12 + 11 = 23 bytes, so the start moves to 33.
    EXPECT_EQ(start(), 10 + frames.size());
}

TEST_F(TagFixture, FramesTheReaderSkips) {
    // Too large, empty, an unprintable id: each is walked past by its size, unread; the last frame reads.
    const Bytes big(1048576, 'x');
    // The data of "APIC" is 1,048,576 bytes long. In the third id the hex escape ends at the X,
    // which is no hex digit, so the id is still four characters with a control code as its second.
    const Bytes frames = Join({Frame("APIC", big), Frame("TXXX", {}), Frame("T\x01XX", TextData(0, "no")),
                               Frame("TIT2", TextData(0, "Kept"))});
    EXPECT_EQ(open(Join({Id3v2(frames), Audio(64)})), RESULT_BAD_FORMAT);
    EXPECT_EQ(text("APIC"), "<none>");
    EXPECT_EQ(text("TIT2"), "Kept");
    EXPECT_EQ(tagCount(), 1);
    // Skipped frames still count towards the tag's size: 1,048,586 + 10 + 13 + 15 bytes of frames
    // and the header put the start at 1,048,634.
    EXPECT_EQ(start(), 10 + frames.size());
}

TEST_F(TagFixture, Id3v1AtTheEnd) {
    struct Case {
        uint8_t beforeTrack, track;
        std::string expectedTrack;
    };
    // A track is given only when the byte before it is 0 and the track itself is not. With 'x'
    // there, both bytes belong to the comment, which still reads as "Note" because text() stops at
    // the first zero.
    const Case cases[] = {{0, 7, "7"}, {'x', 7, "<none>"}, {0, 0, "<none>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedTrack);
        EXPECT_EQ(open(Join({Audio(300), Id3v1("Title", "Artist", c.track, 17, c.beforeTrack)})),
                  RESULT_BAD_FORMAT);
        int tagType = 0, dataType = 0;
        EXPECT_EQ(text("TITLE", 0, &dataType, &tagType), "Title");
        EXPECT_EQ(tagType, TAGTYPE_ID3V1);
        EXPECT_EQ(dataType, TAGDATA_STRING);
        EXPECT_EQ(text("ARTIST"), "Artist");
        EXPECT_EQ(text("ALBUM"), "Album");
        EXPECT_EQ(text("YEAR"), "1999");
        EXPECT_EQ(text("COMMENT"), "Note");
        EXPECT_EQ(text("TRACK"), c.expectedTrack);
        EXPECT_EQ(text("GENRE"), "17");
        // A tag at the end leaves the start where it was; only a leading tag moves it.
        EXPECT_EQ(start(), 0u);
    }
}

TEST_F(TagFixture, EndTagsBackwardsAndFrontTagsTogether) {
    // Front tag, audio, a footer-ended tag, then an ID3v1 tag: all three are read.
    const Bytes front = Id3v2(Frame("TIT2", TextData(0, "Front")));
    // The body is a 15-byte frame and 5 bytes of padding, so the tag takes 40 bytes. Its footer
    // ends right where the 128-byte ID3v1 tag begins, so the reader must step back over that one
    // to find it.
    const Bytes back = Id3v2(Frame("TPE1", TextData(0, "Back")), 4, 5, true);
    EXPECT_EQ(open(Join({front, Audio(200), back, Id3v1("Last", "", 0, 255)})), RESULT_BAD_FORMAT);
    EXPECT_EQ(text("TIT2"), "Front");
    EXPECT_EQ(text("TPE1"), "Back");
    EXPECT_EQ(text("TITLE"), "Last");
    EXPECT_EQ(text("ARTIST"), "<none>"); // empty fields give no tag
    EXPECT_EQ(text("GENRE"), "255");
    EXPECT_EQ(start(), front.size());
}

// Tags stand at both ends, so a count of 0 and an unmoved start show that the mode stops both
// scans. The result is the same as with a scan.
TEST_F(TagFixture, NoTagScanLeavesTheFileAlone) {
    EXPECT_EQ(open(Join({Id3v2(Frame("TIT2", TextData(0, "x"))), Audio(300), Id3v1("T", "A", 1, 1)}),
                   MODE_NO_TAG_SCAN),
              RESULT_BAD_FORMAT);
    EXPECT_EQ(tagCount(), 0);
    EXPECT_EQ(start(), 0u);
}

TEST_F(TagFixture, HostileTagsEndWithoutATrap) {
    Bytes repeated;
    for (int i = 0; i < 400; ++i) AddText(repeated, "TAG");
    Bytes footerBeyond = Audio(300);
    AddText(footerBeyond, "3DI");
    // Four bytes of 0x7F are the largest size the seven-bit form can hold, 268,435,455, in a file
    // of 310 bytes. Stepping back by it would pass the file's beginning.
    footerBeyond.insert(footerBeyond.end(), {4, 0, 0x10, 0x7F, 0x7F, 0x7F, 0x7F});
    Bytes footerZero = Audio(300);
    AddText(footerZero, "3DI");
    footerZero.insert(footerZero.end(), {4, 0, 0x10, 0, 0, 0, 0});
    Bytes sizeBeyond = Id3v2(Frame("TIT2", TextData(0, "x")));
    // Byte 6 is the highest of the four size bytes, after the id, two version bytes and the flags.
    sizeBeyond[6] = 0x7F; // a tag of some 256 MB in a file of a few bytes
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The frame size 0xFFFFFFFF is there for sums: adding the 10-byte header in 32 bits would wrap
    // to 9 and make the frame look short. The short rows end before a header, or before any audio,
    // is complete.
    const Case cases[] = {
        {"footer size beyond the file", footerBeyond},
        {"footer of size 0", footerZero},
        {"repeated TAG", repeated},
        {"frame sizes 0 and 0xFFFFFFFF",
         Join({Id3v2(Join({Frame("TIT2", {}, 3, 0), Frame("TALB", TextData(0, "a"), 3, 0xFFFFFFFF)})),
               Audio(50)})},
        {"tag size beyond the file", sizeBeyond},
        {"three bytes", {'I', 'D', '3'}},
        {"empty", {}},
        {"header only", Id3v2({})},
        {"tag only", Id3v2(Frame("TIT2", TextData(0, "x")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = open(c.bytes);
        // Both results are accepted because the point is that the open returns at all and, below,
        // that the start stays within the file.
        EXPECT_TRUE(r == RESULT_BAD_FORMAT || r == RESULT_END_OF_DATA) << r;
        EXPECT_LE(start(), c.bytes.size());
    }
}

} // namespace
