// SmxSystemReverb.cpp: the system's reverb settings: the global reverb's instances, the ambient reverb and
// the ambient properties of the reverb mix.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxDsp.h"

namespace Smx {

Result SystemI::makeReverbUnit(const ReverbProperties& properties, bool force, DSPI** unit) {
    if (*unit || (!force && properties.environment == -1)) return RESULT_OK;
    DSPI* made = nullptr;
    Result r = createDSPByType(DSPTYPE_SFXREVERB, &made);
    if (r != RESULT_OK) return r;
    if (!groupTarget) {
        made->release(true);
        return RESULT_NOT_STARTED;
    }
    if ((r = groupTarget->addInput(made, nullptr)) != RESULT_OK) {
        made->release(true);
        return r;
    }
    made->setFlag(DSP_FLAG_ACTIVE);
    *unit = made;
    return RESULT_OK;
}

void SystemI::releaseReverbUnits() {
    for (DSPI*& unit : reverbGlobalUnits) {
        if (unit) unit->release(true);
        unit = nullptr;
    }
    if (reverbAmbientUnit) reverbAmbientUnit->release(true);
    reverbAmbientUnit = nullptr;
}

Result SystemI::setReverbProperties(const ReverbProperties* properties, bool force) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    const int instance = properties->instance;
    if (instance < 0 || instance >= REVERB_INSTANCES) return RESULT_BAD_REVERB_SLOT;
    const Result r = makeReverbUnit(*properties, force, &reverbGlobalUnits[instance]);
    if (r != RESULT_OK) return r;
    reverbGlobal[instance] = *properties;
    return RESULT_OK;
}

Result SystemI::getReverbProperties(ReverbProperties* properties) const {
    if (!properties) return RESULT_BAD_ARGUMENT;
    const int instance = properties->instance;
    if (instance < 0 || instance >= REVERB_INSTANCES) return RESULT_BAD_REVERB_SLOT;
    *properties = reverbGlobal[instance];
    return RESULT_OK;
}

Result SystemI::setReverbAmbientProperties(const ReverbProperties* properties, bool force) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (properties->instance != 0) return RESULT_BAD_REVERB_SLOT; // the ambient reverb has one instance
    const Result r = makeReverbUnit(*properties, force, &reverbAmbientUnit);
    if (r != RESULT_OK) return r;
    reverbAmbient = *properties;
    return RESULT_OK;
}

Result SystemI::setAmbientReverb(const ReverbProperties* properties) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (properties->environment != -1) ambientSet = true;
    ambientProperties = *properties;
    return RESULT_OK;
}

Result SystemI::getAmbientReverb(ReverbProperties* properties) const {
    if (!properties) return RESULT_BAD_ARGUMENT;
    *properties = ambientProperties;
    return RESULT_OK;
}

Result SystemI::setReverbMixActive(bool active) {
    ambientSet = active;
    return RESULT_OK;
}

Result SystemI::getReverbMixActive(bool* active) const {
    if (active) *active = ambientSet;
    return RESULT_OK;
}

} // namespace Smx
