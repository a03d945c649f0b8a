#pragma once

#include "common/ReentryFlag.h"
#include "database/PriceFilter.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class Dataset;
class OrderItemRules;
class Query;
class TdmlMain;

// Keyboard work on the order page: the clerk types letters to jump to a drug by its title and
// digits to give the selected row a quantity, never entering an edit field. Everything here is
// data and rules; the window only reports keys and shows the search text.

// What a typed character means on the order page.
enum class TypedCharKind {
    Search,  // blank and punctuation 0x20-0x2F and 0x3A-0x40, Latin and Cyrillic letters, Ё and ё
    Digit,   // "0" to "9"
    Other,   // everything else (control characters, brackets, other scripts) goes on unchanged
};
TypedCharKind ClassifyTypedChar(QChar c);

// The search box always shows upper case; titles are compared the same way.
QString SearchUpper(const QString& text);

// The first row, in the dataset's order, whose title starts with a text, without regard to
// letter case. The titles are upper-cased once per open of the dataset and kept sorted with a
// range-minimum tree over their row numbers, so one lookup costs O(log n) string comparisons
// however many rows the price list has. The index follows the dataset by itself (open, close,
// rows added, removed or retitled).
class TitlePrefixIndex {
public:
    explicit TitlePrefixIndex(Dataset& dataset, QString field = QStringLiteral("TITLE"));
    ~TitlePrefixIndex();
    TitlePrefixIndex(const TitlePrefixIndex&) = delete;
    TitlePrefixIndex& operator=(const TitlePrefixIndex&) = delete;

    // Row number (0-based) or -1 when no title starts with `text` (or `text` is empty).
    int FirstRowStartingWith(const QString& text);
    // Drops the prepared titles; the next lookup prepares them again.
    void Invalidate() { valid_ = false; }

private:
    void build();
    void rowChanged(int row);

    Dataset& dataset_;
    QString field_;
    int listener_ = 0;
    bool valid_ = false;
    QStringList upper_;        // upper-cased title per row
    std::vector<int> sorted_;  // rows ordered by (upper-cased title, row)
    std::vector<int> minRow_;  // bottom-up segment tree over sorted_: smallest row of a range
};

// The item texts of the filter box, in order ("Все препараты", "НДС 10%", ...).
QStringList PriceFilterItems();
// The filter an item text stands for; an unknown text keeps every row.
PriceFilter PriceFilterFromText(const QString& item);

// What the key rules need from the order page's controls.
struct PriceSearchView {
    virtual ~PriceSearchView() = default;
    virtual QString SearchText() const = 0;
    // Shows a new search text. The box reports every change back through
    // OrderKeyEntry::SearchTextChanged, as the window's change handler of the box does.
    virtual void SetSearchText(const QString& text) = 0;
    virtual void Beep() = 0;
    // Scrolls the price grid so that `row` and up to 30 rows after it come into view, the
    // current row staying where it is.
    virtual void ShowScrolledToRow(int row) = 0;
    // The margin price of the selected row was recomputed (the text next to "Наценка :").
    virtual void MarginPriceChanged() {}
};

enum class KeyOutcome { PassOn, Swallow };
// The keys the price grid previews by code. `Other` is any other key that types no character
// (Enter, Tab, Escape, Home, End, the F-keys, ...); `None` is a key that is no action of its own:
// one that types a character (KeyPress takes it) or a modifier held for the next key.
enum class GridKey { Up, Down, PageUp, PageDown, Delete, Backspace, Other, None };

// The order page's key preview: search characters, quantity digits, Delete, Backspace and
// the cursor keys, the incremental search behind the search box, the filter and maker boxes
// and the hand-over to the drug search dialog. Quantities always go through the item rules
// (stock check, price, write, commit, total).
class OrderKeyEntry {
public:
    OrderKeyEntry(TdmlMain& dm, OrderItemRules& rules, PriceSearchView& view);
    ~OrderKeyEntry();
    OrderKeyEntry(const OrderKeyEntry&) = delete;
    OrderKeyEntry& operator=(const OrderKeyEntry&) = delete;

    // Set while a search text is shown whose row must stay current when the text is emptied
    // (by a digit, a cursor key or a click). Emptying the box clears it.
    bool KeepGridPosition = false;

    // FormKeyPress: a character typed while the order page is active; `gridFocused` when the
    // price grid has the input focus.
    KeyOutcome KeyPress(QChar c, bool gridFocused);
    // FormKeyDown: a key pressed while the order page is active and the price grid has the focus.
    KeyOutcome KeyDown(GridKey key);
    // edtOImSearchChange: the search box text changed.
    void SearchTextChanged();
    // dbgOImListMouseDown: a mouse button went down in the price grid.
    void GridMouseDown();

    // The filter box chose an item (cbMainFilterChange): search emptied, one filter set, reopen.
    void ApplyPriceFilter(PriceFilter filter);
    // The maker box chose a maker (lcbMakersListKeyValueChanged): reopen for that maker (0 = all).
    void ApplyMaker(int makerId);

    // The drug search dialog (ToolButton2Click). Begin: the price view's parameters copied to
    // qryDrugSearch by position, Title "%", reopened, Locating set. End: with `confirmed`, the
    // price cursor goes to the first row of the chosen drug, form and maker; in any case the
    // row is scrolled into view, Locating cleared and qryDrugSearch closed.
    void BeginDrugSearch();
    void EndDrugSearch(bool confirmed);

    // True when the open order was sent: characters are then swallowed on the whole page.
    bool OpenOrderSent() const;
    TitlePrefixIndex& Titles() { return titles_; }

private:
    bool canEditQuantity() const;
    void typeDigit(int digit);
    void backspaceQuantity();
    void emptySearch(bool keepPosition);
    void locate(int row);
    void goFirstRow();
    void rowShown();

    TdmlMain& dm_;
    OrderItemRules& rules_;
    PriceSearchView& view_;
    TitlePrefixIndex titles_;
    bool searching_ = false;                           // the search itself is shortening the box text
    std::optional<ReentryFlag::Hold> searchLocating_;  // Locating while the drug search is open
};

// Copies the parameters of `from` into `to` place by place (both declare the same parameters
// in the same order; `to` may have more).
void CopyParamsByPosition(const Query& from, Query& to);
// Fields and display texts of qryDrugSearch: the calculated expiry OUTDATEDISP ("mm/yy"),
// the customer price IDRUGOCOSTR with "р.".
void InstallDrugSearchFields(TdmlMain& dm);
// The LIKE pattern for a fragment anywhere in the title; "%" and "_" keep their meaning.
QString DrugSearchPattern(const QString& fragment);
