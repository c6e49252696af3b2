#include "src/runtime/files.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/file_io.h"
#include "src/runtime/fatal.h"
#include "src/runtime/file_errors.h"
#include "src/runtime/step.h"

namespace klampakt {

namespace {

constexpr std::size_t kWriteBufferSize = 512;
constexpr std::size_t kReadChunkSize = 4096;
constexpr std::size_t kAppendScan = 128;
constexpr char kCtrlZ = 26;

// The files not yet closed, in opening order. A closed file is dropped here
// and lives on only while a handle to it does.
std::vector<std::shared_ptr<OpenedFile>>& OpenFiles() {
  static std::vector<std::shared_ptr<OpenedFile>> open;
  return open;
}

}  // namespace

// Every call reaches an OpenedFile through a File handle or a copy of its
// entry in OpenFiles(), so dropping the entry never ends the object mid-call.
class OpenedFile final : public TextSink {
 public:
  OpenedFile(dos::FileIo& io, int handle, OpenMode mode, int record_length, std::uint64_t position,
             bool cut_pending)
      : io_(io),
        handle_(handle),
        mode_(mode),
        record_length_(static_cast<std::size_t>(record_length)),
        position_(position),
        cut_pending_(cut_pending),
        printer_(*this) {}

  void WriteBytes(std::string_view bytes, const std::source_location& site) override {
    Require(mode_ == OpenMode::kOutput || mode_ == OpenMode::kAppend, site);
    while (!bytes.empty()) {
      std::size_t take = std::min(bytes.size(), kWriteBufferSize - pending_.size());
      pending_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (pending_.size() == kWriteBufferSize) WriteOut(site);
    }
  }

  void Close(std::source_location site) {
    StepBoundary();
    Finish(site);
  }

  // Close without the step boundary: program end closes files with the quit
  // request still pending.
  void Finish(const std::source_location& site) {
    if (handle_ < 0) return;
    WriteOut(site);
    if (cut_pending_) Check(io_.Truncate(handle_, 0), true, site);
    cut_pending_ = false;
    dos::Status s = io_.Close(handle_);
    Release();
    Check(s, true, site);
  }

  std::uint64_t Length(std::source_location site) {
    StepBoundary();
    Require(true, site);
    WriteOut(site);
    // Opened for output and nothing written yet: empty, though the old bytes
    // are only cut off at the first write-out or the close.
    if (cut_pending_) return 0;
    std::uint64_t size = 0;
    Check(io_.Size(handle_, &size), false, site);
    return size;
  }

  bool AtEnd(std::source_location site) { return Peek(site) < 0; }

  int Peek(std::source_location site) {
    StepBoundary();
    Require(mode_ == OpenMode::kInput, site);
    if (read_at_ == chunk_.size() && !ended_) FillChunk(site);
    if (ended_) return -1;
    if (chunk_[read_at_] == kCtrlZ) {
      // A Ctrl-Z ends the data for good: nothing after it is ever read.
      ended_ = true;
      return -1;
    }
    return static_cast<unsigned char>(chunk_[read_at_]);
  }

  std::uint8_t ReadByte(std::source_location site) {
    int c = Peek(site);
    if (c < 0) RaiseFatal(ErrorCode::kInputPastEnd, site);
    ++read_at_;
    return static_cast<std::uint8_t>(c);
  }

  void PutRecord(std::uint64_t k, std::string_view bytes, std::source_location site) {
    StepBoundary();
    Require(mode_ == OpenMode::kRandom, site);
    if (k == 0) RaiseFatal(ErrorCode::kIllegalFunctionCall, site);
    std::string record(bytes.substr(0, record_length_));
    record.resize(record_length_, ' ');
    Put((k - 1) * record_length_, record, site);
  }

  std::string GetRecord(std::uint64_t k, std::source_location site) {
    StepBoundary();
    Require(mode_ == OpenMode::kRandom, site);
    if (k == 0) RaiseFatal(ErrorCode::kIllegalFunctionCall, site);
    std::string record(record_length_, '\0');
    std::size_t filled = 0;
    while (filled < record.size()) {
      std::size_t got = 0;
      Check(io_.Read(handle_, (k - 1) * record_length_ + filled, record.data() + filled,
                     record.size() - filled, &got),
            false, site);
      if (got == 0) break;
      filled += got;
    }
    return record;
  }

  LinePrinter& out() { return printer_; }

  // Lets go of a file whose write-out failed, without another attempt.
  void Abandon() {
    if (handle_ < 0) return;
    (void)io_.Close(handle_);
    Release();
  }

  // Append mode: writing starts at the first Ctrl-Z among the last 128 bytes.
  void SeekAppendStart(const std::source_location& site) {
    std::uint64_t size = 0;
    Check(io_.Size(handle_, &size), false, site);
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, kAppendScan)), '\0');
    std::size_t got = 0;
    Check(io_.Read(handle_, size - tail.size(), tail.data(), tail.size(), &got), false, site);
    std::size_t z = tail.substr(0, got).find(kCtrlZ);
    position_ = z == std::string::npos ? size : size - tail.size() + z;
  }

 private:
  // A handle used against its access, or after its close, is refused as DOS refuses it.
  void Require(bool allowed, const std::source_location& site) {
    if (!allowed || handle_ < 0) RaiseFatal(ErrorCode::kPathFileAccessError, site);
  }

  void Check(const dos::Status& s, bool writing, const std::source_location& site) {
    if (!s.ok()) RaiseFatal(TransferErrorCode(writing, s.condition()), site);
  }

  void WriteOut(const std::source_location& site) {
    if (pending_.empty()) return;
    std::string bytes;
    bytes.swap(pending_);  // never written twice, whatever happens below
    if (cut_pending_) {
      Check(io_.Truncate(handle_, 0), true, site);
      cut_pending_ = false;
    }
    Put(position_, bytes, site);
    position_ += bytes.size();
  }

  // A write done only in part is a full disk, and the file is closed at once.
  void Put(std::uint64_t offset, std::string_view bytes, const std::source_location& site) {
    std::size_t written = 0;
    dos::Status s = io_.Write(handle_, offset, bytes, &written);
    if ((s.ok() && written < bytes.size()) || s.condition() == dos::Condition::kDiskFull) {
      Abandon();
      RaiseFatal(ErrorCode::kDiskFull, site);
    }
    Check(s, true, site);
  }

  void FillChunk(const std::source_location& site) {
    chunk_.resize(kReadChunkSize);
    std::size_t got = 0;
    dos::Status s = io_.Read(handle_, position_, chunk_.data(), chunk_.size(), &got);
    chunk_.resize(got);
    read_at_ = 0;
    Check(s, false, site);
    position_ += got;
    ended_ = got == 0;
  }

  // Forgets the handle and the buffers; the object stays for stale references.
  void Release() {
    handle_ = -1;
    std::string().swap(pending_);
    std::string().swap(chunk_);
    read_at_ = 0;
    std::erase_if(OpenFiles(),
                  [this](const std::shared_ptr<OpenedFile>& f) { return f.get() == this; });
  }

  dos::FileIo& io_;
  int handle_;
  OpenMode mode_;
  std::size_t record_length_;
  std::uint64_t position_;  // where the next write-out or read goes
  bool cut_pending_;        // output: the old content is still there
  std::string pending_;     // output not yet written out
  std::string chunk_;       // input read ahead
  std::size_t read_at_ = 0;
  bool ended_ = false;  // input: end of file or a Ctrl-Z reached
  LinePrinter printer_;
};

namespace {

// The accesses an open asks for, in turn: random access settles for the
// weaker ones DOS still grants.
std::span<const dos::Access> AccessesOf(OpenMode mode) {
  static constexpr dos::Access kRead[] = {dos::Access::kRead};
  static constexpr dos::Access kWrite[] = {dos::Access::kWrite};
  static constexpr dos::Access kReadWrite[] = {dos::Access::kReadWrite};
  static constexpr dos::Access kAny[] = {dos::Access::kReadWrite, dos::Access::kWrite,
                                         dos::Access::kRead};
  switch (mode) {
    case OpenMode::kInput: return kRead;
    case OpenMode::kOutput: return kWrite;
    case OpenMode::kAppend: return kReadWrite;
    case OpenMode::kRandom: break;
  }
  return kAny;
}

// A refusal a weaker access may overcome. A read-only medium counts too: DOS
// finds a write-protected disk only when it writes, so an open that can
// settle for reading does.
bool WeakerAccessMayOpen(const dos::Status& s) {
  return s.condition() == dos::Condition::kAccessDenied ||
         s.condition() == dos::Condition::kSharingViolation ||
         s.condition() == dos::Condition::kWriteProtected;
}

}  // namespace

File OpenFile(std::string_view name, OpenMode mode, int record_length, std::source_location site) {
  StepBoundary();
  if (record_length < 1) RaiseFatal(ErrorCode::kIllegalFunctionCall, site);
  dos::Resolved where;
  dos::Status s = dos::ResolveName(name, dos::Wildcards::kRefuse, &where);
  if (!s.ok()) RaiseFatal(OpenErrorCode(mode, OpenStage::kOpen, s.condition()), site);
  if (where.directory) RaiseFatal(ErrorCode::kPathFileAccessError, site);
  dos::FileIo& io = dos::TheFileIo();
  if (!where.exists) {
    if (mode == OpenMode::kInput) RaiseFatal(ErrorCode::kFileNotFound, site);
    s = io.Create(where.host_path);
    if (!s.ok()) RaiseFatal(OpenErrorCode(mode, OpenStage::kCreate, s.condition()), site);
  }

  int handle = -1;
  for (dos::Access access : AccessesOf(mode)) {
    s = io.Open(where.host_path, access, &handle);
    if (s.ok() || !WeakerAccessMayOpen(s)) break;
  }
  if (!s.ok()) RaiseFatal(OpenErrorCode(mode, OpenStage::kOpen, s.condition()), site);

  File file(std::make_shared<OpenedFile>(io, handle, mode, record_length, 0,
                                         mode == OpenMode::kOutput && where.exists));
  OpenFiles().push_back(file.file_);
  if (mode == OpenMode::kAppend) file.file_->SeekAppendStart(site);
  return file;
}

void CloseAll(std::source_location site) {
  std::optional<FatalError> first;
  while (!OpenFiles().empty()) {
    const std::shared_ptr<OpenedFile> file = OpenFiles().front();
    try {
      file->Finish(site);
    } catch (const FatalError& e) {
      if (!first) first = e;
      file->Abandon();
    }
  }
  if (first) throw *first;
}

void DeleteFiles(std::string_view pattern, std::source_location site) {
  StepBoundary();
  std::string dir;
  std::vector<dos::Entry> matches;
  dos::Status s = dos::FindMatches(pattern, false, &dir, &matches);
  if (!s.ok()) RaiseFatal(DeleteErrorCode(s.condition()), site);
  std::erase_if(matches, [](const dos::Entry& e) { return e.directory; });
  if (matches.empty()) RaiseFatal(ErrorCode::kFileNotFound, site);
  dos::FileIo& io = dos::TheFileIo();
  for (const dos::Entry& e : matches) {
    if (e.read_only) RaiseFatal(ErrorCode::kPathFileAccessError, site);
    s = io.Remove((dir == "/" ? "" : dir) + "/" + e.host_name);
    if (!s.ok()) RaiseFatal(DeleteErrorCode(s.condition()), site);
  }
}

void File::Close(std::source_location site) { file_->Close(site); }
std::uint64_t File::Length(std::source_location site) { return file_->Length(site); }
bool File::AtEnd(std::source_location site) { return file_->AtEnd(site); }
int File::Peek(std::source_location site) { return file_->Peek(site); }
std::uint8_t File::ReadByte(std::source_location site) { return file_->ReadByte(site); }
void File::PutRecord(std::uint64_t k, std::string_view bytes, std::source_location site) {
  file_->PutRecord(k, bytes, site);
}
std::string File::GetRecord(std::uint64_t k, std::source_location site) {
  return file_->GetRecord(k, site);
}
LinePrinter& File::out() { return file_->out(); }
void File::WriteBytes(std::string_view bytes, const std::source_location& site) {
  file_->WriteBytes(bytes, site);
}

}  // namespace klampakt
