#include "platform/zip/entry_decoder.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/zip/archive_error.h"
#include "platform/zip/le_bytes.h"
#include "platform/zip/zip_layout.h"

namespace archive {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

dos::Status Corrupt(const char* what) { return dos::Status::Error(dos::Condition::kIoError, what); }

// A window is the history a decoder keeps, and it maps all of it up front
// from a few header bytes: an entry's own window, whatever it claims, is
// held to what the entry can need, its size rounded up to a power of two,
// and never to more than kWindowLimit.
constexpr std::uint64_t kWindowLimit = std::uint64_t{256} << 20;
constexpr std::uint64_t kSmallestWindow = 4096;  // LZMA's own minimum

std::uint64_t WindowNeeded(std::uint64_t usize) {
  return std::bit_ceil(std::clamp(usize, kSmallestWindow, kWindowLimit + 1));
}

// XZ and Zstandard decoders cannot be given a smaller window than a stream
// asks for, only refuse it; xz's and zstd's presets choose up to 64 MiB
// however small the input, so that much is allowed whatever the size.
constexpr std::uint64_t kPresetWindow = std::uint64_t{64} << 20;

std::uint64_t WindowAllowed(std::uint64_t usize) {
  return std::min(kWindowLimit, std::max(kPresetWindow, WindowNeeded(usize)));
}

dos::Status WindowRefused() {
  return dos::Status::Error(dos::Condition::kIoError, kWindowTooLarge);
}

// Moves the caller's buffers past what one step consumed and produced.
void Advance(const unsigned char** in, std::size_t* in_left, std::size_t used, unsigned char** out,
             std::size_t* out_left, std::size_t made) {
  *in += used, *in_left -= used;
  *out += made, *out_left -= made;
}

// One decompressor behind a common step: consume some input, produce some
// output, say when the stream has ended.
class Codec {
 public:
  virtual ~Codec() = default;
  virtual dos::Status Step(const unsigned char** in, std::size_t* in_left, unsigned char** out,
                           std::size_t* out_left, bool input_done, bool* end) = 0;
};

class StoredCodec : public Codec {
 public:
  dos::Status Step(const unsigned char** in, std::size_t* in_left, unsigned char** out,
                   std::size_t* out_left, bool input_done, bool* end) override {
    std::size_t n = std::min(*in_left, *out_left);
    std::copy_n(*in, n, *out);
    Advance(in, in_left, n, out, out_left, n);
    *end = input_done && *in_left == 0;
    return dos::Status::Ok();
  }
};

class InflateCodec : public Codec {
 public:
  InflateCodec() { ok_ = inflateInit2(&z_, -15) == Z_OK; }
  ~InflateCodec() override { inflateEnd(&z_); }
  dos::Status Step(const unsigned char** in, std::size_t* in_left, unsigned char** out,
                   std::size_t* out_left, bool, bool* end) override {
    if (!ok_) return dos::Status::Error(dos::Condition::kIoError, "out of memory");
    z_.next_in = const_cast<unsigned char*>(*in);
    z_.avail_in = static_cast<uInt>(std::min<std::size_t>(*in_left, kChunk));
    z_.next_out = *out;
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(*out_left, kChunk));
    std::size_t before_in = z_.avail_in, before_out = z_.avail_out;
    int r = inflate(&z_, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return Corrupt("invalid Deflate data");
    Advance(in, in_left, before_in - z_.avail_in, out, out_left, before_out - z_.avail_out);
    *end = r == Z_STREAM_END;
    return dos::Status::Ok();
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

class Bzip2Codec : public Codec {
 public:
  Bzip2Codec() { ok_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK; }
  ~Bzip2Codec() override { BZ2_bzDecompressEnd(&b_); }
  dos::Status Step(const unsigned char** in, std::size_t* in_left, unsigned char** out,
                   std::size_t* out_left, bool, bool* end) override {
    if (!ok_) return dos::Status::Error(dos::Condition::kIoError, "out of memory");
    b_.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(*in));
    b_.avail_in = static_cast<unsigned>(std::min<std::size_t>(*in_left, kChunk));
    b_.next_out = reinterpret_cast<char*>(*out);
    b_.avail_out = static_cast<unsigned>(std::min<std::size_t>(*out_left, kChunk));
    std::size_t before_in = b_.avail_in, before_out = b_.avail_out;
    int r = BZ2_bzDecompress(&b_);
    if (r != BZ_OK && r != BZ_STREAM_END) return Corrupt("invalid bzip2 data");
    Advance(in, in_left, before_in - b_.avail_in, out, out_left, before_out - b_.avail_out);
    *end = r == BZ_STREAM_END;
    return dos::Status::Ok();
  }

 private:
  bz_stream b_{};
  bool ok_ = false;
};

// Serves both XZ streams and ZIP's LZMA, which is raw LZMA1 behind a small
// header of its own (version, properties length, properties), with or
// without an end marker; its size comes from the entry. LZMA's window is
// cut to what the entry needs, which decodes the same: no match reaches
// further back than the entry's start. An XZ stream's window is only
// bounded, through the decoder's memory limit (window and its own state).
class LzmaCodec : public Codec {
 public:
  LzmaCodec(bool xz, std::uint64_t usize) : xz_(xz), usize_(usize) {
    if (xz) ok_ = lzma_stream_decoder(&s_, WindowAllowed(usize) + (1 << 20), 0) == LZMA_OK;
  }
  ~LzmaCodec() override { lzma_end(&s_); }
  dos::Status Step(const unsigned char** in, std::size_t* in_left, unsigned char** out,
                   std::size_t* out_left, bool input_done, bool* end) override {
    if (!xz_ && !started_) {
      if (*in_left < 4) return input_done ? Corrupt("truncated LZMA header") : dos::Status::Ok();
      std::size_t props = Get16(*in + 2);
      if (*in_left < 4 + props)
        return input_done ? Corrupt("truncated LZMA header") : dos::Status::Ok();
      lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
      if (lzma_properties_decode(&filters[0], nullptr, *in + 4, props) != LZMA_OK)
        return Corrupt("invalid LZMA properties");
      auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
      std::uint64_t window = std::min<std::uint64_t>(options->dict_size, WindowNeeded(usize_));
      if (window > kWindowLimit) {
        free(options);
        return WindowRefused();
      }
      options->dict_size = static_cast<std::uint32_t>(window);
      filters[0].id = LZMA_FILTER_LZMA1EXT;
      options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
      options->ext_size_low = static_cast<std::uint32_t>(usize_);
      options->ext_size_high = static_cast<std::uint32_t>(usize_ >> 32);
      lzma_ret r = lzma_raw_decoder(&s_, filters);
      free(options);
      if (r != LZMA_OK) return Corrupt("invalid LZMA properties");
      Advance(in, in_left, 4 + props, out, out_left, 0);
      started_ = ok_ = true;
    }
    if (!ok_) return dos::Status::Error(dos::Condition::kIoError, "out of memory");
    s_.next_in = *in;
    s_.avail_in = *in_left;
    s_.next_out = *out;
    s_.avail_out = *out_left;
    lzma_ret r = lzma_code(&s_, input_done ? LZMA_FINISH : LZMA_RUN);
    if (r == LZMA_MEMLIMIT_ERROR) return WindowRefused();
    if (r != LZMA_OK && r != LZMA_STREAM_END && r != LZMA_BUF_ERROR)
      return Corrupt("invalid LZMA data");
    Advance(in, in_left, *in_left - s_.avail_in, out, out_left, *out_left - s_.avail_out);
    *end = r == LZMA_STREAM_END;
    return dos::Status::Ok();
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool xz_;
  std::uint64_t usize_;
  bool started_ = false;
  bool ok_ = false;
};

class ZstdCodec : public Codec {
 public:
  explicit ZstdCodec(std::uint64_t usize) : d_(ZSTD_createDStream()) {
    int log = std::countr_zero(WindowAllowed(usize));
    if (d_ && ZSTD_isError(ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, log))) {
      ZSTD_freeDStream(d_);
      d_ = nullptr;
    }
  }
  ~ZstdCodec() override { ZSTD_freeDStream(d_); }
  dos::Status Step(const unsigned char** in, std::size_t* in_left, unsigned char** out,
                   std::size_t* out_left, bool input_done, bool* end) override {
    if (!d_) return dos::Status::Error(dos::Condition::kIoError, "out of memory");
    ZSTD_inBuffer i{*in, *in_left, 0};
    ZSTD_outBuffer o{*out, *out_left, 0};
    std::size_t r = ZSTD_decompressStream(d_, &o, &i);
    if (ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge) return WindowRefused();
    if (ZSTD_isError(r)) return Corrupt("invalid Zstandard data");
    Advance(in, in_left, i.pos, out, out_left, o.pos);
    // Several frames may follow each other; the stream ends with the input.
    *end = r == 0 && input_done && *in_left == 0;
    return dos::Status::Ok();
  }

 private:
  ZSTD_DStream* d_;
};

// A buffer kept by a thread from one entry to the next, so that an archive
// of many small entries neither asks the allocator nor has the kernel zero
// fresh pages for each. Its bytes are not cleared: every use writes first.
class Scratch {
 public:
  std::span<unsigned char> Take(std::size_t n) {
    if (n > size_) {
      bytes_ = std::make_unique_for_overwrite<unsigned char[]>(n);
      size_ = n;
    }
    return {bytes_.get(), n};
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
};

std::unique_ptr<Codec> MakeCodec(const EncodedStream& stream) {
  switch (stream.method) {
    case kStored: return std::make_unique<StoredCodec>();
    case kDeflated: return std::make_unique<InflateCodec>();
    case kBzip2: return std::make_unique<Bzip2Codec>();
    case kLzma: return std::make_unique<LzmaCodec>(false, stream.usize);
    case kXz: return std::make_unique<LzmaCodec>(true, stream.usize);
    case kZstd: return std::make_unique<ZstdCodec>(stream.usize);
  }
  return nullptr;
}

// A Deflate stream that fits the buffers whole is decoded in one call, two
// to three times faster than step by step, with no decoder state made for
// the entry. Only a stream that decodes to exactly its recorded size and
// CRC-32 is taken; any other goes the step-by-step way, which says what is
// wrong with it as it always has. False when it did not decode here.
template <typename Source>
bool DecodeWhole(Source& file, const EncodedStream& stream, std::span<unsigned char> in,
                 std::span<unsigned char> out, const Sink& sink, dos::Status* status) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor || stream.csize > in.size() || stream.usize >= out.size()) return false;
  auto csize = static_cast<std::size_t>(stream.csize);
  if (!file.ReadAt(stream.offset, in.data(), csize).ok()) return false;
  std::size_t made = 0;
  // Room for one byte beyond the recorded size shows a stream that runs longer.
  if (libdeflate_deflate_decompress(decompressor.get(), in.data(), csize, out.data(), out.size(),
                                    &made) != LIBDEFLATE_SUCCESS ||
      made != stream.usize || libdeflate_crc32(0, out.data(), made) != stream.crc)
    return false;
  *status = made > 0 ? sink(out.data(), made) : dos::Status::Ok();
  return true;
}

// `file` is a File or a FileWindow.
template <typename Source>
dos::Status Decode(Source& file, const EncodedStream& stream, const Sink& sink);

}  // namespace

bool CanDecode(std::uint16_t method) {
  return method == kStored || method == kDeflated || method == kBzip2 || method == kLzma ||
         method == kZstd || method == kXz;
}

const char* MethodName(std::uint16_t method) {
  switch (method) {
    case 0: return "stored";
    case 8: return "Deflate";
    case 9: return "Deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 99: return "AES";
  }
  return "unknown";
}

dos::Status DecodeStream(const File& file, const EncodedStream& stream, const Sink& sink) {
  return Decode(file, stream, sink);
}

dos::Status DecodeStream(FileWindow* file, const EncodedStream& stream, const Sink& sink) {
  return Decode(*file, stream, sink);
}

namespace {

// Decodes the stream a piece at a time through `codec`, reading into `in`
// and decoding into `out`.
template <typename Source>
dos::Status DecodeInSteps(Source& file, const EncodedStream& stream, Codec* codec,
                          std::span<unsigned char> in, std::span<unsigned char> out,
                          const Sink& sink) {
  std::uint64_t next = stream.offset, remaining = stream.csize, total = 0;
  std::uint32_t crc = 0;
  const unsigned char* in_ptr = in.data();
  std::size_t in_left = 0;
  bool end = false;
  while (!end) {
    if (in_left == 0 && remaining > 0) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
      dos::Status s = file.ReadAt(next, in.data(), n);
      if (!s.ok()) return s;
      next += n, remaining -= n;
      in_ptr = in.data();
      in_left = n;
    }
    unsigned char* out_ptr = out.data();
    std::size_t out_left = out.size();
    std::size_t in_before = in_left;
    dos::Status s = codec->Step(&in_ptr, &in_left, &out_ptr, &out_left, remaining == 0, &end);
    if (!s.ok()) return s;
    std::size_t made = out.size() - out_left;
    if (made > 0) {
      total += made;
      if (total > stream.usize) return Corrupt("data longer than its recorded size");
      crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, out.data(), made));
      s = sink(out.data(), made);
      if (!s.ok()) return s;
    }
    // No progress with input at hand, or with none left, cannot end well.
    if (!end && made == 0 && in_before == in_left && (in_left > 0 || remaining == 0))
      return Corrupt("truncated data");
  }
  if (total != stream.usize) return Corrupt("data shorter than its recorded size");
  if (crc != stream.crc) return Corrupt("CRC-32 mismatch");
  return dos::Status::Ok();
}

template <typename Source>
dos::Status Decode(Source& file, const EncodedStream& stream, const Sink& sink) {
  // Sized to the entry: one byte of output beyond its size is enough to see
  // a stream that runs longer than recorded.
  thread_local Scratch in_buffer, out_buffer;
  std::span<unsigned char> in =
      in_buffer.Take(static_cast<std::size_t>(std::min<std::uint64_t>(stream.csize, kChunk)));
  std::span<unsigned char> out = out_buffer.Take(
      static_cast<std::size_t>(std::min<std::uint64_t>(stream.usize, kChunk - 1) + 1));
  dos::Status whole;
  if (stream.method == kDeflated && DecodeWhole(file, stream, in, out, sink, &whole)) return whole;
  std::unique_ptr<Codec> codec = MakeCodec(stream);
  if (!codec) return ArchiveFault(ArchiveError::kUnsupportedMethod, "unsupported method");
  return DecodeInSteps(file, stream, codec.get(), in, out, sink);
}

}  // namespace

}  // namespace archive
