//
// Icon and theme names.
//

#include "theme/icon_name.H"

namespace vantrel {

bool is_icon_name(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7f) return false;
  }
  // ".." anywhere would be harmless without '/', but no name needs it.
  return name.find("..") == std::string_view::npos;
}

std::vector<std::string> fallback_names(std::string_view name) {
  std::vector<std::string> out;
  if (!is_icon_name(name)) return out;
  while (!name.empty()) {
    out.emplace_back(name);
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash == 0) break;
    name = name.substr(0, dash);
  }
  return out;
}

}  // namespace vantrel
