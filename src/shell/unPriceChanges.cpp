/*
 * Lets the user browse what each kept price-list receive changed. The constructor loads the
 * receives into a combo box, and any change of the receive or of the kind filter reruns
 * showChanges, which rereads the rows into shown_ and rebuilds the model. A table row's index is
 * its index in shown_, which dbgPriceChangesChoose uses to find the position for the current row;
 * Enter on the table is caught by the event filter and sent to the same method. Export writes
 * shown_, so exactly the rows on screen.
 */
#include "shell/unPriceChanges.h"

#include "common/Money.h"
#include "common/OrvikError.h"
#include "exchange/ExportWriter.h"
#include "exchange/PriceChangesExport.h"
#include "shell/UiPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

namespace {

const QStringList& columnTitles()
{
    // Built once; its size sets the model's column count, and its order must match the cells
    // appended in showChanges.
    static const QStringList titles = {QStringLiteral("Изменение"),     QStringLiteral("Наименование"),
                                       QStringLiteral("Производитель"), QStringLiteral("Старая цена"),
                                       QStringLiteral("Новая цена"),    QStringLiteral("Изменение, %"),
                                       QStringLiteral("Остаток")};
    return titles;
}

QString money(const QVariant& v)
{
    // Null gives an empty cell.
    return v.isNull() ? QString() : MoneyText(v.toDouble(), QLocale(), true);
}

QString percent(const QVariant& v)
{
    if (v.isNull()) return {};
    const double p = v.toDouble();
    // Only a positive value gets a "+" before it: 12.5 shows as "+" followed by the money text,
    // while 0 gets no sign.
    return (p > 0 ? QStringLiteral("+") : QString()) + MoneyText(p, QLocale(), true);
}

QStandardItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QStandardItem(text);
    // The cell itself is read-only too, beyond the table's edit triggers.
    item->setEditable(false);
    item->setTextAlignment(align);
    return item;
}

QString titleOf(const PriceChange& c)
{
    // The expiry is added only for limited-life items with a valid date, giving the title followed
    // by " (срок до <short date>)".
    if (!c.limitLife || !c.outDateMin.isValid()) return c.title;
    return c.title + QStringLiteral(" (срок до ") + QLocale().toString(c.outDateMin, QLocale::ShortFormat) +
           QLatin1Char(')');
}

}  // namespace

QString PriceReceiveCaption(const PriceReceive& r)
{
    const QString when = QLocale().toString(r.receivedAt, QStringLiteral("dd.MM.yyyy hh:mm"));
    // A receive that changed nothing shows only its time; otherwise the counts follow in a fixed
    // order: new, gone, dearer, cheaper, back in stock, out of stock.
    if (!r.Changed()) return QStringLiteral("Прием %1: без изменений").arg(when);
    return QStringLiteral(
               "Прием %1: новых %2, выбыло %3, подорожало %4, подешевело %5, снова в наличии %6, нет в "
               "наличии %7")
        .arg(when)
        .arg(r.newCount)
        .arg(r.goneCount)
        .arg(r.upCount)
        .arg(r.downCount)
        .arg(r.backCount)
        .arg(r.outCount);
}

TdlgPriceChanges::TdlgPriceChanges(NamedQueries& queries, QWidget* parent)
    : QDialog(parent), queries_(queries)
{
    setObjectName(QStringLiteral("dlgPriceChanges"));
    setWindowTitle(QStringLiteral("Изменения цен"));
    resize(860, 520);

    cbReceive = new QComboBox(this);
    cbReceive->setObjectName(QStringLiteral("cbReceive"));
    cbKind = new QComboBox(this);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    // Data 0 means "all" in showChanges, so the kinds from New to Out are added with their own
    // integer values after it.
    cbKind->addItem(QStringLiteral("Все изменения"), 0);
    for (int k = int(PriceChangeKind::New); k <= int(PriceChangeKind::Out); ++k)
        cbKind->addItem(PriceChangeKindCaption(PriceChangeKind(k)), k);

    model_ = new QStandardItemModel(0, int(columnTitles().size()), this);
    model_->setHorizontalHeaderLabels(columnTitles());
    dbgPriceChanges = new QTableView(this);
    dbgPriceChanges->setObjectName(QStringLiteral("dbgPriceChanges"));
    dbgPriceChanges->setModel(model_);
    dbgPriceChanges->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPriceChanges->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgPriceChanges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgPriceChanges->verticalHeader()->hide();
    // Rows are the font's height plus 4 pixels.
    dbgPriceChanges->verticalHeader()->setDefaultSectionSize(dbgPriceChanges->fontMetrics().height() + 4);
    // The title column takes the spare width; the widths below fix the others.
    dbgPriceChanges->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    static const std::pair<int, int> widths[] = {{0, 120}, {2, 150}, {3, 80}, {4, 80}, {5, 90}, {6, 70}};
    for (const auto& [column, width] : widths) dbgPriceChanges->setColumnWidth(column, width);
    // The filter lets Enter on the table choose the row instead of reaching the dialog.
    dbgPriceChanges->installEventFilter(this);

    lblNoChanges = new QLabel(
        QStringLiteral("Изменений прайс-листа пока нет: они появятся после следующего приема прайс-листа"),
        this);
    lblNoChanges->setObjectName(QStringLiteral("lblNoChanges"));
    btnExport = new QPushButton(QStringLiteral("Экспорт..."), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    // Neither button becomes the default, so Enter is left to the table's filter.
    btnExport->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Прием:"), this));
    top->addWidget(cbReceive, 1);
    top->addWidget(new QLabel(QStringLiteral("Показать:"), this));
    top->addWidget(cbKind);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblNoChanges, 1);
    bottom->addWidget(btnExport);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(dbgPriceChanges, 1);
    layout->addLayout(bottom);

    // The receives are read once; the "no changes" label appears only when none are kept.
    receives_ = PriceReceives(queries_);
    for (const PriceReceive& r : receives_) cbReceive->addItem(PriceReceiveCaption(r), r.id);
    lblNoChanges->setVisible(receives_.isEmpty());
    // The first load is made before the signals are connected, so adding the first receive, which
    // moves the current index from -1 to 0, triggers no extra reload.
    showChanges();

    connect(cbReceive, &QComboBox::currentIndexChanged, this, &TdlgPriceChanges::cbReceiveChange);
    connect(cbKind, &QComboBox::currentIndexChanged, this, &TdlgPriceChanges::cbKindChange);
    connect(dbgPriceChanges, &QAbstractItemView::doubleClicked, this,
            &TdlgPriceChanges::dbgPriceChangesChoose);
    connect(btnExport, &QPushButton::clicked, this, &TdlgPriceChanges::btnExportClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    dbgPriceChanges->setFocus();
}

TdlgPriceChanges::~TdlgPriceChanges() = default;

void TdlgPriceChanges::cbReceiveChange()
{
    showChanges();
}

void TdlgPriceChanges::cbKindChange()
{
    showChanges();
}

void TdlgPriceChanges::showChanges()
{
    // Cleared first, so that an empty receive list or a failed read leaves nothing on screen.
    model_->removeRows(0, model_->rowCount());
    shown_.clear();
    // -1 means the receive list is empty.
    if (cbReceive->currentIndex() < 0) return;
    const int kind = cbKind->currentData().toInt();
    shown_ = ReadPriceChanges(queries_, cbReceive->currentData().toInt(),
                              kind ? std::optional(PriceChangeKind(kind)) : std::nullopt);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (const PriceChange& c : shown_) {
        // A position that left the list shows no stock.
        const QVariant stock = c.kind == PriceChangeKind::Gone ? QVariant() : c.newStock;
        model_->appendRow({cell(PriceChangeKindCaption(c.kind)), cell(titleOf(c)), cell(c.maker),
                           cell(money(c.oldPrice), right), cell(money(c.newPrice), right),
                           cell(percent(c.percent), right),
                           cell(stock.isNull() ? QString() : QString::number(stock.toLongLong()), right)});
    }
    // The first row becomes current, on the title column, so that Enter chooses it at once.
    if (!shown_.isEmpty()) dbgPriceChanges->setCurrentIndex(model_->index(0, 1));
}

void TdlgPriceChanges::dbgPriceChangesChoose()
{
    const int row = dbgPriceChanges->currentIndex().row();
    // An invalid current index gives row -1, which is rejected along with any row beyond shown_.
    if (row < 0 || row >= shown_.size()) return;
    const PriceChange& c = shown_[row];
    // A position that left the list has no row in the price grid to go to.
    if (c.invItemId == 0 || c.kind == PriceChangeKind::Gone) {
        QApplication::beep();
        return;
    }
    // The chosen price row is kept for ChosenInvItemId before the dialog closes with accept.
    chosen_ = c.invItemId;
    accept();
}

void TdlgPriceChanges::btnExportClick()
{
    QString path = UiPrompt::ChooseSaveFile(this, QStringLiteral("Экспорт изменений цен"),
                                            QStringLiteral("Файлы CSV (*.csv);;Книга Excel 2007 (*.xlsx)"));
    // An empty path means the user cancelled.
    if (path.isEmpty()) return;
    int type = PriceChangesExportTypeOf(path);
    // A path whose type is not recognised, say P, is written as CSV to P.csv.
    if (type < 0) {
        path += QStringLiteral(".csv");
        type = ExportCsv;
    }
    try {
        // On failure the error is shown and the success message skipped.
        ExportPriceChanges(type, path, shown_);
    } catch (const std::exception& e) {
        UiPrompt::ShowError(this, ErrorText(e));
        return;
    }
    UiPrompt::Show(this, QStringLiteral("Изменения цен выгружены в файл:\r\n") + path,
                   QStringLiteral("Информация"), mbOK, MsgIcon::Information);
}

bool TdlgPriceChanges::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the table are looked at; everything else goes to the base class.
    if (watched == dbgPriceChanges && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad Enter choose the row; returning true keeps the
        // table from also handling the key.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            dbgPriceChangesChoose();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
