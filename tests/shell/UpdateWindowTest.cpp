/*
 * Checks the update-download window on its own: its title and controls once shown, and that the
 * status and progress setters reach the labels and bars. The Cancel button, close() and Escape
 * must each call CancelRequested once while the window stays visible. Only HideWindow hides it.
 */
#include "ShellTests.h"

#include "dialogs/unUpdateManager.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

// "Загрузка обновлений": its face, and that Cancel, a close attempt and Escape all ask the
// manager to stop while the window stays up.
void UpdateWindowTest::faceAndCancel()
{
    TfrmUpdateManager w;
    int cancels = 0;
    w.CancelRequested = [&cancels] { ++cancels; };
    // Set before ShowWindow, so the check below shows that showing the window clears it.
    w.SetStatusFirst(QStringLiteral("left over"));
    w.ShowWindow();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Загрузка обновлений"));
    auto* first = w.findChild<QLabel*>(QStringLiteral("lblStatusFirst"));
    auto* second = w.findChild<QLabel*>(QStringLiteral("lblStatusSecond"));
    auto* pbMain = w.findChild<QProgressBar*>(QStringLiteral("pbMain"));
    auto* pbFile = w.findChild<QProgressBar*>(QStringLiteral("pbForFileDown"));
    auto* cancel = w.findChild<QPushButton*>(QStringLiteral("BtnCancel"));
    QVERIFY(first && second && pbMain && pbFile && cancel);
    QVERIFY(first->text().isEmpty());  // emptied when shown
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));

    w.SetStatusFirst(QStringLiteral("Загрузка файла orvikclient.zip"));
    w.SetStatusSecond(QStringLiteral("1 из 3"));
    // Step 1 of 3: value 1, maximum 3.
    w.SetMainProgress(1, 3);
    w.SetFileProgress(40);
    QCOMPARE(second->text(), QStringLiteral("1 из 3"));
    QCOMPARE(pbMain->maximum(), 3);
    QCOMPARE(pbMain->value(), 1);
    QCOMPARE(pbFile->value(), 40);

    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancels, 1);
    // A close attempt counts as a second cancel request, and the window stays up.
    w.close();
    QCOMPARE(cancels, 2);
    QVERIFY(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(cancels, 3);
    QVERIFY(w.isVisible());
    w.HideWindow();
    QVERIFY(!w.isVisible());
}
