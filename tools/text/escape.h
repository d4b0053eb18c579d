// SPDX-License-Identifier: Apache-2.0
// Names from the group file, made safe to print: the file must not be
// able to drive the terminal that shows them, and a name must read back
// as the bytes it is.
#ifndef GRELM_TOOLS_TEXT_ESCAPE_H
#define GRELM_TOOLS_TEXT_ESCAPE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace grelm_tool {

// The length of the UTF-8 sequence that starts `bytes`, or 0 where none
// does: a truncated or overlong form, a surrogate, a code point past
// U+10FFFF or a byte that starts no sequence. NUL counts as one byte.
size_t utf8_sequence_length(std::string_view bytes);

// The bytes with backslash, control bytes and invalid UTF-8 escaped: \\,
// \r, \n, \t, and \xHH for each byte of any other C0 control, DEL, a C1
// control (U+0080..U+009F, as its two bytes), a format character (Unicode
// Cf: zero-width and bidirectional controls, and U+2028, U+2029), or a
// sequence that is not UTF-8. Valid UTF-8 stands as it is, so every \xHH is one byte of the
// name and the text reads back as the name's bytes.
std::string escaped(std::string_view bytes);

// escaped() in double quotes, with \" for a quote: for names in messages,
// where a blank at either end must show.
std::string quoted(std::string_view bytes);

// quoted() of the first `most` bytes of `bytes` (cut back to a whole
// UTF-8 sequence), with "…" after the quote where the rest was left out:
// for a word of a file that is not known to be a group file, which may be
// a secret, so that a message shows no more of it than it needs to.
std::string quoted_prefix(std::string_view bytes, size_t most);

// The word that a listing shows where a name has no answer: "(none)".
inline constexpr std::string_view kNoneMarker = "(none)";

// A name as one word of a listing: escaped(), or quoted() where it is
// empty, holds a blank, or starts with a parenthesis or a double quote,
// so that every name shows where it starts and ends, and none reads as
// the marker kNoneMarker or as a quoted name.
std::string listing_word(std::string_view name);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_TEXT_ESCAPE_H
