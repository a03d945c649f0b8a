#include "shell/OrderPageKeys.h"

#include "common/OrvikError.h"
#include "database/datMain.h"
#include "dialogs/unSearch.h"
#include "shell/UiPrompt.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace {

// A typed character as the window's key preview sees one: printable text or Backspace.
// Enter, Escape, Tab and Delete are keys, not characters, and always go on.
bool isTypedCharacter(QChar c)
{
    return c == QChar(8) || (c.unicode() >= 0x20 && c.unicode() != 0x7F);
}

bool typesCharacter(const QKeyEvent& key)
{
    const QString text = key.text();
    return text.size() == 1 && isTypedCharacter(text.at(0));
}

GridKey gridKeyOf(const QKeyEvent& key)
{
    switch (key.key()) {
        case Qt::Key_Up:
            return GridKey::Up;
        case Qt::Key_Down:
            return GridKey::Down;
        case Qt::Key_PageUp:
            return GridKey::PageUp;
        case Qt::Key_PageDown:
            return GridKey::PageDown;
        case Qt::Key_Delete:
            return GridKey::Delete;
        case Qt::Key_Backspace:
            return GridKey::Backspace;
        // Held for the next key (a capital letter), not an action of their own.
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Mode_switch:
            return GridKey::None;
        default:
            return typesCharacter(key) ? GridKey::None : GridKey::Other;
    }
}

}  // namespace

void ShowRowWithFollowing(QTableView* grid, int row, int following)
{
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model || row < 0 || row >= model->rowCount()) return;
    const int last = std::min(row + following, model->rowCount() - 1);
    // The leftmost visible column, so that only the vertical position changes.
    const int column = std::max(0, grid->columnAt(0));
    const bool painting = grid->updatesEnabled();
    grid->setUpdatesEnabled(false);
    grid->scrollTo(model->index(last, column), QAbstractItemView::EnsureVisible);
    grid->scrollTo(model->index(row, column), QAbstractItemView::EnsureVisible);
    grid->setUpdatesEnabled(painting);
}

OrderPageKeys::OrderPageKeys(const Controls& controls, TdmlMain& dm, OrderItemRules& rules, QObject* parent)
    : QObject(parent),
      c_(controls),
      dm_(dm),
      entry_(std::make_unique<OrderKeyEntry>(dm, rules, static_cast<PriceSearchView&>(*this)))
{
    ShowError = [this](const QString& text) { UiPrompt::ShowError(c_.window, text); };
    BeepSound = [] { QApplication::beep(); };
}

OrderPageKeys::~OrderPageKeys()
{
    if (installed_ && qApp) qApp->removeEventFilter(this);
}

void OrderPageKeys::Install()
{
    if (installed_) return;
    installed_ = true;
    qApp->installEventFilter(this);
    connect(c_.searchBox, &QLineEdit::textChanged, this, [this] { edtOImSearchChange(); });
}

bool OrderPageKeys::guard(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        if (ShowError) ShowError(ErrorText(e));
    }
    return false;
}

// ---- the view of the key rules

QString OrderPageKeys::SearchText() const
{
    return c_.searchBox->text();
}

void OrderPageKeys::SetSearchText(const QString& text)
{
    c_.searchBox->setText(text);
}

void OrderPageKeys::Beep()
{
    if (BeepSound) BeepSound();
}

void OrderPageKeys::ShowScrolledToRow(int row)
{
    ShowRowWithFollowing(c_.grid, row);
}

void OrderPageKeys::MarginPriceChanged()
{
    if (OnMarginPriceChanged) OnMarginPriceChanged();
}

// ---- the preview

bool OrderPageKeys::pageActive(QWidget* target) const
{
    return target && target->window() == c_.window && c_.orderPage && c_.orderPage->isVisibleTo(c_.window);
}

bool OrderPageKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* target = qobject_cast<QWidget*>(watched);
            // A key reaches the window's focus widget first and then, unless taken, its parents:
            // preview it once, at the first of these. That is the window's own focus widget, not
            // the application's: when a modal box closes without a window manager to activate
            // the window again, the application has no active window (and no focus widget) while
            // the keys still arrive at the window.
            QWidget* focus = c_.window ? c_.window->focusWidget() : nullptr;
            if (!target || target != (focus ? focus : c_.window) || !pageActive(target)) return false;
            return keyPress(target, event);
        }
        case QEvent::MouseButtonPress:
            if (c_.grid && watched == c_.grid->viewport() && pageActive(c_.grid))
                guard([&] { entry_->GridMouseDown(); });
            return false;
        case QEvent::Hide:
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && widget != c_.window && widget->isWindow() && widget->isModal())
                activateAfterModal();
            if (filterBox_ && watched == filterBox_->view()->window() && watched != filterBox_->window())
                cbMainFilterCloseUp();
            else if (makerBox_ && watched == makerBox_->view()->window() && watched != makerBox_->window())
                lcbMakersListCloseUp();
            return false;
        default:
            return false;
    }
}

void OrderPageKeys::activateAfterModal()
{
    // Without a window manager nobody gives the window back its activation when a modal box
    // closes: the keys still arrive, but shortcuts and the focus frame need an active window.
    // The platform may hand out the box's deactivation only after the box has gone (offscreen
    // and X servers do it asynchronously), so it is tried again a little later as well.
    for (const int delay : {0, 50, 250}) {
        QTimer::singleShot(delay, c_.window, [window = QPointer<QWidget>(c_.window)] {
            if (!window || !window->isVisible() || QApplication::activeModalWidget()) return;
            const QWidget* active = QApplication::activeWindow();
            if (active == window || (active && active->isVisible())) return;
            window->activateWindow();
        });
    }
}

bool OrderPageKeys::keyPress(QWidget* target, QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    // The search box only shows what is typed into the grid: with the focus on it, keys are
    // the grid's.
    const bool gridFocused = target == c_.grid || target == c_.searchBox;
    bool swallow = false;
    const bool done = guard([&] {
        // FormKeyDown: by key code, only for the grid.
        if (gridFocused && entry_->KeyDown(gridKeyOf(*key)) == KeyOutcome::Swallow) {
            swallow = true;
            return;
        }
        // FormKeyPress: by the character typed.
        if (!typesCharacter(*key)) return;
        const QString text = key->text();
        // Space presses a focused button: a key, not a character typed into anything.
        if (text.at(0) == QLatin1Char(' ') && qobject_cast<QAbstractButton*>(target)) return;
        swallow = entry_->KeyPress(text.at(0), gridFocused) == KeyOutcome::Swallow;
        if (swallow && text.at(0).isDigit() && dm_.TypingQuantity && OnQuantityTyped) OnQuantityTyped();
        // A character the rules leave alone means nothing to the price grid either; the view's
        // own jump-to-first-letter search must not move the cursor behind the rules' back.
        if (!swallow && gridFocused && text.at(0) != QChar(8)) swallow = true;
    });
    // A rule that failed has shown its error; the key that set it off is not passed on.
    return swallow || !done;
}

// ---- handlers

void OrderPageKeys::edtOImSearchChange()
{
    guard([&] { entry_->SearchTextChanged(); });
}

void OrderPageKeys::keepPosition(const std::function<void()>& reopen)
{
    Query& lst = dm_.qryOImLst;
    const QString key = QStringLiteral("INVITEMID");
    QVariant current;
    if (lst.Active() && !lst.IsEmpty() && lst.Row() >= 0) current = lst.FieldByName(key).Value();
    reopen();
    if (current.isNull() || !lst.Active() || lst.IsEmpty()) return;
    const ReentryFlag::Hold locating(dm_.Locating);
    if (lst.Locate(key, current)) ShowRowWithFollowing(c_.grid, lst.Row(), 0);
}

void OrderPageKeys::cbMainFilterChange(const QString& item)
{
    // The row the clerk stood on stays current when the new list still holds it.
    guard([&] { keepPosition([&] { entry_->ApplyPriceFilter(PriceFilterFromText(item)); }); });
}

void OrderPageKeys::cbMainFilterCloseUp()
{
    if (c_.grid) c_.grid->setFocus();
}

void OrderPageKeys::lcbMakersListKeyValueChanged(int makerId)
{
    guard([&] { keepPosition([&] { entry_->ApplyMaker(makerId); }); });
}

void OrderPageKeys::lcbMakersListCloseUp()
{
    if (c_.grid) c_.grid->setFocus();
}

void OrderPageKeys::WatchCloseUp(QComboBox* filterBox, QComboBox* makerBox)
{
    filterBox_ = filterBox;
    makerBox_ = makerBox;
    // Both lists are drop-down windows of their own; their hiding is the close-up. The
    // application filter of Install sees it; without Install, watch them directly.
    if (!installed_) {
        if (filterBox) filterBox->view()->window()->installEventFilter(this);
        if (makerBox) makerBox->view()->window()->installEventFilter(this);
    }
}

bool OrderPageKeys::runDialog()
{
    if (RunDrugSearchDialog) return RunDrugSearchDialog();
    TdlgDrugSearch dialog(dm_.qryDrugSearch, c_.window, Marks);
    return dialog.exec() == QDialog::Accepted;
}

void OrderPageKeys::ToolButton2Click()
{
    guard([&] {
        entry_->BeginDrugSearch();
        bool confirmed = false;
        try {
            confirmed = runDialog();
        } catch (...) {
            entry_->EndDrugSearch(false);
            throw;
        }
        entry_->EndDrugSearch(confirmed);
    });
}
