// Hidden temporary names beside an output: ".<name>.<pid>.XXXXXX", fitted to the folder's name
// length limit, and the removal of such files that runs which are gone left behind.
#pragma once

#include <string>

// The start every hidden temporary name of the output file `base` (a name without folder) in
// `folder` has: "." + base + ".", with `base` shortened (at a character's start) so that the
// whole name, with the pid and the six unique characters, fits the folder's name length limit.
std::string TempNamePrefix(const std::string& folder, const std::string& base);

// The template for mkostemp of this process: prefix + "<pid>.XXXXXX".
std::string TempNameTemplate(const std::string& prefix);

// Removes, in `folder`, the files named prefix + "<pid>.<six letters or digits>" (exactly that
// form) that this user owns and whose process is gone: the pid names no running process and
// no process holds the lock that every run keeps on its temporary file. Other names, other
// users' files and the files of running processes are left alone; errors are ignored.
void RemoveLeftoverTempFiles(const std::string& folder, const std::string& prefix);

// Locks the open temporary file `fd` for as long as the process keeps it open, so that
// RemoveLeftoverTempFiles of another run leaves it alone. Returns false when the file system
// takes no locks (the file is then still safe: it is never removed without its lock).
bool LockTempFile(int fd);
