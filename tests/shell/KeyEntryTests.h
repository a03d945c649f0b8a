#pragma once

#include <QObject>

// The order page's keyboard entry and the drug search dialog, with real widgets on a real
// database; main.cpp runs them with the other shell classes.

class KeyEntryTest : public QObject {
    Q_OBJECT
private slots:
    void newNumberThenFollowingDigits();
    void stockCutsTheQuantity();
    void backspaceAfterTypedNumber();
    void letterLeadingNowhereBeeps();
    void lowerCaseAndYo();
    void searchScrollsFollowingRowsIntoView();
    void commentKeepsItsLetters();
    void sentOrderSwallowsCharacters();
    void otherPagesAreLeftAlone();
    void clickEmptiesTheSearchOnTheClickedRow();
    void filterBox();
    void makerBox();
    void mainWindowOrderPage();
    void otherKeysEndTheNumber();
    void keysWorkRightAfterAModalBoxCloses();
};

class DrugSearchTest : public QObject {
    Q_OBJECT
private slots:
    void formAndColumns();
    void opensWithEveryRowOfThePriceView();
    void fragmentAnywhereInAnyCase();
    void typingQuicklySearchesOnce();
    void emptyTextEmptiesTheGrid();
    void upAndDownMoveTheGridFromTheBox();
    void enterConfirmsAndMovesTheOrderPage();
    void doubleClickConfirms();
    void escapeAndCloseBoxCancel();
};
