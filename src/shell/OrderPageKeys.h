#pragma once

#include "orders/OrderKeyEntry.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QTableView;
class QWidget;
class TdmlMain;
class AlreadyOrdered;
class OrderItemRules;

// The order page's key preview as the window sees it: every key typed in the window goes
// through here before the focused control gets it, while the order page is the active page.
// Letters search the price grid by title, digits set quantities, Delete, Backspace and the
// cursor keys act as the clerk expects; with the focus elsewhere (comment, margin, maker box)
// keys pass through untouched, except that nothing can be typed on a sent order.
// The rules themselves are OrderKeyEntry's (orders/OrderKeyEntry.h); this object binds them to
// the widgets: the grid, the disabled search box, the filter and maker boxes, the search dialog.
class OrderPageKeys : public QObject, private PriceSearchView {
public:
    struct Controls {
        QWidget* window = nullptr;       // the main window
        QWidget* orderPage = nullptr;    // tabOrdEdit
        QTableView* grid = nullptr;      // dbgOImList on qryOImLst
        QLineEdit* searchBox = nullptr;  // edtOImSearch
    };

    OrderPageKeys(const Controls& controls, TdmlMain& dm, OrderItemRules& rules, QObject* parent = nullptr);
    ~OrderPageKeys() override;

    // Starts previewing the keys of the window (an application event filter that only looks at
    // the window's own widgets) and the mouse presses of the grid.
    void Install();

    OrderKeyEntry& Entry() { return *entry_; }
    bool KeepGridPosition() const { return entry_->KeepGridPosition; }

    // Handlers the window connects.
    void edtOImSearchChange();                       // done by Install: textChanged of the search box
    void cbMainFilterChange(const QString& item);    // the filter box chose an item
    void cbMainFilterCloseUp();                      // its list closed: focus back to the grid
    void lcbMakersListKeyValueChanged(int makerId);  // the maker box chose a maker (0 = all)
    void lcbMakersListCloseUp();                     // its list closed: focus back to the grid
    // Calls the close-up handlers whenever the drop-down list of these boxes closes.
    void WatchCloseUp(QComboBox* filterBox, QComboBox* makerBox);
    void ToolButton2Click();  // "Поиск": the drug search dialog

    // Hooks: errors of the database reach the standard error box, the beep the system's; the
    // margin price text follows the selected row. Tests replace them.
    std::function<void(const QString&)> ShowError;
    std::function<void()> BeepSound;
    std::function<void()> OnMarginPriceChanged;
    // A digit of a quantity was typed on the selected row (the window tells what else holds it).
    std::function<void()> OnQuantityTyped;
    // The positions already on another order, which the search dialog marks too (the window's).
    const AlreadyOrdered* Marks = nullptr;
    // Runs the search dialog modally and returns whether it was confirmed; tests may replace it.
    std::function<bool()> RunDrugSearchDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // PriceSearchView.
    QString SearchText() const override;
    void SetSearchText(const QString& text) override;
    void Beep() override;
    void ShowScrolledToRow(int row) override;
    void MarginPriceChanged() override;

    bool keyPress(QWidget* target, QEvent* event);
    // A modal box of the program closed: the window is made active again once it has gone.
    void activateAfterModal();
    bool pageActive(QWidget* target) const;
    bool guard(const std::function<void()>& work);
    bool runDialog();
    // Runs a reopening of the price query and puts the cursor back on the row it stood on,
    // when that row is still listed.
    void keepPosition(const std::function<void()>& reopen);

    Controls c_;
    TdmlMain& dm_;
    std::unique_ptr<OrderKeyEntry> entry_;
    QPointer<QComboBox> filterBox_;
    QPointer<QComboBox> makerBox_;
    bool installed_ = false;
};

// A grid showing a dataset brings `row` and up to `following` rows after it into view (the row
// lands near the top), without moving the current row and with painting held back meanwhile.
void ShowRowWithFollowing(QTableView* grid, int row, int following = 30);
