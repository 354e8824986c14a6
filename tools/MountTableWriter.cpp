/*
 * Turns mount entries into lines of space-separated fields, escaping each field so that the
 * separators stay unambiguous.
 */
#include "tools/MountTableWriter.h"

namespace tools {

std::string EscapeMountField(const std::string& field) {
    std::string out;
    for (char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\' || c == '\0') {
            // Three octal digits, high to low: a space is 32, giving 0, 4, 0 and so \040; a
            // backslash is 92, giving \134.
            const auto u = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (u >> 6));
            out += static_cast<char>('0' + ((u >> 3) & 7));
            out += static_cast<char>('0' + (u & 7));
        } else {
            out += c;
        }
    }
    return out;
}

std::string WriteMountTable(const std::vector<MountLine>& lines) {
    std::string out;
    for (const MountLine& l : lines) {
        out += EscapeMountField(l.device) + ' ' + EscapeMountField(l.mountPoint) + ' ' + EscapeMountField(l.fsType) +
               ' ' + EscapeMountField(l.options) + " 0 0\n";
    }
    return out;
}

}  // namespace tools
