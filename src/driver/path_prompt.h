// The directory run's path prompt and the normalisation of the directory
// path, whichever way the path arrived.
#pragma once

#include <string>

namespace klampakt {

/// The path prompt: "Path for ZIP files [c:\download\]? " at row 18, column
/// 10 of the work area, one text field typed with the line editor ("Redo
/// from start" until the line splits). Returns the field as typed; Ctrl+C
/// and Ctrl+Break end the program there.
std::string AskDirectoryPath();

/// a-z upper-cased; a "\" appended when the path is empty or does not end
/// in one.
std::string NormalisePath(std::string path);

}  // namespace klampakt
