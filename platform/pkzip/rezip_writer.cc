#include "platform/pkzip/rezip_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <optional>

#include "platform/archive/content_digest.h"
#include "platform/pkzip/part_feeder.h"
#include "platform/zip/archive_error.h"
#include "platform/zip/entry_decoder.h"
#include "platform/zip/le_bytes.h"
#include "platform/zip/zip_records.h"

namespace archive {
namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kDirectoryWrite = 1 << 20;

dos::Status Failed(const std::string& what) { return ArchiveFault(ArchiveError::kDamaged, what); }

// Per entry: whether the cache records its own stream as the engine's best
// at this effort, so that it is kept without compressing.
std::vector<bool> RecordedBest(const Plan& plan, const File& old, Effort effort,
                               BestStreams* cache) {
  std::vector<bool> recorded(plan.layout.entries.size(), false);
  if (cache == nullptr) return recorded;
  FileWindow streams(old);
  cache->BeginLookups();
  for (const PlanItem& item : plan.items)
    if (item.action == Action::kRecompress) {
      const CentralEntry& e = plan.layout.entries[static_cast<std::size_t>(item.central)];
      recorded[static_cast<std::size_t>(item.central)] =
          IsRecordedBest(cache, &streams, plan.DataOffset(item), e.csize, e.method(), effort);
    }
  cache->EndLookups();
  return recorded;
}

// Per item: whether its stream is to be made from its file, which is then
// checked to hold what it was taken for (Plan::still_as_taken); one that no
// longer does leaves its entry carried, `carried` true.
std::vector<bool> FromFile(const Plan& plan, const std::vector<bool>& recorded,
                           std::vector<bool>* carried) {
  std::vector<bool> from_file(plan.items.size(), false);
  carried->assign(plan.items.size(), false);
  for (std::size_t k = 0; k < plan.items.size(); ++k) {
    const PlanItem& item = plan.items[k];
    if (item.action == Action::kCopy ||
        (item.central >= 0 && recorded[static_cast<std::size_t>(item.central)]))
      continue;
    const SourceFile& f = plan.files[static_cast<std::size_t>(item.file)];
    bool kept = !plan.still_as_taken || plan.still_as_taken(f);
    from_file[k] = kept || item.action != Action::kRecompress;
    (*carried)[k] = !from_file[k];
  }
  return from_file;
}

// The files to compress, in the order the writer takes their parts.
PartFeeder::JobSource JobsOf(const Plan& plan, const std::vector<bool>& from_file) {
  return [&plan, &from_file, k = std::size_t{0}](PartJob* job) mutable {
    for (; k < plan.items.size(); ++k) {
      const PlanItem& item = plan.items[k];
      if (!from_file[k]) continue;
      const SourceFile& f = plan.files[static_cast<std::size_t>(item.file)];
      *job = {f.name, f.size, f.open_held()};
      ++k;
      return true;
    }
    return false;
  };
}

class Writer {
 public:
  Writer(const Plan& plan, const File& old, File* out, Effort effort, ThreadPool* pool,
         const RezipHooks& hooks, BestStreams* cache)
      : plan_(plan),
        old_(old),
        out_(out),
        effort_(effort),
        hooks_(hooks),
        cache_(cache),
        recorded_(RecordedBest(plan, old, effort, cache)),
        from_file_(FromFile(plan, recorded_, &carried_)),
        feeder_(pool, effort, plan.dir + "/", JobsOf(plan, from_file_),
                2 * std::uint64_t{pool->size()} * kPartSize) {}

  // Where no stream is to be made, the archive is first laid out without a
  // byte written: every entry kept as it stands comes out where it was, so
  // the old archive is the new one and there is nothing to write or check.
  // The pass decides by the same steps as the writing one, which follows
  // only where it finds a change.
  dos::Status Run(WriteResult* result) {
    if (CompressesNothing()) {
      dry_ = true;
      to_note_.assign(plan_.layout.entries.size(), false);
      dos::Status s = Pass(result);
      dry_ = false;
      if (!s.ok()) return s;
      if (!result->changed) return NoteKept();
      pos_ = 0;
    }
    return Pass(result);
  }

 private:
  // Whether every entry is carried or keeps a stream the cache vouches for.
  bool CompressesNothing() const {
    return std::none_of(from_file_.begin(), from_file_.end(), [](bool f) { return f; });
  }

  // The kept streams the writing pass would have noted in the cache, in its
  // order: each read once more, through one window.
  dos::Status NoteKept() {
    FileWindow streams(old_);
    for (const PlanItem& item : plan_.items) {
      if (item.central < 0 || !to_note_[static_cast<std::size_t>(item.central)]) continue;
      const CentralEntry& e = plan_.layout.entries[static_cast<std::size_t>(item.central)];
      StreamDigest digest;
      dos::Status s = DigestThrough(&streams, plan_.DataOffset(item), e.csize, &digest);
      if (!s.ok()) return s;
      cache_->Note(digest, e.method(), effort_);
    }
    return dos::Status::Ok();
  }

  dos::Status Pass(WriteResult* result) {
    const Layout& l = plan_.layout;
    *result = WriteResult{};
    result_ = result;
    result_->entries.reserve(plan_.items.size());
    result_->entries.resize(l.entries.size());
    feeder_.Fill();
    std::uint64_t old_at = 0;  // how far the old file has been carried over
    dos::Status s;
    for (std::size_t k = 0; k < plan_.items.size(); ++k) {
      const PlanItem& item = plan_.items[k];
      if (item.action == Action::kAdd) continue;
      std::uint32_t ignored;
      s = CopyOld(old_at, plan_.OffsetOf(item) - old_at, &ignored);  // prefix or gap
      if (!s.ok()) return s;
      s = item.action == Action::kCopy || carried_[k] ? Carry(item) : Compress(item);
      if (!s.ok()) return s;
      old_at = plan_.EndOf(item);
    }
    if (l.file_size > 0) {
      std::uint32_t ignored;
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

  std::uint64_t Recorded(std::uint64_t at) const {
    return at - static_cast<std::uint64_t>(plan_.layout.delta);
  }

  dos::Status Put(const void* data, std::size_t n) {
    dos::Status s = PutAt(pos_, data, n);
    pos_ += n;
    return s;
  }

  dos::Status PutAt(std::uint64_t at, const void* data, std::size_t n) {
    if (n == 0 || dry_) return dos::Status::Ok();
    if (hooks_.before_write) {
      dos::Status s = hooks_.before_write(at, n);
      if (!s.ok()) return s;
    }
    // Writes that continue the gathered block join it, and a header
    // patched within it goes into it; anything else sends the block first.
    auto bytes = static_cast<const char*>(data);
    std::uint64_t end = gathered_at_ + gathered_.size();
    if (!gathered_.empty() && at >= gathered_at_ && at + n <= end) {
      std::copy(bytes, bytes + n,
                gathered_.begin() + static_cast<std::ptrdiff_t>(at - gathered_at_));
      return dos::Status::Ok();
    }
    if (!gathered_.empty() && at == end && gathered_.size() + n <= kGathered) {
      gathered_.append(bytes, n);
      return dos::Status::Ok();
    }
    dos::Status s = Flush();
    if (!s.ok() || n >= kGathered) return s.ok() ? out_->WriteAt(at, data, n) : s;
    gathered_at_ = at;
    gathered_.assign(bytes, n);
    return dos::Status::Ok();
  }

  // Writes out what was gathered: before the new archive is read or cut.
  dos::Status Flush() {
    if (gathered_.empty()) return dos::Status::Ok();
    dos::Status s = out_->WriteAt(gathered_at_, gathered_.data(), gathered_.size());
    gathered_.clear();
    return s;
  }

  // Carries [from, from + n) of the old archive over, with its CRC-32 (and
  // into `digest`, when given, as it goes).
  dos::Status CopyOld(std::uint64_t from, std::uint64_t n, std::uint32_t* crc,
                      ContentDigest* digest = nullptr) {
    if (dry_) {
      pos_ += n;
      return dos::Status::Ok();
    }
    return ReadWithCrc(old_, from, n, crc,
                       [this, digest](const unsigned char* data, std::size_t k) {
                         if (digest) digest->Add(data, k);
                         dos::Status s = Put(data, k);
                         feeder_.Fill();
                         return s;
                       });
  }

  dos::Status Carry(const PlanItem& item) {
    std::size_t i = static_cast<std::size_t>(item.central);
    WrittenEntry& w = result_->entries[i];
    w.offset = pos_;
    std::uint64_t old_at = plan_.OffsetOf(item);
    w.length = plan_.EndOf(item) - old_at;
    w.copied = true;
    std::string raw(plan_.layout.entries[i].raw());
    dos::Status s = PatchCentralOffset(&raw, Recorded(pos_));
    if (s.ok()) s = CopyOld(old_at, w.length, &w.crc);
    if (w.offset != old_at || raw != plan_.layout.entries[i].raw()) result_->changed = true;
    return s;
  }

  // Copies a file as a stored stream, checking it is still what was compressed.
  dos::Status StoreFile(const SourceFile& src, std::uint32_t crc) {
    File opened;
    std::uint32_t c = 0;
    dos::Status s = dos::Status::Ok();
    const File* held = src.open_held();
    if (held == nullptr) s = File::Open(plan_.PathOf(src), O_RDONLY | O_NOFOLLOW, &opened);
    if (s.ok())
      s = ReadWithCrc(held ? *held : opened, 0, src.size, &c,
                      [this](const unsigned char* data, std::size_t k) { return Put(data, k); });
    if (s.ok() && c != crc)
      return ArchiveFault(ArchiveError::kChanged,
                          std::string(src.name) + " changed while being read");
    return s;
  }

  // The stream an entry's data ended up with.
  struct Stream {
    std::uint16_t method = kDeflated;
    std::uint32_t crc = 0;      // of the content
    std::uint64_t data_at = 0;  // where the data begins in the new archive
    std::uint64_t csize = 0;
    bool own_kept = false;      // the entry's own stream, copied as it was
    std::uint32_t own_crc = 0;  // then: CRC-32 of its bytes
  };

  // Writes our stream of `src` at the write position, streamed out as its
  // parts arrive; `ours` is its length, kNone when there is none.
  dos::Status WriteOurs(const SourceFile& src, std::uint32_t* crc, std::uint64_t* ours) {
    std::uint64_t data_at = pos_;
    StreamJoiner joiner;
    std::uint32_t c = 0;
    for (std::uint64_t p = PartCount(src.size); p > 0; --p) {
      PartResult r = feeder_.Next();
      if (!r.status.ok()) return r.status;
      c = static_cast<std::uint32_t>(crc32_combine64(c, r.crc, static_cast<z_off64_t>(r.length)));
      if (effort_ == Effort::kStore) continue;
      joiner.Append(r.stream);
      std::vector<unsigned char> bytes = joiner.TakeWholeBytes();
      dos::Status s = Put(bytes.data(), bytes.size());
      if (!s.ok()) return s;
    }
    *crc = c;
    *ours = kNone;
    if (effort_ == Effort::kStore || src.size == 0) return dos::Status::Ok();
    std::vector<unsigned char> bytes = joiner.Finish();
    dos::Status s = Put(bytes.data(), bytes.size());
    *ours = pos_ - data_at;
    return s;
  }

  // Chooses the entry's stream: the smallest of its own (`old`, when the
  // entry is kept), stored and ours; a tie keeps the entry's own, so an
  // unchanged entry never grows. Ours is written first; where another wins
  // it is written over it.
  dos::Status ChooseStream(const PlanItem& item, const SourceFile& src, const CentralEntry* old,
                           Stream* out) {
    Stream st;
    st.data_at = pos_;
    // A stream the cache records as the engine's best is kept unread.
    bool recorded = old && recorded_[static_cast<std::size_t>(item.central)];
    std::uint64_t ours = kNone;
    dos::Status s = dos::Status::Ok();
    if (!recorded) {
      ++result_->stats.compressed;
      s = WriteOurs(src, &st.crc, &ours);
      if (!s.ok()) return s;
      if (old && st.crc != old->crc())
        return ArchiveFault(ArchiveError::kChanged,
                            std::string(src.name) + " changed while being read");
    }
    // Streaming readers refuse a stored entry followed by a data descriptor,
    // so an entry with one is stored only if it was stored before.
    bool may_store = !old || !old->has_descriptor() || old->method() == kStored;
    std::uint64_t stored = may_store ? src.size : kNone;
    std::uint64_t own = old ? old->csize : kNone;
    st.own_kept = recorded || (own != kNone && own <= std::min(stored, ours));
    // The entry's own stream is digested as it is copied, not read again.
    // (Laying out only, it is marked for the cache and read after.)
    std::optional<ContentDigest> own_digest;
    bool note_own = st.own_kept && cache_ != nullptr && cache_->open();
    if (note_own && !dry_) own_digest.emplace();
    if (st.own_kept) {
      st.method = old->method();
      pos_ = st.data_at;
      s = CopyOld(plan_.DataOffset(item), own, &st.own_crc, own_digest ? &*own_digest : nullptr);
    } else if (stored <= ours) {
      st.method = kStored;
      pos_ = st.data_at;
      s = StoreFile(src, st.crc);
    }
    st.csize = pos_ - st.data_at;
    // Not where stored, barred by the descriptor, would have been smaller.
    if (s.ok() && (may_store || st.csize <= src.size))
      s = NoteChosen(item, st, note_own, own_digest ? &*own_digest : nullptr);
    *out = st;
    return s;
  }

  // Notes the stream chosen in the cache: the entry's own by `own_digest`,
  // taken as it was copied (laying out only, it is marked to be read
  // after), ours by reading it back.
  dos::Status NoteChosen(const PlanItem& item, const Stream& st, bool note_own,
                         const ContentDigest* own_digest) {
    if (note_own && dry_) {
      to_note_[static_cast<std::size_t>(item.central)] = true;
      return dos::Status::Ok();
    }
    if (own_digest) {
      cache_->Note(own_digest->Value(), st.method, effort_);
      return dos::Status::Ok();
    }
    if (dry_ || cache_ == nullptr || !cache_->open()) return dos::Status::Ok();
    // A stream still in the gathered block is digested there: sending the
    // block out to read the stream back would cost two calls an entry. (A
    // note counts only once the run has written and checked the archive.)
    if (st.data_at >= gathered_at_ && st.data_at + st.csize <= gathered_at_ + gathered_.size()) {
      ContentDigest digest;
      digest.Add(U(gathered_) + (st.data_at - gathered_at_), static_cast<std::size_t>(st.csize));
      cache_->Note(digest.Value(), st.method, effort_);
      return dos::Status::Ok();
    }
    dos::Status s = Flush();
    if (s.ok()) NoteBest(cache_, *out_, st.data_at, st.csize, st.method, effort_);
    return s;
  }

  // An entry whose content is unchanged: every metadata byte stays, only
  // what the stream forces changes.
  dos::Status WriteKept(const PlanItem& item, std::uint64_t header_at) {
    const CentralEntry& old = plan_.layout.entries[static_cast<std::size_t>(item.central)];
    Stream st;
    dos::Status s = ChooseStream(item, plan_.files[static_cast<std::size_t>(item.file)], &old, &st);
    if (!s.ok()) return s;
    std::string header = plan_.HeaderOf(item);
    std::string descriptor(plan_.DescriptorOf(item));
    WrittenEntry w{header_at, st.csize, st.crc, st.method, false};
    if (st.own_kept) {
      ++result_->stats.kept;
    } else {
      NewStream ns{st.method, old.csize, st.csize};
      PatchLocal(&header, ns);
      PatchDescriptor(&descriptor, ns);
      s = PutAt(header_at, header.data(), header.size());
      result_->changed = true;
      ++result_->stats.recompressed;
    }
    if (s.ok()) s = Put(descriptor.data(), descriptor.size());
    if (st.own_kept) {
      // Bytes as they were: checked like a carried entry, whatever the method.
      w.copied = true;
      w.length = pos_ - header_at;
      std::uint32_t c =
          static_cast<std::uint32_t>(libdeflate_crc32(0, header.data(), header.size()));
      c = static_cast<std::uint32_t>(
          crc32_combine64(c, st.own_crc, static_cast<z_off64_t>(st.csize)));
      w.crc = static_cast<std::uint32_t>(libdeflate_crc32(c, descriptor.data(), descriptor.size()));
    }
    if (header_at != plan_.OffsetOf(item)) result_->changed = true;
    result_->entries[static_cast<std::size_t>(item.central)] = w;
    return s;
  }

  // A new entry of our own making, in place of an old one or added.
  dos::Status WriteNew(const PlanItem& item, NewEntry fresh, std::uint64_t header_at) {
    Stream st;
    dos::Status s =
        ChooseStream(item, plan_.files[static_cast<std::size_t>(item.file)], nullptr, &st);
    if (!s.ok()) return s;
    fresh.method = st.method;
    fresh.crc = st.crc;
    fresh.csize = st.csize;
    std::string header = BuildLocal(fresh);
    s = PutAt(header_at, header.data(), header.size());
    result_->changed = true;
    ++result_->stats.added;
    WrittenEntry w{header_at, st.csize, st.crc, st.method, false};
    if (item.central >= 0) result_->entries[static_cast<std::size_t>(item.central)] = w;
    else result_->entries.push_back(w);
    return s;
  }

  // An entry from a file: its local header first (the final one of a new
  // entry has the same length, and is written over it once the stream is known).
  dos::Status Compress(const PlanItem& item) {
    const SourceFile& src = plan_.files[static_cast<std::size_t>(item.file)];
    bool kept = item.action == Action::kRecompress;
    NewEntry fresh{std::string(src.name), kDeflated, 0, 0, src.size, src.mtime, src.mode};
    std::string header = kept ? plan_.HeaderOf(item) : BuildLocal(fresh);
    std::uint64_t header_at = pos_;
    dos::Status s = Put(header.data(), header.size());
    if (!s.ok()) return s;
    return kept ? WriteKept(item, header_at) : WriteNew(item, fresh, header_at);
  }

  // Entry `i`'s new central record, made from its old one (or its file) and
  // where and how it landed.
  dos::Status CentralRecord(const PlanItem& item, std::size_t i, std::string* raw) const {
    const WrittenEntry& w = result_->entries[i];
    if (item.action == Action::kReplace || item.action == Action::kAdd) {
      const SourceFile& src = plan_.files[static_cast<std::size_t>(item.file)];
      *raw = BuildCentral(
          {std::string(src.name), w.method, w.crc, w.length, src.size, src.mtime, src.mode},
          Recorded(w.offset));
      return dos::Status::Ok();
    }
    const CentralEntry& old = plan_.layout.entries[i];
    raw->assign(old.raw());
    if (!w.copied) PatchCentralStream(raw, {w.method, old.csize, w.length});
    return PatchCentralOffset(raw, Recorded(w.offset));
  }

  // The new central directory, in its order, in writes of about
  // kDirectoryWrite bytes, digested as it goes for the check.
  dos::Status WriteDirectory() {
    const std::size_t old_count = plan_.layout.entries.size();
    std::vector<std::uint32_t> item_of(old_count);
    std::vector<std::uint32_t> added;
    for (std::size_t k = 0; k < plan_.items.size(); ++k) {
      int central = plan_.items[k].central;
      if (central >= 0) item_of[static_cast<std::size_t>(central)] = static_cast<std::uint32_t>(k);
      else added.push_back(static_cast<std::uint32_t>(k));
    }
    ContentDigest digest;
    std::string block, raw;
    for (std::size_t i = 0; i < result_->entries.size(); ++i) {
      const PlanItem& item = plan_.items[i < old_count ? item_of[i] : added[i - old_count]];
      dos::Status s = CentralRecord(item, i, &raw);
      if (!s.ok()) return s;
      block += raw;
      if (block.size() >= kDirectoryWrite || i + 1 == result_->entries.size()) {
        digest.Add(U(block), block.size());
        s = Put(block.data(), block.size());
        if (!s.ok()) return s;
        block.clear();
      }
    }
    result_->directory = digest.Value();
    return dos::Status::Ok();
  }

  dos::Status Finish() {
    const Layout& l = plan_.layout;
    std::uint64_t cd_at = pos_;
    dos::Status s = WriteDirectory();
    if (!s.ok()) return s;
    std::uint64_t cd_size = pos_ - cd_at;
    std::string end_raw = l.end_raw;
    if (end_raw.empty()) {
      Append32(&end_raw, kEndSig);
      end_raw.append(kEndFixed - 4, '\0');
    } else {
      // Whatever lay between the directory and the end records stays.
      std::uint64_t records = l.zip64 ? l.zip64_end_offset : l.end_offset;
      std::uint32_t ignored;
      s = CopyOld(l.cd_offset + l.cd_size, records - (l.cd_offset + l.cd_size), &ignored);
      if (!s.ok()) return s;
    }
    std::string end = BuildEnd(l.zip64_end_raw, l.locator_raw, end_raw, result_->entries.size(),
                               cd_size, Recorded(cd_at), Recorded(pos_));
    s = Put(end.data(), end.size());
    if (s.ok()) s = Flush();
    if (!s.ok()) return s;
    if (!dry_ && ::ftruncate(out_->fd(), static_cast<off_t>(pos_)) != 0)
      return dos::FromErrno(errno, "truncate");
    result_->size = pos_;
    result_->stats.entries = result_->entries.size();
    if (pos_ != l.file_size) result_->changed = true;
    return dos::Status::Ok();
  }

  const Plan& plan_;
  const File& old_;
  File* out_;
  Effort effort_;
  const RezipHooks& hooks_;
  BestStreams* cache_;
  std::vector<bool> recorded_;   // before feeder_, which they shape
  std::vector<bool> carried_;    // per item: its file no longer holds what it was taken for
  std::vector<bool> from_file_;  // per item: its stream is made from its file
  PartFeeder feeder_;
  WriteResult* result_ = nullptr;
  std::uint64_t pos_ = 0;
  bool dry_ = false;           // laying the archive out only: nothing read or written
  std::vector<bool> to_note_;  // then: the entries whose stream the cache is to note
  // Small writes (an entry's header, a small stream, its descriptor) are
  // gathered into blocks of up to kGathered bytes: two writes an entry cost
  // an archive of small entries more than their bytes do.
  static constexpr std::size_t kGathered = 1 << 20;
  std::string gathered_;
  std::uint64_t gathered_at_ = 0;
};

// Checks one entry of the new archive against where and how it was written.
dos::Status CheckEntry(const File& out, const Layout& l, const CentralEntry& e,
                       const WrittenEntry& w) {
  LocalEntry local;
  dos::Status s = ReadLocal(out, l, e, &local);
  if (!s.ok()) return s;
  if (local.offset != w.offset) return Failed(std::string(e.name()) + ": local header misplaced");
  if (w.copied) {
    std::uint32_t c = 0;
    s = ReadWithCrc(out, w.offset, w.length, &c);
    if (!s.ok()) return s;
    return c == w.crc ? dos::Status::Ok()
                      : Failed(std::string(e.name()) + ": carried bytes differ");
  }
  EncodedStream stream{local.data_offset(), e.csize, e.method(), e.crc(), e.usize};
  s = DecodeStream(out, stream,
                   [](const unsigned char*, std::size_t) { return dos::Status::Ok(); });
  if (!s.ok()) return Failed(std::string(e.name()) + ": " + s.message());
  return s;
}

// The new archive's size and central directory read back as they were
// written: the directory's bytes have the digest they were written with.
dos::Status CheckDirectory(const Layout& l, const WriteResult& result) {
  if (l.file_size != result.size || l.entries.size() != result.entries.size())
    return Failed("the new archive does not read back as written");
  ContentDigest digest;
  digest.Add(U(*l.directory), l.directory->size());
  if (digest.Value() != result.directory) return Failed("central directory reads back wrong");
  return dos::Status::Ok();
}

// Lowers `bound` to `i` unless it is already lower.
void LowerTo(std::atomic<std::size_t>* bound, std::size_t i) {
  std::size_t at = *bound;
  while (i < at && !bound->compare_exchange_weak(at, i)) {
  }
}

// One check in flight per thread, each taking the next entry until none are
// left, so that a hundred thousand entries queue nothing; a failure stops
// the entries after it, and the first failing entry is the one told.
dos::Status CheckEntries(const File& out, const Layout& l, const WriteResult& result,
                         ThreadPool* pool) {
  std::atomic<std::size_t> next{0}, failed_at{l.entries.size()};
  auto check = [&out, &l, &result, &next, &failed_at]() -> std::pair<std::size_t, dos::Status> {
    for (std::size_t i; (i = next++) < failed_at;) {
      dos::Status s = CheckEntry(out, l, l.entries[i], result.entries[i]);
      if (!s.ok()) {
        LowerTo(&failed_at, i);
        return {i, s};
      }
    }
    return {l.entries.size(), dos::Status::Ok()};
  };
  std::vector<std::future<std::pair<std::size_t, dos::Status>>> checks;
  for (unsigned t = 0; t < pool->size(); ++t) checks.push_back(pool->Submit(check));
  std::size_t first = l.entries.size();
  dos::Status s = dos::Status::Ok();
  for (auto& c : checks) {
    auto [i, r] = c.get();
    if (i < first) first = i, s = r;
  }
  return s;
}

}  // namespace

dos::Status WriteArchive(const Plan& plan, const File& old, File* out, Effort effort,
                         ThreadPool* pool, const RezipHooks& hooks, BestStreams* cache,
                         WriteResult* result) {
  Writer writer(plan, old, out, effort, pool, hooks, cache);
  return writer.Run(result);
}

dos::Status VerifyArchive(const File& out, const WriteResult& result, ThreadPool* pool) {
  Layout l;
  dos::Status s = ReadLayout(out, &l);
  if (s.ok()) s = CheckDirectory(l, result);
  return s.ok() ? CheckEntries(out, l, result, pool) : s;
}

}  // namespace archive
