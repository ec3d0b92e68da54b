// Builds the user's manual "vrt4700_man.pdf" from its Markdown source at build time:
//
//     make_manual SOURCE.md OUTPUT.pdf
//
// A4 pages with margins and page numbers; the first level-1 heading and the lines up to the next
// one make the title page, and every further level-1 heading starts a new page. Tables get ruled
// cells and a shaded header row. Japanese text is set in IPAexGothic. Runs with
// QT_QPA_PLATFORM=offscreen; exits non-zero when the source cannot be read or the PDF not written.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdio>

namespace {

constexpr int kResolution = 300; // device pixels per inch of the PDF's coordinates
constexpr double kBodyPoints = 10.0;

void Fail(const QString &text) {
    std::fprintf(stderr, "make_manual: %s\n", qPrintable(text));
}

// The title page: the source's first level-1 heading and the paragraphs up to the next one.
struct TitlePage {
    QString title;
    QStringList lines;
};

// Takes the title page off the front of `markdown`; what remains is the body.
TitlePage TakeTitlePage(QString &markdown) {
    TitlePage page;
    QStringList lines = markdown.split(QLatin1Char('\n'));
    int index = 0;
    while (index < lines.size() && lines.at(index).trimmed().isEmpty())
        ++index;
    if (index == lines.size() || !lines.at(index).startsWith(QLatin1String("# ")))
        return page;
    page.title = lines.at(index).mid(2).trimmed();
    for (++index; index < lines.size() && !lines.at(index).startsWith(QLatin1String("# ")); ++index) {
        if (!lines.at(index).trimmed().isEmpty())
            page.lines.append(lines.at(index).trimmed());
    }
    markdown = lines.mid(index).join(QLatin1Char('\n'));
    return page;
}

void DrawTitlePage(QPainter &painter, const TitlePage &page, const QSizeF &area, const QFont &body) {
    QFont titleFont = body;
    titleFont.setPointSizeF(32);
    titleFont.setBold(true);
    QFont lineFont = body;
    lineFont.setPointSizeF(16);
    painter.setPen(Qt::black);
    double y = area.height() * 0.3;
    painter.setFont(titleFont);
    const double titleHeight = QFontMetricsF(titleFont, painter.device()).height() * 1.6;
    painter.drawText(QRectF(0, y, area.width(), titleHeight), Qt::AlignCenter, page.title);
    y += titleHeight * 1.5;
    painter.setFont(lineFont);
    const double lineHeight = QFontMetricsF(lineFont, painter.device()).height() * 1.8;
    for (const QString &line : page.lines) {
        painter.drawText(QRectF(0, y, area.width(), lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
}

// Every level-1 heading but the first starts a new page; headings get room above them.
void ShapeChapters(QTextDocument &doc) {
    bool first = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int level = format.headingLevel();
        if (level == 0)
            continue;
        if (level == 1) {
            if (!first)
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            first = false;
            format.setBottomMargin(24);
        } else {
            format.setTopMargin(level == 2 ? 36 : 24);
            format.setBottomMargin(10);
        }
        QTextCursor(block).setBlockFormat(format);
    }
}

// Ruled tables with a shaded header row, spread over the text width.
void ShapeTables(QTextFrame *frame) {
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(0x80, 0x80, 0x80));
            format.setBorderCollapse(true);
            format.setCellPadding(12);
            format.setCellSpacing(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setHeaderRowCount(1);
            table->setFormat(format);
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(0, column);
                QTextCharFormat cellFormat = cell.format();
                cellFormat.setBackground(QColor(0xe4, 0xea, 0xf2));
                cell.setFormat(cellFormat);
            }
        }
        ShapeTables(child);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Builds often run without a session: the platform then wants a runtime folder of its own,
    // which this run makes privately (mode 0700) and removes at its end.
    QTemporaryDir runtime;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        Fail(QStringLiteral("usage: make_manual SOURCE.md OUTPUT.pdf"));
        return 2;
    }
    const QString sourcePath = args.at(1);
    const QString outputPath = args.at(2);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));
        return 1;
    }
    QString markdown = QString::fromUtf8(source.readAll());
    if (markdown.trimmed().isEmpty()) {
        Fail(QStringLiteral("%1 is empty").arg(sourcePath));
        return 1;
    }
    const TitlePage titlePage = TakeTitlePage(markdown);

    // The PDF is written to a temporary name and renamed at the end, so a failed run never
    // leaves a half-written manual that the build would take for a finished one.
    const QString partPath = outputPath + QStringLiteral(".part");
    QFile::remove(partPath);
    {
        QPdfWriter writer(partPath);
        writer.setTitle(QStringLiteral("VR-T4700 Lumetrace User's Manual"));
        writer.setCreator(QStringLiteral("Lumetrace"));
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(22, 20, 22, 22), QPageLayout::Millimeter));

        QTextDocument doc;
        doc.documentLayout()->setPaintDevice(&writer);
        QFont body(QStringLiteral("IPAexGothic"));
        body.setPointSizeF(kBodyPoints);
        doc.setDefaultFont(body);
        doc.setDocumentMargin(0);
        doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
        ShapeChapters(doc);
        ShapeTables(doc.rootFrame());

        const QRectF paper = writer.pageLayout().paintRectPixels(kResolution);
        const double footer = kResolution * 0.35; // room for the page number
        const QSizeF page(paper.width(), paper.height() - footer);
        doc.setPageSize(page);

        QPainter painter;
        if (!painter.begin(&writer)) {
            Fail(QStringLiteral("cannot write %1").arg(outputPath));
            return 1;
        }
        QFont numberFont = body;
        numberFont.setPointSizeF(9);
        // The title page, when there is one, comes first and carries no number.
        const int first = titlePage.title.isEmpty() ? 0 : 1;
        if (first == 1)
            DrawTitlePage(painter, titlePage, page, body);
        const int pages = doc.pageCount();
        for (int index = 0; index < pages; ++index) {
            if (index + first > 0)
                writer.newPage();
            painter.save();
            painter.translate(0, -index * page.height());
            doc.drawContents(&painter, QRectF(QPointF(0, index * page.height()), page));
            painter.restore();
            painter.setFont(numberFont);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(0, page.height(), page.width(), footer), Qt::AlignCenter,
                             QString::number(index + first + 1));
        }
        if (!painter.end()) {
            Fail(QStringLiteral("cannot finish %1").arg(outputPath));
            return 1;
        }
    }
    QFile::remove(outputPath);
    if (QFileInfo(partPath).size() == 0 || !QFile::rename(partPath, outputPath)) {
        QFile::remove(partPath);
        Fail(QStringLiteral("cannot write %1").arg(outputPath));
        return 1;
    }
    return 0;
}
