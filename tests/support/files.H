//
// Test support: temporary files and folders, and capture of the
// process's output.
//

#ifndef vantrel_test_support_files_H
#define vantrel_test_support_files_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vt {

/// A temporary file holding the given bytes, removed when destroyed.
class TempFile {
  std::string path_;

public:
  explicit TempFile(const std::string &bytes, const char *suffix = ".svg") {
    char tmpl[] = "/tmp/vantrel-test-XXXXXX";
    int fd = mkstemp(tmpl);
    path_ = std::string(tmpl) + suffix;
    close(fd);
    std::rename(tmpl, path_.c_str());
    FILE *f = std::fopen(path_.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const char *path() const { return path_.c_str(); }
};

/// A temporary folder, removed with its contents when destroyed.
class TempDir {
  std::string path_;

public:
  TempDir() {
    char tmpl[] = "/tmp/vantrel-test-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~TempDir() {
    const std::string cmd = "rm -rf '" + path_ + "'";
    if (path_ != "/tmp") {
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  const std::string &path() const { return path_; }
};

/// Sends everything written to stdout and stderr (by us, FLTK, librsvg,
/// glib, libxml2...) to a file while alive; text() tells what was written.
class OutputCapture {
  int saved_out_, saved_err_;
  FILE *file_;
  std::string text_;
  bool done_ = false;

public:
  OutputCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    dup2(fileno(file_), 1);
    dup2(fileno(file_), 2);
  }
  ~OutputCapture() { text(); }
  const std::string &text() {
    if (done_) return text_;
    done_ = true;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
      text_.append(buf, n);
    std::fclose(file_);
    return text_;
  }
};

}  // namespace vt

#endif
