// ModelSound.cpp: the registered sound calls, and the calls that do nothing before any is registered.
#include "Engine/Model/ModelSound.h"

namespace {

HModelSound PlayNothing(const wchar*, uint32_t, const float*, float) {
    return nullptr;
}

const ModelSoundCalls s_none = {PlayNothing, nullptr, nullptr};
ModelSoundCalls s_calls = s_none;

} // namespace

void ModelSetSoundCalls(const ModelSoundCalls* calls) {
    s_calls = calls ? *calls : s_none;
    if (!s_calls.play3d) s_calls.play3d = PlayNothing;
}

const ModelSoundCalls* ModelGetSoundCalls() {
    return &s_calls;
}
