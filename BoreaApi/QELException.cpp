/*
 * Builds, describes, rethrows and logs the kit's exceptions. The description is put together from
 * code, severity, detail, file and line on first request and then cached until a change clears it.
 * Raise records the place and throws a copy, which takes over the duty to log from the object it
 * was called on; the destructor of the object left with that duty sends the description to the
 * event log. MemoryException stands outside this and logs nothing.
 */
#include "BoreaApi/QELException.h"

#include "BoreaApi/QELEventLog.h"

#include <map>
#include <mutex>

namespace QELCommon {

namespace {

// Never destroyed, so exceptions logged late in the process still find it.
struct CodeTexts {
    std::mutex lock;
    std::map<int32_t, std::string> texts;
};

CodeTexts& Texts() {
    static auto* t = new CodeTexts;
    return *t;
}

}  // namespace

std::string QELException::CodeText(int32_t code) {
    CodeTexts& t = Texts();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.texts.find(code);
    return it == t.texts.end() ? "Undefined exception." : it->second;
}

const char* QELException::SeverityName(int32_t severity) {
    switch (severity) {
        case 0: return "Continuing";
        case 1: return "StateChanged";
        case 2: return "Critcal";
        default: return "Unknown";
    }
}

QELException::QELException(int32_t code, int32_t line, const char* file, const char* detail)
    : code_(code), file_(file ? file : ""), line_(line) {
    if (detail) detail_ << detail;
}

QELException::QELException(const QELException& o)
    : std::exception(o), severity_(o.severity_), code_(o.code_), file_(o.file_), line_(o.line_),
      logOnDestruction_(o.logOnDestruction_) {
    detail_ << o.detail_.str();
    // Cleared last: if copying a member throws, the source still has the duty to log.
    o.logOnDestruction_ = false;
}

QELException::~QELException() {
    if (!logOnDestruction_) return;
    try {
        // In a destructor this virtual call reaches QELException's own version, not an override in
        // a derived class.
        QELEventLog record(DescribeException(), 1);
        record.Write(nullptr, 0);
    } catch (...) {
        // A destructor never throws.
    }
}

const char* QELException::DescribeException() const {
    // The returned pointer holds until the description is cleared or the object destroyed; detail
    // added after the first call shows only after such a clearing.
    if (description_.empty()) {
        std::string d = "Exception (" + std::to_string(code_) + " - " + SeverityName(severity_) + ") " +
                        CodeText(code_);
        if (!detail_.str().empty()) d += "  " + detail_.str();
        if (!file_.empty()) d += "  File=" + file_;
        if (line_ > 0) d += "  Line=" + std::to_string(line_);
        description_ = d;
    }
    return description_.c_str();
}

const char* QELException::what() const noexcept {
    try {
        return DescribeException();
    } catch (...) {
        return "";
    }
}

void QELException::Raise(int32_t line, const char* file) {
    bool changed = false;
    if (line > 0) {
        line_ = line;
        changed = true;
    }
    if (file) {
        file_ = file;
        changed = true;
    }
    if (changed) description_.clear();
    // The copy has the static type QELException, so a derived class needs its own Raise to keep
    // its type for catch clauses.
    throw QELException(*this);
}

void MemoryException::BuildDescription() {
    description_ = "Exception (1) " + QELException::CodeText(1);
}

MemoryException& MemoryException::Instance() {
    // The initialiser runs once even when several threads arrive together, and the object is never
    // freed.
    static auto* m = [] {
        auto* e = new MemoryException;
        e->BuildDescription();
        return e;
    }();
    return *m;
}

}  // namespace QELCommon

namespace QELMsg {

void BadMsgException::Raise(int32_t line, const char* file) {
    if (line > 0) line_ = line;
    if (file) file_ = file;
    description_.clear();
    throw BadMsgException(*this);
}

}  // namespace QELMsg

namespace QELCrypt {

void CryptException::Raise(int32_t line, const char* file) {
    if (line > 0) line_ = line;
    if (file) file_ = file;
    // Cleared even when line and file are kept; the next DescribeException then rebuilds the text
    // from the fields.
    description_.clear();
    throw CryptException(*this);
}

}  // namespace QELCrypt
