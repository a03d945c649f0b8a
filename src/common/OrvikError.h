#pragma once

#include <QString>
#include <stdexcept>

// The one exception type of the core. It carries the user-visible Russian text; the
// handler of the user's action shows it or writes it to the log panel.
class OrvikError : public std::runtime_error {
public:
    explicit OrvikError(const QString& message) : std::runtime_error(message.toStdString()), text_(message) {}
    const QString& message() const noexcept { return text_; }

private:
    QString text_;
};

// The text to show for any exception: an OrvikError's own text, otherwise what() read as UTF-8.
inline QString ErrorText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const OrvikError*>(&e)) return own->message();
    return QString::fromUtf8(e.what());
}

// The error of a write that found the disk full: DiskFullText (common/uUtils.h) as its message.
class DiskFullError : public OrvikError {
public:
    using OrvikError::OrvikError;
};
