// Confining a process that reads data it cannot trust with code it does not
// own (a library parsing a crafted file): from then on it may read files and
// write to the descriptors it holds, nothing more.
#pragma once

namespace kx::io {

// Closes every descriptor above 2 but `keep` (which becomes descriptor 3),
// points standard input and output at /dev/null, and installs a system-call
// filter under which the process cannot start programs or threads, open a
// file for writing, change the file system, signal other processes or use
// the network; such calls fail with EPERM. For a child process that is about
// to read and then end: it cannot be undone. False when the filter could not
// be installed (the process should then not go on).
bool ConfineToReading(int keep);

}  // namespace kx::io
