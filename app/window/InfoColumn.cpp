#include "window/InfoColumn.h"

#include "window/PanelParts.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetrace {

using namespace acquisition;

InfoColumn::InfoColumn(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PanelSetInfo"));
    setFixedWidth(118);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(3);
    const auto panel = [&](const QString &caption, const QString &panelName, const QString &valueName,
                           QWidget **panelOut = nullptr) {
        auto *frame = new QFrame(this);
        frame->setObjectName(panelName);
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
    LabelSISmpTm = panel(QStringLiteral(" SamplingTime"), QStringLiteral("PanelSISmpTm"),
                         QStringLiteral("LabelSISmpTm"));
    LabelSIEqu =
        panel(QStringLiteral(" Equivalence"), QStringLiteral("PanelSIEqu"), QStringLiteral("LabelSIEqu"));
    LabelSIRoll =
        panel(QStringLiteral(" Roll"), QStringLiteral("PanelSIRoll"), QStringLiteral("LabelSIRoll"));
    LabelSIWf = panel(QStringLiteral(" WaveForm"), QStringLiteral("PanelSIWf"), QStringLiteral("LabelSIWf"));
    LabelSITrigL = panel(QStringLiteral(" TrigLevel"), QStringLiteral("PanelSITrigL"),
                         QStringLiteral("LabelSITrigL"), &PanelSITrigL);
    LabelSITrigP = panel(QStringLiteral(" TrigPos"), QStringLiteral("PanelSITrigP"),
                         QStringLiteral("LabelSITrigP"), &PanelSITrigP);
    LabelSIBw12 = panel(QStringLiteral(" CH1"), QStringLiteral("PanelSICh1"), QStringLiteral("LabelSIBw12"));
    LabelSIBw22 = panel(QStringLiteral(" CH2"), QStringLiteral("PanelSICh2"), QStringLiteral("LabelSIBw22"));
    column->addStretch();
}

void InfoColumn::Mirror(const ScopeSettings &settings) {
    const SettingsValues &v = settings.Values();
    LabelSIBw12->setText(Text(BandwidthInfoTexts[static_cast<std::size_t>(v.bandwidth[0])]));
    LabelSIBw22->setText(Text(BandwidthInfoTexts[static_cast<std::size_t>(v.bandwidth[1])]));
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

} // namespace lumetrace
