// UnitWatcher: while no unit is open, watches the driver interface directory and says when a
// unit may have appeared, so that a unit plugged in (or a simulated unit started) after the
// program is used without a restart.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace lumetrace {

class UnitWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnitWatcher(QObject *parent = nullptr);

    // Begins watching the driver interface directory (or, while it does not exist, the
    // nearest folder above it) and looks once right away.
    void Start();
    void Stop();
    // An entry appears before its sockets do: the caller's open failed, so look again a
    // moment later, a limited number of times after each change.
    void TryAgainLater();

signals:
    void UnitMayHaveAppeared();

private:
    void DirectoryChanged();
    void WatchNearest();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString dir_;
    int attemptsLeft_ = 0;
    bool watching_ = false;
};

} // namespace lumetrace
