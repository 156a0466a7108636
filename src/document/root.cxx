//
// Finding a text's root element.
//

#include "root.H"

#include "parsed.H"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vantrel {

namespace {

enum class Match { yes, no, partial };

// Whether text continues at i with lit; partial when the text ends before
// it could tell.
Match match(std::string_view text, size_t i, std::string_view lit) {
  const std::string_view rest = text.substr(i);
  if (rest.size() >= lit.size())
    return rest.compare(0, lit.size(), lit) == 0 ? Match::yes : Match::no;
  return lit.compare(0, rest.size(), rest) == 0 ? Match::partial : Match::no;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The position just past the first end after i, or npos.
size_t past(std::string_view text, size_t i, std::string_view end) {
  const size_t at = text.find(end, i);
  return at == std::string_view::npos ? at : at + end.size();
}

// The position just past the document type declaration whose keyword ends
// at i, or npos when the text ends first. Quoted literals and, inside the
// internal subset, comments and processing instructions may hold '>' and
// ']' of their own.
size_t past_doctype(std::string_view text, size_t i) {
  bool subset = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return close;
      i = close + 1;
    } else if (subset && match(text, i, "<!--") != Match::no) {
      i = past(text, i + 4, "-->");
      if (i == std::string_view::npos) return i;
    } else if (subset && match(text, i, "<?") != Match::no) {
      i = past(text, i + 2, "?>");
      if (i == std::string_view::npos) return i;
    } else {
      if (c == '[') subset = true;
      if (c == ']') subset = false;
      ++i;
      if (c == '>' && !subset) return i;
    }
  }
  return std::string_view::npos;
}

// Finds the root element: sets at to the position of its '<' and end to
// the end of its name (for svg and other alike).
Root find_root_at(std::string_view text, size_t &at, size_t &name_end) {
  constexpr size_t npos = std::string_view::npos;
  size_t i = 0;
  switch (match(text, 0, "\xEF\xBB\xBF")) {
  case Match::yes: i = 3; break;
  case Match::partial: return Root::incomplete;
  case Match::no: break;
  }
  for (;;) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size()) return Root::incomplete;
    if (text[i] != '<') return Root::other;
    if (i + 1 == text.size()) return Root::incomplete;
    const char next = text[i + 1];
    if (next == '?') {
      i = past(text, i + 2, "?>");
    } else if (next == '!') {
      const Match comment = match(text, i, "<!--");
      const Match doctype = match(text, i, "<!DOCTYPE");
      if (comment == Match::yes)
        i = past(text, i + 4, "-->");
      else if (doctype == Match::yes)
        i = past_doctype(text, i + 9);
      else if (comment == Match::partial || doctype == Match::partial)
        return Root::incomplete;
      else
        return Root::other;  // CDATA or a declaration outside the DTD
    } else {
      // The element's name runs up to white space, '/' or '>'.
      size_t end = i + 1;
      while (end < text.size() && !is_space(text[end]) && text[end] != '/' &&
             text[end] != '>')
        ++end;
      if (end == text.size()) return Root::incomplete;
      std::string_view name = text.substr(i + 1, end - i - 1);
      const size_t colon = name.rfind(':');
      if (colon != npos) name.remove_prefix(colon + 1);
      at = i;
      name_end = end;
      return name == "svg" ? Root::svg : Root::other;
    }
    if (i == npos) return Root::incomplete;
  }
}

}  // namespace

Root find_root(std::string_view text) {
  size_t at = 0, name_end = 0;
  return find_root_at(text, at, name_end);
}

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Whether s is a whole CSS number: a sign, digits with an optional
// fraction (or a fraction alone), an optional exponent with digits.
bool css_number(const std::string &s) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const bool whole = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  } else if (!whole) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// A length of the root element in pixels, as librsvg measures it: 100 % of
// the viewport when it is not a non-negative number with a known unit.
// librsvg reads the number in single precision (a percentage as a
// fraction) and units in any case, and the conversion here is the one
// Parsed applies to librsvg's result, operation for operation, so that
// both round alike. False when the value holds what only a full parse can
// read (a CSS comment or escape, an entity or character reference) or a
// number beyond single precision: then the size is not known before
// parsing.
bool length_px(std::string_view v, double &px) {
  while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
  if (v.find("/*") != std::string_view::npos ||
      v.find_first_of("&\\") != std::string_view::npos)
    return false;
  const std::string number(v.substr(0, v.find_first_not_of("+-.0123456789eE")));
  std::string_view unit = v.substr(number.size());
  // An exponent's "e" belongs to the unit when the number ends there: "1em".
  std::string digits = number;
  if (!digits.empty() && (digits.back() == 'e' || digits.back() == 'E')) {
    digits.pop_back();
    unit = v.substr(digits.size());
  }
  // A number strtod reads but CSS does not ("12.", "1e", "+.e2") is left
  // to the full parse.
  if (!digits.empty() && !css_number(digits)) return false;
  px = viewport_side;
  char *end = nullptr;
  const double n = digits.empty() ? -1 : std::strtod(digits.c_str(), &end);
  if (digits.empty() || *end != '\0' || !(n >= 0)) return true;
  const bool percent = unit == "%";
  const float single = static_cast<float>(percent ? n / 100.0 : n);
  if (!std::isfinite(single)) return false;
  const double f = single;
  const struct {
    const char *name;
    double mul, div;
  } units[] = {{"", 1.0, 1.0},
               {"px", 1.0, 1.0},
               {"%", viewport_side, 1.0},
               {"em", default_font_px, 1.0},
               {"ex", default_font_px, 2.0},
               {"in", pixels_per_inch, 1.0},
               {"cm", pixels_per_inch, 2.54},
               {"mm", pixels_per_inch, 25.4},
               {"pt", pixels_per_inch, 72.0},
               {"pc", pixels_per_inch, 6.0}};
  for (const auto &u : units)
    if (same_ignoring_case(unit, u.name)) {
      px = f * u.mul / u.div;
      break;
    }
  return true;
}

}  // namespace

bool root_extent(std::string_view text, double &width, double &height) {
  size_t i = 0, name_end = 0;
  if (find_root_at(text, i, name_end) != Root::svg) return false;
  double w = viewport_side, h = viewport_side;
  // The attributes of the start tag, up to its '>'.
  i = name_end;
  for (;;) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size()) return false;
    if (text[i] == '>' || text[i] == '/') break;
    const size_t name_at = i;
    while (i < text.size() && text[i] != '=' && !is_space(text[i]) &&
           text[i] != '>')
      ++i;
    const std::string_view name = text.substr(name_at, i - name_at);
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size() || text[i] != '=') return false;
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size() || (text[i] != '"' && text[i] != '\'')) return false;
    const size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view value = text.substr(i + 1, close - i - 1);
    if (name == "width" && !length_px(value, w)) return false;
    if (name == "height" && !length_px(value, h)) return false;
    i = close + 1;
  }
  width = w;
  height = h;
  return true;
}

}  // namespace vantrel
