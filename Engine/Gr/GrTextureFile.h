// GrTextureFile.h: what the texture loaders ask of the program about files they do not find.
#pragma once

// Whether archive files absent now may still arrive (the downloader has files requested and not yet stored).
// Null (the default): they may, and are waited for. The proc is called on the thread that loads textures.
void GrTextureSetArchivePendingProc(bool (*pending)());
