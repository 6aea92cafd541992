// SmxCodecTag.h: the tag reader ("SMX Tag Reader Codec"), probed before every real codec: it gathers a
// file's ID3v1 and ID3v2 tags, moves the file's start past the ID3v2 tags at its front, and always refuses
// the file so that the next codec sees only the audio.
#pragma once

#include "Smx/src/SmxCodec.h"

namespace Smx {

const CodecDescription* codecTagDescription();

} // namespace Smx
