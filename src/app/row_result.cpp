// A row's outcome in its texts: status and reason, saving, hints.
#include "row_result.h"

#include "frmTovuBase.h"
#include "png_files.h"
#include "restore_original.h"
#include "work_list.h"

#include <QFile>
#include <QStringList>
#include <QTreeWidgetItem>

namespace {

// Why the file was skipped or failed, in a few words; empty when done.
QString ReasonText(const TFileResult& Result, const TTovuFormServices& Texts) {
    if (Result.Outcome == coSkipped) {
        switch (Result.Reason) {
        case srBusy:
            return Texts.TranslateText("ReasonBusy", "another run has it");
        case srReadOnly:
            return Texts.TranslateText("ReasonReadOnly", "read-only");
        default:
            return Texts.TranslateText("ReasonNotSmaller", "already smaller");
        }
    }
    if (Result.Outcome != coFailed) {
        return QString();
    }
    switch (Result.Failure) {
    case TFailureKind::fkNotPng:
        return Texts.TranslateText("ReasonNotPng", "not a PNG file");
    case TFailureKind::fkDamaged:
        return Texts.TranslateText("ReasonDamaged", "damaged or unsupported");
    case TFailureKind::fkFile:
        return Texts.TranslateText("ReasonFile", "file error");
    case TFailureKind::fkMismatch:
        return Texts.TranslateText("ReasonMismatch", "result differed");
    default:
        return Texts.TranslateText("ReasonOther", "unexpected error");
    }
}

// The status word first, so that the column reads as a list of outcomes.
QString StatusWithReason(const QString& Status, const QString& Reason,
                         const TTovuFormServices& Texts) {
    return Reason.isEmpty() ? Status
                            : Texts.TranslateText("StatusReasonText", "%1: %2").arg(Status, Reason);
}

// A skipped or stopped row says why wherever the pointer rests on it but on
// its path, which shows the whole path; a failed one says why there too.
void SetRowHint(QTreeWidgetItem* Row, const QString& Hint, bool OverPath = false) {
    for (int column = 0; column < ColumnCount; ++column) {
        if (OverPath || column != colFilename) {
            Row->setToolTip(column, WrappedTip(Hint));
        }
    }
}

// The status column's hint holds its whole text, which the column may cut,
// and the longer story below it.
void SetStatusHint(QTreeWidgetItem* Row, const QStringList& Detail) {
    QString tip = WrappedTip(Row->text(colStatus));
    for (const QString& paragraph : Detail) {
        tip += WrappedTip(paragraph);
    }
    Row->setToolTip(colStatus, tip);
}

// What the file saved against the Size the row shows, in bytes in the hint
// and in per cent after the status; nothing where it is no smaller.
void ShowSaving(QTreeWidgetItem* Row, int64_t NewSize, const TTovuFormServices& Texts) {
    const int64_t before = Row->data(colSize, SizeRole).toLongLong();
    const int64_t saved = before - NewSize;
    if (saved <= 0) {
        return;
    }
    const QString percent = FormatPercent(saved, before);
    Row->setToolTip(colCompressed, Texts.TranslateText("CompressedHint", "%1 bytes saved (%2%)")
                                       .arg(FormatNumber(saved), percent));
    Row->setData(colStatus, SavingRole,
                 Texts.TranslateText("SavingText", QStringLiteral("\u2212%1%")).arg(percent));
}

} // namespace

void TStatusDelegate::initStyleOption(QStyleOptionViewItem* Option,
                                      const QModelIndex& Index) const {
    QStyledItemDelegate::initStyleOption(Option, Index);
    // The status word stays whole; the reason after it gives way first.
    Option->textElideMode = Qt::ElideRight;
    const QString saving = Index.data(SavingRole).toString();
    if (!saving.isEmpty()) {
        Option->text += QStringLiteral("  ") + saving;
    }
}

void ShowRowResult(QTreeWidgetItem* Row, const TFileResult& Result,
                   const TTovuFormServices& Texts) {
    // What the user should know of a file done or skipped: where its
    // original went when the usual backup holds another picture, that a
    // crash may still undo its new content, an attribute was not kept, other
    // hard links keep the old content, or another run was compressing it.
    QStringList detail;
    switch (Result.Outcome) {
    case coDone:
        Row->setText(colStatus, StatusText(Texts, "StatusDone", "Done"));
        SetRowCompressed(Row, Result.NewSize);
        ShowSaving(Row, Result.NewSize, Texts);
        RememberReplacement(*Row, Result);
        if (BackupUnderFreeName(Result)) {
            detail.append(
                Texts
                    .TranslateText("FreeBackupHint",
                                   "The original is kept in \"%1\": \"%2\" holds another picture.")
                    .arg(
                        QFile::decodeName(QByteArray::fromStdString(Result.BackupName)),
                        QFile::decodeName(QByteArray::fromStdString(BackupFileName(Result.Path)))));
        }
        break;
    case coSkipped:
        Row->setText(colStatus, StatusWithReason(StatusText(Texts, "StatusSkipped", "Skipped"),
                                                 ReasonText(Result, Texts), Texts));
        SetRowCompressed(Row, 0);
        if (Result.Reason == srReadOnly) {
            detail.append(
                Texts.TranslateText("ReadOnlyHint", "Read-only, so it was left as it was"));
        } else if (Result.Reason != srBusy) {
            detail.append(Texts.TranslateText(
                "SkippedHint", "Already smaller than any encoding this effort tries"));
        }
        if (!detail.isEmpty()) {
            SetRowHint(Row, detail.front());
        }
        break;
    case coFailed:
        Row->setText(colStatus, StatusWithReason(StatusText(Texts, "StatusFailed", "Failed"),
                                                 ReasonText(Result, Texts), Texts));
        detail.append(QString::fromStdString(Result.Error));
        SetRowHint(Row, detail.front(), true);
        break;
    default:
        // Stopped before its end: the file is as it was, and the row pending.
        Row->setText(colStatus, QString());
        SetRowHint(Row, Texts.TranslateText("StoppedHint", "Stopped before it was finished; the "
                                                           "file was left as it was"));
        return;
    }
    if (!Result.Warning.empty()) {
        detail.append(QString::fromStdString(Result.Warning));
    }
    SetStatusHint(Row, detail);
    Row->setData(colCompressed, NewSizeRole, static_cast<qlonglong>(Result.NewSize));
}

void ShowRowClaimed(QTreeWidgetItem* Row, const QString& Compressing) {
    Row->setText(colStatus, Compressing);
    SetRowHint(Row, QString(), true);
}

void ClearRowResult(QTreeWidgetItem* Row) {
    Row->setData(0, OutcomeRole, QVariant());
    Row->setData(colStatus, SavingRole, QVariant());
    for (int column = 0; column < ColumnCount; ++column) {
        Row->setToolTip(column, QString());
    }
}
