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
// it stays up until the walk has really stopped.
class TformExportProgress : public QDialog
{
public:
    explicit TformExportProgress(QWidget* parent = nullptr);
    ~TformExportProgress() override;

    // Called once, on the first Cancel.
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

    void showProgress(qint64 itemsWalked, qint64 codesWritten, qint64 elapsedMs);
    bool cancelled() const { return m_cancelled; }

    Ui::TformExportProgress& ui() { return *m_ui; }

    // "m:ss", or "h:mm:ss" from an hour on.
    static QString ElapsedText(qint64 elapsedMs);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void btnCancelClick();

    std::unique_ptr<Ui::TformExportProgress> m_ui;
    std::function<void()> m_onCancel;
    bool m_cancelled = false;
};

} // namespace orv::exporting
