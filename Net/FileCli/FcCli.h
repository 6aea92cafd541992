// FcCli.h: the file client's calls that the client start makes.
#pragma once

#include <cstdint>

// The "ClientPort" value of the "File" section of the file client's profile (archive file 1); 6112 when
// the profile or the value is absent. Needs the default archive. Any thread.
uint32_t FcGetClientPort();
