#pragma once

#include <QDialog>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace Ui {
class TformExportProgress;
}

namespace orv::exporting {

// The progress of a long walk: order items walked, PLU codes written,
// elapsed time, and Cancel. Closing it (title bar, Escape) is Cancel too;
// it stays up until the walk has really stopped. A screen reader is told
// each new stage and, every kAnnounceIntervalMs, the figures.
class TformExportProgress : public QDialog
{
    Q_OBJECT

public:
    // As often as a screen reader's own progress bar updates by default.
    static constexpr qint64 kAnnounceIntervalMs = 10000;

    explicit TformExportProgress(QWidget* parent = nullptr);
    ~TformExportProgress() override;

    // Called once, on the first Cancel.
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

    void showProgress(qint64 itemsWalked, qint64 codesWritten, qint64 elapsedMs);
    bool cancelled() const { return m_cancelled; }

    Ui::TformExportProgress& ui() { return *m_ui; }

    // "m:ss", or "h:mm:ss" from an hour on.
    static QString elapsedText(qint64 elapsedMs);
    // The stage and the figures in one sentence, as a screen reader says them.
    QString announcement() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void btnCancelClick();
    // Tells a screen reader the progress: `now`, or when the stage changed or
    // the interval has passed since it was last told.
    void announce(bool now);

    std::unique_ptr<Ui::TformExportProgress> m_ui;
    std::function<void()> m_onCancel;
    bool m_cancelled = false;
    qint64 m_elapsedMs = 0;
    QString m_announcedStatus;
    qint64 m_announcedMs = 0;
};

} // namespace orv::exporting
