#pragma once

#include "database/DatabaseFile.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Подключение к базе данных", opened from the settings page: which database this
// workstation works on - the program's own file, or a database on a Firebird server with
// its user and password - kept in Data/database.conf. The entries are checked as `orvik
// connect-database` checks them; "Проверить" connects once with them, and "OK" does too before
// it stores them (a failed try asks whether to store them anyway). The program keeps
// its open connection: a saved change applies at the next start.
class TdlgDatabaseConnection : public QDialog {
    Q_OBJECT
public:
    explicit TdlgDatabaseConnection(QWidget* parent = nullptr);

    void rbDatabaseKindClick();        // the server's fields only for a server
    void btnDatabaseCheckClick();      // "Проверить"
    void btnDatabaseOkClick();         // "OK": checked, tried, written, closed
    DatabaseSettings Entered() const;  // what the fields say, as it would be stored

private:
    // False after telling the user what is wrong.
    bool checkEntered();
    // Connects once with what is entered: empty when that worked, else why not.
    QString tryEntered();

    QRadioButton* rbDatabaseFile = nullptr;
    QRadioButton* rbDatabaseServer = nullptr;
    QLineEdit* edtDatabaseLocation = nullptr;
    QLineEdit* edtDatabaseUser = nullptr;
    QLineEdit* edtDatabasePassword = nullptr;
    QLabel* lblDatabaseFile = nullptr;
    QPushButton* btnDatabaseCheck = nullptr;
    QPushButton* btnDatabaseOk = nullptr;
    QPushButton* btnDatabaseCancel = nullptr;
};
