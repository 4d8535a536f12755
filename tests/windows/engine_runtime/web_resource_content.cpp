#include "web_resource_content.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "out_values.h"

namespace corvanel::engine_runtime {

ContentStream::ContentStream(std::shared_ptr<const http::Bytes> bytes, std::uint64_t position)
    : ComObject("Stream", {&IID_IStream, &IID_ISequentialStream}), bytes_(std::move(bytes)), position_(position) {}

HRESULT ContentStream::Read(void* buffer, ULONG size, ULONG* read) {
  if (buffer == nullptr && size > 0) return STG_E_INVALIDPOINTER;
  const std::uint64_t left = position_ < bytes_->size() ? bytes_->size() - position_ : 0;
  const auto count = static_cast<ULONG>(std::min<std::uint64_t>(left, size));
  if (count > 0) std::memcpy(buffer, bytes_->data() + position_, count);
  position_ += count;
  if (read != nullptr) *read = count;
  return count == size ? S_OK : S_FALSE;
}

HRESULT ContentStream::Write(const void*, ULONG, ULONG* written) {
  if (written != nullptr) *written = 0;
  return STG_E_ACCESSDENIED;
}

HRESULT ContentStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  std::int64_t base = 0;
  switch (origin) {
    case STREAM_SEEK_SET: break;
    case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<std::int64_t>(bytes_->size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  const std::int64_t target = base + move.QuadPart;
  if (target < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<std::uint64_t>(target);
  if (position != nullptr) position->QuadPart = position_;
  return S_OK;
}

HRESULT ContentStream::SetSize(ULARGE_INTEGER) { return STG_E_ACCESSDENIED; }

HRESULT ContentStream::CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) {
  if (target == nullptr) return STG_E_INVALIDPOINTER;
  const std::uint64_t left = position_ < bytes_->size() ? bytes_->size() - position_ : 0;
  std::uint64_t count = std::min<std::uint64_t>(left, size.QuadPart);
  std::uint64_t done = 0;
  HRESULT result = S_OK;
  while (done < count && SUCCEEDED(result)) {
    const auto chunk = static_cast<ULONG>(std::min<std::uint64_t>(count - done, 1u << 20));
    ULONG wrote = 0;
    result = target->Write(bytes_->data() + position_ + done, chunk, &wrote);
    done += wrote;
    if (wrote == 0) break;
  }
  position_ += count;
  if (read != nullptr) read->QuadPart = count;
  if (written != nullptr) written->QuadPart = done;
  return FAILED(result) ? result : S_OK;
}

HRESULT ContentStream::Commit(DWORD) { return S_OK; }
HRESULT ContentStream::Revert() { return S_OK; }
HRESULT ContentStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
HRESULT ContentStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT ContentStream::Stat(STATSTG* status, DWORD) {
  if (status == nullptr) return STG_E_INVALIDPOINTER;
  *status = STATSTG{};
  status->type = STGTY_STREAM;
  status->cbSize.QuadPart = bytes_->size();
  status->grfMode = STGM_READ;
  return S_OK;
}

HRESULT ContentStream::Clone(IStream** copy) {
  if (copy == nullptr) return STG_E_INVALIDPOINTER;
  *copy = new ContentStream(bytes_, position_);
  return S_OK;
}

HRESULT read_to_end(IStream* stream, http::Bytes& out) {
  STATSTG status{};
  ULARGE_INTEGER at{};
  // A stream that knows its size is read into one allocation.
  if (SUCCEEDED(stream->Stat(&status, STATFLAG_NONAME)) &&
      SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at)) && status.cbSize.QuadPart > at.QuadPart &&
      status.cbSize.QuadPart - at.QuadPart < (std::uint64_t{1} << 32)) {
    out.reserve(out.size() + static_cast<std::size_t>(status.cbSize.QuadPart - at.QuadPart) + (1 << 20));
  }
  constexpr ULONG chunk = 1 << 20;
  for (;;) {
    const std::size_t before = out.size();
    out.resize(before + chunk);
    ULONG read = 0;
    const HRESULT result = stream->Read(out.data() + before, chunk, &read);
    out.resize(before + std::min(read, chunk));
    if (FAILED(result)) return result;
    if (result == S_FALSE || read == 0) return S_OK;
  }
}

}  // namespace corvanel::engine_runtime
