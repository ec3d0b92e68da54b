/*
 * Builds a fixed-width column of framed panels and shows text that callers have already formatted.
 * The constructor creates every panel and label, measures the widest cursor readout to fix the
 * width, then hides the time and math panels until a caller shows them. Mirror copies bandwidth
 * and waveform mode from the settings model, while the setters take finished strings. Cursor
 * readouts pass through ShowNow, which repaints at once; the plain setters wait for the normal
 * paint cycle. Visibility and text are separate for the trace and trigger panels, so a hidden
 * panel can be filled in advance.
 */
#include "window/InfoColumn.h"

#include "window/PanelParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace lumetrace {

using namespace acquisition;

namespace {

// The readouts keep their lines apart with CR LF; a label breaks at the LF alone. The label is
// repainted at once, so a readout follows a drag without waiting for the next paint cycle.
void ShowNow(QLabel *label, const QString &text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The comparison uses the converted text, because that is what the label holds; comparing the
    // CR LF form would never match a readout of several lines and would repaint it on each call.
    if (label->text() == shown)
        return;
    label->setText(shown);
    // A label that is hidden, or whose panel is hidden, only stores the text and paints it when it
    // is next shown.
    if (label->isVisible())
        label->repaint();
}

// A readout below a panel's caption: the captions of its lines beside their values.
void ReadoutRows(QWidget *panel, const QString &captionsName, const QString &valuesName, QLabel **captions,
                 QLabel **values) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    *captions = new QLabel(panel);
    (*captions)->setObjectName(captionsName);
    *values = new QLabel(panel);
    (*values)->setObjectName(valuesName);
    row->addWidget(*captions);
    row->addWidget(*values, 1);
    // The cast holds only for panels made by the constructor's lambda, which gives each frame a
    // QVBoxLayout. The row is added below whatever the panel already has, so the bandwidth or math
    // operation stays above the cursor lines.
    static_cast<QVBoxLayout *>(panel->layout())->addLayout(row);
}

} // namespace

InfoColumn::InfoColumn(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PanelSetInfo"));
    // The column's font is the front panel's: with the cursor readouts every panel is shown, and
    // the column must still fit beside the smallest waveform area.
    QFont font = this->font();
    // Set before the labels exist, so the italic caption fonts, which are copied from a label,
    // start from this size.
    font.setPixelSize(11);
    setFont(font);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    // A panel: its italic caption, and below it a value label when valueName is given.
    struct Panel {
        QFrame *frame;
        QLabel *caption;
        QLabel *value;
    };
    // Panels stack from top to bottom in the order of these calls. Without a valueName the
    // returned value is null, as for the time panel, whose labels come from ReadoutRows instead.
    const auto panel = [&](const QString &caption, const QString &panelName, const QString &valueName = {}) {
        auto *frame = new QFrame(this);
        frame->setObjectName(panelName);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *rows = new QVBoxLayout(frame);
        rows->setContentsMargins(2, 0, 2, 0);
        rows->setSpacing(0);
        auto *captionLabel = new QLabel(caption, frame);
        QFont italic = captionLabel->font();
        italic.setItalic(true);
        captionLabel->setFont(italic);
        rows->addWidget(captionLabel);
        QLabel *value = nullptr;
        if (!valueName.isEmpty()) {
            value = new QLabel(frame);
            value->setObjectName(valueName);
            rows->addWidget(value);
        }
        column->addWidget(frame);
        return Panel{frame, captionLabel, value};
    };
    LabelSISmpTm =
        panel(QStringLiteral(" SamplingTime"), QStringLiteral("PanelSISmpTm"), QStringLiteral("LabelSISmpTm"))
            .value;
    LabelSIEqu =
        panel(QStringLiteral(" Equivalence"), QStringLiteral("PanelSIEqu"), QStringLiteral("LabelSIEqu"))
            .value;
    LabelSIRoll =
        panel(QStringLiteral(" Roll"), QStringLiteral("PanelSIRoll"), QStringLiteral("LabelSIRoll")).value;
    LabelSIWf =
        panel(QStringLiteral(" WaveForm"), QStringLiteral("PanelSIWf"), QStringLiteral("LabelSIWf")).value;
    const Panel trigLevel =
        panel(QStringLiteral(" TrigLevel"), QStringLiteral("PanelSITrigL"), QStringLiteral("LabelSITrigL"));
    PanelSITrigL = trigLevel.frame;
    LabelSITrigL = trigLevel.value;
    const Panel trigPos =
        panel(QStringLiteral(" TrigPos"), QStringLiteral("PanelSITrigP"), QStringLiteral("LabelSITrigP"));
    PanelSITrigP = trigPos.frame;
    LabelSITrigP = trigPos.value;

    // The cursor measurements.
    const Panel time = panel(QStringLiteral(" Time"), QStringLiteral("PanelSIDt"));
    PanelSIDt = time.frame;
    LblSIDt = time.caption;
    LblSIDt->setObjectName(QStringLiteral("LblSIDt"));
    ReadoutRows(PanelSIDt, QStringLiteral("LabelSIDt1"), QStringLiteral("LabelSIDt2"), &LabelSIDt1,
                &LabelSIDt2);
    // For c = 0, n is "1" and the names become PanelSICh1, LabelSIBw12 for the bandwidth, and
    // LabelSICh11 and LabelSICh12 for the cursor captions and values.
    for (std::size_t c = 0; c < 2; ++c) {
        const QString n = QString::number(c + 1);
        const Panel trace = panel(QStringLiteral(" CH") + n, QStringLiteral("PanelSICh") + n,
                                  QStringLiteral("LabelSIBw") + n + QStringLiteral("2"));
        trace.caption->setObjectName(QStringLiteral("LblSICh") + n);
        PanelSITrace[c] = trace.frame;
        LabelSIBw[c] = trace.value;
        ReadoutRows(PanelSITrace[c], QStringLiteral("LabelSICh") + n + QStringLiteral("1"),
                    QStringLiteral("LabelSICh") + n + QStringLiteral("2"), &LabelSITrace1[c],
                    &LabelSITrace2[c]);
    }
    const Panel math =
        panel(QStringLiteral(" MATH"), QStringLiteral("PanelSIMath"), QStringLiteral("LblSIMathOpe"));
    PanelSITrace[2] = math.frame;
    LblSIMath = math.caption;
    LblSIMath->setObjectName(QStringLiteral("LblSIMath"));
    LblSIMathOpe = math.value;
    ReadoutRows(PanelSITrace[2], QStringLiteral("LabelSIMath1"), QStringLiteral("LabelSIMath2"),
                &LabelSITrace1[2], &LabelSITrace2[2]);
    // The stretch takes up the free height, so the shown panels stay packed at the top when others
    // are hidden.
    column->addStretch();

    // The column is as wide as its widest readout: the time panel of a 1 MPoint record, whose
    // values carry ten digits and a unit (its frequency in brackets with two blanks behind).
    ShowNow(LabelSIDt1, QStringLiteral("Δ :\n\n＠:"));
    ShowNow(LabelSIDt2, QStringLiteral(" 888.888888ms\n(8.88888888MHz)  \n -888.888888ms"));
    // Must run while the sample text is in place and the time panel is not yet hidden, since a
    // layout leaves hidden widgets out of its size hint. 118 pixels is the lower limit.
    setFixedWidth(std::max(118, sizeHint().width()));
    LabelSIDt1->clear();
    LabelSIDt2->clear();
    PanelSIDt->hide();
    PanelSITrace[2]->hide();
}

// The bandwidth value is used directly as an index into the info texts, so it has to be a valid
// entry.
void InfoColumn::Mirror(const ScopeSettings &settings) {
    const SettingsValues &v = settings.Values();
    for (std::size_t c = 0; c < 2; ++c)
        LabelSIBw[c]->setText(Text(BandwidthInfoTexts[static_cast<std::size_t>(v.bandwidth[c])]));
    // SetWaveForm writes the same label, so whichever of the two ran last decides what is shown.
    LabelSIWf->setText(Text(settings.WaveFormLabel()));
}

void InfoColumn::ShowTrigPanels(bool shown) {
    PanelSITrigL->setVisible(shown);
    PanelSITrigP->setVisible(shown);
}

void InfoColumn::SetSamplingTime(const QString &text) {
    LabelSISmpTm->setText(text);
}
void InfoColumn::SetEquState(const QString &text) {
    LabelSIEqu->setText(text);
}
void InfoColumn::SetRollState(const QString &text) {
    LabelSIRoll->setText(text);
}
void InfoColumn::SetWaveForm(const QString &text) {
    LabelSIWf->setText(text);
}
void InfoColumn::SetTrigLevel(const QString &text) {
    LabelSITrigL->setText(text);
}
void InfoColumn::SetTrigPosition(const QString &text) {
    LabelSITrigP->setText(text);
}

// The panel is made visible before its texts are set, so ShowNow can repaint them at once. When
// hiding, the text arguments are ignored and the old texts remain. Captions and values are
// separate labels, so their lines must correspond one to one.
void InfoColumn::ShowTimeCursors(bool shown, const QString &caption, const QString &captions,
                                 const QString &values) {
    PanelSIDt->setVisible(shown);
    if (!shown)
        return;
    ShowNow(LblSIDt, caption);
    ShowNow(LabelSIDt1, captions);
    ShowNow(LabelSIDt2, values);
}

void InfoColumn::ShowTracePanel(int panel, bool shown) {
    PanelSITrace[static_cast<std::size_t>(panel)]->setVisible(shown);
}

// The index is not checked: panel must be 0, 1 or 2. The panel's visibility is left as
// ShowTracePanel set it.
void InfoColumn::SetTraceCursors(int panel, const QString &captions, const QString &values) {
    const auto p = static_cast<std::size_t>(panel);
    ShowNow(LabelSITrace1[p], captions);
    ShowNow(LabelSITrace2[p], values);
}

void InfoColumn::SetMathCaption(const QString &caption) {
    ShowNow(LblSIMath, caption);
}

void InfoColumn::SetMathOperation(const QString &text) {
    ShowNow(LblSIMathOpe, text);
}

} // namespace lumetrace
