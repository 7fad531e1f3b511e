#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class TformViewer;
}

namespace orv::exporting {

// A modal window that shows text lines and prints them on the current
// printer with 1.0-inch margins, without a print dialog.
class TformViewer : public QDialog
{
    Q_OBJECT

public:
    explicit TformViewer(QWidget* parent = nullptr);
    ~TformViewer() override;

    // The lines, one paragraph each.
    void setLines(const QStringList& lines);
    // Rich text (a report with a table), shown and printed like the lines.
    void setRichText(const QString& html);
    int lineCount() const;

    // Used by tests and by showing: the components as the window has them.
    Ui::TformViewer& ui() { return *m_ui; }
    // The components keep the names the design gives them:
    //   RzRichEdit     the framed area around the text
    //   wwDBRichEdit1  the text itself, shown and printed

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void btnPrintClick();
    void btnCloseClick();

    struct Anchor
    {
        QWidget* widget;
        int right;  // distance from the right edge
        int bottom; // distance from the bottom edge
        bool stretch;
    };

    std::unique_ptr<Ui::TformViewer> m_ui;
    QList<Anchor> m_anchors;
};

// Shows the lines in the viewer modally; an empty list only gives the
// message "There is nothing to view.". The caller keeps the lines.
void ShowText(const QStringList& lines);
// Shows a rich-text report in the viewer modally, from which it prints.
void showRichText(const QString& html);

} // namespace orv::exporting
