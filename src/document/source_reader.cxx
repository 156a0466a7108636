//
// Reading a document's source file.
//

#include "source_reader.H"

#include "document.H"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vantrel {

namespace {

// A buffer of n bytes (one for n = 0), or null when memory runs out.
std::unique_ptr<char[]> buffer(size_t n) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[n ? n : 1]);
}

}  // namespace

Source_Reader::Source_Reader(const char *path, size_t most) : file_(path) {
  if (!file_.readable())
    read_.error = Read_Error::unreadable;
  else if (file_.size() > most)
    read_.error = Read_Error::too_large;
}

std::string_view Source_Reader::start(size_t n) {
  if (read_.error != Read_Error::none) return {};
  if (read_.data) return read_.view().substr(0, n);
  const size_t want = std::min(n, file_.size());
  read_.data = buffer(want);
  if (!read_.data) {
    read_.error = Read_Error::no_memory;
    return {};
  }
  const ssize_t got = file_.read(read_.data.get(), want);
  if (got < 0) {
    read_.data.reset();
    read_.error = Read_Error::unreadable;
    return {};
  }
  read_.size = static_cast<size_t>(got);
  start_ = want;
  return read_.view();
}

Source_Bytes Source_Reader::all() {
  if (read_.error != Read_Error::none)
    return std::exchange(read_, Source_Bytes());
  const size_t size = file_.size();
  // A start shorter than asked for was the whole file.
  if (read_.data && (read_.size < start_ || read_.size == size))
    return std::exchange(read_, Source_Bytes());
  std::unique_ptr<char[]> whole = buffer(size);
  if (!whole) {
    read_.data.reset();
    read_.size = 0;
    read_.error = Read_Error::no_memory;
    return std::exchange(read_, Source_Bytes());
  }
  if (read_.size) std::memcpy(whole.get(), read_.data.get(), read_.size);
  const ssize_t rest = file_.read(whole.get() + read_.size, size - read_.size);
  if (rest < 0) {
    read_.data.reset();
    read_.size = 0;
    read_.error = Read_Error::unreadable;
    return std::exchange(read_, Source_Bytes());
  }
  read_.data = std::move(whole);
  read_.size += static_cast<size_t>(rest);
  return std::exchange(read_, Source_Bytes());
}

Source_Bytes read_source(const char *path) { return Source_Reader(path).all(); }

Source_Text read_source_text(const char *path) {
  Source_Text out;
  Source_Bytes bytes = read_source(path);
  if (bytes.error != Read_Error::none) {
    out.error = bytes.error;
    return out;
  }
  out.text = text_of(bytes.data.get(), bytes.size);
  if (!out.text) out.error = Read_Error::not_text;
  return out;
}

}  // namespace vantrel
