// JSON text for the batch commands' --json documents: values are written into a
// std::string as the caller builds its document, so every command shares one quoting
// of strings and one spelling of numbers. Nothing is parsed here.
#pragma once

#include <string>

namespace orb {

// "text" with the quotes, backslashes and control characters escaped; bytes that are
// not UTF-8 become U+FFFD, so a layout name from any system gives a valid document.
std::string JsonString(const std::string& text);
// A number with 6 significant digits (1e-12 as 1e-12); null for a value that is not
// finite.
std::string JsonNumber(double value);
std::string JsonBool(bool value);

}  // namespace orb
