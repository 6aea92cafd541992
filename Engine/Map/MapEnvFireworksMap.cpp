// MapEnvFireworksMap.cpp: the mission's fireworks messages, handed to the current map's environment.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapLocal.h"

#include "Base/Rtl/Log.h"

unsigned MapStartFireworks(const wchar* const textures[4], const wchar* skyTexture, const wchar* soundName,
                           unsigned palette) {
    MapContext* map = MapGetContext();
    if (!map || !map->environment) {
        LogMsg(LOG_ERROR, "MapStartFireworks: no map environment to show fireworks over");
        return 0;
    }
    if (map->environment->fireworks) return 0; // one show at a time
    EnvFireworksStart(map->environment, textures, skyTexture, soundName, palette);
    return 1;
}

void MapStopFireworks() {
    MapContext* map = MapGetContext();
    if (map && map->environment) EnvFireworksStop(map->environment);
}
