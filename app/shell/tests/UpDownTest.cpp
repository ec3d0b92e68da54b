/*
 * Drives the up-down control with simulated mouse events and compares the ordered log of its
 * signals with the expected entries. The arithmetic of WrapStep is tested alone, without a widget.
 * The other tests show the widget, wait until it is exposed and connect an EventLog before they
 * press, because the first step is emitted from within the press. The hold tests cut both repeat
 * times to 1 ms, so they use the real timer without long waits.
 */
#include "shell/UpDown.h"

#include <QSignalSpy>
#include <QTest>

#include <climits>

using lumetrace::UpDown;
using lumetrace::WrapStep;

namespace {

// What the handlers see, in order: "click <N|P> <position> [ctrl]" and "release".
class EventLog : public QObject {
public:
    explicit EventLog(UpDown &upDown) {
        connect(&upDown, &UpDown::Clicked, this,
                [this](UpDown::Button button, int position, Qt::KeyboardModifiers modifiers) {
                    QString entry = QStringLiteral("click %1 %2")
                                        .arg(QChar(button == UpDown::Button::Next ? u'N' : u'P'))
                                        .arg(position);
                    // Only Ctrl leaves a mark in the entry; other modifiers would pass unnoticed.
                    if (modifiers & Qt::ControlModifier)
                        entry += QStringLiteral(" ctrl");
                    entries.append(entry);
                });
        connect(&upDown, &UpDown::MouseReleased, this, [this] { entries.append(QStringLiteral("release")); });
    }
    // Counts by prefix, so release entries are left out and the number equals the steps taken so
    // far.
    qsizetype Clicks() const {
        return std::count_if(entries.begin(), entries.end(),
                             [](const QString &e) { return e.startsWith(QStringLiteral("click")); });
    }
    QStringList entries;
};

QPoint Centre(const UpDown &upDown, UpDown::Button button) {
    return upDown.ArrowRect(button).center();
}

} // namespace

class UpDownTest : public QObject {
    Q_OBJECT
private slots:
    void wrapStep_data();
    void wrapStep();
    void pressReportsArrowAndWrap_data();
    void pressReportsArrowAndWrap();
    void holdingRepeatsUntilRelease();
    void holdEndsWhenDisabled();
};

void UpDownTest::wrapStep_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("increment");
    QTest::addColumn<UpDown::Button>("button");
    QTest::addColumn<int>("expected");

    QTest::newRow("next inside") << 5 << 0 << 10 << 1 << UpDown::Button::Next << 6;
    QTest::newRow("previous inside") << 5 << 0 << 10 << 1 << UpDown::Button::Previous << 4;
    QTest::newRow("next at maximum wraps to minimum") << 10 << 0 << 10 << 1 << UpDown::Button::Next << 0;
    // With a negative minimum the offset matters, not the value: -3 is offset 0, one step back
    // gives -1, the span of 11 makes that 10, and -3 + 10 = 7.
    QTest::newRow("previous at minimum wraps to maximum")
        << -3 << -3 << 7 << 1 << UpDown::Button::Previous << 7;
    // The step is not cut off at the maximum: 9 + 3 = 12, and 12 % 11 = 1.
    QTest::newRow("increment carries over the end") << 9 << 0 << 10 << 3 << UpDown::Button::Next << 1;
    // The same in the other direction: 1 - 3 = -2, and -2 + 11 = 9.
    QTest::newRow("increment carries under the start") << 1 << 0 << 10 << 3 << UpDown::Button::Previous << 9;
    // The span is 1, so each step reduces to offset 0 and the position stays.
    QTest::newRow("single value range") << 4 << 4 << 4 << 1 << UpDown::Button::Next << 4;
    // The span is 2^32, which no 32-bit integer holds. INT_MAX has the offset 2^32 - 1, and one
    // more step brings it back to 0, which is INT_MIN.
    QTest::newRow("whole int range") << INT_MAX << INT_MIN << INT_MAX << 1 << UpDown::Button::Next << INT_MIN;
}

void UpDownTest::wrapStep() {
    QFETCH(int, position);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, increment);
    QFETCH(UpDown::Button, button);
    QFETCH(int, expected);
    QCOMPARE(WrapStep(position, minimum, maximum, increment, button), expected);
}

void UpDownTest::pressReportsArrowAndWrap_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    // The same half means opposite arrows in the two orientations: the top half is Next, but the
    // left half is Previous.
    QTest::addColumn<bool>("firstHalf"); // top or left half
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    QTest::newRow("up arrow") << Qt::Vertical << true << Qt::LeftButton << Qt::KeyboardModifiers() << 5
                              << QStringList{"click N 6", "release"};
    QTest::newRow("down arrow") << Qt::Vertical << false << Qt::LeftButton << Qt::KeyboardModifiers() << 5
                                << QStringList{"click P 4", "release"};
    QTest::newRow("left arrow") << Qt::Horizontal << true << Qt::LeftButton << Qt::KeyboardModifiers() << 5
                                << QStringList{"click P 4", "release"};
    QTest::newRow("right arrow with Ctrl")
        << Qt::Horizontal << false << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << 5
        << QStringList{"click N 6 ctrl", "release"};
    // The wrap is still a step in the direction of the arrow.
    QTest::newRow("up arrow at maximum") << Qt::Vertical << true << Qt::LeftButton << Qt::KeyboardModifiers()
                                         << 10 << QStringList{"click N 0", "release"};
    QTest::newRow("down arrow at minimum")
        << Qt::Vertical << false << Qt::LeftButton << Qt::KeyboardModifiers() << 0
        << QStringList{"click P 10", "release"};
    // Another button must leave the log empty, without even a release, since no hold was begun.
    QTest::newRow("right mouse button")
        << Qt::Vertical << true << Qt::RightButton << Qt::KeyboardModifiers() << 5 << none;
}

void UpDownTest::pressReportsArrowAndWrap() {
    QFETCH(Qt::Orientation, orientation);
    QFETCH(bool, firstHalf);
    QFETCH(Qt::MouseButton, mouseButton);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, start);
    QFETCH(QStringList, expected);

    UpDown upDown(orientation);
    upDown.SetRange(0, 10);
    upDown.SetPosition(start);
    // Twice the hint asks for 34 x 48 when vertical and 64 x 32 when horizontal, so a point near
    // an edge lies well away from the line between the arrows.
    upDown.resize(upDown.sizeHint() * 2);
    upDown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&upDown));
    EventLog log(upDown);

    const QRect r = upDown.rect();
    // Two pixels inside the first or last edge: at a height of 48 this is y = 2 or y = 45, on
    // either side of the border at 24.
    const QPoint at = orientation == Qt::Vertical ? QPoint(r.center().x(), firstHalf ? 2 : r.height() - 3)
                                                  : QPoint(firstHalf ? 2 : r.width() - 3, r.center().y());
    QTest::mousePress(&upDown, mouseButton, modifiers, at);
    // The release follows at once, so exactly one click is expected and no repeat.
    QTest::mouseRelease(&upDown, mouseButton, modifiers, at);
    QCOMPARE(log.entries, expected);
    QVERIFY(!upDown.IsHeld());
}

void UpDownTest::holdingRepeatsUntilRelease() {
    UpDown upDown(Qt::Vertical);
    // Four positions make the cycle short, and the start at 0 means that the first Previous step
    // already wraps to 3.
    upDown.SetRange(0, 3);
    upDown.SetAutoRepeatDelay(1);
    upDown.SetAutoRepeatInterval(1);
    upDown.resize(upDown.sizeHint());
    upDown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&upDown));
    EventLog log(upDown);

    QTest::mousePress(&upDown, Qt::LeftButton, {}, Centre(upDown, UpDown::Button::Previous));
    QCOMPARE(log.entries, QStringList{"click P 3"}); // the first step comes with the press
    // Six steps are more than one round of four, so the wrap is also crossed by a repeat.
    QTRY_VERIFY(log.Clicks() >= 6);                  // repeats go on, across the wrap
    QTest::mouseRelease(&upDown, Qt::LeftButton, {}, Centre(upDown, UpDown::Button::Previous));
    QVERIFY(!upDown.IsHeld());

    // Copied after the release, so any entry added during the wait below shows up as a difference.
    const QStringList held = log.entries;
    QTest::qWait(20); // room for stray repeats, which must not come
    QCOMPARE(log.entries, held);
    QCOMPARE(held.last(), QStringLiteral("release"));
    // The last entry is the release and is left out. For i = 5 the expected position is 3 - 5 % 4
    // = 2.
    for (qsizetype i = 0; i + 1 < held.size(); ++i)
        QCOMPARE(held[i], QStringLiteral("click P %1").arg(3 - i % 4)); // 3 2 1 0 3 ...
}

void UpDownTest::holdEndsWhenDisabled() {
    // A handler that disables the control on its first step (as the run controls do when a
    // step starts sampling) gets the release at once and no repeats.
    UpDown upDown(Qt::Horizontal);
    upDown.SetAutoRepeatDelay(1);
    upDown.SetAutoRepeatInterval(1);
    upDown.resize(upDown.sizeHint());
    upDown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&upDown));
    EventLog log(upDown);
    // Slots run in the order they were connected, so the log notes the click before this handler
    // disables the control. Connected the other way round, the release would be logged first.
    connect(&upDown, &UpDown::Clicked, &upDown, [&upDown] { upDown.setEnabled(false); });

    QTest::mousePress(&upDown, Qt::LeftButton, {}, Centre(upDown, UpDown::Button::Next));
    // Long enough for many repeats at 1 ms. None may come, as mousePressEvent finds the hold over
    // after the step and does not start the timer.
    QTest::qWait(20);
    // No mouse release is simulated, so the release entry can only come from changeEvent through
    // EndHold. The position is 1 because the default range starts at 0.
    QCOMPARE(log.entries, (QStringList{"click N 1", "release"}));
    QVERIFY(!upDown.IsHeld());
}

// Needs an application object, which main creates first. The result is nonzero when a test fails.
int RunUpDownTests(int argc, char **argv) {
    UpDownTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UpDownTest.moc"
