// Where the commands put what -o names (a printer stream, a transcript, a
// picture): a file, standard output, or a device, FIFO or socket the bytes
// are sent into. One rule for every command: the output is checked before
// the work starts, then written through WriteOutputFile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace kovhost {

// Writes the whole stream to path and returns "" or the reason it failed (a
// system error text such as "No such file or directory").
//  - "-": standard output.
//  - missing or a regular file: all or nothing; the stream is written to an
//    unnamed file in the same folder that takes the name only when complete,
//    so a failed or killed run leaves the old file (or none) and no temporary.
//    An existing file keeps its permission bits.
//  - a symbolic link: followed; a link to a regular file keeps the link and
//    replaces the file it names.
//  - a character or block device, a FIFO or a socket: opened (a socket
//    connected) and written to; the node itself is never replaced. A FIFO
//    nobody reads is an error at once rather than a wait.
//  - a directory: an error.
//  - a file whose folder is missing, no folder or not writable: an error
//    naming the folder.
// A process that has met a stored file of the machine it could not use
// (kov::detail::UnreadableFiles, RefusedWrites) writes no output file: its
// run fails, and what stood at path stays.
// SIGPIPE must be ignored by the caller so a closed reader is EPIPE.
std::string WriteOutputFile(const std::string& path, std::string_view bytes);

namespace detail {
// Whether files are written as on a file system without unnamed files (a
// named temporary renamed over the target) even where it has them; the
// tests take both ways.
void WriteThroughNamedFiles(bool named);
}  // namespace detail

// Whether WriteOutputFile(path) can be expected to succeed, asked before the
// work starts so a command refuses before its first change: "" or the reason
// (a missing folder, a folder, a disk, a FIFO no process reads, a socket
// nobody listens on). A device, FIFO or socket is opened here and kept open
// for the WriteOutputFile of the same path that follows, so the reader found
// now is the one that gets the bytes. The folder must be there now: no
// command makes its --root (only kovmachine init does, which writes no -o).
std::string CheckOutputFile(const std::string& path);

// From now on in this process, an output (CheckOutputFile,
// CheckOutputFolder) that lies among the own entries of the machine in
// machineRoot (its drive, hives, spooler, settings ...: those its check
// knows) is refused, so a run never writes its stream or transcript over a
// store of the machine it uses. A file the user keeps beside them in the
// root folder stays an output like any other. RefuseUnlessMachine calls it
// for the root it accepts.
void KeepOutputsOutOf(const std::string& machineRoot);

// The same for a folder output pictures go into (made when missing): ""
// or the reason it cannot be.
std::string CheckOutputFolder(const std::string& path);

// The folder and every picture NAME.png a run will draw into it, checked
// before the run changes anything: "" or "cannot write PATH: why" for the
// first that cannot be written.
std::string CheckPictures(const std::string& folder, const std::vector<std::string>& names);

// A window drawn as a PNG picture into path, through WriteOutputFile: ""
// or the reason.
std::string WriteWindowPicture(HWND window, const std::string& path);

// The commands' one rule for output without -o: text (a transcript, a list)
// goes to standard output; binary bytes (a printer stream, a picture) too,
// unless standard output is a terminal they would garble. Answers "-", or ""
// when binary output has no place: the command then asks for -o.
std::string DefaultOutput(bool binary);

// Whether output to path ("-" or "": standard output) lands on a terminal,
// where a transcript shares the screen with standard error: an error is
// then said once, on standard error, and left out of the transcript.
bool OutputOnTerminal(const std::string& path);

// How a message names an output: "standard output" for "-" (or none given),
// else the path.
std::string OutputName(const std::string& path);

// Every command's start: SIGPIPE ignored, so a reader that goes away (a
// closed pipe, a FIFO's reader gone) is a write error with its reason
// ("Broken pipe"), not the silent end of the process.
void StartCommand();

// What a failed run says it changed on the machine. The machine a command
// was given (--root; RefuseUnlessMachine names it here) is the one whose
// changes are said: every change the file layer saw this process make there
// and that stands when the run ends (kov::host::ChangesMadeIn), so no
// command keeps a list of its own. A temporary machine's changes go with it.
void SayChangesOf(const std::string& machineRoot);
// How the line names the run: "the failed installation"; "the failed run"
// when not set.
void NameFailedRun(const std::string& name);
// "NAME added and left: A, B; removed: C; stored: D" with the changes,
// verbs in that order; "" when there are none.
std::string ChangesSaid();

// Every command's end: standard output flushed and checked ("<command>:
// cannot write standard output: why", and a run that would end with 0 ends
// with 3), the stored files it could not use named (ExitNamingUnreadable),
// and a run that ends failed (2 or 3) says what it changed before
// (ChangesSaid).
// Returns the exit code.
int EndCommand(const char* command, int code);

}  // namespace kovhost
