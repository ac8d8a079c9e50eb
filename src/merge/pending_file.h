#pragma once
// An output file written under a temporary name in its final folder and
// renamed over the final name only once it is complete, so a failed or
// cancelled write never leaves a half-written file under the real name.

#include <string>

namespace quarvel {

class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();  // removes the temporary file unless it was committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the temporary file beside `finalPath`. A symbolic link as the
  // final name is followed, so the file it points to is the one replaced.
  // False with errno set when the folder cannot take a new file.
  bool Create(const std::string& finalPath);

  int fd() const { return fd_; }

  // Closes the file; false with errno set when the last writes failed.
  bool Close();

  // Renames the closed file over the final name. False with errno set.
  bool Commit();

 private:
  std::string finalPath_;
  std::string tempPath_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace quarvel
