/*
 * Looks through the program's VCLSTYLE resources, parses each as lines of key=value text, and
 * applies the first whose name matches the requested one. It remembers that style's name as the
 * active style.
 */
#include "platform/ui/style_manager.h"

#include <string>

#include "platform/os/resources.h"
#include "platform/ui/forms.h"

namespace {

String gActiveStyle;

// Accepts only "#" followed by exactly six hex digits in either case. The outer bytes are swapped
// into 0x00BBGGRR, so "#112233" gives 0x332211.
bool ParseColor(const std::string& text, TColor& color) {
  if (text.size() != 7 || text[0] != '#') return false;
  unsigned long rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return false;
    rgb = rgb * 16 + static_cast<unsigned long>(v);
  }
  color = static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  return true;
}

// Upper-cases ASCII a to z only, so names match without regard to case for ASCII letters alone.
String Folded(const String& text) {
  String folded = text;
  for (auto& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return folded;
}

}  // namespace

bool TStyleManager::ParseStyle(const std::vector<uint8_t>& bytes, TStyleDescription& style) {
  const std::string text(bytes.begin(), bytes.end());
  int found = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Lines ending in CR LF are handled like lines ending in LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    // Lines without "=" are skipped; keys must match exactly, with no trimming of spaces.
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "Name") {
      style.Name = Utf8ToString(value);
      ++found;
    } else if ((key == "Window" && ParseColor(value, style.Colors.Window)) ||
               (key == "Text" && ParseColor(value, style.Colors.Text)) ||
               (key == "Border" && ParseColor(value, style.Colors.Border))) {
      ++found;
    }
  }
  // Accepted lines are counted, not distinct keys, so a repeated key adds again; a colour that
  // fails to parse adds nothing.
  return found == 4;
}

bool TStyleManager::TrySetStyle(const String& name, bool showErrorDialog) {
  for (const TResource& resource : EnumerateResources(u"VCLSTYLE")) {
    TStyleDescription style;
    // Resources that fail to parse are skipped, and the first match in enumeration order wins.
    if (!ParseStyle(resource.Data, style) || Folded(style.Name) != Folded(name)) continue;
    UiBackend().ApplyStyle(style.Colors);
    gActiveStyle = style.Name;
    return true;
  }
  // The error box goes straight to the backend with the application's title, not through
  // ShowException.
  if (showErrorDialog) UiBackend().ShowMessageBox(Application->Title, Format(u"Style '%s' not found.", {name}), TMessageBoxKind::mbError);
  return false;
}

const String& TStyleManager::ActiveStyleName() { return gActiveStyle; }
