/*
 * Reads and writes the updater's values in per-section registry keys below the current user's
 * hive. Each public accessor names a section and a value and goes through one private helper,
 * which opens the section key (creating it when absent), acts on it, and closes it again through a
 * scope guard, so no key stays open between calls. An absent value reads as 0 or as an empty
 * string.
 */
#include "settings/UnitUpdateRegistry.h"

namespace {

const String SectionUpdate = u"Update";
const String SectionInterface = u"Interface";

// Fills the section name into the key format, so "Update" gives SOFTWARE\Zantorvik\Quorvex\Update,
// relative to the root key set in the constructor.
String SectionPath(const String& Section) { return Format(QuorvexRegistryKeyFormat, {Section}); }

// Closes the section key when the operation ends, also when it fails.
class TSectionScope {
 public:
  explicit TSectionScope(TRegistry& reg) : fReg(reg) {}
  ~TSectionScope() { fReg.CloseKey(); }
  // Not copyable, so only one guard ever closes a given opening.
  TSectionScope(const TSectionScope&) = delete;
  TSectionScope& operator=(const TSectionScope&) = delete;

 private:
  TRegistry& fReg;
};

}  // namespace

TQuorvexUpdateRegistry::TQuorvexUpdateRegistry(TOpenKeyCount* openKeys)
    : Reg(std::make_unique<TRegistry>(registry_api::kKeyAllAccess, openKeys)) {
  // Every path from SectionPath is taken relative to this root.
  Reg->SetRootKey(registry_api::kHKeyCurrentUser);
  Reg->SetLazyWrite(true);
}

TQuorvexUpdateRegistry::~TQuorvexUpdateRegistry() = default;

int32_t TQuorvexUpdateRegistry::LanguageIndex() { return ReadSectionInteger(SectionInterface, u"LanguageIndex"); }

String TQuorvexUpdateRegistry::InstallPath() { return ReadSectionString(SectionUpdate, u"InstallPath"); }

void TQuorvexUpdateRegistry::SetInstallPath(const String& Value) {
  WriteSectionString(SectionUpdate, u"InstallPath", Value);
}

String TQuorvexUpdateRegistry::ExecuteParam() { return ReadSectionString(SectionUpdate, u"ExecuteParam"); }

void TQuorvexUpdateRegistry::SetExecuteParam(const String& Value) {
  WriteSectionString(SectionUpdate, u"ExecuteParam", Value);
}

void TQuorvexUpdateRegistry::OpenSection(const String& Section) {
  Reg->OpenKey(SectionPath(Section), true);  // outcome ignored: an unopened key reads as empty
}

int32_t TQuorvexUpdateRegistry::ReadSectionInteger(const String& Section, const String& Name) {
  // The guard is built before the key is opened, so the key is closed after the read even when
  // opening or reading throws.
  TSectionScope scope(*Reg);
  OpenSection(Section);
  // The value is checked first, so an absent value yields 0 instead of being read.
  return Reg->ValueExists(Name) ? Reg->ReadInteger(Name) : 0;
}

String TQuorvexUpdateRegistry::ReadSectionString(const String& Section, const String& Name) {
  TSectionScope scope(*Reg);
  OpenSection(Section);
  return Reg->ValueExists(Name) ? Reg->ReadString(Name) : String();
}

void TQuorvexUpdateRegistry::WriteSectionString(const String& Section, const String& Name, const String& Value) {
  TSectionScope scope(*Reg);
  OpenSection(Section);
  Reg->WriteString(Name, Value);
}

void TQuorvexUpdateRegistry::DeleteKey(const String& Key) {
  TSectionScope scope(*Reg);
  // The section is not opened first: its full path is deleted from the root, and the guard only
  // closes whatever key was current.
  Reg->DeleteKey(SectionPath(Key));
}
