#include "dialogs/unInfo.h"

#include "common/OrvikError.h"
#include "database/DatabaseFile.h"
#include "dialogs/uVersionInfo.h"
#include "ui_unInfo.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

// A row whose value column is empty is a heading: bold on light grey. A selected row is
// drawn like the others, so the grid reads as a plain table.
class InfoGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QAbstractItemModel* model = index.model();
        const bool heading = model->index(index.row(), 1).data().toString().isEmpty();
        painter->save();
        painter->fillRect(option.rect, heading ? QColor(220, 220, 220) : QColor(Qt::white));
        QFont font = option.font;
        font.setBold(heading);
        painter->setFont(font);
        painter->setPen(Qt::black);
        const QRect text = option.rect.adjusted(2, 1, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        painter->restore();
    }
};

}  // namespace

TdlgInfoDialog::TdlgInfoDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TdlgInfoDialog>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ui->SGrid->setColumnWidth(0, 127);
    ui->SGrid->setColumnWidth(1, 163);
    ui->SGrid->setItemDelegate(new InfoGridDelegate(ui->SGrid));
    // Every row shows whole, without scrolling: the grid is as high as its rows really are
    // (the style may make a row higher than the font asks for).
    QHeaderView* rows = ui->SGrid->verticalHeader();
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(ui->SGrid->fontMetrics().height() + 4);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    ui->SGrid->setFixedHeight(rows->length() + 2 * ui->SGrid->frameWidth());
    connect(ui->Button1, &QPushButton::clicked, this, &TdlgInfoDialog::Button1Click);
    connect(ui->lblSite, &QLabel::linkActivated, this, &TdlgInfoDialog::lblSiteClick);
    connect(ui->lblSupport, &QLabel::linkActivated, this, &TdlgInfoDialog::lblSupportClick);
}

TdlgInfoDialog::~TdlgInfoDialog() = default;

void TdlgInfoDialog::showEvent(QShowEvent* event)
{
    FormShow();
    // As large as its contents (the title may wrap), then centred on the window that opened it.
    adjustSize();
    resize(size().expandedTo(QSize(width(), layout()->totalHeightForWidth(width()))));
    QDialog::showEvent(event);
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
}

void TdlgInfoDialog::FormShow()
{
    ui->Label8->setText(QStringLiteral("Версия : "));
    ui->lblProgInfoBuild->clear();
    int major = 0, minor = 0, build = 0;
    if (GetProgramVersion(major, minor, build)) {
        ui->Label8->setText(QStringLiteral("Версия : %1.%2").arg(major).arg(minor));
        ui->lblProgInfoBuild->setText(QString::number(build));
    }

    const TFileProductInfo inet = GetWinInetVersion();
    const TFileProductInfo xml = GetMSXMLversion();
    const TFileProductInfo fb = GetFireBirdVersion();
    // Which database this workstation works on: its own file or a server's.
    QString location, size;
    try {
        const DatabaseLocation database = ProgramDatabaseLocation();
        location = database.describe();
        size = database.server ? QStringLiteral("-") : FormatFileSize(GetDatabaseFileSize());
    } catch (const std::exception& e) {
        location = ErrorText(e);
        size = FormatFileSize(-1);
    }
    const QString rows[11][2] = {
        {QStringLiteral(" Name"), QStringLiteral(" Value")},
        {QStringLiteral("Operating System"), QString()},
        {QStringLiteral("  Name"), GetOSName()},
        {QStringLiteral("  Version"), GetOSVersion()},
        {QStringLiteral("Components"), QString()},
        {QStringLiteral("  ") + inet.Name, inet.Version},
        {QStringLiteral("  ") + xml.Name, xml.Version},
        {QStringLiteral("Database"), QString()},
        {QStringLiteral("  ") + fb.Name, fb.Version},
        {QStringLiteral("  Database FileSize"), size},
        {QStringLiteral("  Database Location"), location},
    };
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            item->setToolTip(rows[r][c]);
            ui->SGrid->setItem(r, c, item);
        }
    // The values are read by support over the telephone: whole, the column as wide as they need.
    int valueWidth = 163;
    for (int r = 0; r < 11; ++r)
        valueWidth = qMax(valueWidth, ui->SGrid->fontMetrics().horizontalAdvance(rows[r][1]) + 8);
    ui->SGrid->setColumnWidth(1, valueWidth);
    ui->SGrid->setFixedWidth(ui->SGrid->columnWidth(0) + valueWidth + 2 * ui->SGrid->frameWidth());
}

void TdlgInfoDialog::Button1Click()
{
    accept();
}

void TdlgInfoDialog::lblSiteClick()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://www.tarvel.example/")));
}

void TdlgInfoDialog::lblSupportClick()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:support@tarvel.example")));
}
