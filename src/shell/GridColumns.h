#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QTableView;

// A grid column: which field it shows, its title and its design width. The grids keep the
// order, titles and widths of the window's original layout.
struct GridColumn {
    QString field;  // empty for an unbound spacer column
    QString title;
    int width = 64;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool bold = false;
    bool boldTitle = false;
    bool centredTitle = false;
    bool fitted = true;  // takes part in fitting the columns to the grid width
    int minWidth = 0;
    int maxWidth = 0;  // 0 = no limit
    // Display text of a value; by default the value's own text.
    std::function<QString(const QVariant&)> text;
    // Texts the column must show whole whatever the font (a date, the status words).
    QStringList wholeTexts;
};

namespace GridColumns {
QList<GridColumn> Orders();       // DBGridEh1 on qryOrders
QList<GridColumn> OrderDetail();  // DBGridEh3 on qryOrderDetail
QList<GridColumn> PriceList();    // dbgOImList on qryOImLst
QList<GridColumn> FixOrder();     // DBGridEh2 on qryFixOrder
}  // namespace GridColumns

// Where a grid reads its rows: the rows of a query's client-side copy.
struct GridSource {
    virtual ~GridSource() = default;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, const QString& field) const = 0;
};

class Dataset;

// The table model of one grid: the columns above over a row source. Colours of single
// cells come from an optional function (the changes grid, the "Срок" cell).
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellColour = std::function<QVariant(int row, const GridColumn& column, const QVariant& value)>;

    GridModel(QList<GridColumn> columns, QObject* parent = nullptr);

    ~GridModel() override;

    void setSource(std::shared_ptr<GridSource> source);
    // Shows a dataset of the data module and follows its changes (open, close, post, delete).
    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return dataset_; }
    const GridSource* source() const { return source_.get(); }
    void setBackground(CellColour colour) { background_ = std::move(colour); }
    void setForeground(CellColour colour) { foreground_ = std::move(colour); }
    // Tool tips of single cells, from the same kind of function.
    void setToolTip(CellColour tip) { toolTip_ = std::move(tip); }
    // A cell's text from more than its own value (an invalid result: the column's own text).
    void setDisplayText(CellColour text) { displayText_ = std::move(text); }
    // The rows changed under the model (a query was reopened or moved): redraw everything.
    void reload();
    void refreshRow(int row);

    const QList<GridColumn>& columns() const { return columns_; }
    int columnOf(const QString& field) const;
    // The value of a field of a row, also of fields that have no column.
    QVariant fieldValue(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The dataset's cursor moved to `row` (-1 when empty).
    void cursorMoved(int row);

private:
    void detach();
    Dataset* dataset_ = nullptr;
    int listener_ = 0;
    QList<GridColumn> columns_;
    std::shared_ptr<GridSource> source_;
    CellColour background_;
    CellColour foreground_;
    CellColour toolTip_;
    CellColour displayText_;
};

// The width a column gets on this platform: the design width (made for a narrow 8-point font,
// `designFontPoints` the grid's design size) grown with the grid font's character width, and
// never less than its title and its whole texts need.
int PlatformColumnWidth(const GridColumn& column, const QFont& gridFont, const QFont& headerFont,
                        double designFontPoints);

// Puts the model on the view with the platform widths; `fit` spreads the fitted columns over the
// grid width whenever the grid is resized, within each column's limits, in the proportions of
// their widths (which the user may change by dragging).
void SetupGrid(QTableView* view, GridModel* model, bool fit, double designFontPoints = 8);
// The column widths as the user left them, and putting them back (a fitted grid keeps the
// proportions). A list of another length is ignored.
QList<int> GridColumnWidths(QTableView* view);
void RestoreGridColumnWidths(QTableView* view, const QList<int>& widths);
// Keeps the grid's current row and the dataset's cursor on the same row, both ways.
void FollowCursor(QTableView* view, GridModel* model);
