// Creating sounds on an initialised system: WAV and headerless data from memory and from disk, the
// caller's refusals and the order they come in, the file chosen by name, the name a sound gets, the
// software fallback, samples split for an output that takes one channel a voice, and short codecs.
#include "Smx/src/SmxSystem.h"

#include "Smx/Tests/SmxWavBytes.h"
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMetadata.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSampleSoftware.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

using namespace Smx;
using namespace SmxTest;

namespace {

constexpr int VOICE_OUTPUT_TYPE =
    1; // a type no built-in output registers, so the test output is the one selected

// A plain function serves as the log handler and has no test object to write to, so the count
// lives at file scope. Tests reset it before the part they measure.
int s_createErrors = 0;
void CountCreateErrors(const char*) {
    ++s_createErrors;
}

// 16-bit frames whose every sample differs: frame f, channel c holds f * 16 + c.
Bytes Frames16(unsigned frames, unsigned channels) {
    Bytes b;
    // Frame 2, channel 1 holds 33. The step of 16 per frame keeps values distinct for up to 16
    // channels, so a swapped channel or a shifted frame shows up in a comparison.
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) Add16(b, f * 16 + c);
    return b;
}

// Builds a whole WAV file in memory at 22050 Hz. Files with more than two channels get a different
// format tag from mono and stereo ones.
Bytes Wav16(unsigned frames, unsigned channels) {
    const unsigned tag = channels > 2 ? 0xFFFE : 1;
    return Riff({Chunk("fmt ", Fmt(tag, channels, 22050, 16, 1)), Chunk("data", Frames16(frames, channels))});
}

// The index counts samples, not bytes. Copying the two bytes out avoids any demand on the
// alignment of the data.
int16_t At16(const uint8_t* data, size_t index) {
    int16_t v = 0;
    memcpy(&v, data + index * 2, 2);
    return v;
}

// Everything but the size and the length starts at zero, so a test sets just the fields it is
// about. The size field must match the structure, or creation is refused.
CreateSoundInfo Info(unsigned length) {
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.length = length;
    return info;
}

// An output whose voices each take one channel and whose samples it makes itself (as software samples).
Result VoiceInit(OutputState* state, int, unsigned, int*, int, int*, int, int, void*) {
    // The output owns this pool from here until VoiceClose releases it, so the two callbacks must
    // stay a pair.
    ChannelPool* pool = memNew<ChannelPool>(__FILE__, __LINE__, 0);
    pool->init(state->output->system, state->output, 4);
    state->output->channelPool = pool;
    return RESULT_OK;
}
Result VoiceClose(OutputState* state) {
    state->output->channelPool->release();
    // Cleared so that the output keeps no pointer to the released pool.
    state->output->channelPool = nullptr;
    return RESULT_OK;
}
// This answer is what makes a six-channel sound on this output split into six mono samples.
int OneChannel(OutputState*, unsigned, int) {
    return 1;
}
Result VoiceSample(OutputState* state, unsigned mode, const void* format, SoundI** sample) {
    // The creator fills a SampleSoftware pointer while the caller wants a SoundI pointer, so a
    // local one stands between them. It starts null, so a failure that leaves it alone hands back
    // null.
    SampleSoftware* made = nullptr;
    const Result result =
        createSoftwareSample(state->output->system, mode, static_cast<const WaveFormat*>(format), &made);
    *sample = made;
    return result;
}

OutputDescriptor VoiceOutput() {
    OutputDescriptor d = {};
    d.name = "one channel a voice";
    d.outputType = VOICE_OUTPUT_TYPE;
    d.init = VoiceInit;
    d.close = VoiceClose;
    d.getSampleMaxChannels = OneChannel;
    d.createSample = VoiceSample;
    return d;
}

// A codec that announces 100 mono 16-bit samples looping forward and delivers only `delivered`.
struct ShortFields {
    // The codec state points at this member, so it has to live inside the codec instance and not
    // on the stack of the open call.
    WaveFormat wave;
    // Bytes handed out so far, not frames. It never passes s_delivered * 2.
    unsigned given;
};
// Counted in frames of two bytes. ShortRead looks at it on each call, so a test sets it before
// creating the sound and leaves it alone while loading.
unsigned s_delivered = 60;

// Accepts whatever data it is given without looking at it. A test that expects a refusal therefore
// has to ask for another kind, or this codec would take the sound.
Result ShortOpen(CodecState* state, unsigned, CreateSoundInfo*) {
    ShortFields* f = codecFields<ShortFields>(state);
    f->wave = {};
    f->wave.format = SAMPLEFORMAT_INT16;
    f->wave.channels = 1;
    f->wave.frequency = 8000;
    f->wave.lengthPcm = 100;
    // 100 mono frames of two bytes each; both lengths must describe the same amount.
    f->wave.lengthBytes = 200;
    f->wave.mode = MODE_LOOP_FORWARD;
    f->given = 0;
    state->waveFormat = &f->wave;
    state->numSubsounds = 0;
    return RESULT_OK;
}
Result ShortRead(CodecState* state, void* buffer, unsigned bytes, unsigned* read) {
    ShortFields* f = codecFields<ShortFields>(state);
    // With 60 frames to deliver, a first request for 200 bytes gets 120 and the end-of-data
    // result, and a further one gets 0. The subtraction is unsigned, so it relies on the count
    // handed out never exceeding the total.
    const unsigned left = s_delivered * 2 - f->given;
    *read = bytes < left ? bytes : left;
    memset(buffer, 0x11, *read);
    f->given += *read;
    // A request for exactly what is left still succeeds; the end is reported when a request comes
    // up short.
    return *read < bytes ? RESULT_END_OF_DATA : RESULT_OK;
}
// Accepts every position but does not reset the count of bytes given, so seeking back does not
// make the data available again.
Result ShortSeek(CodecState*, int, unsigned, unsigned) {
    return RESULT_OK;
}

CodecDescription ShortCodec() {
    CodecDescription d = {};
    d.name = "short codec";
    d.open = ShortOpen;
    d.read = ShortRead;
    d.setPosition = ShortSeek;
    d.type = 21;
    // The size must be computed for the same structure that the open and read callbacks fetch with
    // codecFields.
    d.size = codecInstanceSize<ShortFields>();
    return d;
}

// SetUp registers the test output and the short codec but leaves the system uninitialised; each
// test calls start with the output it needs. A sound left in the member is released by TearDown,
// so a test that releases one itself must set the member to null afterwards.
class SmxCreateSound : public ::testing::Test {
protected:
    SystemI system;
    SoundI* sound = nullptr;

    void SetUp() override {
        s_createErrors = 0;
        logSetHandler(CountCreateErrors);
        // The factory has to exist before anything can be registered with it, and the output has
        // to be registered before start can select it by type.
        ASSERT_EQ(system.createPluginFactory(), RESULT_OK);
        OutputDescriptor d = VoiceOutput();
        ASSERT_EQ(system.pluginFactory->registerOutput(&d, nullptr), RESULT_OK);
        CodecDescription c = ShortCodec();
        ASSERT_EQ(system.pluginFactory->registerCodec(&c, nullptr), RESULT_OK);
    }
    // The output is chosen before init, which brings it up. A failed assertion here leaves only
    // this helper, not the test that called it.
    void start(int outputType) {
        ASSERT_EQ(system.setOutput(outputType), RESULT_OK);
        ASSERT_EQ(system.init(8, 0, nullptr), RESULT_OK);
    }
    void TearDown() override {
        // The sound goes before the system closes, and the log handler goes last so that errors
        // from either step are still counted.
        if (sound) {
            EXPECT_EQ(sound->release(true), RESULT_OK);
        }
        EXPECT_EQ(system.close(), RESULT_OK);
        logSetHandler(nullptr);
    }
    Result fromMemory(const Bytes& bytes, unsigned mode = 0) {
        // Memory carries no length of its own, so the byte count travels in the extra info.
        CreateSoundInfo info = Info(unsigned(bytes.size()));
        return system.createSound(bytes.data(), MODE_FROM_MEMORY | mode, &info, &sound);
    }
    int listed() const {
        int n = 0;
        // The list is a ring whose head sits in the system and is no sound itself. An empty ring
        // points back at the head, so the count is 0.
        for (const ListNode* node = system.soundList.next; node != &system.soundList; node = node->next) ++n;
        return n;
    }
};

} // namespace

TEST_F(SmxCreateSound, AMemoryWavBecomesASoftwareSampleOfItsFrames) {
    start(OUTPUT_SILENT_OFFLINE);
    const Bytes wav = Wav16(100, 2);
    // No mode flags beyond the memory one are passed, so the software, 2D and no-loop flags
    // checked below are defaults that creation filled in.
    ASSERT_EQ(fromMemory(wav), RESULT_OK);
    SampleSoftware* sample = sound->softwareSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sound->soundKind, SOUNDKIND_WAV);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->format, SAMPLEFORMAT_INT16);
    EXPECT_EQ(sound->lengthPcm, 100u);
    EXPECT_EQ(sound->defaultFrequency, 22050.0f);
    EXPECT_TRUE(sound->mode & MODE_SOFTWARE_MIX);
    EXPECT_TRUE(sound->mode & MODE_2D_SOUND);
    EXPECT_TRUE(sound->mode & MODE_NO_LOOP);
    EXPECT_EQ(sound->openState, OPEN_DONE);
    // 100 frames of two channels at two bytes each make 400 bytes.
    EXPECT_EQ(memcmp(sample->data, Frames16(100, 2).data(), 400), 0);
    EXPECT_EQ(sound->codec->state.file, nullptr); // a sample owns no file
    ASSERT_NE(sound->name, nullptr);
    EXPECT_STREQ(sound->name.get(), ""); // memory has no file name to take
    EXPECT_EQ(listed(), 1);
    // The link is embedded in the sound, so the list is compared with the address of that member.
    EXPECT_EQ(system.soundList.next, &sound->systemLink);

    EXPECT_EQ(sound->release(true), RESULT_OK);
    // Without this TearDown would release the same sound a second time.
    sound = nullptr;
    EXPECT_EQ(listed(), 0);
    EXPECT_EQ(s_createErrors, 0);
}

TEST_F(SmxCreateSound, HeaderlessPcmTakesTheDescriptionOffsetAndKey) {
    start(OUTPUT_SILENT_OFFLINE);
    const Bytes pcm = Frames16(64, 1);
    Bytes file(6, 0xEE); // a header the start offset skips
    file.insert(file.end(), pcm.begin(), pcm.end());
    // The length covers the skipped bytes too: 134 bytes less the offset of 6 leave 128, which is
    // 64 mono frames.
    CreateSoundInfo info = Info(unsigned(file.size()));
    info.format = SAMPLEFORMAT_INT16;
    info.channels = 1;
    info.frequency = 11025;
    info.fileOffset = 6;
    ASSERT_EQ(system.createSound(file.data(), MODE_FROM_MEMORY | MODE_HEADERLESS, &info, &sound), RESULT_OK);
    EXPECT_EQ(sound->soundKind, SOUNDKIND_RAW);
    EXPECT_EQ(sound->lengthPcm, 64u);
    EXPECT_EQ(sound->defaultFrequency, 11025.0f);
    EXPECT_EQ(memcmp(sound->softwareSample()->data, pcm.data(), pcm.size()), 0);
    EXPECT_EQ(sound->release(true), RESULT_OK);

    // Scrambled with a key: each byte's bits reversed, then mixed with the key byte at its position.
    const char* key = "k3y";
    Bytes scrambled = pcm;
    for (size_t i = 0; i < scrambled.size(); ++i) {
        uint8_t reversed = 0;
        // The reversal comes first and the key second, so loading has to undo them the other way
        // round. Byte 2 is 0x10: reversed it is 0x08, and mixed with the third key byte, 0x79, it
        // is stored as 0x71.
        for (int bit = 0; bit < 8; ++bit) reversed |= uint8_t(((pcm[i] >> bit) & 1) << (7 - bit));
        scrambled[i] = reversed ^ uint8_t(key[i % 3]);
    }
    // A fresh description also puts the start offset back to 0, so the key lines up with the first
    // byte of the data.
    info = Info(unsigned(scrambled.size()));
    info.format = SAMPLEFORMAT_INT16;
    info.channels = 1;
    info.frequency = 11025;
    info.fileKey = key;
    sound = nullptr;
    ASSERT_EQ(system.createSound(scrambled.data(), MODE_FROM_MEMORY | MODE_HEADERLESS, &info, &sound),
              RESULT_OK);
    EXPECT_EQ(memcmp(sound->softwareSample()->data, pcm.data(), pcm.size()), 0);
}

TEST_F(SmxCreateSound, RefusalsComeBeforeAnyFileOpens) {
    const Bytes wav = Wav16(10, 1);
    CreateSoundInfo info = Info(unsigned(wav.size()));
    // The data is a valid WAV, so only the missing init can be the cause of the refusal.
    EXPECT_EQ(system.createSound(wav.data(), MODE_FROM_MEMORY, &info, &sound), RESULT_NOT_STARTED);
    start(OUTPUT_SILENT_OFFLINE);

    // The channel count keeps the zero from Info while format and rate are valid, so it alone
    // causes the refusal.
    CreateSoundInfo noChannels = Info(0);
    noChannels.format = SAMPLEFORMAT_INT16;
    noChannels.frequency = 22050;
    CreateSoundInfo wrongSize = Info(0);
    wrongSize.size = 108;
    struct Case {
        const char* what;
        const void* name;
        unsigned mode;
        CreateSoundInfo* info;
        Result expected;
    } cases[] = {
        // A missing file would answer RESULT_NO_SUCH_FILE: these answer before the disk is asked.
        {"no name", nullptr, 0, nullptr, RESULT_BAD_ARGUMENT},
        {"device voices in place", "missing.wav", MODE_DEVICE_VOICES | MODE_FROM_MEMORY_IN_PLACE, nullptr,
         RESULT_NO_SOFTWARE_MIXER},
        {"headerless with 0 channels", "missing.raw", MODE_HEADERLESS, &noChannels, RESULT_BAD_ARGUMENT},
        {"headerless without extra info", "missing.raw", MODE_HEADERLESS, nullptr, RESULT_BAD_ARGUMENT},
        {"extra info of another size", "missing.wav", 0, &wrongSize, RESULT_BAD_ARGUMENT},
        // Network names go to the network file: refused schemes before any lookup, a closed loopback
        // port at its connect.
        {"network name in capitals", "HTTP://127.0.0.1:1/a.wav", 0, nullptr, RESULT_CONNECT_FAILED},
        {"network name, other slash", "mms:\\\\host\\a.wav", 0, nullptr, RESULT_NO_PLUGIN_CALLBACK},
        {"secure network name", "https://host/a.wav", 0, nullptr, RESULT_NO_PLUGIN_CALLBACK},
        // The same four letters without the scheme's punctuation are a disk name.
        {"disk name starting with http", "httpx.wav", 0, nullptr, RESULT_NO_SUCH_FILE},
        // A stream goes as far as the disk too.
        {"streamed from a missing file", "missing.wav", MODE_STREAMED, nullptr, RESULT_NO_SUCH_FILE},
    };
    for (const Case& c : cases) {
        // Starting from null, the check after the call shows that a refused creation hands out no
        // sound.
        sound = nullptr;
        EXPECT_EQ(system.createSound(c.name, c.mode, c.info, &sound), c.expected) << c.what;
        EXPECT_EQ(sound, nullptr) << c.what;
    }
    // With nowhere to put the result the call is refused as well.
    EXPECT_EQ(system.createSound("x.wav", 0, nullptr, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(listed(), 0);
}

TEST_F(SmxCreateSound, DataNoCodecTakesIsABadFormatWithAnErrorLine) {
    start(OUTPUT_SILENT_OFFLINE);
    // The last case keeps 30 bytes of this file: 12 of RIFF header, 8 of chunk header and only 10
    // of the format itself.
    const Bytes wav = Wav16(4, 1);
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"not RIFF", Bytes(64, 'x')},
        {"one byte", Bytes(1, 0)},
        {"0 channels", Riff({Chunk("fmt ", Fmt(1, 0, 8000, 16, 0, 2)), Chunk("data", Bytes(8))})},
        {"compressed tag", Riff({Chunk("fmt ", Fmt(0x11, 1, 22050, 4, 0, 256)), Chunk("data", Bytes(256))})},
        {"header cut short", Bytes(wav.begin(), wav.begin() + 30)},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that every refusal has to log a line of its own.
        s_createErrors = 0;
        // The short codec takes anything the WAV codec refused: only its type is asked for here.
        CreateSoundInfo info = Info(unsigned(c.bytes.size()));
        info.suggestedKind = SOUNDKIND_WAV;
        EXPECT_EQ(system.createSound(c.bytes.data(), MODE_FROM_MEMORY, &info, &sound), RESULT_BAD_FORMAT)
            << c.what;
        EXPECT_EQ(sound, nullptr) << c.what;
        EXPECT_GE(s_createErrors, 1) << c.what;
    }
    EXPECT_EQ(listed(), 0);
}

// An ID3v2.3 tag holding one title frame.
Bytes TitleTag(const char* title) {
    const size_t n = strlen(title) + 1; // the encoding byte, then the text
    // For "Door" n is 5, the frame size is 5 and the tag size is 15, the frame's 10-byte header
    // included. Each size is written into its lowest byte alone, and a tag size byte carries only
    // 7 bits, so a title may have at most 116 characters.
    Bytes b = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, uint8_t(10 + n), 'T', 'I', 'T', '2', 0, 0, 0, uint8_t(n), 0, 0, 0};
    // The text goes in without its terminating zero.
    b.insert(b.end(), title, title + n - 1);
    return b;
}

TEST_F(SmxCreateSound, LeadingTagsStayWithTheSoundAndTagsAloneAreNoSound) {
    start(OUTPUT_SILENT_OFFLINE);
    Bytes tagged = TitleTag("Door");
    const Bytes wav = Wav16(10, 1);
    tagged.insert(tagged.end(), wav.begin(), wav.end());
    // No kind is suggested here, so the WAV codec has to recognise the data behind the tag before
    // the short codec, which takes anything, gets it.
    ASSERT_EQ(fromMemory(tagged), RESULT_OK);
    EXPECT_EQ(sound->soundKind, SOUNDKIND_WAV);
    EXPECT_EQ(sound->lengthPcm, 10u);
    TagRecord tag = {};
    ASSERT_EQ(sound->getTagAt("TIT2", 0, &tag), RESULT_OK);
    // The tag bytes hold no terminating zero, so comparing them as a C string relies on the stored
    // copy having one.
    EXPECT_STREQ(static_cast<const char*>(tag.data), "Door");
    EXPECT_EQ(sound->release(true), RESULT_OK);
    sound = nullptr;

    // Asked for as a kind no codec here decodes, only the tag reader runs and refuses.
    const Bytes tagOnly = TitleTag("Alone");
    CreateSoundInfo info = Info(unsigned(tagOnly.size()));
    info.suggestedKind = 13;
    EXPECT_EQ(system.createSound(tagOnly.data(), MODE_FROM_MEMORY, &info, &sound), RESULT_BAD_FORMAT);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(listed(), 0);
}

TEST_F(SmxCreateSound, ADiskSoundIsNamedAfterItsFile) {
    start(OUTPUT_SILENT_OFFLINE);
    const std::string folder = testing::TempDir() + "smx_create_sound";
    const std::string path = folder + "/door.wav";
    mkdir(folder.c_str(), 0755); // may be there from an earlier run
    const Bytes wav = Wav16(20, 1);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(wav.data(), 1, wav.size(), f);
    fclose(f);

    // The name starts after the last slash of either direction. Without a name buffer getName
    // still succeeds and writes "(null)".
    struct Case {
        std::string name;
        unsigned mode;
        const char* expected; // null: no name buffer
    } cases[] = {
        {folder + "/door.wav", 0, "door.wav"},
        {folder + "\\door.wav", 0, "door.wav"},
        {folder + "/door.wav", MODE_NO_NAME, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(system.createSound(c.name.c_str(), c.mode, nullptr, &sound), RESULT_OK) << c.name;
        char name[64] = {};
        EXPECT_EQ(sound->getName(name, sizeof name), RESULT_OK);
        EXPECT_STREQ(name, c.expected ? c.expected : "(null)") << c.name;
        EXPECT_EQ(sound->lengthPcm, 20u);
        EXPECT_EQ(sound->release(true), RESULT_OK);
        sound = nullptr;
    }
    // A wide name keeps its 16-bit characters in the name buffer.
    const std::u16string wide(folder.begin(), folder.end());
    const std::u16string widePath = wide + u"\\door.wav";
    ASSERT_EQ(system.createSound(widePath.c_str(), MODE_WIDE_NAME, nullptr, &sound), RESULT_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(sound->name.get())), u"door.wav");
    // Only the file is removed. The folder stays for the next run, which is why the result of
    // mkdir is ignored above.
    remove(path.c_str());
}

TEST_F(SmxCreateSound, DeviceVoicesFallBackToSoftwareWithoutHardwareVoices) {
    start(OUTPUT_SILENT_OFFLINE);
    ASSERT_EQ(fromMemory(Wav16(10, 1), MODE_DEVICE_VOICES), RESULT_OK);
    // The flag that was asked for is replaced, not just joined by the software one, so the mode
    // tells where the sound really ended up.
    EXPECT_TRUE(sound->mode & MODE_SOFTWARE_MIX);
    EXPECT_FALSE(sound->mode & MODE_DEVICE_VOICES);
    EXPECT_NE(sound->softwareSample(), nullptr);
    EXPECT_FALSE(system.hardwareSampleMade);
}

TEST_F(SmxCreateSound, SixChannelsSplitIntoMonoSamplesOnAOneChannelOutput) {
    start(VOICE_OUTPUT_TYPE);
    ASSERT_EQ(fromMemory(Wav16(50, 6), MODE_DEVICE_VOICES), RESULT_OK);
    // The sound handed back is a parent: the audio lies in its six mono samples, reached through
    // the Sample type.
    Sample* parent = static_cast<Sample*>(sound);
    EXPECT_TRUE(system.hardwareSampleMade);
    EXPECT_TRUE(sound->mode & MODE_DEVICE_VOICES);
    ASSERT_EQ(parent->sampleCount, 6);
    EXPECT_NE(parent->lockScratch, nullptr);
    // The system keeps count of the scratch used by split samples. It appears with the sound and
    // must be gone once the sound is released.
    EXPECT_EQ(system.sampleScratch.count(), 1);
    // One bit for each of the six channels.
    EXPECT_EQ(parent->channelMask, 0x3Fu);
    for (int c = 0; c < 6; ++c) {
        SampleSoftware* channel = parent->samples[c]->softwareSample();
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->channels, 1);
        EXPECT_EQ(channel->lengthPcm, 50u);
        // The mono sample of channel c holds every sixth value of the interleaved data: frame 3 of
        // channel 2 must be 50.
        for (unsigned f = 0; f < 50; ++f) ASSERT_EQ(At16(channel->data, f), int16_t(f * 16 + c)) << c;
    }
    EXPECT_EQ(sound->release(true), RESULT_OK);
    sound = nullptr;
    EXPECT_EQ(system.sampleScratch.count(), 0);

    // The software output takes all six in one voice.
    ASSERT_EQ(fromMemory(Wav16(50, 6), MODE_SOFTWARE_MIX), RESULT_OK);
    // A sample that was not split has no samples inside it, and its data stays interleaved: 50
    // frames of 6 channels at 2 bytes are 600 bytes.
    EXPECT_EQ(static_cast<Sample*>(sound)->sampleCount, 0);
    ASSERT_NE(sound->softwareSample(), nullptr);
    EXPECT_EQ(memcmp(sound->softwareSample()->data, Frames16(50, 6).data(), 600), 0);
}

TEST_F(SmxCreateSound, MoreChannelsThanAnyVoiceTakesAreRefused) {
    start(OUTPUT_SILENT_OFFLINE);
    // Headerless data is used so that the channel count comes straight from the description and no
    // WAV header is involved.
    const Bytes pcm = Frames16(8, 20);
    CreateSoundInfo info = Info(unsigned(pcm.size()));
    info.format = SAMPLEFORMAT_INT16;
    info.channels = 20;
    info.frequency = 8000;
    EXPECT_EQ(system.createSound(pcm.data(), MODE_FROM_MEMORY | MODE_HEADERLESS, &info, &sound),
              RESULT_CHANNELS_OVER_LIMIT);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(listed(), 0);
}

TEST_F(SmxCreateSound, AShortCodecShortensALoopOverTheWholeSound) {
    start(OUTPUT_SILENT_OFFLINE);
    // These bytes are no WAV, so the sound falls through to the short codec, which ignores their
    // content.
    const Bytes anything(32, 'z');
    struct Case {
        unsigned delivered;
        unsigned loopLength;
    } cases[] = {{60, 60}, {100, 100}};
    // The sound keeps its announced length of 100 in both cases. With 60 frames delivered the loop
    // shrinks to 60 so that it does not run into the silence; with all 100 delivered it stays
    // whole.
    for (const Case& c : cases) {
        s_delivered = c.delivered;
        ASSERT_EQ(fromMemory(anything), RESULT_OK) << c.delivered;
        EXPECT_EQ(sound->lengthPcm, 100u);
        EXPECT_TRUE(sound->mode & MODE_LOOP_FORWARD);
        EXPECT_EQ(sound->loopStart, 0u);
        EXPECT_EQ(sound->loopLength, c.loopLength) << c.delivered;
        // What came is there, what did not is silence, and so are the spare frames on either side (the
        // data is not cleared before the load).
        const uint8_t* data = sound->softwareSample()->data;
        for (int i = -4; i < 104; ++i) {
            // Four frames from the loop end on are skipped: 60 to 63 in the first case and 100 to
            // 103 in the second, where they are the spare frames behind the data.
            if (i >= int(c.loopLength) && i < int(c.loopLength) + 4) continue; // the loop end's patch
            int16_t v = 0;
            memcpy(&v, data + 2 * i, 2);
            // Both bytes of a delivered sample are 0x11, hence 0x1111.
            ASSERT_EQ(v, i >= 0 && i < int(c.delivered) ? 0x1111 : 0) << i;
        }
        EXPECT_EQ(sound->release(true), RESULT_OK);
        sound = nullptr;
    }
}

TEST_F(SmxCreateSound, InPlaceSoundsPlayTheCallersSamples) {
    start(OUTPUT_SILENT_OFFLINE);
    const Bytes wav = Wav16(40, 2);
    ASSERT_EQ(fromMemory(wav, MODE_FROM_MEMORY_IN_PLACE), RESULT_OK);
    SampleSoftware* sample = sound->softwareSample();
    ASSERT_NE(sample, nullptr);
    // No memory of its own means that the caller's buffer is played directly and must outlive the
    // sound.
    EXPECT_EQ(sample->dataMemory, nullptr);
    // The samples, not the header before them.
    EXPECT_EQ(sample->data, wav.data() + wav.size() - 160);
    // Released here rather than in TearDown, because the buffer is local to this test and is gone
    // by then.
    EXPECT_EQ(sound->release(true), RESULT_OK);
    sound = nullptr;

    // 8-bit WAV data is stored unsigned, so it cannot be played where it lies.
    const Bytes wav8 = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", Bytes(16, 0x80))});
    EXPECT_EQ(fromMemory(wav8, MODE_FROM_MEMORY_IN_PLACE), RESULT_POINT_UNSUPPORTED);
    EXPECT_EQ(sound, nullptr);
}

TEST_F(SmxCreateSound, DescribedSoundsAreSilenceOrWhatTheCallbackWrites) {
    start(OUTPUT_SILENT_OFFLINE);
    // Without any source data the length gives the size of the sound itself: 400 bytes at 4 bytes
    // a frame are 100 frames.
    CreateSoundInfo info = Info(400);
    info.format = SAMPLEFORMAT_INT16;
    info.channels = 2;
    info.frequency = 8000;
    // A lambda converts to a plain function pointer only if it captures nothing, and a static
    // local can be used without capture. It outlives the test body, so it is cleared on each run.
    static SoundI* s_called;
    s_called = nullptr;
    const FPcmRead fill = [](SoundI* sound, void* data, unsigned bytes) {
        s_called = sound;
        memset(data, 0x22, bytes);
        return 0;
    };
    // The round without a callback comes first, while s_called is still null; after the other
    // round it would hold an old sound.
    for (FPcmRead callback : {FPcmRead(nullptr), fill}) {
        info.pcmReadCallback = callback;
        ASSERT_EQ(system.createSound(nullptr, MODE_FROM_DESCRIPTION, &info, &sound), RESULT_OK);
        EXPECT_EQ(sound->soundKind, SOUNDKIND_USER);
        EXPECT_EQ(sound->lengthPcm, 100u);
        EXPECT_EQ(sound->channels, 2);
        const Bytes expected(400, callback ? 0x22 : 0);
        EXPECT_EQ(memcmp(sound->softwareSample()->data, expected.data(), 400), 0);
        EXPECT_EQ(s_called, callback ? sound : nullptr);
        EXPECT_EQ(sound->release(true), RESULT_OK);
        sound = nullptr;
    }
}

TEST_F(SmxCreateSound, TheExtraInfosSoundGroupTakesTheSound) {
    start(OUTPUT_SILENT_OFFLINE);
    // The group is made directly and not through the system, so its place in the system's group
    // list, checked below, comes from creating the sound.
    SoundGroupI* group = memNew<SoundGroupI>(__FILE__, __LINE__, 0);
    const Bytes wav = Wav16(10, 1);
    CreateSoundInfo info = Info(unsigned(wav.size()));
    info.initialSoundGroup = group;
    ASSERT_EQ(system.createSound(wav.data(), MODE_FROM_MEMORY, &info, &sound), RESULT_OK);
    EXPECT_EQ(sound->soundGroup, group);
    EXPECT_EQ(group->sounds.next, &sound->groupLink);
    EXPECT_EQ(system.soundGroups.next, &group->groupListLink);
    // The sound is still a member at this point. TearDown releases it afterwards and expects
    // success, so releasing the group must leave the sound alive.
    group->release();
}

namespace {

// Gives a sample that outlived its system (and the samples inside it) a live system again, so that the
// test can free it.
void Adopt(Sample* sample, SystemI* system) {
    sample->system = system;
    sample->systemGone = false;
    // A split sample's inner samples each hold a system pointer of their own. The recursion ends
    // at samples with none inside.
    for (int c = 0; c < sample->sampleCount; ++c) Adopt(sample->samples[c], system);
}

} // namespace

// A sound released after its system was destroyed is refused with an Error line and left whole; nothing of
// the freed system is touched (the address sanitizer checks), and the system took its scratch back.
TEST(SmxSoundAfterItsSystem, ReleaseIsRefusedAndTouchesNothingFreed) {
    struct Case {
        const char* what;
        int outputType;
        unsigned channels, mode;
        int split;
    } cases[] = {{"a software sample", OUTPUT_SILENT_OFFLINE, 2, 0, 0},
                 {"a sample split for one-channel voices", VOICE_OUTPUT_TYPE, 6, MODE_DEVICE_VOICES, 6}};
    logSetHandler(CountCreateErrors);
    for (const Case& c : cases) {
        s_createErrors = 0;
        // Held by pointer so that the system can be destroyed in the middle of the case while the
        // sound lives on.
        auto system = std::make_unique<SystemI>();
        ASSERT_EQ(system->createPluginFactory(), RESULT_OK);
        OutputDescriptor d = VoiceOutput();
        ASSERT_EQ(system->pluginFactory->registerOutput(&d, nullptr), RESULT_OK);
        ASSERT_EQ(system->setOutput(c.outputType), RESULT_OK);
        ASSERT_EQ(system->init(8, 0, nullptr), RESULT_OK);
        const Bytes wav = Wav16(50, c.channels);
        CreateSoundInfo info = Info(unsigned(wav.size()));
        SoundI* sound = nullptr;
        ASSERT_EQ(system->createSound(wav.data(), MODE_FROM_MEMORY | c.mode, &info, &sound), RESULT_OK);
        Sample* sample = static_cast<Sample*>(sound);
        ASSERT_EQ(sample->sampleCount, c.split) << c.what;
        ASSERT_EQ(system->close(), RESULT_OK); // closed, the system still holds the sound
        EXPECT_EQ(sound->system, system.get());

        // Destroying the system, not closing it, is what cuts the sound loose: its pointer, those
        // of its inner samples and the scratch must all be null afterwards.
        system.reset();
        EXPECT_EQ(sound->system, nullptr) << c.what;
        EXPECT_EQ(sample->lockScratch, nullptr) << c.what;
        for (int i = 0; i < c.split; ++i) EXPECT_EQ(sample->samples[i]->system, nullptr) << c.what;
        EXPECT_EQ(sound->release(true), RESULT_NOT_STARTED) << c.what;
        EXPECT_EQ(sound->release(true), RESULT_NOT_STARTED) << c.what; // still whole, still refused
        // One line for each refused release, and none from creating the sound or from closing and
        // destroying the system.
        EXPECT_EQ(s_createErrors, 2) << c.what;
        EXPECT_FALSE(sound->soundFlags & SOUNDFLAG_RELEASED) << c.what;
        EXPECT_EQ(sample->sampleCount, c.split) << c.what;

        // This system is never initialised; it only has to be alive while the sound is released,
        // and it goes at the end of each case.
        SystemI fresh;
        Adopt(sample, &fresh);
        EXPECT_EQ(sound->release(true), RESULT_OK) << c.what;
    }
    // There is no fixture here to take the handler away, so the test does it itself.
    logSetHandler(nullptr);
}
