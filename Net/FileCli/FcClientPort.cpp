// FcClientPort.cpp: the file client's saved port, read from its profile in the archive.
#include "Net/FileCli/FcLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Profile.h"

uint32_t FcReadClientPort(uint32_t defaultPort) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(1, path);
    HProfile profile = ProfileCreate();
    uint32_t port = defaultPort;
    if (FileExists(nullptr, path) && ProfileLoad(profile, path))
        port = ProfileGetUnsigned(profile, u"File", u"ClientPort", defaultPort, 0);
    HandleClose(profile);
    return port;
}

uint32_t FcGetClientPort() {
    return FcReadClientPort(6112);
}
