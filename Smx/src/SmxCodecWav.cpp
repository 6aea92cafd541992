// SmxCodecWav.cpp: the WAV codec: the RIFF chunk walk, the format checks, reads and seeks in the data.
#include "Smx/src/SmxCodecWav.h"

#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSound.h"

#include <cstring>

namespace Smx {

namespace {

// Opens RIFF WAVE files and headerless PCM as two codecs, each published as a description record
// of function pointers. Opening a WAV walks its chunks once, gathering the format, cue points,
// labels, loop and data range, and only then checks the format, because the chunks may come in
// different orders. Reads and seeks then work from dataOffset, the wave format and the file's own
// position; no separate read cursor is kept. Cue markers wait in the codec's fields until the
// sound is made. The raw codec skips the walk and takes the caller's format for the whole file.
constexpr unsigned WAV_FORMAT_PCM = 1;
constexpr unsigned WAV_FORMAT_FLOAT = 3;
constexpr unsigned WAV_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr unsigned WAV_CUE_RECORD = 24;
constexpr unsigned WAV_SAMPLER_BYTES = 60;
constexpr int WAV_MAX_LIST_DEPTH = 8;
// Placeholder for dataOffset while the walk runs. Whether data was found is decided by
// Walk::haveData, not by comparing with this value.
constexpr unsigned WAV_NOT_FOUND = 0xFFFFFFFF;

// The tail shared by the PCM and IEEE float sub-format GUIDs; the first two bytes hold the format tag.
const uint8_t GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Builds the value from single bytes, low byte first as RIFF stores it, so neither the host's byte
// order nor the alignment of p matters.
unsigned U16(const uint8_t* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// Each byte is widened before its shift, so a high top byte cannot land in the sign bit of an int.
// Bytes 44 AC 00 00 (hex) give 0xAC44, which is 44100.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsId(const uint8_t* p, const char* id) {
    return memcmp(p, id, 4) == 0;
}

WavFields* Wav(CodecState* state) {
    return codecFields<WavFields>(state);
}

// Reads exactly bytes at the file's current position; a short read is RESULT_END_OF_DATA.
Result ReadExact(CodecState* state, void* buffer, unsigned bytes) {
    unsigned got = 0;
    Result result = state->fileRead(state->file, buffer, bytes, &got);
    if (result == RESULT_OK && got != bytes) result = RESULT_END_OF_DATA;
    return result;
}

// What one walk carries through its nested lists. haveData makes the first data chunk win; fileEnd
// bounds each level, whatever sizes the file claims.
struct Walk {
    CodecState* state;
    WavFields* wav;
    WaveFormat* format;
    uint64_t fileEnd;
    bool haveData;
};

// Keeps a copy of the format chunk. The new block replaces an earlier one only after a full read,
// so a failed read leaves the previous chunk in place.
Result ReadFormatChunk(Walk& walk, unsigned size) {
    // At least 40 zeroed bytes, so ChooseFormat can read the extensible fields without a length
    // check on each. A 16-byte chunk leaves 24 zero bytes behind it; fmtBytes keeps the real size
    // for the one test that needs it.
    const unsigned bytes = size > 40 ? size : 40;
    uint8_t* fmt = (uint8_t*)SMX_CALLOC(bytes);
    if (!fmt) return RESULT_OUT_OF_MEMORY;
    Result result = ReadExact(walk.state, fmt, size);
    if (result != RESULT_OK) {
        SMX_FREE(fmt);
        return result;
    }
    SMX_FREE(walk.wav->fmt);
    walk.wav->fmt = fmt;
    walk.wav->fmtBytes = size;
    return RESULT_OK;
}

// Reads a count, then fixed 24-byte records, into a fresh marker array. As with the format chunk,
// the old array is freed only once the new one is complete; names start out empty because the
// array is zeroed.
Result ReadCueChunk(Walk& walk, unsigned size) {
    uint8_t head[4];
    if (size < 4) return RESULT_OK;
    Result result = ReadExact(walk.state, head, 4);
    if (result != RESULT_OK) return result;
    unsigned count = U32(head);
    // Why: the count comes from the file; only the records the chunk really holds are taken.
    if (count > (size - 4) / WAV_CUE_RECORD) {
        logError("WavOpen: the cue chunk claims %u points and holds %u; only those are read", count,
                 (size - 4) / WAV_CUE_RECORD);
        // A chunk of 52 bytes has 48 after the count, which is room for 2 records, so a claimed
        // count of 1000 becomes 2. This also bounds the allocation below by the size of the chunk.
        count = (size - 4) / WAV_CUE_RECORD;
    }
    WavMarker* markers = count ? (WavMarker*)SMX_CALLOC(size_t(count) * sizeof(WavMarker)) : nullptr;
    if (count && !markers) return RESULT_OUT_OF_MEMORY;
    for (unsigned i = 0; i < count; ++i) {
        uint8_t record[WAV_CUE_RECORD];
        result = ReadExact(walk.state, record, WAV_CUE_RECORD);
        if (result != RESULT_OK) {
            SMX_FREE(markers);
            return result;
        }
        // The id, at the start of the record, is what labels refer to; the last four bytes, at
        // offset 20, hold the position in samples.
        markers[i].id = U32(record);
        markers[i].sampleOffset = U32(record + 20);
    }
    SMX_FREE(walk.wav->markers);
    walk.wav->markers = markers;
    walk.wav->markerCount = count;
    return RESULT_OK;
}

// Names the marker whose id the label carries. The markers must already be loaded, so a label met
// before the cue chunk is skipped, as is one whose id matches no marker.
Result ReadLabelChunk(Walk& walk, unsigned size) {
    if (size < 4 || !walk.wav->markers) return RESULT_OK;
    uint8_t head[4];
    Result result = ReadExact(walk.state, head, 4);
    if (result != RESULT_OK) return result;
    WavMarker* marker = nullptr;
    for (unsigned i = 0; i < walk.wav->markerCount && !marker; ++i)
        if (walk.wav->markers[i].id == U32(head)) marker = &walk.wav->markers[i];
    if (!marker) return RESULT_OK;
    unsigned text = size - 4;
    // Longer text is cut to 255 characters, so the last byte of the zeroed name stays 0 and ends
    // the string. The unread rest does no harm, since the walk seeks to each chunk itself.
    if (text > WAV_MARKER_NAME_CHARS - 1) text = WAV_MARKER_NAME_CHARS - 1;
    memset(marker->name, 0, sizeof(marker->name));
    return ReadExact(walk.state, marker->name, text);
}

// Takes only the first loop of the sampler chunk. The 60 bytes are the 36-byte fixed part and one
// 24-byte loop record, so a shorter chunk has no complete loop and is passed over.
Result ReadSamplerChunk(Walk& walk, unsigned size) {
    uint8_t sampler[WAV_SAMPLER_BYTES];
    if (size < WAV_SAMPLER_BYTES) return RESULT_OK;
    Result result = ReadExact(walk.state, sampler, WAV_SAMPLER_BYTES);
    if (result != RESULT_OK) return result;
    // Offset 28 holds the number of loops. The first loop record begins at 36, which puts its
    // start at 44 and its end at 48.
    if (U32(sampler + 28) != 0) {
        walk.wav->loopStart = U32(sampler + 44);
        walk.wav->loopEnd = U32(sampler + 48);
    }
    return RESULT_OK;
}

// Declared ahead because ReadChunk and WalkChunks call each other for nested lists.
Result WalkChunks(Walk& walk, uint64_t origin, uint64_t limit, int depth);

// Hands a chunk body to its reader, with the file positioned just after the header. A LIST is
// walked as a container of its own, its size as the limit; past the depth limit it is skipped, so
// a file cannot nest lists until the stack runs out.
Result ReadChunk(Walk& walk, const uint8_t* id, unsigned size, uint64_t body, int depth) {
    if (IsId(id, "fmt ")) return ReadFormatChunk(walk, size);
    if (IsId(id, "cue ")) return ReadCueChunk(walk, size);
    if (IsId(id, "labl")) return ReadLabelChunk(walk, size);
    if (IsId(id, "smpl")) return ReadSamplerChunk(walk, size);
    if (IsId(id, "LIST") && size >= 4 && depth < WAV_MAX_LIST_DEPTH)
        return WalkChunks(walk, body, size, depth + 1);
    return RESULT_OK; // "fact" and anything else: the lengths are computed from the data
}

// Walks the chunks from origin + 4 (past a 4-character type) while they lie within limit bytes of origin.
Result WalkChunks(Walk& walk, uint64_t origin, uint64_t limit, int depth) {
    if (origin >= walk.fileEnd) return RESULT_OK;
    // Why 64-bit and bounded by the file: sizes come from the file and may point anywhere.
    if (limit > walk.fileEnd - origin) limit = walk.fileEnd - origin;
    // Sizes count from origin, so total starts past the type. In a plain file origin is 8: the
    // first header is at 12, a 16-byte format chunk moves total from 4 to 28, the next header is
    // at 36 and its body at 44.
    for (uint64_t total = 4; total + 8 <= limit;) {
        const uint64_t offset = origin + total;
        // Each round seeks to its own header, so a chunk reader may stop early or fail halfway
        // without putting the walk out of step.
        Result result = walk.state->fileSeek(walk.state->file, unsigned(offset));
        uint8_t header[8];
        if (result == RESULT_OK) result = ReadExact(walk.state, header, 8);
        // A file that ends inside a header just ends the walk. What was gathered so far is kept,
        // and WavOpen decides whether it is enough.
        if (result != RESULT_OK) return result == RESULT_END_OF_DATA ? RESULT_OK : result;
        const unsigned size = U32(header + 4);
        const uint64_t body = offset + 8;
        const bool passes = total + 8 + size > limit;
        if (IsId(header, "data")) {
            if (!walk.haveData) {
                // Cannot go below zero: the loop condition keeps the whole header inside limit,
                // and limit never reaches past fileEnd.
                const uint64_t held = walk.fileEnd - body;
                if (size > held)
                    logError("WavOpen: the data chunk claims %u bytes and the file holds %u; the sound keeps "
                             "those",
                             size, unsigned(held));
                // The length is held to what the file has, so a data chunk that runs past its
                // container is still used, unlike other chunks. With 1000 bytes claimed and 600
                // left, lengthBytes is 600.
                walk.format->lengthBytes = unsigned(size < held ? size : held);
                walk.state->codec->dataOffset = unsigned(body);
                walk.haveData = true;
            }
            // Without seeking, the walk could not come back from later chunks, so it stops here
            // with the position on the first data byte. Cue points or loops placed after the data
            // are therefore not gathered for such files.
            if (!(walk.state->file->flags & FILE_SEEKABLE)) return RESULT_OK; // the file stays at the data
        } else if (!passes) {
            if (IsId(header, "LIST")) {
                uint8_t type[4];
                result = ReadExact(walk.state, type, 4);
                if (result != RESULT_OK) return result == RESULT_END_OF_DATA ? RESULT_OK : result;
            }
            result = ReadChunk(walk, header, size, body, depth);
            // Only a lack of memory ends the walk. Other failures cost just that chunk, and the
            // next one is tried.
            if (result == RESULT_OUT_OF_MEMORY) return result;
        }
        if (passes) {
            if (!IsId(header, "data"))
                logError("WavOpen: chunk \"%.4s\" of %u bytes passes the end of what holds it; the walk "
                         "stops there",
                         (const char*)header, size);
            break;
        }
        // Chunks are padded to an even length and the pad byte is not part of size: 5 bytes of
        // body advance total by 8 + 5 + 1 = 14. The 64-bit sum cannot wrap on a huge size.
        total += 8 + uint64_t(size) + (size & 1);
    }
    return RESULT_OK;
}

// Maps bits per sample of integer PCM to a sample format; 0 for sizes the mixer does not take.
int IntegerFormat(unsigned bits) {
    switch (bits) {
    case 8:
        // WAV files store 8-bit samples unsigned; WavRead shifts them to signed, so this format
        // describes what a reader gets and not what the file holds.
        return SAMPLEFORMAT_INT8;
    case 16:
        return SAMPLEFORMAT_INT16;
    case 24:
        return SAMPLEFORMAT_INT24;
    case 32:
        return SAMPLEFORMAT_INT32;
    default:
        return 0;
    }
}

// Logs the reason and gives back RESULT_BAD_FORMAT, so that a check can refuse and return in one
// statement.
Result Refuse(const char* why) {
    logError("WavOpen: %s; the file is not opened as a WAV", why);
    return RESULT_BAD_FORMAT;
}

// Turns the kept format chunk into the wave format and the pcmFormat record. It must run after the
// walk, since the length in samples is worked out from the lengthBytes that the data chunk set.
Result ChooseFormat(WavFields* wav, WaveFormat* format) {
    const uint8_t* fmt = wav->fmt;
    const unsigned tag = U16(fmt), channels = U16(fmt + 2), rate = U32(fmt + 4);
    const unsigned blockAlign = U16(fmt + 12), bits = U16(fmt + 14);
    // Why: these divide the lengths and positions below; a file may hold any value.
    if (channels == 0 || rate == 0 || blockAlign == 0 || bits == 0)
        return Refuse("the format chunk has 0 channels, rate, block align or bits");
    memset(wav->pcmFormat, 0, sizeof(wav->pcmFormat));
    wav->pcmFormat[0] = WAV_FORMAT_PCM;
    bool isFloat = tag == WAV_FORMAT_FLOAT;
    if (tag == WAV_FORMAT_EXTENSIBLE) {
        const uint8_t* guid = fmt + 24;
        const unsigned sub = U16(guid);
        // The size test uses the file's own chunk length, since the padded buffer would hide a
        // short chunk. The sub-format tag takes the first two bytes of the GUID; the next two are
        // tested as zero, and the other twelve against the rest of the shared tail.
        if (wav->fmtBytes < 40 || U16(guid + 2) != 0 || memcmp(guid + 4, GUID_TAIL + 2, 12) != 0 ||
            (sub != WAV_FORMAT_PCM && sub != WAV_FORMAT_FLOAT))
            return Refuse("the extensible format's sub-format is neither PCM nor float");
        memcpy(wav->pcmFormat, fmt, 40);
        format->channelMask = U32(fmt + 20);
        isFloat = sub == WAV_FORMAT_FLOAT;
    } else if (tag == WAV_FORMAT_PCM || tag == WAV_FORMAT_FLOAT) {
        // 18 bytes reach through the extra-size field. A 16-byte chunk has no such field, and the
        // zero padding supplies it as 0.
        memcpy(wav->pcmFormat, fmt, 18);
    } else {
        // Compressed formats would need a converter, which this platform does not have.
        logError("WavOpen: format tag 0x%X is not PCM or float; the file is not opened", tag);
        return RESULT_BAD_FORMAT;
    }
    // Float is taken at 32 bits only, so 64-bit float gives 0 and is refused below, just as an
    // integer size outside IntegerFormat's cases is.
    format->format = isFloat ? (bits == 32 ? SAMPLEFORMAT_FLOAT32 : 0) : IntegerFormat(bits);
    if (format->format == 0) return Refuse("the bits per sample do not fit the format");
    // 176400 bytes of 16-bit stereo give 176400 * 8 / 16 / 2 = 44100 samples per channel. The
    // product is 64-bit because eight times the length passes 32 bits from 512 MiB on.
    format->lengthPcm = unsigned(uint64_t(format->lengthBytes) * 8 / bits / channels);
    format->channels = int(channels);
    format->frequency = int(rate > unsigned(INT32_MAX) ? INT32_MAX : rate);
    format->blockAlign = blockAlign;
    return RESULT_OK;
}

// Copies the sampler loop into the wave format if it is usable; otherwise the format is left
// without a loop. A loop end of 0 counts as no loop.
void SetLoop(WavFields* wav, WaveFormat* format) {
    unsigned start = wav->loopStart, end = wav->loopEnd;
    if (!end || !format->lengthPcm) return;
    // Why: loop points come from the file; they are held to the data as the sound's loop range is.
    if (start >= format->lengthPcm) start = 0;
    // The end is the index of a sample, so the highest allowed is one less than the length: with
    // 1000 samples, a loop of 200 to 1000 becomes 200 to 999.
    if (end >= format->lengthPcm) end = format->lengthPcm - 1;
    if (start >= end) return;
    format->loopStart = start;
    format->loopEnd = end;
    format->mode = MODE_LOOP_FORWARD;
}

// Checks the RIFF header, walks the chunks, then settles the format and the loop, in that order,
// because each step uses what the one before stored. The wave format and the chunk copies hang on
// the codec as soon as they exist, and WavClose releases them from there.
Result WavOpen(CodecState* state, unsigned, CreateSoundInfo*) {
    Codec* codec = state->codec;
    codec->type = SOUNDKIND_WAV;
    state->numSubsounds = 0;
    state->waveFormat = nullptr;
    Result result = state->fileSeek(state->file, 0);
    if (result != RESULT_OK) return result;
    uint8_t header[12];
    result = ReadExact(state, header, 12);
    // A file too short for the header is reported as a wrong format and not as an end of data: it
    // simply is not a WAV.
    if (result == RESULT_END_OF_DATA ||
        (result == RESULT_OK && (!IsId(header, "RIFF") || !IsId(header + 8, "WAVE"))))
        return RESULT_BAD_FORMAT;
    if (result != RESULT_OK) return result;

    WaveFormat* format = (WaveFormat*)SMX_CALLOC(sizeof(WaveFormat));
    if (!format) return RESULT_OUT_OF_MEMORY;
    state->waveFormat = codec->ownedWaveFormat = format;
    codec->dataOffset = WAV_NOT_FOUND;
    WavFields* wav = Wav(state);
    unsigned fileLength = 0;
    state->file->getSize(&fileLength);
    Walk walk = {state, wav, format, fileLength, false};
    // The RIFF size counts from byte 8, right after the size field itself, so 8 is the origin and
    // the walk's first 4 bytes are the WAVE type.
    result = WalkChunks(walk, 8, U32(header + 4), 0);
    if (result != RESULT_OK) return result;

    if (!wav->fmt) return Refuse("no format chunk");
    if (!walk.haveData) {
        SMX_FREE(wav->fmt);
        wav->fmt = nullptr;
        codec->dataOffset = 0;
        return Refuse("no data chunk");
    }
    result = ChooseFormat(wav, format);
    if (result != RESULT_OK) return result;
    SetLoop(wav, format);
    return RESULT_OK;
}

// Frees what the open and the walk allocated. state->waveFormat and ownedWaveFormat point to the
// same block, so it is freed once and both are cleared; a later read or seek then answers
// RESULT_NOT_CREATED.
Result WavClose(CodecState* state) {
    Codec* codec = state->codec;
    WavFields* wav = Wav(state);
    SMX_FREE(wav->fmt);
    SMX_FREE(wav->markers);
    SMX_FREE(codec->ownedWaveFormat);
    SMX_FREE(codec->pcmBuffer);
    wav->fmt = nullptr;
    wav->markers = nullptr;
    wav->fmtBytes = wav->markerCount = 0;
    codec->ownedWaveFormat = state->waveFormat = nullptr;
    codec->pcmBuffer = nullptr;
    codec->pcmBufferSize = 0;
    return RESULT_OK;
}

// Reads from the file's current position, held to the data chunk. A read that reaches past the end
// delivers what is left together with RESULT_END_OF_DATA, so callers must look at bytesRead even
// when the result is not RESULT_OK.
Result WavRead(CodecState* state, void* buffer, unsigned bytes, unsigned* bytesRead) {
    *bytesRead = 0;
    const WaveFormat* format = state->waveFormat;
    if (!format) return RESULT_NOT_CREATED;
    unsigned at = 0;
    Result result = state->file->tell(&at);
    if (result != RESULT_OK) return result;
    const uint64_t end = uint64_t(state->codec->dataOffset) + format->lengthBytes;
    if (at >= end) return RESULT_END_OF_DATA;
    // Chunks may follow the data and would otherwise be read as sound. With data at 44 and 1000
    // bytes long, the end is 1044; asking for 100 bytes at 1000 reads 44.
    const bool cut = at + uint64_t(bytes) > end;
    if (cut) bytes = unsigned(end - at);
    uint8_t* out = (uint8_t*)buffer;
    // 16-bit data is read as two-byte elements. An odd byte count takes the plain byte read
    // instead, since halving it would lose the last byte.
    if (format->format == SAMPLEFORMAT_INT16 && bytes % 2 == 0 && bytes / 2 <= unsigned(INT32_MAX)) {
        unsigned elements = 0;
        result = state->file->read(out, 2, int(bytes / 2), &elements);
        *bytesRead = elements * 2;
    } else {
        result = state->fileRead(state->file, out, bytes, bytesRead);
    }
    // Moves unsigned 8-bit samples to signed: 128, the silent level, becomes 0, a stored 0 becomes
    // -128 and 255 becomes 127.
    if (format->format == SAMPLEFORMAT_INT8)
        for (unsigned i = 0; i < *bytesRead; ++i) out[i] = uint8_t(out[i] - 128);
    return result == RESULT_OK && cut ? RESULT_END_OF_DATA : result;
}

// Positions in bytes count from the start of the data. A position in samples is turned into a byte
// offset, rounded down to a whole block, and the rest of the way is read and thrown away.
Result WavSetPosition(CodecState* state, int, unsigned position, unsigned unit) {
    Codec* codec = state->codec;
    const WaveFormat* format = state->waveFormat;
    if (!format) return RESULT_NOT_CREATED;
    if (unit == UNIT_FILE_BYTES) return state->fileSeek(state->file, codec->dataOffset + position);
    if (unit != UNIT_SAMPLES) return RESULT_BAD_FORMAT;
    // Also keeps the divisions below from dividing by zero: a length in samples above 0 means
    // lengthBytes is above 0 too.
    if (position == 0 || format->lengthPcm == 0) return state->fileSeek(state->file, codec->dataOffset);
    uint64_t byte = uint64_t(position) * format->lengthBytes / format->lengthPcm;
    if (byte > format->lengthBytes) byte = format->lengthBytes;
    // With 4000 bytes, 1000 samples and blocks of 16 bytes, sample 101 is byte 404, rounded down
    // to 400. That is sample 100, so one sample of 4 bytes remains to be skipped.
    byte -= byte % format->blockAlign;
    const unsigned sample = unsigned(byte * format->lengthPcm / format->lengthBytes);
    Result result = state->fileSeek(state->file, unsigned(codec->dataOffset + byte));
    if (result != RESULT_OK) return result;
    unsigned want = 0, have = 0;
    samplesToBytes(position, &want, format->channels, format->format);
    samplesToBytes(sample, &have, format->channels, format->format);
    uint8_t discard[1000];
    for (unsigned skip = want > have ? want - have : 0; skip;) {
        unsigned got = 0;
        result = codec->read(discard, skip < sizeof(discard) ? skip : unsigned(sizeof(discard)), &got);
        // A read that succeeds but delivers nothing would repeat forever, so it ends the skip as
        // well.
        if (result != RESULT_OK || got == 0) return result;
        skip -= got;
    }
    return RESULT_OK;
}

Result WavSoundCreate(CodecState* state, int subSound, SoundI* sound) {
    // The cue points become the sound's markers, named by their labels; the codec keeps none after.
    WavFields* wav = Wav(state);
    Result result = RESULT_OK;
    // An unnamed marker is passed with a null name, and the final argument is true for the last
    // marker alone. The first failure stops the loop, yet the array is released either way, also
    // when no sound is given.
    for (unsigned i = 0; sound && i < wav->markerCount && result == RESULT_OK; ++i) {
        const WavMarker& m = wav->markers[i];
        result = sound->addMarker(m.sampleOffset, UNIT_SAMPLES, m.name[0] ? m.name : nullptr, nullptr,
                                  subSound, i + 1 == wav->markerCount);
    }
    SMX_FREE(wav->markers);
    wav->markers = nullptr;
    wav->markerCount = 0;
    return result;
}

// 8-bit data is turned down because its bytes in the file differ from the samples WavRead
// delivers; the other formats are passed on without such a shift.
Result WavCanPoint(CodecState* state) {
    const WavFields* wav = Wav(state);
    if (!wav->fmt || !state->waveFormat) return RESULT_POINT_UNSUPPORTED;
    const int format = state->waveFormat->format;
    return format != 0 && format != SAMPLEFORMAT_INT8 ? RESULT_OK : RESULT_POINT_UNSUPPORTED;
}

// Starts from an all-zero record, so entries not set here stay null. size has to cover WavFields
// behind the codec base, where Wav() finds them, and timeUnits lists the two units WavSetPosition
// accepts.
const CodecDescription s_wav = [] {
    CodecDescription d = {};
    d.name = "SMX Wav Codec";
    d.version = 0x00010100;
    d.timeUnits = UNIT_SAMPLES | UNIT_FILE_BYTES;
    d.open = WavOpen;
    d.close = WavClose;
    d.read = WavRead;
    d.setPosition = WavSetPosition;
    d.soundCreate = WavSoundCreate;
    d.canPoint = WavCanPoint;
    d.type = SOUNDKIND_WAV;
    d.size = codecInstanceSize<WavFields>();
    return d;
}();

// ---- the raw codec

struct RawFields {
    // Held inside the codec instance and not allocated, which is why RawClose has nothing to free.
    WaveFormat waveFormat;
};

// Headerless data says nothing about itself, so the format, channels and rate come from info, and
// a missing info is refused. The whole file counts as data, starting at offset 0.
Result RawOpen(CodecState* state, unsigned mode, CreateSoundInfo* info) {
    Codec* codec = state->codec;
    codec->type = SOUNDKIND_RAW;
    state->numSubsounds = 0;
    Result result = state->fileSeek(state->file, 0);
    if (result != RESULT_OK) return result;
    WaveFormat* format = &codecFields<RawFields>(state)->waveFormat;
    state->waveFormat = format;
    state->file->getSize(&format->lengthBytes);
    codec->dataOffset = 0;
    if (((mode & MODE_SOFTWARE_MIX) && (mode & MODE_KEEP_COMPRESSED)) || !info ||
        info->format < SAMPLEFORMAT_INT8 || info->format > SAMPLEFORMAT_FLOAT32)
        return RESULT_BAD_FORMAT;
    // Checked before the length is converted to samples, a step that needs a real channel count.
    if (info->channels <= 0) {
        logError("RawOpen: %d channels; headerless data needs at least one", info->channels);
        return RESULT_BAD_FORMAT;
    }
    format->format = info->format;
    format->channels = info->channels;
    format->frequency = info->frequency;
    bytesToSamples(format->lengthBytes, &format->lengthPcm, info->channels, info->format);
    format->blockAlign = unsigned(info->channels) * 2;
    return RESULT_OK;
}

Result RawClose(CodecState*) {
    return RESULT_OK;
}

// Needs no end check of its own, since the data runs to the end of the file. Samples are delivered
// as stored, so 8-bit data gets no shift here, unlike in WavRead.
Result RawRead(CodecState* state, void* buffer, unsigned bytes, unsigned* bytesRead) {
    *bytesRead = 0;
    if (!state->waveFormat) return RESULT_NOT_CREATED;
    if (state->waveFormat->format == SAMPLEFORMAT_INT16 && bytes / 2 <= unsigned(INT32_MAX)) {
        unsigned elements = 0;
        Result result = state->file->read(buffer, 2, int(bytes / 2), &elements);
        *bytesRead = elements * 2;
        return result;
    }
    return state->fileRead(state->file, buffer, bytes, bytesRead);
}

// Scales a sample position by the ratio of bytes to samples: in 4000 bytes holding 1000 samples,
// sample 100 is byte 400. An empty file gives 0 and avoids the division. Nothing is skipped by
// reading afterwards.
Result RawSetPosition(CodecState* state, int, unsigned position, unsigned unit) {
    const WaveFormat* format = state->waveFormat;
    if (!format) return RESULT_NOT_CREATED;
    uint64_t bytes = position;
    if (unit == UNIT_SAMPLES) {
        bytes = format->lengthPcm ? uint64_t(position) * format->lengthBytes / format->lengthPcm : 0;
        if (format->blockAlign) bytes -= bytes % format->blockAlign;
    } else if (unit != UNIT_FILE_BYTES) {
        return RESULT_BAD_FORMAT;
    }
    return state->fileSeek(state->file, unsigned(state->codec->dataOffset + bytes));
}

Result RawCanPoint(CodecState*) {
    return RESULT_OK;
}

// Has no soundCreate entry, as headerless data brings no markers to hand over.
const CodecDescription s_raw = [] {
    CodecDescription d = {};
    d.name = "SMX Raw Codec";
    d.version = 0x00010100;
    d.timeUnits = UNIT_SAMPLES | UNIT_FILE_BYTES;
    d.open = RawOpen;
    d.close = RawClose;
    d.read = RawRead;
    d.setPosition = RawSetPosition;
    d.canPoint = RawCanPoint;
    d.type = SOUNDKIND_RAW;
    d.size = codecInstanceSize<RawFields>();
    return d;
}();

} // namespace

// The record is static and shared by all callers, so it must not be freed.
const CodecDescription* codecWavDescription() {
    return &s_wav;
}

const CodecDescription* codecRawDescription() {
    return &s_raw;
}

} // namespace Smx
