// The file field rule: reading texts and numbers back from a text file opened
// for input. The file is a stream of characters, not of lines: a field starts
// where the previous read stopped, so a record may span lines and a line may
// hold more than one record. A Ctrl-Z ends the data like the physical end.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "src/runtime/files.h"
#include "src/runtime/number.h"

namespace klampakt {

/// Reads one text field: quoted (up to the closing quote, commas and line
/// ends included) or unquoted (up to a comma or a carriage return, blanks
/// trimmed). "Input past end of file" when only blanks are left.
std::string ReadTextField(File& file, std::source_location site = std::source_location::current());

/// Reads one number field (ended by a blank, a comma or a carriage return)
/// and converts its leading number form; 0 when it holds no digits,
/// "Overflow" when the value cannot be held. "Input past end of file" when
/// only blanks are left.
Number ReadNumberField(File& file, std::source_location site = std::source_location::current());

/// The value of a number field's raw text: leading blanks, tabs and line
/// feeds skipped, then sign, digits with at most one point, and an exponent
/// marked E or D; the rest ignored. "Overflow" beyond the number range.
Number NumberFromText(std::string_view raw,
                      std::source_location site = std::source_location::current());

}  // namespace klampakt
