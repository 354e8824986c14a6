// The kit's exceptions. Each writes its description to the event log when the
// last of its copies is destroyed (copying hands the duty on), unless told not to.
#pragma once

#include "BoreaApi/qelstringstream.h"

#include <cstdint>
#include <exception>
#include <string>

namespace QELCommon {

class QELException : public std::exception {
public:
    QELException(int32_t code, int32_t line = 0, const char* file = nullptr, const char* detail = nullptr);
    QELException(const QELException& other);
    QELException& operator=(const QELException&) = delete;
    ~QELException() override;

    virtual const char* DescribeException() const;
    const char* what() const noexcept override;
    [[noreturn]] virtual void Raise(int32_t line, const char* file);
    virtual void SetLogOnDestruction(bool on) { logOnDestruction_ = on; }
    virtual void SetSeverity(int32_t severity) {
        severity_ = severity;
        description_.clear();
    }

    int32_t Code() const { return code_; }
    int32_t Severity() const { return severity_; }
    qelstringstream& Detail() { return detail_; }

    static const char* SeverityName(int32_t severity);
    // The text of a code; "Undefined exception." when none was entered.
    static std::string CodeText(int32_t code);

protected:
    int32_t severity_ = 2;
    int32_t code_;
    std::string file_;
    int32_t line_;
    qelstringstream detail_;
    mutable bool logOnDestruction_ = true;
    mutable std::string description_;
};

// Allocation failure; stands apart so it can be reported without allocating.
class MemoryException : public std::exception {
public:
    MemoryException() = default;
    MemoryException(const MemoryException&) = default;
    const char* what() const noexcept override { return description_.c_str(); }
    [[noreturn]] virtual void Raise() const { throw MemoryException(*this); }
    virtual void BuildDescription();

    // The one made at start-up.
    static MemoryException& Instance();

private:
    std::string description_;
};

}  // namespace QELCommon

namespace QELMsg {

class BaseMessage;

// A malformed or short message.
class BadMsgException : public QELCommon::QELException {
public:
    static constexpr int32_t CODE = 1001;
    BadMsgException(int32_t code, int32_t line, const char* file, const char* detail)
        : QELException(code, line, file, detail) {}
    BadMsgException(int32_t line, const char* file, const char* detail) : QELException(CODE, line, file, detail) {}
    // Names the message's class, types and length, then the reason.
    BadMsgException(const BaseMessage& message, int32_t line, const char* file, const char* reason);
    [[noreturn]] void Raise(int32_t line, const char* file) override;
};

}  // namespace QELMsg

namespace QELCrypt {

class CryptException : public QELCommon::QELException {
public:
    CryptException(int32_t code, int32_t line = 0, const char* file = nullptr, const char* detail = nullptr)
        : QELException(code, line, file, detail) {}
    [[noreturn]] void Raise(int32_t line, const char* file) override;
};

}  // namespace QELCrypt
