// The tag reader codec: the scan of the file's end for ID3v1 tags and footer-ended ID3v2 tags, the scan
// of its front, and the readers of both tag layouts.
#include "Smx/src/SmxCodecTag.h"

#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxMetadata.h"

#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

constexpr unsigned ID3V1_BYTES = 128;
constexpr unsigned ID3V2_HEADER_BYTES = 10;
constexpr unsigned ID3V2_MAX_FRAME = 1048575;
constexpr uint8_t ID3V2_FLAG_FOOTER = 0x10;

// Positions past what a file can hold leave it at its end.
Result SeekTo(File* file, uint64_t position) {
    return file->seek(int(unsigned(position > 0xFFFFFFFFu ? 0xFFFFFFFFu : position)), FILE_SEEK_START);
}

// Reads exactly bytes; a short read ends with the file's own result, or RESULT_FILE_FAILED.
Result ReadExactly(File* file, void* data, unsigned bytes) {
    unsigned got = 0;
    const Result r = file->read(data, 1, int(bytes), &got);
    if (r != RESULT_OK) return r;
    return got == bytes ? RESULT_OK : RESULT_FILE_FAILED;
}

Result AddText(CodecState* state, int tagType, const char* name, const char* text) {
    return state->metadata(state, tagType, name, text, unsigned(strlen(text)) + 1, TAGDATA_STRING, false);
}

// The 125 bytes after "TAG".
Result ReadId3v1(CodecState* state, File* file) {
    static const struct {
        const char* name;
        unsigned bytes;
    } fields[] = {{"TITLE", 30}, {"ARTIST", 30}, {"ALBUM", 30}, {"YEAR", 4}, {"COMMENT", 30}};
    for (const auto& f : fields) {
        char text[31] = {};
        Result r = ReadExactly(file, text, f.bytes);
        if (r != RESULT_OK) return r;
        if (text[0]) r = AddText(state, TAGTYPE_ID3V1, f.name, text);
        if (r != RESULT_OK) return r;
        // The later layout keeps the track number in the comment's last byte, after a zero.
        if (strcmp(f.name, "COMMENT") == 0 && text[28] == 0 && text[29] != 0) {
            char track[4];
            snprintf(track, sizeof track, "%u", unsigned(uint8_t(text[29])));
            r = AddText(state, TAGTYPE_ID3V1, "TRACK", track);
            if (r != RESULT_OK) return r;
        }
    }
    uint8_t genre = 0;
    Result r = ReadExactly(file, &genre, 1);
    if (r != RESULT_OK) return r;
    char text[4];
    snprintf(text, sizeof text, "%u", unsigned(genre));
    return AddText(state, TAGTYPE_ID3V1, "GENRE", text);
}

bool FrameIdAcceptable(const uint8_t* id, int length) {
    bool allZero = true, printable = true;
    for (int i = 0; i < length; ++i) {
        allZero = allZero && id[i] == 0;
        printable = printable && id[i] >= 32 && id[i] <= 127;
    }
    return allZero || printable;
}

// One frame's data, already known to fit the size limit; false when the tag ends here quietly.
Result ReadFrame(CodecState* state, File* file, const char* id, unsigned size, bool* stop) {
    uint8_t* data = (uint8_t*)SMX_ALLOC(size);
    if (!data) return RESULT_OUT_OF_MEMORY;
    unsigned got = 0;
    file->read(data, 1, int(size), &got);
    if (got != size) {
        SMX_FREE(data);
        *stop = true;
        return RESULT_OK;
    }
    int dataType = TAGDATA_BINARY;
    unsigned length = size;
    if (id[0] == 'T') {
        static const int types[] = {TAGDATA_STRING, TAGDATA_STRING_UTF16, TAGDATA_STRING_UTF16BE,
                                    TAGDATA_STRING_UTF8};
        if (data[0] < 4) dataType = types[data[0]];
        memmove(data, data + 1, size - 1);
        data[size - 1] = 0;
        length = size - 1; // a frame of the encoding byte alone gives empty text
    }
    const Result r = state->metadata(state, TAGTYPE_ID3V2, id, data, length, dataType, false);
    SMX_FREE(data);
    return r;
}

// The tag after its "ID3"; the file ends at the tag's end (or where its frames stopped making sense).
Result ReadId3v2(CodecState* state, File* file) {
    unsigned start = 0;
    file->tell(&start);
    uint8_t header[7];
    Result r = ReadExactly(file, header, sizeof header);
    if (r != RESULT_OK) return r;
    const int major = header[0];
    uint64_t size = 0;
    for (int i = 3; i < 7; ++i) size = size * 128 + (header[i] & 0x7F);
    if (header[2] & ID3V2_FLAG_FOOTER) size += 10;
    const uint64_t end = uint64_t(start) + 7 + size;

    const int idBytes = major == 2 ? 3 : 4;
    const unsigned headerBytes = major == 2 ? 6 : 10;
    // Why 64 bits: a frame size near 4 GiB must not wrap the count back below the tag's size.
    for (uint64_t walked = ID3V2_HEADER_BYTES; walked < size;) {
        uint8_t frame[10];
        unsigned got = 0;
        file->read(frame, 1, int(headerBytes), &got);
        if (got != headerBytes) break;
        unsigned frameSize = 0;
        for (unsigned i = unsigned(idBytes); i < unsigned(idBytes) + (major == 2 ? 3u : 4u); ++i)
            frameSize = frameSize << 8 | frame[i];
        // Why the header's own size and the skip: counting 10 for a 6-byte header lost the last frames
        // of older tags, and reading the next header inside a refused frame's data made frames of it.
        walked += uint64_t(frameSize) + headerBytes;
        if (!FrameIdAcceptable(frame, idBytes) || frameSize < 1 || frameSize > ID3V2_MAX_FRAME) {
            if (frameSize > 0 &&
                (walked >= size || file->seek(int(frameSize), FILE_SEEK_CURRENT) != RESULT_OK))
                break;
            continue;
        }
        char id[5] = {};
        memcpy(id, frame, size_t(idBytes));
        bool stop = false;
        r = ReadFrame(state, file, id, frameSize, &stop);
        if (r == RESULT_OUT_OF_MEMORY) {
            logError("tag reader: no memory for a frame of %u bytes; the tag's other frames are skipped",
                     frameSize);
            SeekTo(file, end);
            return r;
        }
        if (r != RESULT_OK) return r;
        if (stop) break;
    }
    SeekTo(file, end);
    return RESULT_OK;
}

// From the end backwards: ID3v1 tags, and ID3v2 tags that end in a footer. Positions are from the start.
Result ScanEnd(CodecState* state, File* file) {
    uint64_t end = file->length;
    char marker[3];
    while (end >= ID3V1_BYTES) {
        Result r = SeekTo(file, end - ID3V1_BYTES);
        if (r != RESULT_OK) return RESULT_OK;
        r = ReadExactly(file, marker, 3);
        if (r != RESULT_OK) return r;
        if (memcmp(marker, "TAG", 3) == 0) {
            r = ReadId3v1(state, file);
            if (r != RESULT_OK) return r;
            end -= ID3V1_BYTES;
            continue;
        }
        r = SeekTo(file, end - 10);
        if (r == RESULT_SEEK_FAILED) return RESULT_OK;
        if (r == RESULT_OK) r = ReadExactly(file, marker, 3);
        if (r != RESULT_OK) return r;
        if (memcmp(marker, "3DI", 3) != 0) return RESULT_OK;
        uint8_t footer[7];
        r = ReadExactly(file, footer, sizeof footer);
        if (r != RESULT_OK) return r;
        uint64_t size = 0;
        for (int i = 3; i < 7; ++i) size = size * 128 + (footer[i] & 0x7F);
        // Why: a tag that would begin before the file cannot be there; stopping also keeps the scan
        // moving backwards, so a hostile footer never loops it.
        if (size + 20 > end) return RESULT_OK;
        const uint64_t tagStart = end - (size + 20);
        r = SeekTo(file, tagStart + 3);
        if (r == RESULT_OK) r = ReadId3v2(state, file);
        if (r != RESULT_OK) return r;
        end = tagStart;
    }
    return RESULT_OK;
}

// From the front: the tags before the audio; the file is left where the audio starts.
Result ScanFront(CodecState* state, File* file) {
    Result r = file->seek(0, FILE_SEEK_START);
    if (r != RESULT_OK) return r;
    for (;;) {
        unsigned at = 0;
        file->tell(&at);
        char head[16];
        // A file that ends here answers RESULT_END_OF_DATA, which the probe takes as a refusal, so a file
        // of tags alone is refused like any other file no codec knows.
        r = ReadExactly(file, head, sizeof head);
        if (r != RESULT_OK) return r;
        const bool v1 = memcmp(head, "TAG", 3) == 0, v2 = memcmp(head, "ID3", 3) == 0;
        if (!v1 && !v2) return SeekTo(file, at);
        r = file->seek(-13, FILE_SEEK_CURRENT);
        if (r == RESULT_OK) r = v1 ? ReadId3v1(state, file) : ReadId3v2(state, file);
        if (r != RESULT_OK) return r;
    }
}

Result TagOpen(CodecState* state, unsigned mode, CreateSoundInfo*) {
    state->codec->type = SOUNDKIND_TAGS;
    state->numSubsounds = 0;
    state->waveFormat = nullptr;
    if (mode & MODE_NO_TAG_SCAN) return RESULT_BAD_FORMAT;
    File* file = state->file;
    Result r = file->seek(0, FILE_SEEK_START);
    if (r == RESULT_OK) r = ScanEnd(state, file);
    if (r == RESULT_OK) r = ScanFront(state, file);
    if (r == RESULT_OUT_OF_MEMORY) return r;
    if (r == RESULT_OK) {
        unsigned audio = 0, offset = 0;
        file->tell(&audio);
        file->getStartOffset(&offset);
        file->setStartOffset(offset + audio);
    }
    const Result back = file->seek(0, FILE_SEEK_START);
    if (r != RESULT_OK) return r;
    return back == RESULT_OK ? RESULT_BAD_FORMAT : back;
}

Result TagNothing(CodecState*) {
    return RESULT_OK;
}

Result TagRead(CodecState*, void*, unsigned, unsigned*) {
    return RESULT_OK;
}

Result TagSetPosition(CodecState*, int, unsigned, unsigned) {
    return RESULT_OK;
}

const CodecDescription s_tag = [] {
    CodecDescription d = {};
    d.name = "SMX Tag Reader Codec";
    d.version = 0x00010100;
    d.timeUnits = UNIT_SAMPLES;
    d.open = TagOpen;
    d.close = TagNothing;
    d.read = TagRead;
    d.setPosition = TagSetPosition;
    d.type = SOUNDKIND_TAGS;
    d.size = int(CODEC_FIELDS_OFFSET);
    return d;
}();

} // namespace

const CodecDescription* codecTagDescription() {
    return &s_tag;
}

} // namespace Smx
