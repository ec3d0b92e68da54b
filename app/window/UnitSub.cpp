#include "window/UnitSub.h"

#include "acquisition/ScaleTables.h"
#include "shell/UpDown.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lumetrace {

using namespace acquisition;

QAction *RadioMenu::Item(int tag) const {
    return tag >= 0 && tag < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(tag)] : nullptr;
}

void RadioMenu::Check(int tag) const {
    if (QAction *item = Item(tag))
        item->setChecked(true);
}

void RadioMenu::SetEnabled(bool enabled) const {
    for (QAction *item : items)
        item->setEnabled(enabled);
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ShowList(QComboBox *box, TextList list) {
    bool same = box->count() == static_cast<int>(list.size());
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemText(i) == Text(list[static_cast<std::size_t>(i)]);
    if (same)
        return;
    box->clear();
    for (std::string_view item : list)
        box->addItem(Text(item));
}

namespace {

// Tool-button pictures, 24 x 24, drawn in the button's text colour so the disabled set greys
// out with the style.
enum class Glyph { Auto, Stop, Single, Normal, Scale, Grid, XY };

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
        case Glyph::Auto: {
            QPainterPath path;
            path.moveTo(6, 4);
            path.lineTo(20, 12);
            path.lineTo(6, 20);
            path.closeSubpath();
            p.fillPath(path, accent);
            break;
        }
        case Glyph::Stop:
            p.fillRect(QRect(5, 5, 14, 14),
                       mode == QIcon::Normal ? QColor(0xc0, 0x20, 0x20) : QColor(0xb8, 0xb8, 0xb8));
            break;
        case Glyph::Single:
            p.drawLine(3, 18, 9, 18);
            p.drawLine(9, 18, 9, 6);
            p.drawLine(9, 6, 15, 6);
            p.drawLine(15, 6, 15, 18);
            p.drawLine(15, 18, 21, 18);
            break;
        case Glyph::Normal:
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
            for (int t = 4; t <= 20; t += 4) {
                p.drawLine(t, 10, t, 14);
                p.drawLine(10, t, 14, t);
            }
            break;
        case Glyph::Grid:
            p.setPen(QPen(ink, 1, Qt::DotLine));
            for (int t = 3; t <= 21; t += 6) {
                p.drawLine(t, 3, t, 21);
                p.drawLine(3, t, 21, t);
            }
            break;
        case Glyph::XY:
            p.drawEllipse(QRectF(3, 6, 18, 12));
            p.drawEllipse(QRectF(6, 3, 12, 18));
            break;
        }
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

QLabel *BuddyLabel(const QString &caption, QWidget *buddy, QWidget *parent) {
    auto *label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

QComboBox *ListBox(const QString &name, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(false);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QToolButton *ToggleButton(const QString &caption, const QString &name, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(36, 22);
    return button;
}

UpDown *Arrows(Qt::Orientation orientation, const QString &name, QWidget *parent) {
    auto *arrows = new UpDown(orientation, parent);
    arrows->setObjectName(name);
    arrows->setFocusPolicy(Qt::NoFocus);
    return arrows;
}

QGroupBox *Group(const QString &title, const QString &name, const QString &hint, QWidget *parent) {
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(name);
    group->setToolTip(hint);
    return group;
}

// A tab sheet of the front panel: its groups stacked from the top.
QVBoxLayout *SheetLayout(QWidget *sheet) {
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(4);
    return layout;
}

RadioMenu MakeRadioMenu(QMenu *parent, const QString &title, const QStringList &captions) {
    RadioMenu radio;
    radio.menu = parent->addMenu(title);
    radio.group = new QActionGroup(radio.menu);
    radio.group->setExclusive(true);
    for (int tag = 0; tag < captions.size(); ++tag) {
        QAction *item = radio.menu->addAction(captions[tag]);
        item->setCheckable(true);
        item->setData(tag);
        radio.group->addAction(item);
        radio.items.push_back(item);
    }
    return radio;
}

QStringList Captions(TextList items) {
    QStringList captions;
    for (std::string_view item : items)
        captions.append(Text(item));
    return captions;
}

QAction *CheckItem(QMenu *menu, const QString &caption, const QKeySequence &shortcut = {}) {
    QAction *item = menu->addAction(caption);
    item->setCheckable(true);
    item->setShortcut(shortcut);
    return item;
}

QLabel *StatusPanel(QStatusBar *bar, int width, const QString &name) {
    auto *panel = new QLabel(bar);
    panel->setObjectName(name);
    panel->setMinimumWidth(width);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(panel);
    return panel;
}

} // namespace

TFormSub::TFormSub(QWidget *parent) : TFormBase(parent) {
    BuildActions();
    BuildToolBars();

    PanelButton = new QWidget(this);
    PanelButton->setObjectName(QStringLiteral("PanelButton"));
    PanelButton->setFixedWidth(kPanelButtonWidth);
    QFont panelFont = PanelButton->font();
    panelFont.setPixelSize(11);
    PanelButton->setFont(panelFont);
    PageControlBtn = new QTabWidget(PanelButton);
    PageControlBtn->setObjectName(QStringLiteral("PageControlBtn"));
    PageControlBtn->setToolTip(QStringLiteral("function1/2/3 表示切替 (Ctrl+Tab)"));
    PageControlBtn->addTab(BuildFunction1(), QStringLiteral("function 1"));
    PageControlBtn->addTab(BuildFunction2(), QStringLiteral("function 2"));
    PageControlBtn->setCurrentIndex(0);
    auto *buttonLayout = new QVBoxLayout(PanelButton);
    buttonLayout->setContentsMargins(2, 2, 2, 2);
    buttonLayout->addWidget(PageControlBtn);

    auto *centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("PanelMain"));
    auto *centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(2);
    centreLayout->addWidget(BuildInfoColumn());
    centreLayout->addWidget(PanelButton);
    setCentralWidget(centre);

    PnlStsExec = StatusPanel(statusBar(), 60, QStringLiteral("PnlStsExec"));
    PnlStsError = StatusPanel(statusBar(), 240, QStringLiteral("PnlStsError"));
    PnlStsTrig = StatusPanel(statusBar(), 100, QStringLiteral("PnlStsTrig"));
    PnlStsExec->setText(QStringLiteral("Stop"));
    statusBar()->clearMessage();

    BuildMenus();
}

QAction *TFormSub::MakeAction(const QString &caption, const QString &hint, const QKeySequence &shortcut,
                              bool checkable) {
    auto *action = new QAction(caption, this);
    action->setToolTip(hint);
    action->setShortcut(shortcut);
    action->setCheckable(checkable);
    return action;
}

void TFormSub::BuildActions() {
    A_Auto = MakeAction(QStringLiteral("&Auto"), QStringLiteral("Auto Run"), Qt::Key_F5);
    A_Stop = MakeAction(QStringLiteral("S&top"), QStringLiteral("Stop"), Qt::Key_F6);
    A_Single = MakeAction(QStringLiteral("&Single"), QStringLiteral("Single Run"), Qt::Key_F7);
    A_Normal = MakeAction(QStringLiteral("&Normal"), QStringLiteral("Normal Run"), Qt::Key_F8);
    A_Scale =
        MakeAction(QStringLiteral("目盛り(&M)"), QStringLiteral("目盛り表示"), Qt::CTRL | Qt::Key_M, true);
    A_Grid = MakeAction(QStringLiteral("グリッド(&G)"), QStringLiteral("グリッド表示"), Qt::CTRL | Qt::Key_G,
                        true);
    A_XY = MakeAction(QStringLiteral("&XY Plot"), QStringLiteral("リサージュ波形表示"), Qt::CTRL | Qt::Key_X,
                      true);
    A_Auto->setIcon(MakeIcon(Glyph::Auto));
    A_Stop->setIcon(MakeIcon(Glyph::Stop));
    A_Single->setIcon(MakeIcon(Glyph::Single));
    A_Normal->setIcon(MakeIcon(Glyph::Normal));
    A_Scale->setIcon(MakeIcon(Glyph::Scale));
    A_Grid->setIcon(MakeIcon(Glyph::Grid));
    A_XY->setIcon(MakeIcon(Glyph::XY));
    A_Auto->setIconText(QStringLiteral("Auto"));
    A_Stop->setIconText(QStringLiteral("Stop"));
    A_Single->setIconText(QStringLiteral("Single"));
    A_Normal->setIconText(QStringLiteral("Normal"));
    A_Scale->setIconText(QStringLiteral("目盛り"));
    A_Grid->setIconText(QStringLiteral("グリッド"));
    A_XY->setIconText(QStringLiteral("XY Plot"));
}

void TFormSub::BuildToolBars() {
    const auto bar = [this](const QString &name) {
        QToolBar *toolBar = addToolBar(name);
        toolBar->setObjectName(name);
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        toolBar->setIconSize(QSize(24, 24));
        toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        return toolBar;
    };
    ToolBarBtn = bar(QStringLiteral("ToolBarBtn"));
    ToolBarBtn->addAction(A_Scale);
    ToolBarBtn->addAction(A_Grid);
    ToolBarBtn->addAction(A_XY);
    ToolBarExec = bar(QStringLiteral("ToolBarExec"));
    ToolBarExec->addAction(A_Auto);
    ToolBarExec->addAction(A_Stop);
    ToolBarExec->addSeparator();
    ToolBarExec->addAction(A_Single);
    ToolBarExec->addAction(A_Normal);
    for (QToolBar *toolBar : {ToolBarBtn, ToolBarExec})
        for (QAction *action : toolBar->actions())
            if (QWidget *button = toolBar->widgetForAction(action); button && !action->isSeparator())
                button->setMinimumSize(42, 42);
}

QWidget *TFormSub::BuildFunction1() {
    auto *page = new QWidget;
    QVBoxLayout *layout = SheetLayout(page);

    // VERTICAL: one row per channel under the column labels.
    PanelVert =
        Group(QStringLiteral("VERTICAL"), QStringLiteral("PanelVert"), QStringLiteral("垂直軸設定"), page);
    auto *vert = new QGridLayout(PanelVert);
    vert->setContentsMargins(4, 4, 4, 4);
    vert->setHorizontalSpacing(3);
    vert->setVerticalSpacing(2);
    LabelVd = new QLabel(QStringLiteral("Volt/&div"), PanelVert);
    LabelPb = new QLabel(QStringLiteral("Pro&be"), PanelVert);
    LabelCup = new QLabel(QStringLiteral("&Coupling"), PanelVert);
    // The column labels give the focus to the CH1 control of their column.
    vert->addWidget(LabelVd, 0, 2);
    vert->addWidget(LabelPb, 0, 3);
    vert->addWidget(LabelCup, 0, 4);
    const char *vdHints[] = {"CH1垂直軸スケール設定", "CH2垂直軸スケール設定"};
    const char *pbHints[] = {"CH1プローブ減衰率設定", "CH2プローブ減衰率設定"};
    const char *cupHints[] = {"CH1入力結合設定", "CH2入力結合設定"};
    const char *posHints[] = {"CH1垂直軸ポジション設定 (Shift+↑/↓)", "CH2垂直軸ポジション設定 (Ctrl+↑/↓)"};
    const char *showHints[] = {"CH1表示 (Ctrl+1)", "CH2表示 (Ctrl+2)"};
    for (int ch = 0; ch < 2; ++ch) {
        const QString n = QString::number(ch + 1);
        SpeedButtonCh[ch] =
            ToggleButton(QStringLiteral("CH") + n, QStringLiteral("SpeedButtonCh") + n, PanelVert);
        SpeedButtonCh[ch]->setToolTip(QString::fromUtf8(showHints[ch]));
        UpDownCh[ch] = Arrows(Qt::Vertical, QStringLiteral("UpDownCh") + n, PanelVert);
        UpDownCh[ch]->SetRange(kPositionMin, kPositionMax);
        UpDownCh[ch]->setToolTip(QString::fromUtf8(posHints[ch]));
        ComboBoxVd[ch] = ListBox(QStringLiteral("ComboBoxVd") + n, PanelVert);
        ComboBoxVd[ch]->setToolTip(QString::fromUtf8(vdHints[ch]));
        ComboBoxPb[ch] = ListBox(QStringLiteral("ComboBoxPb") + n, PanelVert);
        ComboBoxPb[ch]->setToolTip(QString::fromUtf8(pbHints[ch]));
        ShowList(ComboBoxPb[ch], ProbeItems);
        ComboBoxCup[ch] = ListBox(QStringLiteral("ComboBoxCup") + n, PanelVert);
        ComboBoxCup[ch]->setToolTip(QString::fromUtf8(cupHints[ch]));
        ShowList(ComboBoxCup[ch], CouplingItems);
        if (ch == 0) {
            LabelVd->setBuddy(ComboBoxVd[0]);
            LabelPb->setBuddy(ComboBoxPb[0]);
            LabelCup->setBuddy(ComboBoxCup[0]);
        }
        vert->addWidget(SpeedButtonCh[ch], ch + 1, 0);
        vert->addWidget(UpDownCh[ch], ch + 1, 1);
        vert->addWidget(ComboBoxVd[ch], ch + 1, 2);
        vert->addWidget(ComboBoxPb[ch], ch + 1, 3);
        vert->addWidget(ComboBoxCup[ch], ch + 1, 4);
    }
    layout->addWidget(PanelVert);

    // TRIGGER.
    PanelTrig =
        Group(QStringLiteral("TRIGGER"), QStringLiteral("PanelTrig"), QStringLiteral("トリガ設定"), page);
    auto *trig = new QGridLayout(PanelTrig);
    trig->setContentsMargins(4, 4, 4, 4);
    trig->setHorizontalSpacing(3);
    trig->setVerticalSpacing(2);
    ComboBoxTrigSrc = ListBox(QStringLiteral("ComboBoxTrigSrc"), PanelTrig);
    ComboBoxTrigSrc->setToolTip(QStringLiteral("トリガソース設定"));
    ShowList(ComboBoxTrigSrc, TrigSrcItems);
    ComboBoxTrigCup = ListBox(QStringLiteral("ComboBoxTrigCup"), PanelTrig);
    ComboBoxTrigCup->setToolTip(QStringLiteral("トリガ入力結合設定"));
    ComboBoxTrigSp = ListBox(QStringLiteral("ComboBoxTrigSp"), PanelTrig);
    ComboBoxTrigSp->setToolTip(QStringLiteral("トリガスロープ設定"));
    ShowList(ComboBoxTrigSp, TrigSlopeItems);
    UpDownTrigL = Arrows(Qt::Vertical, QStringLiteral("UpDownTrigL"), PanelTrig);
    UpDownTrigL->SetRange(kPositionMin, kPositionMax);
    UpDownTrigL->setToolTip(QStringLiteral("トリガレベル設定 (Shift+Ctrl+↑/↓)"));
    UpDownTrigP = Arrows(Qt::Horizontal, QStringLiteral("UpDownTrigP"), PanelTrig);
    UpDownTrigP->SetRange(0, 1000);
    UpDownTrigP->setToolTip(QStringLiteral("トリガポジション設定 (Shift+Ctrl+←/→)"));
    QLabel *labelSrc = BuddyLabel(QStringLiteral("So&urce"), ComboBoxTrigSrc, PanelTrig);
    QLabel *labelCup = BuddyLabel(QStringLiteral("Coupli&ng"), ComboBoxTrigCup, PanelTrig);
    QLabel *labelSp = BuddyLabel(QStringLiteral("Slop&e"), ComboBoxTrigSp, PanelTrig);
    auto *labelLevel = new QLabel(QStringLiteral("Level"), PanelTrig);
    auto *labelPos = new QLabel(QStringLiteral("Pos"), PanelTrig);
    labelPos->setObjectName(QStringLiteral("LabelTrigP"));
    triggerLabels_ = {labelSrc, labelCup, labelSp, labelLevel, labelPos};
    trig->addWidget(labelSrc, 0, 0);
    trig->addWidget(labelCup, 0, 1);
    trig->addWidget(labelSp, 0, 2);
    trig->addWidget(ComboBoxTrigSrc, 1, 0);
    trig->addWidget(ComboBoxTrigCup, 1, 1);
    trig->addWidget(ComboBoxTrigSp, 1, 2);
    auto *levelRow = new QHBoxLayout;
    levelRow->addWidget(labelLevel);
    levelRow->addWidget(UpDownTrigL);
    levelRow->addSpacing(12);
    levelRow->addWidget(labelPos);
    levelRow->addWidget(UpDownTrigP);
    levelRow->addStretch();
    trig->addLayout(levelRow, 2, 0, 1, 3);

    const auto entryRow = [&](QCheckBox *&check, const QString &checkCaption, const QString &checkName,
                              QLabel *&label, const QString &labelCaption, QLineEdit *&edit,
                              const QString &editName, int maxLength, const QString &initial, QLabel *&unit,
                              const QString &unitName, UpDown *&arrows, const QString &arrowsName,
                              const QString &hint, int row) {
        check = new QCheckBox(checkCaption, PanelTrig);
        check->setObjectName(checkName);
        label = new QLabel(labelCaption, PanelTrig);
        edit = new QLineEdit(initial, PanelTrig);
        edit->setObjectName(editName);
        edit->setMaxLength(maxLength);
        edit->setFixedWidth(64);
        edit->setToolTip(hint);
        unit = new QLabel(QStringLiteral("ns"), PanelTrig);
        unit->setObjectName(unitName);
        unit->setAlignment(Qt::AlignCenter);
        unit->setFixedWidth(22);
        unit->setAutoFillBackground(true);
        unit->setToolTip(hint);
        arrows = Arrows(Qt::Vertical, arrowsName, PanelTrig);
        arrows->SetRange(0, 100);
        arrows->setToolTip(hint);
        auto *line = new QHBoxLayout;
        line->addWidget(check);
        line->addStretch();
        line->addWidget(label);
        line->addWidget(edit);
        line->addWidget(unit);
        line->addWidget(arrows);
        trig->addLayout(line, row, 0, 1, 3);
    };
    entryRow(CheckBoxDelay, QStringLiteral("Del&ay"), QStringLiteral("CheckBoxDelay"), LabelDelay,
             QStringLiteral("Time"), EditDelay, QStringLiteral("EditDelay"), 12, QStringLiteral("0"),
             LabelDelayUt, QStringLiteral("LabelDelayUt"), UpDownDelay, QStringLiteral("UpDownDelay"),
             QStringLiteral("遅延時間設定"), 3);
    CheckBoxDelay->setToolTip(QStringLiteral("トリガ遅延設定"));
    entryRow(CheckBoxPulse, QStringLiteral("&Pulse"), QStringLiteral("CheckBoxPulse"), LabelPulse,
             QStringLiteral("Pulse"), EditPulse, QStringLiteral("EditPulse"), 8, QStringLiteral("10"),
             LabelPulseUt, QStringLiteral("LabelPulseUt"), UpDownPulse, QStringLiteral("UpDownPulse"),
             QStringLiteral("パルス幅設定"), 4);
    CheckBoxPulse->setToolTip(QStringLiteral("パルストリガ設定"));
    RdBtnUnder = new QRadioButton(Text(PulseCondTexts[0]), PanelTrig);
    RdBtnUnder->setObjectName(QStringLiteral("RdBtnUnder"));
    RdBtnAbove = new QRadioButton(Text(PulseCondTexts[1]), PanelTrig);
    RdBtnAbove->setObjectName(QStringLiteral("RdBtnAbove"));
    for (QRadioButton *button : {RdBtnUnder, RdBtnAbove})
        button->setToolTip(QStringLiteral("パルス幅条件設定"));
    auto *condition = new QButtonGroup(PanelTrig);
    condition->addButton(RdBtnUnder);
    condition->addButton(RdBtnAbove);
    auto *conditionRow = new QHBoxLayout;
    conditionRow->addStretch();
    conditionRow->addWidget(RdBtnUnder);
    conditionRow->addWidget(RdBtnAbove);
    trig->addLayout(conditionRow, 5, 0, 1, 3);
    layout->addWidget(PanelTrig);

    // HORIZONTAL.
    PanelHorz =
        Group(QStringLiteral("HORIZONTAL"), QStringLiteral("PanelHorz"), QStringLiteral("水平軸設定"), page);
    auto *horz = new QGridLayout(PanelHorz);
    horz->setContentsMargins(4, 4, 4, 4);
    ComboBoxTd = ListBox(QStringLiteral("ComboBoxTd"), PanelHorz);
    ComboBoxTd->setToolTip(QStringLiteral("水平軸スケール設定"));
    ComboBoxMemSize = ListBox(QStringLiteral("ComboBoxMemSize"), PanelHorz);
    ComboBoxMemSize->setToolTip(QStringLiteral("メモリサイズ設定"));
    LabelMemSize = BuddyLabel(QStringLiteral("&MemorySize"), ComboBoxMemSize, PanelHorz);
    horz->addWidget(BuddyLabel(QStringLiteral("&Time/div"), ComboBoxTd, PanelHorz), 0, 0);
    horz->addWidget(LabelMemSize, 0, 1);
    horz->addWidget(ComboBoxTd, 1, 0);
    horz->addWidget(ComboBoxMemSize, 1, 1);
    layout->addWidget(PanelHorz);
    layout->addStretch();
    return page;
}

QWidget *TFormSub::BuildFunction2() {
    auto *page = new QWidget;
    QVBoxLayout *layout = SheetLayout(page);

    PanelBandWidth = Group(QStringLiteral("BAND WIDTH"), QStringLiteral("PanelBandWidth"),
                           QStringLiteral("周波数帯域設定"), page);
    auto *bandwidth = new QHBoxLayout(PanelBandWidth);
    const char *fullCaptions[] = {"F&ULL", "FU&LL"};
    const char *limitCaptions[] = {"2&0MHz", "20MH&z"};
    const char *fullHints[] = {"CH1周波数帯域FULL設定", "CH2周波数帯域FULL設定"};
    const char *limitHints[] = {"CH1周波数帯域20MHz設定", "CH2周波数帯域20MHz設定"};
    for (int ch = 0; ch < 2; ++ch) {
        const QString n = QString::number(ch + 1);
        auto *group = new QGroupBox(QStringLiteral(" CH") + n + QStringLiteral(" "), PanelBandWidth);
        auto *column = new QVBoxLayout(group);
        RdBtnFull[ch] = new QRadioButton(QString::fromUtf8(fullCaptions[ch]), group);
        RdBtnFull[ch]->setObjectName(QStringLiteral("RdBtnFull") + n);
        RdBtnFull[ch]->setToolTip(QString::fromUtf8(fullHints[ch]));
        RdBtn20MHz[ch] = new QRadioButton(QString::fromUtf8(limitCaptions[ch]), group);
        RdBtn20MHz[ch]->setObjectName(QStringLiteral("RdBtn20MHz") + n);
        RdBtn20MHz[ch]->setToolTip(QString::fromUtf8(limitHints[ch]));
        column->addWidget(RdBtnFull[ch]);
        column->addWidget(RdBtn20MHz[ch]);
        bandwidth->addWidget(group);
    }
    layout->addWidget(PanelBandWidth);

    PanelAcq = Group(QStringLiteral("ACQUIRE"), QStringLiteral("PanelAcq"),
                     QStringLiteral("波形取り込みモード設定"), page);
    auto *acq = new QGridLayout(PanelAcq);
    CheckBoxEqu = new QCheckBox(QStringLiteral("&Equivalence"), PanelAcq);
    CheckBoxEqu->setObjectName(QStringLiteral("CheckBoxEqu"));
    CheckBoxEqu->setToolTip(QStringLiteral("等価サンプリングモード設定"));
    CheckBoxRoll = new QCheckBox(QStringLiteral("&Roll"), PanelAcq);
    CheckBoxRoll->setObjectName(QStringLiteral("CheckBoxRoll"));
    CheckBoxRoll->setToolTip(QStringLiteral("ロールモード設定"));
    ComboBoxWaveForm = ListBox(QStringLiteral("ComboBoxWaveForm"), PanelAcq);
    ComboBoxWaveForm->setToolTip(QStringLiteral("波形表示モード設定"));
    ShowList(ComboBoxWaveForm, WaveFormItems);
    ComboBoxNumber = ListBox(QStringLiteral("ComboBoxNumber"), PanelAcq);
    ComboBoxNumber->setToolTip(QStringLiteral("波形取り込み回数設定"));
    LabelNumber = BuddyLabel(QStringLiteral("&Number"), ComboBoxNumber, PanelAcq);
    acq->addWidget(CheckBoxEqu, 0, 0, 1, 2);
    acq->addWidget(CheckBoxRoll, 1, 0, 1, 2);
    acq->addWidget(BuddyLabel(QStringLiteral("&WaveForm"), ComboBoxWaveForm, PanelAcq), 2, 0);
    acq->addWidget(LabelNumber, 2, 1);
    acq->addWidget(ComboBoxWaveForm, 3, 0);
    acq->addWidget(ComboBoxNumber, 3, 1);
    layout->addWidget(PanelAcq);
    layout->addStretch();
    return page;
}

QWidget *TFormSub::BuildInfoColumn() {
    PanelSetInfo = new QWidget(this);
    PanelSetInfo->setObjectName(QStringLiteral("PanelSetInfo"));
    PanelSetInfo->setFixedWidth(118);
    auto *column = new QVBoxLayout(PanelSetInfo);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(3);
    const auto panel = [&](const QString &caption, const QString &valueName, QWidget **panelOut = nullptr) {
        auto *frame = new QFrame(PanelSetInfo);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *rows = new QVBoxLayout(frame);
        rows->setContentsMargins(2, 1, 2, 1);
        rows->setSpacing(0);
        auto *captionLabel = new QLabel(caption, frame);
        QFont italic = captionLabel->font();
        italic.setItalic(true);
        captionLabel->setFont(italic);
        auto *value = new QLabel(frame);
        value->setObjectName(valueName);
        rows->addWidget(captionLabel);
        rows->addWidget(value);
        column->addWidget(frame);
        if (panelOut)
            *panelOut = frame;
        return value;
    };
    LabelSISmpTm = panel(QStringLiteral(" SamplingTime"), QStringLiteral("LabelSISmpTm"));
    LabelSIEqu = panel(QStringLiteral(" Equivalence"), QStringLiteral("LabelSIEqu"));
    LabelSIRoll = panel(QStringLiteral(" Roll"), QStringLiteral("LabelSIRoll"));
    LabelSIWf = panel(QStringLiteral(" WaveForm"), QStringLiteral("LabelSIWf"));
    LabelSITrigL = panel(QStringLiteral(" TrigLevel"), QStringLiteral("LabelSITrigL"), &PanelSITrigL);
    LabelSITrigP = panel(QStringLiteral(" TrigPos"), QStringLiteral("LabelSITrigP"), &PanelSITrigP);
    LabelSIBw12 = panel(QStringLiteral(" CH1"), QStringLiteral("LabelSIBw12"));
    LabelSIBw22 = panel(QStringLiteral(" CH2"), QStringLiteral("LabelSIBw22"));
    column->addStretch();
    return PanelSetInfo;
}

void TFormSub::BuildMenus() {
    QMenuBar *bar = menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    M_Exit = file->addAction(QStringLiteral("終了(&X)"));
    connect(M_Exit, &QAction::triggered, this, &QWidget::close);

    QMenu *run = bar->addMenu(QStringLiteral("実行(&X)"));
    run->addAction(A_Auto);
    run->addAction(A_Stop);
    run->addSeparator();
    run->addAction(A_Single);
    run->addAction(A_Normal);

    QMenu *settings = bar->addMenu(QStringLiteral("設定(&S)"));
    for (int ch = 0; ch < 2; ++ch) {
        QMenu *channel = settings->addMenu(ch == 0 ? QStringLiteral("CH&1") : QStringLiteral("CH&2"));
        M_Vd[ch] = MakeRadioMenu(channel, QStringLiteral("Volt/&div"), Captions(VdivLists[1]));
        M_Pb[ch] = MakeRadioMenu(channel, QStringLiteral("Pro&be"),
                                 {QStringLiteral("x&1"), QStringLiteral("x1&0"), QStringLiteral("&x100"),
                                  QStringLiteral("&x1000")});
        M_Pb[ch].items[3]->setVisible(false);
        M_Cup[ch] = MakeRadioMenu(channel, QStringLiteral("&Coupling"),
                                  {QStringLiteral("&DC"), QStringLiteral("&AC"), QStringLiteral("&GND")});
    }
    settings->addSeparator();
    QMenu *trigger = settings->addMenu(QStringLiteral("&TRIGGER"));
    M_TrigSrc = MakeRadioMenu(trigger, QStringLiteral("So&urce"),
                              {QStringLiteral("CH&1"), QStringLiteral("CH&2"), QStringLiteral("&EXT")});
    M_TrigCup = MakeRadioMenu(trigger, QStringLiteral("Coupli&ng"),
                              {QStringLiteral("&DC"), QStringLiteral("&LFrej"), QStringLiteral("&HFrej")});
    M_TrigSp =
        MakeRadioMenu(trigger, QStringLiteral("Slop&e"), {QStringLiteral("↑(&U)"), QStringLiteral("↓(&D)")});
    M_TrigDelay = CheckItem(trigger, QStringLiteral("Del&ay"));
    M_TrigPulse = CheckItem(trigger, QStringLiteral("&Pulse"));
    QMenu *horizontal = settings->addMenu(QStringLiteral("&HORIZONTAL"));
    M_Td = MakeRadioMenu(horizontal, QStringLiteral("&Time/div"), Captions(TdivLists[2]));
    M_MemSize = MakeRadioMenu(
        horizontal, QStringLiteral("&MemorySize"),
        {QStringLiteral("1&0kPoint"), QStringLiteral("100&kPoint"), QStringLiteral("1&MPoint")});
    settings->addSeparator();
    QMenu *bandwidth = settings->addMenu(QStringLiteral("&BAND WIDTH"));
    M_Bw[0] =
        MakeRadioMenu(bandwidth, QStringLiteral("CH&1"), {QStringLiteral("F&ULL"), QStringLiteral("2&0MHz")});
    M_Bw[1] =
        MakeRadioMenu(bandwidth, QStringLiteral("CH&2"), {QStringLiteral("FU&LL"), QStringLiteral("20MH&z")});
    QMenu *acquire = settings->addMenu(QStringLiteral("&ACQUIRE"));
    M_Equ = CheckItem(acquire, QStringLiteral("&Equivalence"));
    M_Roll = CheckItem(acquire, QStringLiteral("&Roll"));
    M_WaveForm =
        MakeRadioMenu(acquire, QStringLiteral("&WaveForm"),
                      {QStringLiteral("&Sample"), QStringLiteral("&Average"), QStringLiteral("&Envelope")});
    M_Number = MakeRadioMenu(acquire, QStringLiteral("&Number"), Captions(NumberLists[2]));
    M_Number.items.front()->setVisible(false); // "1" is never offered
    M_Number.items.back()->setVisible(false);  // nor "∞"

    QMenu *view = bar->addMenu(QStringLiteral("表示(&V)"));
    M_Ch1 = CheckItem(view, QStringLiteral("CH&1"), Qt::CTRL | Qt::Key_1);
    M_Ch2 = CheckItem(view, QStringLiteral("CH&2"), Qt::CTRL | Qt::Key_2);
    view->addSeparator();
    view->addAction(A_Scale);
    view->addAction(A_Grid);
    view->addSeparator();
    view->addAction(A_XY);
    view->addSeparator();
    M_Hint = CheckItem(view, QStringLiteral("ヘルプヒント(&H)"), Qt::CTRL | Qt::Key_H);
}

} // namespace lumetrace
