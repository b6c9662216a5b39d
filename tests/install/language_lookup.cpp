// Looks up one text the way the window does at start-up: the user's language
// file, found from this program's own folder. Copied into an installed tree, it
// shows whether an installed program finds its language files.
//
//   language_lookup SECTION KEY EXPECTED   exit 0 when the text is EXPECTED (UTF-8)

#include "tovu_ini.h"
#include "unitTovuLanguages.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: language_lookup SECTION KEY EXPECTED\n";
        return 2;
    }
    TovuLanguagesStartup();
    const std::u16string found = LookupText(tovu::DecodeIniBytes(argv[1], "UTF-8"),
                                            tovu::DecodeIniBytes(argv[2], "UTF-8"), u"");
    const bool matches = found == tovu::DecodeIniBytes(argv[3], "UTF-8");
    if (!matches) {
        std::cerr << "language_lookup: " << argv[1] << "." << argv[2]
                  << " is not the expected text (" << LanguageTable->Count()
                  << " texts loaded from "
                  << FindLanguageFile(ProgramFolder(), UserDefaultLocaleId()) << ")\n";
    }
    TovuLanguagesShutdown();
    return matches ? 0 : 1;
}
