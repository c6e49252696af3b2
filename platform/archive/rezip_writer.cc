/*
 * Writes the archive a plan describes and afterwards reads it back to check it. The writer goes
 * through the old entries by position, copying the bytes between them, then puts the additions,
 * the central directory and the end records. One write position, pos_, runs through all of this
 * and is set back when another stream turns out smaller than the one just written. Compressed
 * parts come from a feeder whose jobs are listed in advance, so entries must take them in that
 * same order. The WriteResult filled on the way is what the check compares the finished file with.
 */
#include "platform/archive/rezip_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <future>
#include <limits>

#include "platform/archive/engine_version.h"
#include "platform/archive/entry_decoder.h"
#include "platform/archive/le_bytes.h"
#include "platform/archive/part_feeder.h"
#include "platform/archive/zip_records.h"

namespace archive {
namespace {

constexpr std::size_t kCopyChunk = 1 << 20;
// The largest value stands for "not available", so that such a size loses every comparison with a
// real one.
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

dos::Status Failed(const std::string& what) {
  return dos::Status::Error(dos::Condition::kIoError, what);
}

// Per entry: whether the cache records its own stream as the engine's best
// at this effort, so that it is kept without compressing.
std::vector<bool> RecordedBest(const Plan& plan, const File& old, Effort effort, cache::StreamCache* cache) {
  // Indexed by central entry, not by plan position. Without a cache all stay false and every
  // stream is compressed.
  std::vector<bool> recorded(plan.layout.entries.size(), false);
  for (const PlanItem& item : plan.items)
    if (cache != nullptr && item.action == Action::kRecompress) {
      const CentralEntry& e = plan.layout.entries[static_cast<std::size_t>(item.central)];
      recorded[static_cast<std::size_t>(item.central)] =
          cache->IsBest(old.fd(), item.local.data_offset, e.csize, e.method, EffortRank(effort));
    }
  return recorded;
}

std::vector<PartJob> JobsOf(const Plan& plan, const std::vector<bool>& recorded) {
  std::vector<PartJob> jobs;
  // This choice and order must match the calls of feeder_.Next in Compress, or an entry would get
  // another file's parts. Run writes additions last, so the plan must list them last too.
  // Additions have central -1, hence the test before indexing.
  for (const PlanItem& item : plan.items)
    if (item.action != Action::kCopy && !(item.central >= 0 && recorded[static_cast<std::size_t>(item.central)])) {
      const SourceFile& f = plan.files[static_cast<std::size_t>(item.file)];
      jobs.push_back({f.path, f.size});
    }
  return jobs;
}

class Writer {
 public:
  // The plan, the old file and the hooks are held by reference and must outlive the writer. The
  // feeder's last argument grows with the pool: 8 threads give 16 * kPartSize.
  Writer(const Plan& plan, const File& old, File* out, Effort effort, ThreadPool* pool,
         const RezipHooks& hooks, cache::StreamCache* cache)
      : plan_(plan),
        old_(old),
        out_(out),
        effort_(effort),
        hooks_(hooks),
        cache_(cache),
        recorded_(RecordedBest(plan, old, effort, cache)),
        feeder_(pool, effort, JobsOf(plan, recorded_), 2 * std::uint64_t{pool->size()} * kPartSize) {}

  dos::Status Run(WriteResult* result) {
    const Layout& l = plan_.layout;
    result_ = result;
    // Old entries get their slots by central index, so the directory keeps its order although the
    // data is written by position. Additions are appended behind them.
    result_->central.resize(l.entries.size());
    result_->entries.resize(l.entries.size());
    feeder_.Fill();
    std::uint64_t old_at = 0;  // how far the old file has been carried over
    dos::Status s;
    for (const PlanItem& item : plan_.items) {
      if (item.action == Action::kAdd) continue;
      std::uint32_t ignored;
      // The subtraction is unsigned and relies on sorted entries that do not overlap. If one entry
      // ends at 500 and the next starts at 520, the 20 bytes between are copied.
      s = CopyOld(old_at, item.local.offset - old_at, &ignored);  // prefix or gap
      if (!s.ok()) return s;
      s = item.action == Action::kCopy ? Carry(item) : Compress(item);
      if (!s.ok()) return s;
      // Counts in the old file, whatever length the entry has in the new one.
      old_at = item.local.end();
    }
    if (l.file_size > 0) {
      std::uint32_t ignored;
      // What lies between the last entry and the old directory is kept, ahead of any additions.
      s = CopyOld(old_at, l.cd_offset - old_at, &ignored);
      if (!s.ok()) return s;
    }
    for (const PlanItem& item : plan_.items) {
      if (item.action != Action::kAdd) continue;
      s = Compress(item);
      if (!s.ok()) return s;
    }
    return Finish();
  }

 private:
  // Turns a real file position into the one the zip records state: with a delta of 100, an entry
  // at 350 is recorded as 250.
  std::uint64_t Recorded(std::uint64_t at) const {
    return at - static_cast<std::uint64_t>(plan_.layout.delta);
  }

  // pos_ moves on even when the write fails, so callers must stop on an error.
  dos::Status Put(const void* data, std::size_t n) {
    dos::Status s = PutAt(pos_, data, n);
    pos_ += n;
    return s;
  }

  // Leaves pos_ alone, which lets a header be rewritten once its stream is known. The hook sees
  // the range before it is overwritten and can stop the write with an error; empty writes do not
  // reach it.
  dos::Status PutAt(std::uint64_t at, const void* data, std::size_t n) {
    if (n == 0) return dos::Status::Ok();
    if (hooks_.before_write) {
      dos::Status s = hooks_.before_write(at, n);
      if (!s.ok()) return s;
    }
    return out_->WriteAt(at, data, n);
  }

  // Carries [from, from + n) of the old archive over, with its CRC-32.
  dos::Status CopyOld(std::uint64_t from, std::uint64_t n, std::uint32_t* crc) {
    // At most 1 MiB is held at a time: 2.5 MiB go in three rounds. With n of 0 nothing is read and
    // the CRC is 0.
    std::vector<unsigned char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(n, kCopyChunk)));
    std::uint32_t c = 0;
    while (n > 0) {
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, buf.size()));
      dos::Status s = old_.ReadAt(from, buf.data(), k);
      if (s.ok()) s = Put(buf.data(), k);
      if (!s.ok()) return s;
      c = static_cast<std::uint32_t>(libdeflate_crc32(c, buf.data(), k));
      from += k, n -= k;
      // Keeps the feeder supplied during a long copy, when no parts are being taken.
      feeder_.Fill();
    }
    *crc = c;
    return dos::Status::Ok();
  }

  dos::Status Carry(const PlanItem& item) {
    std::size_t i = static_cast<std::size_t>(item.central);
    WrittenEntry& w = result_->entries[i];
    w.offset = pos_;
    w.length = item.local.end() - item.local.offset;
    w.copied = true;
    std::string raw = plan_.layout.entries[i].raw;
    // Works on a copy of the raw record, so that it can be compared with the old one below to tell
    // whether anything changed.
    dos::Status s = PatchCentralOffset(&raw, Recorded(pos_));
    if (s.ok()) s = CopyOld(item.local.offset, w.length, &w.raw_crc);
    result_->central[i] = std::move(raw);
    if (w.offset != item.local.offset || result_->central[i] != plan_.layout.entries[i].raw)
      result_->changed = true;
    return s;
  }

  // Copies a file as a stored stream, checking it is still what was compressed.
  dos::Status StoreFile(const SourceFile& src, std::uint32_t crc) {
    File f;
    dos::Status s = File::Open(src.path, O_RDONLY | O_NOFOLLOW, &f);
    std::vector<unsigned char> buf(kCopyChunk);
    std::uint32_t c = 0;
    for (std::uint64_t at = 0; s.ok() && at < src.size;) {
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(src.size - at, buf.size()));
      s = f.ReadAt(at, buf.data(), k);
      if (s.ok()) s = Put(buf.data(), k);
      c = static_cast<std::uint32_t>(libdeflate_crc32(c, buf.data(), k));
      at += k;
    }
    if (s.ok() && c != crc) return Failed(src.name + " changed while being read");
    return s;
  }

  dos::Status Compress(const PlanItem& item) {
    const SourceFile& src = plan_.files[static_cast<std::size_t>(item.file)];
    bool keep_meta = item.action == Action::kRecompress;
    bool recorded = keep_meta && recorded_[static_cast<std::size_t>(item.central)];
    const CentralEntry* old = keep_meta ? &plan_.layout.entries[static_cast<std::size_t>(item.central)] : nullptr;
    // The zeros hold the place of the CRC and compressed size, unknown until the stream is
    // written. The data follows this header directly, so the header rebuilt at the end must have
    // the same length.
    NewEntry fresh{src.name, kDeflated, 0, 0, src.size, src.mtime, src.mode};
    std::string header = keep_meta ? item.local.raw : BuildLocal(fresh);
    std::uint64_t header_at = pos_;
    dos::Status s = Put(header.data(), header.size());
    if (!s.ok()) return s;
    std::uint64_t data_at = pos_;

    // Our stream, streamed out as its parts arrive.
    StreamJoiner joiner;
    std::uint32_t crc = 0;
    if (!recorded) ++result_->stats.compressed;
    // A recorded entry has no job in the feeder and must take no part from it.
    for (std::uint64_t p = recorded ? 0 : PartCount(src.size); p > 0; --p) {
      PartResult r = feeder_.Next();
      if (!r.status.ok()) return r.status;
      // Each part has its own CRC; combining them by length gives the CRC of the whole file
      // without a second read.
      crc = static_cast<std::uint32_t>(crc32_combine64(crc, r.crc, static_cast<z_off64_t>(r.length)));
      // When only storing, the parts are still taken for their CRC, but their streams are dropped.
      if (effort_ == Effort::kStore) continue;
      joiner.Append(r.stream);
      // A deflate part need not end on a byte boundary, so only whole bytes go out here and Finish
      // gives the rest.
      std::vector<unsigned char> bytes = joiner.TakeWholeBytes();
      s = Put(bytes.data(), bytes.size());
      if (!s.ok()) return s;
    }
    std::uint64_t ours = kNone;
    // Otherwise ours stays kNone and cannot win. A new empty file is thus stored, as 0 is below
    // kNone.
    if (effort_ != Effort::kStore && src.size > 0 && !recorded) {
      std::vector<unsigned char> bytes = joiner.Finish();
      s = Put(bytes.data(), bytes.size());
      if (!s.ok()) return s;
      ours = pos_ - data_at;
    }
    // Catches a file altered since the plan matched it with this entry. A recorded entry skips
    // this, since no CRC was computed for it.
    if (keep_meta && !recorded && crc != old->crc) return Failed(src.name + " changed while being read");

    // The smallest of the entry's own stream, stored and ours; a tie keeps
    // the entry's own, so an unchanged entry never grows.
    // Streaming readers refuse a stored entry followed by a data descriptor,
    // so an entry with one is stored only if it was stored before.
    bool may_store = !keep_meta || !old->has_descriptor() || old->method == kStored;
    std::uint64_t stored = may_store ? src.size : kNone;
    std::uint64_t own = keep_meta ? old->csize : kNone;
    std::uint16_t method = kDeflated;
    // With own 900, stored 1000 and ours 700, ours stays; with own 700 it is a tie and own is
    // kept. When neither stored nor ours is available, own is kept too, so some stream is always
    // chosen.
    bool own_kept = recorded || (own != kNone && own <= std::min(stored, ours));
    std::uint32_t own_crc = 0;
    if (own_kept) {
      method = old->method;
      // Goes back over the stream just written. Whatever sticks out beyond the shorter one is
      // overwritten by later writes or cut off in Finish.
      pos_ = data_at;
      s = CopyOld(item.local.data_offset, own, &own_crc);
    } else if (stored <= ours) {
      // Reached on a tie with ours as well, so stored is preferred when deflating gains nothing.
      method = kStored;
      pos_ = data_at;
      s = StoreFile(src, crc);
    }
    if (!s.ok()) return s;
    std::uint64_t csize = pos_ - data_at;
    // Not where stored, barred by the descriptor, would have been smaller.
    if (cache_ != nullptr && (may_store || csize <= src.size))
      cache_->Note(out_->fd(), data_at, csize, method, EffortRank(effort_));

    std::string central;
    WrittenEntry w;
    w.offset = header_at;
    if (keep_meta) {
      NewStream ns{method, old->csize, csize};
      std::string descriptor = item.local.descriptor;
      central = old->raw;
      if (!own_kept) {
        PatchLocal(&header, ns);
        PatchDescriptor(&descriptor, ns);
        PatchCentralStream(&central, ns);
        // Rewrites the header in place; pos_ stays at the end of the stream, where the descriptor
        // goes next.
        s = PutAt(header_at, header.data(), header.size());
        result_->changed = true;
        ++result_->stats.recompressed;
      } else {
        ++result_->stats.kept;
      }
      if (s.ok()) s = Put(descriptor.data(), descriptor.size());
      if (s.ok()) s = PatchCentralOffset(&central, Recorded(header_at));
      if (own_kept) {
        // Bytes as they were: checked like a carried entry, whatever the method.
        w.copied = true;
        w.length = pos_ - header_at;
        // Builds the CRC of header, stream and descriptor in file order without rereading them. It
        // must equal what VerifyArchive gets from w.length bytes at w.offset.
        w.raw_crc = static_cast<std::uint32_t>(libdeflate_crc32(0, header.data(), header.size()));
        w.raw_crc = static_cast<std::uint32_t>(crc32_combine64(w.raw_crc, own_crc, static_cast<z_off64_t>(own)));
        w.raw_crc = static_cast<std::uint32_t>(libdeflate_crc32(w.raw_crc, descriptor.data(), descriptor.size()));
      }
      if (header_at != item.local.offset) result_->changed = true;
    } else {
      fresh.method = method;
      fresh.crc = crc;
      fresh.csize = csize;
      header = BuildLocal(fresh);
      s = PutAt(header_at, header.data(), header.size());
      central = BuildCentral(fresh, Recorded(header_at));
      result_->changed = true;
      ++result_->stats.added;
    }
    // A replaced entry takes its old slot in the directory; only additions go to the end.
    if (item.central >= 0) {
      result_->central[static_cast<std::size_t>(item.central)] = std::move(central);
      result_->entries[static_cast<std::size_t>(item.central)] = w;
    } else {
      result_->central.push_back(std::move(central));
      result_->entries.push_back(w);
    }
    return s;
  }

  dos::Status Finish() {
    const Layout& l = plan_.layout;
    std::uint64_t cd_at = pos_;
    dos::Status s;
    for (const std::string& c : result_->central) {
      s = Put(c.data(), c.size());
      if (!s.ok()) return s;
    }
    std::uint64_t cd_size = pos_ - cd_at;
    std::string end_raw = l.end_raw;
    if (end_raw.empty()) {
      // A new archive has no end record to start from, so a blank one is made: the signature, then
      // zeros up to the fixed length.
      Append32(&end_raw, kEndSig);
      end_raw.append(kEndFixed - 4, '\0');
    } else {
      // Whatever lay between the directory and the end records stays.
      std::uint64_t records = l.zip64 ? l.zip64_end_offset : l.end_offset;
      std::uint32_t ignored;
      // In a zip64 archive the zip64 end record comes before the plain one, so the copy stops
      // there. This must precede BuildEnd, which is given pos_ as the start of the end records.
      s = CopyOld(l.cd_offset + l.cd_size, records - (l.cd_offset + l.cd_size), &ignored);
      if (!s.ok()) return s;
    }
    std::string end = BuildEnd(l.zip64_end_raw, l.locator_raw, end_raw, result_->central.size(),
                               cd_size, Recorded(cd_at), Recorded(pos_));
    s = Put(end.data(), end.size());
    if (!s.ok()) return s;
    // Removes what is left beyond the end, from a longer stream tried before or from longer
    // earlier content of the file.
    if (::ftruncate(out_->fd(), static_cast<off_t>(pos_)) != 0) return dos::FromErrno(errno, "truncate");
    result_->size = pos_;
    result_->stats.entries = result_->central.size();
    if (pos_ != l.file_size) result_->changed = true;
    return dos::Status::Ok();
  }

  const Plan& plan_;
  const File& old_;
  File* out_;
  Effort effort_;
  const RezipHooks& hooks_;
  cache::StreamCache* cache_;
  std::vector<bool> recorded_;  // before feeder_, which it shapes
  PartFeeder feeder_;
  WriteResult* result_ = nullptr;
  std::uint64_t pos_ = 0;
};

}  // namespace

// Pass a fresh result: its counters are added to and its lists are resized, not cleared. After an
// error it is only partly filled.
dos::Status WriteArchive(const Plan& plan, const File& old, File* out, Effort effort,
                         ThreadPool* pool, const RezipHooks& hooks, cache::StreamCache* cache,
                         WriteResult* result) {
  Writer writer(plan, old, out, effort, pool, hooks, cache);
  return writer.Run(result);
}

dos::Status VerifyArchive(const File& out, const WriteResult& result, ThreadPool* pool) {
  Layout l;
  dos::Status s = ReadLayout(out, &l);
  if (!s.ok()) return s;
  if (l.file_size != result.size || l.entries.size() != result.central.size())
    return Failed("the new archive does not read back as written");
  // The order counts as well: the entries must read back in the sequence they were written, since
  // the checks below pair them by index.
  for (std::size_t i = 0; i < l.entries.size(); ++i)
    if (l.entries[i].raw != result.central[i]) return Failed("central directory reads back wrong");
  std::vector<std::future<dos::Status>> checks;
  for (std::size_t i = 0; i < l.entries.size(); ++i) {
    // The tasks refer to locals of this function, so it must not return before all of them are
    // done.
    checks.push_back(pool->Submit([&out, &l, &result, i]() -> dos::Status {
      const CentralEntry& e = l.entries[i];
      const WrittenEntry& w = result.entries[i];
      LocalEntry local;
      dos::Status s = ReadLocal(out, l, e, &local);
      if (!s.ok()) return s;
      if (local.offset != w.offset) return Failed(e.name + ": local header misplaced");
      // Carried entries are compared as raw bytes and not decoded, so this works for any
      // compression method and for encrypted data.
      if (w.copied) {
        std::vector<unsigned char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(w.length, kCopyChunk)));
        std::uint32_t c = 0;
        for (std::uint64_t at = 0; at < w.length;) {
          std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(w.length - at, buf.size()));
          s = out.ReadAt(w.offset + at, buf.data(), k);
          if (!s.ok()) return s;
          c = static_cast<std::uint32_t>(libdeflate_crc32(c, buf.data(), k));
          at += k;
        }
        return c == w.raw_crc ? dos::Status::Ok() : Failed(e.name + ": carried bytes differ");
      }
      EncodedStream stream{local.data_offset, e.csize, e.method, e.crc, e.usize};
      // The callback throws the decoded data away; only the status of decoding matters here.
      s = DecodeStream(out, stream, [](const unsigned char*, std::size_t) { return dos::Status::Ok(); });
      if (!s.ok()) return Failed(e.name + ": " + s.message());
      return s;
    }));
  }
  // Waits for every task even after a failure, and reports the first failure in directory order.
  for (auto& c : checks) {
    dos::Status r = c.get();
    if (s.ok() && !r.ok()) s = r;
  }
  return s;
}

}  // namespace archive
