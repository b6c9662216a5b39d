// Folders of the user's environment: the configuration folder that holds the settings.
#include "unitTovuShell.h"

#include <QStandardPaths>

namespace {

QStandardPaths::StandardLocation LocationOf(TSpecialFolder Folder) {
    switch (Folder) {
    case TSpecialFolder::sfAppData:
        break;
    }
    return QStandardPaths::GenericConfigLocation;
}

} // namespace

bool GetSpecialFolderPath(TSpecialFolder Folder, QString& Path) {
    const QString found = QStandardPaths::writableLocation(LocationOf(Folder));
    if (found.isEmpty()) {
        return false;
    }
    Path = found;
    return true;
}
