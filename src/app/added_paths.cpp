// What a batch of added paths becomes: folders opened, missing paths named.
#include "added_paths.h"

#include "file_ops.h"
#include "frmTovuBase.h"
#include "png_files.h"
#include "work_list.h"

#include <QFile>
#include <QMessageBox>

#include <string>
#include <system_error>

namespace {

// A message about paths that do not exist names no more than these.
constexpr int MaxMissingPathsShown = 20;

} // namespace

// Each path, with a folder replaced by the .png files below it in path order.
QStringList ExpandFolders(const QStringList& Paths) {
    QStringList expanded;
    for (const QString& path : Paths) {
        const std::string local = LocalPath(path);
        if (!IsFolder(local)) {
            expanded.append(path);
            continue;
        }
        // A folder that cannot be walked to its end gives the files found before.
        std::error_code error;
        for (const std::string& file : PngFilesBelow(local, error)) {
            expanded.append(QFile::decodeName(QByteArray::fromStdString(file)));
        }
    }
    return expanded;
}

// One message for the batch, which does not wait for an answer: the run
// that Auto Compress starts goes on meanwhile.
void ShowMissingPaths(QWidget* Window, const TTovuFormServices& Texts, const QStringList& Paths) {
    QStringList shown = Paths.mid(0, MaxMissingPathsShown);
    if (Paths.size() > MaxMissingPathsShown) {
        shown.append(Texts.TranslateText("MissingMore", "and %1 more")
                         .arg(FormatNumber(Paths.size() - MaxMissingPathsShown)));
    }
    auto* message = new QMessageBox(
        QMessageBox::Warning, Window->windowTitle(),
        Texts.TranslateText("MissingText", "These paths do not exist and were not added:"),
        QMessageBox::Ok, Window);
    message->setObjectName(QStringLiteral("MissingMessage"));
    message->setInformativeText(shown.join(u'\n'));
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->open();
}
