#pragma once
// A line of a file as the input box would hold it once the file's text is pasted in. The box
// keeps Unicode text: a byte that begins no valid UTF-8 sequence becomes one replacement
// character (U+FFFD), as Qt's UTF-8 reading makes it, and the box reads a no-break space as a
// blank. Reading the bytes as they are would count a stray continuation byte as part of the
// character before it, and a no-break space as a character, so a file could decode otherwise
// than the same text pasted.

#include <string>
#include <string_view>

namespace kestrin {

// The line as the box reads it. Plain ASCII, the usual case, comes back as it is without a
// copy; otherwise the result lives in `scratch`.
std::string_view BoxLineText(std::string_view line, std::string& scratch);

}  // namespace kestrin
