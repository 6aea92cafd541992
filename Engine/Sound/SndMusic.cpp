// SndMusic.cpp: music streams: the HMusic handle, each stream's states (start, opening, playing, stopping,
// stopped), the music list and the values handed to the music plug-in.
#include "Engine/Sound/SndMusic.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Sound/Zidovode/SndMusicPlugin.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs music as a queue in which only the front stream is updated, once per SndMusicUpdate. A
// stream goes from start through opening, where its file and decode task get ready, to playing,
// and leaves the list after it has stopped or failed. SndMusicPlay appends a stream and normally
// stops the front one, whose end lets the newest stream take over. Handle and stream point at each
// other, and whichever goes first clears the link.
constexpr uint32_t HMUSIC_KEY = HANDLE_KEY('a', 'm', 'u', 's');
constexpr uint32_t MUSIC_FLAGS = SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
constexpr uint32_t ENVELOPE_STEP_MS = 50;
constexpr unsigned SCRIPT_RIFF_TYPE = 8;

enum MusicState : int { START = 0, OPENING = 1, PLAYING = 2, STOPPING = 3, STOPPED = 4 };

struct CMusicStream;

// The object behind an HMusic. Its stream is null with the null device and once the stream is
// destroyed, so a handle can outlive its music.
struct CMusicHandle final : CRefObject {
    CMusicStream* stream = nullptr;
    ~CMusicHandle() override;
};

// Owned by s_music from SndMusicPlay until Destroy. It holds its own device buffer reference, its
// decode task and the lock on the file's data, each of which Destroy gives back if still set.
struct CMusicStream {
    CMusicHandle* handle = nullptr;
    HDecodeTask task = nullptr;
    SndPlayInfo info;
    CDeviceSound* buffer = nullptr;
    int state = START;
    HFile file = nullptr;
    const void* data = nullptr;
    unsigned bytes = 0;
    uint32_t lastEnvMs = 0;
    uint32_t fadeMs = SND_MUSIC_FADE_MS;
    std::u16string name;
};

std::vector<CMusicStream*> s_music; // the first is current
// Entries 1 and 2 come from SndMusicOnValue, 3 to 5 from SndMusicSetValues; Start passes the array
// to the plug-in.
int32_t s_pluginParams[SND_MUSIC_PARAMS] = {1, 0, 0, 0, 0, 0};

CMusicStream* Current() {
    return s_music.empty() ? nullptr : s_music.front();
}

void UpdateVolume(CMusicStream* m) {
    m->info.info.effVolume = SndCalcVolume(&m->info.info);
    if (m->buffer) SndGetDevice()->SetVolume(m->buffer, m->info.info.effVolume);
}

// The decode task of a stopping stream has ended.
void OnTaskEnded(void* param) {
    auto* m = static_cast<CMusicStream*>(param);
    // The pointer is compared before it is read, so a stream that is not at the front is left
    // untouched.
    if (m == Current() && m->state == STOPPING) m->state = STOPPED;
}

// Ends playback but does not delete the stream. Without a task it is stopped at once; otherwise it
// waits for OnTaskEnded. A repeated call does nothing, so the buffer is released once.
void Stop(CMusicStream* m) {
    if (m->state == STOPPING || m->state == STOPPED) return;
    if (m->buffer) {
        CSoundDevice* device = SndGetDevice();
        // The fade needs the buffer, so it is requested before this stream gives up its reference.
        if (device->IsPlaying(m->buffer)) SndDecodeFadeOut(m->buffer, m->fadeMs, m->info.info.effVolume);
        device->Release(m->buffer);
        m->buffer = nullptr;
    }
    if (m->task) {
        m->state = STOPPING; // before the callback, which runs at once when the task is gone
        SndDecodeSetCallback(m->task, OnTaskEnded, m);
    } else {
        m->state = STOPPED;
    }
}

void Destroy(CMusicStream* m) {
    if (m->handle) {
        m->handle->stream = nullptr;
        m->handle = nullptr;
    }
    if (m->data) {
        FileUnlock(m->file, m->data);
        m->data = nullptr;
    }
    if (m->task) {
        // Unhooks the callback first, because m is deleted below and must not be handed to
        // OnTaskEnded afterwards.
        SndDecodeSetCallback(m->task, nullptr, nullptr);
        HandleClose(m->task); // a stream task ends at its next run
    }
    HandleCloseIfValid(m->file);
    if (m->buffer) SndGetDevice()->Release(m->buffer);
    s_music.erase(std::find(s_music.begin(), s_music.end(), m));
    delete m;
}

// Destroys every stream but the current one.
void DropWaiting() {
    while (s_music.size() > 1) Destroy(s_music.back());
}

// Both routes lead to OPENING: the plug-in route already has a task, while the file route leaves
// it null for Open to create. A play number of 0 falls back to the file. Returning 0 makes
// SndMusicUpdate destroy the stream.
int Start(CMusicStream* m) {
    if (!(m->info.info.flags & SND_FLAG_MUSIC_FILE)) {
        if (const uint32_t playNumber = SndMusicPluginStart(s_pluginParams)) {
            m->task = SndDecodeStartMusic(playNumber);
            // The plug-in's volume replaces the offset the caller asked for.
            m->info.info.volumeOffset = SndMusicPluginGetVolume(playNumber);
            m->state = OPENING;
            return 1;
        }
    }
    unsigned error = 0;
    m->file = FileOpen(m->name.c_str(), FILE_OPEN_READ, &error);
    if (!m->file) {
        FileNameRec name;
        FileNameRecInit(&name, m->name.c_str());
        LogMsg(LOG_ERROR, u"Music '%s' failed to open (%u)", name.name, error);
        return 0;
    }
    m->state = OPENING;
    return 1;
}

// Called each update until the music plays. Without a task it waits for the file and starts the
// decode; a later call then polls for the result. Returning 1 covers waiting as well as success.
int Open(CMusicStream* m) {
    if (m->task) {
        CDeviceSound* sound = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        if (!SndDecodeGetResult(&m->task, &sound, &bytes, &format)) return 1;
        if (!sound) return 0;
        m->buffer = sound;
        // The device reads the effective volume from the request, so it is worked out before Play.
        m->info.info.effVolume = SndCalcVolume(&m->info.info);
        SndGetDevice()->Play(&m->info.info, &format, sound);
        m->lastEnvMs = SndGetNowMs();
        m->state = PLAYING;
        return 1;
    }
    if (!FileIsReady(m->file)) return 1;
    m->data = FileLock(m->file, &m->bytes);
    // Refuses an empty file or a script. The lock is already stored in m->data, so Destroy can
    // undo it.
    if (!m->bytes || RiffGetType(m->bytes, m->data) == SCRIPT_RIFF_TYPE) return 0;
    m->task = SndDecodeStart(m->file, m->data, m->bytes, m->info.info.flags & SND_FLAG_STREAMING, nullptr);
    if (!m->task) ASSERT_TEXT("m_decodeTask");
    return 1;
}

int Play(CMusicStream* m) {
    CSoundDevice* device = SndGetDevice();
    const uint32_t now = SndGetNowMs();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x30 is 64 ms, enough for
    // a step.
    if (!m->buffer || now - m->lastEnvMs < ENVELOPE_STEP_MS) return 1;
    const uint32_t passed = now - m->lastEnvMs;
    m->lastEnvMs = now;
    SndInfo& info = m->info.info;
    if ((info.flags & SND_FLAG_VOLUME_ENVELOPE) && !m->info.volume.keys.empty()) {
        // The cast drops the fraction, so -250.7 becomes -250, and the device is called only when
        // the whole number changes.
        const auto mb = int32_t(SndEnvelopeAdvance(&m->info.volume, passed));
        if (mb != info.volumeOffset) {
            info.volumeOffset = mb;
            UpdateVolume(m);
        }
        // The last key's value has just been applied, so the envelope can be switched off and the
        // volume stays there.
        if (SndEnvelopeAtEnd(m->info.volume)) info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    }
    if (!device->IsPlaying(m->buffer)) Stop(m);
    return 1;
}

// 0 once the stream has finished.
int Update(CMusicStream* m) {
    switch (m->state) {
    case START:
        return Start(m);
    case OPENING:
        return Open(m);
    case PLAYING:
        return Play(m);
    case STOPPING:
        return 1;
    case STOPPED:
        return 0;
    default:
        ASSERT_TEXT("No valid case for switch variable 'm_state'");
        return 0;
    }
}

CMusicStream* ResolveMusic(HMusic music) {
    auto* object = static_cast<CMusicHandle*>(HandleGetObject(music, HMUSIC_KEY));
    return object ? object->stream : nullptr;
}

// Only stops the stream; the list still owns it and destroys it in a later update.
CMusicHandle::~CMusicHandle() {
    if (CMusicStream* m = stream) {
        m->handle = nullptr;
        stream = nullptr;
        Stop(m);
    }
}

} // namespace

HMusic SndMusicPlay(const wchar* fileName, const SndPlayInfo& info) {
    ASSERT(!(info.info.flags & SND_FLAG_NO_HANDLE));
    auto* object = new CMusicHandle;
    HMusic handle = HandleCast<HMusic>(HandleCreate(object, "HMusic", HMUSIC_KEY, nullptr, nullptr));
    if (SndIsNullDevice()) return handle;
    auto* m = new CMusicStream;
    m->info = info;
    m->info.info.flags |= MUSIC_FLAGS;
    m->info.info.categoryId = SndGetMusicCategoryId();
    m->name = fileName;
    m->handle = object;
    object->stream = m;
    // The stopped stream keeps the front place until its task has ended, and the new one stays in
    // START behind it.
    if (CMusicStream* current = Current(); current && !(current->info.info.flags & SND_FLAG_MUSIC_KEEP))
        Stop(current);
    s_music.push_back(m);
    return handle;
}

int SndMusicIsValid(HMusic music) {
    return music && ResolveMusic(music) != nullptr;
}

void SndMusicSetVolume(HMusic music, float volume) {
    ASSERT(music);
    CMusicStream* m = ResolveMusic(music);
    if (!m) return;
    m->info.info.ownVolume = SndVolumeToMb(std::clamp(volume, 0.0f, 1.0f));
    UpdateVolume(m);
}

void SndMusicStop() {
    // Waiting streams go first, or the newest would start once the current one ended.
    DropWaiting();
    if (CMusicStream* m = Current()) Stop(m);
}

void SndMusicFadeOut(uint32_t ms) {
    DropWaiting();
    if (CMusicStream* m = Current()) {
        // Stop reads fadeMs, so it is set first; 5000 becomes 3500. A stream already stopping
        // keeps the fade it began with.
        m->fadeMs = std::min(ms, SND_MUSIC_MAX_FADE_MS);
        Stop(m);
    }
}

void SndMusicDestroyAll() {
    while (!s_music.empty()) Destroy(s_music.back());
}

void SndMusicUpdate() {
    CMusicStream* m = Current();
    if (!m || Update(m)) return;
    // Of the streams waiting behind, only the newest survives: when A ends with B and C queued, B
    // is destroyed too and C starts at the next update.
    Destroy(m);
    while (s_music.size() > 1) Destroy(s_music.front());
}

void SndMusicTypeVolumeChanged(unsigned type) {
    if (type != 3) return;
    // Waiting streams need nothing here, as Open works out their volume when they begin to play.
    if (CMusicStream* m = Current()) UpdateVolume(m);
}

void SndMusicSetValues(int32_t x, int32_t y, int32_t z) {
    s_pluginParams[3] = x;
    s_pluginParams[4] = y;
    s_pluginParams[5] = z;
}

void SndMusicOnValue(uint32_t key, int32_t value) {
    if (key == SND_VALUE_MUSIC_A)
        s_pluginParams[1] = value;
    else if (key == SND_VALUE_MUSIC_C)
        s_pluginParams[2] = value;
}

// This value is not kept in s_pluginParams; it is read from the engine's table on request.
int32_t SndGetMusicParam2() {
    return SndGetValue(SND_VALUE_MUSIC_B);
}

unsigned SndMusicCountForTest() {
    return unsigned(s_music.size());
}

int SndMusicStateForTest() {
    const CMusicStream* m = Current();
    return m ? m->state : -1;
}

uint32_t SndMusicFadeMsForTest() {
    const CMusicStream* m = Current();
    return m ? m->fadeMs : 0;
}
