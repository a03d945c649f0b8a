#pragma once

#include "TestSupport.h"
#include "database/datMain.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

namespace printtest {

// Orders of the small test database.
enum Order : int {
    OneItem = 123,      // 05.12.2010, АНАЛЬГИН at 110 with 10 % VAT x 2, unsent
    OneItemSent = 124,  // the same, sent
    Mixed = 125,        // items entered out of alphabetical order, a Ё title, a long title
    Long = 126,         // 120 items
};
constexpr int kLongOrderItems = 120;
// The long title of order Mixed: drug and form at their full 50 characters.
QString longDrugTitle();
QString longFormTitle();

// A program folder with a copy of the small printing database, and the data module on it.
class PrintFixture {
public:
    PrintFixture();
    ~PrintFixture();

    testsupport::TempProgramFolder home;
    std::unique_ptr<TdmlMain> dm;

    // Closes the data module so that another process may open the database.
    void releaseDatabase() { dm.reset(); }
};

// The database of a pharmacy at the distributor's real size: 30,000 positions, 2,000 makers,
// 300 orders of 20 items and one of 120 (id Long).
class RealSizeFixture {
public:
    RealSizeFixture();
    ~RealSizeFixture();

    testsupport::TempProgramFolder home;
    std::unique_ptr<TdmlMain> dm;
};

// What poppler reads from a PDF.
struct PdfPages {
    QList<QStringList> pages;  // `pdftotext -layout`, one list of lines per page, no-break spaces as blanks
    QString error;
};
PdfPages pdfText(const QString& pdf);
// The words of a page with their boxes in report pixels (`pdftotext -bbox`).
struct PdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;
};
QList<PdfWord> pdfWords(const QString& pdf, int page);
// A page as `pdftoppm` draws it at 96 dots per inch, so that a dot is a report pixel.
QImage pdfPicture(const QString& pdf, int page);
// Collapses runs of blanks to one, for comparing lines of the layout text.
QString squeezed(const QString& line);

}  // namespace printtest
