#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace orv {

// The one exception type of the program: its message is meant for a person
// (the server's text, a file path that could not be written, a conversion
// that failed), and is what the application's error box shows.
class OrvError : public std::runtime_error
{
public:
    explicit OrvError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A value that cannot be read as the type asked for: text that is no
// number, a number outside the type's range. A caller that knows where the
// value came from (which row, which order) can say so.
class ValueError : public OrvError
{
public:
    using OrvError::OrvError;
};

// What any exception says to a person: an OrvError's message, otherwise
// the text of what() in the local encoding.
inline QString messageOf(const std::exception& error)
{
    if (const auto* orvError = dynamic_cast<const OrvError*>(&error))
        return orvError->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace orv
