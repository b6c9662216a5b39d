#include "frmTindrelMain.h"
#include "png_chunk.h"
#include "tindrel_application.h"
#include "unitTovuLanguages.h"

int main(int argc, char** argv) {
    // The codec's registry and the language table are complete before any window exists.
    PngCodecStartup();
    TovuLanguagesStartup();
    int Result = 0;
    {
        TTindrelApplication Application(argc, argv);
        TTindrelMainForm TindrelMainForm;
        TindrelMainForm.show();
        Result = TTindrelApplication::exec();
    }
    TovuLanguagesShutdown();
    return Result;
}
