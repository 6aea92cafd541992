// PlatAsio.h: what the sound library's ASIO output reaches of the system: the registry view its driver
// scan reads (the drivers under "software\asio", the classes under "clsid"), the exist check of a driver's
// file, and the creation of a driver object. The view lists one built-in driver, made in-process, whose
// 32-bit float channels play into the SDL audio sink (PlatAudioSink.h) and whose buffer switch runs on the
// sink's thread. No other driver is ever created and nothing a registry value names is loaded. Tests put
// the scripted view and drivers of PlatAsioFake.h in its place.
#pragma once

#include <cstdint>

typedef int32_t PlatAsioHResult;
constexpr PlatAsioHResult PLAT_ASIO_S_OK = 0;
constexpr PlatAsioHResult PLAT_ASIO_E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr PlatAsioHResult PLAT_ASIO_REGDB_E_CLASSNOTREG = int32_t(0x80040154);

// The driver interface's own results.
typedef int32_t PlatAsioError;
constexpr PlatAsioError PLAT_ASE_OK = 0;
constexpr PlatAsioError PLAT_ASE_SUCCESS = 0x3f4847a0;
constexpr PlatAsioError PLAT_ASE_NOT_PRESENT = -1000;
constexpr PlatAsioError PLAT_ASE_HW_MALFUNCTION = -999;
constexpr PlatAsioError PLAT_ASE_INVALID_PARAMETER = -998;
constexpr PlatAsioError PLAT_ASE_INVALID_MODE = -997;
constexpr PlatAsioError PLAT_ASE_NO_MEMORY = -994;

enum : int { PLAT_HKEY_LOCAL_MACHINE = 0, PLAT_HKEY_CLASSES_ROOT = 1 };

struct PlatAsioClsid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
// The built-in driver's class.
constexpr PlatAsioClsid PLAT_ASIO_BUILTIN_CLSID = {
    0x5d1c1a52, 0x7e39, 0x4b7c, {0x9a, 0x41, 0x3e, 0x0b, 0x6c, 0x52, 0x8d, 0x17}};

// Channels' sample types.
enum : int {
    PLAT_ASIO_INT16_MSB = 0,
    PLAT_ASIO_INT24_MSB = 1,
    PLAT_ASIO_INT32_MSB = 2,
    PLAT_ASIO_FLOAT32_MSB = 3,
    PLAT_ASIO_FLOAT64_MSB = 4,
    PLAT_ASIO_INT16_LSB = 16,
    PLAT_ASIO_INT24_LSB = 17,
    PLAT_ASIO_INT32_LSB = 18,
    PLAT_ASIO_FLOAT32_LSB = 19,
    PLAT_ASIO_FLOAT64_LSB = 20,
};

struct PlatAsioBufferInfo {
    int32_t isInput;
    int32_t channelNum;
    void* buffers[2]; // the two halves
};

struct PlatAsioChannelInfo {
    int32_t channel;
    int32_t isInput;
    int32_t isActive;
    int32_t channelGroup;
    int32_t type;
    char name[32];
};

struct PlatAsioTime {
    int64_t samplePosition;
    int64_t systemTime;
    uint32_t flags; // 1 position valid, 2 time valid
};

struct PlatAsioCallbacks {
    void (*bufferSwitch)(long half, int32_t processNow);
    void (*sampleRateDidChange)(double rate);
    long (*asioMessage)(long selector, long value, void* message, double* opt);
    PlatAsioTime* (*bufferSwitchTimeInfo)(PlatAsioTime* time, long half, int32_t processNow);
};

// The driver object's operations, as the host calls them.
class CPlatAsioDriver {
public:
    virtual ~CPlatAsioDriver() = default;
    virtual int32_t init(void* systemReference) = 0; // non-zero: ready
    virtual void getDriverName(char name[32]) = 0;
    virtual long getDriverVersion() = 0;
    virtual void getErrorMessage(char text[124]) = 0;
    virtual PlatAsioError start() = 0;
    virtual PlatAsioError stop() = 0;
    virtual PlatAsioError getChannels(long* inputs, long* outputs) = 0;
    virtual PlatAsioError getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) = 0;
    virtual PlatAsioError getSampleRate(double* rate) = 0;
    virtual PlatAsioError getSamplePosition(int64_t* samples, int64_t* timeStamp) = 0;
    virtual PlatAsioError getChannelInfo(PlatAsioChannelInfo* info) = 0;
    virtual PlatAsioError createBuffers(PlatAsioBufferInfo* infos, long count, long bufferSize,
                                        const PlatAsioCallbacks* callbacks) = 0;
    virtual PlatAsioError disposeBuffers() = 0;
    virtual PlatAsioError outputReady() = 0;
    virtual void release() = 0; // the object's last reference
};

struct PlatAsioKey;
// Registry keys of the view, "\"-separated paths below a root; null when absent.
PlatAsioKey* PlatAsioRegOpen(int root, const char* path);
PlatAsioKey* PlatAsioRegOpenSub(PlatAsioKey* key, const char* name);
// The name of subkey index (in order), cut to bytes; false past the last.
bool PlatAsioRegEnumKey(PlatAsioKey* key, unsigned index, char* name, unsigned bytes);
// A string value (null or "": the default value), cut to bytes; false when absent.
bool PlatAsioRegQueryString(PlatAsioKey* key, const char* value, char* text, unsigned bytes);
void PlatAsioRegClose(PlatAsioKey* key);
// The exist check of a driver's file as the view knows it.
bool PlatAsioFileExists(const char* path);
// A new driver object of the class; PLAT_ASIO_REGDB_E_CLASSNOTREG for any class but a known one.
PlatAsioHResult PlatAsioCreateDriver(const PlatAsioClsid& clsid, CPlatAsioDriver** driver);
