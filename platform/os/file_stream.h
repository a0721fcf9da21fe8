// A stream over an operating-system file. Others may read the file while it is open, but not
// write it. The file is closed with the stream on every path; writing, flushing and closing go
// through the file layer of the folder it was opened in (the system's for a file opened by name).
#pragma once

#include <cstdint>

#include "platform/os/file_layer.h"
#include "platform/os/owned_file.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"

// Files opened by name as they are; a file the elevated updater acts on is opened through a
// held folder instead (THeldFolder), which follows no link.
enum class TFileMode {
  fmCreate,         // create, or truncate an existing file; read and write access
  fmOpenRead,       // open an existing file for reading
  fmCreatePrivate,  // create a file that does not exist yet, which only its owner may open
};

class TFileStream : public TStream {
 public:
  // Fails with EFCreateError (the creating modes) or EFOpenError: "Cannot create/open file
  // "<path>". <system text>".
  TFileStream(const String& fileName, TFileMode mode);
  // Owns file, which a held folder opened through layer, from now on.
  TFileStream(const String& fileName, TOwnedFile file, TFileLayer& layer);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  // Closes through the file layer what Close did not, its failure unreported.
  ~TFileStream() override;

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
  TOwnedFile fFile;
  TFileLayer* fLayer;
};
