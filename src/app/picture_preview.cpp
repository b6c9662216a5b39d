// The open dialog's picture preview: the current file's picture, scaled to the pane.
#include "picture_preview.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QScreen>

namespace {

constexpr int PreviewSize = 160;
// Pictures larger than this are not decoded for the preview.
constexpr qint64 MaxPreviewPixels = 64LL * 1024 * 1024;

void ShowPreview(QLabel* Preview, const QString& Path) {
    Preview->clear();
    QImageReader reader(Path, "png");
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > MaxPreviewPixels) {
        return;
    }
    const QImage picture = reader.read();
    if (!picture.isNull()) {
        Preview->setPixmap(QPixmap::fromImage(
            picture.scaled(Preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

} // namespace

void AddPicturePreview(QFileDialog* Dialog) {
    auto* preview = new QLabel(Dialog);
    preview->setObjectName(QStringLiteral("PreviewLabel"));
    preview->setFixedSize(PreviewSize, PreviewSize);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(Dialog->layout())) {
        grid->addWidget(preview, 1, grid->columnCount(), 1, 1, Qt::AlignTop);
        // The dialog sized itself before the pane was added; without room
        // for it the pane squeezes the file list and the type box. Nine
        // tenths of the screen leave room for the frame.
        const QSize room = Dialog->screen()->availableSize() * 9 / 10;
        Dialog->resize(Dialog->sizeHint().boundedTo(room));
    }
    QObject::connect(Dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& Path) { ShowPreview(preview, Path); });
}
