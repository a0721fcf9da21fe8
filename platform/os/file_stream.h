// A stream over an operating-system file. Others may read the file while it is open, but not
// write it. The handle is closed by the destructor on every path.
#pragma once

#include <cstdint>

#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"

enum class TFileMode {
  fmCreate,    // create, or truncate an existing file; read and write access
  fmCreateNew,  // create a file that does not exist yet, never through a link; read and write access
  fmOpenRead,  // open an existing file for reading
  fmAppend,    // open or create a file for writing at its end; others may append too
  fmCreatePrivate,  // create a file that does not exist yet, which only its owner may open
  // open or create a file for writing at its end, as fmAppend, but never through a link: a
  // symbolic link, junction or other reparse point, or a file with a second name, is refused
  fmAppendNoLink,
};

// Marks the constructor that takes a handle the os backends opened themselves.
struct TAdoptHandle {};

class TFileStream : public TStream {
 public:
  // Fails with EFCreateError (fmCreate, fmAppend) or EFOpenError: "Cannot create/open file
  // "<path>". <system text>".
  TFileStream(const String& fileName, TFileMode mode);
  // Owns handle (a HANDLE on Windows, a file descriptor elsewhere) from now on.
  TFileStream(const String& fileName, intptr_t handle, TAdoptHandle);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  // A failing write raises EWriteError "Stream write error: <system text>".
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Asks the system to put what was written on the disk before it returns (FlushFileBuffers,
  // fsync); fails with EWriteError "Stream write error: <system text>".
  void Flush();
  // Closes the file now; fails with EWriteError when the system reports a failure, which may
  // mean that what was written is not all kept.
  void Close();

  const String& FileName() const { return fFileName; }

 private:
  String fFileName;
  intptr_t fHandle;
};
