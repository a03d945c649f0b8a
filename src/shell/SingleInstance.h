#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running program per user: the first start listens on a local socket named after
// "KEYTARVEL2004" and the user; a later start finds it, asks it to come to the front and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& key = DefaultKey(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // "KEYTARVEL2004-" + the user's name (ORVIK_INSTANCE_KEY replaces it, so that tests do not
    // meet a program the same user runs).
    static QString DefaultKey();

    // True when another instance answers: it has been asked to raise its window.
    bool NotifyRunning();
    // Becomes the running instance. False when the socket cannot be set up (the program
    // then runs without the guard rather than not at all).
    bool Listen();
    void Release();

signals:
    void raiseRequested();

private:
    void acceptConnection();

    QString key_;
    QLocalServer* server_ = nullptr;
};
