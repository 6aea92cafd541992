// SmxOutputAsio.h: the ASIO output, its list of installed drivers and the sample conversions between the
// mixer's floats and a driver's channel buffers. The driver calls the output back for every buffer half on
// its own thread; the output mixes one block and writes it into the driver's channels.
#pragma once

#include "Smx/src/SmxOutput.h"

#include "Platform/Audio/PlatAsio.h"

namespace Smx {

constexpr int ASIO_NAME_CHARS = 128;
constexpr int ASIO_E_NULL_ARGUMENT = -5001;
constexpr int ASIO_E_ALREADY_CREATED = -5002;
constexpr int ASIO_E_NO_SUCH_DRIVER = -5003;

struct AsioDriverEntry {
    int id;
    PlatAsioClsid clsid;
    char name[ASIO_NAME_CHARS];
    CPlatAsioDriver* driver; // created, or none
    AsioDriverEntry* next;
};

// The drivers the registry lists under "software\asio" whose class names an existing in-process file, in
// the registry's order.
class AsioDriverList {
public:
    AsioDriverList(); // reads the registry
    ~AsioDriverList();
    AsioDriverList(const AsioDriverList&) = delete;
    AsioDriverList& operator=(const AsioDriverList&) = delete;

    // The name: whole when shorter than size, else size - 4 characters and "..."; below 4, what fits.
    int getName(int id, char* buffer, int size) const;
    int createDriver(int id, CPlatAsioDriver** driver);
    void releaseDriver(int id);
    // Makes the driver named name the process's current one; when it cannot be created, the one current
    // before is loaded again and false returned.
    bool loadDriver(const char* name);

    AsioDriverEntry* head = nullptr;
    int count = 0;
    int current = -1;

private:
    AsioDriverEntry* find(int id) const;
};

// The process's current driver (none: null).
CPlatAsioDriver* asioCurrentDriver();

// "SMX ASIO Output", OUTPUT_ASIO.
const OutputDescriptor* outputAsioDescriptor();

// One channel between the mixer's interleaved floats (every stride-th value) and a driver buffer of a
// sample type: 0/16 16-bit, 1/17 24-bit, 2/18 32-bit, 3/19 float, 4/20 double, all read and written little-
// endian; types 8 to 11 and 24 to 27 are silence (zeroes out, zeroes in); other types are left alone.
void asioWriteChannel(void* buffer, int type, const float* mix, int stride, unsigned frames);
void asioReadChannel(float* record, int stride, const void* buffer, int type, unsigned frames);

} // namespace Smx
