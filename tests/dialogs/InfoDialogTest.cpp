/*
 * Exercises the information dialog and the helpers it uses: version-string parsing, os-release
 * lookups and file-size formatting, each fed fixed input. The dialog tests build a temporary
 * program folder, optionally write a database file or database settings, and then read the grid
 * named "SGrid" and the version labels through findChild. They check cell texts, the grid's
 * geometry, and the colours drawn into the viewport. The default locale is set to Russian once
 * before every test, and both the expected texts and the group separator depend on it.
 */
#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "dialogs/uVersionInfo.h"
#include "dialogs/unInfo.h"
#include "version.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QRegion>
#include <QTableWidget>
#include <QTest>

// The information dialog: version, build, and the system rows read from this machine.
class InfoDialogTest : public QObject {
    Q_OBJECT
private slots:
    // This runs before any test, so QLocale() in the checks and in the dialog resolve to the same
    // locale. The expected Russian label texts and the group separator rely on that.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void programVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a.b.c.d") << "2.3.0.415" << true << "2.3/415";
        QTest::newRow("missing part") << "2.3.415" << false << "";
        QTest::newRow("not a number") << "2.x.0.415" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void programVersion()
    {
        QFETCH(QString, version);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        // Starting at -1 lets a rejected row check that major was not written.
        int major = -1, minor = -1, build = -1;
        QCOMPARE(ParseProgramVersion(version, major, minor, build), ok);
        if (ok)
            QCOMPARE(QStringLiteral("%1.%2/%3").arg(major).arg(minor).arg(build), shown);
        else
            QCOMPARE(major, -1);
    }

    void osRelease()
    {
        // Values may be quoted or bare, and quotes are stripped from the result. Asking for
        // "VERSION" must not match the "VERSION_ID" line; a missing key gives a null QString.
        const QString text = QStringLiteral(
            "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
            "ID=debian\n");
        QCOMPARE(OsReleaseValue(text, QStringLiteral("PRETTY_NAME")),
                 QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
        QCOMPARE(OsReleaseValue(text, QStringLiteral("VERSION_ID")), QStringLiteral("12"));
        QCOMPARE(OsReleaseValue(text, QStringLiteral("ID")), QStringLiteral("debian"));
        QCOMPARE(OsReleaseValue(text, QStringLiteral("VERSION")), QString());
    }

    void fileSizeWithThousandsSeparator()
    {
        // The separator is read from the same default locale the formatter uses, so the test holds
        // whatever character that locale groups with.
        const QString sep = QLocale().groupSeparator();
        QCOMPARE(FormatFileSize(1234567), QStringList({"1", "234", "567"}).join(sep) + " bytes");
        // A negative size is printed as is, without grouping. missingDatabaseShowsMinusOne depends
        // on this form.
        QCOMPARE(FormatFileSize(-1), QStringLiteral("-1 bytes"));
        QCOMPARE(FormatFileSize(999), QStringLiteral("999 bytes"));
    }

    void dialogRows()
    {
        testsupport::TempProgramFolder home;
        // 1234567 zero bytes give the size row a known value, formatted as 1, 234 and 567 joined
        // by the separator.
        home.write(QStringLiteral("Data/DB.gdb"), QByteArray(1234567, '\0'));
        TdlgInfoDialog dialog;
        // The dialog is shown so the grid has real geometry, a visible region and a viewport that
        // can be grabbed.
        dialog.show();
        auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("SGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), 11);
        QCOMPARE(grid->columnCount(), 2);
        QCOMPARE(grid->columnWidth(0), 127);
        QVERIFY(grid->columnWidth(1) >= 163);
        auto cell = [&](int r, int c) { return grid->item(r, c)->text(); };
        // The expected layout is a title row, then heading rows 1, 4 and 7, each followed by its
        // value rows. The leading spaces that indent each row are part of the cell text.
        const QStringList first = {" Name",
                                   "Operating System",
                                   "  Name",
                                   "  Version",
                                   "Components",
                                   "  libcurl",
                                   "  Qt XML",
                                   "Database",
                                   "  Firebird client",
                                   "  Database FileSize",
                                   "  Database Location"};
        for (int r = 0; r < 11; ++r) QCOMPARE(cell(r, 0), first[r]);
        QCOMPARE(cell(0, 1), QStringLiteral(" Value"));
        // Heading rows leave the value column empty. Rows 2, 3, 5, 6 and 8 depend on the machine,
        // so they are only checked for being non-empty, and a failure reports the row's name.
        for (int r : {1, 4, 7}) QVERIFY(cell(r, 1).isEmpty());
        for (int r : {2, 3, 5, 6, 8}) QVERIFY2(!cell(r, 1).isEmpty(), qPrintable(cell(r, 0)));
        QCOMPARE(cell(6, 1), QString::fromLatin1(qVersion()));
        QCOMPARE(cell(9, 1), QStringList({"1", "234", "567"}).join(QLocale().groupSeparator()) + " bytes");
        // A local database is shown with the Russian prefix "файл" and its full path; a server
        // database uses the other form checked in serverDatabaseIsNamed.
        QCOMPARE(cell(10, 1), "файл " + home.file(QStringLiteral("Data/DB.gdb")));
        // Every row shows whole, the last one too, without scrolling.
        // (Seen on screen: not clipped by the group around the grid either.)
        const QRegion visible = grid->viewport()->visibleRegion();
        // Each value cell must lie wholly inside the viewport and be entirely unobscured (its
        // visible part equals its rectangle). Its text must also be narrower than the cell, so
        // nothing is elided.
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QRect rect = grid->visualRect(grid->model()->index(r, 1));
            QVERIFY2(grid->viewport()->rect().contains(rect) && visible.intersected(rect) == QRegion(rect),
                     qPrintable(cell(r, 0)));
            QVERIFY2(grid->fontMetrics().horizontalAdvance(cell(r, 1)) < rect.width(),
                     qPrintable(cell(r, 1)));
        }
        // The last row must be at least one font line high, so it is not squeezed to fit.
        QVERIFY(grid->verticalHeader()->sectionSize(grid->model()->rowCount() - 1) >=
                grid->fontMetrics().height());

        auto* version = dialog.findChild<QLabel*>(QStringLiteral("Label8"));
        auto* build = dialog.findChild<QLabel*>(QStringLiteral("lblProgInfoBuild"));
        QCOMPARE(version->text(),
                 QStringLiteral("Версия : %1.%2").arg(ORVIK_VERSION_MAJOR).arg(ORVIK_VERSION_MINOR));
        QCOMPARE(build->text(), QString::number(ORVIK_VERSION_BUILD));

        // Heading rows are drawn bold on light grey; the title row and the value rows on white.
        grid->clearSelection();
        // Selecting row 2 just before grabbing checks that selection paints no highlight: row 2
        // must still read white below.
        grid->selectRow(2);  // a selected row looks like the others
        const QImage image = grid->viewport()->grab().toImage();
        auto background = [&](int row) {
            const QRect r = grid->visualRect(grid->model()->index(row, 1));
            // The sample pixel sits 3 px left of the right edge and 2 px above the bottom, away
            // from the left-aligned text and the grid lines.
            return QColor(image.pixel(r.right() - 3, r.bottom() - 2));
        };
        QCOMPARE(background(1), QColor(220, 220, 220));
        QCOMPARE(background(4), QColor(220, 220, 220));
        QCOMPARE(background(7), QColor(220, 220, 220));
        QCOMPARE(background(0), QColor(Qt::white));
        QCOMPARE(background(2), QColor(Qt::white));
    }

    void missingDatabaseShowsMinusOne()
    {
        testsupport::TempProgramFolder home;
        TdlgInfoDialog dialog;
        // No database file exists here. FormShow fills the grid without showing the window, and
        // the size row falls back to the "-1 bytes" form.
        dialog.FormShow();
        auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("SGrid"));
        QCOMPARE(grid->item(9, 1)->text(), QStringLiteral("-1 bytes"));
    }

    // A workstation set up for a server names the server and the path there; the size of a
    // file on another machine is not known here.
    void serverDatabaseIsNamed()
    {
        testsupport::TempProgramFolder home;
        // The connection string has the form host/port:path. The dialog shows it as "host:port,
        // path" after the Russian word "сервер", and shows the size as "-" because the file is not
        // local.
        WriteDatabaseSettings(
            {QStringLiteral("dbhost/3051:/srv/orvik/DB.gdb"), QStringLiteral("CLERK"), QStringLiteral("pw")});
        TdlgInfoDialog dialog;
        dialog.FormShow();
        auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("SGrid"));
        QCOMPARE(grid->item(10, 1)->text(), QStringLiteral("сервер dbhost:3051, /srv/orvik/DB.gdb"));
        QCOMPARE(grid->item(9, 1)->text(), QStringLiteral("-"));
    }
};

QTEST_MAIN(InfoDialogTest)
#include "InfoDialogTest.moc"
