/*
 * Serves a local folder as a release store. Every name is turned into a path through the held
 * folder; reads go straight to the file system, while uploads, renames and removals go through
 * THeldFolder, whose failures become EInOutError carrying its last error. OpenFolderStore first
 * checks that the folder can be listed.
 */
#include "platform/os/error_text.h"
#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/os/held_folder.h"
#include "tools/release/StoreBackends.h"
#include "tools/release/WholeFile.h"
#include "tools/tool_main.h"

namespace {

class TFolderStore : public TReleaseStore {
 public:
  TFolderStore(const String& folder, TFileLayer& files) : fFolder(folder, files) {}

  std::string Where(const String& name) const override { return StringToUtf8(Path(name)); }

  std::vector<String> Names() override { return FileNamesIn(fFolder.Path()); }

  std::optional<int64_t> SizeOf(const String& name) override {
    if (!FileExists(Path(name))) return std::nullopt;
    return TFileStream(Path(name), TFileMode::fmOpenRead).Size();
  }

  // A file that exists but cannot be read leaves State unset here, with the exception's text in
  // Reason.
  TFetched Fetch(const String& name, int64_t limit) override {
    TFetched fetched;
    if (!FileExists(Path(name))) {
      fetched.State = TFetchState::fsMissing;
      return fetched;
    }
    try {
      fetched.Bytes = ReadWholeFile(Path(name), limit);
    } catch (const std::exception& e) {
      fetched.Reason = e.what();
      return fetched;
    }
    // A read that neither throws nor returns bytes is taken as over the limit.
    fetched.State = fetched.Bytes ? TFetchState::fsReceived : TFetchState::fsTooLarge;
    return fetched;
  }

  void Upload(const String& name, const std::vector<uint8_t>& bytes) override {
    if (fFolder.Exists(name)) Remove(name);  // a leftover of a run that stopped: made afresh
    fFolder.CreateFlushed(name, [&](TFileStream& out) { out.WriteBuffer(bytes.data(), bytes.size()); });
  }

  // THeldFolder::Move is always called with true, whatever the caller passes for the third
  // argument.
  void Rename(const String& from, const String& to, bool) override {
    if (!fFolder.Move(from, to, true))
      throw EInOutError(u"Cannot rename \"" + Path(from) + u"\" to \"" + to + u"\". " + fFolder.LastError());
  }

  void Remove(const String& name) override {
    if (!fFolder.Remove(name)) throw EInOutError(u"Cannot delete \"" + Path(name) + u"\". " + fFolder.LastError());
  }

 private:
  String Path(const String& name) const { return fFolder.File(name); }

  THeldFolder fFolder;
};

// A folder counts as existing when it can be listed without EInOutError; any other exception
// passes through to the caller.
bool FolderExists(const String& folder) {
  try {
    FileNamesIn(folder);
    return true;
  } catch (const EInOutError&) {
    return false;
  }
}

}  // namespace

std::unique_ptr<TReleaseStore> OpenFolderStore(const String& folder, TFileLayer& files) {
  // An empty path is refused before any listing is tried.
  if (folder.empty() || !FolderExists(folder)) throw EUsageError{"no folder " + StringToUtf8(folder)};
  return std::make_unique<TFolderStore>(IncludeTrailingPathDelimiter(folder), files);
}
