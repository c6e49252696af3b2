/*
 * Runs one command line and returns its status. Execute sends a FOR line to RunFor, which calls
 * RunSimple once for each item, and other lines straight to RunSimple. RunSimple parses the line,
 * opens its redirections, then tries the builtins before looking for a program, so a builtin's
 * name hides a program of the same name.
 */
#include "platform/command/interpreter.h"

#include <array>
#include <vector>

#include "platform/command/command_line.h"
#include "platform/command/dir_command.h"
#include "platform/command/file_commands.h"
#include "platform/command/for_command.h"
#include "platform/command/programs.h"
#include "platform/dos/ascii.h"

namespace command {
namespace {

using Builtin = int (*)(const std::vector<std::string>& args, const Streams& streams);

struct NamedBuiltin {
  std::string_view name;
  Builtin run;
};

constexpr std::array<NamedBuiltin, 7> kBuiltins = {{
    {"DIR", RunDir},
    {"MKDIR", RunMkdir},
    {"MD", RunMkdir},
    {"RMDIR", RunRmdir},
    {"RD", RunRmdir},
    {"DEL", RunDel},
    {"ERASE", RunDel},
}};

Builtin FindBuiltin(std::string_view name) {
  std::string upper = dos::UpperAscii(name);
  for (const NamedBuiltin& builtin : kBuiltins) {
    // Table names must be in capitals, since only the typed name is converted.
    if (builtin.name == upper) return builtin.run;
  }
  return nullptr;
}

int RunSimple(std::string_view text, const Streams& streams, const ProgramPlaces& places) {
  std::string err;
  CommandLine line;
  if (!ParseCommandLine(text, &line, &err)) {
    WriteLine(streams.err, err);
    return 1;
  }
  RedirectedStreams io;
  if (!io.Open(line.redirections, streams, &err)) {
    WriteLine(streams.err, err);
    return 1;
  }
  // The redirections are already open at this point, so a line holding nothing but ">x" still has
  // its target opened and counts as success.
  if (line.words.empty()) return 0;
  std::vector<std::string> args(line.words.begin() + 1, line.words.end());
  if (Builtin builtin = FindBuiltin(line.words[0])) return builtin(args, io.streams());

  std::string program = FindProgram(line.words[0], places.own_dir, places.path_list);
  int status = program.empty() ? -1 : RunProgram(program, args, io.streams());
  // A program that was not found and a negative result from RunProgram end in the same message.
  if (status < 0) {
    WriteLine(io.streams().err, "Bad command or file name");
    return 1;
  }
  return status;
}

int RunFor(std::string_view text, const Streams& streams, const ProgramPlaces& places) {
  std::string err;
  ForCommand command;
  if (!ParseFor(text, &command, &err)) {
    WriteLine(streams.err, err);
    return 1;
  }
  // Looks at the command before substitution. An item that puts FOR in front later reaches
  // RunSimple, which has no such builtin.
  if (dos::UpperAscii(FirstWord(command.command)) == "FOR") {
    WriteLine(streams.err, "FOR cannot be nested");
    return 1;
  }
  int status = 0;
  // The set is expanded in full before the first run, so files the command creates do not join the
  // loop. The last run decides the status; an empty set gives 0. Substituting before parsing lets
  // the variable stand in redirection names too.
  for (const std::string& item : ExpandSet(command.set)) {
    status = RunSimple(Substitute(command.command, command.variable, item), streams, places);
  }
  return status;
}

}  // namespace

int Execute(std::string_view text, const Streams& streams, const ProgramPlaces& places) {
  // FOR comes first: the redirections after DO belong to each run of its
  // command, not to the FOR.
  if (dos::UpperAscii(FirstWord(text)) == "FOR") return RunFor(text, streams, places);
  return RunSimple(text, streams, places);
}

}  // namespace command
