// Choosing the backup name that stands for a file.
#include "backup_choice.h"

#include "exception.h"
#include "file_ops.h"
#include "png_animation.h"
#include "png_files.h"
#include "png_pixels.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// Whether anything, even a dangling link, takes the name. Raises EFileError
// when the name cannot be looked up, as when it is too long.
bool NameTaken(const std::string& Name, const std::string& FileName) {
    struct stat info {};
    if (::lstat(Name.c_str(), &info) == 0)
        return true;
    if (errno != ENOENT)
        RaiseFileError("back up", FileName, errno);
    return false;
}

bool SameAnimation(const TPngImage& First, const TPngImage& Second) {
    const std::optional<TAnimation> first = TAnimation::Read(First);
    const std::optional<TAnimation> second = TAnimation::Read(Second);
    if (first.has_value() != second.has_value())
        return false;
    return !first || SameFrames(*first, *second);
}

} // namespace

bool HoldsPicture(const std::string& Path, const std::string& FileName, const TPngImage& Picture) {
    struct stat backup {};
    struct stat file {};
    if (::lstat(Path.c_str(), &backup) != 0 || !S_ISREG(backup.st_mode))
        return false;
    // A run killed after it linked the backup leaves a second name of the file.
    if (::stat(FileName.c_str(), &file) == 0 && file.st_dev == backup.st_dev &&
        file.st_ino == backup.st_ino)
        return true;
    TPngImage held;
    try {
        held.LoadFromFile(Path);
        return SamePixels(Picture, held, TPixelMatch::pmVisible) && SameAnimation(Picture, held);
    } catch (const Exception&) {
        return false;
    }
}

std::string BackupFor(const std::string& FileName, const TPngImage& Picture) {
    for (unsigned number = 0; number <= MaxBackupNumber; ++number) {
        const std::string name = BackupFileName(FileName, number);
        if (!NameTaken(name, FileName) || HoldsPicture(name, FileName, Picture))
            return name;
    }
    throw EFileError(CannotUseFileText("back up", FileName) + ". \"" +
                     BackupFileName(FileName, MaxBackupNumber) +
                     "\" and every backup name before it hold other pictures.");
}
