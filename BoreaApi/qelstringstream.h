// An output stream into a growing in-memory text, with the reading side the
// kit's texts need. Holds the detail text of every kit exception.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

namespace QELCommon {

class qelstringstream : public std::ostream {
public:
    class qelstringstreambuf : public std::streambuf {
    public:
        const std::string& Text() const { return text_; }
        void Clear();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        std::streamsize xsgetn(char* s, std::streamsize n) override;
        int_type underflow() override;
        int_type uflow() override;

    private:
        std::string text_;
        uint32_t readPos_ = 0;
        char lookAhead_ = 0;
        bool hasLookAhead_ = false;
    };

    qelstringstream() : std::ostream(nullptr) { rdbuf(&buf_); }
    qelstringstream(const qelstringstream&) = delete;
    qelstringstream& operator=(const qelstringstream&) = delete;

    const std::string& str() const { return buf_.Text(); }
    void Clear() {
        buf_.Clear();
        clear();
    }
    qelstringstreambuf& Buffer() { return buf_; }

private:
    qelstringstreambuf buf_;
};

}  // namespace QELCommon
