#include "driver/UnitWatcher.h"

#include "vrt4700_protocol.h"

#include <QDir>
#include <QFileInfo>

namespace lumetrace {

namespace {
// How long after a change the directory is looked at, and how often it is looked at again
// after one change while the opening fails (about five seconds in all).
constexpr int kSettleMs = 200;
constexpr int kAttempts = 25;
} // namespace

UnitWatcher::UnitWatcher(QObject *parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (watching_)
            emit UnitMayHaveAppeared();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &UnitWatcher::DirectoryChanged);
}

void UnitWatcher::Start() {
    if (watching_)
        return;
    watching_ = true;
    dir_ = QString::fromStdString(vrt4700::proto::DriverDirectory());
    WatchNearest();
    attemptsLeft_ = kAttempts;
    settle_.start();
}

void UnitWatcher::Stop() {
    watching_ = false;
    settle_.stop();
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
}

void UnitWatcher::TryAgainLater() {
    if (watching_ && attemptsLeft_ > 0) {
        --attemptsLeft_;
        settle_.start();
    }
}

// The directory itself, or while it is missing the nearest folder above it, so that its
// creation is seen too.
void UnitWatcher::WatchNearest() {
    QString path = dir_;
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return;
        path = parent;
    }
    const QStringList watched = watcher_.directories();
    if (watched.size() == 1 && watched.front() == path)
        return;
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    watcher_.addPath(path);
}

void UnitWatcher::DirectoryChanged() {
    if (!watching_)
        return;
    WatchNearest();
    attemptsLeft_ = kAttempts;
    settle_.start();
}

} // namespace lumetrace
