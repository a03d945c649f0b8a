#pragma once

#include "update/UpdateWindow.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmUpdateManager;
}

// "Загрузка обновлений": the update manager's progress window. It shows the two status lines,
// the bar over the descriptor's files and the bar of the current download; "Отмена" and an
// attempt to close the window both ask the manager to stop after the current download.
class TfrmUpdateManager : public QDialog, public UpdateWindow {
    Q_OBJECT
public:
    // Centred on `mainWindow` when it is given; the window has no owner.
    explicit TfrmUpdateManager(QWidget* mainWindow = nullptr);
    ~TfrmUpdateManager() override;

    void FormShow();
    void BtnCancelClick();

    // UpdateWindow.
    void ShowWindow() override;
    void HideWindow() override;
    void SetStatusFirst(const QString& text) override;
    void SetStatusSecond(const QString& text) override;
    void SetMainProgress(int position, int maximum) override;
    void SetFileProgress(int percent) override;
    void ProcessMessages() override;
    void Pause(int milliseconds) override;

    Ui::TfrmUpdateManager& Form() { return *ui; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape asks as a close does

private:
    std::unique_ptr<Ui::TfrmUpdateManager> ui;
    QWidget* mainWindow_;
};
