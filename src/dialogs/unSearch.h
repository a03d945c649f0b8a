#pragma once

#include <QDialog>
#include <memory>

class Query;
class QTimer;
class DatasetModel;

namespace Ui {
class TdlgDrugSearch;
}
class AlreadyOrdered;

// "Поиск препарата": find a drug by any part of its title. The order page prepares the search
// query (its own filters, maker, view and price-list type, every row at first) and reads the
// chosen row from it after OK; the dialog only narrows the rows 300 ms after the last keystroke
// and lets the clerk move through them from the search box.
class TdlgDrugSearch : public QDialog {
    Q_OBJECT
public:
    // `marks`: the positions already on another order, tinted in the list (none: nothing marked).
    explicit TdlgDrugSearch(Query& qryDrugSearch, QWidget* parent = nullptr,
                            const AlreadyOrdered* marks = nullptr);
    ~TdlgDrugSearch() override;

    // Handlers.
    void edtSearchChange();
    void timerSearchTimer();
    void DBGridEhDrugListDblClick();

    QTimer* timerSearch = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // edtSearchKeyDown: true when the key was taken.
    bool edtSearchKeyDown(int key);
    void showCursorRow();

    std::unique_ptr<Ui::TdlgDrugSearch> ui;
    Query& qryDrugSearch;
    DatasetModel* model_ = nullptr;
    bool movingCursor_ = false;
};
