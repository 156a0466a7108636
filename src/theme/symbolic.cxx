//
// Symbolic icons: the stylesheet that draws them in chosen colours.
//

#include "theme/symbolic.H"

#include <cstdio>
#include <utility>

namespace vantrel {

namespace {

// "#rrggbb" of a colour 0xRRGGBB00.
std::string hex(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x",
                static_cast<unsigned>((rgb >> 8) & 0xffffff));
  return buf;
}

}  // namespace

bool is_symbolic_name(std::string_view name) {
  static constexpr std::string_view suffix = "-symbolic";
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string symbolic_stylesheet(uint32_t foreground, uint32_t warning,
                                uint32_t error, uint32_t success) {
  const std::string fg = hex(foreground);
  std::string css = "path, rect, circle, ellipse, polygon, polyline, text "
                    "{ fill: " +
                    fg + " !important; }\n";
  css += ".foreground-stroke { stroke: " + fg + " !important; }\n";
  const std::pair<const char *, uint32_t> classes[] = {
      {"warning", warning}, {"error", error}, {"success", success}};
  for (const auto &k : classes) {
    const std::string col = hex(k.second);
    css += std::string(".") + k.first + " { fill: " + col + " !important; }\n";
    css += std::string(".") + k.first + "-stroke { stroke: " + col +
           " !important; }\n";
  }
  return css;
}

}  // namespace vantrel
