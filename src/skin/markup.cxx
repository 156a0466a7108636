//
// A start-tag scanner for the attributes of a skin's drawing.
//

#include "skin/markup.H"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vantrel {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
         c == ':' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// Skips from the start of a markup declaration or instruction to just after
// its end marker; npos when the marker is missing.
size_t skip_past(std::string_view text, size_t at, std::string_view end) {
  const size_t found = text.find(end, at);
  return found == std::string_view::npos ? found : found + end.size();
}

// Reads the start tag that opens at text[at] == '<'. Returns the position
// after it, or npos for a malformed tag; self_closing tells "/>".
size_t read_tag(std::string_view text, size_t at, std::string &name,
                Attributes &attrs, bool &self_closing) {
  size_t i = at + 1;
  const size_t n = text.size();
  const size_t name_start = i;
  while (i < n && is_name_char(text[i])) ++i;
  if (i == name_start) return std::string_view::npos;
  name.assign(text.substr(name_start, i - name_start));
  self_closing = false;
  for (;;) {
    while (i < n && is_space(text[i])) ++i;
    if (i >= n) return std::string_view::npos;
    if (text[i] == '>') return i + 1;
    if (text[i] == '/') {
      if (i + 1 < n && text[i + 1] == '>') {
        self_closing = true;
        return i + 2;
      }
      return std::string_view::npos;
    }
    const size_t attr_start = i;
    while (i < n && is_name_char(text[i])) ++i;
    if (i == attr_start) return std::string_view::npos;
    std::string attr(text.substr(attr_start, i - attr_start));
    while (i < n && is_space(text[i])) ++i;
    if (i >= n || text[i] != '=') return std::string_view::npos;
    ++i;
    while (i < n && is_space(text[i])) ++i;
    if (i >= n || (text[i] != '"' && text[i] != '\'')) {
      return std::string_view::npos;
    }
    const char quote = text[i++];
    const size_t value_end = text.find(quote, i);
    if (value_end == std::string_view::npos) return std::string_view::npos;
    attrs[attr] = std::string(text.substr(i, value_end - i));
    i = value_end + 1;
  }
}

}  // namespace

Markup scan_markup(std::string_view text, size_t max_ids) {
  Markup markup;
  size_t i = 0;
  int depth = 0;
  bool seen_root = false;
  while (i < text.size()) {
    const size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    const std::string_view rest = text.substr(lt);
    if (rest.substr(0, 4) == "<!--") {
      i = skip_past(text, lt + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = skip_past(text, lt + 9, "]]>");
    } else if (rest.substr(0, 2) == "<?") {
      i = skip_past(text, lt + 2, "?>");
    } else if (rest.substr(0, 2) == "<!") {
      // The doctype; an internal subset ends with "]>".
      const size_t bracket = text.find('[', lt);
      const size_t close = text.find('>', lt);
      if (bracket != std::string_view::npos && bracket < close)
        i = skip_past(text, bracket, "]>");
      else
        i = close == std::string_view::npos ? close : close + 1;
    } else if (rest.substr(0, 2) == "</") {
      i = skip_past(text, lt + 2, ">");
      if (--depth == 0 && seen_root) {
        markup.well_formed = true;
        return markup;
      }
      if (depth < 0) return markup;
    } else {
      std::string name;
      Attributes attrs;
      bool self_closing = false;
      i = read_tag(text, lt, name, attrs, self_closing);
      if (i == std::string_view::npos) return markup;
      if (!seen_root) {
        seen_root = true;
        markup.root = attrs;
      }
      const auto id = attrs.find("id");
      if (id != attrs.end() && markup.by_id.size() < max_ids)
        markup.by_id.emplace(id->second, attrs);
      if (self_closing) {
        if (depth == 0) {
          markup.well_formed = true;
          return markup;
        }
      } else {
        ++depth;
      }
    }
    if (i == std::string_view::npos) return markup;
  }
  return markup;
}

int parse_numbers(const std::string &text, double *out, int max) {
  const char *p = text.c_str();
  int count = 0;
  for (;;) {
    while (is_space(*p) || *p == ',') ++p;
    if (!*p) return count;
    if (count == max) return 0;
    char *end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return 0;
    out[count++] = v;
    p = end;
  }
}

}  // namespace vantrel
