// Multimedia file I/O: buffered reading of plain and RIFF files, with the RIFF chunk walk.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <mmsystem.h>

#include "base/handle_table.h"
#include "base/regular_file.h"
#include "runtime/fault_injection.h"
#include "mmsystem/mci.h"
#include "kernel/dos_path.h"

namespace tl::mmsystem {
namespace {

constexpr int64_t kChunkHeaderBytes = 8;

// Reads until `count` bytes are in or the file ends; -1 on an I/O error.
int64_t readFully(int fd, char* dest, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, dest + done, static_cast<size_t>(count - done), offset + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool looksLikeFourcc(const char* bytes) {
  return std::all_of(bytes, bytes + 4, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// One open file. Reads of at least a buffer's size go straight into the caller's memory.
class MmioFile {
 public:
  MmioFile(int fd, int64_t size, bool buffered) : fd_(fd), size_(size) {
    if (buffered) buffer_.resize(MMIO_DEFAULTBUFFER);
  }
  ~MmioFile() { ::close(fd_); }
  MmioFile(const MmioFile&) = delete;
  MmioFile& operator=(const MmioFile&) = delete;

  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  void setPosition(int64_t position) { position_ = position; }

  int64_t read(char* dest, int64_t count) {
    int64_t done = 0;
    while (done < count) {
      int64_t offsetInBuffer = position_ - bufferStart_;
      if (offsetInBuffer >= 0 && offsetInBuffer < bufferBytes_) {
        int64_t take = std::min(count - done, bufferBytes_ - offsetInBuffer);
        std::memcpy(dest + done, buffer_.data() + offsetInBuffer, static_cast<size_t>(take));
        done += take;
        position_ += take;
        continue;
      }
      int64_t wanted = count - done;
      if (wanted >= static_cast<int64_t>(buffer_.size())) {
        int64_t got = readFully(fd_, dest + done, wanted, position_);
        if (got < 0) return -1;
        position_ += got;
        return done + got;
      }
      bufferStart_ = position_;
      bufferBytes_ = readFully(fd_, buffer_.data(), static_cast<int64_t>(buffer_.size()), position_);
      if (bufferBytes_ < 0) {
        bufferBytes_ = 0;
        return -1;
      }
      if (bufferBytes_ == 0) break;
    }
    return done;
  }

  // Reads exactly `count` bytes at `offset` without moving the file position.
  bool peek(int64_t offset, char* dest, int64_t count) {
    int64_t saved = position_;
    position_ = offset;
    bool whole = read(dest, count) == count;
    position_ = saved;
    return whole;
  }

  // Where the chunk after one ending at `end` begins: past the pad byte of an odd chunk, unless the
  // writer left the pad out (a pad byte is zero; here the next identifier starts instead).
  int64_t nextChunkStart(int64_t end) {
    if (end % 2 == 0) return end;
    char unpadded[4];
    if (peek(end, unpadded, 4) && unpadded[0] != 0 && looksLikeFourcc(unpadded)) return end;
    return end + 1;
  }

 private:
  int fd_;
  int64_t size_;
  int64_t position_ = 0;
  std::vector<char> buffer_;
  int64_t bufferStart_ = 0;
  int64_t bufferBytes_ = 0;
};

// The open files; only the program's thread uses them.
base::HandleTable<std::unique_ptr<MmioFile>>& files() {
  static base::HandleTable<std::unique_ptr<MmioFile>> table;
  return table;
}

MmioFile* findFile(HMMIO handle) {
  std::unique_ptr<MmioFile>* file = files().find(handle);
  return file ? file->get() : nullptr;
}

// 0 when every handle is in use; the file is then closed.
HMMIO addFile(std::unique_ptr<MmioFile> file) { return files().add(std::move(file)); }

// The end of the region that a search inside `parent` may walk. A RIFF form whose size was
// never filled in (0) or runs past the file is taken to end with the file.
int64_t searchLimit(const MmioFile& file, const MMCKINFO* parent) {
  if (!parent) return file.size();
  int64_t stated = static_cast<int64_t>(parent->dwDataOffset) + parent->cksize;
  bool careless = parent->ckid == FOURCC_RIFF && (parent->cksize == 0 || stated > file.size());
  return careless ? file.size() : std::min(stated, file.size());
}

}  // namespace

int openMmioFiles() { return static_cast<int>(files().size()); }

}  // namespace tl::mmsystem

using tl::mmsystem::MmioFile;

HMMIO mmioOpen(LPSTR szFilename, LPMMIOINFO, DWORD dwOpenFlags) {
  if (!szFilename || (dwOpenFlags & (MMIO_WRITE | MMIO_READWRITE))) return 0;
  if (tl::runtime::injectFault("mmioOpen")) return 0;
  std::optional<std::string> hostPath = tl::kernel::resolveDosPath(szFilename);
  if (!hostPath) return 0;
  tl::base::RegularFile opened = tl::base::RegularFile::open(*hostPath);
  if (!opened.valid()) return 0;
  int64_t size = opened.size();
  auto file = std::make_unique<MmioFile>(opened.release(), size, (dwOpenFlags & MMIO_ALLOCBUF) != 0);
  return tl::mmsystem::addFile(std::move(file));
}

MMRESULT mmioClose(HMMIO hmmio, UINT) {
  return tl::mmsystem::files().remove(hmmio) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch) {
  MmioFile* file = tl::mmsystem::findFile(hmmio);
  if (!file || cch < 0 || (!pch && cch > 0)) return -1;
  if (tl::runtime::injectFault("mmioRead")) return -1;
  return static_cast<LONG>(file->read(pch, cch));
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) {
  MmioFile* file = tl::mmsystem::findFile(hmmio);
  if (!file) return -1;
  int64_t base = 0;
  switch (iOrigin) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = file->position();
      break;
    case SEEK_END:
      base = file->size();
      break;
    default:
      return -1;
  }
  int64_t target = base + lOffset;
  if (target < 0 || target > std::numeric_limits<LONG>::max()) return -1;
  file->setPosition(target);
  return static_cast<LONG>(target);
}

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO lpck, const MMCKINFO FAR* lpckParent, UINT wFlags) {
  MmioFile* file = tl::mmsystem::findFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!lpck) return MMSYSERR_INVALPARAM;
  FOURCC wantedId = 0;
  bool byType = false;
  if (wFlags & MMIO_FINDRIFF) {
    wantedId = FOURCC_RIFF;
    byType = true;
  } else if (wFlags & MMIO_FINDLIST) {
    wantedId = FOURCC_LIST;
    byType = true;
  } else if (wFlags & MMIO_FINDCHUNK) {
    wantedId = lpck->ckid;
  }
  const bool searching = (wFlags & (MMIO_FINDRIFF | MMIO_FINDLIST | MMIO_FINDCHUNK)) != 0;
  const int64_t limit = tl::mmsystem::searchLimit(*file, lpckParent);
  int64_t at = file->position();
  while (at + tl::mmsystem::kChunkHeaderBytes <= limit) {
    DWORD header[2];
    if (!file->peek(at, reinterpret_cast<char*>(header), sizeof header)) break;
    const FOURCC id = header[0];
    const DWORD size = header[1];
    const int64_t dataOffset = at + tl::mmsystem::kChunkHeaderBytes;
    const bool isForm = id == FOURCC_RIFF || id == FOURCC_LIST;
    FOURCC type = 0;
    const bool hasType = isForm && dataOffset + 4 <= limit && file->peek(dataOffset, reinterpret_cast<char*>(&type), 4);
    const bool matches = !searching || (id == wantedId && (!byType || (hasType && type == lpck->fccType)));
    if (matches) {
      if (dataOffset > std::numeric_limits<LONG>::max()) break;
      lpck->ckid = id;
      lpck->cksize = size;
      lpck->fccType = hasType ? type : 0;
      lpck->dwDataOffset = static_cast<DWORD>(dataOffset);
      lpck->dwFlags = 0;
      file->setPosition(dataOffset + (hasType ? 4 : 0));
      return MMSYSERR_NOERROR;
    }
    at = file->nextChunkStart(dataOffset + size);
  }
  return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO lpck, UINT) {
  MmioFile* file = tl::mmsystem::findFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!lpck) return MMSYSERR_INVALPARAM;
  int64_t end = file->nextChunkStart(static_cast<int64_t>(lpck->dwDataOffset) + lpck->cksize);
  if (end > std::numeric_limits<LONG>::max()) return MMIOERR_CANNOTSEEK;
  file->setPosition(end);
  return MMSYSERR_NOERROR;
}
