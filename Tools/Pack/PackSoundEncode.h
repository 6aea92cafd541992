// PackSoundEncode.h: a sound's PCM made into the MP3 file the client plays: encoded by the system's lame
// program, prefixed with the "AMP" trim header that cuts the encoder's padding off again, so that the client
// decodes exactly the samples it was given.
#pragma once

#include "Engine/Sound/SndDevice.h"

#include <cstdint>
#include <string>
#include <vector>

// Encodes pcm (mono, rate samples a second) into *file: the trim header, then the MP3 frames. scratch is a
// path prefix for the two work files (".raw", ".mp3"), removed afterwards. False with the reason in *error
// when lame is missing or fails, or its output does not decode back into the sound.
bool PackSoundEncode(const std::vector<int16_t>& pcm, unsigned rate, const std::string& scratch,
                     std::vector<uint8_t>* file, std::string* error);

// Decodes MP3 frames (no trim header) with the client's decoder into mono or interleaved 16-bit samples;
// *format is the first frame's. False when no frame is found.
bool PackSoundDecodeMp3(const uint8_t* data, size_t bytes, std::vector<int16_t>* pcm, SndWaveFormat* format);
