#pragma once

#include <QWidget>

namespace orv::platform {

// A segmented LED-style meter: 10 green, 5 yellow and 3 red segments with
// 1 pixel between them, lit from the left in proportion to the value; no
// percentage text.
class LedMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
public:
    static constexpr int kGreenSegments = 10;
    static constexpr int kYellowSegments = 5;
    static constexpr int kRedSegments = 3;
    static constexpr int kSegments = kGreenSegments + kYellowSegments + kRedSegments;

    explicit LedMeter(QWidget* parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);
    // How many segments the value lights.
    int litSegments() const;

    QSize sizeHint() const override { return {200, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value = 0;
    int m_maximum = 100;
};

} // namespace orv::platform
