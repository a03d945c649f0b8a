/*
 * Declares the Qt Test classes for the shell, one QObject per area of the interface, each with
 * private slots that QTest runs as test functions in the order they are declared. A slot with a
 * _data suffix fills a table of rows, and the slot of the same name without it runs once per row,
 * reading the row's values with QFETCH. initTestCase and cleanupTestCase, where declared, run once
 * before and after all other slots of their class.
 */
#pragma once

#include <QObject>

// Test classes of the shell; main.cpp runs them one after another.

class MainWindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Q_OBJECT and the private slots section are both needed, because QTest finds its test
    // functions through the slot list generated by moc.
    void pagesAndHiddenTabs();
    void toolbarCaptionsAndPictures_data();
    void toolbarCaptionsAndPictures();
    void gridColumns_data();
    void gridColumns();
    void menusAndImportFace();
    void logPanel();
    void captionRules_data();
    void captionRules();
    void screenRule_data();
    void screenRule();
};

// Each slot of this class builds its own window, so none relies on state left behind by another.
class SettingsPageTest : public QObject {
    Q_OBJECT
private slots:
    void enablingRules();
    void proxyPortTakesDigitsOnly();
    void accessCodeMask();
    void folderBrowser();
    void databaseConnection();
};

class ChangesPageTest : public QObject {
    Q_OBJECT
private slots:
    void cellColours();
    void panelsByReason();
};

// Several of these slots work on a temporary program folder, and two of them start the built
// program as a separate process.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void missingDatabaseEndsWithTheWriteAccessMessage();
    void lockedDatabaseEndsWithTheWriteAccessMessage();
    void exchangeFoldersAndOldVersionsAreCleared();
    void updateParameter_data();
    void updateParameter();
    void secondStartRaisesTheFirst();
    void freshProgramFolderGetsItsFolders();
    void systemSignalClosesCleanly_data();
    void systemSignalClosesCleanly();
};

class WindowWithDatabaseTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartWithoutPriceList();
    void captionWithPriceList();
    void closeQuestion();
    void receiveFindsAProgramUpdate();
    void navigation();
    void settingsValidation_data();
    void settingsValidation();
    void savedCodeAndEmptyCodeBox();
    void proxyRecords();
    void doubleClickOnEmptyList();
    void breakButtonsStopTheDialling_data();
    void breakButtonsStopTheDialling();
    void printButtonsOpenThePreview();
    void orderListShowsAnUnfinishedSend();
};

class WindowDetailsTest : public QObject {
    Q_OBJECT
private slots:
    void titlesAndQtTextsInRussian();
    void infoDialogCentredOnTheWindow();
    void currentPriceRowIsSelected();
    void sizeStaysOnEveryPage();
    void tabWalksTheOrderPage();
    void marginPriceFollowsTheCurrentRow();
    void layoutRememberedAtTheNextStart();
    void captionsAndColumnsNotCut();
    void checkButtonTriesTheStoredCode();
    void everyPageAtRealSize();
    void modemDeviceAndNumbersAreSettings();
};

class UpdateWindowTest : public QObject {
    Q_OBJECT
private slots:
    void faceAndCancel();
};

class ImportWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Called once around all other slots of this class, not around each test.
    void initTestCase();
    void cleanupTestCase();
    void cancelledDialogOfEachItem_data();
    void cancelledDialogOfEachItem();
    void importShowsTheNewOrderAndTheSkippedLines();
    void unreadableFileIsAnError();
};

class ExportWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void menuItemExportsAndReportsTheResult_data();
    void menuItemExportsAndReportsTheResult();
    void cancelledSaveDialog();
    void cancelInTheProgressWindowStopsTheWorker();
};

class PriceChangesWindowTest : public QObject {
    Q_OBJECT
private slots:
    void dialogShowsTheChosenReceiveLargestChangeFirst();
    void withoutReceivesTheDialogSaysSo();
    void exportWritesTheRowsShown();
    void chosenPositionIsFoundInTheOrderGrid();
    void changedLinesOfTheOpenOrderAreMarked();
    void orderJournalFromTheOrderList();
    void alreadyOrderedPositionsAndLastPrice();
    void minimumSumSettingsAndGauge();
};

class SuggestOrderWindowTest : public QObject {
    Q_OBJECT
private slots:
    void dialogShowsAndRecomputesTheProposal();
    void okMakesTheOrderAndOpensIt();
};
