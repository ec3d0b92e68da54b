/*
 * Checks how a later start hands its command line to the instance already running, and how that
 * instance copes with malformed input and with files left by a crash. The tests go from path
 * extraction and the message reader, which need no socket, to whole instances that meet in a
 * temporary directory. Those instances mostly share this process, so the event loop has to turn
 * before a report arrives, and the QTRY_ checks see to that. One test starts this same executable
 * again to get an instance that ends without clean-up.
 */
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

using lumetrace::ExtractCommandLinePath;
using lumetrace::ForwardedCommandLine;
using lumetrace::ForwardedMessageReader;
using lumetrace::MakeForwardedCommandLine;
using lumetrace::SingleInstance;

namespace {

// Records what the running instance reports, in order.
class Reports : public QObject {
public:
    // Both signals write to one list, so a test can check their order as well as their number.
    // Signals emitted before the recorder is constructed are missed, so it has to exist before the
    // event loop runs.
    explicit Reports(SingleInstance &instance) {
        connect(&instance, &SingleInstance::CommandLineReceived, this,
                [this](const QString &line) { entries.append(QStringLiteral("open ") + line); });
        connect(&instance, &SingleInstance::ActivationRequested, this,
                [this] { entries.append(QStringLiteral("activate")); });
    }
    QStringList entries;
};

// Builds the 12 bytes that precede the text: the four magic bytes, then count and length as
// little-endian 32-bit numbers. Nothing is checked against a real text, so a test can claim any
// length; Header(1, 3) ends in 01 00 00 00 03 00 00 00.
QByteArray Header(quint32 count, quint32 length) {
    QByteArray header("LTCL");
    char number[4];
    qToLittleEndian<quint32>(count, number);
    // The size is given because the number has no terminator and usually contains zero bytes, at
    // which a plain string append would stop.
    header.append(number, 4);
    qToLittleEndian<quint32>(length, number);
    header.append(number, 4);
    return header;
}

// Uses lstat, so a link is judged itself and not its target. A failure gives -1, whose bits are
// all set, so a missing path cannot pass a check that the group and other bits are 0.
int Mode(const QString &path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data is no test itself but supplies the rows for the slot whose name it extends.
class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void extractPath_data();
    void extractPath();
    void ownCommandLineGivesItsPathBack();
    void readerRejectsMalformedFrames_data();
    void readerRejectsMalformedFrames();
    void readerTakesFrameInPieces();
    void secondStartForwardsToFirst();
    void malformedPeersAreDropped();
    void instanceLeftByCrashIsReplaced();
    void runtimeDirectoryIsPrivate();
};

void SingleInstanceTest::extractPath_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("path");

    // The Windows form: a quoted program path ending in .exe.
    QTest::newRow("quoted argument, upper-case extension")
        << R"("C:\Program Files\Lumetrace\lumetrace.exe" "D:\data\My File.VR")"
        << R"(D:\data\My File.VR)";
    QTest::newRow("text after the quoted path is cut") << R"("C:\lumetrace.exe" "D:\a.vr" "E:\b.vr")"
                                                       << R"(D:\a.vr)";
    // The blanks on both sides of the argument must not become part of the path.
    QTest::newRow("unquoted argument at the end") << R"("C:\lumetrace.exe"  D:\a.vr  )"
                                                  << R"(D:\a.vr)";
    QTest::newRow("the character after .vr is kept") << R"("C:\lumetrace.exe" D:\a.vrx tail)"
                                                     << R"(D:\a.vrx)";
    // The search has to begin behind the program path, or the folder old.vr would be taken for the
    // end of the file name.
    QTest::newRow(".vr in the program path is skipped") << R"("C:\old.vr\lumetrace.exe" "D:\a.vr")"
                                                        << R"(D:\a.vr)";
    // A quoted argument without the .vr extension is still returned whole, so the caller gets a
    // name it can report on.
    QTest::newRow("other file names pass unchanged") << R"("C:\lumetrace.exe" "D:\notes.txt")"
                                                     << R"(D:\notes.txt)";
    QTest::newRow("no argument") << R"("C:\lumetrace.exe")"
                                 << "";

    // The form this program builds: every element quoted.
    QTest::newRow("quoted path with blanks") << R"("/usr/bin/lumetrace" "/home/me/My File.VR")"
                                             << "/home/me/My File.VR";
    // The first .vr here belongs to .vrdata. Cutting at that place would lose the rest of the
    // path, so quoted elements have to be taken whole.
    QTest::newRow(".vr inside a folder name") << R"("/usr/bin/lumetrace" "/home/me/.vrdata/run.vr")"
                                              << "/home/me/.vrdata/run.vr";
    QTest::newRow(".vr in the program path") << R"("/opt/x.vr/lumetrace" "/d/a.vr")"
                                             << "/d/a.vr";
    // The extension counts for more than the order: a.txt comes first, yet b.vr is returned. The
    // next row shows that order decides once no argument has the extension.
    QTest::newRow("first .vr argument wins") << R"("/p/lumetrace" "/d/a.txt" "/d/b.vr")"
                                             << "/d/b.vr";
    QTest::newRow("else the first argument") << R"("/p/lumetrace" "/d/a.txt" "/d/b.txt")"
                                             << "/d/a.txt";
    QTest::newRow("unquoted program path") << "lumetrace /d/a.VR"
                                           << "/d/a.VR";
    QTest::newRow("program only") << R"("/usr/bin/lumetrace")"
                                  << "";
    // An empty line must give an empty path, the same result as a line with only the program in
    // it.
    QTest::newRow("empty") << ""
                           << "";
}

void SingleInstanceTest::extractPath() {
    QFETCH(QString, commandLine);
    QFETCH(QString, path);
    QCOMPARE(ExtractCommandLinePath(commandLine), path);
}

// Round trip from an argument list to one line and back. The samples cover blanks, an upper-case
// extension, non-ASCII names and a folder called .vr, and the blank in the program path shows that
// this element is quoted too.
void SingleInstanceTest::ownCommandLineGivesItsPathBack() {
    for (const QString &path : {QStringLiteral("/home/me/data/My File.vr"), QStringLiteral("relative.VR"),
                                QStringLiteral("/データ/波形 1.vr"), QStringLiteral("/home/me/.vr/x.vr")}) {
        const ForwardedCommandLine line = MakeForwardedCommandLine({"/opt/Lume trace/lumetrace", path});
        QCOMPARE(line.parameterCount, 1u);
        QCOMPARE(ExtractCommandLinePath(line.commandLine), path);
    }
    // The program itself is not counted as a parameter: a list of two gave 1 above, a list of one
    // gives 0.
    QCOMPARE(MakeForwardedCommandLine({"/usr/bin/lumetrace"}).parameterCount, 0u);
}

void SingleInstanceTest::readerRejectsMalformedFrames_data() {
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray valid = lumetrace::EncodeForwardedMessage({1, "\"/p\" \"/d/a.vr\""});
    // Three bytes are fewer than the magic has, but the first one already differs, so the reader
    // must not wait for more.
    QTest::newRow("wrong magic, seen early") << QByteArray("GET");
    QTest::newRow("wrong magic") << QByteArray("GET / HTTP/1.0\r\n\r\n");
    // Only the header is sent, so the refusal has to come from the claimed length alone, before
    // any text is collected. One byte above the limit tests the exact boundary.
    QTest::newRow("oversized line") << Header(1, ForwardedMessageReader::MaxCommandLineBytes + 1);
    // As a signed 32-bit number this length would be -1, and adding the 12 header bytes in 32 bits
    // would wrap to 11. Either would slip under a simple upper limit.
    QTest::newRow("length near 4 GiB") << Header(1, 0xFFFFFFFFu);
    QTest::newRow("too many parameters") << Header(ForwardedMessageReader::MaxParameterCount + 1, 0);
    QTest::newRow("invalid UTF-8") << Header(1, 3) + QByteArray("a\xff\xfe");
    // The explicit size keeps the zero byte and what follows it; without it the array would end
    // after the first letter.
    QTest::newRow("NUL inside the line") << Header(1, 3) + QByteArray("a\0b", 3);
    QTest::newRow("bytes after the message") << valid + "x";
}

void SingleInstanceTest::readerRejectsMalformedFrames() {
    QFETCH(QByteArray, bytes);
    ForwardedMessageReader reader;
    QCOMPARE(reader.Append(bytes), ForwardedMessageReader::State::Malformed);
    // Nothing a peer sends later revives the connection.
    QCOMPARE(reader.Append(lumetrace::EncodeForwardedMessage({0, ""})),
             ForwardedMessageReader::State::Malformed);
}

void SingleInstanceTest::readerTakesFrameInPieces() {
    const ForwardedCommandLine sent{2, QStringLiteral("\"/usr/bin/lumetrace\" \"/データ/波形.vr\" \"x\"")};
    const QByteArray frame = lumetrace::EncodeForwardedMessage(sent);
    ForwardedMessageReader reader;
    // Stops one byte short of the end, so each proper prefix must be Incomplete. Single bytes also
    // split the multi-byte characters of the path, which a reader decoding piece by piece would
    // spoil.
    for (qsizetype i = 0; i + 1 < frame.size(); ++i)
        QCOMPARE(reader.Append(frame.mid(i, 1)), ForwardedMessageReader::State::Incomplete);
    QCOMPARE(reader.Append(frame.right(1)), ForwardedMessageReader::State::Complete);
    QCOMPARE(reader.Message(), sent);
}

void SingleInstanceTest::secondStartForwardsToFirst() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SingleInstance first(dir.path());
    QCOMPARE(first.Start(MakeForwardedCommandLine({"/usr/bin/lumetrace"})), SingleInstance::Outcome::First);
    Reports reports(first);

    // A start while the first window is still being created waits until it receives.
    const ForwardedCommandLine withFile = MakeForwardedCommandLine({"/usr/bin/lumetrace", "/d/My File.vr"});
    SingleInstance second(dir.path());
    // Start returns with the message forwarded although the first instance does not report
    // anything yet, so a later start need not wait for the window.
    QCOMPARE(second.Start(withFile), SingleInstance::Outcome::AlreadyRunning);
    QVERIFY(second.Forwarded());
    QCoreApplication::processEvents();
    QVERIFY(reports.entries.isEmpty());

    first.StartReceiving();
    // The file comes before the activation, and both come from the one message.
    QTRY_COMPARE(reports.entries, (QStringList{"open " + withFile.commandLine, "activate"}));

    // Without parameters the later start only brings the first one to the front.
    SingleInstance third(dir.path());
    QCOMPARE(third.Start(MakeForwardedCommandLine({"/usr/bin/lumetrace"})),
             SingleInstance::Outcome::AlreadyRunning);
    // The list keeps growing, so the two earlier entries stay and just one activate is added.
    QTRY_COMPARE(reports.entries, (QStringList{"open " + withFile.commandLine, "activate", "activate"}));

    // The socket is the user's alone.
    QCOMPARE(Mode(first.ServerPath()) & 077, 0);
}

void SingleInstanceTest::malformedPeersAreDropped() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SingleInstance first(dir.path());
    // An empty command line is enough here, as the first instance has nobody to forward it to.
    QCOMPARE(first.Start({}), SingleInstance::Outcome::First);
    first.StartReceiving();
    Reports reports(first);

    const QList<QByteArray> attacks = {
        QByteArray("garbage that is no message at all"), Header(1, 0x7FFFFFFF), // claims a huge line
        Header(1, 20) + QByteArray("\"/p\" \"/d"), // ends before its line is complete
    };
    // The sockets are kept open in this list. If they were destroyed after writing, the connection
    // would end from this side and prove nothing about the instance.
    QList<QLocalSocket *> peers;
    for (const QByteArray &bytes : attacks) {
        auto *peer = new QLocalSocket(this);
        peer->connectToServer(first.ServerPath());
        QVERIFY(peer->waitForConnected(1000));
        peer->write(bytes);
        QVERIFY(peer->waitForBytesWritten(1000));
        peers.append(peer);
    }
    // This peer has sent 8 of the 20 bytes it announced and now hangs up, which leaves an
    // incomplete message that must not be reported.
    peers.last()->disconnectFromServer();
    // The first two peers do not disconnect by themselves, so they reach this state only when the
    // instance closes the connection.
    for (QLocalSocket *peer : peers)
        QTRY_COMPARE(peer->state(), QLocalSocket::UnconnectedState);

    // The instance still serves a genuine second start afterwards, and nothing else came through.
    SingleInstance second(dir.path());
    const ForwardedCommandLine withFile = MakeForwardedCommandLine({"/p", "/d/a.vr"});
    QCOMPARE(second.Start(withFile), SingleInstance::Outcome::AlreadyRunning);
    QTRY_COMPARE(reports.entries, (QStringList{"open " + withFile.commandLine, "activate"}));
    // Reached only when the checks pass; otherwise the peers stay with their parent, the test
    // object, which deletes them at its end.
    qDeleteAll(peers);
}

void SingleInstanceTest::instanceLeftByCrashIsReplaced() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess crashing;
    // The test program starts itself with the switch that main looks for. The exit code 0 checked
    // below means that the child had become the first instance before it ended.
    crashing.start(QCoreApplication::applicationFilePath(), {"--crashing-instance", dir.path()});
    QVERIFY(crashing.waitForFinished(30000));
    QCOMPARE(crashing.exitCode(), 0);
    const QString socketPath = dir.path() + "/MtxVrt4700";
    // Both leftovers must be there, or the takeover below would be tested against an empty
    // directory.
    QVERIFY(QFile::exists(socketPath));
    QVERIFY(QFile::exists(socketPath + ".lock"));

    SingleInstance first(dir.path());
    QCOMPARE(first.Start({}), SingleInstance::Outcome::First);
    first.StartReceiving();
    Reports reports(first);
    SingleInstance second(dir.path());
    QCOMPARE(second.Start(MakeForwardedCommandLine({"/p", "/d/a.vr"})),
             SingleInstance::Outcome::AlreadyRunning);
    QVERIFY(second.Forwarded());
    // Two entries are the opened path and the activation, which show that the replaced socket
    // really works.
    QTRY_COMPARE(reports.entries.size(), 2);
}

void SingleInstanceTest::runtimeDirectoryIsPrivate() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The fallback's name ends in the numeric user ID, so different users get different
    // directories under the same base.
    const QString fallback = base.path() + QStringLiteral("/lumetrace-%1").arg(getuid());
    QString error;

    // A private XDG_RUNTIME_DIR is used as it is.
    QCOMPARE(lumetrace::ResolveRuntimeDirectory(base.path(), base.path(), &error), base.path());

    // None, or one that others can enter: the private fallback, created 0700.
    QCOMPARE(lumetrace::ResolveRuntimeDirectory(QString(), base.path(), &error), fallback);
    QCOMPARE(Mode(fallback), 0700);
    const QString open = base.path() + "/open";
    QVERIFY(QDir().mkdir(open));
    // Gives mode 0705: the group has no access, but others may read and enter, which is enough to
    // make the directory unsuitable.
    QVERIFY(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther));
    QCOMPARE(lumetrace::ResolveRuntimeDirectory(open, base.path(), &error), fallback);

    // Our own fallback that was opened up is closed again.
    QVERIFY(QFile::setPermissions(fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup));
    QCOMPARE(lumetrace::ResolveRuntimeDirectory(QString(), base.path(), &error), fallback);
    // The mode was 0750 before the call. The same directory is returned, so it was repaired in
    // place.
    QCOMPARE(Mode(fallback), 0700);

    // A link in the fallback's place is refused, and so is a given folder that is not private.
    QVERIFY(QDir(fallback).removeRecursively());
    // The real directory had to be removed first, since a link cannot be created over an existing
    // name. The target exists and can be entered, so the refusal is due to the link itself.
    QVERIFY(QFile::link(open, fallback));
    // The earlier calls used the same string, so it is emptied to make sure that the message comes
    // from the next call.
    error.clear();
    QVERIFY(lumetrace::ResolveRuntimeDirectory(QString(), base.path(), &error).isEmpty());
    QVERIFY(!error.isEmpty());
    // A directory passed to the constructor gets no fallback, so Start has to report Unavailable.
    SingleInstance instance(open);
    QCOMPARE(instance.Start({}), SingleInstance::Outcome::Unavailable);
}

// Returns zero only when all tests pass; main combines this with the result of the other test
// class.
int RunSingleInstanceTests(int argc, char **argv) {
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleInstanceTest.moc"
