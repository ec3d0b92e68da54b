/*
 * Builds the menu bar, reports the user's choices to the panel host and shows the settings model
 * in the items. A chosen item goes through Send or SendButtonItems to UserChanged as a handler, a
 * channel and a value; Mirror carries the model back into check marks, captions and visibility,
 * and ends with MirrorEnables. The two directions do not loop, because the items report on
 * triggered, which setChecked does not emit. In a radio menu an item's position, its tag and its
 * data are the same number, and it equals the model's index except for Number, which is shifted by
 * one.
 */
#include "window/MainMenu.h"

#include "window/ActionList.h"
#include "window/Function3Sheet.h"
#include "window/PanelParts.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace lumetrace {

using namespace acquisition;

// Gives null for a tag outside the menu. Check relies on this, but callers that use the result
// directly must pass a tag the menu is known to have.
QAction *RadioMenu::Item(int tag) const {
    return tag >= 0 && tag < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(tag)] : nullptr;
}

// The group is exclusive, so checking one item clears the previous one. A tag outside the menu
// changes nothing and the old mark stays.
void RadioMenu::Check(int tag) const {
    if (QAction *item = Item(tag))
        item->setChecked(true);
}

// Only the items are greyed; the submenu itself can still be opened to read the current choice.
void RadioMenu::SetEnabled(bool enabled) const {
    for (QAction *item : items)
        item->setEnabled(enabled);
}

namespace {

// Radio items named `prefix` + their suffix ("M_Cup1_" + "DC"), with their tag in their data.
RadioMenu MakeRadioMenu(QMenu *parent, const QString &title, const QString &name, const QStringList &captions,
                        const QStringList &suffixes) {
    // The struct is returned by value and holds plain pointers. The submenu belongs to the parent
    // menu and the group to the submenu, so Qt deletes them together with the menu bar.
    RadioMenu radio;
    radio.menu = parent->addMenu(title);
    radio.menu->setObjectName(name);
    radio.group = new QActionGroup(radio.menu);
    radio.group->setExclusive(true);
    // suffixes is read at each caption's index, so it must be at least as long as captions.
    for (int tag = 0; tag < captions.size(); ++tag) {
        QAction *item = radio.menu->addAction(captions[tag]);
        item->setObjectName(name + QLatin1Char('_') + suffixes[tag]);
        item->setCheckable(true);
        // The connected slots read the value to report from this data, while Check finds the item
        // by position. Items must therefore never be reordered or left out; an unwanted one is
        // hidden instead.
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

// Item suffixes that are the tags themselves (the items take their captions from a list).
QStringList Tags(int count) {
    // Tags(3) gives "0", "1", "2".
    QStringList tags;
    for (int tag = 0; tag < count; ++tag)
        tags.append(QString::number(tag));
    return tags;
}

// With the default empty key sequence the item has no shortcut.
QAction *CheckItem(QMenu *menu, const QString &caption, const QString &name,
                   const QKeySequence &shortcut = {}) {
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    item->setCheckable(true);
    item->setShortcut(shortcut);
    return item;
}

} // namespace

// The menu is a child of the window and keeps a reference to the host, which must outlive it. The
// actions from ActionList must already exist; they are only placed in the menus here, and this
// class neither connects them nor mirrors their state.
MainMenu::MainMenu(PanelHost &host, const ActionList &actions, QMainWindow *window)
    : QObject(window), host_(host) {
    QMenuBar *bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(actions.A_Open);
    file->addAction(actions.A_Save);
    file->addSeparator();
    M_Exit = file->addAction(QStringLiteral("終了(&X)"));
    M_Exit->setObjectName(QStringLiteral("M_Exit"));
    // Goes through the window's close, so its close event still runs and can refuse.
    connect(M_Exit, &QAction::triggered, window, &QWidget::close);

    QMenu *run = bar->addMenu(QStringLiteral("実行(&X)"));
    run->addAction(actions.A_Auto);
    run->addAction(actions.A_Stop);
    run->addSeparator();
    run->addAction(actions.A_Single);
    run->addAction(actions.A_Normal);

    BuildSettingsMenu(bar->addMenu(QStringLiteral("設定(&S)")));

    QMenu *view = bar->addMenu(QStringLiteral("表示(&V)"));
    M_Ch1 = CheckItem(view, QStringLiteral("CH&1"), QStringLiteral("M_Ch1"), Qt::CTRL | Qt::Key_1);
    M_Ch2 = CheckItem(view, QStringLiteral("CH&2"), QStringLiteral("M_Ch2"), Qt::CTRL | Qt::Key_2);
    view->addSeparator();
    view->addAction(actions.A_Scale);
    view->addAction(actions.A_Grid);
    M_Dt = CheckItem(view, QStringLiteral("Δ&T カーソル"), QStringLiteral("M_Dt"), Qt::SHIFT | Qt::Key_T);
    M_Dv = CheckItem(view, QStringLiteral("Δ&V カーソル"), QStringLiteral("M_Dv"), Qt::SHIFT | Qt::Key_V);
    view->addSeparator();
    view->addAction(actions.A_XY);
    view->addSeparator();
    M_Math = CheckItem(view, QStringLiteral("M&ATH"), QStringLiteral("M_Math"), Qt::CTRL | Qt::Key_A);
    view->addAction(actions.A_Fft);
    view->addSeparator();
    M_Hint =
        CheckItem(view, QStringLiteral("ヘルプヒント(&H)"), QStringLiteral("M_Hint"), Qt::CTRL | Qt::Key_H);
    // On until the stored parameters say otherwise.
    M_Hint->setChecked(true);

    QMenu *options = bar->addMenu(QStringLiteral("オプション(&O)"));
    options->addAction(actions.A_Setup);

    QMenu *help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    M_Help = help->addAction(QStringLiteral("ユーザーズマニュアル(&PDF)"));
    M_Help->setObjectName(QStringLiteral("M_Help"));
    M_Help->setShortcut(Qt::Key_F1);
    help->addSeparator();
    M_Version = help->addAction(QStringLiteral("バージョン情報(&V)..."));
    M_Version->setObjectName(QStringLiteral("M_Version"));
    // The channel sent is counted from 0, although the captions count from 1.
    Send(M_Ch1, Handler::ChannelShown, 0);
    Send(M_Ch2, Handler::ChannelShown, 1);
    Send(M_Math, Handler::MathShown);
    Send(M_Dt, Handler::DtShown);
    Send(M_Dv, Handler::DvShown);
}

void MainMenu::BuildSettingsMenu(QMenu *settings) {
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const QString n = QString::number(ch + 1);
        QMenu *channel = settings->addMenu(ch == 0 ? QStringLiteral("CH&1") : QStringLiteral("CH&2"));
        // This list fixes the number of items and their first captions. Mirror later overwrites
        // the captions with the list of the chosen probe, so the object names use the tag instead
        // of the text.
        const QStringList vdiv = Captions(VdivLists[1]);
        M_Vd[c] = MakeRadioMenu(channel, QStringLiteral("Volt/&div"), QStringLiteral("M_Vd") + n, vdiv,
                                Tags(static_cast<int>(vdiv.size())));
        M_Pb[c] = MakeRadioMenu(
            channel, QStringLiteral("Pro&be"), QStringLiteral("M_Pb") + n,
            {QStringLiteral("x&1"), QStringLiteral("x1&0"), QStringLiteral("&x100"),
             QStringLiteral("&x1000")},
            {QStringLiteral("x1"), QStringLiteral("x10"), QStringLiteral("x100"), QStringLiteral("x1000")});
        // The item is hidden rather than dropped, so the menu keeps its four positions.
        M_Pb[c].items[3]->setVisible(false); // there is no x1000 list
        M_Cup[c] = MakeRadioMenu(channel, QStringLiteral("&Coupling"), QStringLiteral("M_Cup") + n,
                                 {QStringLiteral("&DC"), QStringLiteral("&AC"), QStringLiteral("&GND")},
                                 {QStringLiteral("DC"), QStringLiteral("AC"), QStringLiteral("GND")});
        Send(M_Vd[c], Handler::VoltDiv, ch);
        Send(M_Pb[c], Handler::Probe, ch);
        Send(M_Cup[c], Handler::Coupling, ch);
    }
    settings->addSeparator();

    QMenu *trigger = settings->addMenu(QStringLiteral("&TRIGGER"));
    M_TrigSrc = MakeRadioMenu(trigger, QStringLiteral("So&urce"), QStringLiteral("M_TSrc"),
                              {QStringLiteral("CH&1"), QStringLiteral("CH&2"), QStringLiteral("&EXT")},
                              {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ext")});
    M_TrigCup = MakeRadioMenu(trigger, QStringLiteral("Coupli&ng"), QStringLiteral("M_TCup"),
                              {QStringLiteral("&DC"), QStringLiteral("&LFrej"), QStringLiteral("&HFrej")},
                              {QStringLiteral("DC"), QStringLiteral("LF"), QStringLiteral("HF")});
    M_TrigSp = MakeRadioMenu(trigger, QStringLiteral("Slop&e"), QStringLiteral("M_TSp"),
                             {QStringLiteral("↑(&U)"), QStringLiteral("↓(&D)")},
                             {QStringLiteral("Up"), QStringLiteral("Down")});
    M_TrigDelay = CheckItem(trigger, QStringLiteral("Del&ay"), QStringLiteral("M_TrigDelay"));
    M_TrigPulse = CheckItem(trigger, QStringLiteral("&Pulse"), QStringLiteral("M_TrigPulse"));
    Send(M_TrigSrc, Handler::TrigSource);
    Send(M_TrigCup, Handler::TrigCoupling);
    Send(M_TrigSp, Handler::TrigSlope);
    Send(M_TrigDelay, Handler::DelayOn);
    Send(M_TrigPulse, Handler::PulseOn);

    QMenu *horizontal = settings->addMenu(QStringLiteral("&HORIZONTAL"));
    // This list decides how many time/div items exist. Mirror only hides the items past the end of
    // the current list and never renames them, so any shorter list has to match the beginning of
    // this one.
    const QStringList tdiv = Captions(TdivLists[2]);
    M_Td = MakeRadioMenu(horizontal, QStringLiteral("&Time/div"), QStringLiteral("M_Td"), tdiv, tdiv);
    M_MemSize =
        MakeRadioMenu(horizontal, QStringLiteral("&MemorySize"), QStringLiteral("M_MS"),
                      {QStringLiteral("1&0kPoint"), QStringLiteral("100&kPoint"), QStringLiteral("1&MPoint")},
                      {QStringLiteral("10k"), QStringLiteral("100k"), QStringLiteral("1M")});
    Send(M_Td, Handler::Timebase);
    Send(M_MemSize, Handler::MemSize);
    settings->addSeparator();

    QMenu *bandwidth = settings->addMenu(QStringLiteral("&BAND WIDTH"));
    M_Bw[0] = MakeRadioMenu(bandwidth, QStringLiteral("CH&1"), QStringLiteral("M_Bw1"),
                            {QStringLiteral("F&ULL"), QStringLiteral("2&0MHz")},
                            {QStringLiteral("Full"), QStringLiteral("20M")});
    M_Bw[1] = MakeRadioMenu(bandwidth, QStringLiteral("CH&2"), QStringLiteral("M_Bw2"),
                            {QStringLiteral("FU&LL"), QStringLiteral("20MH&z")},
                            {QStringLiteral("Full"), QStringLiteral("20M")});
    // These settings use SendButtonItems because they also exist as radio buttons on a tab sheet,
    // where the keyboard focus may have to follow the choice.
    for (int ch = 0; ch < 2; ++ch)
        SendButtonItems(M_Bw[static_cast<std::size_t>(ch)], Handler::Bandwidth, ch);

    QMenu *acquire = settings->addMenu(QStringLiteral("&ACQUIRE"));
    M_Equ = CheckItem(acquire, QStringLiteral("&Equivalence"), QStringLiteral("M_Equ"));
    M_Roll = CheckItem(acquire, QStringLiteral("&Roll"), QStringLiteral("M_Roll"));
    M_WaveForm =
        MakeRadioMenu(acquire, QStringLiteral("&WaveForm"), QStringLiteral("M_WF"),
                      {QStringLiteral("&Sample"), QStringLiteral("&Average"), QStringLiteral("&Envelope")},
                      {QStringLiteral("Smp"), QStringLiteral("Ave"), QStringLiteral("Env")});
    QStringList numbers = Captions(NumberLists[2]);
    QStringList numberNames = numbers;
    // Only the object name changes; the caption keeps the infinity sign. The call needs a list
    // that is not empty.
    numberNames.back() = QStringLiteral("inft");
    M_Number =
        MakeRadioMenu(acquire, QStringLiteral("&Number"), QStringLiteral("M_Num"), numbers, numberNames);
    M_Number.items.front()->setVisible(false); // "1" is never offered
    M_Number.items.back()->setVisible(false);  // nor "∞"
    Send(M_Equ, Handler::Equivalence);
    Send(M_Roll, Handler::Roll);
    Send(M_WaveForm, Handler::WaveForm);
    // The menu's first Number item "1" is not in the list.
    Send(M_Number, Handler::Number, 0, 1);

    QMenu *math = settings->addMenu(QStringLiteral("&MATHEMATICS"));
    QStringList mathScales = Captions(MathScaleItems);
    // These three follow the offered scales, so with n entries in MathScaleItems they get the tags
    // n to n + 2. The loop below hides them, and Mirror never changes the visibility of this menu,
    // so they stay hidden.
    mathScales << QStringLiteral("500V") << QStringLiteral("1KV") << QStringLiteral("2KV");
    M_ScaleMath =
        MakeRadioMenu(math, QStringLiteral("S&cale"), QStringLiteral("M_Math"), mathScales, mathScales);
    for (std::size_t tag = MathScaleItems.size(); tag < M_ScaleMath.items.size(); ++tag)
        M_ScaleMath.items[tag]->setVisible(false); // beyond the list
    math->addSeparator();
    const QStringList channels{QStringLiteral("CH&1"), QStringLiteral("CH&2")};
    const QStringList channelNames{QStringLiteral("1"), QStringLiteral("2")};
    M_Math1 = MakeRadioMenu(math, QStringLiteral("&1st"), QStringLiteral("M_Math1"), channels, channelNames);
    M_Math2 = MakeRadioMenu(math, QStringLiteral("&2nd"), QStringLiteral("M_Math2"), channels, channelNames);
    M_Ope = MakeRadioMenu(
        math, QStringLiteral("Oper&ator"), QStringLiteral("M_Ope"),
        {QStringLiteral("＋"), QStringLiteral("－"), QStringLiteral("×"), QStringLiteral("÷")},
        {QStringLiteral("Add"), QStringLiteral("Sub"), QStringLiteral("Mul"), QStringLiteral("Div")});
    Send(M_ScaleMath, Handler::MathScale);
    SendButtonItems(M_Math1, Handler::MathOperand1);
    SendButtonItems(M_Math2, Handler::MathOperand2);
    SendButtonItems(M_Ope, Handler::MathOperator);
    settings->addSeparator();

    QMenu *fft = settings->addMenu(QStringLiteral("&FFT"));
    // The numbers are placeholder captions that ShowListItems replaces on each Mirror. The counts
    // 20 and 19 are upper limits: an entry of a longer list would get no item.
    M_FVs = MakeRadioMenu(fft, QStringLiteral("VS&cale"), QStringLiteral("M_FVs"), Tags(20), Tags(20));
    M_FHs = MakeRadioMenu(fft, QStringLiteral("HSc&ale"), QStringLiteral("M_FHs"), Tags(19), Tags(19));
    M_FSrc = MakeRadioMenu(fft, QStringLiteral("&Source"), QStringLiteral("M_FSrc"), channels,
                           {QStringLiteral("Ch1"), QStringLiteral("Ch2")});
    M_FVst = MakeRadioMenu(fft, QStringLiteral("&VScale Type"), QStringLiteral("M_FVst"),
                           {QStringLiteral("lin&ear RMS"), QStringLiteral("&dBV RMS")},
                           {QStringLiteral("V"), QStringLiteral("dBV")});
    M_FWnd = MakeRadioMenu(
        fft, QStringLiteral("&Window"), QStringLiteral("M_FWnd"),
        {QStringLiteral("&Rectangular"), QStringLiteral("Ha&mming"), QStringLiteral("Ha&nning"),
         QStringLiteral("&Blackman-Harris")},
        {QStringLiteral("Rc"), QStringLiteral("Hm"), QStringLiteral("Hn"), QStringLiteral("Bh")});
    Send(M_FVs, Handler::FftVScale);
    Send(M_FHs, Handler::FftHScale);
    SendButtonItems(M_FSrc, Handler::FftSource);
    SendButtonItems(M_FVst, Handler::FftVsType);
    SendButtonItems(M_FWnd, Handler::FftWindow);
}

// For radio items that have a matching button on a tab sheet. The host is told first and the
// signal follows, so a listener that looks for the checked button runs after the change has been
// handed over.
void MainMenu::SendButtonItems(const RadioMenu &menu, Handler handler, int channel) {
    // The group also emits triggered when the item already checked is chosen again, so the host
    // can receive a change that carries the current value.
    connect(menu.group, &QActionGroup::triggered, this, [this, handler, channel](QAction *item) {
        const UserChange change{handler, channel, item->data().toInt()};
        host_.UserChanged(change);
        emit ButtonItemChosen(change);
    });
}

// tagOffset is subtracted from the item's tag to get the value sent; it is not zero only where the
// menu has items in front of the model's list.
void MainMenu::Send(const RadioMenu &menu, Handler handler, int channel, int tagOffset) {
    connect(menu.group, &QActionGroup::triggered, this, [this, handler, channel, tagOffset](QAction *item) {
        host_.UserChanged({handler, channel, item->data().toInt() - tagOffset});
    });
}

void MainMenu::Send(QAction *item, Handler handler, int channel) {
    // Qt toggles a checkable item before it emits triggered, so checked is already the new state,
    // sent as 1 or 0. If the model does not take the change, the next Mirror sets the mark back.
    connect(item, &QAction::triggered, this, [this, handler, channel](bool checked) {
        host_.UserChanged({handler, channel, checked ? 1 : 0});
    });
}

// The two cursor items are not covered by Mirror, so this has to be called separately when the
// cursors change.
void MainMenu::MirrorCursors(bool showDt, bool showDv) {
    M_Dt->setChecked(showDt);
    M_Dv->setChecked(showDv);
}

// The menu item itself holds this state; Mirror does not touch it.
bool MainMenu::HintsOn() const {
    return M_Hint->isChecked();
}

// Can be repeated at any time, since it only reads the model. An index outside its menu is ignored
// by Check, which leaves the earlier mark standing.
void MainMenu::Mirror(const ScopeSettings &settings, const ControlEnables &enables) {
    const SettingsValues &v = settings.Values();
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        // The volts/div items take the texts of the list the probe selects.
        const TextList vdiv = settings.VdivList(ch);
        // Stops at the shorter of menu and list. Only captions change here, so an item beyond the
        // list would keep its old text and stay visible.
        for (std::size_t i = 0; i < M_Vd[c].items.size() && i < vdiv.size(); ++i)
            M_Vd[c].items[i]->setText(Text(vdiv[i]));
        M_Vd[c].Check(v.vdivIndex[c]);
        M_Pb[c].Check(v.probeIndex[c]);
        M_Cup[c].Check(v.couplingSel[c]);
        (ch == 0 ? M_Ch1 : M_Ch2)->setChecked(v.showCh[c]);
        M_Bw[c].Check(v.bandwidth[c]);
    }

    M_TrigSrc.Check(v.trigSource);
    // The EXT input offers DC coupling only.
    for (int i = 1; i < 3; ++i)
        M_TrigCup.Item(i)->setVisible(v.trigSource != kTrigSourceExt);
    // On EXT the DC item is checked whatever the stored coupling is, and the stored index is not
    // altered. With trigCupIndex 2 the menu shows DC on EXT and HFrej again once CH1 or CH2 is the
    // source.
    M_TrigCup.Check(v.trigSource == kTrigSourceExt ? 0 : v.trigCupIndex);
    M_TrigSp.Check(v.trigSlope);
    M_TrigDelay->setChecked(v.delayOn);
    M_TrigPulse->setChecked(v.pulseOn);

    const TextList tdiv = settings.TdivList();
    // Captions are left alone: the items were built from a fixed list, and only the first
    // tdiv.size() of them are shown.
    for (std::size_t i = 0; i < M_Td.items.size(); ++i)
        M_Td.items[i]->setVisible(i < tdiv.size());
    M_Td.Check(v.timebaseIndex);
    // Whether the 1M item is visible depends on the memory size list; whether it can be chosen is
    // decided separately in MirrorEnables.
    M_MemSize.Item(kMemSize1M)->setVisible(v.memSizeListIndex == 1);
    M_MemSize.Check(v.memSizeIndex);

    M_Equ->setChecked(v.equChecked);
    M_Roll->setChecked(v.rollChecked);
    M_WaveForm.Check(v.waveFormMode);
    const TextList numbers = settings.NumberList();
    // Menu tag t stands for list item t - 1; "1" and "∞" are never offered.
    for (std::size_t tag = 0; tag < M_Number.items.size(); ++tag)
        M_Number.items[tag]->setVisible(tag >= 1 && tag - 1 < numbers.size());
    // numberIndex 0 checks tag 1, the first item that can be offered; this is the reverse of the
    // offset given to Send.
    M_Number.Check(v.numberIndex + 1);

    M_Math->setChecked(v.showMath);
    M_ScaleMath.Check(v.mathScaleIndex);
    M_Math1.Check(v.mathOperand1);
    M_Math2.Check(v.mathOperand2);
    M_Ope.Check(v.mathOperator);
    // The vertical-scale items take the captions of the type's list; items beyond it are hidden.
    const auto type = static_cast<std::size_t>(v.fftVsType);
    ShowListItems(M_FVs, FftVScaleLists[type]);
    // The model keeps one scale index for each vertical type, so switching the type brings back
    // the scale last used with it. The index counts within the list just shown.
    M_FVs.Check(v.fftVScaleByType[type]);
    // The spans depend on the memory size and the sample interval, so the captions are renewed
    // each time and not only when the spectrum settings change.
    ShowListItems(M_FHs, FftSpanItems(v));
    M_FHs.Check(v.fftHScaleIndex);
    M_FSrc.Check(v.fftSource);
    M_FVst.Check(v.fftVsType);
    M_FWnd.Check(v.fftWindow);
    // Runs on each Mirror, so callers need no second call for the enabled states.
    MirrorEnables(settings, enables);
}

// Sets only what can be used and leaves marks, captions and visibility alone, so it can run by
// itself when just the enabled states have changed.
void MainMenu::MirrorEnables(const ScopeSettings &settings, const ControlEnables &enables) {
    const SettingsValues &v = settings.Values();
    for (std::size_t c = 0; c < 2; ++c) {
        // A hidden channel greys its own volts/div, probe and coupling items. The item that shows
        // the channel stays enabled, so it can be switched on again.
        M_Vd[c].SetEnabled(v.showCh[c]);
        M_Pb[c].SetEnabled(v.showCh[c]);
        M_Cup[c].SetEnabled(v.showCh[c]);
    }
    M_TrigSrc.SetEnabled(enables.trigger);
    M_TrigCup.SetEnabled(enables.trigger);
    M_TrigSp.SetEnabled(enables.trigger);
    M_TrigDelay->setEnabled(enables.trigger);
    // Pulse has a flag of its own, while delay follows the trigger controls.
    M_TrigPulse->setEnabled(enables.pulse);
    M_MemSize.SetEnabled(enables.stopped);
    // Must come after the line above, which enables or disables all sizes alike; in the other
    // order the 1M item would become usable even when it is not offered.
    M_MemSize.Item(kMemSize1M)->setEnabled(enables.stopped && enables.oneMegOffered);
    M_Number.SetEnabled(settings.NumberEnabled());

    // The math items work while the math trace is shown and the spectrum is off; the FFT items
    // while the spectrum is shown.
    const bool math = v.showMath && !v.showFft;
    for (const RadioMenu *menu : {&M_ScaleMath, &M_Math1, &M_Math2, &M_Ope})
        menu->SetEnabled(math);
    // Depends on the spectrum alone: if it also required the math trace to be shown, the trace
    // could not be switched on from here.
    M_Math->setEnabled(!v.showFft);
    for (const RadioMenu *menu : {&M_FVs, &M_FHs, &M_FSrc, &M_FVst, &M_FWnd})
        menu->SetEnabled(v.showFft);
}

// Fits a menu with a fixed number of items to a list of varying length. With 20 items and a list
// of 8, the first 8 are renamed and shown and the other 12 hidden, keeping their old captions
// until a longer list needs them.
void MainMenu::ShowListItems(const RadioMenu &menu, TextList list) {
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const bool used = i < list.size();
        if (used)
            menu.items[i]->setText(Text(list[i]));
        menu.items[i]->setVisible(used);
    }
}

} // namespace lumetrace
