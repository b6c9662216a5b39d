#pragma once

// Start-up and shut-down of the codec as a whole.

// Fills the chunk class registry and registers TPngImage as the picture
// class for "PNG".
void PngCodecStartup();
void PngCodecShutdown();
