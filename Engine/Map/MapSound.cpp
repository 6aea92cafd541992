// MapSound.cpp: the map's sound layer: the "Sound" chunk, the emitters' weights at the camera target, the
// music choice and the two voice channels.
#include "Engine/Map/MapSound.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsPathPack.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void CloseSound(HSound sound) {
    HandleClose(sound);
}

struct SoundReader : MsReader {
    // The tag read takes the reader's own cursor, so Tag and Read work on one position and have to
    // be called in the order of the records.
    bool Tag(unsigned tag) { return MsChunkRead(MAP_STAGE_STRIP, &at, end, tag, nullptr); }
};

// The name of index (MAP_SOUND_NO_NAME: none) interned into *name; false past the names.
bool Intern(const std::vector<const wchar*>& names, uint16_t index, const wchar** name) {
    *name = nullptr;
    // No name is a success that leaves *name null; callers test for null to tell that an emitter
    // or default has no sound of that kind.
    if (index == MAP_SOUND_NO_NAME) return true;
    if (index >= names.size()) return false;
    *name = EnvNameAcquire(names[index]);
    return true;
}

// Gives back what Intern acquired. Either name may be null here, and nulling both keeps a second
// call from releasing a name twice.
void ReleaseNames(MapSoundEmitter* emitter) {
    EnvNameRelease(emitter->ambient);
    EnvNameRelease(emitter->music);
    emitter->ambient = emitter->music = nullptr;
}

bool ReadSoundHeader(SoundReader* r) {
    uint32_t signature, version;
    return r->Read(&signature) && r->Read(&version) && signature == MAP_SOUND_SIGNATURE &&
           version == MAP_SOUND_VERSION;
}

// If the second name is refused, the first stays in layer->defaults, and MapSoundLoad releases it
// by destroying the layer.
bool ReadDefaults(SoundReader* r, const std::vector<const wchar*>& names, MapSound* layer) {
    uint16_t ambient, music;
    if (!r->Tag(0) || !r->Read(&ambient) || !r->Read(&music)) return false;
    return Intern(names, ambient, &layer->defaults.ambient) && Intern(names, music, &layer->defaults.music);
}

bool ReadEmitters(SoundReader* r, const std::vector<const wchar*>& names, MapSound* layer) {
    uint16_t count;
    if (!r->Tag(1) || !r->Read(&count)) return false;
    // One emitter record is 24 bytes: two 16-bit name indices and five 32-bit values. Checking the
    // whole count here refuses a truncated chunk before any emitter is added.
    if ((size_t)(r->end - r->at) < (size_t)count * 24) return false;
    for (unsigned i = 0; i < count; ++i) {
        uint16_t ambient, music;
        int32_t x, y;
        uint32_t inner, outer, mid;
        // The count was checked against the bytes left, so a read fails only if that check is wrong.
        if (!r->Read(&ambient) || !r->Read(&music) || !r->Read(&x) || !r->Read(&y) || !r->Read(&inner) ||
            !r->Read(&outer) || !r->Read(&mid))
            return false;
        // An emitter with a zero inner radius or radii out of order is skipped, not an error. This
        // comes before Intern, so no name is held for it.
        if (!inner || inner > mid || mid > outer) continue;
        MapSoundEmitter emitter = {};
        // The emitter is not in the layer yet, so MapSoundDestroy would not find its names; they
        // are released here.
        if (!Intern(names, ambient, &emitter.ambient) || !Intern(names, music, &emitter.music)) {
            ReleaseNames(&emitter);
            return false;
        }
        emitter.x = (float)x;
        emitter.y = (float)y;
        // Radii are kept squared so that the update needs no square root. The fades are therefore
        // linear in squared distance: with inner 100 and outer 200, a listener at 150 gets (40000
        // - 22500) / 30000, about 0.58, not 0.5.
        emitter.inner2 = (float)inner * (float)inner;
        emitter.mid2 = (float)mid * (float)mid;
        emitter.outer2 = (float)outer * (float)outer;
        layer->emitters.Add(emitter);
    }
    return true;
}

void StopVoice(MapSoundVoice* voice, uint32_t fadeMs) {
    if (!voice->sound) return;
    g_mapSoundCalls.stop(voice->sound, fadeMs);
    g_mapSoundCalls.close(voice->sound);
    voice->sound = nullptr;
}

// Whether emitter e at distance² d2 replaces the best music emitter b at distance² bd.
bool Replaces(const MapSoundEmitter& b, float bd, const MapSoundEmitter& e, float d2) {
    // The band comes before the distance: a best emitter beyond its mid radius yields to one
    // within its own mid radius even if that is farther, and one within its inner radius yields
    // only to another such emitter that is no farther. Equal distances in the same band go to the
    // later emitter.
    if (bd > b.mid2) return d2 <= e.mid2 || d2 <= bd;
    if (bd <= b.inner2) return d2 <= e.inner2 && d2 <= bd;
    if (d2 > e.mid2) return false;
    return d2 <= e.inner2 || d2 <= bd;
}

} // namespace

MapSoundCalls g_mapSoundCalls = {SndPlay, SndSetVolume, SndStop, CloseSound};

MapSound* MapSoundCreate() {
    MapSound* layer = new MapSound();
    layer->emitters.SetChunk(9);
    layer->ambient.enabled = layer->music.enabled = 1;
    layer->ambient.voices.SetChunk(10);
    layer->music.voices.SetChunk(10);
    return layer;
}

// The caller owns the returned layer and frees it with MapSoundDestroy. Null data is read as an
// empty range, whatever bytes says.
MapSound* MapSoundLoad(unsigned bytes, const void* data, const TArray<wchar>* fileNames) {
    const std::vector<const wchar*> names = MapPathIndex(fileNames);
    MapSound* layer = MapSoundCreate();
    SoundReader r = {(const uint8_t*)data, (const uint8_t*)data + (data ? bytes : 0)};
    const char* failed = nullptr;
    if (!ReadSoundHeader(&r))
        failed = "header";
    else if (!ReadDefaults(&r, names, layer))
        failed = "defaults";
    else if (!ReadEmitters(&r, names, layer))
        failed = "emitters";
    else if (!r.Tag(255))
        failed = "end";
    if (!failed) return layer;
    LogMsg(LOG_ERROR, "MapSoundLoad: the %s record of the %u-byte sound chunk is unreadable; chunk refused",
           failed, bytes);
    MapSoundDestroy(layer);
    return nullptr;
}

void MapSoundDestroy(MapSound* layer) {
    if (!layer) return;
    // Why: the voices point at the names, so they go first.
    MapSoundChannelClear(&layer->ambient);
    MapSoundChannelClear(&layer->music);
    ReleaseNames(&layer->defaults);
    for (unsigned i = 0; i < layer->emitters.Count(); ++i) ReleaseNames(&layer->emitters[i]);
    delete layer;
}

void MapSoundEnable(MapSound* layer, unsigned musicOn, unsigned ambientOn) {
    MapSoundChannelEnable(&layer->music, musicOn);
    MapSoundChannelEnable(&layer->ambient, ambientOn);
}

// Each update advances both stamps, sets the voices wanted at the listener's position, then lets
// the channels start, drop and mix them. A voice not set again keeps its old stamp, which is how
// the channel update knows to drop it.
void MapSoundUpdate(MapSound* layer, const MathVec3& listener) {
    ++layer->ambient.stamp;
    ++layer->music.stamp;
    float sum = 0;
    int best = -1;
    float bestD2 = 0;
    for (unsigned i = 0; i < layer->emitters.Count(); ++i) {
        const MapSoundEmitter& e = layer->emitters[i];
        const float dx = listener.x - e.x, dy = listener.y - e.y, d2 = dx * dx + dy * dy;
        if (d2 > e.outer2) continue;
        // Why: "<=" rather than "<": an emitter whose radii are all equal would divide 0 by 0 on its edge.
        const float w = d2 <= e.inner2 ? 1.0f : (e.outer2 - d2) / (e.outer2 - e.inner2);
        if (e.ambient) {
            MapSoundChannelSet(&layer->ambient, (int32_t)i, e.ambient, w);
            sum += w;
        }
        if (!e.music) continue;
        if (best < 0 || Replaces(layer->emitters[best], bestD2, e, d2)) {
            best = (int)i;
            bestD2 = d2;
        }
    }
    // The default ambient fills what the emitters leave: weights 0.3 and 0.4 give it 0.3. From a
    // sum of 1 on it is not set and so gets dropped.
    if (sum < 1 && layer->defaults.ambient)
        MapSoundChannelSet(&layer->ambient, -1, layer->defaults.ambient, 1 - sum);
    if (best >= 0) {
        const MapSoundEmitter& b = layer->emitters[best];
        // At most one music voice is set per update. With radii 100, 200 and 300, the emitter's
        // music has weight 0.58 at distance 150, while at 250 the default has (62500 - 40000) /
        // 50000 = 0.45. The comparisons also keep both divisors above zero.
        if (bestD2 > b.mid2) {
            if (layer->defaults.music)
                MapSoundChannelSet(&layer->music, -1, layer->defaults.music,
                                   (bestD2 - b.mid2) / (b.outer2 - b.mid2));
        } else {
            const float w = bestD2 > b.inner2 ? (b.mid2 - bestD2) / (b.mid2 - b.inner2) : 1.0f;
            MapSoundChannelSet(&layer->music, best, b.music, w);
        }
    } else if (layer->defaults.music) {
        MapSoundChannelSet(&layer->music, -1, layer->defaults.music, 1);
    }
    MapSoundChannelUpdate(&layer->ambient, MAP_SOUND_PLAY_AMBIENT);
    MapSoundChannelUpdate(&layer->music, MAP_SOUND_PLAY_MUSIC);
}

void MapSoundChannelSet(MapSoundChannel* channel, int32_t key, const wchar* name, float weight) {
    if (!channel->enabled) return;
    for (unsigned i = 0; i < channel->voices.Count(); ++i) {
        MapSoundVoice& voice = channel->voices[i];
        // The key alone identifies a voice: an emitter index, or -1 for the default. A voice found
        // again keeps its sound, so the music goes on without a restart.
        if (voice.key != key) continue;
        if (voice.stamp == channel->stamp) {
            voice.weight += weight;
        } else {
            voice.stamp = channel->stamp;
            voice.weight = weight;
        }
        return;
    }
    // The voice borrows the name without acquiring it, and its sound starts only in
    // MapSoundChannelUpdate.
    channel->voices.Add({0, channel->stamp, key, name, nullptr, weight});
}

void MapSoundChannelUpdate(MapSoundChannel* channel, uint32_t playFlags) {
    if (!channel->enabled || !channel->voices.Count()) return;
    // Why: the voices of this update come first, heaviest first, so that the voices dropped are the stale
    // ones and the lightest of this update; with the oldest first, removing a stale voice would move a
    // light voice forward and drop a heavier one in its place.
    std::stable_sort(channel->voices.Ptr(), channel->voices.Term(),
                     [](const MapSoundVoice& a, const MapSoundVoice& b) {
                         // The signed difference keeps the order right when the stamp wraps: 1
                         // counts as newer than 0xFFFFFFFF.
                         if (a.stamp != b.stamp) return (int32_t)(a.stamp - b.stamp) > 0;
                         return a.weight > b.weight;
                     });
    float total = 0;
    for (unsigned i = 0; i < channel->voices.Count();) {
        MapSoundVoice& voice = channel->voices[i];
        if (voice.stamp != channel->stamp || i >= MAP_SOUND_VOICES) {
            StopVoice(&voice, MAP_SOUND_DROP_FADE_MS);
            // The last voice fills the gap and i stays put. After the sort, everything behind a
            // dropped voice is to be dropped too, so the kept voices are not disturbed.
            voice = *channel->voices.Top();
            channel->voices.Trim(channel->voices.Count() - 1);
            continue;
        }
        total += voice.weight;
        if (!voice.sound && !voice.failed) {
            voice.sound = g_mapSoundCalls.play(voice.name, playFlags);
            // A failed start is not retried while the voice lives; it still holds its place and
            // its weight still counts in total.
            if (!voice.sound) voice.failed = 1;
        }
        ++i;
    }
    // Weights are only scaled down: two voices of weight 1 play at 0.5 each, but a single one of
    // 0.3 stays at 0.3.
    total = std::max(total, 1.0f);
    for (unsigned i = 0; i < channel->voices.Count(); ++i)
        if (channel->voices[i].sound)
            g_mapSoundCalls.setVolume(channel->voices[i].sound, channel->voices[i].weight / total);
}

// Switching on starts nothing by itself; the next MapSoundUpdate sets the voices anew.
void MapSoundChannelEnable(MapSoundChannel* channel, unsigned on) {
    channel->enabled = on;
    if (!on) MapSoundChannelClear(channel);
}

void MapSoundChannelClear(MapSoundChannel* channel) {
    for (unsigned i = 0; i < channel->voices.Count(); ++i)
        StopVoice(&channel->voices[i], MAP_SOUND_SWITCH_FADE_MS);
    channel->voices.Clear();
}
