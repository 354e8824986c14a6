/*
 * Implements a stream buffer over one growing string: writes append at the end, reads move a
 * separate position forward. A peeked character is held aside until it is taken.
 */
#include "BoreaApi/qelstringstream.h"

#include <algorithm>
#include <cstring>

namespace QELCommon {

void qelstringstream::qelstringstreambuf::Clear() {
    text_.clear();
    // Position and held character go with the text, or the next read would start past the new
    // beginning or return an old character.
    readPos_ = 0;
    hasLookAhead_ = false;
}

qelstringstream::qelstringstreambuf::int_type qelstringstream::qelstringstreambuf::overflow(int_type c) {
    // An end-of-file argument means there is nothing to store; not_eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (c > 255) return 0;
    text_.push_back(static_cast<char>(c));
    return 1;
}

std::streamsize qelstringstream::qelstringstreambuf::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    text_.append(s, static_cast<size_t>(n));
    return n;
}

std::streamsize qelstringstream::qelstringstreambuf::xsgetn(char* s, std::streamsize n) {
    if (n <= 0 || readPos_ >= text_.size()) return 0;
    const size_t count = std::min(static_cast<size_t>(n), text_.size() - readPos_);
    std::memcpy(s, text_.data() + readPos_, count);
    readPos_ += static_cast<uint32_t>(count);
    return static_cast<std::streamsize>(count);
}

qelstringstream::qelstringstreambuf::int_type qelstringstream::qelstringstreambuf::underflow() {
    if (hasLookAhead_) return traits_type::to_int_type(lookAhead_);
    if (readPos_ >= text_.size()) return traits_type::eof();
    // The position moves on at once, so uflow must return the held character without moving it
    // again. With "ab", a peek gives 'a' and leaves position 1, the next take gives 'a', and the
    // one after gives 'b'.
    lookAhead_ = text_[readPos_++];
    hasLookAhead_ = true;
    return traits_type::to_int_type(lookAhead_);
}

qelstringstream::qelstringstreambuf::int_type qelstringstream::qelstringstreambuf::uflow() {
    if (hasLookAhead_) {
        hasLookAhead_ = false;
        return traits_type::to_int_type(lookAhead_);
    }
    if (readPos_ >= text_.size()) return traits_type::eof();
    return traits_type::to_int_type(text_[readPos_++]);
}

}  // namespace QELCommon
