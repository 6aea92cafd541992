// PackSoundData.h: the content's sounds as the client plays them: PackSound.h's sounds, encoded at build time
// by ThPackSound (PackSoundEncode.h) into read-only files (library ToolsPackSoundData).
#pragma once

#include "Tools/Pack/PackSound.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The sound's file: the trim header, then its MP3 frames.
std::vector<uint8_t> PackSoundFile(PackSound sound);
