// Pe.h: the external path-finder's mesh holder, which a map may carry instead of its own path data. Built
// with the path-finding layers; until then programs link a stand-in and tests a scripted fake.
#pragma once

struct PeHolder;

PeHolder* PeCreate();                               // an empty holder
PeHolder* PeLoad(unsigned bytes, const void* data); // a holder with the mesh, or null when refused
void PeDestroy(PeHolder* holder);
