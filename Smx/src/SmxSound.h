// SmxSound.h: the base of every sound the library plays: format, length, loop range and count, the
// defaults a channel takes when the sound starts, the 3D distance, cone and roll-off settings.
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxList.h"

#include <atomic>
#include <memory>

namespace Smx {

class Codec;
class SoundGroupI;
class SystemI;
struct Sample;
struct SampleSoftware;
struct TagRecord;

// A point of a caller's roll-off table; the third float is the caller's and never read.
struct RolloffPoint {
    float distance;
    float volume;
    float unused;
};

// A named position of a sound, in the sound's list kept by ascending position; the list's two ends are
// nameless sentinels.
struct SoundMarker {
    SoundMarker* next;
    SoundMarker* previous;
    struct SoundI* owner;
    unsigned sortKey; // the position; 0xFFFFFFFF in the sentinels
    char* name;       // the node's own buffer after the record, or null
    unsigned position;
    int subSound;
    int index; // ordinal as getMarker counts it
};

// One entry of a play list: the sub-sound slot it plays and that sub-sound's PCM length.
struct PlayListEntry {
    int subSound;
    unsigned length;
};

constexpr unsigned SOUND_LENGTH_UNKNOWN = 0xFFFFFFFFu;
constexpr int SOUND_NAME_LENGTH = 256;

enum : unsigned {
    SOUNDFLAG_READING = 0x01,
    SOUNDFLAG_READ_OFF_MAIN = 0x02,
    SOUNDFLAG_FED = 0x04,
    SOUNDFLAG_ENDED = 0x08,
    SOUNDFLAG_CHANGE_PENDING = 0x10,
    SOUNDFLAG_RELEASED = 0x20,
};

// The loop (first given of no-loop, forward, ping-pong), position-space, roll-off, occlusion and virtual-hold
// rules of a mode change, shared by sounds and voices.
unsigned applyModeRules(unsigned mode, unsigned given);

struct SoundI {
    int soundKind = 0;
    int format = SAMPLEFORMAT_NONE;
    unsigned mode = 0;
    std::unique_ptr<char[]> name; // SOUND_NAME_LENGTH characters, or none
    unsigned readPosition = 0;
    unsigned lengthPcm = SOUND_LENGTH_UNKNOWN;
    unsigned lengthBytes = 0;
    unsigned loopStart = 0;
    unsigned loopLength = 0;
    int loopCount = -1;
    // Why atomic: the stream pass marks a stream fed and ended on its own thread while the host reads and
    // sets the other bits.
    std::atomic<unsigned> soundFlags{0};
    Codec* codec = nullptr;
    int channels = 0;
    float defaultVolume = 1.0f;
    float defaultFrequency = 44100.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    unsigned channelMask = 0;
    float frequencyVariation = 0.0f;
    float volumeVariation = 0.0f;
    float panVariation = 0.0f;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float coneInsideAngle = 360.0f;
    float coneOutsideAngle = 360.0f;
    float coneOutsideVolume = 1.0f;
    const RolloffPoint* rolloffPoints = nullptr; // the caller's table, not copied
    int rolloffPointCount = 0;
    int subSoundCount = 0;
    SoundI** subSounds = nullptr; // subSoundCount slots, entries may be null
    int subSoundsSet = 0;
    PlayListEntry* playList = nullptr;
    int playListLength = 0;
    SoundI* playedSound = this;
    void* userData = nullptr;
    SystemI* system = nullptr;
    // The system was destroyed before the sound (forgetSystem).
    bool systemGone = false;
    SoundGroupI* soundGroup = nullptr;
    ListNode groupLink;   // in the group's list of sounds
    ListNode systemLink;  // in the system's list of sounds, under soundListLock
    int playingCount = 0; // channels now playing the sound
    int subSoundIndex = 0;
    SoundI* parent = nullptr;
    void* subSoundBlock = nullptr; // set on a sub-sound that lives in its parent's block
    int markerCount = 0;
    SoundMarker* markerHead = nullptr;
    SoundMarker* markerTail = nullptr;
    FPcmRead pcmReadCallback = nullptr;               // after each block read from the codec
    FPcmSetPosition pcmSetPositionCallback = nullptr; // after each seek of the codec
    SoundI* callbackSound = nullptr;                  // first argument of the read callback
    // Why atomic: the open thread and the stream pass set it while the host reads it.
    std::atomic<int> openState{OPEN_DONE};
    struct AsyncRequest* asyncRequest = nullptr; // a background open's request (SmxOpenThread.h)

    SoundI() { groupLink.data = systemLink.data = this; }
    SoundI(const SoundI&) = delete;
    SoundI& operator=(const SoundI&) = delete;
    virtual ~SoundI() = default;

    virtual bool isStream() const { return false; }
    // The software output's sample, whose data a software voice reads in place; null for any other sound.
    virtual SampleSoftware* softwareSample() { return nullptr; }
    // The whole-in-memory sample this sound is (with its per-channel samples when split); null for others.
    virtual Sample* asSample() { return nullptr; }
    virtual Result setReadPosition(unsigned pcm);
    virtual Result getReadPosition(unsigned* out) const;
    // Refuses a second release with RESULT_BAD_HANDLE; stops the channels playing it, releases the codec and
    // the name and leaves the system's list; with freeMemory the object goes back to the pool that made it
    // (memNew).
    virtual Result release(bool freeMemory);
    // The system is destroyed before the sound: the sound and the sounds inside it forget it, so that a
    // later release is refused instead of reaching the freed system.
    virtual void forgetSystem();
    // Whether release may go on: RESULT_BAD_HANDLE once released; RESULT_NOT_STARTED, with an Error line,
    // when the sound's system was destroyed first (the sound is then left as it is).
    Result releasable() const;
    virtual Result getSystem(SystemI** out) const;
    virtual Result lock(unsigned offset, unsigned length, void** region1, void** region2, unsigned* length1,
                        unsigned* length2);
    virtual Result unlock(void* region1, void* region2, unsigned length1, unsigned length2);
    virtual Result setPlaybackDefaults(float frequency, float volume, float pan, int priority);
    virtual Result getPlaybackDefaults(float* frequency, float* volume, float* pan, int* priority) const;
    virtual Result setRandomVariation(float frequency, float volume, float pan);
    virtual Result getRandomVariation(float* frequency, float* volume, float* pan) const;
    virtual Result setDistanceRange(float min, float max);
    virtual Result getDistanceRange(float* min, float* max) const;
    virtual Result setConeShape(float insideAngle, float outsideAngle, float outsideVolume);
    virtual Result getConeShape(float* insideAngle, float* outsideAngle, float* outsideVolume) const;
    virtual Result setRolloffCurve(const RolloffPoint* points, int count);
    virtual Result getRolloffCurve(const RolloffPoint** points, int* count) const;
    // At most min(length, SOUND_NAME_LENGTH) characters, terminated within them; "(null)" without a name.
    virtual Result getName(char* buffer, int length) const;
    virtual Result getLength(unsigned* out, unsigned unit) const;
    virtual Result getFormatInfo(int* kind, int* sampleFormat, int* channelCount, int* bits) const;
    virtual Result getSubSoundCount(int* out) const;
    // Both outputs are zeroed, then filled from the codec's tags; RESULT_BAD_ARGUMENT when both are null.
    virtual Result getTagCount(int* count, int* updatedCount) const;
    // The index-th tag (of that name when given; index < 0: the first changed one) of the codec's tags;
    // RESULT_NO_SUCH_TAG when there are none. Reading a tag clears its changed mark.
    virtual Result getTagAt(const char* tagName, int index, TagRecord* out);
    // Each output optional. A read in progress shows a finished open as OPEN_PROBING, and a stream the
    // stream thread feeds as OPEN_STREAMING; the buffered share of the codec's file counts only while the
    // sound is open or probing.
    virtual Result getOpenStatus(int* state, unsigned* percentBuffered, bool* starving) const;
    // Tracks belong to music formats, whose codecs would answer them; no codec here has tracks, so each
    // answers RESULT_BAD_FORMAT (RESULT_BAD_ARGUMENT for a null output).
    virtual Result getTrackCount(int* out) const;
    virtual Result setTrackVolume(int track, float volume);
    virtual Result getTrackVolume(int track, float* out) const;
    virtual Result setModeBits(unsigned bits);
    virtual Result getModeBits(unsigned* out) const;
    virtual Result setLoopCount(int count);
    virtual Result getLoopCount(int* out) const;
    virtual Result setLoopRange(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit);
    virtual Result getLoopRange(unsigned* start, unsigned startUnit, unsigned* end, unsigned endUnit) const;
    // Puts sound (null: clears) in slot index. RESULT_SUBSOUND_OWNED for a sound with a parent already,
    // RESULT_SUBSOUND_LIST for a parent whose sub-sounds live in its block; with a play list the sound must
    // match the others (kind, compression, format, channels) and be software or streamed.
    virtual Result setSubSoundAt(int index, SoundI* sound);
    // A background-opened stream's sub-sound that the ring does not hold from its start is handed to the
    // open thread (both OPEN_REPOSITIONING until it is done); RESULT_STILL_OPENING while it is.
    virtual Result getSubSoundAt(int index, SoundI** out);
    // Makes the shared codec describe sub-sound index: the sound takes its name, format, channels, rate,
    // length and loop range. Off the stream pass, a call from the main thread first stops the channels
    // playing the sound; a background-opened stream then only notes the index.
    Result selectSubSound(int index, bool fromStreamThread);
    // The order sub-sounds play in (null indices: each slot in turn); the sound's length becomes the list's.
    // Nothing changes unless every entry is acceptable.
    virtual Result setPlayList(const int* indices, int count);
    // setPlayList's work, under the stream lock for a stream.
    Result replacePlayList(const int* indices, int count);
    // Moves the sound into group (null: the system's master sound group) at the head of its sounds, and the
    // group to the head of the system's sound groups. RESULT_NOT_STARTED without a system.
    virtual Result setGroup(SoundGroupI* group);
    virtual Result getGroup(SoundGroupI** out) const;
    // This sound's markers (on a sub-sound in its parent's block: the parent's markers of this sub-sound).
    virtual Result getMarkerCount(int* out) const;
    virtual Result getMarker(int index, SoundMarker** out) const;
    // The name (cut to nameLength with its terminator; empty for none) and the position in unit.
    virtual Result getMarkerInfo(const SoundMarker* marker, char* name, int nameLength, unsigned* position,
                                 unsigned unit) const;
    // A marker at position (unit 1, 2 or 4), after those at the same position; name of at most
    // SOUND_NAME_LENGTH characters, or none. RESULT_OUT_OF_MEMORY leaves the list as it was.
    virtual Result addMarker(unsigned position, unsigned unit, const char* name, SoundMarker** out,
                             int subSound, bool renumber);
    // RESULT_BAD_ARGUMENT for a marker that is not this sound's.
    virtual Result removeMarker(SoundMarker* marker);
    void renumberMarkers();

    // Decoded bytes from the codec (for a sound kept compressed: the raw bytes of the codec's file) into
    // buffer, in blocks of at most 16,384 bytes; *read gets the bytes stored. RESULT_END_OF_DATA when the
    // data ran out; codec and file errors as they come.
    virtual Result readPcm(void* buffer, unsigned length, unsigned* read);
    // The codec positioned at (subSoundIndex, position in samples).
    virtual Result seekPcm(unsigned position);
    virtual Result setUserData(void* value);
    virtual Result getUserData(void** out) const;

    // Fills the sound's own data from the codec through lock and unlock, from position for length samples;
    // *loaded gets the samples that came. A short codec ends the load with what it gave.
    Result loadFromCodec(unsigned position, unsigned length, unsigned* loaded);
    // Zeros from position for length samples, through lock and unlock.
    Result zeroFill(unsigned position, unsigned length);
    // Positions the codec (RESULT_SEEK_FAILED without a file); readPosition takes where it landed.
    Result seekCodec(int subSound, unsigned position);

    // A position between milliseconds, samples and PCM bytes; RESULT_BAD_FORMAT for any other unit.
    Result toSamples(unsigned value, unsigned unit, unsigned* samples) const;
    Result fromSamples(unsigned samples, unsigned unit, unsigned* value) const;
};

} // namespace Smx
