#pragma once

#include "reception/PriceChanges.h"

#include <QDialog>
#include <QList>

class NamedQueries;
class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// "Изменения цен": what a receive changed in the price list, the largest change first. The
// receive is chosen among the kept ones (the last at first) and the rows may be narrowed to one
// kind of change. Enter or a double click on a row closes the dialog with that position chosen,
// so that the order page can put its cursor there. The rows shown can be saved as CSV or XLSX.
class TdlgPriceChanges : public QDialog {
    Q_OBJECT
public:
    explicit TdlgPriceChanges(NamedQueries& queries, QWidget* parent = nullptr);
    ~TdlgPriceChanges() override;

    // The price row of the position chosen with Enter, 0 when none was chosen.
    int ChosenInvItemId() const { return chosen_; }
    const QList<PriceChange>& Shown() const { return shown_; }

    // Handlers.
    void cbReceiveChange();
    void cbKindChange();
    void dbgPriceChangesChoose();  // Enter or a double click on a row
    void btnExportClick();         // the rows shown into a CSV or XLSX file

    QComboBox* cbReceive = nullptr;
    QComboBox* cbKind = nullptr;
    QTableView* dbgPriceChanges = nullptr;
    QLabel* lblNoChanges = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showChanges();

    NamedQueries& queries_;
    QList<PriceReceive> receives_;
    QList<PriceChange> shown_;
    QStandardItemModel* model_ = nullptr;
    int chosen_ = 0;
};

// The text of a kept receive in the dialog's list.
QString PriceReceiveCaption(const PriceReceive& receive);
