// Names from the group file, made safe to print: the file must not be
// able to drive the terminal that shows them.
#ifndef GRELM_TOOLS_TEXT_ESCAPE_H
#define GRELM_TOOLS_TEXT_ESCAPE_H

#include <string>
#include <string_view>

namespace grelm_tool {

// The bytes with backslash, control and non-printable bytes (anything but
// ASCII 0x20..0x7e) escaped: \\, \r, \n, \t, \xHH.
std::string escaped(std::string_view bytes);

// escaped() in double quotes, with \" for a quote: for names in messages,
// where a blank at either end must show.
std::string quoted(std::string_view bytes);

// A name as one word of a listing: escaped(), or quoted() where it is
// empty or holds a blank, so that every name shows where it starts and
// ends.
std::string listing_word(std::string_view name);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_TEXT_ESCAPE_H
