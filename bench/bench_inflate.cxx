//
// The inflater (vantrel::inflate_stream) against zlib inflating the same
// stream in one call into a buffer of the right size.
//

#include "bench_support.H"

#include "document/inflate.H"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace {

const size_t MiB = size_t(1) << 20;

// SVG text of exactly n bytes: path elements with varied coordinates, so
// that it compresses about as well as real drawings do.
std::string svg_text(size_t n) {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" "
                  "height=\"600\">\n";
  const std::string tail = "</svg>\n";
  uint32_t x = 88172645u;  // xorshift32
  auto next = [&x](uint32_t mod) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x % mod;
  };
  static const char *const colours[] = {"#1d3b72", "#ffd23f", "#5aa454",
                                        "#b5452b", "#e8d5b5", "#101820"};
  char buf[256];
  while (s.size() + tail.size() < n) {
    int len = std::snprintf(
        buf, sizeof buf,
        "  <path d=\"M%u.%u %u.%u C %u %u, %u %u, %u.%u %u\" fill=\"%s\" "
        "stroke=\"#000\" stroke-width=\"%u.%u\"/>\n",
        next(800), next(10), next(600), next(10), next(800), next(600),
        next(800), next(600), next(800), next(10), next(600), colours[next(6)],
        next(4), next(10));
    s.append(buf, static_cast<size_t>(len));
  }
  s.resize(n - tail.size(), ' ');
  s += tail;
  return s;
}

struct Sample {
  size_t inflated = 0;
  std::string gz;  // one gzip member
  std::string zl;  // the same text as a zlib stream
};

// text deflated with a gzip (window bits 15 + 16) or zlib (15) wrapper;
// empty on failure.
std::string deflated(const std::string &text, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return std::string();
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const int ret = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return ret == Z_STREAM_END ? out : std::string();
}

// The sample of n bytes, compressed once and kept for the whole run.
const Sample &sample(size_t n) {
  static std::map<size_t, Sample> samples;
  auto it = samples.find(n);
  if (it != samples.end()) return it->second;
  Sample &smp = samples[n];
  const std::string text = svg_text(n);
  smp.gz = deflated(text, 15 + 16);
  smp.zl = deflated(text, 15);
  if (!smp.gz.empty() && !smp.zl.empty())
    smp.inflated = text.size();
  else
    smp.gz.clear();
  return smp;
}

// Inflates the whole stream (either wrapper) with one call into out (room
// for n bytes).
bool zlib_inflate(const std::string &gz, unsigned char *out, size_t n) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(n);
  const int ret = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return ret == Z_STREAM_END && z.total_out == n;
}

// The inflater must give back the whole text.
bool inflate_ok(const std::string &stream, size_t inflated) {
  const vantrel::Inflation r =
      vantrel::inflate_stream(stream.data(), stream.size());
  return r.kind == vantrel::Inflation::Kind::inflated && r.length == inflated &&
         std::strlen(r.text.get()) == inflated;
}

bool run_inflate(const std::string &stream) {
  const vantrel::Inflation r =
      vantrel::inflate_stream(stream.data(), stream.size());
  benchmark::DoNotOptimize(r.text.get());
  return r.kind == vantrel::Inflation::Kind::inflated;
}

// subject: the inflater; floor: a new buffer of exactly the right size
// (the inflater too hands back a new buffer), one inflate() call into it.
void inflate_pair(benchmark::State &state, bool gzip) {
  const Sample &smp = sample(static_cast<size_t>(state.range(0)) * MiB);
  const std::string &stream = gzip ? smp.gz : smp.zl;
  if (smp.gz.empty() || !inflate_ok(stream, smp.inflated)) {
    state.SkipWithError(
        "no sample, or the inflater did not give back the text");
    return;
  }
  vb::run_paired(
      state, [] {}, [&] { return run_inflate(stream); },
      [&] {
        unsigned char *out = new unsigned char[smp.inflated + 1];
        const bool ok = zlib_inflate(stream, out, smp.inflated);
        out[smp.inflated] = 0;
        benchmark::DoNotOptimize(out);
        delete[] out;
        return ok;
      });
  state.SetBytesProcessed(state.iterations() * smp.inflated);
}

// A gzip member, as the demo's drawings and .svgz files are.
void BM_Inflate(benchmark::State &state) { inflate_pair(state, true); }

// A zlib stream, which does not declare its inflated size.
void BM_InflateZlib(benchmark::State &state) { inflate_pair(state, false); }

// For reference, a stricter floor: one buffer kept (and already paged in)
// across iterations.
void BM_InflateReused(benchmark::State &state) {
  const Sample &smp = sample(static_cast<size_t>(state.range(0)) * MiB);
  if (smp.gz.empty() || !inflate_ok(smp.gz, smp.inflated)) {
    state.SkipWithError(
        "no sample, or the inflater did not give back the text");
    return;
  }
  std::string out(smp.inflated + 1, '\0');
  unsigned char *p = reinterpret_cast<unsigned char *>(&out[0]);
  vb::run_paired(
      state, [] {}, [&] { return run_inflate(smp.gz); },
      [&] {
        const bool ok = zlib_inflate(smp.gz, p, smp.inflated);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        return ok;
      });
}

void inflate_setup(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMillisecond);
  vb::paired_setup(b);
}

}  // namespace

BENCHMARK(BM_Inflate)->Arg(1)->Arg(8)->Arg(64)->Apply(inflate_setup);
BENCHMARK(BM_InflateZlib)->Arg(1)->Arg(8)->Arg(64)->Apply(inflate_setup);
BENCHMARK(BM_InflateReused)->Arg(64)->Apply(inflate_setup);
