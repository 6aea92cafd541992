// PlatAsio.cpp: the ASIO stand-in: a registry view held in memory (the built-in one or a test's) and the
// built-in driver, which hands its buffer halves to the SDL sink as the sink asks for sound.
#include "Platform/Audio/PlatAsioFake.h"

#include "Platform/Audio/PlatAudioSink.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <new>

// Answers registry, file and driver-creation calls from a view in memory, and plays the built-in
// driver's sound. A caller opens a key, enumerates its children, reads a class id and a driver
// file from the values, then asks for the driver. A key holds just its root and path, so each
// query searches the view installed at that moment, under s_viewLock. Once createBuffers has
// opened the sink, the sink's thread pulls sound through SinkData, which calls the client's
// bufferSwitch whenever it runs out of frames.
struct PlatAsioKey {
    int root;
    std::string path; // lower case
};

namespace {

constexpr long BUILTIN_OUTPUTS = 2;
constexpr double BUILTIN_RATE = 48000;
// Stands both in the driver's InprocServer32 value and in the view's file list; PlatAsioFileExists
// compares exactly, so the two must stay identical.
constexpr const char* BUILTIN_FILE = "builtin:asio";

PlatAsioFakeView BuiltinView() {
    PlatAsioFakeView view;
    // The class id is upper case in the value and lower case in the key path; lookups lower both
    // sides, so a path built from the value still finds the key.
    view.keys = {
        {PLAT_HKEY_LOCAL_MACHINE,
         "software\\asio\\Built-in",
         {{"clsid", "{5D1C1A52-7E39-4B7C-9A41-3E0B6C528D17}"}, {"description", "Built-in ASIO Driver"}}},
        {PLAT_HKEY_CLASSES_ROOT,
         "clsid\\{5d1c1a52-7e39-4b7c-9a41-3e0b6c528d17}\\InprocServer32",
         {{"", BUILTIN_FILE}}}};
    view.files = {BUILTIN_FILE};
    return view;
}

// Guards s_fakeView and s_view. View() returns a reference into them, so callers hold this lock
// for as long as they use the result.
CPlatCritSect s_viewLock;
bool s_fakeView = false;
PlatAsioFakeView s_view;

const PlatAsioFakeView& View() {
    static const PlatAsioFakeView builtin = BuiltinView();
    return s_fakeView ? s_view : builtin;
}

std::string Lower(std::string text) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    for (char& c : text) c = char(tolower((unsigned char)c));
    return text;
}

// Cuts text to fit and always terminates it: "Built-in" into 8 bytes becomes "Built-i". Bytes must
// be at least 1, since 0 would wrap in bytes - 1; the registry calls refuse 0 before they get
// here.
void CopyCut(const std::string& from, char* to, unsigned bytes) {
    const size_t n = from.size() < bytes - 1 ? from.size() : bytes - 1;
    memcpy(to, from.data(), n);
    to[n] = 0;
}

// A key exists when it is listed or lies above a listed one.
bool KeyExists(int root, const std::string& path) {
    // Path must already be lower case. With "software\asio\built-in" listed, "software\asio"
    // exists because a backslash follows it at index 13, while "software\as" does not, as an "i"
    // follows.
    for (const PlatAsioFakeKey& k : View().keys) {
        if (k.root != root) continue;
        const std::string p = Lower(k.path);
        if (p == path ||
            (p.size() > path.size() && p.compare(0, path.size(), path) == 0 && p[path.size()] == '\\'))
            return true;
    }
    return false;
}

// The built-in driver: stereo float output, no inputs, halves of the preferred size switched as the SDL sink
// drains them.
class CBuiltinDriver final : public CPlatAsioDriver {
public:
    int32_t init(void*) override { return 1; }
    void getDriverName(char name[32]) override { CopyCut("Built-in ASIO Driver", name, 32); }
    long getDriverVersion() override { return 1; }
    void getErrorMessage(char text[124]) override { CopyCut(m_error, text, 124); }
    PlatAsioError start() override {
        // Without createBuffers there is no sink to run.
        if (!m_sink) return PLAT_ASE_INVALID_MODE;
        PlatAudioSinkPause(m_sink, false);
        return PLAT_ASE_OK;
    }
    PlatAsioError stop() override {
        PlatAudioSinkPause(m_sink, true);
        return PLAT_ASE_OK;
    }
    PlatAsioError getChannels(long* inputs, long* outputs) override {
        *inputs = 0;
        *outputs = BUILTIN_OUTPUTS;
        return PLAT_ASE_OK;
    }
    PlatAsioError getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) override {
        *minimum = 64;
        *maximum = 4096;
        *preferred = 1024;
        *granularity = -1; // powers of two
        return PLAT_ASE_OK;
    }
    PlatAsioError getSampleRate(double* rate) override {
        *rate = BUILTIN_RATE;
        return PLAT_ASE_OK;
    }
    PlatAsioError getSamplePosition(int64_t* samples, int64_t* timeStamp) override {
        *samples = m_position.load();
        *timeStamp = 0;
        return PLAT_ASE_OK;
    }
    PlatAsioError getChannelInfo(PlatAsioChannelInfo* info) override {
        // The caller fills channel and isInput before the call; they choose what is described.
        if (info->isInput || info->channel < 0 || info->channel >= BUILTIN_OUTPUTS)
            return PLAT_ASE_INVALID_PARAMETER;
        info->isActive = m_sink != nullptr;
        info->channelGroup = 0;
        info->type = PLAT_ASIO_FLOAT32_LSB;
        CopyCut(info->channel == 0 ? "Out Left" : "Out Right", info->name, 32);
        return PLAT_ASE_OK;
    }
    PlatAsioError createBuffers(PlatAsioBufferInfo* infos, long count, long bufferSize,
                                const PlatAsioCallbacks* callbacks) override {
        if (m_sink || !callbacks || bufferSize < 64 || bufferSize > 4096) return PLAT_ASE_INVALID_MODE;
        // The whole list is checked before anything is allocated, so a bad entry leaves the driver
        // as it was.
        for (long i = 0; i < count; ++i)
            if (infos[i].isInput || infos[i].channelNum < 0 || infos[i].channelNum >= BUILTIN_OUTPUTS)
                return PLAT_ASE_INVALID_PARAMETER;
        m_frames = unsigned(bufferSize);
        // Zeroed, so a channel the client did not ask for, or never writes, plays as silence. At
        // 1024 frames this is 2 channels x 2 halves x 1024 = 4096 floats.
        m_halves = new (std::nothrow) float[size_t(BUILTIN_OUTPUTS) * 2 * m_frames]();
        m_staging = new (std::nothrow) float[size_t(BUILTIN_OUTPUTS) * m_frames]();
        if (!m_halves || !m_staging) {
            disposeBuffers();
            return PLAT_ASE_NO_MEMORY;
        }
        for (long i = 0; i < count; ++i)
            for (int half = 0; half < 2; ++half) infos[i].buffers[half] = Half(infos[i].channelNum, half);
        // Callbacks and counters are set before the sink opens, because its thread may use them
        // from then on. Equal counters make the first SinkData call switch in a half.
        m_callbacks = *callbacks;
        m_staged = m_used = 0;
        const PlatWaveFormat format = {uint16_t(BUILTIN_OUTPUTS), uint32_t(BUILTIN_RATE), 32, 32, 3, true};
        m_sink = PlatAudioSinkOpen(false, nullptr, format, m_frames, SinkData, this);
        if (!m_sink) {
            CopyCut("the sound device did not open", m_error, sizeof(m_error));
            disposeBuffers();
            return PLAT_ASE_HW_MALFUNCTION;
        }
        return PLAT_ASE_OK;
    }
    PlatAsioError disposeBuffers() override {
        // The sink goes first: its thread reads both arrays and this object, so freeing them
        // earlier would leave it on dead memory. createBuffers also comes here to undo a partial
        // setup.
        PlatAudioSinkClose(m_sink); // no callback runs once it returns
        m_sink = nullptr;
        delete[] m_halves;
        delete[] m_staging;
        m_halves = m_staging = nullptr;
        return PLAT_ASE_OK;
    }
    PlatAsioError outputReady() override { return PLAT_ASE_OK; }
    void release() override {
        disposeBuffers();
        delete this;
    }

private:
    float* Half(int channel, int half) {
        // Each half keeps its channels one after the other, not interleaved. With 1024 frames,
        // channel 1 of half 1 starts at (1 x 2 + 1) x 1024 = float 3072.
        return m_halves + (size_t(half) * BUILTIN_OUTPUTS + channel) * m_frames;
    }

    // The sink's thread: a new half is switched in whenever the staged one is used up.
    static void SinkData(void* param, uint8_t* data, unsigned bytes) {
        CBuiltinDriver* d = (CBuiltinDriver*)param;
        const unsigned frameBytes = unsigned(sizeof(float)) * BUILTIN_OUTPUTS;
        unsigned done = 0;
        while (done < bytes) {
            if (d->m_used == d->m_staged) d->SwitchHalf();
            // Takes the smaller of what is staged and what the request still has room for, in
            // whole frames of 8 bytes. A request for 4096 bytes takes 512 frames, so a half of
            // 1024 lasts two such requests.
            const unsigned n = (d->m_staged - d->m_used) * frameBytes < bytes - done
                                   ? (d->m_staged - d->m_used) * frameBytes
                                   : (bytes - done) / frameBytes * frameBytes;
            // Less than one frame of room is left; the memset below fills it with silence.
            if (n == 0) break;
            memcpy(data + done, d->m_staging + size_t(d->m_used) * BUILTIN_OUTPUTS, n);
            d->m_used += n / frameBytes;
            done += n;
        }
        memset(data + done, 0, bytes - done);
    }
    void SwitchHalf() {
        // The client fills this half during the call, so the copy into m_staging has to come after
        // it.
        if (m_callbacks.bufferSwitch) m_callbacks.bufferSwitch(m_half, 1);
        for (unsigned f = 0; f < m_frames; ++f)
            for (int c = 0; c < BUILTIN_OUTPUTS; ++c) m_staging[f * BUILTIN_OUTPUTS + c] = Half(c, m_half)[f];
        m_half ^= 1;
        // Counts frames as their half is switched in, not as they are played, so the position
        // moves in jumps of m_frames.
        m_position += m_frames;
        m_staged = m_frames;
        m_used = 0;
    }

    PlatAudioSink* m_sink = nullptr;
    PlatAsioCallbacks m_callbacks = {};
    float* m_halves = nullptr;
    float* m_staging = nullptr; // the last switched half, interleaved
    // m_used never passes m_staged; when they are equal the staged half is spent. Both count
    // frames, not bytes.
    unsigned m_frames = 0, m_staged = 0, m_used = 0;
    int m_half = 0;
    // Atomic because the sink's thread advances it while the client may ask for the position from
    // another.
    std::atomic<int64_t> m_position{0};
    char m_error[124] = "No error";
};

} // namespace

PlatAsioKey* PlatAsioRegOpen(int root, const char* path) {
    if (!path) return nullptr;
    CPlatCritSectScope scope(s_viewLock);
    const std::string p = Lower(path);
    if (!KeyExists(root, p)) return nullptr;
    return new (std::nothrow) PlatAsioKey{root, p};
}

PlatAsioKey* PlatAsioRegOpenSub(PlatAsioKey* key, const char* name) {
    if (!key || !name) return nullptr;
    // The name may be in any case and may hold several levels; PlatAsioRegOpen lowers the joined
    // path and takes the lock itself.
    const std::string path = key->path + "\\" + name;
    return PlatAsioRegOpen(key->root, path.c_str());
}

bool PlatAsioRegEnumKey(PlatAsioKey* key, unsigned index, char* name, unsigned bytes) {
    if (!key || !name || bytes == 0) return false;
    CPlatCritSectScope scope(s_viewLock);
    std::vector<std::string> children; // in the view's order, each once
    const std::string prefix = key->path + "\\";
    for (const PlatAsioFakeKey& k : View().keys) {
        // Only paths strictly below the key pass; the length test also rules out the key itself.
        if (k.root != key->root || k.path.size() <= prefix.size() ||
            Lower(k.path).compare(0, prefix.size(), prefix))
            continue;
        std::string child = k.path.substr(prefix.size());
        // Keeps the first level below the key, in the view's own spelling: under "software\asio",
        // the path "software\asio\Built-in" gives "Built-in". Deeper paths can repeat a child,
        // hence the search for known names.
        child = child.substr(0, child.find('\\'));
        bool known = false;
        for (const std::string& c : children) known = known || Lower(c) == Lower(child);
        if (!known) children.push_back(child);
    }
    // An index past the last child returns false, which lets a caller count up from 0 until the
    // call fails.
    if (index >= children.size()) return false;
    CopyCut(children[index], name, bytes);
    return true;
}

bool PlatAsioRegQueryString(PlatAsioKey* key, const char* value, char* text, unsigned bytes) {
    if (!key || !text || bytes == 0) return false;
    CPlatCritSectScope scope(s_viewLock);
    // A null name means the key's default value, which the view stores under an empty name.
    const std::string wanted = Lower(value ? value : "");
    for (const PlatAsioFakeKey& k : View().keys) {
        if (k.root != key->root || Lower(k.path) != key->path) continue;
        for (const auto& v : k.values)
            if (Lower(v.first) == wanted) {
                CopyCut(v.second, text, bytes);
                return true;
            }
    }
    return false;
}

void PlatAsioRegClose(PlatAsioKey* key) {
    delete key;
}

bool PlatAsioFileExists(const char* path) {
    if (!path) return false;
    CPlatCritSectScope scope(s_viewLock);
    for (const std::string& f : View().files)
        if (f == path) return true;
    return false;
}

PlatAsioHResult PlatAsioCreateDriver(const PlatAsioClsid& clsid, CPlatAsioDriver** driver) {
    if (!driver) return PLAT_ASIO_E_OUTOFMEMORY;
    *driver = nullptr;
    CPlatCritSectScope scope(s_viewLock);
    // With a test's view installed, its create function alone decides, even for the built-in class
    // id; it runs with s_viewLock held.
    if (s_fakeView) {
        *driver = s_view.create ? s_view.create(clsid) : nullptr;
        return *driver ? PLAT_ASIO_S_OK : PLAT_ASIO_REGDB_E_CLASSNOTREG;
    }
    if (memcmp(&clsid, &PLAT_ASIO_BUILTIN_CLSID, sizeof(clsid)) != 0) return PLAT_ASIO_REGDB_E_CLASSNOTREG;
    *driver = new (std::nothrow) CBuiltinDriver;
    return *driver ? PLAT_ASIO_S_OK : PLAT_ASIO_E_OUTOFMEMORY;
}

void PlatAsioFakeInstall(const PlatAsioFakeView& view) {
    CPlatCritSectScope scope(s_viewLock);
    s_fakeView = true;
    // Keeps its own copy, so the caller's view need not outlive the call. Keys already open now
    // look up their paths in this view.
    s_view = view;
}

void PlatAsioFakeUninstall() {
    CPlatCritSectScope scope(s_viewLock);
    s_fakeView = false;
    s_view = {};
}
