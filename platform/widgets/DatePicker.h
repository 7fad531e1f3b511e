#pragma once

#include <QDateEdit>

namespace orv::platform {

// A date picker that can be empty. It holds whole days, shows the
// workstation's short date format, reads two-digit years typed by the user
// as 1950 to 2049, and reads as day 0 when empty.
class DatePicker : public QDateEdit
{
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    bool isEmpty() const;
    void clear() override;
    // The date-time value of the shown day; 0 when empty.
    double dateValue() const;
    // Keeps only the date part; 0 empties the picker.
    void setDateValue(double value);

    // The century rule for a two-digit year.
    static int expandTwoDigitYear(int year);

protected:
    QDateTime dateTimeFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_twoDigitYears = false;
};

} // namespace orv::platform
