#include "shell/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetrace {

namespace {

constexpr char Magic[4] = {'L', 'T', 'C', 'L'};

// How long a peer may take to send its message before the connection is dropped.
constexpr int PeerTimeoutMs = 5000;
// A start that finds the lock taken tries to reach the holder this often, 100 ms apart:
// the holder may have taken the lock but not yet opened its socket.
constexpr int ConnectAttempts = 10;
constexpr int ConnectRetryMs = 100;
constexpr int WriteTimeoutMs = 2000;

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Arguments of a command line: separated by blanks outside double quotes; the quotes
// themselves are not part of an argument.
QStringList SplitCommandLine(const QString &line) {
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool inArgument = false;
    for (QChar c : line) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            inArgument = true;
        } else if (IsBlank(c) && !inQuotes) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// Whether path is a folder of this user that nobody else can enter.
bool IsPrivateDirectory(const QString &path, QString *why) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (lstat(native.constData(), &st) != 0) {
        *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    if (st.st_uid != getuid()) {
        *why = QStringLiteral("%1 belongs to another user").arg(path);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        *why = QStringLiteral("%1 is open to other users").arg(path);
        return false;
    }
    return true;
}

// The user id of the process at the other end of a local socket, or -1.
long PeerUid(const QLocalSocket *socket) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return -1;
    return static_cast<long>(cred.uid);
}

} // namespace

ForwardedCommandLine MakeForwardedCommandLine(const QStringList &arguments) {
    ForwardedCommandLine result;
    result.parameterCount = arguments.isEmpty() ? 0 : static_cast<quint32>(arguments.size() - 1);
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString &argument : arguments)
        quoted.append(u'"' + argument + u'"');
    result.commandLine = quoted.join(u' ');
    return result;
}

QString ExtractCommandLinePath(const QString &commandLine) {
    const QString programEnd = QStringLiteral(".exe\"");
    const qsizetype exe = commandLine.indexOf(programEnd);
    if (exe >= 0) {
        QString rest = commandLine.mid(exe + programEnd.size());
        const qsizetype vr = rest.indexOf(QLatin1String(".vr"), 0, Qt::CaseInsensitive);
        // Keep ".vr" and the one character after it (the closing quote of a quoted path).
        if (vr >= 0)
            rest.truncate(vr + 4);
        rest.remove(u'"');
        return rest.trimmed();
    }
    const QStringList arguments = SplitCommandLine(commandLine);
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].endsWith(QLatin1String(".vr"), Qt::CaseInsensitive))
            return arguments[i];
    return arguments.size() > 1 ? arguments[1] : QString();
}

QByteArray EncodeForwardedMessage(const ForwardedCommandLine &message) {
    const QByteArray line = message.commandLine.toUtf8();
    QByteArray frame;
    frame.reserve(ForwardedMessageReader::HeaderBytes + line.size());
    frame.append(Magic, sizeof Magic);
    char number[4];
    qToLittleEndian<quint32>(message.parameterCount, number);
    frame.append(number, 4);
    qToLittleEndian<quint32>(static_cast<quint32>(line.size()), number);
    frame.append(number, 4);
    frame.append(line);
    return frame;
}

ForwardedMessageReader::State ForwardedMessageReader::Fail() {
    state_ = State::Malformed;
    buffer_.clear();
    return state_;
}

ForwardedMessageReader::State ForwardedMessageReader::Append(QByteArrayView bytes) {
    if (state_ == State::Malformed)
        return state_;
    if (state_ == State::Complete)
        return bytes.isEmpty() ? state_ : Fail();
    buffer_.append(bytes);

    if (!headerRead_) {
        if (buffer_.size() < HeaderBytes) {
            // Reject a wrong magic as soon as its bytes are there.
            const qsizetype n = std::min<qsizetype>(buffer_.size(), sizeof Magic);
            if (QByteArrayView(buffer_).first(n) != QByteArrayView(Magic, n))
                return Fail();
            return state_;
        }
        if (QByteArrayView(buffer_).first(4) != QByteArrayView(Magic, sizeof Magic))
            return Fail();
        const quint32 count = qFromLittleEndian<quint32>(buffer_.constData() + 4);
        lineBytes_ = qFromLittleEndian<quint32>(buffer_.constData() + 8);
        if (count > MaxParameterCount || lineBytes_ > MaxCommandLineBytes)
            return Fail();
        message_.parameterCount = count;
        headerRead_ = true;
        buffer_.remove(0, HeaderBytes);
    }

    if (static_cast<quint64>(buffer_.size()) > lineBytes_)
        return Fail();
    if (static_cast<quint64>(buffer_.size()) < lineBytes_)
        return state_;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString line = decoder.decode(buffer_);
    if (decoder.hasError() || line.contains(QChar(0)))
        return Fail();
    message_.commandLine = std::move(line);
    buffer_.clear();
    state_ = State::Complete;
    return state_;
}

QString ResolveRuntimeDirectory(const QString &xdgRuntimeDir, const QString &fallbackBase, QString *error) {
    QString why;
    if (!xdgRuntimeDir.isEmpty() && QDir::isAbsolutePath(xdgRuntimeDir) &&
        IsPrivateDirectory(xdgRuntimeDir, &why))
        return QDir::cleanPath(xdgRuntimeDir);

    const QString fallback = QDir::cleanPath(fallbackBase + QStringLiteral("/lumetrace-%1").arg(getuid()));
    const QByteArray native = QFile::encodeName(fallback);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        why = QStringLiteral("%1: %2").arg(fallback, QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        // An existing folder of our own that was made too open is closed again; a folder of
        // someone else, or a link, is never used.
        struct stat st {};
        if (lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
            (st.st_mode & 077) != 0)
            chmod(native.constData(), 0700);
        if (IsPrivateDirectory(fallback, &why))
            return fallback;
    }
    if (error)
        *error = QStringLiteral("No private runtime folder: %1").arg(why);
    return QString();
}

QString DefaultRuntimeDirectory(QString *error) {
    return ResolveRuntimeDirectory(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"), error);
}

SingleInstance::SingleInstance(const QString &runtimeDirectory, QObject *parent)
    : QObject(parent), runtimeDirectory_(runtimeDirectory) {}

SingleInstance::~SingleInstance() {
    // The server goes first so that the socket is removed while the lock still guards it.
    delete server_;
    server_ = nullptr;
    lock_.reset();
}

SingleInstance::Outcome SingleInstance::Start(const ForwardedCommandLine &ownCommandLine) {
    if (started_)
        return outcome_;
    started_ = true;

    QString directory = runtimeDirectory_;
    if (directory.isEmpty()) {
        directory = DefaultRuntimeDirectory(&error_);
        if (directory.isEmpty())
            return outcome_ = Outcome::Unavailable;
    } else if (QString why; !IsPrivateDirectory(directory, &why)) {
        error_ = QStringLiteral("No private runtime folder: %1").arg(why);
        return outcome_ = Outcome::Unavailable;
    }
    serverPath_ = directory + u'/' + QLatin1String(Name);

    // The lock plays the part of the named mutex: it is held from start to exit, and a lock
    // whose process has ended is taken over. Its age alone never makes it stale.
    lock_ = std::make_unique<QLockFile>(serverPath_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // A socket file still there was left by an instance that ended without cleaning up.
        QLocalServer::removeServer(serverPath_);
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_->listen(serverPath_)) {
            error_ = server_->errorString();
            delete server_;
            server_ = nullptr;
            lock_.reset();
            return outcome_ = Outcome::Unavailable;
        }
        return outcome_ = Outcome::First;
    }
    const bool heldByOther = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    if (!heldByOther) {
        error_ = QStringLiteral("Cannot create the instance lock in %1").arg(directory);
        return outcome_ = Outcome::Unavailable;
    }
    forwarded_ = SendTo(serverPath_, ownCommandLine);
    return outcome_ = Outcome::AlreadyRunning;
}

bool SingleInstance::SendTo(const QString &path, const ForwardedCommandLine &message) {
    QLocalSocket socket;
    for (int attempt = 0; attempt < ConnectAttempts; ++attempt) {
        socket.connectToServer(path);
        if (socket.waitForConnected(ConnectRetryMs))
            break;
        socket.abort();
        QThread::msleep(ConnectRetryMs);
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
        error_ = QStringLiteral("The running instance does not answer at %1").arg(path);
        return false;
    }
    socket.write(EncodeForwardedMessage(message));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(WriteTimeoutMs)) {
    }
    const bool sent = socket.bytesToWrite() == 0;
    if (!sent)
        error_ = socket.errorString();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(WriteTimeoutMs);
    return sent;
}

void SingleInstance::StartReceiving() {
    if (!server_ || receiving_)
        return;
    receiving_ = true;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::AcceptPending);
    AcceptPending();
}

void SingleInstance::AcceptPending() {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        // The socket is private to the user already; a peer of another user is refused all
        // the same.
        if (PeerUid(socket) != static_cast<long>(getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(ForwardedMessageReader::HeaderBytes +
                                  ForwardedMessageReader::MaxCommandLineBytes);
        auto reader = std::make_shared<ForwardedMessageReader>();

        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(PeerTimeoutMs);

        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, reader] { ReadPeer(socket, *reader); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, reader] {
            // Bytes that arrived together with the end of the connection are still read.
            ReadPeer(socket, *reader);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            ReadPeer(socket, *reader);
    }
}

void SingleInstance::ReadPeer(QLocalSocket *socket, ForwardedMessageReader &reader) {
    if (reader.CurrentState() != ForwardedMessageReader::State::Incomplete)
        return;
    switch (reader.Append(socket->readAll())) {
    case ForwardedMessageReader::State::Incomplete:
        return;
    case ForwardedMessageReader::State::Malformed:
        socket->abort();
        socket->deleteLater();
        return;
    case ForwardedMessageReader::State::Complete:
        break;
    }
    const ForwardedCommandLine message = reader.Message();
    socket->disconnectFromServer();
    socket->deleteLater();
    // The order of the forwarded start: first the file, then the window to the front.
    if (message.parameterCount != 0)
        emit CommandLineReceived(message.commandLine);
    emit ActivationRequested();
}

} // namespace lumetrace
