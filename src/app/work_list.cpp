// The work list's shared texts and helpers: numbers, sizes and per cents in the user's locale,
// tooltips.
#include "work_list.h"

#include "frmTovuBase.h"

#include <QFile>
#include <QLocale>
#include <QTreeWidgetItem>

TUpdateBracket::TUpdateBracket(QWidget* Widget)
    : FWidget(Widget), FWasEnabled(Widget->updatesEnabled()) {
    FWidget->setUpdatesEnabled(false);
}

TUpdateBracket::~TUpdateBracket() {
    FWidget->setUpdatesEnabled(FWasEnabled);
}

void SetRowSize(QTreeWidgetItem* Row, int64_t Size) {
    Row->setText(colSize, FormatNumber(Size));
    Row->setData(colSize, SizeRole, static_cast<qlonglong>(Size));
}

void SetRowCompressed(QTreeWidgetItem* Row, int64_t Size) {
    Row->setText(colCompressed, Size == 0 ? QString() : FormatNumber(Size));
}

QString FormatNumber(int64_t Value) {
    return QLocale().toString(static_cast<qlonglong>(Value));
}

// Number and unit are joined by a no-break space, so that a label wrapping
// the text at its words never leaves the unit alone at the start of a line.
QString FormatDataSize(int64_t Bytes) {
    return QLocale()
        .formattedDataSize(Bytes, 1, QLocale::DataSizeSIFormat)
        .replace(u' ', QChar::Nbsp);
}

QString FormatPercent(int64_t Part, int64_t Whole) {
    const double percent = Whole > 0 ? 100.0 * static_cast<double>(Part) / Whole : 0.0;
    return QLocale().toString(percent, 'f', 1);
}

QString WrappedTip(const QString& Text) {
    return Text.isEmpty() ? Text : QStringLiteral("<p>%1</p>").arg(Text.toHtmlEscaped());
}

QString StatusText(const TTovuFormServices& Form, const QString& Key, const QString& Default) {
    const QString text = Form.TranslateText(Key, Default);
    return text.isEmpty() ? Default : text;
}

std::string LocalPath(const QString& Path) {
    return QFile::encodeName(Path).toStdString();
}
