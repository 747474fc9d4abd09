#pragma once
// The temporary files of the ini file's atomic replace. Each is named
// "<file>.tmp.<pid>.<n>" and lies beside the file it replaces (the target
// of a symbolic link); <pid> is the writing process, which holds the file
// open from its creation until it was renamed over the ini file or removed.
// A writer killed in between leaves a whole copy of the file behind.
#include <string>
#include <vector>

#include <sys/types.h>

namespace korvane {

// The file a write of `path` replaces: the target of a symbolic link, so
// the link stays.
std::string IniReplaceTarget(const std::string& path);

// A temporary file name for a replace of `target` by this process, unique
// within the process.
std::string IniTempPath(const std::string& target);

struct IniTempFile {
  std::string path;
  pid_t writer = 0;
};

// The temporary files of the ini file `path`, whatever their writer.
std::vector<IniTempFile> FindIniTempFiles(const std::string& path);

struct IniLeftovers {
  std::vector<IniTempFile> removed;
  std::vector<std::string> errors;  // "<path>: <reason>" of those that stayed
};

// Removes the temporary files of `path` whose writer is gone: no process of
// its id runs, or the process of that id does not hold the file open (the
// id was taken again). A file whose writer may still be at work stays:
// that of a process that holds it, or of one whose descriptors this
// process may not see.
IniLeftovers RemoveIniLeftovers(const std::string& path);

}  // namespace korvane
