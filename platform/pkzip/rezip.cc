#include "platform/pkzip/rezip.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/archive/interruption.h"
#include "platform/archive/work_record.h"
#include "platform/pkzip/part_feeder.h"
#include "platform/pkzip/replacement.h"
#include "platform/pkzip/rezip_plan.h"
#include "platform/pkzip/rezip_writer.h"
#include "platform/pkzip/thread_pool.h"
#include "platform/zip/host_file.h"

namespace archive {
namespace {

// The file a link points at, so the link stays a link and its target is rewritten.
std::string Target(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) != nullptr) return buf;
  return path;
}

// Workers enough for the files' parts to run in the fewest rounds on
// `cores`, and no more: 20 parts take two rounds on 10 workers as on 15,
// and each worker more faults in a workspace of its own.
unsigned WorkersFor(const std::vector<SourceFile>& files, unsigned cores) {
  std::uint64_t parts = 0;
  for (const SourceFile& f : files) parts += std::max<std::uint64_t>(PartCount(f.size), 1);
  std::uint64_t rounds = (parts + cores - 1) / cores;
  return static_cast<unsigned>((parts + rounds - 1) / rounds);
}

// Of the run's descriptors, these are kept for everything but the files held
// open from their check to their deletion (the archives, the cache, folders,
// the workers' own opens of files not held).
constexpr std::uint64_t kSpareDescriptors = 256;

// How many of `wanted` files the run may hold open within its descriptors.
std::size_t HoldableFiles(std::size_t wanted) {
  struct rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  std::uint64_t limit = lim.rlim_cur == RLIM_INFINITY
                            ? kRunDescriptors
                            : std::min<std::uint64_t>(lim.rlim_cur, kRunDescriptors);
  return limit > kSpareDescriptors
             ? static_cast<std::size_t>(std::min<std::uint64_t>(wanted, limit - kSpareDescriptors))
             : 0;
}

// The files pkunzip recorded for this very archive that are still the files
// it wrote (device, inode, size); a folder swapped for a link since does not
// lead out of the work folder. Their content is read only where it is to go
// into the new archive, and checked then (StillAsTaken): a stream the cache
// vouches for needs none of it. As many as may be stay open in `held` (by
// the record's order; each file's place there is its `held`), so that they
// are read for that check, compressing, copying and the check before their
// deletion without being opened again.
std::vector<SourceFile> RecordedFiles(const WorkRecord& record, int root, std::vector<File>* held) {
  std::vector<SourceFile> files;
  files.reserve(record.files.size());
  held->clear();
  held->resize(record.files.size());
  std::size_t room = HoldableFiles(record.files.size());
  FoldersBelow folders(root);
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const RecordedFile& f = record.files[i];
    struct stat st;
    std::string_view name = record.NameOf(f);
    File file = OpenAsRecorded(&folders, name, f, &st);
    if (!file.is_open()) continue;
    files.push_back({.name = name,
                     .size = f.size,
                     .mtime = static_cast<std::int64_t>(st.st_mtime),
                     .crc = f.crc,
                     .mode = static_cast<std::uint16_t>(st.st_mode),
                     .crc_known = true,
                     .held = &(*held)[i]});
    if (room > 0) {
      --room;
      (*held)[i] = std::move(file);
    }
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  return files;
}

class Run {
 public:
  Run(const RezipOptions& o, std::ostream& messages) : o_(o), messages_(messages) {}
  ~Run() {
    if (root_ >= 0) ::close(root_);
  }

  int Go(RezipStats* stats) {
    target_ = Target(o_.archive);
    if (o_.move) root_ = ::open(o_.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    InterruptionCleanup cleanup([this] { Interrupted(); });
    StopPointForTests("pkzip-started");

    struct stat st;
    bool exists = false;
    File old;
    dos::Status s = PlanRun(&st, &exists, &old);
    if (!s.ok()) return Fail(s);
    if (plan_.files.empty()) return Done(RezipStats{}, nullptr);
    // The read-only attribute holds even for a user whom the host would let write.
    if (exists && (st.st_mode & 0222) == 0)
      return Fail(dos::Status::Error(dos::Condition::kAccessDenied, "archive is read-only"));

    ThreadPool pool(o_.threads ? o_.threads : WorkersFor(plan_.files, CoreCount()));
    s = replacement_.Make(target_);
    if (!s.ok()) return Fail(s);
    File& out = replacement_.file();
    WriteResult result;
    s = WriteArchive(plan_, old, &out, o_.effort, &pool, o_.hooks, o_.cache, &result);
    plan_ = Plan{};  // written: its memory goes before the check reads the directory again
    if (s.ok() && !result.changed) {
      // Nothing to gain: the old archive stays, byte for byte and in time.
      replacement_.Drop();
      out.Close();
      InterruptionCleanup::Atomically([this] { committed_ = true; });
      return Done(Stats(result, st, exists), stats);
    }
    if (s.ok()) s = VerifyArchive(out, result, &pool);
    if (s.ok()) s = Settle(&out, exists ? &st : nullptr);
    if (!s.ok()) return Fail(s);
    return Install(result, st, exists, stats);
  }

 private:
  enum class RecordState { kUnread, kNone, kOurs };

  // Reads the old archive (`exists` when there is one; `st` the file read)
  // and, with -m, pkunzip's record of the work folder, then plans the new
  // archive from the files to take.
  dos::Status PlanRun(struct stat* st, bool* exists, File* old) {
    Layout layout;
    bool busy = false;
    dos::Status s = ReadOld(st, exists, old, &layout, &busy);
    if (s.ok() && o_.move) TakeRecord(*old, layout);
    // Its files are in the archive either way, so -m still clears them.
    if (s.ok() && busy)
      s = dos::Status::Error(dos::Condition::kAccessDenied, "another rezip is working on it");
    std::vector<SourceFile> files;
    FileNames names;
    // With -m the files go by the record's names, which the run holds to its end.
    if (s.ok() && o_.move) files = RecordedFiles(record_, root_, &held_);
    else if (s.ok()) s = ListFiles(o_.dir, &files, &names, messages_);
    if (!s.ok()) return s;
    s = MakePlan(*exists ? old : nullptr, std::move(layout), o_.dir, std::move(files),
                 std::move(names), !o_.move, &plan_, &kept_);
    if (o_.move) plan_.still_as_taken = [this](const SourceFile& f) { return StillAsTaken(f); };
    return s;
  }

  // Whether recorded file `f` still holds what pkunzip wrote, read now,
  // through the file held or else found again by its name (which must still
  // lead to the very file, as first found).
  bool StillAsTaken(const SourceFile& f) {
    std::size_t i = static_cast<std::size_t>(f.held - held_.data());
    const RecordedFile& recorded = record_.files[i];
    if (held_[i].is_open()) return StillAsExtracted(held_[i], recorded);
    if (!checked_in_) checked_in_ = std::make_unique<FoldersBelow>(root_);
    struct stat st;
    std::uint32_t crc = 0;
    return OpenAsExtracted(checked_in_.get(), f.name, recorded, &st, &crc).is_open();
  }

  // The record becomes this run's only when it was made from this archive;
  // another archive's is not this run's to take or clear.
  void TakeRecord(const File& old, const Layout& layout) {
    WorkRecord record;
    bool ours = RecordFor(old, layout, &record);
    if (!ours) record = WorkRecord{};
    InterruptionCleanup::Atomically([&] {
      record_ = std::move(record);
      record_state_ = ours ? RecordState::kOurs : RecordState::kNone;
    });
  }

  // Gives the new archive the old one's mode, owner and (with -k) times, or
  // a new file's mode when there was none (`old` null), and syncs it.
  dos::Status Settle(File* out, const struct stat* old) const {
    if (old) {
      ::fchmod(out->fd(), old->st_mode & 07777);
      if (::fchown(out->fd(), old->st_uid, old->st_gid) != 0) {
        // Not ours to give away; the mode still holds.
      }
      if (o_.keep_time) {
        struct timespec times[2] = {old->st_atim, old->st_mtim};
        ::futimens(out->fd(), times);
      }
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(out->fd(), 0666 & ~mask);
    }
    return out->Sync();
  }

  // Puts the new archive, verified and synced, in the old one's place.
  int Install(const WriteResult& result, const struct stat& st, bool exists, RezipStats* stats) {
    File& out = replacement_.file();
    if (o_.hooks.before_rename) o_.hooks.before_rename();
    // The commit point: an interruption sees either the old archive, and
    // undoes the run, or the new one, and finishes it.
    dos::Status s = replacement_.Commit(exists ? &st : nullptr, &committed_);
    if (!s.ok()) return Fail(s);
    s = out.Close();
    if (!s.ok()) messages_ << "pkzip: " << o_.archive << ": " << s.message() << "\n";
    StopPointForTests("pkzip-renamed");
    s = SyncDirectory(ParentOf(target_));
    if (!s.ok()) messages_ << "pkzip: " << o_.archive << ": " << s.message() << "\n";
    return Done(Stats(result, st, exists), stats);
  }

  // Opens the archive as it stands, takes its lock (`busy` when another run
  // holds it) and reads its directory; an empty or missing file is where a
  // new archive goes. `st` is the file that was read.
  dos::Status ReadOld(struct stat* st, bool* exists, File* old, Layout* layout, bool* busy) const {
    for (int tries = 0;; ++tries) {
      *exists = ::stat(target_.c_str(), st) == 0;
      if (!*exists && errno != ENOENT) return dos::FromErrno(errno, o_.archive);
      if (!*exists) return dos::Status::Ok();
      dos::Status s = File::OpenRegular(target_, old);
      if (!s.ok()) return s;
      *busy = !Lock(*old);
      struct stat held;
      if (::fstat(old->fd(), &held) != 0) return dos::FromErrno(errno, o_.archive);
      // Renamed over between the look and the open: the newer one counts.
      bool same = held.st_dev == st->st_dev && held.st_ino == st->st_ino;
      *st = held;
      if (same || tries == 3) break;
    }
    return st->st_size > 0 ? ReadLayout(*old, layout) : dos::Status::Ok();
  }

  // An exclusive lock on the archive's own file, for as long as the run holds
  // it open; false when another run holds it. Where the file system takes no
  // locks the checks before the rename stand alone.
  bool Lock(const File& old) const {
    if (::flock(old.fd(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    messages_ << "pkzip: " << o_.archive << ": no lock on this file system ("
              << std::strerror(errno) << "); going by the checks before the rename alone\n";
    return true;
  }

  // Reads pkunzip's record of the work folder; true when it was made from
  // this archive as it stands.
  bool RecordFor(const File& old, const Layout& layout, WorkRecord* record) const {
    ArchiveIdentity identity;
    return root_ >= 0 && old.is_open() && layout.file_size > 0 && ReadRecord(root_, record) &&
           IdentityOf(target_, old, layout, &identity).ok() && identity == record->archive;
  }

  // With -m, whatever the outcome, the work folder goes back to how it was
  // before pkunzip: the files still as extracted (their content is in the
  // archive, old or new), the folders it made and the record go.
  // `held` are the files this thread holds open (none for the interruption
  // handler, which runs beside it: it goes by the names).
  void ClearWorkFolder(std::vector<File>* held) {
    if (o_.move && record_state_ == RecordState::kOurs) ClearRecord(root_, record_, held);
  }

  // Run on SIGINT, SIGQUIT, SIGTERM or SIGHUP, with the run held where it stands:
  // before the commit it ends as a failure does, after it as a success.
  void Interrupted() {
    if (committed_) {
      // As after a success: the rename is durable before the files go.
      if (o_.move) SyncDirectory(ParentOf(target_));
    } else {
      replacement_.Discard();
    }
    if (o_.move && record_state_ == RecordState::kUnread) {
      // Still reading the archive; it has not changed, so ask again.
      struct stat st;
      bool exists = false, busy = false;
      File old;
      Layout layout;
      if (ReadOld(&st, &exists, &old, &layout, &busy).ok() && RecordFor(old, layout, &record_))
        record_state_ = RecordState::kOurs;
    }
    ClearWorkFolder(nullptr);
  }

  RezipStats Stats(const WriteResult& r, const struct stat& st, bool exists) const {
    RezipStats stats = r.stats;
    stats.size_before = exists ? static_cast<std::uint64_t>(st.st_size) : 0;
    stats.size_after = r.changed ? r.size : stats.size_before;
    return stats;
  }

  int Done(const RezipStats& done, RezipStats* stats) {
    if (stats) *stats = done;
    if (!kept_.empty()) messages_ << "pkzip: " << kept_.Line() << "\n";
    ClearWorkFolder(&held_);
    return 0;
  }

  // The old archive stays as it was, and the work folder is cleared all the
  // same, so nothing of it leaks into the next run.
  int Fail(const dos::Status& s) {
    replacement_.Drop();
    messages_ << "pkzip: " << o_.archive << ": " << s.message() << "; archive left unchanged\n";
    ClearWorkFolder(&held_);
    return 1;
  }

  const RezipOptions& o_;
  std::ostream& messages_;
  std::string target_;
  Replacement replacement_;
  int root_ = -1;  // the work folder, with -m
  Plan plan_;
  KeptSummary kept_;
  std::vector<File> held_;  // the recorded files taken, open (-m), by the record's order
  std::unique_ptr<FoldersBelow> checked_in_;         // for the files not held, when checked
  WorkRecord record_;                                // set under the interruption lock,
  RecordState record_state_ = RecordState::kUnread;  // with this
  bool committed_ = false;                           // the archive holds every file; likewise
};

}  // namespace

int Rezip(const RezipOptions& options, std::ostream& messages, RezipStats* stats) {
  Run run(options, messages);
  return run.Go(stats);
}

}  // namespace archive
