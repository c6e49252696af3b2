#include "platform/archive/rezip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <set>
#include <sstream>

#include "platform/archive/host_file.h"
#include "platform/archive/interruption.h"
#include "platform/archive/rezip_plan.h"
#include "platform/archive/rezip_writer.h"
#include "platform/archive/thread_pool.h"

namespace archive {
namespace {

// The file a link points at, so the link stays a link and its target is rewritten.
std::string Target(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) != nullptr) return buf;
  return path;
}

// Deletes the files marked in `which` and then the folders that held them or
// that the archive records as folder entries, once they are empty.
void Remove(const Plan& plan, const std::vector<bool>& which, const std::string& dir) {
  std::set<std::string> emptied;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (!which[i]) continue;
    ::unlink(plan.files[i].path.c_str());
    const std::string& name = plan.files[i].name;
    for (auto slash = name.rfind('/'); slash != std::string::npos; slash = name.rfind('/', slash - 1)) {
      emptied.insert(name.substr(0, slash));
      if (slash == 0) break;
    }
  }
  for (const CentralEntry& e : plan.layout.entries)
    if (e.directory() && !e.name.empty() && e.name.back() == '/')
      emptied.insert(e.name.substr(0, e.name.size() - 1));
  for (const std::string& folder : plan.folders)
    if (emptied.count(folder)) ::rmdir((dir + "/" + folder).c_str());
}

class Run {
 public:
  Run(const RezipOptions& o, std::ostream& messages) : o_(o), messages_(messages) {}

  int Go(RezipStats* stats) {
    target_ = Target(o_.archive);
    temp_ = TemporaryFor(target_);
    ::unlink(temp_.c_str());  // left by a run that was killed
    InterruptionCleanup cleanup([this] { Interrupted(); });
    StopPointForTests("pkzip-started");

    struct stat st;
    bool exists = false;
    File old;
    dos::Status s = Prepare(&st, &exists, &old, &plan_, messages_);
    if (!s.ok()) return Fail(s, false);
    InterruptionCleanup::Atomically([this] { planned_ = true; });
    if (plan_.files.empty()) return 0;
    // The read-only attribute holds even for a user whom the host would let write.
    if (exists && (st.st_mode & 0222) == 0)
      return Fail(dos::Status::Error(dos::Condition::kAccessDenied, "archive is read-only"), true);

    ThreadPool pool(o_.threads ? o_.threads : CoreCount());
    File out;
    s = File::Open(temp_, O_RDWR | O_CREAT | O_EXCL, &out, 0600);
    if (!s.ok()) return Fail(s, true);
    WriteResult result;
    s = WriteArchive(plan_, old, &out, o_.effort, &pool, o_.hooks, o_.cache, &result);
    if (s.ok() && !result.changed) {
      // Nothing to gain: the old archive stays, byte for byte and in time.
      out.Close();
      ::unlink(temp_.c_str());
      InterruptionCleanup::Atomically([this] { committed_ = true; });
      Finish(result, st, exists, stats);
      if (o_.move) Remove(plan_, std::vector<bool>(plan_.files.size(), true), o_.dir);
      return 0;
    }
    if (s.ok()) s = VerifyArchive(out, result, &pool);
    if (s.ok() && exists) {
      ::fchmod(out.fd(), st.st_mode & 07777);
      if (::fchown(out.fd(), st.st_uid, st.st_gid) != 0) {
        // Not ours to give away; the mode still holds.
      }
      if (o_.keep_time) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.fd(), times);
      }
    } else if (s.ok()) {
      mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(out.fd(), 0666 & ~mask);
    }
    if (s.ok()) s = out.Sync();
    if (s.ok()) s = out.Close();
    if (!s.ok()) {
      out.Close();
      return Fail(s, true);
    }
    if (o_.hooks.before_rename) o_.hooks.before_rename();
    // The commit point: an interruption sees either the old archive, and
    // undoes the run, or the new one, and finishes it.
    InterruptionCleanup::Atomically([&] {
      if (::rename(temp_.c_str(), target_.c_str()) != 0) s = dos::FromErrno(errno, "rename");
      committed_ = s.ok();
    });
    if (!s.ok()) return Fail(s, true);
    StopPointForTests("pkzip-renamed");
    s = SyncDirectory(ParentOf(target_));
    if (!s.ok()) messages_ << "pkzip: " << o_.archive << ": " << s.message() << "\n";
    Finish(result, st, exists, stats);
    if (o_.move) Remove(plan_, std::vector<bool>(plan_.files.size(), true), o_.dir);
    return 0;
  }

 private:
  // Reads the archive as it stands and matches the folder's files against it.
  dos::Status Prepare(struct stat* st, bool* exists, File* old, Plan* plan, std::ostream& messages) const {
    *exists = ::stat(target_.c_str(), st) == 0;
    if (!*exists && errno != ENOENT) return dos::FromErrno(errno, o_.archive);
    if (*exists) {
      dos::Status s = File::OpenRegular(target_, old);
      if (!s.ok()) return s;
    }
    // An empty file is where a new archive goes.
    bool fresh = !*exists || st->st_size == 0;
    return MakePlan(fresh ? nullptr : old, o_.dir, plan, messages);
  }

  // Run on SIGINT, SIGQUIT, SIGTERM or SIGHUP, with the run held where it stands:
  // before the commit it ends as a failure does, after it as a success.
  void Interrupted() {
    if (committed_) {
      if (!o_.move) return;
      // As after a success: the rename is durable before the files go.
      SyncDirectory(ParentOf(target_));
      Remove(plan_, std::vector<bool>(plan_.files.size(), true), o_.dir);
      return;
    }
    ::unlink(temp_.c_str());
    if (!o_.move) return;
    if (planned_) {
      Remove(plan_, plan_.held, o_.dir);
      return;
    }
    // Still matching files: this run's plan is half made, so make another.
    struct stat st;
    bool exists = false;
    File old;
    Plan plan;
    std::ostringstream quiet;
    if (Prepare(&st, &exists, &old, &plan, quiet).ok()) Remove(plan, plan.held, o_.dir);
  }

  void Finish(const WriteResult& r, const struct stat& st, bool exists, RezipStats* stats) {
    if (!stats) return;
    *stats = r.stats;
    stats->size_before = exists ? static_cast<std::uint64_t>(st.st_size) : 0;
    stats->size_after = r.changed ? r.size : stats->size_before;
  }

  // The old archive stays as it was; with -m the files it already holds
  // unchanged are deleted all the same, so they do not leak into the next run.
  int Fail(const dos::Status& s, bool temp_made) {
    if (temp_made) ::unlink(temp_.c_str());
    messages_ << "pkzip: " << o_.archive << ": " << s.message() << "; archive left unchanged\n";
    if (o_.move && planned_) Remove(plan_, plan_.held, o_.dir);
    return 1;
  }

  const RezipOptions& o_;
  std::ostream& messages_;
  std::string target_, temp_;
  Plan plan_;
  bool planned_ = false;    // plan_ is complete; set under the interruption lock
  bool committed_ = false;  // the archive holds every file; likewise
};

}  // namespace

std::string TemporaryFor(const std::string& archive) {
  std::string dir = ParentOf(archive);
  std::string base = archive.substr(archive.find_last_of('/') == std::string::npos ? 0 : archive.find_last_of('/') + 1);
  // A host name may use all 255 bytes; the temporary must still fit, and stay
  // the same for the same archive so the next run finds a stale one.
  constexpr std::size_t kKeep = 200;
  if (base.size() > kKeep) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : base) hash = (hash ^ c) * 1099511628211ull;
    char tail[18];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    base = base.substr(0, kKeep) + tail;
  }
  return dir + "/." + base + ".pkzip-new";
}

int Rezip(const RezipOptions& options, std::ostream& messages, RezipStats* stats) {
  Run run(options, messages);
  return run.Go(stats);
}

}  // namespace archive
