// SingleInstance: one running Lumetrace per user. The first start holds the instance lock
// "MtxVrt4700" in the user's runtime directory and listens on a local socket of the same
// name beside it; a later start finds the lock taken, sends its command line over that
// socket and ends. The running instance reports the forwarded command line (when it has
// parameters) and asks its window to come to the front in every case.
//
// The command line travels as one framed message, validated on reading (see
// ForwardedMessageReader); anything malformed or oversized is dropped without effect.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace lumetrace {

// A command line as one start of the program passes it on: the number of parameters (the
// program path not counted) and the whole line.
struct ForwardedCommandLine {
    quint32 parameterCount = 0;
    QString commandLine;
    bool operator==(const ForwardedCommandLine &) const = default;
};

// The program's command line from its argument list (arguments[0] is the program): every
// element in double quotes, separated by one blank, e.g.
//   "/usr/bin/lumetrace" "/home/me/data/My File.vr"
// This is the form in which main() keeps its own command line and forwards it; the path is
// taken out of it again with ExtractCommandLinePath.
ForwardedCommandLine MakeForwardedCommandLine(const QStringList &arguments);

// The waveform file path in a command line.
// A line with a quoted program path ending in .exe is cut as the unit's Windows program
// did: everything up to and including the first `.exe"` goes; the rest is cut after the
// character that follows the first ".vr" (any letter case), every double quote is removed
// and blanks are trimmed at both ends.
// Any other line (the form MakeForwardedCommandLine builds) is split into arguments at
// blanks outside double quotes; the program path is skipped and the first argument ending
// in ".vr" (any letter case) is the path, or the first argument when none ends so. A line
// without arguments gives an empty path.
QString ExtractCommandLinePath(const QString &commandLine);

// The wire form of a forwarded command line, all integers little-endian:
//   4 bytes  magic "LTCL"
//   4 bytes  parameter count, at most MaxParameterCount
//   4 bytes  byte length n of the command line, at most MaxCommandLineBytes
//   n bytes  the command line in UTF-8, without NUL characters
QByteArray EncodeForwardedMessage(const ForwardedCommandLine &message);

// Reads one framed message from the bytes a peer sends, checking each field as it arrives.
class ForwardedMessageReader {
public:
    enum class State { Incomplete, Complete, Malformed };

    static constexpr int HeaderBytes = 12;
    static constexpr quint32 MaxParameterCount = 32767;
    static constexpr quint32 MaxCommandLineBytes = 128 * 1024;

    // Takes the next bytes. Bytes after a complete message make it malformed: a peer sends
    // exactly one message per connection.
    State Append(QByteArrayView bytes);
    State CurrentState() const { return state_; }
    // Valid once the state is Complete.
    const ForwardedCommandLine &Message() const { return message_; }

private:
    State Fail();

    State state_ = State::Incomplete;
    QByteArray buffer_;
    quint32 lineBytes_ = 0;
    bool headerRead_ = false;
    ForwardedCommandLine message_;
};

// The folder for the instance lock and socket: xdgRuntimeDir when it is a folder private to
// the user (owned by the user, no access for group or others, not a symbolic link),
// otherwise <fallbackBase>/lumetrace-<uid>, created with mode 0700 when missing and refused
// when it is not the user's own private folder. Empty, with *error set, when there is none.
QString ResolveRuntimeDirectory(const QString &xdgRuntimeDir, const QString &fallbackBase,
                                QString *error = nullptr);
// The same for this process: $XDG_RUNTIME_DIR, else /tmp/lumetrace-<uid>.
QString DefaultRuntimeDirectory(QString *error = nullptr);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,          // this process is the running instance and listens for later starts
        AlreadyRunning, // another instance runs; the command line was passed on where possible
        Unavailable,    // no private runtime folder, lock or socket: run without the rule
    };
    Q_ENUM(Outcome)

    static constexpr const char *Name = "MtxVrt4700";

    // runtimeDirectory: the folder of the lock and the socket; empty for
    // DefaultRuntimeDirectory(). A given folder must be private to the user as well.
    explicit SingleInstance(const QString &runtimeDirectory = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the instance lock and listens, or forwards ownCommandLine to the instance that
    // holds it. Blocks for at most about a second when the other instance does not answer.
    // Called once; later calls return the first outcome.
    Outcome Start(const ForwardedCommandLine &ownCommandLine);

    // From now on forwarded command lines are read and reported. Starts that arrive earlier
    // (while the window is still being created) wait in the server's queue until then.
    void StartReceiving();

    // Whether an AlreadyRunning start delivered its message to the other instance's socket.
    bool Forwarded() const { return forwarded_; }
    QString ServerPath() const { return serverPath_; }
    QString ErrorString() const { return error_; }

signals:
    // A later start passed a command line with at least one parameter. Emitted before
    // ActivationRequested for the same start.
    void CommandLineReceived(const QString &commandLine);
    // A later start asked this instance to come to the front (and to be restored when
    // minimised); emitted for every complete message, with or without parameters.
    void ActivationRequested();

private:
    void AcceptPending();
    void ReadPeer(QLocalSocket *socket, ForwardedMessageReader &reader);
    bool SendTo(const QString &path, const ForwardedCommandLine &message);

    QString runtimeDirectory_;
    QString serverPath_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
    bool started_ = false;
    bool receiving_ = false;
    bool forwarded_ = false;
    Outcome outcome_ = Outcome::Unavailable;
};

} // namespace lumetrace
