// The splash window shown while the program starts: a painted panel with the program's
// name, the unit's name and a small trace on a graticule.
#pragma once

#include <QWidget>

namespace lumetrace {

class TFormSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFormSplash(QWidget *parent = nullptr);

    // Shows the window and paints it at once: start-up blocks the event loop right after.
    void ShowAndPaint();

    // Where the program's name is drawn, in window coordinates.
    static QRect TitleRect();
    // The graticule that carries the trace, in window coordinates.
    static QRect GraticuleRect();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PaintGraticule(QPainter &painter) const;
    void PaintTexts(QPainter &painter) const;
};

} // namespace lumetrace
