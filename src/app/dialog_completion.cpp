// Closing a file dialog's completion list with the dialog.
#include "dialog_completion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

void CloseCompletionWithDialog(QFileDialog* Dialog) {
    QObject::connect(Dialog, &QDialog::finished, Dialog, [Dialog] {
        for (const QCompleter* completer : Dialog->findChildren<QCompleter*>()) {
            if (completer->popup() != nullptr) {
                completer->popup()->hide();
            }
        }
    });
}
