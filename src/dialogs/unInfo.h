#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TdlgInfoDialog;
}

// "О программе": the program's version and build and what support needs to know about the
// computer (operating system, transfer, XML and database libraries, database file size).
class TdlgInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit TdlgInfoDialog(QWidget* parent = nullptr);
    ~TdlgInfoDialog() override;

    // Fills the version labels and the grid (run when the dialog is shown).
    void FormShow();
    void Button1Click();  // "ОК": closes the dialog
    void lblSiteClick();
    void lblSupportClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TdlgInfoDialog> ui;
};
