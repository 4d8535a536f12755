// Bodies of WebResourceRequested: a request's body handed to the host as a
// stream over the bytes the engine sent, and whatever stream the host hands
// back (a request body it set, a response's content) read to its end.
#pragma once

#include <windows.h>
// After windows.h, which the stream's interface needs first.
#include <objidl.h>

#include <cstdint>
#include <memory>

#include "com_object.h"
#include "common/http.h"

namespace corvanel::engine_runtime {

// A read-only stream over bytes; clones share them and keep their own
// position.
class ContentStream final : public ComObject<IStream> {
 public:
  explicit ContentStream(std::shared_ptr<const http::Bytes> bytes, std::uint64_t position = 0);

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG size, ULONG* written) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override;

 private:
  std::shared_ptr<const http::Bytes> bytes_;
  std::uint64_t position_;
};

// Appends what is left in stream, from where it stands, as IStream's
// semantics have it: reads until one returns S_FALSE or nothing.
HRESULT read_to_end(IStream* stream, http::Bytes& out);

}  // namespace corvanel::engine_runtime
