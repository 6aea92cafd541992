// FcClientPort.cpp: the file client's saved port, read from its profile in the archive.
#include "Net/FileCli/FcCli.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Profile.h"

uint32_t FcGetClientPort() {
    constexpr uint32_t DEFAULT_PORT = 6112;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(1, path);
    HProfile profile = ProfileCreate();
    uint32_t port = DEFAULT_PORT;
    if (FileExists(nullptr, path) && ProfileLoad(profile, path))
        port = ProfileGetUnsigned(profile, u"File", u"ClientPort", DEFAULT_PORT, 0);
    HandleClose(profile);
    return port;
}
