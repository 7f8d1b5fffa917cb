// Where kovprint puts the finished printer stream: a file, standard output,
// or a device, FIFO or socket the stream is sent into.
#pragma once

#include <string>
#include <string_view>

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
// SIGPIPE must be ignored by the caller so a closed reader is EPIPE.
std::string WriteOutputFile(const std::string& path, std::string_view bytes);

// The commands' one rule for output without -o: text (a transcript, a list)
// goes to standard output; binary bytes (a printer stream, a picture) too,
// unless standard output is a terminal they would garble. Answers "-", or ""
// when binary output has no place: the command then asks for -o.
std::string DefaultOutput(bool binary);

// Whether output to path ("-" or "": standard output) lands on a terminal,
// where a transcript shares the screen with standard error: an error is
// then said once, on standard error, and left out of the transcript.
bool OutputOnTerminal(const std::string& path);

}  // namespace kovhost
