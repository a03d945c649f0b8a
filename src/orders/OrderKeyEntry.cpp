#include "orders/OrderKeyEntry.h"

#include "database/Dataset.h"
#include "database/PriceFilter.h"
#include "database/Query.h"
#include "database/datMain.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderValues.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <algorithm>
#include <climits>

// ---- characters

TypedCharKind ClassifyTypedChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return TypedCharKind::Digit;
    // The code page 1251 sets, met as Unicode: 0x20-0x2F and 0x3A-0x40 are the same code
    // points; 0xC0-0xFF are А..я (U+0410..U+044F); 0xA8 and 0xB8 are Ё and ё.
    if ((u >= 0x20 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= u'A' && u <= u'Z') ||
        (u >= u'a' && u <= u'z') || (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451)
        return TypedCharKind::Search;
    return TypedCharKind::Other;
}

QString SearchUpper(const QString& text)
{
    // Titles hold Latin and Russian letters, digits and punctuation: those are mapped here at a
    // few instructions a letter (a grid's worth of titles is upper-cased at every open); a text
    // with any other character takes the platform's whole mapping, which the fast one equals.
    QString upper(text.size(), Qt::Uninitialized);
    QChar* out = upper.data();
    const QChar* in = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = in[i].unicode();
        if (c < 0x80)
            out[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c);
        else if (c >= 0x0430 && c <= 0x044F)  // а..я
            out[i] = QChar(char16_t(c - 0x20));
        else if ((c >= 0x0410 && c <= 0x042F) || c == 0x0401)  // А..Я, Ё
            out[i] = in[i];
        else if (c == 0x0451)  // ё
            out[i] = QChar(char16_t(0x0401));
        else
            return text.toUpper();
    }
    return upper;
}

// ---- title index

TitlePrefixIndex::TitlePrefixIndex(Dataset& dataset, QString field)
    : dataset_(dataset), field_(std::move(field))
{
    listener_ = dataset_.AddListener([this](const DatasetChange& change) {
        switch (change.kind) {
            case DatasetChange::Scrolled:
                break;
            case DatasetChange::RowChanged:
                rowChanged(change.row);
                break;
            default:
                // Opened, closed, rows added or removed: prepare again when next asked. Opening
                // prepares at once, so that no keystroke pays for it.
                valid_ = false;
                if (change.kind == DatasetChange::Reset && dataset_.Active() && !dataset_.IsEmpty()) build();
                break;
        }
    });
}

TitlePrefixIndex::~TitlePrefixIndex()
{
    dataset_.RemoveListener(listener_);
}

void TitlePrefixIndex::rowChanged(int row)
{
    // Quantities change all the time, titles never in practice: keep the index unless this
    // row's title is not the one prepared.
    if (!valid_ || row < 0 || row >= upper_.size()) return;
    const int field = dataset_.FieldIndex(field_);
    if (field < 0 || SearchUpper(dataset_.ValueAt(row, field).toString()) != upper_[row]) valid_ = false;
}

void TitlePrefixIndex::build()
{
    upper_.clear();
    sorted_.clear();
    minRow_.clear();
    const int field = dataset_.Active() ? dataset_.FieldIndex(field_) : -1;
    const int n = field < 0 ? 0 : dataset_.RecordCount();
    upper_.reserve(n);
    for (int row = 0; row < n; ++row) upper_ << SearchUpper(dataset_.ValueAt(row, field).toString());
    const auto less = [this](int a, int b) {
        const int c = upper_[a].compare(upper_[b]);
        return c != 0 ? c < 0 : a < b;
    };
    // The rows come in the price list's own title order, which this one follows but for a few
    // (Ё, Latin letters, signs): the rows already in order are kept as they come, the others
    // are sorted on their own and merged in.
    std::vector<int> inOrder, others;
    inOrder.reserve(size_t(n));
    for (int row = 0; row < n; ++row) {
        if (inOrder.empty() || less(inOrder.back(), row))
            inOrder.push_back(row);
        else
            others.push_back(row);
    }
    std::sort(others.begin(), others.end(), less);
    sorted_.resize(size_t(n));
    std::merge(inOrder.begin(), inOrder.end(), others.begin(), others.end(), sorted_.begin(), less);
    minRow_.assign(2 * size_t(n), INT_MAX);
    for (int i = 0; i < n; ++i) minRow_[n + i] = sorted_[i];
    for (int i = n - 1; i > 0; --i) minRow_[i] = std::min(minRow_[2 * i], minRow_[2 * i + 1]);
    valid_ = true;
}

int TitlePrefixIndex::FirstRowStartingWith(const QString& text)
{
    if (text.isEmpty()) return -1;
    if (!valid_) build();
    const QString t = SearchUpper(text);
    // In sorted order the titles that start with t form one block right after those below t.
    const QStringList& titles = upper_;
    const auto lo = std::partition_point(sorted_.begin(), sorted_.end(),
                                         [&](int row) { return titles[row].compare(t) < 0; });
    const auto hi =
        std::partition_point(lo, sorted_.end(), [&](int row) { return titles[row].startsWith(t); });
    int l = int(lo - sorted_.begin()), r = int(hi - sorted_.begin());
    if (l >= r) return -1;
    // The block is in title order; the first row in the dataset's order is its smallest row.
    const int n = int(sorted_.size());
    int best = INT_MAX;
    for (l += n, r += n; l < r; l >>= 1, r >>= 1) {
        if (l & 1) best = std::min(best, minRow_[l++]);
        if (r & 1) best = std::min(best, minRow_[--r]);
    }
    return best;
}

// ---- filter box

QStringList PriceFilterItems()
{
    return {QStringLiteral("Все препараты"),
            QStringLiteral("НДС 10%"),
            QStringLiteral("НДС 18%"),
            QStringLiteral("НДС 0%"),
            QStringLiteral("Жизненно важные ЛС"),
            QStringLiteral("ЛС с ограниченным сроком годности")};
}

PriceFilter PriceFilterFromText(const QString& item)
{
    const int index = PriceFilterItems().indexOf(item);
    return index < 0 ? PriceFilter::All : PriceFilter(index);
}

// ---- key entry

OrderKeyEntry::OrderKeyEntry(TdmlMain& dm, OrderItemRules& rules, PriceSearchView& view)
    : dm_(dm), rules_(rules), view_(view), titles_(dm.qryOImLst)
{
}

OrderKeyEntry::~OrderKeyEntry() = default;

bool OrderKeyEntry::OpenOrderSent() const
{
    return dm_.CurrentOrderID != 0 && rules_.DrugCountReadOnly();
}

bool OrderKeyEntry::canEditQuantity() const
{
    const Query& lst = dm_.qryOImLst;
    return lst.Active() && !lst.IsEmpty() && !rules_.DrugCountReadOnly();
}

KeyOutcome OrderKeyEntry::KeyPress(QChar c, bool gridFocused)
{
    if (OpenOrderSent()) return KeyOutcome::Swallow;
    if (!gridFocused) return KeyOutcome::PassOn;
    switch (ClassifyTypedChar(c)) {
        case TypedCharKind::Search:
            dm_.TypingQuantity = false;
            KeepGridPosition = true;
            view_.SetSearchText(view_.SearchText() + SearchUpper(QString(c)));
            return KeyOutcome::Swallow;
        case TypedCharKind::Digit:
            typeDigit(c.unicode() - u'0');
            return KeyOutcome::Swallow;
        case TypedCharKind::Other:
            dm_.TypingQuantity = false;  // a key that is not a digit ends the number
            break;
    }
    return KeyOutcome::PassOn;
}

void OrderKeyEntry::typeDigit(int digit)
{
    // A first digit starts a new number: the old quantity goes (a row without one has nothing
    // to remove, and writing its absence again would only cost a round to the database). The
    // journal of the order keeps the whole number as one change.
    bool continues = dm_.TypingQuantity;
    if (!dm_.TypingQuantity && canEditQuantity() &&
        !dm_.qryOImLst.FieldByName(QStringLiteral("DRUGCOUNT")).IsNull()) {
        rules_.ClearRowQuantity();
        continues = true;
    }
    if (KeepGridPosition) {
        emptySearch(true);
        KeepGridPosition = false;
    }
    if (!canEditQuantity()) return;
    const QVariant count = dm_.qryOImLst.FieldByName(QStringLiteral("DRUGCOUNT")).Value();
    const qint64 quantity = (count.isNull() ? 0 : count.toLongLong()) * 10 + digit;
    rules_.SetRowQuantity(quantity, continues);
    dm_.TypingQuantity = true;
}

KeyOutcome OrderKeyEntry::KeyDown(GridKey key)
{
    switch (key) {
        case GridKey::Up:
        case GridKey::Down:
        case GridKey::PageUp:
        case GridKey::PageDown:
            // The number typed is over even where the cursor cannot move (Up on the first row).
            dm_.TypingQuantity = false;
            if (KeepGridPosition) emptySearch(true);
            return KeyOutcome::PassOn;  // the grid moves its cursor
        case GridKey::Delete:
            if (OpenOrderSent()) return KeyOutcome::PassOn;
            if (dm_.TypingQuantity && !view_.SearchText().isEmpty()) {
                emptySearch(false);
            } else if (canEditQuantity()) {
                rules_.ClearRowQuantity();
                dm_.TypingQuantity = false;
            }
            return KeyOutcome::Swallow;
        case GridKey::Backspace:
            if (OpenOrderSent()) return KeyOutcome::PassOn;
            if (view_.SearchText().isEmpty())
                backspaceQuantity();
            else
                view_.SetSearchText(view_.SearchText().chopped(1));
            return KeyOutcome::Swallow;
        case GridKey::Other:
            // Any other key ends the number being typed: Enter, 7 on a row starts a new one.
            dm_.TypingQuantity = false;
            break;
        case GridKey::None:
            break;
    }
    return KeyOutcome::PassOn;
}

void OrderKeyEntry::backspaceQuantity()
{
    if (!canEditQuantity()) return;
    // While a number is being typed Backspace takes its last digit; on a row only selected it
    // removes the quantity at once. 0 means no quantity.
    Query& lst = dm_.qryOImLst;
    const QVariant count = lst.FieldByName(QStringLiteral("DRUGCOUNT")).Value();
    const qint64 value = dm_.TypingQuantity ? (count.isNull() ? 0 : count.toLongLong()) / 10 : 0;
    if (dm_.TypingQuantity) rules_.ContinueTypedNumber();
    lst.Edit();
    lst.FieldByName(QStringLiteral("DRUGCOUNT")).SetValue(value > 0 ? QVariant(value) : QVariant());
    lst.Post();
}

void OrderKeyEntry::emptySearch(bool keepPosition)
{
    KeepGridPosition = keepPosition;
    if (view_.SearchText().isEmpty()) {
        KeepGridPosition = false;
        return;
    }
    view_.SetSearchText(QString());
}

void OrderKeyEntry::SearchTextChanged()
{
    if (searching_) return;  // the search itself shortened the text: it goes on with it below
    Query& lst = dm_.qryOImLst;
    if (!lst.Active()) return;
    QString text = view_.SearchText();
    if (text.isEmpty()) {
        if (!KeepGridPosition) goFirstRow();
        KeepGridPosition = false;
        return;
    }
    int row = titles_.FirstRowStartingWith(text);
    // A letter that leads nowhere is refused with a beep; the cursor rests on the first title
    // that starts with the longest matching part of what was typed.
    while (row < 0 && !text.isEmpty()) {
        view_.Beep();
        text.chop(1);
        {
            const QScopedValueRollback<bool> searching(searching_, true);
            view_.SetSearchText(text);
        }
        row = titles_.FirstRowStartingWith(text);
    }
    if (row >= 0) {
        locate(row);
        return;
    }
    goFirstRow();
    KeepGridPosition = false;
}

void OrderKeyEntry::locate(int row)
{
    Query& lst = dm_.qryOImLst;
    {
        const ReentryFlag::Hold locating(dm_.Locating);
        lst.MoveTo(row);
        view_.ShowScrolledToRow(row);
    }
    rowShown();
}

void OrderKeyEntry::goFirstRow()
{
    {
        const ReentryFlag::Hold locating(dm_.Locating);
        dm_.qryOImLst.First();
    }
    rowShown();
}

void OrderKeyEntry::rowShown()
{
    // The moves above skip the after-scroll rule; the selected row's margin price must still
    // be its own, and a quantity being typed belongs to the row it was typed on.
    rules_.UpdateMarginPrice();
    view_.MarginPriceChanged();
}

void OrderKeyEntry::GridMouseDown()
{
    if (KeepGridPosition) emptySearch(true);
    dm_.TypingQuantity = false;
}

void OrderKeyEntry::ApplyPriceFilter(PriceFilter filter)
{
    emptySearch(false);
    Query& lst = dm_.qryOImLst;
    SetPriceFilter(lst, filter);
    lst.Close();
    lst.Open();
}

void OrderKeyEntry::ApplyMaker(int makerId)
{
    Query& lst = dm_.qryOImLst;
    lst.Close();
    lst.SetParam(QStringLiteral("MakerID"), makerId);
    lst.Open();
}

// ---- drug search hand-over

void CopyParamsByPosition(const Query& from, Query& to)
{
    const int places = std::min(from.ParamCount(), to.ParamCount());
    for (int place = 0; place < places; ++place)
        to.SetParam(to.ParamNameAt(place), from.Param(from.ParamNameAt(place)));
}

QString DrugSearchPattern(const QString& fragment)
{
    return QLatin1Char('%') + fragment + QLatin1Char('%');
}

void InstallDrugSearchFields(TdmlMain& dm)
{
    Query& q = dm.qryDrugSearch;
    // Kept as a date: the field only shows "mm/yy", and a local date-time made for each of
    // thousands of rows costs a time-zone lookup apiece.
    if (q.FieldIndex(QStringLiteral("OUTDATEDISP")) < 0)
        q.AddCalculatedField(QStringLiteral("OUTDATEDISP"), FieldKind::Date);
    q.FieldDefAt(q.FieldIndex(QStringLiteral("OUTDATEDISP"))).getText = OutDateDispText;
    q.OnCalcFields = [](Dataset& ds) {
        ds.FieldByName(QStringLiteral("OUTDATEDISP"))
            .SetValue(OutDateDispValue(ds.FieldByName(QStringLiteral("OUTDATEMIN")).Value()));
    };
    auto installTexts = [](Dataset& ds) {
        const int price = ds.FieldIndex(QStringLiteral("IDRUGOCOSTR"));
        if (price >= 0)
            ds.FieldDefAt(price).getText = [](const QVariant& v) {
                return v.isNull() ? QString() : FormatMoney(v.toDouble(), QStringLiteral("р."));
            };
    };
    q.AfterOpen = installTexts;
    installTexts(q);
}

void OrderKeyEntry::BeginDrugSearch()
{
    InstallDrugSearchFields(dm_);
    Query& search = dm_.qryDrugSearch;
    search.Close();
    CopyParamsByPosition(dm_.qryOImLst, search);
    search.SetParam(QStringLiteral("Title"), QStringLiteral("%"));
    search.Open();
    searchLocating_.emplace(dm_.Locating);
}

void OrderKeyEntry::EndDrugSearch(bool confirmed)
{
    Query& lst = dm_.qryOImLst;
    Query& search = dm_.qryDrugSearch;
    {
        // Locating stays raised from the search's beginning until the cursor is placed; the
        // search closes after it is lowered.
        const auto closeSearch = qScopeGuard([&search] { search.Close(); });
        const auto lowerLocating = qScopeGuard([this] { searchLocating_.reset(); });
        if (!searchLocating_) searchLocating_.emplace(dm_.Locating);
        if (confirmed && search.Active() && !search.IsEmpty() && lst.Active()) {
            const QVariant drug = search.FieldByName(QStringLiteral("DRUGID")).Value();
            const QVariant form = search.FieldByName(QStringLiteral("OUTFORMID")).Value();
            const QVariant maker = search.FieldByName(QStringLiteral("MAKERID")).Value();
            const int d = lst.FieldIndex(QStringLiteral("DRUGID"));
            const int f = lst.FieldIndex(QStringLiteral("OUTFORMID"));
            const int m = lst.FieldIndex(QStringLiteral("MAKERID"));
            for (int row = 0; row < lst.RecordCount(); ++row)
                if (lst.ValueAt(row, d) == drug && lst.ValueAt(row, f) == form &&
                    lst.ValueAt(row, m) == maker) {
                    lst.MoveTo(row);
                    break;
                }
        }
        if (lst.Active() && lst.Row() >= 0) view_.ShowScrolledToRow(lst.Row());
    }
    if (confirmed) rowShown();
}
