/*
 * Builds the main window's actions and paints their pictures with QPainter, so no image files are
 * loaded. The constructor passes a spec for each action to MakeAction, which fills in the QAction
 * and has MakeIcon draw its glyph. The two cursor switches have no glyph in their spec and get a
 * CursorGlyph picture in the constructor body instead. The list is the Qt parent of its actions
 * and so deletes them. Of() leads from a run action to the matching QAction.
 */
#include "window/ActionList.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumetrace {

namespace {

// Tool-button pictures, 24 x 24, in a normal set and a grey set for disabled buttons.
enum class Glyph { Open, Save, Auto, Stop, Single, Normal, Scale, Grid, Cursors, XY, Fft, Colours, None };

// Draws the same shapes once per mode and changes only the colours, so a button keeps its outline
// when Qt switches to the disabled pixmap. Coordinates are pixels from the top left corner, with y
// growing downwards.
QIcon MakeIcon(Glyph glyph) {
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        QPixmap pixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = mode == QIcon::Normal ? QColor(0x20, 0x50, 0x90) : QColor(0xa0, 0xa0, 0xa0);
        const QColor accent = mode == QIcon::Normal ? QColor(0x10, 0x90, 0x30) : QColor(0xb8, 0xb8, 0xb8);
        p.setPen(QPen(ink, 2));
        switch (glyph) {
        case Glyph::Open: {
            // A folder opening.
            QPainterPath folder;
            folder.moveTo(3, 6);
            folder.lineTo(9, 6);
            folder.lineTo(11, 8);
            folder.lineTo(19, 8);
            folder.lineTo(19, 19);
            folder.lineTo(3, 19);
            folder.closeSubpath();
            p.drawPath(folder);
            // The flap shares the folder's bottom edge, from (3, 19) to (19, 19), and leans out to
            // x = 22. It is filled after the outline is drawn, so it covers the outline where they
            // overlap.
            QPainterPath flap;
            flap.moveTo(3, 19);
            flap.lineTo(7, 11);
            flap.lineTo(22, 11);
            flap.lineTo(19, 19);
            flap.closeSubpath();
            p.fillPath(flap, accent);
            break;
        }
        case Glyph::Save: {
            // A disk with its label and shutter.
            p.drawRect(4, 3, 16, 18);
            p.fillRect(QRect(8, 4, 8, 6), accent);
            p.drawRect(7, 14, 10, 6);
            break;
        }
        case Glyph::Auto: {
            // A triangle pointing right, its tip halfway down at y = 12.
            QPainterPath path;
            path.moveTo(6, 4);
            path.lineTo(20, 12);
            path.lineTo(6, 20);
            path.closeSubpath();
            p.fillPath(path, accent);
            break;
        }
        case Glyph::Stop:
            // Red takes the place of the accent in the normal set; the disabled grey is the same
            // as the accent's.
            p.fillRect(QRect(5, 5, 14, 14),
                       mode == QIcon::Normal ? QColor(0xc0, 0x20, 0x20) : QColor(0xb8, 0xb8, 0xb8));
            break;
        case Glyph::Single:
            // One square pulse: along the base at y = 18, up at x = 9 to y = 6, down again at x =
            // 15.
            p.drawLine(3, 18, 9, 18);
            p.drawLine(9, 18, 9, 6);
            p.drawLine(9, 6, 15, 6);
            p.drawLine(15, 6, 15, 18);
            p.drawLine(15, 18, 21, 18);
            break;
        case Glyph::Normal:
            // The same kind of pulse twice, 10 pixels apart: the first rises at x = 5 and falls at
            // 9, the second rises at 15 and falls at 19.
            for (int x : {2, 12}) {
                p.drawLine(x, 18, x + 3, 18);
                p.drawLine(x + 3, 18, x + 3, 6);
                p.drawLine(x + 3, 6, x + 7, 6);
                p.drawLine(x + 7, 6, x + 7, 18);
            }
            break;
        case Glyph::Scale:
            p.drawLine(2, 12, 22, 12);
            p.drawLine(12, 2, 12, 22);
            // Ticks 4 pixels long at 4, 8, 12, 16 and 20 on both axes; the pair at 12 disappears
            // in the axes themselves.
            for (int t = 4; t <= 20; t += 4) {
                p.drawLine(t, 10, t, 14);
                p.drawLine(10, t, 14, t);
            }
            break;
        case Glyph::Grid:
            // A thinner, dotted pen replaces the one set above, since 2-pixel lines would crowd
            // the picture. The loop draws four lines each way, at 3, 9, 15 and 21.
            p.setPen(QPen(ink, 1, Qt::DotLine));
            for (int t = 3; t <= 21; t += 6) {
                p.drawLine(t, 3, t, 21);
                p.drawLine(3, t, 21, t);
            }
            break;
        case Glyph::Cursors:
            // The solid pair uses the ink pen set before the switch, so it must be drawn before
            // the pen changes to the dotted accent.
            p.drawLine(8, 2, 8, 22);
            p.drawLine(2, 16, 22, 16);
            p.setPen(QPen(accent, 2, Qt::DotLine));
            p.drawLine(16, 2, 16, 22);
            p.drawLine(2, 8, 22, 8);
            break;
        case Glyph::XY:
            // Both ellipses are centred on (12, 12), one lying and one standing, so they cross
            // symmetrically.
            p.drawEllipse(QRectF(3, 6, 18, 12));
            p.drawEllipse(QRectF(6, 3, 12, 18));
            break;
        case Glyph::Fft:
            // Seven bars stand on y = 21. The one at x = 9 is 17 high and reaches y = 4, its
            // neighbour at 12 is 9 high, and the rest are 3 high.
            for (int x = 3; x <= 21; x += 3)
                p.drawLine(x, 21, x, 21 - (x == 9 ? 17 : x == 12 ? 9 : 3));
            break;
        case Glyph::Colours: {
            // A palette with three dabs of colour.
            p.drawEllipse(QRectF(3, 4, 18, 16));
            // Red, blue and the accent green in the normal set; in the disabled set all three are
            // the accent's grey.
            const QColor dabs[] = {mode == QIcon::Normal ? QColor(0xd0, 0x20, 0x20) : accent,
                                   mode == QIcon::Normal ? QColor(0x20, 0x40, 0xd0) : accent, accent};
            // Without a pen the dabs get no outline. Their centres lie at x = 8, 13 and 18, the
            // middle one 2 pixels higher.
            p.setPen(Qt::NoPen);
            for (int i = 0; i < 3; ++i) {
                p.setBrush(dabs[i]);
                p.drawEllipse(QPointF(8 + 5 * i, i == 1 ? 9 : 11), 2.5, 2.5);
            }
            break;
        }
        case Glyph::None:
            break;
        }
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

// The constructor fills this by position, so a field moved or inserted here changes the meaning of
// each list there. The checkable flag comes last and has a default, so plain push actions can
// leave it out.
struct ActionSpec {
    const char *name;
    QString caption; // menu caption
    QString hint;
    QKeySequence shortcut;
    // None leaves the action without an icon from MakeAction.
    Glyph glyph;
    QString buttonCaption; // tool-button caption
    bool checkable = false;
};

// The parent takes ownership of the new action, so callers keep a plain pointer and don't delete
// it.
QAction *MakeAction(QObject *parent, const ActionSpec &spec) {
    auto *action = new QAction(spec.caption, parent);
    action->setObjectName(QString::fromLatin1(spec.name));
    action->setToolTip(spec.hint);
    action->setShortcut(spec.shortcut);
    action->setCheckable(spec.checkable);
    if (spec.glyph != Glyph::None)
        action->setIcon(MakeIcon(spec.glyph));
    // Without its own icon text, QAction would derive the button's caption from the menu caption.
    action->setIconText(spec.buttonCaption);
    return action;
}

} // namespace

// The pair's two lines, cursor 1 solid and cursor 2 dotted, with a marker at the line of the
// selected cursor: images 0 and 1 are the delta-t pair (vertical lines), 2 and 3 the delta-v pair.
QIcon CursorGlyph(int image) {
    QIcon icon;
    // The image number holds two choices: its half picks the direction of the lines, its parity
    // the selected cursor. Image 3, for example, gives dt false and first false: horizontal lines
    // with the marker at 16.
    const bool dt = image < 2;
    const bool first = image % 2 == 0;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        QPixmap pixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        const QColor ink = mode == QIcon::Normal ? QColor(0x20, 0x50, 0x90) : QColor(0xa0, 0xa0, 0xa0);
        const QColor mark = mode == QIcon::Normal ? QColor(0xd0, 0x30, 0x30) : QColor(0xb8, 0xb8, 0xb8);
        // In pair coordinates: along the lines a runs 3..20, the lines lie at 8 and 16 across.
        const auto line = [&](int across, Qt::PenStyle style) {
            // The pen is set anew for each line because the two differ in style.
            p.setPen(QPen(ink, 2, style));
            if (dt)
                p.drawLine(across, 6, across, 21);
            else
                p.drawLine(3, across, 18, across);
        };
        line(8, Qt::SolidLine);
        line(16, Qt::DotLine);
        // These are the positions of the two lines drawn above; if one moves, the marker has to
        // move with it.
        const int at = first ? 8 : 16;
        QPainterPath arrow;
        // The arrow's tip stops one pixel short of its line and its base lies on the picture's
        // edge. For image 0 the tip is at (8, 5), above a line starting at y = 6, and the base
        // runs from x = 4 to 12.
        if (dt) {
            arrow.moveTo(at, 5);
            arrow.lineTo(at - 4, 0);
            arrow.lineTo(at + 4, 0);
        } else {
            arrow.moveTo(19, at);
            arrow.lineTo(24, at - 4);
            arrow.lineTo(24, at + 4);
        }
        arrow.closeSubpath();
        // fillPath paints with the given colour alone, so the dotted pen left by the last line has
        // no effect here.
        p.fillPath(arrow, mark);
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

// The members are const pointers, so they can be set only in this list. The QObject base is
// constructed before them, which is why each action can already take this object as its parent.
ActionList::ActionList(QObject *parent)
    : QObject(parent),
      A_Open(MakeAction(this, {"A_Open", QStringLiteral("開く(&O)..."), QStringLiteral("開く"),
                               Qt::CTRL | Qt::Key_O, Glyph::Open, QStringLiteral("開く")})),
      A_Save(MakeAction(this, {"A_Save", QStringLiteral("保存(&S)..."), QStringLiteral("保存"),
                               Qt::CTRL | Qt::Key_S, Glyph::Save, QStringLiteral("保存")})),
      A_Auto(MakeAction(this, {"A_Auto", QStringLiteral("&Auto"), QStringLiteral("Auto Run"), Qt::Key_F5,
                               Glyph::Auto, QStringLiteral("Auto")})),
      A_Stop(MakeAction(this, {"A_Stop", QStringLiteral("S&top"), QStringLiteral("Stop"), Qt::Key_F6,
                               Glyph::Stop, QStringLiteral("Stop")})),
      A_Single(MakeAction(this, {"A_Single", QStringLiteral("&Single"), QStringLiteral("Single Run"),
                                 Qt::Key_F7, Glyph::Single, QStringLiteral("Single")})),
      A_Normal(MakeAction(this, {"A_Normal", QStringLiteral("&Normal"), QStringLiteral("Normal Run"),
                                 Qt::Key_F8, Glyph::Normal, QStringLiteral("Normal")})),
      A_Scale(MakeAction(this, {"A_Scale", QStringLiteral("目盛り(&M)"), QStringLiteral("目盛り表示"),
                                Qt::CTRL | Qt::Key_M, Glyph::Scale, QStringLiteral("目盛り"), true})),
      A_Grid(MakeAction(this, {"A_Grid", QStringLiteral("グリッド(&G)"), QStringLiteral("グリッド表示"),
                               Qt::CTRL | Qt::Key_G, Glyph::Grid, QStringLiteral("グリッド"), true})),
      A_Cur(MakeAction(this, {"A_Cur", QStringLiteral("カーソル"), QStringLiteral("ΔT/ΔVカーソル表示"),
                              Qt::CTRL | Qt::Key_C, Glyph::Cursors, QStringLiteral("カーソル"), true})),
      A_XY(MakeAction(this, {"A_XY", QStringLiteral("&XY Plot"), QStringLiteral("リサージュ波形表示"),
                             Qt::CTRL | Qt::Key_X, Glyph::XY, QStringLiteral("XY Plot"), true})),
      A_Fft(MakeAction(this, {"A_Fft", QStringLiteral("&FFT"), QStringLiteral("FFT波形表示"),
                              Qt::CTRL | Qt::Key_F, Glyph::Fft, QStringLiteral("FFT"), true})),
      A_Setup(
          MakeAction(this, {"A_Setup", QStringLiteral("表示色の変更(&C)..."), QStringLiteral("表示色変更"),
                            Qt::CTRL | Qt::Key_L, Glyph::Colours, QStringLiteral("色変更")})),
      A_Dtc(MakeAction(this, {"A_Dtc", QString(), QStringLiteral("ΔTカーソル選択切替"),
                              Qt::SHIFT | Qt::ALT | Qt::Key_T, Glyph::None, QString()})),
      A_Dvc(MakeAction(this, {"A_Dvc", QString(), QStringLiteral("ΔVカーソル選択切替"),
                              Qt::SHIFT | Qt::ALT | Qt::Key_V, Glyph::None, QString()})) {
    // Both switches start with cursor 1 of their pair selected, images 0 and 2.
    A_Dtc->setIcon(CursorGlyph(0));
    A_Dvc->setIcon(CursorGlyph(2));
    setObjectName(QStringLiteral("ActionList1"));
}

QAction *ActionList::Of(RunAction action) const {
    switch (action) {
    case RunAction::Auto:
        return A_Auto;
    case RunAction::Stop:
        return A_Stop;
    case RunAction::Single:
        return A_Single;
    // Normal leaves the switch for the return below it, which also gives a value outside the
    // enumeration a valid action. With no default label, a compiler can warn when a new run action
    // has no case.
    case RunAction::Normal:
        break;
    }
    return A_Normal;
}

} // namespace lumetrace
