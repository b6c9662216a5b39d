// Start-up and shut-down of the codec: the registry and the picture class.
#include "png_codec.h"

#include "png_image.h"
#include "png_registry.h"

void PngCodecStartup() {
    ChunkClasses();
    RegisterFileFormat("PNG", "Portable Network Graphics", CreatePngGraphic);
}

void PngCodecShutdown() {
    UnregisterGraphicClass(CreatePngGraphic);
}
