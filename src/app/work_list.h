#pragma once

// The work list's columns, what its rows keep beside their texts, and the
// texts and helpers the main window's units share.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

class QTreeWidgetItem;
class TTovuFormServices;

// Columns of the work list; column 0 is never written.
enum TColumn { colNumber = 1, colFilename, colSize, colStatus, colCompressed };
constexpr int ColumnCount = 6;
// Where a row keeps its size before compression, for the savings.
constexpr int SizeRole = Qt::UserRole;
// Where a finished row keeps its outcome, its new size and the effort it was
// compressed at, so that the totals follow the rows without reading them all.
constexpr int OutcomeRole = Qt::UserRole + 1;
constexpr int NewSizeRole = Qt::UserRole + 2;
constexpr int EffortRole = Qt::UserRole + 3;
// The file's size when it was added, or restored: what the savings are counted against.
constexpr int OriginalSizeRole = Qt::UserRole + 4;
// The saving in per cent, drawn after the status of a done row.
constexpr int SavingRole = Qt::UserRole + 5;
// Where a row keeps the backup that holds its file's original, and the size
// and modification time its file had when the window last wrote it, so that
// a restore takes that backup and can tell a file changed since.
constexpr int BackupRole = Qt::UserRole + 6;
constexpr int WrittenSizeRole = Qt::UserRole + 7;
constexpr int WrittenTimeRole = Qt::UserRole + 8;

// Redraws a widget once, when the bracket closes, however it is left.
class TUpdateBracket {
public:
    explicit TUpdateBracket(QWidget* Widget);
    ~TUpdateBracket();
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    QWidget* FWidget;
    bool FWasEnabled;
};

// The row's Size column, shown and kept for the savings.
void SetRowSize(QTreeWidgetItem* Row, int64_t Size);
// The row's Compressed column; 0 shows nothing.
void SetRowCompressed(QTreeWidgetItem* Row, int64_t Size);

// The "#,##0" pattern with the user's locale separators.
QString FormatNumber(int64_t Value);
// "1.2 MB" in the user's locale.
QString FormatDataSize(int64_t Bytes);
// Part of Whole in per cent, with one decimal in the user's locale.
QString FormatPercent(int64_t Part, int64_t Whole);
// A tooltip that wraps instead of running off the screen: Qt wraps rich text.
QString WrappedTip(const QString& Text);
// A status text never reads as pending, whatever a language file says.
QString StatusText(const TTovuFormServices& Form, const QString& Key, const QString& Default);
// The path as the file system takes it.
std::string LocalPath(const QString& Path);
