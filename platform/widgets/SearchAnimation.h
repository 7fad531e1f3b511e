#pragma once

#include <QTimer>
#include <QWidget>

namespace orv::platform {

// The "searching a folder" animation: a magnifying glass circling over a
// folder while active; at rest it shows its stop frame.
class SearchAnimation : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFrames = 30;
    static constexpr int kStopFrame = 29;

    explicit SearchAnimation(QWidget* parent = nullptr);

    bool active() const { return m_timer.isActive(); }
    void setActive(bool on);
    int frame() const { return m_frame; }

    QSize sizeHint() const override { return {80, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_frame = kStopFrame;
};

} // namespace orv::platform
