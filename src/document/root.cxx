//
// Finding a text's root element.
//

#include "root.H"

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

}  // namespace

Root find_root(std::string_view text) {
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
      return name == "svg" ? Root::svg : Root::other;
    }
    if (i == npos) return Root::incomplete;
  }
}

}  // namespace vantrel
