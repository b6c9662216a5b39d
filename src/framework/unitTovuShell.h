#pragma once

// Where the shell keeps a user's folders.

#include <QString>

enum class TSpecialFolder {
    // The user's configuration folder, normally ~/.config.
    sfAppData
};

// Stores the folder's path in Path and returns true; returns false, leaving Path
// as it was, when the system cannot say where the folder is.
bool GetSpecialFolderPath(TSpecialFolder Folder, QString& Path);
