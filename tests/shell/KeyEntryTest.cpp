#include "KeyEntryFixture.h"
#include "KeyEntryTests.h"

#include "database/DatasetModel.h"
#include "orders/OrderItemRules.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace keyentrytest;

void KeyEntryTest::newNumberThenFollowingDigits()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.select(Analgin);
    f.type(QStringLiteral("7"));
    QCOMPARE(f.stored(Analgin).toInt(), 7);
    // Away and back with the cursor keys: the number typed there is over.
    f.key(Qt::Key_Down);
    QVERIFY(f.current() != int(Analgin));
    f.key(Qt::Key_Up);
    QCOMPARE(f.current(), int(Analgin));
    f.type(QStringLiteral("3"));
    QCOMPARE(f.count().toInt(), 3);
    QCOMPARE(f.stored(Analgin).toInt(), 3);
    f.type(QStringLiteral("0"));
    QCOMPARE(f.count().toInt(), 30);
    QCOMPARE(f.stored(Analgin).toInt(), 30);
    // The grid shows it, the search box never saw a digit.
    QCOMPARE(f.model->index(f.rowOf(Analgin), 3).data().toString(), QStringLiteral("30"));
    QVERIFY(f.search->text().isEmpty());
    QVERIFY(f.errors.isEmpty());
}

void KeyEntryTest::stockCutsTheQuantity()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    UiPrompt::Script script;
    f.select(Aspirin);  // stock 5
    f.type(QStringLiteral("9"));
    QCOMPARE(f.count().toInt(), 5);
    f.type(QStringLiteral("1"));
    QCOMPARE(f.count().toInt(), 5);
    QCOMPARE(f.stored(Aspirin).toInt(), 5);
    QCOMPARE(script.texts(), QStringList({NoSuchStockText(), NoSuchStockText()}));
    QCOMPARE(script.boxes[0].caption, UiPrompt::AppTitle);
}

void KeyEntryTest::backspaceAfterTypedNumber()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.select(Analgin);  // stock 500
    f.type(QStringLiteral("125"));
    QCOMPARE(f.stored(Analgin).toInt(), 125);
    f.key(Qt::Key_Backspace);
    QCOMPARE(f.stored(Analgin).toInt(), 12);
    f.key(Qt::Key_Backspace);
    QCOMPARE(f.stored(Analgin).toInt(), 1);
    f.key(Qt::Key_Backspace);
    QVERIFY(f.count().isNull());
    QVERIFY(f.stored(Analgin).isNull());
    // A row only selected loses its quantity at once.
    f.select(Validol);
    f.type(QStringLiteral("24"));
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Up);
    QCOMPARE(f.current(), int(Validol));
    f.key(Qt::Key_Backspace);
    QVERIFY(f.stored(Validol).isNull());
    // Delete does the same on a selected row.
    f.type(QStringLiteral("6"));
    QCOMPARE(f.stored(Validol).toInt(), 6);
    f.key(Qt::Key_Delete);
    QVERIFY(f.stored(Validol).isNull());
}

void KeyEntryTest::letterLeadingNowhereBeeps()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.select(Validol);
    const QString word = QStringLiteral("АНАЛЬГИЗ");
    const int first = f.firstRowTitled(QStringLiteral("АНАЛЬГИН"));
    for (int i = 0; i < word.size(); ++i) {
        f.type(word.mid(i, 1));
        QCOMPARE(f.beeps, i == word.size() - 1 ? 1 : 0);
    }
    QCOMPARE(f.search->text(), QStringLiteral("АНАЛЬГИ"));
    QCOMPARE(f.lst().Row(), first);
    QCOMPARE(f.grid->currentIndex().row(), first);
    QVERIFY(!f.dm->Locating.IsSet());
    // Backspace shortens the text; the cursor stays on a matching title.
    f.key(Qt::Key_Backspace);
    QCOMPARE(f.search->text(), QStringLiteral("АНАЛЬГ"));
    QCOMPARE(f.lst().Row(), first);
}

void KeyEntryTest::lowerCaseAndYo()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.select(Validol);
    f.type(QStringLiteral("ёлкин б"));
    QCOMPARE(f.search->text(), QStringLiteral("ЁЛКИН Б"));
    QCOMPARE(f.current(), int(Yolkin));
    f.key(Qt::Key_Down);  // the search text goes, the cursor moves on from the found row
    QVERIFY(f.search->text().isEmpty());
    QCOMPARE(f.lst().Row(), f.rowOf(Yolkin) + 1);
    f.type(QStringLiteral("аспирин"));
    QCOMPARE(f.search->text(), QStringLiteral("АСПИРИН"));
    QCOMPARE(f.current(), int(Aspirin));
    QCOMPARE(f.beeps, 0);
}

void KeyEntryTest::searchScrollsFollowingRowsIntoView()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    const int row = f.firstRowTitled(QStringLiteral("ПРЕПАРАТ"));
    QVERIFY(f.grid->rowAt(f.grid->viewport()->height() - 1) > row);  // already in view before
    f.type(QStringLiteral("препарат"));
    QCOMPARE(f.lst().Row(), row);
    // Fewer than 30 rows fit: the found row comes to the top, the rows after it below.
    QCOMPARE(f.grid->rowAt(0), row);
    QCOMPARE(f.grid->currentIndex().row(), row);
    // Near the end fewer than 30 rows follow: the row is shown with what there is.
    const int last = f.lst().RecordCount() - 1;
    ShowRowWithFollowing(f.grid, last - 3);
    QCOMPARE(f.grid->rowAt(f.grid->viewport()->height() - 1), last);
    QVERIFY(f.grid->rowAt(0) <= last - 3);
    QCOMPARE(f.lst().Row(), row);  // the current row never moved
    QVERIFY(f.grid->updatesEnabled());
}

void KeyEntryTest::commentKeepsItsLetters()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.select(Analgin);
    f.comment->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.comment));
    f.type(QStringLiteral("Срочно 2 шт."));
    QCOMPARE(f.comment->text(), QStringLiteral("Срочно 2 шт."));
    QVERIFY(f.search->text().isEmpty());
    QVERIFY(f.count().isNull());
    // Back in the grid the same keys search and set quantities.
    f.grid->setFocus();
    f.type(QStringLiteral("с"));
    QVERIFY(f.search->text().isEmpty());  // no title starts with С: refused
    QCOMPARE(f.beeps, 1);
    f.type(QStringLiteral("в"));
    QCOMPARE(f.search->text(), QStringLiteral("В"));
    f.type(QStringLiteral("2"));
    QCOMPARE(f.stored(Validol).toInt(), 2);
}

void KeyEntryTest::sentOrderSwallowsCharacters()
{
    KeyEntryFixture f;
    const int sent = f.addSentOrder({{int(Analgin), 4}, {int(Aspirin), 2}});
    f.lifecycle->OpenOrder(sent);
    QCOMPARE(f.dm->CurrentOrderID, sent);
    f.orderId = sent;
    QVERIFY(f.show());
    f.select(Analgin);
    f.type(QStringLiteral("А5 ."));
    f.key(Qt::Key_Backspace);
    f.key(Qt::Key_Delete);
    QVERIFY(f.search->text().isEmpty());
    QCOMPARE(f.count().toInt(), 4);
    QCOMPARE(f.stored(Analgin).toInt(), 4);
    // Anywhere on the page: the comment gets nothing either.
    f.comment->setEnabled(true);
    f.comment->setFocus();
    f.type(QStringLiteral("абв1"));
    QVERIFY(f.comment->text().isEmpty());
    // A focused button still answers Space.
    auto* button = new QPushButton(QStringLiteral("Печать"), f.orderPage);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    button->show();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(pressed, 1);
    // The cursor keys still move.
    f.grid->setFocus();
    const int row = f.lst().Row();
    f.key(Qt::Key_Down);
    QCOMPARE(f.lst().Row(), row + 1);
}

void KeyEntryTest::otherPagesAreLeftAlone()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.pages->setCurrentWidget(f.otherPage);
    f.otherEdit->setFocus();
    f.type(QStringLiteral("АН 12"));
    QCOMPARE(f.otherEdit->text(), QStringLiteral("АН 12"));
    QVERIFY(f.search->text().isEmpty());
}

void KeyEntryTest::clickEmptiesTheSearchOnTheClickedRow()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.type(QStringLiteral("вал"));
    QCOMPARE(f.current(), int(Validol));
    const int target = f.rowOf(Analgin);
    const QRect cell = f.grid->visualRect(f.model->index(target, 0));
    QVERIFY(cell.isValid());
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(f.search->text().isEmpty());
    QCOMPARE(f.current(), int(Analgin));
    QVERIFY(!f.dm->TypingQuantity);
}

void KeyEntryTest::filterBox()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    const int all = f.lst().RecordCount();
    f.type(QStringLiteral("вал"));
    f.filter->setCurrentText(QStringLiteral("НДС 0%"));
    QVERIFY(f.search->text().isEmpty());
    QCOMPARE(f.lst().RecordCount(), 1);
    QCOMPARE(f.current(), int(Validol));
    QCOMPARE(f.model->rowCount(), 1);
    // A row the new list still holds stays current; one it has lost gives the first row.
    f.filter->setCurrentText(QStringLiteral("Все препараты"));
    QCOMPARE(f.lst().RecordCount(), all);
    QCOMPARE(f.current(), int(Validol));
    QCOMPARE(f.grid->currentIndex().row(), f.lst().Row());
    f.filter->setCurrentText(QStringLiteral("НДС 18%"));
    QVERIFY(f.lst().RecordCount() > 1);
    QCOMPARE(f.lst().Row(), 0);
    QCOMPARE(f.grid->currentIndex().row(), 0);
    f.filter->setCurrentText(QStringLiteral("ЛС с ограниченным сроком годности"));
    QCOMPARE(f.lst().RecordCount(), 1);
    QCOMPARE(f.current(), int(Analgin2));
    // When the list closes, the focus goes back to the grid.
    f.filter->setFocus();
    f.filter->showPopup();
    QTRY_VERIFY(f.filter->view()->isVisible());
    f.filter->hidePopup();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.grid));
}

void KeyEntryTest::makerBox()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    const int all = f.lst().RecordCount();
    f.makers->setCurrentIndex(f.makers->findData(2));  // Байер: АСПИРИН and ВАЛИДОЛ
    QCOMPARE(f.lst().RecordCount(), 2);
    QCOMPARE(f.lst().Param(QStringLiteral("MakerID")).toInt(), 2);
    f.type(QStringLiteral("в"));
    QCOMPARE(f.current(), int(Validol));
    f.makers->setCurrentIndex(f.makers->findData(0));
    QCOMPARE(f.lst().RecordCount(), all);
    QCOMPARE(f.current(), int(Validol));  // still listed: still current
    f.makers->setFocus();
    f.makers->showPopup();
    QTRY_VERIFY(f.makers->view()->isVisible());
    f.makers->hidePopup();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.grid));
}

void KeyEntryTest::mainWindowOrderPage()
{
    // The same keys in the program's own window, on the order it opens at the first activation.
    testsupport::TempProgramFolder home;
    const QString file = home.file(QStringLiteral("Data/DB.gdb"));
    QVERIFY(QFile::copy(TemplateDatabase(), file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    testsupport::ClockOverride clock(QDateTime(QDate(2010, 12, 5), QTime(12, 0)));
    UiPrompt::Script script;
    auto dm = std::make_unique<TdmlMain>();
    {
        TfrmMain w(*dm);
        w.FormCreate();
        w.show();
        QTRY_VERIFY(!w.FirstActivationPending);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(dm->CurrentOrderID != 0);
        auto* grid = w.findChild<QTableView*>(QStringLiteral("dbgOImList"));
        auto* search = w.findChild<QLineEdit*>(QStringLiteral("edtOImSearch"));
        auto* filter = w.findChild<QComboBox*>(QStringLiteral("cbMainFilter"));
        auto* total = w.findChild<QLineEdit*>(QStringLiteral("edtTotal"));
        QVERIFY(grid && search && filter && total && w.PageKeys());
        grid->setFocus();
        KeyEntryFixture::type(QStringLiteral("вал"));
        QCOMPARE(search->text(), QStringLiteral("ВАЛ"));
        Query& lst = dm->qryOImLst;
        QCOMPARE(lst.FieldByName(QStringLiteral("INVITEMID")).AsInteger(), int(Validol));
        QCOMPARE(grid->currentIndex().row(), lst.Row());
        KeyEntryFixture::type(QStringLiteral("7"));
        QVERIFY(search->text().isEmpty());
        QCOMPARE(lst.FieldByName(QStringLiteral("DRUGCOUNT")).AsInteger(), 7);
        QVERIFY(total->text().contains(QStringLiteral("86,38")));

        filter->setCurrentIndex(filter->findText(QStringLiteral("НДС 0%")));
        QCOMPARE(lst.RecordCount(), 1);
        filter->setCurrentIndex(filter->findText(QStringLiteral("Все препараты")));
        QVERIFY(lst.RecordCount() > 80);

        // "Поиск" hands over to the search dialog and follows the choice.
        w.PageKeys()->RunDrugSearchDialog = [&] {
            Query& found = dm->qryDrugSearch;
            return found.Active() && found.RecordCount() == lst.RecordCount() &&
                   found.Locate(QStringLiteral("INVITEMID"), int(Aspirin));
        };
        w.findChild<QToolButton*>(QStringLiteral("ToolButton2"))->click();
        QCOMPARE(lst.FieldByName(QStringLiteral("INVITEMID")).AsInteger(), int(Aspirin));
        QVERIFY(!dm->qryDrugSearch.Active());
        QVERIFY(script.boxes.isEmpty());
    }
    dm.reset();
}

void KeyEntryTest::otherKeysEndTheNumber()
{
    // 4, a key, 7 on one row: a key that is not a digit ends the number, so 7 starts a new one;
    // a modifier held for the next key does not.
    struct Case {
        const char* name;
        Qt::Key key;
        QString text;
        int stored;
    };
    const QList<Case> cases = {
        {"Enter", Qt::Key_Return, QStringLiteral("\r"), 7},
        {"keypad Enter", Qt::Key_Enter, QStringLiteral("\r"), 7},
        {"Tab", Qt::Key_Tab, QStringLiteral("\t"), 7},
        {"Escape", Qt::Key_Escape, QString(QChar(0x1B)), 7},
        {"Home", Qt::Key_Home, QString(), 7},
        {"End", Qt::Key_End, QString(), 7},
        {"Left", Qt::Key_Left, QString(), 7},
        {"Right", Qt::Key_Right, QString(), 7},
        {"Insert", Qt::Key_Insert, QString(), 7},
        {"F2", Qt::Key_F2, QString(), 7},
        {"F5", Qt::Key_F5, QString(), 7},
        {"F12", Qt::Key_F12, QString(), 7},
        {"Up on the first row", Qt::Key_Up, QString(), 7},
        {"a character that is neither digit nor letter", Qt::Key_BracketLeft, QStringLiteral("["), 7},
        {"Ctrl+C", Qt::Key_C, QString(QChar(3)), 7},
        {"Shift alone", Qt::Key_Shift, QString(), 47},
        {"Ctrl alone", Qt::Key_Control, QString(), 47},
    };
    KeyEntryFixture f;
    QVERIFY(f.show());
    const int first = f.lst().FieldByName(QStringLiteral("INVITEMID")).AsInteger();
    for (const Case& c : cases) {
        const int item = c.key == Qt::Key_Up ? first : int(Analgin);
        f.select(item == int(Validol) ? int(Aspirin) : int(Validol));
        f.select(item);
        f.grid->setFocus();
        f.type(QStringLiteral("4"));
        QCOMPARE(f.stored(item).toInt(), 4);
        const Qt::KeyboardModifiers modifiers = c.key == Qt::Key_C ? Qt::ControlModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), c.key, c.text, modifiers);
        f.grid->setFocus();  // back from where Tab took it
        f.type(QStringLiteral("7"));
        QVERIFY2(f.current() == item, c.name);
        QVERIFY2(f.stored(item).toInt() == c.stored,
                 qPrintable(QStringLiteral("%1: %2").arg(c.name).arg(f.stored(item).toInt())));
    }
    QVERIFY(f.search->text().isEmpty());
    QVERIFY(f.errors.isEmpty());
}

namespace {

// Characters as the system hands them to a window: to its focus widget, whether or not the
// window is active.
void typeInto(QWindow* window, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

void KeyEntryTest::keysWorkRightAfterAModalBoxCloses()
{
    // A box closed with Enter and the clerk types on at once. Without a window manager nothing
    // activates the window again when the box goes (the offscreen platform does the same): the
    // keys still arrive at the window and must search and set quantities as before.
    testsupport::TempProgramFolder home;
    const QString file = home.file(QStringLiteral("Data/DB.gdb"));
    QVERIFY(QFile::copy(TemplateDatabase(), file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    testsupport::ClockOverride clock(QDateTime(QDate(2010, 12, 5), QTime(12, 0)));
    // Every box that comes up is answered with Enter, on its own window.
    QStringList boxes;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle()) return;
        boxes << box->text();
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    closer.start();
    auto dm = std::make_unique<TdmlMain>();
    {
        TfrmMain w(*dm);
        w.FormCreate();
        w.show();
        QTRY_VERIFY(!w.FirstActivationPending);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(boxes.isEmpty());
        auto* grid = w.findChild<QTableView*>(QStringLiteral("dbgOImList"));
        auto* search = w.findChild<QLineEdit*>(QStringLiteral("edtOImSearch"));
        QVERIFY(grid && search);
        Query& lst = dm->qryOImLst;
        const auto current = [&] { return lst.FieldByName(QStringLiteral("INVITEMID")).AsInteger(); };

        for (const bool windowManager : {false, true}) {
            grid->setFocus();
            typeInto(w.windowHandle(), QStringLiteral("асп"));
            QCOMPARE(search->text(), QStringLiteral("АСП"));
            QCOMPARE(current(), int(Aspirin));
            const qint64 stock = lst.FieldByName(QStringLiteral("REMAINDER")).AsLargeInt();
            typeInto(w.windowHandle(), QStringLiteral("9"));  // more than the stock: the box
            QCOMPARE(boxes.size(), windowManager ? 2 : 1);
            QCOMPARE(boxes.last(), NoSuchStockText());
            QCOMPARE(lst.FieldByName(QStringLiteral("DRUGCOUNT")).AsLargeInt(), stock);
            if (windowManager) {
                w.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&w));
            }
            // At once: the first keys come before anything else has run.
            typeInto(w.windowHandle(), QStringLiteral("вал"));
            QCOMPARE(search->text(), QStringLiteral("ВАЛ"));
            QCOMPARE(current(), int(Validol));
            typeInto(w.windowHandle(), QStringLiteral("3"));
            QVERIFY(search->text().isEmpty());
            QCOMPARE(lst.FieldByName(QStringLiteral("DRUGCOUNT")).AsInteger(), 3);
            // And the window is the active one again, for its shortcuts.
            QTRY_VERIFY(w.isActiveWindow());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
            QTest::keyClick(w.windowHandle(), Qt::Key_Backspace);  // the 3 goes, for the next round
            QVERIFY(lst.FieldByName(QStringLiteral("DRUGCOUNT")).IsNull());
        }
    }
    dm.reset();
}
